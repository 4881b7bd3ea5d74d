// WindowedMaxHistoryTest.cpp — the windowed maximum: expiry, hand-on of dropped peaks, equal and NaN readings.
#include "util/WindowedMaxHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace msgkit {
namespace {

// The maximum, or NaN when there is none.
float MaxAt(WindowedMaxHistory& history, uint64_t now) {
  // NaN can stand for "no maximum" because AddValue drops NaN readings, so it is never a real
  // result.
  float result = std::numeric_limits<float>::quiet_NaN();
  return history.GetMaximum(now, result) == 0 ? result : std::numeric_limits<float>::quiet_NaN();
}

TEST(WindowedMaxHistoryTest, NewHistoryHasNoMaximum) {
  WindowedMaxHistory history;
  // The 42 shows that a failed query leaves the caller's variable alone.
  float result = 42.0f;
  EXPECT_EQ(history.GetMaximum(0, result), -1);
  EXPECT_EQ(result, 42.0f);
}

TEST(WindowedMaxHistoryTest, ReadingsExpireWhenTheirWindowHasPassed) {
  WindowedMaxHistory history;
  ASSERT_EQ(history.Initialize(64, 1000), 0);
  history.AddValue(0, 5.0f);
  history.AddValue(500, 3.0f);
  // A reading counts while its age is below the window: the one from 0 is gone at exactly 1000,
  // the one from 500 at 1500.
  EXPECT_EQ(MaxAt(history, 999), 5.0f);
  EXPECT_EQ(MaxAt(history, 1000), 3.0f);
  EXPECT_TRUE(std::isnan(MaxAt(history, 1500)));
  // The query itself removed the expired readings; no separate call to ExpireOldEvents was needed.
  EXPECT_EQ(history.GetNumEvents(), 0u);
}

TEST(WindowedMaxHistoryTest, DroppedOldestHandsItsPeakToTheNextReading) {
  WindowedMaxHistory history;
  ASSERT_EQ(history.Initialize(2, 1000), 0);
  history.AddValue(0, 9.0f);
  history.AddValue(10, 1.0f);
  history.AddValue(20, 2.0f);  // full: 9.0 goes, its value and time move to the 1.0 reading
  EXPECT_EQ(history.GetNumEvents(), 2u);
  // Had the peak taken over the later time 10, it would still be the answer at 1000.
  EXPECT_EQ(MaxAt(history, 999), 9.0f);
  EXPECT_EQ(MaxAt(history, 1000), 2.0f);  // the handed-on peak expires at its own time
}

TEST(WindowedMaxHistoryTest, KeepsAtLeastTwoEvents) {
  // Requests for 0 and 1 are both raised to 2, and five readings then leave two.
  for (uint32_t asked : {0u, 1u}) {
    SCOPED_TRACE(asked);
    WindowedMaxHistory history;
    ASSERT_EQ(history.Initialize(asked, 100), 0);
    EXPECT_EQ(history.GetMaxEvents(), 2u);
    for (uint64_t t = 0; t < 5; ++t) history.AddValue(t, float(t));
    EXPECT_EQ(history.GetNumEvents(), 2u);
  }
}

TEST(WindowedMaxHistoryTest, InitializeForgetsEveryReading) {
  WindowedMaxHistory history;
  history.AddValue(0, 1.0f);
  ASSERT_EQ(history.Initialize(8, 50), 0);
  EXPECT_EQ(history.GetNumEvents(), 0u);
  EXPECT_TRUE(std::isnan(MaxAt(history, 0)));
}

TEST(WindowedMaxHistoryTest, NaNReadingsAreDropped) {
  WindowedMaxHistory history;
  ASSERT_EQ(history.Initialize(8, 1000), 0);
  history.AddValue(0, 2.0f);
  history.AddValue(1, std::nanf(""));
  history.AddValue(2, 1.0f);
  // Two of three readings are stored. The 2.0 from time 0 is out at 1001, while the 1.0 from time
  // 2 lasts until 1002.
  EXPECT_EQ(history.GetNumEvents(), 2u);
  EXPECT_EQ(MaxAt(history, 3), 2.0f);
  EXPECT_EQ(MaxAt(history, 1001), 1.0f);
}

TEST(WindowedMaxHistoryTest, ManyEqualReadingsKeepTheTreeConsistent) {
  WindowedMaxHistory history;
  ASSERT_EQ(history.Initialize(16, 100), 0);
  for (uint64_t t = 0; t < 400; ++t) {
    history.AddValue(t, 4.0f);
    ASSERT_EQ(MaxAt(history, t), 4.0f) << t;
    // Removing between additions mixes explicit removal with the drops of a full history. At t = 0
    // it takes away the only reading, so the next one is added to an empty history.
    if (t % 7 == 0) history.RemoveOldestEvent();
  }
  // Far beyond 399 + 100, when the last reading expires.
  history.ExpireOldEvents(10000);
  EXPECT_EQ(history.GetNumEvents(), 0u);
}

TEST(WindowedMaxHistoryTest, MatchesABruteForceMaximumWhileNothingIsDropped) {
  // Room for every reading of a window, so the answer is the plain maximum of the
  // readings younger than the window.
  constexpr uint64_t kWindow = 50;
  WindowedMaxHistory history;
  // With one reading per tick, a window of 50 holds at most 50, so 64 places never fill up and no
  // peak is handed on.
  ASSERT_EQ(history.Initialize(64, kWindow), 0);
  std::vector<std::pair<uint64_t, float>> readings;
  // A fixed seed makes a failure repeatable.
  srand(1234);
  for (uint64_t t = 0; t < 3000; ++t) {
    const float value = float(rand() % 9) - 4.0f;  // many equal values, negatives too
    history.AddValue(t, value);
    readings.emplace_back(t, value);
    // Always replaced, because the reading just added lies within the window.
    float expected = -1e9f;
    for (const auto& [when, v] : readings) {
      // The same strict limit as in the history: a reading exactly 50 old is out.
      if (when + kWindow > t) expected = std::max(expected, v);
    }
    ASSERT_EQ(MaxAt(history, t), expected) << "at " << t;
  }
}

TEST(WindowedMaxHistoryTest, PrintsTheTree) {
  WindowedMaxHistory history;
  ::testing::internal::CaptureStdout();
  history.PrintTree("empty");
  history.AddValue(0, 1.0f);
  history.PrintTree("one");
  const std::string out = ::testing::internal::GetCapturedStdout();
  // "(nil)" is how glibc prints a null pointer with %p, so the expected text depends on that
  // library.
  EXPECT_NE(out.find("NODE TREE root=(nil) [empty]\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" e=0x"), std::string::npos) << out;
  EXPECT_NE(out.find("value=1.000000"), std::string::npos) << out;
  EXPECT_NE(out.find("title=[one]\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace msgkit
