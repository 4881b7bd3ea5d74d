// OrvCustomUtilityButtonEditorTest.cpp — clamped ids and players, fields enabled by action, live apply and Cancel.
#include "widgets/OrvCustomUtilityButtonEditor.h"

#include "automation/AutomationTestSupport.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvCustomUtilityButtonWidget.h"
#include "widgets/OrvLineEdit.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace msgkit {
namespace {

// Types `text` into `edit` as the user does and finishes the edit.
void Type(OrvLineEdit* edit, const QString& text) {
  // With the old text selected, the first key replaces it instead of adding to it. Return then
  // ends the edit, which is when a number is expected in its corrected form.
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

TEST(OrvCustomUtilityButtonEditorTest, ClampsNumbersAndEnablesFieldsByAction) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  testkit::RecordingGateway values;
  autotest::RecordingAutomationGateway cues;
  OrvCustomUtilityButtonWidget button(&values, &cues, nullptr);
  button.ShowEditDialog();
  OrvCustomUtilityButtonEditor* editor = button.GetEditor();
  ASSERT_NE(editor, nullptr);

  // The action constants serve directly as rows of the combo box. UpdateEditorGUI is called after
  // each change made in code, so that the fields follow the new action.
  editor->actionCombos[0]->setCurrentIndex(OrvCustomUtilityButtonWidget::kRecall);
  editor->UpdateEditorGUI(true);
  struct Case {
    OrvLineEdit* edit;
    const char* typed;
    const char* shown;
  };
  // An item id is capped at 16383 and a player is held within 1 to 127. The order counts: the last
  // entry for each field, 12 and 127, is what the stored values are compared with afterwards.
  for (const Case& c : {Case{editor->itemIdEdits[0], "20000", "16383"}, Case{editor->playerEdits[0], "0", "1"},
                        Case{editor->playerEdits[0], "300", "127"}, Case{editor->itemIdEdits[0], "12x", "12"}}) {
    SCOPED_TRACE(c.typed);
    Type(c.edit, QString::fromLatin1(c.typed));
    EXPECT_EQ(c.edit->text().toStdString(), c.shown);
  }
  EXPECT_EQ(button.itemIds[0], 12);
  // Players are shown from 1, so the 127 left in the field is stored as 127 - 1 = 126.
  EXPECT_EQ(button.playerIds[0], 126);  // stored from 0
  EXPECT_TRUE(editor->playerEdits[0]->isEnabled());

  // An update needs an item but no player, so one field stays enabled while the other is switched
  // off.
  editor->actionCombos[0]->setCurrentIndex(OrvCustomUtilityButtonWidget::kUpdate);
  editor->UpdateEditorGUI(true);
  EXPECT_FALSE(editor->playerEdits[0]->isEnabled());
  EXPECT_TRUE(editor->itemIdEdits[0]->isEnabled());
  editor->actionCombos[0]->setCurrentIndex(OrvCustomUtilityButtonWidget::kDoNothing);
  editor->UpdateEditorGUI(true);
  EXPECT_FALSE(editor->itemTypeCombos[0]->isEnabled());
  EXPECT_FALSE(editor->valuesEdits[0]->isEnabled());
}

TEST(OrvCustomUtilityButtonEditorTest, CancelRestoresTheButtonAndReportsItOnceMore) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  testkit::RecordingGateway values;
  autotest::RecordingAutomationGateway cues;
  OrvCustomUtilityButtonWidget button(&values, &cues, nullptr);
  // A label other than the default, set before the dialog opens, shows that Cancel returns to the
  // state at opening and not to a new button's defaults.
  button.labels[1] = QStringLiteral("ON");
  button.ApplySettings(false);
  button.ShowEditDialog();
  OrvCustomUtilityButtonEditor* editor = button.GetEditor();
  ASSERT_NE(editor, nullptr);
  QSignalSpy changed(&button, &OrvCustomUtilityButtonWidget::ButtonStateChanged);
  Type(editor->labelEdits[0], QStringLiteral("Go"));
  EXPECT_EQ(button.labels[0], QStringLiteral("Go"));  // live
  // How many signals the typing gives is left open, so the count is noted here and Cancel is
  // measured against it.
  const int live = changed.count();
  EXPECT_GE(live, 1);
  editor->Cancel();
  EXPECT_EQ(changed.count(), live + 1);
  EXPECT_EQ(button.labels[0], QStringLiteral("New Button"));
  EXPECT_EQ(button.labels[1], QStringLiteral("ON"));
  // Cancel also makes the button let go of its editor, so the local pointer is not used after it.
  EXPECT_EQ(button.GetEditor(), nullptr);
}

}  // namespace
}  // namespace msgkit
