// ZebConfigValidationTest.cpp — the problem lines shown before a configuration is sent.
#include "windows/frame/ZebConfigValidation.h"

#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebIndexSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace msgkit {
namespace {

// Puts claims into a fake owner's index sets, or real frame pages into a page list, and compares
// the text CollectConfigurationProblems builds from them. A claim object takes its index while it
// is constructed and ignores later count changes, so keeping it alive is enough. The fixture holds
// the claims until the test ends, so successive Claim calls add up.
class ValidationTestClaim : public ZebIndexWatcher {
 public:
  ValidationTestClaim(ZebIndexSet* set, int32_t index) : ZebIndexWatcher(set) { SetIndex(index); }
  void ClaimCountChanged(int32_t) override {}
};

class ZebConfigValidationTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  void Claim(int32_t kind, std::initializer_list<int32_t> indices) {
    for (int32_t index : indices) claims_.push_back(std::make_unique<ValidationTestClaim>(owner_.GetIndexSet(kind), index));
  }
  msgkit_test::FakeConfigOwner owner_;
  // Declared after owner_, so the claims are destroyed first, while the owner's sets still exist.
  std::vector<std::unique_ptr<ValidationTestClaim>> claims_;
};

TEST_F(ZebConfigValidationTest, ReportsMissingChannelsAndIndicesUsedMoreThanOnce) {
  EXPECT_EQ(CollectConfigurationProblems(owner_, {}),
            QStringLiteral("There are no input channels configured for this system!\n"
                           "There are no output or aux channels configured for this system!\n"));
  Claim(kIndexKindAuxes, {0});  // auxes alone are enough
  EXPECT_EQ(CollectConfigurationProblems(owner_, {}),
            QStringLiteral("There are no input channels configured for this system!\n"));
  // The text shows index plus one: 2 is claimed twice and 6 three times, giving #3,7 with each
  // number listed once. 0 and 9 have one claim and stay out.
  Claim(kIndexKindInputs, {0, 2, 2, 6, 6, 6, 9});
  Claim(kIndexKindDSPIDs, {33, 33});
  EXPECT_EQ(CollectConfigurationProblems(owner_, {}),
            QStringLiteral("Input Channels #3,7 are used more than once.\n"
                           "DSP IDs #34 are used more than once.\n"));
}

TEST_F(ZebConfigValidationTest, ReportsBusChannelsAboveTheLowLimit) {
  Claim(kIndexKindInputs, {0});
  Claim(kIndexKindOutputs, {0});
  std::vector<std::unique_ptr<ZebFrame>> frames;
  QList<ZebConfigDisplay*> pages;
  int32_t primary = 0;
  int32_t other = 0;
  // The cap of 32 frames ends the loop even if the count never rises.
  while (primary <= 280 && frames.size() < 32) {
    const auto number = static_cast<int32_t>(frames.size());
    frames.push_back(std::make_unique<ZebFrame>(nullptr, &owner_, number, QStringLiteral("Frame %1").arg(number + 1)));
    Message empty;
    frames.back()->RestoreFromMessage(empty, false);
    frames.back()->ApplyTemplate(4);  // two mic/line input cards
    pages.append(frames.back().get());
    // CountChannels adds to its arguments, so both start from zero before the pages are counted
    // again.
    primary = 0;
    other = 0;
    for (ZebConfigDisplay* page : pages) page->CountChannels(primary, other);
  }
  ASSERT_GT(primary, 280);
  EXPECT_TRUE(CollectConfigurationProblems(owner_, pages).contains(
      QStringLiteral("There are more than 280 low HSB Channels in use\n")));
  // The loop stopped at the first total above 280, so one page fewer is at or below the limit and
  // the line must vanish.
  pages.removeLast();
  EXPECT_FALSE(CollectConfigurationProblems(owner_, pages).contains(QStringLiteral("low HSB")));
  EXPECT_TRUE(MakeConfigurationWarningText(QStringLiteral("x\n")).endsWith(QStringLiteral("before continuing.\n\nx\n")));
}

}  // namespace
}  // namespace msgkit
