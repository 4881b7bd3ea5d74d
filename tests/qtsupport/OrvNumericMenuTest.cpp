// OrvNumericMenuTest.cpp — grid sizes, labels, keys, clicks and cancelling of the numeric pop-up.
#include "qtsupport/OrvNumericMenu.h"

#include "GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <string>

namespace msgkit {
namespace {

// The tests here build a menu over an inclusive number range, drive its grid with synthetic clicks
// and key presses, and check what comes back. Answers arrive as signals caught by a QSignalSpy,
// while the highlighted entry is read directly from the grid. Two ways of counting are in play:
// cells are addressed by row and column, arrow cells included, whereas CurrentIndex counts entries
// from 0, first the numbers in menu order and then the extra buttons. A menu stays usable after an
// answer, so one test can collect several from it.
class OrvNumericMenuTest : public ::testing::Test {
 protected:
  // Widgets need a running application object. A fatal failure in SetUp makes gtest skip the test
  // body, so no menu is built without one.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // Reads the display text through the model, so it needs no shown menu. An unused position gives
  // an empty string.
  static QString Cell(const NumericTableWidget* grid, int row, int column) {
    return grid->model()->index(row, column).data().toString();
  }
  // visualRect answers in viewport coordinates, which is why clicks at this point must be sent to
  // grid->viewport() and not to the grid itself.
  static QPoint CellCentre(const NumericTableWidget* grid, int row, int column) {
    return grid->visualRect(grid->model()->index(row, column)).center();
  }
  // Sends one press and release per character, so the grid sees "12" as "1" followed by "2" and
  // its typed text builds up across calls as well.
  static void Keys(NumericTableWidget* grid, const char* text) {
    for (const char* c = text; *c != '\0'; ++c) QTest::keyClick(grid, *c);
  }
};

TEST_F(OrvNumericMenuTest, GridShapeFollowsTheCount) {
  struct Row {
    const char* name;
    int32_t first, last;
    int32_t rows, columns;
  };
  // Both ends belong to the range and it may run downwards: 9 to 0 holds ten numbers and gets the
  // same 4 by 3 grid as 1 to 10, with two positions left over. 0 to 55 fills its 7 by 8 grid
  // exactly.
  const Row rows[] = {
      {"Ten", 1, 10, 4, 3},          {"FiftySix", 0, 55, 7, 8}, {"Three", 0, 2, 3, 1},
      {"One", 5, 5, 1, 1},           {"CountingDown", 9, 0, 4, 3}, {"FiveAcrossZero", -2, 2, 3, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvNumericMenu menu(row.first, row.last, false, nullptr);
    EXPECT_EQ(menu.Grid()->RowCount(), row.rows);
    EXPECT_EQ(menu.Grid()->ColumnCount(), row.columns);
    EXPECT_EQ(menu.Grid()->model()->rowCount(), row.rows);
    // The absolute difference covers ranges that count down: |0 - 9| + 1 = 10.
    EXPECT_EQ(menu.Grid()->NumberCount(), std::abs(row.last - row.first) + 1);
  }
  OrvNumericMenu arrows(1, 10, true, nullptr);
  EXPECT_EQ(arrows.Grid()->ColumnCount(), 6);  // each number has its arrow cell
}

TEST_F(OrvNumericMenuTest, LabelsShowMappedValuesPlusOffsetWhileAnswersUseTheNumbers) {
  Queue<int32_t> map;
  for (int32_t v : {100, 200}) ASSERT_EQ(map.AppendItem(v), 0);
  // The map is indexed by the number itself, not by its position in the menu, and the final 1 is
  // added to every label. Number 0 shows map[0] + 1 = 101, while 2 has no map entry and shows 2 +
  // 1 = 3.
  OrvNumericMenu menu(3, 0, false, nullptr, &map, 1);  // counts down: 3 2 1 0
  NumericTableWidget* grid = menu.Grid();
  ASSERT_EQ(grid->ColumnCount(), 2);
  EXPECT_EQ(Cell(grid, 0, 0), QStringLiteral("4"));    // 3 is past the map: 3 + 1
  EXPECT_EQ(Cell(grid, 0, 1), QStringLiteral("3"));
  EXPECT_EQ(Cell(grid, 1, 0), QStringLiteral("201"));  // map[1] + 1
  EXPECT_EQ(Cell(grid, 1, 1), QStringLiteral("101"));
  QSignalSpy numbers(&menu, &OrvNumericMenu::NumberSelected);
  menu.show();
  // Row 1, column 0 is the third entry of 3 2 1 0, so the answer is the number 1 although its
  // label reads 201.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(grid, 1, 0));
  ASSERT_EQ(numbers.count(), 1);
  EXPECT_EQ(numbers[0][0].toInt(), 1);
  // A return of 0 means found. Number 0 is the last of the four entries, hence index 3.
  EXPECT_EQ(grid->SelectNumber(0), 0);
  EXPECT_EQ(grid->CurrentIndex(), 3);
  EXPECT_EQ(grid->SelectNumber(100), -1);  // a mapped value is no number of the menu
  EXPECT_EQ(grid->CurrentIndex(), 3);
}

TEST_F(OrvNumericMenuTest, ExtraButtonsFollowTheNumbers) {
  OrvNumericMenu menu(1, 5, false, nullptr);  // 3 rows of 2, one free position
  menu.AddExtraButton(QStringLiteral("Off"), -7);
  menu.AddExtraButton(QStringLiteral("All"), 99);
  NumericTableWidget* grid = menu.Grid();
  EXPECT_EQ(Cell(grid, 2, 1), QStringLiteral("Off"));  // position right after the numbers
  QSignalSpy numbers(&menu, &OrvNumericMenu::NumberSelected);
  menu.show();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(grid, 2, 1));
  QList<QToolButton*> buttons = menu.findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 2);
  // Extra buttons also exist as tool buttons, in the order they were added. "Off" was answered
  // through its grid cell above; "All" has no cell left in the 3 by 2 grid and is clicked on its
  // own button.
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  ASSERT_EQ(numbers.count(), 2);
  EXPECT_EQ(numbers[0][0].toInt(), -7);
  EXPECT_EQ(numbers[1][0].toInt(), 99);
  // SelectNumber falls back to an extra button's value; its face shows it.
  EXPECT_EQ(grid->SelectNumber(99), 0);
  // The five numbers take indices 0 to 4, "Off" is 5 and "All" is 6.
  EXPECT_EQ(grid->CurrentIndex(), 6);
  // The current entry's button is bluish and the other one greenish, so the two checks together
  // show that only "All" is marked.
  EXPECT_EQ(buttons[1]->palette().color(QPalette::Active, QPalette::Button), QColor(205, 205, 255));
  EXPECT_EQ(buttons[0]->palette().color(QPalette::Active, QPalette::Button), QColor(205, 255, 205));
}

TEST_F(OrvNumericMenuTest, PositionsBeyondTheEntriesAreEmptyAndDoNothing) {
  OrvNumericMenu menu(1, 5, false, nullptr);  // 3 × 2 grid, position (2, 1) is free
  NumericTableWidget* grid = menu.Grid();
  QSignalSpy numbers(&menu, &OrvNumericMenu::NumberSelected);
  menu.show();
  EXPECT_EQ(Cell(grid, 2, 1), QString());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(grid, 2, 1));
  // Not even the cancel answer -1 is sent, so a stray click on a free cell leaves the menu
  // waiting.
  EXPECT_EQ(numbers.count(), 0);
}

TEST_F(OrvNumericMenuTest, ArrowCellsAnswerArrowSelected) {
  OrvNumericMenu menu(1, 4, true, nullptr);  // 2 rows of 2 numbers, each with an arrow cell
  NumericTableWidget* grid = menu.Grid();
  EXPECT_EQ(Cell(grid, 0, 0), QStringLiteral("1"));
  EXPECT_EQ(Cell(grid, 0, 1), QStringLiteral(">"));
  EXPECT_EQ(grid->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(185, 235, 185));
  QSignalSpy numbers(&menu, &OrvNumericMenu::NumberSelected);
  QSignalSpy arrows(&menu, &OrvNumericMenu::ArrowSelected);
  menu.show();
  // Columns alternate between number and arrow. Row 1 reads 3, its arrow, 4, its arrow, so column
  // 3 is the arrow of 4 and column 2 the number 4. Each click must raise just its own signal.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(grid, 1, 3));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(grid, 1, 2));
  ASSERT_EQ(arrows.count(), 1);
  EXPECT_EQ(arrows[0][0].toInt(), 4);
  ASSERT_EQ(numbers.count(), 1);
  EXPECT_EQ(numbers[0][0].toInt(), 4);
  // Alt+Return answers the current number's arrow.
  ASSERT_EQ(grid->SelectNumber(2), 0);
  QTest::keyClick(grid, Qt::Key_Return, Qt::AltModifier);
  ASSERT_EQ(arrows.count(), 2);
  EXPECT_EQ(arrows[1][0].toInt(), 2);
  // Up/Down move by the number columns (2), not the grid's 4 columns.
  QTest::keyClick(grid, Qt::Key_Down);
  // From number 2 at index 1, one row down is 1 + 2 = 3, the number 4. A step of 4 would land on
  // index 5, past the last entry.
  EXPECT_EQ(grid->CurrentIndex(), 3);
}

TEST_F(OrvNumericMenuTest, KeysMoveAndAnswer) {
  OrvNumericMenu menu(1, 10, false, nullptr);  // 4 rows of 3
  NumericTableWidget* grid = menu.Grid();
  QSignalSpy numbers(&menu, &OrvNumericMenu::NumberSelected);
  menu.show();
  ASSERT_EQ(grid->SelectNumber(2), 0);
  QTest::keyClick(grid, Qt::Key_Up);  // top row: nothing
  EXPECT_EQ(grid->CurrentIndex(), 1);
  // Index 1 plus the three columns gives 4.
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->CurrentIndex(), 4);
  // Left and Backtab both step back one entry and carry on across row ends: 4 to 3, the start of
  // the second row, then 3 to 2, the end of the first.
  QTest::keyClick(grid, Qt::Key_Left);
  QTest::keyClick(grid, Qt::Key_Backtab);
  EXPECT_EQ(grid->CurrentIndex(), 2);
  ASSERT_EQ(grid->SelectNumber(10), 0);
  QTest::keyClick(grid, Qt::Key_Tab);  // last entry: nothing
  QTest::keyClick(grid, Qt::Key_Right);
  EXPECT_EQ(grid->CurrentIndex(), 9);
  // Space and Enter each answer the current number, and the first answer does not stop the second.
  QTest::keyClick(grid, Qt::Key_Space);
  QTest::keyClick(grid, Qt::Key_Enter);
  ASSERT_EQ(numbers.count(), 2);
  EXPECT_EQ(numbers[0][0].toInt(), 10);
  EXPECT_EQ(numbers[1][0].toInt(), 10);
}

TEST_F(OrvNumericMenuTest, TypingSelectsByLabelPrefix) {
  // The range holds both 9 and -9, which the minus key needs in order to switch between them.
  OrvNumericMenu menu(-15, 30, false, nullptr);
  NumericTableWidget* grid = menu.Grid();
  // Turns the current index back into a number; in this range 12 sits at index 27, so comparing
  // indices would be hard to read.
  const auto currentNumber = [grid] { return grid->ValueAt(grid->CurrentIndex()); };
  menu.show();
  Keys(grid, "12");
  EXPECT_EQ(currentNumber(), 12);
  EXPECT_EQ(grid->TypedText(), QStringLiteral("12"));
  Keys(grid, "9");  // "129" matches nothing: the digit alone
  EXPECT_EQ(currentNumber(), 9);
  EXPECT_EQ(grid->TypedText(), QStringLiteral("9"));
  // The sign goes in front of what was already typed: "9" becomes "-9" although the minus came
  // last.
  Keys(grid, "-");  // a leading minus toggles on ...
  EXPECT_EQ(currentNumber(), -9);
  Keys(grid, "-");  // ... and off
  EXPECT_EQ(grid->TypedText(), QStringLiteral("9"));
  EXPECT_EQ(currentNumber(), 9);
  Keys(grid, "-+");  // "+" drops it too
  EXPECT_EQ(grid->TypedText(), QStringLiteral("9"));
  QTest::keyClick(grid, Qt::Key_Backspace);  // clears the typed text, keeps the current entry
  EXPECT_EQ(grid->TypedText(), QString());
  EXPECT_EQ(currentNumber(), 9);
  // 3 comes before 30 in the menu, so the earlier match wins. The label -3 begins with a minus and
  // does not count.
  Keys(grid, "3");
  EXPECT_EQ(currentNumber(), 3);  // the first label beginning with 3
}

TEST_F(OrvNumericMenuTest, TypingLettersFindsExtraButtonLabels) {
  OrvNumericMenu menu(1, 3, false, nullptr);
  menu.AddExtraButton(QStringLiteral("None"), -1);
  menu.AddExtraButton(QStringLiteral("All"), 100);
  NumericTableWidget* grid = menu.Grid();
  menu.show();
  // Matching ignores case, so "al" finds "All". It follows the three numbers and "None", hence
  // index 4.
  Keys(grid, "al");
  EXPECT_EQ(grid->CurrentIndex(), 4);
  Keys(grid, "n");  // "aln" matches nothing: "n" alone
  EXPECT_EQ(grid->CurrentIndex(), 3);
}

TEST_F(OrvNumericMenuTest, EscapeRightClickAndFocusLossCancel) {
  OrvNumericMenu menu(1, 10, false, nullptr);
  NumericTableWidget* grid = menu.Grid();
  QSignalSpy numbers(&menu, &OrvNumericMenu::NumberSelected);
  menu.show();
  // Cancelling answers -1 through NumberSelected and does not hide the menu. It is still open for
  // the right click and the focus loss that follow.
  QTest::keyClick(grid, Qt::Key_Escape);
  QTest::mouseClick(grid->viewport(), Qt::RightButton, Qt::NoModifier, CellCentre(grid, 0, 0));
  // Sending the event directly keeps the test independent of whether the platform gives the menu
  // real focus. sendEvent does not take ownership, so the same object can be sent again below.
  QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
  QCoreApplication::sendEvent(grid, &focusOut);
  ASSERT_EQ(numbers.count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(numbers[i][0].toInt(), -1);
  // Once the receiver has hidden the menu, the focus leaving with it answers nothing more.
  menu.hide();
  QCoreApplication::sendEvent(grid, &focusOut);
  EXPECT_EQ(numbers.count(), 3);
}

TEST_F(OrvNumericMenuTest, PopupAtCursorMarksTheNumberInsideTheScreen) {
  QWidget parent;
  OrvNumericMenu menu(0, 55, false, &parent, nullptr, 0, 14);
  EXPECT_EQ(menu.font().pixelSize(), 14);
  // A cursor this far out would put a menu opened at its position off a screen of ordinary size,
  // so PopupAtCursor has to move it back.
  QCursor::setPos(5000, 5000);
  menu.PopupAtCursor(20);
  EXPECT_TRUE(menu.isVisible());
  // The range starts at 0 and counts up, so index and number are the same here.
  EXPECT_EQ(menu.Grid()->CurrentIndex(), 20);
  const QRect area = menu.screen()->availableGeometry();
  EXPECT_TRUE(area.contains(menu.frameGeometry().topLeft()));
  EXPECT_EQ(menu.Grid()->sizeHint(), menu.Grid()->minimumSizeHint());
  EXPECT_EQ(menu.Grid()->minimumSizeHint().width(), menu.Grid()->horizontalHeader()->length() + 5);
}

}  // namespace
}  // namespace msgkit
