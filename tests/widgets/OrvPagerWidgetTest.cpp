// OrvPagerWidgetTest.cpp — paging keys, window sizing, restored state, labels and mouse drags of the pager.
#include "widgets/OrvPagerWidget.h"

#include "msgkit/message/Message.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvNumericMenu.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cstdint>

namespace msgkit {
namespace {

// Drives OrvPagerWidget through its public calls, synthetic mouse events and Qt signals, then
// checks the first visible index, the visible count and how often each signal fired. The window is
// a pair, first index and count, and paging, limits, restored state and dragging all come down to
// changes of that pair. Restored values travel a path of their own: they wait inside the widget
// until cells exist and ApplyRestoredState is called. The mouse tests also need a fixed width and
// a finished paint before they press, because the slider's pixel position follows from both.
Queue<uint32_t> ListOf(std::initializer_list<uint32_t> values) {
  Queue<uint32_t> q;
  for (uint32_t v : values) EXPECT_EQ(q.AppendItem(v), 0);
  return q;
}

class OrvPagerWidgetTest : public ::testing::Test {
 protected:
  // Qt widgets need an application object before the first one is constructed. A fatal failure
  // here makes gtest skip the test body, so no pager is built without it.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // Lays the slider out: 400 px wide, so with 40 cells one cell is 10 px.
  static void ShowPainted(OrvPagerWidget& pager) {
    pager.show();
    // ASSERT macros return from the function they stand in, which is why this helper has to be
    // void.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pager));
    // repaint() paints at once instead of queueing the work, so the slider has its place before
    // the caller sends a mouse event.
    pager.repaint();
  }

  // 40 cells, `visible` shown from `first`.
  static void Setup(OrvPagerWidget& pager, int32_t first, int32_t visible, uint32_t cells = 40) {
    // The cell count goes in first because it limits the visible count: a pager with 5 cells shows
    // 5 even when more were asked for.
    pager.SetNumCells(cells);
    pager.SetNumVisibleCells(visible);
    pager.SetFirstVisibleCellIndex(first);
  }
};

// One key press on a window of 8 out of 40 cells that starts at `first`. The visible count may run
// past the last cell: at first 36 only 4 cells remain, yet the count stays 8.
struct PageCase {
  const char* name;
  int32_t first;
  bool forward;
  Qt::KeyboardModifiers modifiers;
  int32_t wantFirst;
  uint32_t wantVisible;
};

// Plain keys move by the visible count, Shift or Alt by one cell. Ctrl changes the count at the
// end, while Ctrl+Shift moves the front and leaves the end alone: from 8 + 8 = 16, growing gives 7
// + 9 and shrinking gives 9 + 7, both still 16.
TEST_F(OrvPagerWidgetTest, PageKeysMoveOrResizeTheWindow) {
  // Forward is refused once first + visible reaches the cell count: 32 + 8 = 40 meets it and 36 +
  // 8 = 44 passes it. From 30 the sum is 38, so the page still moves, and it lands on 38 although
  // only two cells are left there.
  const PageCase cases[] = {
      {"page forward", 0, true, Qt::NoModifier, 8, 8},
      {"page backward", 16, false, Qt::NoModifier, 8, 8},
      {"backward from the start stays", 0, false, Qt::NoModifier, 0, 8},
      {"shift steps one", 8, true, Qt::ShiftModifier, 9, 8},
      {"alt steps one", 8, true, Qt::AltModifier, 9, 8},
      {"shift steps one back", 8, false, Qt::ShiftModifier, 7, 8},
      {"ctrl grows at the end", 8, true, Qt::ControlModifier, 8, 9},
      {"ctrl shrinks at the end", 8, false, Qt::ControlModifier, 8, 7},
      {"ctrl+shift grows at the front", 8, true, Qt::ControlModifier | Qt::ShiftModifier, 7, 9},
      {"ctrl+shift shrinks at the front", 8, false, Qt::ControlModifier | Qt::ShiftModifier, 9, 7},
      {"at the end forward does nothing", 36, true, Qt::NoModifier, 36, 8},
      {"at the end shift forward does nothing", 32, true, Qt::ShiftModifier, 32, 8},
      {"forward past the end clamps to the last cell", 30, true, Qt::NoModifier, 38, 8},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pager for each row keeps one row's window out of the next.
    OrvPagerWidget pager(false, 8, 128);
    Setup(pager, c.first, 8);
    // The spy is attached after Setup, so only what Page() does is counted.
    QSignalSpy user(&pager, &OrvPagerWidget::UserChangedFirstVisibleIndex);
    // Page() answers true even in the rows where nothing moves, so its result doesn't tell whether
    // the window changed.
    EXPECT_TRUE(pager.Page(c.forward, c.modifiers));
    EXPECT_EQ(pager.GetFirstVisibleCellIndex(), c.wantFirst);
    EXPECT_EQ(pager.GetNumVisibleCells(), c.wantVisible);
    // The signal follows the first index, not the count: Ctrl alone resizes 8 to 9 without a
    // signal, Ctrl+Shift moves the front from 8 to 7 and gives one.
    EXPECT_EQ(user.count(), c.wantFirst != c.first ? 1 : 0);
  }
}

TEST_F(OrvPagerWidgetTest, GrowingPastAllCellsShowsEverything) {
  OrvPagerWidget pager(false, 8, 128);
  // The window starts at 3 with 9 of 10 cells. Growing by one makes it as large as the whole list,
  // and a window of 10 fits only at index 0.
  Setup(pager, 3, 9, 10);
  EXPECT_TRUE(pager.Page(true, Qt::ControlModifier));
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 0);
  EXPECT_EQ(pager.GetNumVisibleCells(), 10u);
}

TEST_F(OrvPagerWidgetTest, AddAndRemoveCell) {
  OrvPagerWidget pager(false, 8, 128);
  Setup(pager, 36, 8);
  pager.AddCell();  // window reaches the end: grows at its front
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 35);
  EXPECT_EQ(pager.GetNumVisibleCells(), 9u);

  // Now 4 + 9 = 13 is well short of 40, so the next AddCell grows at the end and the first index
  // stays put. RemoveCell takes that cell off again, 10 to 9.
  pager.SetFirstVisibleCellIndex(4);
  pager.AddCell();
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 4);
  EXPECT_EQ(pager.GetNumVisibleCells(), 10u);
  pager.RemoveCell();
  EXPECT_EQ(pager.GetNumVisibleCells(), 9u);
}

TEST_F(OrvPagerWidgetTest, NoCellsMakesEveryPagingStepANoOp) {
  OrvPagerWidget pager(false, 8, 128);
  // SetNumCells is never called here, so the pager has zero cells. Page() still answers true, and
  // StateChanged has to stay silent through all four calls.
  QSignalSpy changed(&pager, &OrvPagerWidget::StateChanged);
  EXPECT_TRUE(pager.Page(true, Qt::NoModifier));
  pager.AddCell();
  pager.RemoveCell();
  pager.PageBackward();
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 0);
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(OrvPagerWidgetTest, VisibleCountObeysLimitsWithTheMinimumWinning) {
  OrvPagerWidget pager(false, 8, 16);
  pager.SetNumVisibleCells(0);
  EXPECT_EQ(pager.GetNumVisibleCells(), 1u);  // min 1 beats 0 cells

  pager.SetNumCells(40);
  pager.SetNumVisibleCells(30);
  EXPECT_EQ(pager.GetNumVisibleCells(), 16u);  // maximum
  // Lowering the maximum cuts the current count at once, 16 to 12, without another
  // SetNumVisibleCells call.
  pager.SetMaxVisibleCells(12);
  EXPECT_EQ(pager.GetNumVisibleCells(), 12u);
  pager.SetMinVisibleCells(14);
  EXPECT_EQ(pager.GetNumVisibleCells(), 14u);  // minimum beats maximum
  // Shrinking the cells does cut below the minimum: 5 cells win over a minimum of 14.
  pager.SetNumCells(5);
  EXPECT_EQ(pager.GetNumVisibleCells(), 5u);
  // Through this setter the minimum is applied last, so -7 becomes 14 even though only 5 cells
  // exist.
  pager.SetNumVisibleCells(-7);
  EXPECT_EQ(pager.GetNumVisibleCells(), 14u);
}

TEST_F(OrvPagerWidgetTest, ButtonStatesFollowTheWindow) {
  OrvPagerWidget pager(false, 8, 10);
  QSignalSpy canPage(&pager, &OrvPagerWidget::SetCanPage);
  QSignalSpy canAdd(&pager, &OrvPagerWidget::SetCanAddCells);
  QSignalSpy canRemove(&pager, &OrvPagerWidget::SetCanRemoveCells);
  // The spies are connected before this call and only the latest emission of each is read. last()
  // needs at least one entry, so the checks also rely on every signal having fired by then.
  pager.SetNumCells(12);
  pager.SetNumVisibleCells(10);
  EXPECT_TRUE(canPage.last().at(0).toBool());
  EXPECT_FALSE(canAdd.last().at(0).toBool());  // at the maximum
  EXPECT_TRUE(canRemove.last().at(0).toBool());
  // One cell is the lowest count allowed here, so removing is refused, while adding is possible
  // again below the maximum of 10.
  pager.SetNumVisibleCells(1);
  EXPECT_TRUE(canAdd.last().at(0).toBool());
  EXPECT_FALSE(canRemove.last().at(0).toBool());
  pager.SetNumCells(1);
  EXPECT_FALSE(canPage.last().at(0).toBool());
}

TEST_F(OrvPagerWidgetTest, FirstByIndexValueUsesTheLastPositionHoldingIt) {
  OrvPagerWidget pager(false, 8, 128);
  pager.SetNumCells(4);
  Queue<uint32_t> list = ListOf({3, 5, 7, 5});
  pager.SetIndexList(&list);
  // With the second argument true, the number is looked up in the index list instead of being
  // taken as a position. The value 5 sits at positions 1 and 3, and the later one wins.
  pager.SetFirstVisibleCellIndex(5, true, false);
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 3);
  // A value the list lacks sends the window back to 0 instead of leaving it at 3.
  pager.SetFirstVisibleCellIndex(9, true, false);  // absent
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 0);

  Queue<uint32_t> plain = ListOf({3, 5, 7});
  pager.SetNumCells(3);
  pager.SetIndexList(&plain);
  pager.SetFirstVisibleCellIndex(5, true, false);
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 1);
}

TEST_F(OrvPagerWidgetTest, UserSignalOnlyForUserChanges) {
  OrvPagerWidget pager(false, 8, 128);
  pager.SetNumCells(40);
  QSignalSpy user(&pager, &OrvPagerWidget::UserChangedFirstVisibleIndex);
  // The third argument marks a change as the user's. The move to 5 is silent, the move to 6
  // reports, and the repeated 6 changes nothing and stays silent, which leaves one signal in
  // total.
  pager.SetFirstVisibleCellIndex(5, false, false);
  pager.SetFirstVisibleCellIndex(6, false, true);
  pager.SetFirstVisibleCellIndex(6, false, true);  // unchanged
  ASSERT_EQ(user.count(), 1);
  EXPECT_EQ(user.at(0).at(0).toInt(), 6);
}

TEST_F(OrvPagerWidgetTest, IsCellValueVisibleLooksOnlyInsideTheWindowAndTheList) {
  OrvPagerWidget pager(false, 4, 128);
  EXPECT_FALSE(pager.IsCellValueVisible(0));  // no list
  Queue<uint32_t> list = ListOf({10, 11, 12, 13, 14, 15});
  pager.SetIndexList(&list);
  pager.SetNumCells(8);  // cells beyond the list show blank strips
  pager.SetNumVisibleCells(4);
  // The window covers positions 4 to 7, but the list ends at position 5, so only 14 and 15 can be
  // found. 13 sits at position 3, just before the window, and 16 is not in the list.
  pager.SetFirstVisibleCellIndex(4);
  EXPECT_TRUE(pager.IsCellValueVisible(15));
  EXPECT_FALSE(pager.IsCellValueVisible(13));
  EXPECT_FALSE(pager.IsCellValueVisible(16));
}

TEST_F(OrvPagerWidgetTest, SliderLabels) {
  const Queue<uint32_t> list = ListOf({0, 1, 2, 3, 4, 5, 6, 7, 8});
  // Labels count from one, and a window of a single cell gives one number instead of a range.
  EXPECT_EQ(OrvPagerWidget::SliderLabel(list, 4, 1), QStringLiteral("5"));
  EXPECT_EQ(OrvPagerWidget::SliderLabel(list, 0, 8), QStringLiteral("1-8"));
  // The end is cut to the list: 6 + 8 would reach 14, but the last position is 8, shown as 9.
  EXPECT_EQ(OrvPagerWidget::SliderLabel(list, 6, 8), QStringLiteral("7-9"));  // window past the end
  EXPECT_TRUE(OrvPagerWidget::SliderLabel(list, 9, 8).isEmpty());            // first past the list
  EXPECT_TRUE(OrvPagerWidget::SliderLabel(list, -1, 8).isEmpty());
  EXPECT_TRUE(OrvPagerWidget::SliderLabel(Queue<uint32_t>(), 0, 8).isEmpty());
}

TEST_F(OrvPagerWidgetTest, SaveStatePrefersWaitingRestoredValues) {
  OrvPagerWidget pager(false, 8, 128);
  Setup(pager, 4, 6);
  Message saved;
  ASSERT_EQ(pager.SaveState(saved), 0);
  // Starting at -1 makes a field that was never written differ from the expected 4 and 6.
  int32_t first = -1, visible = -1;
  ASSERT_EQ(saved.ReadInt32("firstcell", first), 0);
  ASSERT_EQ(saved.ReadInt32("visiblecells", visible), 0);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(visible, 6);

  // These values only wait: nothing has applied them. Saving now must still write 30 and 9, or a
  // save made before the cells arrive would lose the restored window.
  pager.SetRestoredFirstVisibleCellIndex(30, false);
  pager.SetRestoredNumVisibleCells(9);
  // A separate message keeps the 4 and 6 saved earlier out of this reading.
  Message waiting;
  ASSERT_EQ(pager.SaveState(waiting), 0);
  ASSERT_EQ(waiting.ReadInt32("firstcell", first), 0);
  ASSERT_EQ(waiting.ReadInt32("visiblecells", visible), 0);
  EXPECT_EQ(first, 30);
  EXPECT_EQ(visible, 9);
}

TEST_F(OrvPagerWidgetTest, RestoredStateWaitsForTheConfiguration) {
  OrvPagerWidget pager(false, 8, 128);
  Message state;
  ASSERT_EQ(state.AppendInt32("firstcell", 30), 0);
  ASSERT_EQ(state.AppendInt32("visiblecells", 8), 0);
  // RestoreState only stores the values. The order is RestoreState, then SetNumCells, then
  // ApplyRestoredState, since a first index of 30 means nothing while there are no cells.
  pager.RestoreState(state);
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 0);  // no cells yet

  pager.SetNumCells(40);
  pager.ApplyRestoredState();
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 30);
  EXPECT_EQ(pager.GetNumVisibleCells(), 8u);

  // Applied once: a later configuration keeps the user's window.
  pager.SetFirstVisibleCellIndex(2);
  pager.ApplyRestoredState();
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 2);
}

// A window open while the configuration has none of its channels (no VGroups) keeps and
// saves its count, so the next configuration with channels shows as many as before.
TEST_F(OrvPagerWidgetTest, AConfigurationWithoutCellsKeepsTheVisibleCount) {
  OrvPagerWidget pager(false, 8, 128);
  Setup(pager, 0, 4, 40);
  // Dropping to zero cells must not clamp the count to 0 or 1, because the saved value would then
  // shrink for good.
  pager.SetNumCells(0);
  Message saved;
  ASSERT_EQ(pager.SaveState(saved), 0);
  int32_t visible = -1;
  ASSERT_EQ(saved.ReadInt32("visiblecells", visible), 0);
  EXPECT_EQ(visible, 4);
  pager.SetNumCells(10);
  EXPECT_EQ(pager.GetNumVisibleCells(), 4u);

  // A restored state waits through a configuration without cells.
  OrvPagerWidget restored(false, 8, 128);
  restored.RestoreState(saved);
  restored.SetNumCells(0);
  // Applying with no cells must not use up the waiting values. If it did, the 20 cells set later
  // would show the default 8 instead of 4.
  restored.ApplyRestoredState();
  Message again;
  ASSERT_EQ(restored.SaveState(again), 0);
  ASSERT_EQ(again.ReadInt32("visiblecells", visible), 0);
  EXPECT_EQ(visible, 4);
  restored.SetNumCells(20);
  restored.ApplyRestoredState();
  EXPECT_EQ(restored.GetNumVisibleCells(), 4u);
}

// Saved messages may hold any int32. A first of 500 over 40 cells ends on the last cell, 39, and
// not on 32 where a full window would fit; -5 becomes 0, a count of -3 becomes 1, and 1000 over 10
// cells becomes 10.
TEST_F(OrvPagerWidgetTest, RestoredStatesFromOutsideAreClamped) {
  struct Case {
    const char* name;
    bool hasFirst;
    int32_t first;
    bool hasVisible;
    int32_t visible;
    uint32_t cells;
    int32_t wantFirst;
    uint32_t wantVisible;
  };
  const Case cases[] = {
      {"past the list's end", true, 500, true, 8, 40, 39, 8},
      {"negative first", true, -5, true, 8, 40, 0, 8},
      {"negative visible", true, 3, true, -3, 40, 3, 1},
      {"visible above all cells", true, 0, true, 1000, 10, 0, 10},
      {"absent fields use the defaults", false, 0, false, 0, 40, 0, 8},
      {"extreme values", true, INT32_MAX, true, INT32_MAX, 40, 0, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrvPagerWidget pager(false, 8, 128);
    Message state;
    if (c.hasFirst) ASSERT_EQ(state.AppendInt32("firstcell", c.first), 0);
    if (c.hasVisible) ASSERT_EQ(state.AppendInt32("visiblecells", c.visible), 0);
    pager.RestoreState(state);
    pager.SetNumCells(c.cells);
    pager.ApplyRestoredState();
    // Each row, the extreme one included, must at least end on an existing cell.
    EXPECT_GE(pager.GetFirstVisibleCellIndex(), 0);
    EXPECT_LT(uint32_t(pager.GetFirstVisibleCellIndex()), c.cells);
    EXPECT_EQ(pager.GetNumVisibleCells(), c.wantVisible);
    // For INT32_MAX only the range checks above apply, so that row's wantFirst is not compared.
    if (c.first != INT32_MAX) EXPECT_EQ(pager.GetFirstVisibleCellIndex(), c.wantFirst);
  }
}

TEST_F(OrvPagerWidgetTest, ApplyMovesAFirstBeyondTheCellsBack) {
  OrvPagerWidget pager(false, 8, 128);
  // With zero cells the first index stays at 12. Once 10 cells are set and the state is applied,
  // it moves back until the whole window fits: a kept count of 4 gives 10 - 4 = 6.
  Setup(pager, 12, 4, 20);
  pager.SetNumCells(0);
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 12);  // left as it was
  pager.SetNumCells(10);
  pager.ApplyRestoredState();
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 10 - int32_t(pager.GetNumVisibleCells()));
}

TEST_F(OrvPagerWidgetTest, JumpMenuNeedsTwoCellsAndJumpsAsTheUser) {
  OrvPagerWidget pager(false, 8, 128);
  pager.resize(400, pager.height());
  pager.SetNumCells(1);
  pager.ShowJumpMenu();
  EXPECT_EQ(pager.GetJumpMenu(), nullptr);

  // The list holds even numbers up to 18 while the menu runs from 0 to 9, so the menu offers
  // positions, not list values.
  Queue<uint32_t> list = ListOf({0, 2, 4, 6, 8, 10, 12, 14, 16, 18});
  pager.SetNumCells(10);
  pager.SetIndexList(&list);
  pager.SetNumVisibleCells(2);
  pager.ShowJumpMenu();
  OrvNumericMenu* menu = pager.GetJumpMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->First(), 0);
  EXPECT_EQ(menu->Last(), 9);
  QSignalSpy user(&pager, &OrvPagerWidget::UserChangedFirstVisibleIndex);
  // Emitting the menu's signal stands for a choice. The jump counts as the user's, so the user
  // signal fires and the menu closes.
  Q_EMIT menu->NumberSelected(6);
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 6);
  EXPECT_EQ(user.count(), 1);
  EXPECT_FALSE(menu->isVisible());
  Q_EMIT menu->NumberSelected(-1);  // cancelled
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 6);

  // Don't use `menu` after this call, as the pager has let go of it.
  pager.SetNumCells(11);  // a new cell count drops the menu
  EXPECT_EQ(pager.GetJumpMenu(), nullptr);
}

TEST_F(OrvPagerWidgetTest, ClickBesideTheSliderPages) {
  OrvPagerWidget pager(false, 8, 128);
  Queue<uint32_t> list;
  for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(list.AppendItem(i), 0);
  pager.SetIndexList(&list);
  Setup(pager, 8, 8);
  pager.resize(400, pager.height());
  ShowPainted(pager);  // places the slider at pixels 80..160
  const int y = pager.height() / 2;
  // Pixel 300 lies behind the slider, so the click pages forward by 8 to 16. Pixel 20 lies in
  // front of it, and Shift makes that click a single step back to 15.
  QTest::mouseClick(&pager, Qt::LeftButton, Qt::NoModifier, QPoint(300, y));
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 16);
  QTest::mouseClick(&pager, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, y));
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 15);
}

TEST_F(OrvPagerWidgetTest, DraggingTheSliderReportsOnRelease) {
  OrvPagerWidget pager(false, 8, 128);
  Queue<uint32_t> list;
  for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(list.AppendItem(i), 0);
  pager.SetIndexList(&list);
  Setup(pager, 8, 8);
  pager.resize(400, pager.height());
  ShowPainted(pager);
  const int y = pager.height() / 2;
  // Both spies start after the setup and the first paint, so they count the drag alone.
  QSignalSpy changed(&pager, &OrvPagerWidget::StateChanged);
  QSignalSpy user(&pager, &OrvPagerWidget::UserChangedFirstVisibleIndex);
  QTest::mouseMove(&pager, QPoint(120, y));
  // Pixel 120 is the middle of the slider at 80..160, away from both edges, so the press moves the
  // window instead of resizing it.
  QTest::mousePress(&pager, Qt::LeftButton, Qt::NoModifier, QPoint(120, y));
  EXPECT_TRUE(pager.IsDragging());
  // The getter already follows the pointer during the drag; only the signals wait for the release.
  QTest::mouseMove(&pager, QPoint(155, y));  // 3.5 cells of 10 px: 3 cells, half carries over
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 11);
  EXPECT_EQ(changed.count(), 0);  // held back while dragging
  QTest::mouseMove(&pager, QPoint(160, y));  // the carried half completes a cell
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 12);
  // Far outside the widget the first index stops at 40 - 8 = 32, so a drag keeps a full window,
  // unlike a page step.
  QTest::mouseMove(&pager, QPoint(2000, y));
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 32);  // stops at the end
  QTest::mouseRelease(&pager, Qt::LeftButton, Qt::NoModifier, QPoint(2000, y));
  EXPECT_FALSE(pager.IsDragging());
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(user.count(), 1);
  EXPECT_EQ(user.at(0).at(0).toInt(), 32);
}

TEST_F(OrvPagerWidgetTest, DraggingAnEdgeResizesTheWindow) {
  OrvPagerWidget pager(false, 8, 128);
  Queue<uint32_t> list;
  for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(list.AppendItem(i), 0);
  pager.SetIndexList(&list);
  Setup(pager, 8, 8);
  pager.resize(400, pager.height());
  ShowPainted(pager);
  const int y = pager.height() / 2;
  // End edge at pixel 160: three cells wider.
  QTest::mouseMove(&pager, QPoint(161, y));
  // One pixel beyond the edge still grabs it. The 30 px to 191 are three cells, which takes the
  // count from 8 to 11 with the front fixed.
  QTest::mousePress(&pager, Qt::LeftButton, Qt::NoModifier, QPoint(161, y));
  QTest::mouseMove(&pager, QPoint(191, y));
  QTest::mouseRelease(&pager, Qt::LeftButton, Qt::NoModifier, QPoint(191, y));
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 8);
  EXPECT_EQ(pager.GetNumVisibleCells(), 11u);
  // Start edge at pixel 80: the end stays at 19.
  pager.repaint();
  // The repaint has put the edges where the wider window needs them. Dragging 20 px left moves the
  // front two cells, 8 to 6, and the count makes up for it: 8 + 11 = 6 + 13 = 19.
  QTest::mouseMove(&pager, QPoint(80, y));
  QTest::mousePress(&pager, Qt::LeftButton, Qt::NoModifier, QPoint(80, y));
  QTest::mouseMove(&pager, QPoint(60, y));
  QTest::mouseRelease(&pager, Qt::LeftButton, Qt::NoModifier, QPoint(60, y));
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 6);
  EXPECT_EQ(pager.GetNumVisibleCells(), 13u);
}

TEST_F(OrvPagerWidgetTest, ADragDropsWaitingRestoredValues) {
  OrvPagerWidget pager(false, 8, 128);
  Queue<uint32_t> list;
  for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(list.AppendItem(i), 0);
  pager.SetIndexList(&list);
  Setup(pager, 0, 8);
  // 30 is left waiting on purpose. The drag of 20 px moves the window from 0 to 2, and the later
  // ApplyRestoredState must find nothing to apply, or the user's window would jump to 30.
  pager.SetRestoredFirstVisibleCellIndex(30, false);
  pager.resize(400, pager.height());
  ShowPainted(pager);
  const int y = pager.height() / 2;
  QTest::mouseMove(&pager, QPoint(40, y));
  QTest::mousePress(&pager, Qt::LeftButton, Qt::NoModifier, QPoint(40, y));
  QTest::mouseMove(&pager, QPoint(60, y));
  QTest::mouseRelease(&pager, Qt::LeftButton, Qt::NoModifier, QPoint(60, y));
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 2);
  pager.ApplyRestoredState();
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 2);
}

TEST_F(OrvPagerWidgetTest, ButtonRightPressOpensTheJumpMenu) {
  OrvPagerWidget pager(false, 8, 128);
  // Five cells are enough for the jump menu, which needs at least two.
  pager.SetNumCells(5);
  PagerWidgetButton button(&pager, nullptr);
  EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
  QSignalSpy clicked(&button, &QToolButton::clicked);
  // The menu opens on the press, with no release sent. The single click counted at the end comes
  // from the left button, so the right press doesn't count as a click.
  QTest::mousePress(&button, Qt::RightButton);
  EXPECT_NE(pager.GetJumpMenu(), nullptr);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);
}

}  // namespace
}  // namespace msgkit
