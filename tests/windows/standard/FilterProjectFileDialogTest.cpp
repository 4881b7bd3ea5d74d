// FilterProjectFileDialogTest.cpp — the project filter panel and the open options of the project dialogs.
#include "windows/standard/FilterProjectFileDialog.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"
#include "widgets/OrvLineEdit.h"
#include "windows/standard/OpenProjectFileDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Row numbers are the index that KindCheckBox and KindLineEdit take. Row 2 is the one that a
// shift-click below pairs with row 3.
constexpr uint32_t kCuesRow = 1;
constexpr uint32_t kCueListsRow = 2;

// gtest builds a new fixture object for each test, so home_ is created before the body runs and
// destroyed after it.
class FilterProjectFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs an application object before the first widget is built. A fatal failure here in
    // SetUp also keeps gtest from running the test body.
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-filterdialog", "HOME"), 0);
  }
  // A shown dialog with the filter panel on.
  static void ShowWithFilter(FilterProjectFileDialog& dialog) {
    // The dialog must be shown before the box is checked: showing it switches the filter off
    // again, so the opposite order would leave the filter off.
    dialog.show();
    dialog.ApplyFilterCheckBox()->setChecked(true);
    ASSERT_NE(dialog.FilterPanel(), nullptr);
  }
  // Sets the text and then asks the dialog to take it in. The tests read the rewritten text only
  // after UpdateFilterStatus has run.
  static void Type(FilterProjectFileDialog& dialog, uint32_t row, const char* text) {
    dialog.KindLineEdit(row)->setText(text);
    dialog.UpdateFilterStatus();
  }
  msgkit_test::ScopedTemporaryFolder home_;
};

// All rows run on one dialog, so each sets both the check state and the text. Usable ids are
// joined with commas ("3 5-7" becomes "3,5-7"). Text without an id counts as empty, which reads
// "(all)" on a checked row and "(None)" on an unchecked one. An unchecked row with an id keeps it.
TEST_F(FilterProjectFileDialogTest, RowsShowTheUsableIdsOrAllOrNone) {
  FilterProjectFileDialog dialog("save", false, "projects", QStringList("Project File (*.quilProject)"), 0);
  ShowWithFilter(dialog);
  struct Row {
    const char* typed;
    bool checked;
    const char* shown;
  } const kRows[] = {
      {"3 5-7", true, "3,5-7"}, {"abc", true, "(all)"}, {"", true, "(all)"}, {"4", false, "4"}, {"", false, "(None)"},
  };
  for (const Row& row : kRows) {
    // The check state comes first because it decides which word stands in for an empty list.
    dialog.KindCheckBox(kCuesRow)->setChecked(row.checked);
    Type(dialog, kCuesRow, row.typed);
    EXPECT_EQ(dialog.KindLineEdit(kCuesRow)->text(), row.shown) << row.typed;
    EXPECT_EQ(dialog.KindLineEdit(kCuesRow)->isEnabled(), row.checked) << row.typed;
  }
}

// The clicked box itself turns off in each case; alsoUnchecked lists the others that must follow
// it. Shift pairs rows 2 and 3 in both directions and has no partner for row 10, while Ctrl
// carries the new state to the rest.
TEST_F(FilterProjectFileDialogTest, CtrlClickSetsEveryRowAndShiftClickThePairedRow) {
  struct Row {
    uint32_t clicked;
    Qt::KeyboardModifiers modifiers;
    std::vector<uint32_t> alsoUnchecked;
  } const kRows[] = {
      {kCueListsRow, Qt::ShiftModifier, {3}},
      {3, Qt::ShiftModifier, {2}},
      {10, Qt::ShiftModifier, {}},
      {0, Qt::NoModifier, {}},
      {5, Qt::ControlModifier, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}},
  };
  for (const Row& row : kRows) {
    // A click leaves boxes unchecked, so each case needs a new dialog in which every row starts
    // checked.
    FilterProjectFileDialog dialog("save", false, "projects", QStringList("Project File (*.quilProject)"), 0);
    ShowWithFilter(dialog);
    QCheckBox* box = dialog.KindCheckBox(row.clicked);
    // A simulated mouse click is used because setChecked carries no keyboard modifiers.
    QTest::mouseClick(box, Qt::LeftButton, row.modifiers, box->rect().center());
    for (uint32_t k = 0; k < kNumProjectFilterKinds; k++) {
      const bool expectUnchecked = k == row.clicked || std::count(row.alsoUnchecked.begin(), row.alsoUnchecked.end(), k);
      EXPECT_EQ(dialog.KindCheckBox(k)->isChecked(), !expectUnchecked) << "clicked " << row.clicked << " row " << k;
    }
  }
}

TEST_F(FilterProjectFileDialogTest, EveryShowingStartsWithTheFilterOffAndAnOffFilterKeepsAll) {
  FilterProjectFileDialog dialog("save", false, "projects", QStringList("Project File (*.quilProject)"), 0);
  ShowWithFilter(dialog);
  dialog.KindCheckBox(kCuesRow)->setChecked(false);
  dialog.UpdateFilterStatus();
  dialog.hide();
  dialog.show();
  EXPECT_FALSE(dialog.ApplyFilterCheckBox()->isChecked());
  EXPECT_FALSE(dialog.FilterPanel()->isVisible());
  EXPECT_FALSE(dialog.KindCheckBox(kCuesRow)->isChecked());  // the rows keep their contents

  // The tree is built from the inside out: project, "kids", "cues", "kids", then the object "1".
  // The test keeps its own reference to the inner message, so it can see the filter remove fields
  // in place.
  Message project(MakeTypeCode("CueJ"));
  MessageRef kids = GetMessageFromPool(), cues = GetMessageFromPool(), objects = GetMessageFromPool();
  ASSERT_EQ(objects->AppendMessage("1", GetMessageFromPool()), 0);
  ASSERT_EQ(cues->AppendMessage("kids", objects), 0);
  ASSERT_EQ(kids->AppendMessage("cues", cues), 0);
  ASSERT_EQ(project.AppendMessage("kids", kids), 0);
  // The Cues row is still unchecked here, but the filter as a whole is off, so the object must
  // survive.
  dialog.ApplyProjectFilter(project);
  EXPECT_TRUE(objects->HasField("1"));
  dialog.ApplyFilterCheckBox()->setChecked(true);
  dialog.ApplyProjectFilter(project);  // Cues unchecked: none
  EXPECT_FALSE(objects->HasField("1"));
}

TEST_F(FilterProjectFileDialogTest, TabMovesToTheNextEnabledRowAndStopsAtTheLast) {
  FilterProjectFileDialog dialog("load", false, "projects", QStringList("Project File (*.quilProject)"), 0);
  ShowWithFilter(dialog);
  dialog.activateWindow();
  // A widget reports hasFocus only while its window is active, so the focus checks below depend on
  // this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // With rows 1, 9 and 10 off, Tab from row 0 must skip to row 2, and row 8 becomes the last
  // enabled row.
  dialog.KindCheckBox(1)->setChecked(false);
  dialog.KindCheckBox(9)->setChecked(false);
  dialog.KindCheckBox(10)->setChecked(false);
  dialog.UpdateFilterStatus();
  dialog.KindLineEdit(0)->setFocus();
  QTest::keyClick(dialog.KindLineEdit(0), Qt::Key_Tab);
  EXPECT_TRUE(dialog.KindLineEdit(2)->hasFocus());
  QTest::keyClick(dialog.KindLineEdit(2), Qt::Key_Backtab);
  EXPECT_TRUE(dialog.KindLineEdit(0)->hasFocus());
  dialog.KindLineEdit(8)->setFocus();
  const QString before = dialog.KindLineEdit(8)->text();
  QTest::keyClick(dialog.KindLineEdit(8), Qt::Key_Tab);
  EXPECT_TRUE(dialog.KindLineEdit(8)->hasFocus());
  EXPECT_EQ(dialog.KindLineEdit(8)->text(), before);
}

// The order of construction matters: the first dialog is built before the choice is saved and
// shows the default, the second is built afterwards and shows the stored false.
TEST_F(FilterProjectFileDialogTest, OpenOptionsAndTheStoredVerifyChoice) {
  Message setting;
  ASSERT_EQ(setting.AppendBool("vws", false), 0);
  OpenProjectFileDialog fresh("load", QStringList("Project File (*.quilProject)"));
  EXPECT_TRUE(fresh.VerifyCheckBox()->isChecked());  // no stored choice: checked
  ASSERT_EQ(SaveMessageToRegistry("verify_reelix_subcues", setting), 0);
  OpenProjectFileDialog dialog("load", QStringList("Project File (*.quilProject)"));
  EXPECT_FALSE(dialog.VerifyCheckBox()->isChecked());
  EXPECT_TRUE(dialog.LoadProjectCheckBox()->isChecked());
  EXPECT_TRUE(dialog.SendConfigurationCheckBox()->isChecked());
  EXPECT_FALSE(dialog.LoadLayoutCheckBox()->isChecked());
  // The ports box follows the layout box: it stays disabled until loading a layout is chosen.
  EXPECT_FALSE(dialog.LoadPortsCheckBox()->isEnabled());
  dialog.LoadLayoutCheckBox()->setChecked(true);
  EXPECT_TRUE(dialog.LoadPortsCheckBox()->isEnabled());
}

}  // namespace
}  // namespace msgkit
