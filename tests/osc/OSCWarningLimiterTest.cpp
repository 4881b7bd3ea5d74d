// OSCWarningLimiterTest.cpp — per-sender allowances, the ceiling over all senders, forgetting senders and the bounded count lines.
#include "osc/OSCWarningLimiter.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr uint32_t kLoopbackWord = 0x7F000001;
constexpr uint64_t kSecond = 1'000'000;
constexpr size_t kFewLines = 5;

// How many of `lines` lines from each of `senders` keys the limiter admits at `now`.
template <class Key>
int AdmittedOf(OSCWarningLimiter& limiter, int senders, int lines, uint64_t now, Key key) {
  int admitted = 0;
  for (int line = 0; line < lines; ++line) {
    for (int sender = 0; sender < senders; ++sender) admitted += limiter.Admit(key(sender), now) ? 1 : 0;
  }
  return admitted;
}

// One program may open many sockets, or send from many loopback addresses: neither
// multiplies what it may write.
TEST(OSCWarningLimiterTest, SocketsOfOneAddressShareOneAllowanceAndTheCeilingBoundsEveryone) {
  struct Row {
    const char* name;
    int senders;
    bool distinctAddresses;
    int expected;  // admitted in one window
  };
  const Row rows[] = {
      {"OneSocket", 1, false, 10},
      {"ManySocketsOfOneAddress", 256, false, 10},
      {"ManyAddresses", 64, true, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    msgkit_test::LogCapture log(kLogWarning);
    OSCWarningLimiter limiter;
    limiter.SetLinesPerWindow(10, kSecond);
    limiter.SetTotalLinesPerWindow(20);
    const auto key = [&](int sender) {
      const uint32_t word = row.distinctAddresses ? kLoopbackWord + uint32_t(sender) : kLoopbackWord;
      return OSCWarningLimiter::AddressKey(word, uint16_t(40000 + sender));
    };
    EXPECT_EQ(AdmittedOf(limiter, row.senders, 50, 10 * kSecond, key), row.expected);
    EXPECT_EQ(AdmittedOf(limiter, row.senders, 50, 11 * kSecond, key), row.expected) << "the next window";
    // The counts of the first window: a line each for a few senders, the rest summed.
    EXPECT_LE(log.lines.size(), OSCWarningLimiter::kReportsPerWindow);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find(" further OSC warnings about 127.0.0.1 were suppressed"), std::string::npos)
        << log.lines[0];
  }
}

// A full table forgets senders whose window is over, counts and all; newcomers then get
// their own allowance instead of sharing one.
TEST(OSCWarningLimiterTest, SendersWhoseWindowIsOverAreForgottenWithTheirCountsReported) {
  msgkit_test::LogCapture log(kLogWarning);
  OSCWarningLimiter limiter;
  limiter.SetLinesPerWindow(1, kSecond);
  // Each of 300 senders writes one line and has one counted: the table fills.
  const auto early = [](int sender) { return OSCWarningLimiter::SourceKey(kLoopbackWord, uint16_t(1000 + sender)); };
  (void)AdmittedOf(limiter, 300, 2, 0, early);
  log.lines.clear();
  const auto late = [](int sender) { return OSCWarningLimiter::SourceKey(kLoopbackWord, uint16_t(5000 + sender)); };
  EXPECT_EQ(AdmittedOf(limiter, 10, 1, 2 * kSecond, late), 10);
  // What the forgotten senders had counted is said, in a few lines.
  ASSERT_FALSE(log.lines.empty());
  EXPECT_LE(log.lines.size(), kFewLines);
  EXPECT_EQ(log.lines[0].find("1 further OSC warnings about 127.0.0.1:"), 0u) << log.lines[0];
  // The rest comes as one sum with the next window's first count.
  log.lines.clear();
  (void)AdmittedOf(limiter, 10, 2, 4 * kSecond, late);
  (void)AdmittedOf(limiter, 10, 1, 6 * kSecond, late);
  bool summed = false;
  for (const std::string& line : log.lines) summed = summed || line.find("more senders were suppressed") != std::string::npos;
  EXPECT_TRUE(summed);
}

}  // namespace
}  // namespace msgkit
