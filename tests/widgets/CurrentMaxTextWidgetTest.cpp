// CurrentMaxTextWidgetTest.cpp — "current / maximum" text, edits of the current part, and the range from the maximum.
#include "widgets/CurrentMaxTextWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/FloatControlPointValueNormalizer.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// A cell joins two control points, a current value and its maximum, into one text such as "10 /
// 40". The tests give the maximum's address to a separate subscriber and the current value's to
// the cell itself, then show the cell, which starts both subscriptions. They check which parts
// appear, that the maximum becomes the top of the value range, and that an edit writes to the
// current point alone.
const ControlPointAddress kCurrent(kInput, kPosition, 1);
const ControlPointAddress kMaximum(kInput, kPositionPercent, 1);

class CurrentMaxTextWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  RecordingGateway gateway;
};

TEST_F(CurrentMaxTextWidgetTest, ShowsTheAskedParts) {
  struct Case {
    bool current, maximum;
    bool maximumKnown;
    const char* shown;
  };
  const Case cases[] = {
      {true, true, true, "10 / 40"},
      {true, true, false, "10"},  // an empty maximum leaves the current value alone
      {true, false, true, "10"},
      {false, true, true, "40"},
      {false, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // A fresh gateway per row keeps the maximum of the first row from being known in the second,
    // where it must be missing.
    RecordingGateway g;
    g.SetKnownValue(kCurrent, ControlPointValue(int32_t(10)));
    if (c.maximumKnown) g.SetKnownValue(kMaximum, ControlPointValue(int32_t(40)));
    CurrentMaxTextWidget cell(c.current, c.maximum, &g, nullptr, nullptr);
    cell.GetMaximumSubscriber().SetBaseAddress(kMaximum);
    cell.SetBaseAddress(kCurrent);
    cell.show();
    EXPECT_EQ(cell.GetDisplayText().toStdString(), c.shown);
  }
}

TEST_F(CurrentMaxTextWidgetTest, MaximumSetsTheRangeAndEditsChangeOnlyTheCurrentValue) {
  gateway.SetKnownValue(kCurrent, ControlPointValue(int32_t(10)));
  gateway.SetKnownValue(kMaximum, ControlPointValue(int32_t(40)));
  CurrentMaxTextWidget cell(true, true, &gateway, nullptr, nullptr);
  cell.GetMaximumSubscriber().SetBaseAddress(kMaximum);
  cell.SetBaseAddress(kCurrent);
  EXPECT_EQ(gateway.CallsOf("Subscribe").size(), 0u);  // hidden: neither point followed
  cell.show();
  ASSERT_NE(cell.GetValueNormalizer(), nullptr);
  EXPECT_EQ(cell.GetValueNormalizer()->GetMaximum(), ControlPointValue(int32_t(40)));
  // With a maximum of 40 the current 10 lies at 10 / 40 = 0.25, so the range starts at zero. The
  // fallback of -1 would expose a missing value.
  EXPECT_FLOAT_EQ(cell.GetNormalizedValue().GetFloat(-1.0f), 0.25f);

  cell.SetEditTextAndCommit(QStringLiteral("25 / 40"), true);
  const auto sets = gateway.CallsOf("Set");
  // The whole text is committed, yet only the 25 before the slash is sent; a second Set would mean
  // the maximum was written too.
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].addresses[0], kCurrent);
  EXPECT_EQ(sets[0].values[0], ControlPointValue(int32_t(25)));

  cell.hide();
  // Only the bit of value 2 is tested, so other flags may be set or clear after hiding.
  EXPECT_NE(cell.GetMaximumSubscriber().GetFlags() & 2, 0);
}

}  // namespace
}  // namespace msgkit
