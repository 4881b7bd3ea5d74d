// OrvAssignableButtonWidgetTest.cpp — assigned numbers, ripple picks across chained slots in one batch, the index archive and the label tip.
#include "widgets/OrvAssignableButtonWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

#include <memory>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Drives assignable slot buttons against a gateway that records calls, so both the shown text and
// the outgoing values can be checked. A slot uses two control points that differ only in kEnable
// and kIndex: the enable is the button's base address, and the index goes to a separate
// subscriber. The index is zero-based and is shown plus one. Known values are stored in the
// gateway before Slot() builds and shows the button, or pushed straight into the index subscriber
// afterwards.
ControlPointAddress EnableOf(int16_t slot) { return ControlPointAddress(kInput, kAssign, kEnable, 0, slot); }
ControlPointAddress IndexOf(int16_t slot) { return ControlPointAddress(kInput, kAssign, kIndex, 0, slot); }

class OrvAssignableButtonWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  std::unique_ptr<OrvAssignableButtonWidget> Slot(int16_t slot) {
    auto button = std::make_unique<OrvAssignableButtonWidget>(QString(), &gateway, nullptr, nullptr);
    button->SetChoiceCount(8);
    button->SetBaseAddress(EnableOf(slot));
    button->GetIndexSubscriber().SetBaseAddress(IndexOf(slot));
    button->GetLabelSubscriber().SetBaseAddress(ControlPointAddress(kBus, kLabel));
    // The index value scales this offset and the result is added to the label's base address. With
    // the third field at 1 and index 4, the subscriber ends up at (kBus, kLabel, 4).
    button->GetLabelSubscriber().SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
    button->show();
    return button;
  }

  // Buttons keep a raw pointer to the gateway. As a fixture member it outlives the buttons, which
  // are local to the tests.
  RecordingGateway gateway;
};

TEST_F(OrvAssignableButtonWidgetTest, ShowsTheAssignedNumberAndItsLabel) {
  gateway.SetKnownValue(IndexOf(0), ControlPointValue(int32_t(4)));
  gateway.SetKnownValue(ControlPointAddress(kBus, kLabel, 4), ControlPointValue("Drums"));
  auto button = Slot(0);
  EXPECT_EQ(button->text(), QStringLiteral("5"));
  EXPECT_EQ(button->GetLabelSubscriber().GetSubscribedAddress(), ControlPointAddress(kBus, kLabel, 4));
  EXPECT_TRUE(button->GetToolTipText(QPoint()).endsWith(QStringLiteral("\n(Drums)")));

  // A negative index means nothing is assigned, so the text becomes empty instead of "0".
  button->GetIndexSubscriber().ControlPointValueUpdated(IndexOf(0), ControlPointValue(int32_t(-1)));
  EXPECT_EQ(button->text(), QString());
  button->GetIndexSubscriber().ControlPointValueUpdated(IndexOf(0), ControlPointValue(2.0f));
  EXPECT_EQ(button->text(), QString());
}

TEST_F(OrvAssignableButtonWidgetTest, ArrowPickRipplesThroughTheChainInOneBatch) {
  std::vector<std::unique_ptr<OrvAssignableButtonWidget>> slots;
  for (int16_t k = 0; k < 4; ++k) slots.push_back(Slot(k));
  // Each slot signals the next one. The last slot has no successor, so the ripple ends there.
  for (size_t k = 0; k + 1 < slots.size(); ++k) {
    QObject::connect(slots[k].get(), &OrvAssignableButtonWidget::SequencingSignal, slots[k + 1].get(),
                     &OrvAssignableButtonWidget::SequencingSlot);
  }
  // Drops the calls recorded while the slots were built, so that front() and back() below are the
  // ripple's own.
  gateway.calls.clear();
  // The pick is one-based: 7 stores index 6. Each following slot takes the next of the 8 choices
  // and wraps past the last, which gives 6, 7, 0, 1, and the fourth slot shows "2".
  slots[0]->RippleSelected(7);
  std::vector<int32_t> indices;
  for (const auto& call : gateway.calls) {
    if (call.op != "Set") continue;
    EXPECT_GE(call.batchDepth, 2);  // inside the ripple's batch
    indices.push_back(call.values[0].GetInt32(-9));
  }
  EXPECT_EQ(indices, (std::vector<int32_t>{6, 7, 0, 1}));
  ASSERT_FALSE(gateway.calls.empty());
  EXPECT_EQ(gateway.calls.front().op, "BeginBatch");
  EXPECT_EQ(gateway.calls.back().op, "EndBatch");
  EXPECT_EQ(slots[3]->text(), QStringLiteral("2"));

  gateway.calls.clear();
  slots[1]->ValueSelected(3);  // a plain pick sets only this slot
  slots[1]->ValueSelected(0);  // below 1: ignored
  // One Set covers both picks, so the 0 wrote nothing and slot 2, although linked to slot 1, was
  // not rippled.
  ASSERT_EQ(gateway.CallsOf("Set").size(), 1u);
  EXPECT_EQ(gateway.CallsOf("Set")[0].addresses[0], IndexOf(1));
}

TEST_F(OrvAssignableButtonWidgetTest, ArchivesTheIndexBesideTheEnable) {
  gateway.SetKnownValue(EnableOf(0), ControlPointValue(true));
  gateway.SetKnownValue(IndexOf(0), ControlPointValue(int32_t(3)));
  auto button = Slot(0);
  MessageRef archive = GetMessageFromPool(0);
  ASSERT_EQ(button->SaveToMessage(*archive, 0), 0);
  MessageRef index;
  ASSERT_EQ(archive->ReadMessage("abw_idx", index), 0);

  // Restores into another slot than the one saved, so the index has to be written to the address
  // of the restoring button, not to the archived one.
  auto other = Slot(2);
  gateway.calls.clear();
  ASSERT_EQ(other->RestoreFromMessage(*archive, 0), 0);
  EXPECT_EQ(other->text(), QStringLiteral("4"));
  bool indexSent = false;
  // The search is by address and not by position, as the restore may also send the enable value.
  for (const auto& call : gateway.CallsOf("Set")) indexSent |= call.addresses[0] == IndexOf(2);
  EXPECT_TRUE(indexSent);
}

TEST_F(OrvAssignableButtonWidgetTest, ReadOnlyIndexTurnsTheRightClickIntoADrag) {
  msgkit_test::DragRecorder drags;
  // Only the index is denied. The enable stays writable, so it is the index permission alone that
  // replaces the number menu with a drag.
  gateway.permits = [](const ControlPointAddress& a) { return a != IndexOf(0); };
  auto button = Slot(0);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(button.get(), &press);
  EXPECT_EQ(button->GetNumberMenu(), nullptr);
  EXPECT_NE(msgkit_test::DragRecorder::Last(), nullptr);
}

}  // namespace
}  // namespace msgkit
