// RefusedPeerLogTest.cpp — refused peers are logged at once, then at most once a minute per address.
#include "msgkit/reflector/RefusedPeerLog.h"

#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr uint32_t kScanner = 0xC0000207;  // 192.0.2.7
constexpr uint32_t kOther = 0xC0000208;    // 192.0.2.8
constexpr uint64_t kMinute = 60'000'000;

struct Refusal {
  const char* name;
  uint32_t ip;
  uint64_t atMicros;
  const char* line;  // the warning written, or null for none
};

TEST(RefusedPeerLogTest, LogsTheFirstRefusalThenOncePerMinutePerAddress) {
  // A scanner knocking four times within a minute is one line, and the next line a minute
  // later counts what was left out; another address is not held back by the first.
  const Refusal kRefusals[] = {
      {"FirstKnock", kScanner, 1'000, "Refused connection from [192.0.2.7] on port 2980: not an allowed client"},
      {"SecondKnockSameMinute", kScanner, 2'000, nullptr},
      {"OtherAddressSameMinute", kOther, 3'000,
       "Refused connection from [192.0.2.8] on port 2980: not an allowed client"},
      {"ThirdKnockSameMinute", kScanner, kMinute, nullptr},
      {"FourthKnockJustInside", kScanner, kMinute + 999, nullptr},
      {"KnockAfterTheMinute", kScanner, kMinute + 1'000,
       "Refused connection from [192.0.2.7] on port 2980: not an allowed client (3 more refused since the last "
       "line)"},
      {"QuietAgain", kScanner, kMinute + 2'000, nullptr},
  };
  RefusedPeerLog refusals;
  for (const Refusal& row : kRefusals) {
    SCOPED_TRACE(row.name);
    test::LevelledLog log;
    EXPECT_EQ(refusals.NoteRefused(row.ip, 2980, row.atMicros), row.line != nullptr);
    const std::vector<test::LoggedLine> lines = log.Lines();
    if (row.line == nullptr) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].level, kLogWarning);
      EXPECT_EQ(lines[0].text, row.line);
    }
  }
}

TEST(RefusedPeerLogTest, ManyAddressesKeepTheMemoryBoundedAndStillLog) {
  // A sweep from more addresses than are remembered: each new one is still logged.
  RefusedPeerLog refusals;
  test::LevelledLog log;
  const uint32_t count = RefusedPeerLog::kMaxAddresses * 3;
  for (uint32_t i = 0; i < count; ++i) EXPECT_TRUE(refusals.NoteRefused(0x0A000000 + i, 80, 1'000 + i));
  EXPECT_EQ(log.Lines().size(), count);
}

}  // namespace
}  // namespace msgkit
