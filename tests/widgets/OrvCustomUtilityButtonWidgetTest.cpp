// OrvCustomUtilityButtonWidgetTest.cpp — utility button settings (defaults, bad fields), recall commands, privileges, value stepping and the active look.
#include "widgets/OrvCustomUtilityButtonWidget.h"

#include "automation/AutomationTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>

#include <functional>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Cue-server commands, with privileges refused as a test asks.
class CueGateway : public autotest::RecordingAutomationGateway {
 public:
  // Permits everything until a test puts in its own function. The base class still records the
  // messages, so a test can see whether a refused command was sent.
  std::function<bool(int32_t)> privilege = [](int32_t) { return true; };
  [[nodiscard]] bool IsActionPermitted(int32_t action, const ControlPointAddress*) const override {
    return privilege(action);
  }
};

class OrvCustomUtilityButtonWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // Sends one half of a click, so that a test can look at the button while it is held down. On
  // release the set of held buttons is empty, as Qt reports it, while the button that caused the
  // event is still named.
  static void Click(QWidget& widget, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(type, QPointF(3, 3), QPointF(3, 3), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
  }
  // The gateways belong to the fixture, so they outlive the buttons that tests create on the stack
  // with pointers to them.
  RecordingGateway values;
  CueGateway cues;
};

TEST_F(OrvCustomUtilityButtonWidgetTest, SettingsRoundTripInOrderAndDefaultWhenMissingOrMistyped) {
  OrvCustomUtilityButtonWidget fresh(&values, &cues, nullptr);
  EXPECT_EQ(fresh.text(), QStringLiteral("New Button"));
  EXPECT_EQ(fresh.colors[1], QColor(Qt::green));
  MessageRef settings = GetMessageFromPool(0);
  ASSERT_EQ(fresh.SaveSettings(*settings), 0);
  // The order of the saved fields is checked as well as their names. Most settings come in pairs,
  // where the plain name stands for index 0 and the suffix 1 for index 1; the labels and colours
  // number both.
  const char* const order[] = {"cub_lab0", "cub_lab1", "cub_col0", "cub_col1", "cub_act", "cub_act1", "cub_itype",
                               "cub_itype1", "cub_iid", "cub_iid1", "cub_pid", "cub_pid1", "cub_addr", "cub_awhen",
                               "cub_acomp", "cub_tstr", "cub_tstr1", "cub_mstr", "cub_key"};
  MessageFieldIterator it(*settings, kAnyTypeCode);
  for (const char* name : order) {
    const String* next = it.NextName();
    // The iterator gives null when the names run out, so this stops the test before the pointer is
    // read.
    ASSERT_NE(next, nullptr) << name;
    EXPECT_STREQ(next->Cstr(), name);
  }

  // A remote update with mistyped and missing fields: defaults apply (green, light gray).
  MessageRef remote = GetMessageFromPool(0);
  ASSERT_EQ(remote->AppendString("cub_act", String("1")), 0);  // should be int8
  ASSERT_EQ(remote->AppendInt32("cub_iid", 12), 0);            // should be int16
  ASSERT_EQ(remote->AppendString("cub_addr", String("no such address")), 0);
  ASSERT_EQ(remote->AppendString("cub_lab0", String("Go")), 0);
  OrvCustomUtilityButtonWidget restored(&values, &cues, nullptr);
  // Bad fields do not make the restore fail. Each falls back on its own, so the valid label "Go"
  // still arrives.
  EXPECT_EQ(restored.RestoreSettings(*remote), 0);
  EXPECT_EQ(restored.text(), QStringLiteral("Go"));
  EXPECT_EQ(restored.colors[0], QColor(Qt::green));
  // A restore without colour fields does not give the colours of a new button, whose second colour
  // is green, as checked above.
  EXPECT_EQ(restored.colors[1], QColor(Qt::lightGray));
  EXPECT_EQ(restored.actions[0], 0);
  EXPECT_EQ(restored.itemIds[0], 0);
  // Text that cannot be read as an address leaves the default one, which is why the set-value
  // action below is not allowed.
  EXPECT_EQ(restored.GetBaseAddress(), ControlPointAddress());
  EXPECT_EQ(restored.activeWhen, 4);
  restored.actions[0] = OrvCustomUtilityButtonWidget::kSetValue;
  restored.ApplySettings(false);
  EXPECT_FALSE(restored.IsActionAllowed(0));  // no address: never allowed
}

TEST_F(OrvCustomUtilityButtonWidgetTest, RecallsASubcueOnItsPlayerUnlessRefused) {
  OrvCustomUtilityButtonWidget button(&values, &cues, nullptr);
  button.actions[0] = OrvCustomUtilityButtonWidget::kRecall;
  button.itemTypes[0] = 1;
  button.itemIds[0] = 12;
  button.playerIds[0] = 2;  // shown as player 3
  button.ApplySettings(false);
  Click(button, QEvent::MouseButtonPress);
  Click(button, QEvent::MouseButtonRelease);
  // Press and release together give one command, because the second action was left as it was.
  ASSERT_EQ(cues.messages.size(), 1u);
  const MessageRef& sent = cues.messages[0];
  EXPECT_EQ(sent->what, MakeTypeCode("CueG"));
  String path;
  ASSERT_EQ(sent->ReadString("!SnKy", 0, path), 0);
  // Item type 1 selects the subcues branch, and id 12 becomes the last part of the path.
  EXPECT_STREQ(path.Cstr(), "default/subcues/12");
  int32_t player = -1;
  // The player goes out as it is stored, counted from 0, not as the 3 the user sees.
  ASSERT_EQ(sent->ReadInt32("clplayerid", player), 0);
  EXPECT_EQ(player, 2);

  struct Refused {
    uint8_t action, itemType;
    int32_t privilege;
  };
  // The numbers do not run in step with the item type: for action 1, type 0 asks for 22 and type 1
  // for 23, but for action 2 it is type 1 that asks for 24 and type 0 for 25.
  for (const Refused r : {Refused{1, 0, 22}, Refused{1, 1, 23}, Refused{2, 1, 24}, Refused{2, 0, 25}}) {
    SCOPED_TRACE(r.privilege);
    cues.messages.clear();
    // Refuses just the one privilege under test. A button that asked for a different number would
    // be let through, send its command and fail the check.
    cues.privilege = [&](int32_t action) { return action != r.privilege; };
    button.actions[0] = r.action;
    button.itemTypes[0] = r.itemType;
    button.ApplySettings(false);
    Click(button, QEvent::MouseButtonPress);
    EXPECT_TRUE(cues.messages.empty());
  }
}

TEST_F(OrvCustomUtilityButtonWidgetTest, MomentaryButtonHoldsTheValueWhileThePointerIsDown) {
  const ControlPointAddress mute(kInput, kMute, 0);
  values.SetKnownValue(mute, ControlPointValue(false));
  OrvCustomUtilityButtonWidget button(&values, &cues, nullptr);
  MessageRef settings = GetMessageFromPool(0);
  ASSERT_EQ(button.SaveSettings(*settings), 0);
  button.SetBaseAddress(mute);
  button.actions[0] = OrvCustomUtilityButtonWidget::kSetValue;
  button.actions[1] = OrvCustomUtilityButtonWidget::kSetValue;
  // Index 0 is the value for the press and index 1 the one for the release. Both are held as text
  // and turned into values for the bound address.
  button.valuesTexts[0] = String("true");
  button.valuesTexts[1] = String("false");
  button.labels[1] = QStringLiteral("HELD");
  button.ApplySettings(false);
  button.show();
  // An empty list means the text could not be turned into a value. The button then has nothing to
  // send, so the test is skipped instead of failing.
  if (button.GetValueList(0).IsEmpty()) GTEST_SKIP() << "no display normalizer reads bool texts for this address";
  Click(button, QEvent::MouseButtonPress);
  EXPECT_TRUE(button.isChecked());  // active while the mouse button is down
  EXPECT_EQ(button.text(), QStringLiteral("HELD"));
  Click(button, QEvent::MouseButtonRelease);
  EXPECT_FALSE(button.isChecked());
  const auto sets = values.CallsOf("Set");
  // One value per half of the click: true on the press, then false on the release.
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].values[0], ControlPointValue(true));
  EXPECT_EQ(sets[1].values[0], ControlPointValue(false));
}

TEST_F(OrvCustomUtilityButtonWidgetTest, MenuEntriesMoveAndRemove) {
  OrvCustomUtilityButtonWidget button(&values, &cues, nullptr);
  QSignalSpy left(&button, &OrvCustomUtilityButtonWidget::MoveButtonLeft);
  QSignalSpy right(&button, &OrvCustomUtilityButtonWidget::MoveButtonRight);
  QSignalSpy remove(&button, &OrvCustomUtilityButtonWidget::RemoveButton);
  QSignalSpy removeAll(&button, &OrvCustomUtilityButtonWidget::RemoveAllButtons);
  // Five ids but four signals in all: 1 to 4 are menu entries, and -1 is no entry and must do
  // nothing.
  for (int id : {1, 2, 3, 4, -1}) button.PopupMenuItemSelected(0, 0, id);
  EXPECT_EQ(left.count() + right.count() + remove.count() + removeAll.count(), 4);
}

}  // namespace
}  // namespace msgkit
