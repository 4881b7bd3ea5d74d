// TactoraPopupButtonTest.cpp — console control selector buttons: items from the template's text, texts per control ID, values in and out.
#include "editors/OrvTactoraPopupButton.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace msgkit {
namespace {

class TactoraPopupButtonTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

TEST_F(TactoraPopupButtonTest, ItemsNameGroupsOfControlIds) {
  const struct {
    TactoraModuleKind kind;
    const char* items;
    int32_t id;
    const char* shown;
  } cases[] = {
      {TactoraModuleKind::kFader, "Buttons = 0x300", 768, "Buttons #1"},
      {TactoraModuleKind::kFader, "Buttons = 0x300", 775, "Buttons #8"},
      {TactoraModuleKind::kFader, "Buttons = 0x300", 1024, "Buttons #9"},
      {TactoraModuleKind::kFader, "Buttons = 0x300", 1031, "Buttons #16"},
      {TactoraModuleKind::kFader, "Buttons = 0x300", 776, "<Unassigned>"},
      {TactoraModuleKind::kFader, "Buttons = 0x300", -1, "<Unassigned>"},
      {TactoraModuleKind::kFader, "Fader = 272", 272, "Fader"},
      {TactoraModuleKind::kFader, "Knob = 300\nFader=272", 300, "<Unassigned>"},  // 300 is no fader group
      {TactoraModuleKind::kFader, "Fader=272\tLonely", 272, "Fader"},             // a name without a value
      {TactoraModuleKind::kFader, "Big = 0x100000100\nMute=2", 256, "<Unassigned>"},  // beyond 32 bits
      {TactoraModuleKind::kFader, "Big = 0x100000100\nMute=2", 3, "Mute #2"},
      {TactoraModuleKind::kFader, "Old=0400\nNew=256", 260, "New #5"},  // octal; a later name replaces
      {TactoraModuleKind::kMeter, "Sel=1792", 2048, "Sel #9"},
      {TactoraModuleKind::kMeter, "Sel=2048", 2048, "Sel #9"},
      {TactoraModuleKind::kTransporter, "Jog=3590", 3590, "Jog"},
      {TactoraModuleKind::kEditor, "Keys=4119", 4124, "Keys #6"},
      {TactoraModuleKind::kEditor, "Keys=4120", 4120, "<Unassigned>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.items << " @" << c.id);
    OrvTactoraPopupButton button(c.kind, nullptr, c.items, nullptr, nullptr);
    EXPECT_EQ(button.GetTextForControlId(c.id), QString::fromLatin1(c.shown));
  }
}

TEST_F(TactoraPopupButtonTest, StoredIdsComeBackWithTheirTextEvenWithoutAnItem) {
  OrvTactoraPopupButton button(TactoraModuleKind::kFader, nullptr, "Buttons = 0x300", nullptr, nullptr);
  EXPECT_EQ(button.text(), QStringLiteral("<Unassigned>"));
  EXPECT_GE(button.minimumWidth(), 20);
  QSignalSpy selected(&button, &OrvTactoraPopupButton::ControlSelected);

  Message m(0);
  ASSERT_EQ(m.AppendInt32("id", 770), 0);
  ASSERT_EQ(m.AppendInt32("id", 4000), 0);
  ASSERT_EQ(button.ReadValueFromMessage(m, "id", 0), 0);
  EXPECT_EQ(button.text(), QStringLiteral("Buttons #3"));
  ASSERT_EQ(button.ReadValueFromMessage(m, "id", 1), 0);
  EXPECT_EQ(button.text(), QStringLiteral("<Unassigned>"));
  EXPECT_EQ(button.ReadValueFromMessage(m, "missing", 0), -1);
  Message out(0);
  ASSERT_EQ(button.WriteValueToMessage(out, "id"), 0);
  int32_t id = 0;
  ASSERT_EQ(out.ReadInt32("id", id), 0);
  EXPECT_EQ(id, 4000);
  EXPECT_EQ(selected.count(), 0);

  button.ControlSelectedSlot(-1);  // the popup closed without a choice
  EXPECT_EQ(button.GetControlId(), 4000);
  EXPECT_EQ(selected.count(), 0);
  button.ControlSelectedSlot(1030);
  EXPECT_EQ(button.text(), QStringLiteral("Buttons #15"));
  EXPECT_EQ(selected.count(), 1);
}

}  // namespace
}  // namespace msgkit
