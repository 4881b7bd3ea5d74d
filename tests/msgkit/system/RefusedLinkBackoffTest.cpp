// RefusedLinkBackoffTest.cpp — links that end at once count as refusals and space the retries; a link that lives resets them.
#include "msgkit/system/RefusedLinkBackoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

constexpr uint64_t kBackoffSecond = 1'000'000;

struct BackoffLinkLife {
  uint64_t livedMicros;
  bool saysWhy;            // LinkEnded's answer
  uint64_t pauseMicros;    // the pause it leaves for the next attempt
};

struct BackoffCase {
  const char* name;
  std::vector<BackoffLinkLife> links;
};

const BackoffCase kBackoffCases[] = {
    {"LinksThatLiveNeverPause", {{5 * kBackoffSecond, false, 0}, {2 * kBackoffSecond, false, 0}}},
    {"RefusalsDoubleThePauseUpToTheLimit",
     {{0, true, 500'000},
      {10'000, false, kBackoffSecond},
      {999'999, false, 2 * kBackoffSecond},
      {0, false, 4 * kBackoffSecond},
      {0, false, 8 * kBackoffSecond},
      {0, false, 8 * kBackoffSecond}}},
    {"ALinkThatLivesStartsTheCountAgain",
     {{0, true, 500'000}, {0, false, kBackoffSecond}, {kBackoffSecond, false, 0}, {0, true, 500'000}}},
};

TEST(RefusedLinkBackoffTest, CountsLinksThatEndAtOnceAndSaysWhyOncePerRun) {
  for (const BackoffCase& row : kBackoffCases) {
    SCOPED_TRACE(row.name);
    RefusedLinkBackoff backoff(500'000, 8 * kBackoffSecond);
    uint64_t now = 100 * kBackoffSecond;
    for (size_t i = 0; i < row.links.size(); ++i) {
      SCOPED_TRACE(i);
      backoff.LinkMade(now);
      now += row.links[i].livedMicros;
      EXPECT_EQ(backoff.LinkEnded(now), row.links[i].saysWhy);
      EXPECT_EQ(backoff.PauseMicros(), row.links[i].pauseMicros);
      now += backoff.PauseMicros();
    }
  }
}

// A hub restarted soon after the link was made had admitted it: no refusal.
TEST(RefusedLinkBackoffTest, ALinkThatCarriedDataWasNotRefusedHoweverSoonItEnds) {
  RefusedLinkBackoff backoff(500'000, 8 * kBackoffSecond);
  backoff.LinkMade(kBackoffSecond);
  backoff.DataReceived();
  EXPECT_FALSE(backoff.LinkEnded(kBackoffSecond + 1000));
  EXPECT_EQ(backoff.PauseMicros(), 0u);
  backoff.LinkMade(2 * kBackoffSecond);  // the next link carries nothing: refused
  EXPECT_TRUE(backoff.LinkEnded(2 * kBackoffSecond));
}

TEST(RefusedLinkBackoffTest, AnEndWithoutALinkChangesNothing) {
  RefusedLinkBackoff backoff(500'000, 8 * kBackoffSecond);
  EXPECT_FALSE(backoff.LinkEnded(kBackoffSecond));  // a connect that failed made no link
  EXPECT_EQ(backoff.Refusals(), 0u);
  backoff.LinkMade(kBackoffSecond);
  EXPECT_TRUE(backoff.LinkEnded(kBackoffSecond));
  EXPECT_FALSE(backoff.LinkEnded(kBackoffSecond));  // reported once, not again
  EXPECT_EQ(backoff.Refusals(), 1u);
}

}  // namespace
}  // namespace msgkit
