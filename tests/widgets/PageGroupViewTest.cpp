// PageGroupViewTest.cpp — page group modes in both directions, group subscription and the saved group and mode.
#include "widgets/PageGroupView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "msgkit/message/Message.h"
#include "qtsupport/GuiTestSupport.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvTextWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSpinBox>

#include <vector>

namespace msgkit {
namespace {

using testkit::GatewayCall;
using testkit::RecordingGateway;
using namespace component;

/// Stands in for a page view: records the first indices it is told, and pages as the user.
class FakePageView : public QObject {
  Q_OBJECT

 public:
  // Both lists grow with every call, so comparing a whole list also checks how often the view was
  // paged.
  std::vector<int32_t> primary;
  std::vector<int32_t> secondary;

 Q_SIGNALS:
  void UserChangedFirstPrimaryVisibleIndex(int32_t first);
  void UserChangedFirstSecondaryVisibleIndex(int32_t first);

 public Q_SLOTS:
  void SetPrimaryFirstVisibleIndex(int32_t first) { primary.push_back(first); }
  void SetSecondaryFirstVisibleIndex(int32_t first) { secondary.push_back(first); }
};

// g and a are zero-based, while the group box counts from 1: box value 3 is g = 2.
ControlPointAddress Group(int16_t what, int16_t g, int16_t a) { return ControlPointAddress(kPageGroup, what, g, a); }

class PageGroupViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  static void SetMode(PageGroupView& view, int32_t mode) {
    // The mode constants double as the row numbers of the mode box.
    view.GetModeBox()->setCurrentIndex(mode);
    view.UpdateStatus();
  }
  static void Deliver(PageGroupView& view, const std::vector<std::pair<ControlPointAddress, int32_t>>& updates) {
    // Values arrive one by one and the batch is closed once, as a gateway would deliver them. The
    // tests expect one paging per axis for the whole batch, not one per value.
    for (const auto& [address, value] : updates) view.ControlPointValueUpdated(address, ControlPointValue(value));
    view.ControlPointValueUpdatesDone();
  }
  RecordingGateway values;
  FakePageView pageView;
};

TEST_F(PageGroupViewTest, GroupValuesPageTheViewInFollowingModes) {
  struct Case {
    int32_t mode;
    bool swap;
    std::vector<int32_t> primary, secondary;
  };
  // The first index is size times position: 8 * 3 = 24 on axis 0 and 2 * 5 = 10 on axis 1. With
  // swap set, axis 0 drives the secondary index, so the two results change places.
  const Case cases[] = {
      {PageGroupView::kSlave, false, {24}, {10}},
      {PageGroupView::kMirror, false, {24}, {10}},
      {PageGroupView::kMaster, false, {}, {}},
      {PageGroupView::kDisabled, false, {}, {}},
      {PageGroupView::kSlave, true, {10}, {24}},
  };
  for (const Case& c : cases) {
    // Packs both settings into one number: the mode in the tens and swap in the units.
    SCOPED_TRACE(c.mode * 10 + c.swap);
    // Each case needs its own view, because the recorded indices would otherwise carry over.
    FakePageView view;
    PageGroupView group(&values, &view, c.swap, nullptr);
    SetMode(group, c.mode);
    // The box already stands at 1, and setting a spin box to its current value emits nothing.
    // Calling the slot directly is what selects the group.
    group.PageGroupIndexChangedByUser();  // group 1
    Deliver(group, {{Group(kSize, 0, 0), 8}, {Group(kPosition, 0, 0), 3}, {Group(kSize, 0, 1), 2},
                    {Group(kPosition, 0, 1), 5}});
    EXPECT_EQ(view.primary, c.primary);
    EXPECT_EQ(view.secondary, c.secondary);
  }
}

TEST_F(PageGroupViewTest, IgnoresValuesOfOtherGroupsAxesAndTypes) {
  PageGroupView group(&values, &pageView, false, nullptr);
  SetMode(group, PageGroupView::kSlave);
  group.GetGroupBox()->setValue(3);  // g = 2
  // Only the first two values count: 4 * 1 = 4. The other three differ from the chosen group in
  // one part each: group index 1, axis 2, and a type other than the page group.
  Deliver(group, {{Group(kSize, 2, 0), 4}, {Group(kPosition, 2, 0), 1}, {Group(kPosition, 1, 0), 9},
                  {Group(kPosition, 2, 2), 9}, {ControlPointAddress(kInput, kPosition, 2, 0), 9}});
  // The address is right but the value is a float, so the position has to stay 1.
  group.ControlPointValueUpdated(Group(kPosition, 2, 0), ControlPointValue(7.0f));
  EXPECT_EQ(group.GetPosition(0), 1);
  EXPECT_EQ(group.GetSize(0), 4);
  EXPECT_EQ(pageView.primary, (std::vector<int32_t>{4}));
}

TEST_F(PageGroupViewTest, ViewPagesTheGroupOncePerPageInLeadingModes) {
  struct Case {
    int32_t mode;
    size_t sets;
  };
  for (const Case& c : {Case{PageGroupView::kMaster, 1}, Case{PageGroupView::kMirror, 1},
                        Case{PageGroupView::kSlave, 0}, Case{PageGroupView::kDisabled, 0}}) {
    SCOPED_TRACE(c.mode);
    // A gateway per case makes the number of Set calls start from nothing.
    RecordingGateway gateway;
    FakePageView view;
    PageGroupView group(&gateway, &view, false, nullptr);
    SetMode(group, c.mode);
    group.PageGroupIndexChangedByUser();
    // The size alone is enough to lead. No position has arrived, so the first page change counts
    // as new.
    group.ControlPointValueUpdated(Group(kSize, 0, 0), ControlPointValue(int32_t(8)));
    // 17 / 8 and 20 / 8 both give page 2, so the second signal must not send again.
    Q_EMIT view.UserChangedFirstPrimaryVisibleIndex(17);
    Q_EMIT view.UserChangedFirstPrimaryVisibleIndex(20);  // still page 2
    const auto sets = gateway.CallsOf("Set");
    // Fatal, because the lines below index the first call.
    ASSERT_EQ(sets.size(), c.sets);
    if (c.sets == 0) continue;
    // What goes out is the page number 2 and not the strip index 17, so each follower can apply
    // its own first index.
    EXPECT_EQ(sets[0].addresses, (std::vector<ControlPointAddress>{Group(kPosition, 0, 0)}));
    EXPECT_EQ(sets[0].values, (std::vector<ControlPointValue>{ControlPointValue(int32_t(2))}));
  }
}

TEST_F(PageGroupViewTest, ZeroSizeSendsNothing) {
  PageGroupView group(&values, &pageView, false, nullptr);
  SetMode(group, PageGroupView::kMaster);
  // No size has been delivered, so there is nothing to divide 17 by. The signal must be dropped
  // even in a leading mode.
  Q_EMIT pageView.UserChangedFirstSecondaryVisibleIndex(17);
  EXPECT_TRUE(values.CallsOf("Set").empty());
}

TEST_F(PageGroupViewTest, GroupChangeResubscribesInOneBatch) {
  PageGroupView group(&values, &pageView, false, nullptr);
  EXPECT_TRUE(values.CallsOf("Subscribe").empty());  // nothing before the first group
  // The spy is attached before the group changes, so it sees the one signal counted below.
  QSignalSpy settings(&group, &PageGroupView::PageGroupSettingsChanged);
  values.calls.clear();
  // Box value 5 becomes group index 4 in the addresses.
  group.GetGroupBox()->setValue(5);
  const auto subscribes = values.CallsOf("Subscribe");
  bool found = false;
  for (const GatewayCall& call : subscribes) {
    // Child cells may subscribe through the same gateway; only the view's own call has to carry
    // all four addresses.
    if (call.subscriber != &group) continue;
    found = true;
    EXPECT_EQ(call.addresses, (std::vector<ControlPointAddress>{Group(kPosition, 4, 0), Group(kSize, 4, 0),
                                                                Group(kPosition, 4, 1), Group(kSize, 4, 1)}));
    // A depth above zero means the call was made inside an open batch.
    EXPECT_GT(call.batchDepth, 0);
  }
  // Without this the loop could skip every call and the test would still pass.
  EXPECT_TRUE(found);
  EXPECT_EQ(settings.count(), 1);
  // The offset cell of axis 1 must move to the new group as well, not just the view's own
  // subscription.
  EXPECT_EQ(group.GetPositionText(1)->GetBaseAddress(), Group(kPosition, 4, 1));
}

TEST_F(PageGroupViewTest, DisabledModeDisablesTheControls) {
  PageGroupView group(&values, &pageView, false, nullptr);
  // One view goes through all four modes in turn, so no control may keep its state from the mode
  // before.
  for (const int32_t mode : {0, 1, 2, 3}) {
    SetMode(group, mode);
    const bool on = mode != PageGroupView::kDisabled;
    EXPECT_EQ(group.GetGroupBox()->isEnabled(), on) << mode;
    EXPECT_EQ(group.GetPositionText(0)->isEnabled(), on) << mode;
    EXPECT_EQ(group.GetPositionText(1)->isEnabled(), on) << mode;
  }
}

// The offsets run from -512 to 512: a drag moves them about one step per 15 pixels, so a
// short drag pages a little instead of flinging the offset to an end of the range.
TEST_F(PageGroupViewTest, DraggingAnOffsetMovesItAStepPerFifteenPixels) {
  PageGroupView group(&values, &pageView, false, nullptr);
  group.show();  // hidden cells subscribe nothing
  // The cells are disabled in the disabled mode, so a drag needs another one.
  SetMode(group, PageGroupView::kMaster);
  group.PageGroupIndexChangedByUser();
  for (int32_t axis = 0; axis < 2; ++axis) {
    SCOPED_TRACE(axis);
    OrvTextWidget* text = group.GetPositionText(axis);
    const ControlPointAddress address = text->GetSubscribedAddress();
    ASSERT_EQ(address, Group(kPosition, 0, int16_t(axis)));
    // Gives the drag a known starting value of 3.
    text->ControlPointValueUpdated(address, ControlPointValue(int32_t(3)));
    values.calls.clear();
    const auto mouse = [text](QEvent::Type type, int y) {
      // Qt reports the buttons still held after the event, so a release carries none while a press
      // or a move carries the left one.
      const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
      const QPointF local(10, y);
      QMouseEvent event(type, local, text->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
      QCoreApplication::sendEvent(text, &event);
    };
    mouse(QEvent::MouseButtonPress, 200);
    mouse(QEvent::MouseMove, 200);  // anchors the drag
    mouse(QEvent::MouseMove, 50);   // 150 pixels up
    mouse(QEvent::MouseButtonRelease, 50);
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
    // A drag may send several values; only the last one says where it ended.
    std::vector<ControlPointValue> sent;
    for (const GatewayCall& call : values.CallsOf("Set")) sent.insert(sent.end(), call.values.begin(), call.values.end());
    ASSERT_FALSE(sent.empty());
    // 150 pixels at 15 per step are 10 steps, and 3 + 10 = 13. One step of slack allows for
    // rounding. The fallback -999 is far off, so a value that is not an integer fails.
    EXPECT_NEAR(sent.back().GetInt32(-999), 13, 1);
  }
}

TEST_F(PageGroupViewTest, SavedGroupAndModeRestoreWithinRange) {
  struct Case {
    const char* name;
    bool hasGroup;
    int32_t group;
    bool hasMode;
    int32_t mode;
    int32_t wantGroupBox;
    int32_t wantMode;
  };
  // The group is clamped into 1 to 128, so 500 becomes 128 and -7 becomes 1. A mode outside the
  // known ones is not clamped to the nearest but becomes disabled, and so does an absent one.
  const Case cases[] = {
      {"absent", false, 0, false, 0, 1, PageGroupView::kDisabled},
      {"above range", true, 500, true, PageGroupView::kSlave, 128, PageGroupView::kSlave},
      {"below range", true, -7, true, PageGroupView::kMaster, 1, PageGroupView::kMaster},
      {"unknown mode", true, 4, true, 9, 4, PageGroupView::kDisabled},
      {"negative mode", true, 4, true, -2, 4, PageGroupView::kDisabled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageGroupView group(&values, &pageView, false, nullptr);
    Message state;
    if (c.hasGroup) ASSERT_EQ(state.AppendInt32("pgv_pgi", c.group), 0);
    if (c.hasMode) ASSERT_EQ(state.AppendInt32("pgv_mod", c.mode), 0);
    // Missing or out-of-range fields are no error: the call succeeds in every case.
    EXPECT_EQ(group.RestoreState(state), 0);
    EXPECT_EQ(group.GetGroupBox()->value(), c.wantGroupBox);
    EXPECT_EQ(group.GetMode(), c.wantMode);
    // Restoring must also bring the controls into line with the mode, without any user action.
    EXPECT_EQ(group.GetGroupBox()->isEnabled(), c.wantMode != PageGroupView::kDisabled);

    Message saved;
    ASSERT_EQ(group.SaveState(saved), 0);
    // Neither start value is an expected result, so a field left unread cannot pass.
    int32_t g = 0, m = -1;
    ASSERT_EQ(saved.ReadInt32("pgv_pgi", g), 0);
    ASSERT_EQ(saved.ReadInt32("pgv_mod", m), 0);
    // Saving writes the corrected values and not the ones read, so a bad setting does not survive
    // a round trip.
    EXPECT_EQ(g, c.wantGroupBox);
    EXPECT_EQ(m, c.wantMode);
  }
}

}  // namespace
}  // namespace msgkit

#include "PageGroupViewTest.moc"
