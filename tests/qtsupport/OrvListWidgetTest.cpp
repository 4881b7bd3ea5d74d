// OrvListWidgetTest.cpp — cell walking, edits, read-only rules, column layout and batches of the list widget.
#include "qtsupport/OrvListWidget.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace msgkit {
namespace {

// A row that records what the list told it.
class RecordingItem : public OrvListItem {
 public:
  RecordingItem(OrvListWidget* list, const QStringList& texts, bool enabled = true)
      : OrvListItem(list), enabled_(enabled) {
    for (int i = 0; i < texts.size(); i++) setText(i, texts[i]);
  }
  void CellTextEdited(int column, const QString& text) override { edits.push_back({column, text}); }
  void SetItemEnabled(bool enabled) override { enabled_ = enabled; }
  [[nodiscard]] bool IsItemEnabled() const override { return enabled_; }
  std::vector<std::pair<int, QString>> edits;

 private:
  bool enabled_;
};

const QString kLabels[] = {"A", "B", "C", "D"};
const QString kSizing[] = {"a", "bbbbbbbbbbbbbbbbbbbb", "c", "d"};

class OrvListWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // Three rows "r0".."r2" of `columns` cells, unsorted.
  static std::vector<RecordingItem*> Fill(OrvListWidget& list, int columns) {
    list.SetSortingEnabled(false);
    std::vector<RecordingItem*> rows;
    for (int r = 0; r < 3; r++) {
      QStringList texts;
      for (int c = 0; c < columns; c++) texts << QString("r%1c%2").arg(r).arg(c);
      rows.push_back(new RecordingItem(&list, texts));
    }
    return rows;
  }
};

TEST_F(OrvListWidgetTest, TabAndArrowsWalkTheVisibleCellsWrappingIntoTheNextRow) {
  OrvListWidget list(false, 4, kLabels, nullptr, nullptr, nullptr);
  const std::vector<RecordingItem*> rows = Fill(list, 4);
  list.SetColumnHidden(2, true);
  list.show();
  struct Row {
    const char* name;
    int fromRow, fromColumn;
    int key;
    Qt::KeyboardModifiers modifiers;
    int toRow, toColumn;
  };
  const Row cases[] = {
      {"TabSkipsHiddenColumn", 0, 1, Qt::Key_Tab, Qt::NoModifier, 0, 3},
      {"TabOnLastCellOfLastRowWrapsToFirst", 2, 3, Qt::Key_Tab, Qt::NoModifier, 0, 0},
      {"TabOnLastCellGoesToNextRow", 0, 3, Qt::Key_Tab, Qt::NoModifier, 1, 0},
      {"BacktabOnFirstCellOfFirstRowWrapsToLast", 0, 0, Qt::Key_Backtab, Qt::ShiftModifier, 2, 3},
      {"RightStopsAtTheEdge", 1, 3, Qt::Key_Right, Qt::NoModifier, 1, 3},
      {"LeftSkipsHiddenColumn", 1, 3, Qt::Key_Left, Qt::NoModifier, 1, 1},
      {"DownKeepsTheColumn", 0, 1, Qt::Key_Down, Qt::NoModifier, 1, 1},
      {"UpOnFirstRowStays", 0, 1, Qt::Key_Up, Qt::NoModifier, 0, 1},
  };
  for (const Row& c : cases) {
    SCOPED_TRACE(c.name);
    list.clearSelection();
    list.setCurrentItem(rows[c.fromRow], c.fromColumn);
    ASSERT_EQ(list.currentColumn(), c.fromColumn);
    QTest::keyClick(&list, static_cast<Qt::Key>(c.key), c.modifiers);
    EXPECT_EQ(list.indexOfTopLevelItem(list.currentItem()), c.toRow);
    EXPECT_EQ(list.currentColumn(), c.toColumn) << "from column " << c.fromColumn;
  }
}

TEST_F(OrvListWidgetTest, EditsAreTrimmedAndReportedOnlyWhenTheTextChanged) {
  OrvListWidget list(false, 2, kLabels, nullptr, nullptr, nullptr);
  const std::vector<RecordingItem*> rows = Fill(list, 2);
  list.show();
  QSignalSpy changed(&list, &OrvListWidget::DataChanged);
  struct Row {
    const char* typed;
    const char* stored;
    bool reported;
  };
  const Row cases[] = {{"  r0c1  ", "r0c1", false}, {" new ", "new", true}, {"new", "new", false}};
  for (const Row& c : cases) {
    SCOPED_TRACE(c.typed);
    list.setCurrentItem(rows[0], 1);
    list.editItem(rows[0], 1);
    auto* editor = qobject_cast<QLineEdit*>(list.GetDelegate()->GetOpenEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), rows[0]->text(1));  // opened with its text selected
    const size_t editsBefore = rows[0]->edits.size();
    const int changedBefore = changed.count();
    editor->setText(c.typed);
    list.FinishEditing(true);
    EXPECT_EQ(rows[0]->text(1), c.stored);
    EXPECT_EQ(rows[0]->edits.size() - editsBefore, c.reported ? 1u : 0u);
    EXPECT_EQ(changed.count() - changedBefore, c.reported ? 1 : 0);
    list.FinishEditing(false);
  }
}

TEST_F(OrvListWidgetTest, TabWhileEditingCommitsAndReopensInTheNextCell) {
  OrvListWidget list(false, 3, kLabels, nullptr, nullptr, nullptr);
  const std::vector<RecordingItem*> rows = Fill(list, 3);
  list.show();
  list.activateWindow();
  if (!QTest::qWaitForWindowActive(&list)) GTEST_SKIP() << "offscreen cannot activate the list";
  list.setCurrentItem(rows[0], 2);
  list.editItem(rows[0], 2);
  auto* editor = qobject_cast<QLineEdit*>(list.GetDelegate()->GetOpenEditor());
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return editor->hasFocus(); }));
  editor->setText("typed");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(rows[0]->text(2), "typed");
  ASSERT_EQ(rows[0]->edits.size(), 1u);
  EXPECT_EQ(list.currentItem(), rows[1]);  // wrapped into the next row
  EXPECT_EQ(list.currentColumn(), 0);
  auto* next = qobject_cast<QLineEdit*>(list.GetDelegate()->GetOpenEditor());
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, editor);
  EXPECT_EQ(next->selectedText(), "r1c0");
}

TEST_F(OrvListWidgetTest, UnsortedListKeepsItsOrderWhenTheSelectionChanges) {
  OrvListWidget list(false, 1, kLabels, nullptr, nullptr, nullptr);
  const std::vector<RecordingItem*> rows = Fill(list, 1);  // sorting off
  rows[0]->setText(0, "zz");
  rows[2]->setSelected(true);
  list.BeginBatchUpdate();
  (void)list.EndBatchUpdate(true);
  EXPECT_EQ(list.topLevelItem(0), rows[0]);
  EXPECT_EQ(list.topLevelItem(2), rows[2]);
}

TEST_F(OrvListWidgetTest, ReadOnlyListAndFixedColumnOpenNoEditorAndOfferNoChanges) {
  OrvListWidget list(true, 3, kLabels, kSizing, nullptr, nullptr);
  const std::vector<RecordingItem*> rows = Fill(list, 3);
  list.show();
  rows[1]->setSelected(true);
  uint32_t selected = 0;
  struct : ITypeCodeMatcher {
    bool MatchesTypeCode(uint32_t) const override { return true; }
  } const acceptAllKinds;
  const ITypeCodeMatcher* acceptAll = &acceptAllKinds;
  EXPECT_EQ(list.ComputeEditOperationFlags(acceptAll, selected),
            kEditNew | kEditSelectAll | kEditSelect | kEditCopy | kEditDuplicate | kEditDelete | kEditCut |
                kEditDisable);
  EXPECT_EQ(selected, 1u);

  // Column 0 is the fixed marker column: never edited or hidden.
  list.editItem(rows[0], 0);
  EXPECT_EQ(list.GetDelegate()->GetOpenEditor(), nullptr);
  list.SetColumnHidden(0, true);
  EXPECT_FALSE(list.IsColumnHidden(0));

  list.editItem(rows[0], 1);
  ASSERT_NE(list.GetDelegate()->GetOpenEditor(), nullptr);
  list.SetReadOnly(true);
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return list.GetDelegate()->GetOpenEditor() == nullptr; }));
  list.editItem(rows[0], 1);
  EXPECT_EQ(list.GetDelegate()->GetOpenEditor(), nullptr);
  selected = 0;
  EXPECT_EQ(list.ComputeEditOperationFlags(acceptAll, selected), kEditSelectAll | kEditSelect | kEditCopy);
}

TEST_F(OrvListWidgetTest, GetItemsPicksTheRowsAnOperationAppliesTo) {
  OrvListWidget list(false, 1, kLabels, nullptr, nullptr, nullptr);
  const std::vector<RecordingItem*> rows = Fill(list, 1);
  struct Row {
    const char* name;
    std::vector<int> selected;
    bool all;
    int clicked;  // -1 none
    bool others;
    std::vector<int> expected;
  };
  const Row cases[] = {
      {"AllRows", {1}, true, -1, false, {0, 1, 2}},
      {"AllOthersIsNothing", {1}, true, -1, true, {}},
      {"SelectionWithoutClick", {0, 2}, false, -1, false, {0, 2}},
      {"ClickOnSelectedRowTakesTheSelection", {0, 2}, false, 2, false, {0, 2}},
      {"ClickOnUnselectedRowTakesItAlone", {0, 2}, false, 1, false, {1}},
      {"OthersOfTheSelection", {0, 2}, false, -1, true, {1}},
      {"OthersWhenEverythingIsSelected", {0, 1, 2}, false, -1, true, {}},
      {"OthersOfNothingIsEverything", {}, false, -1, true, {0, 1, 2}},
  };
  for (const Row& c : cases) {
    SCOPED_TRACE(c.name);
    list.clearSelection();
    for (int r : c.selected) rows[r]->setSelected(true);
    const QList<QTreeWidgetItem*> got = list.GetItems(c.all, c.clicked >= 0 ? rows[c.clicked] : nullptr, c.others);
    std::vector<int> indices;
    for (QTreeWidgetItem* item : got) indices.push_back(list.indexOfTopLevelItem(item));
    EXPECT_EQ(indices, c.expected);
  }
}

TEST_F(OrvListWidgetTest, NestedBatchesReportOneSelectionChangeAtTheOutermostEnd) {
  OrvListWidget list(false, 1, kLabels, nullptr, nullptr, nullptr);
  const std::vector<RecordingItem*> rows = Fill(list, 1);
  QSignalSpy spy(&list, &OrvListWidget::SelectionChanged);
  struct Row {
    const char* name;
    bool change;
    bool ask;
    int expected;
  };
  const Row cases[] = {{"ChangedAndAsked", true, true, 1}, {"ChangedNotAsked", true, false, 0},
                       {"UnchangedAsked", false, true, 0}};
  for (const Row& c : cases) {
    SCOPED_TRACE(c.name);
    spy.clear();
    list.BeginBatchUpdate();
    list.BeginBatchUpdate();
    EXPECT_FALSE(list.isSortingEnabled());
    if (c.change) rows[0]->setSelected(!rows[0]->isSelected());
    if (c.change) rows[1]->setSelected(!rows[1]->isSelected());
    EXPECT_FALSE(list.EndBatchUpdate(true));
    EXPECT_EQ(list.EndBatchUpdate(c.ask), c.change);
    EXPECT_EQ(spy.count(), c.expected);
  }
  list.SetSortingEnabled(true);
  spy.clear();
  rows[2]->setSelected(true);  // outside a batch: one notice, sorting back on after it
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(list.isSortingEnabled());
}

TEST_F(OrvListWidgetTest, BatchEndPutsChangedRowsInOrderAndKeepsTheSortColumn) {
  OrvListWidget list(false, 2, kLabels, nullptr, nullptr, nullptr);
  const std::vector<RecordingItem*> rows = Fill(list, 2);
  list.SetSortingEnabled(true);
  list.sortByColumn(1, Qt::AscendingOrder);
  ASSERT_EQ(list.topLevelItem(0), rows[0]);
  struct Row {
    const char* name;
    bool renameFirst;  // "r0c1" becomes "zz": it must move to the end
  };
  const Row cases[] = {{"SelectionOnly", false}, {"RowChanged", true}};
  for (const Row& c : cases) {
    SCOPED_TRACE(c.name);
    list.BeginBatchUpdate();
    rows[1]->setSelected(true);
    if (c.renameFirst) rows[0]->setText(1, "zz");
    (void)list.EndBatchUpdate(true);
    EXPECT_TRUE(list.isSortingEnabled());
    EXPECT_EQ(list.header()->sortIndicatorSection(), 1);
    EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(list.topLevelItem(c.renameFirst ? 2 : 0), rows[0]);
  }
}

TEST_F(OrvListWidgetTest, HeaderMenuShowsHidesAndResetsColumnsButNeverTheFixedOne) {
  OrvListWidget list(true, 4, kLabels, kSizing, nullptr, nullptr);
  list.show();
  QSignalSpy layout(&list, &OrvListWidget::LayoutChanged);
  auto entry = [&](int id) {
    for (const OrvListWidget::MenuEntry& e : list.GetHeaderMenuEntries()) {
      if (e.id == id) return e;
    }
    return OrvListWidget::MenuEntry{QString(), -2, false, false};
  };
  // Entries: "Show B", "Show C", "Show D", then the four commands; no entry for column 0.
  const QList<OrvListWidget::MenuEntry> entries = list.GetHeaderMenuEntries();
  ASSERT_EQ(entries.size(), 7);
  EXPECT_EQ(entries[0].text, "Show B");
  EXPECT_EQ(entries[0].id, 1);
  EXPECT_FALSE(entry(kListMenuShowAllColumns).enabled);
  EXPECT_FALSE(entry(kListMenuResetColumnOrder).enabled);
  EXPECT_FALSE(entry(kListMenuResetColumnWidths).enabled);

  list.DisplayMenuItemChosen(0, 0, kListMenuHideAllColumns);
  EXPECT_FALSE(list.IsColumnHidden(0));
  for (int c = 1; c < 4; c++) EXPECT_TRUE(list.IsColumnHidden(c));
  EXPECT_FALSE(entry(kListMenuHideAllColumns).enabled);
  list.DisplayMenuItemChosen(0, 0, 2);  // toggles one column
  EXPECT_FALSE(list.IsColumnHidden(2));
  EXPECT_TRUE(entry(2).checked);
  list.DisplayMenuItemChosen(0, 0, kListMenuShowAllColumns);
  for (int c = 0; c < 4; c++) EXPECT_FALSE(list.IsColumnHidden(c));

  const int defaultWidth = list.columnWidth(1);
  list.setColumnWidth(1, defaultWidth + 40);
  list.header()->moveSection(3, 1);
  EXPECT_TRUE(entry(kListMenuResetColumnOrder).enabled);
  EXPECT_TRUE(entry(kListMenuResetColumnWidths).enabled);
  list.DisplayMenuItemChosen(0, 0, kListMenuResetColumnOrder);
  list.DisplayMenuItemChosen(0, 0, kListMenuResetColumnWidths);
  for (int c = 0; c < 4; c++) EXPECT_EQ(list.header()->visualIndex(c), c);
  EXPECT_EQ(list.columnWidth(1), defaultWidth);
  const int before = layout.count();
  list.DisplayMenuItemChosen(0, 0, -1);  // closed without a choice: nothing but the notice
  EXPECT_EQ(layout.count(), before + 1);
  for (int c = 0; c < 4; c++) EXPECT_FALSE(list.IsColumnHidden(c));
}

TEST_F(OrvListWidgetTest, LayoutRecordKeepsWidthsPositionsHiddenFlagsAndSorting) {
  OrvListWidget list(false, 3, kLabels, nullptr, nullptr, nullptr);
  (void)Fill(list, 3);
  list.setColumnWidth(0, 50);
  list.setColumnWidth(1, 60);
  list.setColumnWidth(2, 70);
  list.header()->moveSection(2, 0);  // visual order C, A, B
  list.SetColumnHidden(1, true);
  list.SetSortingEnabled(true);
  list.sortByColumn(2, Qt::DescendingOrder);
  Message saved;
  ASSERT_EQ(list.SaveState(saved, "mp2"), 0);
  // Hidden sections report a size of 0.
  const int32_t widths[] = {50, 0, 70};
  const int32_t positions[] = {1, 2, 0};
  const bool hidden[] = {false, true, false};
  for (uint32_t i = 0; i < 3; i++) {
    int32_t value = -1;
    bool flag = false;
    ASSERT_EQ(saved.ReadInt32("mp2_cw", i, value), 0);
    EXPECT_EQ(value, widths[i]);
    ASSERT_EQ(saved.ReadInt32("mp2_cp", i, value), 0);
    EXPECT_EQ(value, positions[i]);
    ASSERT_EQ(saved.ReadBool("mp2_ch", i, flag), 0);
    EXPECT_EQ(flag, hidden[i]);
  }
  int32_t value = -1;
  ASSERT_EQ(saved.ReadInt32("mp2_sc", value), 0);
  EXPECT_EQ(value, 2);
  ASSERT_EQ(saved.ReadInt32("mp2_so", value), 0);
  EXPECT_EQ(value, 1);

  OrvListWidget restored(false, 3, kLabels, nullptr, nullptr, nullptr);
  (void)Fill(restored, 3);
  restored.setColumnWidth(1, 33);
  ASSERT_EQ(restored.RestoreState(saved, "mp2"), 0);
  EXPECT_EQ(restored.columnWidth(0), 50);
  EXPECT_EQ(restored.columnWidth(2), 70);
  EXPECT_TRUE(restored.IsColumnHidden(1));
  EXPECT_EQ(restored.header()->visualIndex(2), 0);
  EXPECT_EQ(restored.header()->visualIndex(0), 1);
  EXPECT_EQ(restored.header()->sortIndicatorSection(), 2);
  EXPECT_EQ(restored.topLevelItem(0)->text(0), "r2c0");

  // A shorter record changes only the columns it has; a width of 0 keeps the current one.
  Message shorter;
  ASSERT_EQ(shorter.AppendInt32("x_cw", 0), 0);
  ASSERT_EQ(shorter.AppendInt32("x_cw", 44), 0);
  OrvListWidget partial(false, 3, kLabels, nullptr, nullptr, nullptr);
  partial.setColumnWidth(0, 81);
  partial.setColumnWidth(2, 82);
  ASSERT_EQ(partial.RestoreState(shorter, "x"), 0);
  EXPECT_EQ(partial.columnWidth(0), 81);
  EXPECT_EQ(partial.columnWidth(1), 44);
  EXPECT_EQ(partial.columnWidth(2), 82);
}

TEST_F(OrvListWidgetTest, ProxyTargetWithoutOwnerOffersNothing) {
  OrvListWidget list(false, 1, kLabels, nullptr, nullptr, nullptr);
  uint32_t selected = 0;
  uint32_t marked = 0;
  EXPECT_EQ(list.GetEditOperationFlags(selected, marked), 0u);
  EXPECT_STREQ(list.GetItemTypeName(true).Cstr(), "???");
  EXPECT_EQ(list.Copy(), -1);
  EXPECT_EQ(list.Delete(true), -1);
}

}  // namespace
}  // namespace msgkit
