// TKPageGroupTest.cpp — page groups: wrapping and clamping steps, scaled pages for subscribers, groups made only on use.
#include "tkd/TKPageGroup.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using msgkit::PageIndexOffsets;

class PageRecorder : public msgkit::IPageChangeSubscriber {
 public:
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override {
    pages.push_back(PageIndexOffsets(index0, index1, empty));
  }
  std::vector<PageIndexOffsets> pages;
};

class TKPageGroupTest : public ::testing::Test {
 protected:
  void TearDown() override { msgkit::ClearPageGroupsForTesting(); }
  // Limits lo..hi on component 0, then one step from `old` by `delta`; component 0 of the result.
  static int16_t StepFrom(int16_t lo, int16_t hi, int16_t old, int16_t delta, bool wrap) {
    msgkit::SetPageGroupLimits(7, PageIndexOffsets(lo, 0, 0), PageIndexOffsets(hi, 0, 0), PageIndexOffsets(1, 1, 1));
    msgkit::StepPageGroup(7, PageIndexOffsets(old, 0, 0), PageIndexOffsets(delta, 0, 0), wrap ? 1 : 0);
    return msgkit::GetPageGroupPage(7).Primary();
  }
};

TEST_F(TKPageGroupTest, StepsWrapOrClampWithinTheLimits) {
  struct Case {
    int16_t lo, hi, old, delta;
    bool wrap;
    int16_t expected;
  };
  const Case cases[] = {
      {0, 10, 10, 1, true, 0},    // leaving the top comes in at the bottom
      {0, 10, 0, -1, true, 10},   // and the other way round
      {0, 10, 9, 3, true, 10},    // overshooting from inside stops at the end
      {0, 10, 3, -5, true, 0},
      {0, 10, 25, 1, true, 5},    // an old value outside is folded in
      {6, 10, 6, -1, true, 10},
      {0, 10, 9, 3, false, 10},   // no wrap: clamped
      {0, 10, 2, -5, false, 0},
      {10, 0, 4, 1, true, 10},    // maximum below minimum: the minimum
      {10, 0, 4, 1, false, 10},   // no wrap: below the minimum gives the minimum
      {10, 0, 4, 10, false, 0},   // anything else the maximum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " " << c.old << "+" << c.delta << " wrap=" << c.wrap);
    EXPECT_EQ(StepFrom(c.lo, c.hi, c.old, c.delta, c.wrap), c.expected);
  }
}

TEST_F(TKPageGroupTest, SubscribersGetThePageTimesTheScale) {
  PageRecorder strip;
  msgkit::SubscribeToPageGroup(strip, 3);
  msgkit::SetPageGroupLimits(3, PageIndexOffsets(-512, -512, -512), PageIndexOffsets(512, 512, 512),
                             PageIndexOffsets(2, 1, 1));
  msgkit::StepPageGroup(3, PageIndexOffsets(3, 4, 0), PageIndexOffsets(), 0);
  ASSERT_FALSE(strip.pages.empty());
  EXPECT_EQ(strip.pages.back(), PageIndexOffsets(6, 4, 0));
  EXPECT_EQ(msgkit::GetPageGroupPage(3), PageIndexOffsets(3, 4, 0));  // stored unscaled
}

TEST_F(TKPageGroupTest, AskingAboutAnUnusedGroupDoesNotMakeIt) {
  EXPECT_EQ(msgkit::GetPageGroupPage(200), PageIndexOffsets(0, 0, 0));
  EXPECT_EQ(msgkit::GetPageGroupScale(200), PageIndexOffsets(1, 1, 1));
  EXPECT_EQ(msgkit::GetPageGroup(200, false), nullptr);
}

TEST_F(TKPageGroupTest, NewLimitsPullTheCurrentPageInAndPublishIt) {
  PageRecorder strip;
  msgkit::StepPageGroup(4, PageIndexOffsets(40, 0, 0), PageIndexOffsets(), 0);
  msgkit::SubscribeToPageGroup(strip, 4);
  ASSERT_EQ(strip.pages.size(), 1u);
  EXPECT_EQ(strip.pages[0], PageIndexOffsets(40, 0, 0));
  msgkit::SetPageGroupLimits(4, PageIndexOffsets(0, 0, 0), PageIndexOffsets(15, 15, 15), PageIndexOffsets(1, 1, 1));
  ASSERT_EQ(strip.pages.size(), 2u);
  EXPECT_EQ(strip.pages[1], PageIndexOffsets(15, 0, 0));
}

}  // namespace
