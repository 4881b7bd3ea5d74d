// TemplateChoiceWidgetsTest.cpp — the template check box, button, label, container, separator, menu and state holder.
#include "editors/OrvTemplateChoiceWidgets.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>

namespace msgkit {
namespace {

class TemplateChoiceWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

int32_t WrittenInt(ITemplateWidget& widget) {
  Message m(0);
  EXPECT_EQ(widget.WriteValueToMessage(m, "v"), 0);
  int32_t v = -99;
  EXPECT_EQ(m.ReadInt32("v", v), 0);
  return v;
}

TEST_F(TemplateChoiceWidgetsTest, CheckBoxStoresItsStateInEitherMode) {
  const struct {
    bool tristate;
    int32_t read;
    Qt::CheckState shown;
    int32_t written;
  } cases[] = {
      {true, 1, Qt::PartiallyChecked, 1}, {true, 2, Qt::Checked, 2}, {true, 0, Qt::Unchecked, 0},
      {false, 5, Qt::Checked, 1},         {false, 0, Qt::Unchecked, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tristate << " " << c.read);
    OrvTemplateCheckBox box(QStringLiteral("Go"), nullptr);
    box.setTristate(c.tristate);
    Message m(0);
    ASSERT_EQ(m.AppendInt32("v", c.read), 0);
    EXPECT_EQ(box.ReadValueFromMessage(m, "v", 0), 0);
    EXPECT_EQ(box.checkState(), c.shown);
    EXPECT_EQ(WrittenInt(box), c.written);
  }
}

TEST_F(TemplateChoiceWidgetsTest, MenuStoresTheCurrentItemsValueAndSelectsTheFirstOfAValue) {
  OrvTemplateComboBox empty(nullptr);
  EXPECT_EQ(WrittenInt(empty), -1);

  OrvTemplateComboBox menu(nullptr);
  ASSERT_EQ(menu.AddItem("Off", 0), 0);
  ASSERT_EQ(menu.AddItem("On & Loud", 16), 0);
  ASSERT_EQ(menu.AddItem("Also on", 16), 0);
  EXPECT_EQ(menu.itemText(1), QStringLiteral("On && Loud"));
  EXPECT_EQ(WrittenInt(menu), 0);

  Message m(0);
  ASSERT_EQ(m.AppendInt32("v", 16), 0);
  ASSERT_EQ(m.AppendInt32("v", 5), 0);
  EXPECT_EQ(menu.ReadValueFromMessage(m, "v", 0), 0);
  EXPECT_EQ(menu.currentIndex(), 1);
  EXPECT_EQ(menu.ReadValueFromMessage(m, "v", 1), -1);  // no item has 5
  EXPECT_EQ(menu.ReadValueFromMessage(m, "missing", 0), -1);
  EXPECT_EQ(menu.currentIndex(), 1);
  EXPECT_EQ(WrittenInt(menu), 16);
}

TEST_F(TemplateChoiceWidgetsTest, StateHolderKeepsOneValueOfAnyTypeAndForgetsItWhenTheFieldIsMissing) {
  Message source(0);
  for (const char* s : {"a", "b", "c"}) ASSERT_EQ(source.AppendString("s", s), 0);
  OrvTemplateStateWidget state(nullptr);
  EXPECT_EQ(state.GetValueTypeCode(), kAnyTypeCode);

  ASSERT_EQ(state.ReadValueFromMessage(source, "s", 2), 0);
  Message out(0);
  ASSERT_EQ(state.WriteValueToMessage(out, "value"), 0);
  EXPECT_EQ(out.CountFieldItems("value"), 1u);
  String text;
  ASSERT_EQ(out.ReadString("value", text), 0);
  EXPECT_STREQ(text.Cstr(), "c");

  ASSERT_EQ(state.ReadValueFromMessage(source, "s", 7), 0);  // past the last value: empty
  EXPECT_EQ(state.GetState().CountFieldsOfType(), 0u);

  ASSERT_EQ(state.ReadValueFromMessage(source, "s", 0), 0);
  EXPECT_EQ(state.ReadValueFromMessage(source, "gone", 0), -1);
  Message none(0);
  EXPECT_EQ(state.WriteValueToMessage(none, "value"), 0);
  EXPECT_EQ(none.CountFieldsOfType(), 0u);
}

TEST_F(TemplateChoiceWidgetsTest, ButtonsLabelsAndContainersHoldNoValueOfTheirOwn) {
  OrvTemplateToolButton button(QStringLiteral("Go"), nullptr);
  OrvTemplateLabel label(nullptr);
  OrvTemplateWidget box(nullptr);
  Message m(0);
  ASSERT_EQ(m.AppendInt32("v", 7), 0);
  for (ITemplateWidget* w : {static_cast<ITemplateWidget*>(&button), static_cast<ITemplateWidget*>(&label),
                             static_cast<ITemplateWidget*>(&box)}) {
    EXPECT_EQ(w->ReadValueFromMessage(m, "v", 0), 0);
    EXPECT_EQ(w->ReadValueFromMessage(m, "missing", 0), 0);
    EXPECT_TRUE(w->IsPersistent());
  }
  Message out(0);
  ASSERT_EQ(button.WriteValueToMessage(out, "b"), 0);
  ASSERT_EQ(label.WriteValueToMessage(out, "l"), 0);
  ASSERT_EQ(box.WriteValueToMessage(out, "c"), 0);
  bool flag = false;
  EXPECT_EQ(out.ReadBool("b", flag), 0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(out.ReadBool("l", flag), 0);
  EXPECT_FALSE(out.HasField("c"));
  EXPECT_EQ(box.GetValueTypeCode(), 0u);
}

TEST_F(TemplateChoiceWidgetsTest, SeparatorIsALineOfTheTextColour) {
  QWidget parent;
  SeparatorWidget line(&parent, 3);
  line.setFixedWidth(40);
  parent.resize(40, 10);
  parent.show();
  EXPECT_EQ(line.height(), 3);
  const QImage picture = line.grab().toImage();
  ASSERT_EQ(picture.height(), 3);
  const QColor text = parent.palette().color(QPalette::Active, QPalette::Text);
  EXPECT_EQ(picture.pixelColor(20, 1).rgb(), text.rgb());
  EXPECT_EQ(picture.pixelColor(0, 2).rgb(), text.rgb());
}

}  // namespace
}  // namespace msgkit
