// PeakHoldDurationTest.cpp — the typed peak hold every metering window reads, and the clamp on a saved one.
#include "windows/mixing/PeakHoldDuration.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace msgkit {
namespace {

TEST(PeakHoldDurationTest, ReadsMillisecondsAndCapsWhatItCannotTake) {
  struct Row {
    const char* text;
    int option;
    bool acts;
    uint64_t micros;
  };
  const Row rows[] = {
      {"0", 1, true, 0},
      {"250ms", 1, true, 250'000},
      {"ms", 1, true, 0},                             // no digits
      {"604800", 1, true, 604'800'000},               // the limit itself
      {"700000", 1, true, 604'800'000},               // above it
      {"-5", 1, true, 604'800'000},                   // negative
      {"12345678901234567890123", 1, true, 604'800'000},  // 23 digits: past 64 bits
      {"80", 0, false, 7},                            // Cancel
      {"80", 2, false, 7},                            // any other button
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    uint64_t micros = 7;
    EXPECT_EQ(ParsePeakHoldDuration(row.option, QString::fromLatin1(row.text), micros), row.acts);
    EXPECT_EQ(micros, row.micros);
  }
}

TEST(PeakHoldDurationTest, SavedDurationIsHeldToTheTypedRange) {
  struct Row {
    int64_t saved;
    uint64_t micros;
  };
  const Row rows[] = {{-1, 0}, {INT64_MIN, 0}, {0, 0}, {1'200'000, 1'200'000}, {604'800'001, 604'800'000},
                      {INT64_MAX, 604'800'000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.saved);
    EXPECT_EQ(ClampPeakHoldMicros(row.saved), row.micros);
  }
}

}  // namespace
}  // namespace msgkit
