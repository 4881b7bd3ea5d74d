// OrvTableWidgetTest.cpp — database-object tables: rows from update batches, cells and editing, edit commands, sorting and navigation.
#include "widgets/OrvTableWidget.h"

#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/ParameterSetsTableWidget.h"
#include "widgets/OrvTableTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace tabletest;

// Checks how a table turns server updates into rows and user actions into gateway calls. Updates
// go in between NodeUpdatesBegin and NodeUpdatesDone, mostly through AddSets or Batch, and the
// tests then look at row order, cell data and signals. Edits and commands do not change the cells
// themselves: they are recorded as gateway calls, and an edited cell stays pending until an update
// for its object comes back. Tests therefore play the server's part, and clear the recorded calls
// before the action they measure. Some build a second table with its own gateway to compare or to
// start from another state.
class OrvTableWidgetTest : public OrvTableFixture {};

// --- Rows from update batches ---

TEST_F(OrvTableWidgetTest, SubscribesToRootAndKindAndReadsTheServerId) {
  PolicyGateway gateway;
  // For this class the third argument makes the table indexed; the last path subscribed to below
  // is the index node that holds the order.
  IndexedSetsTable table(&gateway, nullptr, true);
  table.InitializeTable();
  EXPECT_EQ(gateway.Calls("Subscribe"),
            (std::vector<std::string>{"Subscribe default -", "Subscribe default/psets/* -", "Subscribe default/psetidx -"}));
  EXPECT_TRUE(table.IsSubscribed());
  // This reads the fixture's table, which is connected already; the local one has not been
  // connected.
  EXPECT_EQ(table_->GetServerId(), 77);
}

TEST_F(OrvTableWidgetTest, FailedSubscriptionLeavesTheTableUnsubscribed) {
  PolicyGateway gateway;
  // The scripted result applies to calls of this name, so the subscriptions fail while the gateway
  // itself still works.
  gateway.results["Subscribe"] = -1;
  IndexedSetsTable table(&gateway, nullptr, false);
  table.InitializeTable();
  EXPECT_FALSE(table.IsSubscribed());
}

TEST_F(OrvTableWidgetTest, BatchChangesTheModelOnceAndReportsContentsOnce) {
  AddSets({{1, "a"}});
  // The spies are attached after the first row is in, so they count the signals of the mixed batch
  // alone.
  QSignalSpy inserted(table_->GetModel(), &QAbstractItemModel::rowsInserted);
  QSignalSpy contents(table_.get(), &OrvTableWidget::TableContentsChanged);
  // An empty message reference stands for a deleted node. Three objects arrive and one goes, so
  // the model grows by 1 - 1 + 3 - 1 = 2 rows in one step.
  Batch({{"default/psets/2", SetMessage("b")},
         {"default/psets/3", SetMessage("c")},
         {"default/psets/4", SetMessage("d")},
         {"default/psets/1", MessageRef()}});
  EXPECT_EQ(inserted.count(), 1);
  // Arguments 1 and 2 of rowsInserted are the first and last new row. They describe the change in
  // row count, not where the new objects end up after sorting.
  EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);  // net +2 appended after the one row
  EXPECT_EQ(inserted.at(0).at(2).toInt(), 2);
  EXPECT_EQ(contents.count(), 1);
  EXPECT_EQ(table_->GetModel()->rowCount(), 3);
  EXPECT_EQ(Rows(), (std::vector<int32_t>{2, 3, 4}));
}

TEST_F(OrvTableWidgetTest, EqualUpdateCallsNeitherHook) {
  AddSets({{5, "x"}});
  // The first arrival of the object has called the hooks too, so their records are emptied before
  // the repeat.
  table_->removed.clear();
  table_->updated.clear();
  AddSets({{5, "x"}});
  EXPECT_TRUE(table_->removed.empty());
  EXPECT_TRUE(table_->updated.empty());
  AddSets({{5, "y"}});
  // A real change first takes the old object out and then reports the new one, so both hooks see
  // id 5. An equal update must do neither, or derived tables would redo work for nothing.
  EXPECT_EQ(table_->removed, std::vector<int32_t>{5});
  EXPECT_EQ(table_->updated, std::vector<int32_t>{5});
  EXPECT_EQ(Text(Cell(5, kTableColumnName)), "y");
}

TEST_F(OrvTableWidgetTest, NewRowWithEqualSortKeyGoesBeforeTheEqualRows) {
  ASSERT_EQ(table_->SortBy(kTableColumnName, true), 0);
  AddSets({{1, "a"}, {2, "b"}, {3, "b"}, {4, "c"}});
  EXPECT_EQ(Rows(), (std::vector<int32_t>{1, 3, 2, 4}));  // 3 arrived after 2 with the same key
  AddSets({{9, "b"}});
  // 9 is placed before 3, the first row whose name is "b". A new row never lands among or after
  // its equals.
  EXPECT_EQ(Rows(), (std::vector<int32_t>{1, 9, 3, 2, 4}));
}

TEST_F(OrvTableWidgetTest, UnpackableObjectIsLoggedAndKeepsThePreviousOne) {
  AddSets({{3, "keep"}});
  Ref<CaptureLines> capture(NewObject<CaptureLines>());
  ASSERT_EQ(RegisterLogCallback(capture), 0);
  // The type code is not that of a set, so unpacking must fail.
  MessageRef bad = GetMessageFromPool(MakeTypeCode("junk"));
  // Two outcomes in one batch: id 3 has an older object that must survive, while id 4 has none and
  // must not get a row.
  Batch({{"default/psets/3", bad}, {"default/psets/4", bad}});
  (void)UnregisterLogCallback(capture);
  char expected[128];
  // The pointer is cast to the base class first, because the address of a derived object can
  // differ from that of its base part and the text has to match exactly.
  snprintf(expected, sizeof(expected), "2:Table %p: Error unpacking db object [default/psets/4]!",
           static_cast<void*>(static_cast<OrvTableWidget*>(table_.get())));
  EXPECT_NE(std::find(capture->lines.begin(), capture->lines.end(), std::string(expected)), capture->lines.end());
  EXPECT_EQ(Rows(), std::vector<int32_t>{3});
  EXPECT_EQ(Text(Cell(3, kTableColumnName)), "keep");
}

TEST_F(OrvTableWidgetTest, IndexedTableNamesNodesAndFollowsTheIndexOrder) {
  Make(true);
  String path;
  table_->GetObjectPath(path, 12);
  EXPECT_STREQ(path.Cstr(), "default/psets/I12");
  EXPECT_EQ(table_->GetObjectIdFromPath("default/psets/I12"), 12);
  // The last path part lacks the "I" and a number, so there is no id and the result is -1.
  EXPECT_EQ(table_->GetObjectIdFromPath("default/psets/x"), -1);
  table_->SortBy(-1, true);
  table_->NodeUpdatesBegin();
  table_->NodeDataUpdated("default/psets/I1", SetMessage("one"));
  table_->NodeDataUpdated("default/psets/I2", SetMessage("two"));
  // Both entries go in at position 0: first the order is 2, then I1 pushes it back to 1, 2.
  table_->IndexEntryInserted("default/psetidx", 0, "I2");
  table_->IndexEntryInserted("default/psetidx", 0, "I1");
  table_->NodeUpdatesDone();
  EXPECT_EQ(table_->GetIndexOrder(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(table_->GetModel()->rowCount(), 2);
}

TEST_F(OrvTableWidgetTest, IndexEntryBeforeItsDataGetsItsRowWhenTheDataComes) {
  Make(true);
  table_->NodeUpdatesBegin();
  table_->IndexEntryInserted("default/psetidx", 0, "I7");
  table_->NodeUpdatesDone();
  // The index knows id 7 already, but an entry without data has nothing to show and gets no row.
  EXPECT_EQ(table_->GetModel()->rowCount(), 0);
  Batch({{"default/psets/I7", SetMessage("late")}});
  EXPECT_EQ(Rows(), std::vector<int32_t>{7});
  EXPECT_EQ(table_->GetModel()->rowCount(), 1);
}

TEST_F(OrvTableWidgetTest, WrongIndexRemovalIsLoggedAndIgnored) {
  Make(true);
  table_->NodeUpdatesBegin();
  table_->NodeDataUpdated("default/psets/I1", SetMessage("one"));
  table_->NodeDataUpdated("default/psets/I2", SetMessage("two"));
  table_->IndexEntryInserted("default/psetidx", 0, "I1");
  table_->IndexEntryInserted("default/psetidx", 1, "I2");
  table_->NodeUpdatesDone();
  Ref<CaptureLines> capture(NewObject<CaptureLines>());
  ASSERT_EQ(RegisterLogCallback(capture), 0);
  table_->NodeUpdatesBegin();
  // Position 0 holds I1, so the request to remove I2 there contradicts the index. The log names
  // the requested id first and the one found second; removing either would put the order out of
  // step.
  table_->IndexEntryRemoved("default/psetidx", 0, "I2");
  table_->NodeUpdatesDone();
  (void)UnregisterLogCallback(capture);
  EXPECT_NE(std::find(capture->lines.begin(), capture->lines.end(),
                      "2:TableWidget:  index remove request has wrong id!  2 vs 1"),
            capture->lines.end());
  EXPECT_EQ(table_->GetIndexOrder(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(table_->GetModel()->rowCount(), 2);
}

TEST_F(OrvTableWidgetTest, ObjectArrivingBetweenAutoPingsIsSelectedAndReported) {
  AddSets({{1, "a"}});
  QSignalSpy autoSelected(table_.get(), &OrvTableWidget::AutoSelectedID);
  // The text after the colon is handed on as the second argument of AutoSelectedID, so a listener
  // can tell what kind of action made the object.
  table_->PingReplyReceived("begin_auto:NewItem");
  Batch({{"default/psets/2", SetMessage("b")}});
  table_->PingReplyReceived("end_auto");
  // This object comes after the closing ping and must leave the selection alone; otherwise
  // anyone's new object would take it over.
  Batch({{"default/psets/3", SetMessage("c")}});
  ASSERT_EQ(autoSelected.count(), 1);
  EXPECT_EQ(autoSelected.at(0).at(0).toInt(), 2);
  EXPECT_STREQ(autoSelected.at(0).at(1).value<String>().Cstr(), "NewItem");
  OrvTableSelection selection;
  table_->GetSelectedItems(selection);
  EXPECT_EQ(selection.GetNumItems(), 1u);
  EXPECT_TRUE(selection.ContainsKey(2));
  // Scrolling to the row is put off to the event loop, so the current cell is right only once the
  // events have run.
  QCoreApplication::processEvents();  // the row is revealed later
  EXPECT_EQ(table_->currentIndex().column(), kTableColumnName);  // the Name cell is ready to edit
  EXPECT_EQ(table_->currentIndex().row(), table_->GetRowOfId(2));
}

TEST_F(OrvTableWidgetTest, LosingTheConnectionGreysAndReconnectingRefills) {
  AddSets({{1, "a"}});
  gateway_.SetConnected(false);
  // 0 stands for no server.
  EXPECT_EQ(table_->GetServerId(), 0);
  EXPECT_FALSE(table_->IsWritable());
  EXPECT_EQ(table_->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Disabled, QPalette::Base));
  EXPECT_EQ(table_->GetModel()->rowCount(), 1);  // kept until the new connection
  gateway_.SetConnected(true);
  // The new connection delivers the objects afresh, so the old rows must go first or objects
  // deleted in the meantime would stay.
  EXPECT_EQ(table_->GetModel()->rowCount(), 0);
  AddSets({{1, "a"}});
  EXPECT_EQ(table_->GetModel()->rowCount(), 1);
}

// --- Cells and editing ---

TEST_F(OrvTableWidgetTest, TwoStateCellsParseTypedText) {
  struct Case {
    int32_t column;
    bool enabled, locked;
    const char* text;
    bool sent;
    bool enabledAfter, lockedAfter;
  };
  // Upper and lower case do not matter and a beginning is enough, as "ENAB" shows. An empty text
  // switches an enabled set off, and text that fits neither state is refused.
  const Case cases[] = {
      {kTableColumnEnabled, true, false, "d", true, false, false},
      {kTableColumnEnabled, true, false, "", true, false, false},
      {kTableColumnEnabled, false, false, "e", true, true, false},
      {kTableColumnEnabled, false, false, "ENAB", true, true, false},
      {kTableColumnEnabled, true, false, "x", false, true, false},
      {kTableColumnLocked, true, false, "l", true, true, true},
      {kTableColumnLocked, true, true, "u", true, true, false},
      {kTableColumnLocked, true, true, "x", false, true, true},  // other text changes nothing
  };
  for (const Case& c : cases) {
    Batch({{"default/psets/1", SetMessage("s", 0, c.enabled, c.locked)}});
    OrvParameterSet set;
    // SetCellFromText works on this separate object, so the parsing is checked apart from the
    // table's own copy. SetCellText below then takes the whole way to the gateway.
    ASSERT_EQ(set.SetFromMessage(*SetMessage("s", 0, c.enabled, c.locked)), 0);
    const int32_t result = table_->SetCellFromText(c.column, set, QString::fromUtf8(c.text));
    // A result of 0 means the text was accepted; with anything else the object must be unchanged
    // and nothing may be sent.
    EXPECT_EQ(result == 0, c.sent) << c.text;
    EXPECT_EQ(set.IsEnabled(), c.enabledAfter) << c.text;
    EXPECT_EQ(set.IsLocked(), c.lockedAfter) << c.text;
    gateway_.Clear();
    table_->SetCellText(table_->GetRowOfId(1), c.column, QString::fromUtf8(c.text));
    EXPECT_EQ(gateway_.Calls("Set ").size(), c.sent ? 1u : 0u) << c.text;
    Batch({{"default/psets/1", SetMessage("reset")}});  // the update clears the pending edit
  }
}

TEST_F(OrvTableWidgetTest, TimeCellsShowDatesAndAnEmptyTextClearsThem) {
  OrvParameterSet probe;
  // The table's own parser makes the time value, so the expected text holds in any time zone.
  ASSERT_EQ(table_->SetCellFromText(kTableColumnCreated, probe, "2024/03/05 07:08:09"), 0);
  Batch({{"default/psets/1", SetMessage("s", probe.GetCreationTime())}, {"default/psets/2", SetMessage("t", 0)}});
  EXPECT_EQ(Text(Cell(1, kTableColumnCreated)), "2024/03/05 07:08:09");
  // A time of 0 means "no time" and shows as an empty cell, which matches the clearing of a time
  // by an empty text below.
  EXPECT_EQ(Text(Cell(2, kTableColumnCreated)), "");
  EXPECT_TRUE(table_->isColumnHidden(kTableColumnCreated));
  EXPECT_TRUE(table_->isColumnHidden(kTableColumnModified));
  OrvParameterSet set;
  // Starting from 5 instead of 0 makes the clearing visible.
  set.SetCreationTime(5);
  ASSERT_EQ(table_->SetCellFromText(kTableColumnCreated, set, ""), 0);
  EXPECT_EQ(set.GetCreationTime(), 0u);
}

TEST_F(OrvTableWidgetTest, LockedObjectAllowsOnlyItsLockedCell) {
  Batch({{"default/psets/1", SetMessage("locked", 0, true, true)}, {"default/psets/2", SetMessage("free")}});
  const int32_t lockedRow = table_->GetRowOfId(1), freeRow = table_->GetRowOfId(2);
  EXPECT_FALSE(table_->CanEditCell(lockedRow, kTableColumnName));
  // The Locked cell has to stay editable, or a locked object could never be unlocked from the
  // table.
  EXPECT_TRUE(table_->CanEditCell(lockedRow, kTableColumnLocked));
  EXPECT_TRUE(table_->CanEditCell(freeRow, kTableColumnName));
  EXPECT_FALSE(table_->CanEditCell(freeRow, kTableColumnId));
  EXPECT_FALSE(table_->CanEditCell(freeRow, kTableColumnCreated));
  // The refusal is added after the rows exist and still takes effect, so the privilege is asked
  // for at each check and not stored with the row.
  gateway_.refusedIds.insert(2);
  EXPECT_FALSE(table_->CanEditCell(freeRow, kTableColumnName));
}

TEST_F(OrvTableWidgetTest, CommittedEditIsShadedUntilTheServerAnswers) {
  AddSets({{1, "a"}});
  table_->SetCellText(table_->GetRowOfId(1), kTableColumnName, "b");
  EXPECT_EQ(gateway_.calls, (std::vector<std::string>{"BeginBatch Modify Control Point Set",
                                                      "Set default/psets/1 flags=0 pos=- owner=-", "EndBatch"}));
  EXPECT_EQ(Text(Cell(1, kTableColumnName)), "a");  // nothing changes locally
  const QModelIndex index = table_->GetModel()->index(0, kTableColumnName);
  EXPECT_EQ(index.data(Qt::BackgroundRole).value<QColor>(),
            QApplication::palette().color(QPalette::Disabled, QPalette::Base));
  // The server's update is what ends the pending state: the new name and the normal background
  // come together.
  AddSets({{1, "b"}});
  EXPECT_EQ(table_->GetPendingEdits(1), 0);
  EXPECT_NE(index.data(Qt::BackgroundRole).value<QColor>(),
            QApplication::palette().color(QPalette::Disabled, QPalette::Base));
}

TEST_F(OrvTableWidgetTest, DownInAnEditorCommitsAndEditsTheCellBelow) {
  AddSets({{1, "a"}, {2, "b"}});
  table_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(table_.get()));
  table_->setCurrentIndex(table_->GetModel()->index(0, kTableColumnName));
  table_->BeginEditWithCellTextSelected();
  auto* editor = qobject_cast<QLineEdit*>(table_->GetDelegate()->GetEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->selectedText(), "a");
  // The editor opened with its text selected, so "z" replaces "a" and is a real change that has to
  // be sent.
  QTest::keyClicks(editor, "z");
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(gateway_.Calls("Set ").size(), 1u);
  // The next editor may open from the event loop. Comparing with the old pointer and the selected
  // text makes sure that the wait does not end on the editor just closed.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    auto* next = qobject_cast<QLineEdit*>(table_->GetDelegate()->GetEditor());
    return next != nullptr && next != editor && next->selectedText() == "b";
  }, 5000));
  EXPECT_EQ(table_->currentIndex().row(), 1);
}

// A select operation draws its rows bold; a column sized for the plain text then cut the
// bold word short ("Unlock..." in the Locked column).
TEST_F(OrvTableWidgetTest, ColumnsFitTheirWidestTextInTheBoldOfHighlightedRows) {
  AddSets({{1, "one"}});
  Hashtable<int32_t, int32_t> highlighted;
  ASSERT_EQ(highlighted.PutValue(1, 1), 0);
  // Highlighting makes the row bold, and bold text is wider than the plain text a column could be
  // measured with.
  table_->SetHighlightedIds(highlighted);
  const struct {
    int32_t column;
    const char* widest;
  } kColumns[] = {
      {kTableColumnId, "19999"},
      {kTableColumnEnabled, "Disabled"},
      {kTableColumnLocked, "Unlocked"},
      {kTableColumnCreated, "5555/55/55 55:55:55"},
  };
  // The item delegate keeps this much clear on each side of a cell's text.
  const int margins = 2 * (table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_.get()) + 1);
  for (const auto& row : kColumns) {
    SCOPED_TRACE(row.widest);
    const QVariant font = table_->GetModel()->index(0, row.column).data(Qt::FontRole);
    ASSERT_TRUE(font.isValid()) << "the highlighted row has its own font";
    ASSERT_TRUE(font.value<QFont>().bold());
    // The width is measured in the font the model returns for the row, so it is the bold one
    // whatever the platform's font is.
    const int needed = QFontMetrics(font.value<QFont>()).horizontalAdvance(row.widest) + margins;
    // A wider column does no harm, so the hint is checked as a lower limit.
    EXPECT_GE(table_->sizeHintForColumn(row.column), needed);
  }
}

TEST_F(OrvTableWidgetTest, ToolTipOnlyForNarrowCells) {
  AddSets({{1, "a rather long name for the column"}});
  const QModelIndex index = table_->GetModel()->index(0, kTableColumnName);
  table_->setColumnWidth(kTableColumnName, 20);
  EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), "a rather long name for the column");
  table_->setColumnWidth(kTableColumnName, 1000);
  // A cell wide enough returns no value at all instead of an empty text, so the view shows no tip.
  EXPECT_FALSE(index.data(Qt::ToolTipRole).isValid());
}

TEST_F(OrvTableWidgetTest, DisabledRowsAreMarkedAndReadOnlyCellsShaded) {
  Batch({{"default/psets/1", SetMessage("off", 0, false)}, {"default/psets/2", SetMessage("on")}});
  const QColor base = QApplication::palette().color(QPalette::Base);
  auto colour = [&](int32_t id, int32_t column) {
    return table_->GetModel()->index(table_->GetRowOfId(id), column).data(Qt::BackgroundRole).value<QColor>();
  };
  EXPECT_EQ(colour(1, kTableColumnName), GetMarkedRowColor());
  EXPECT_EQ(colour(2, kTableColumnName), base);
  // In a table that can be edited, the shade sets apart the cells that cannot.
  EXPECT_NE(colour(2, kTableColumnId), base);  // not editable in a writable table

  PolicyGateway gateway;
  // Here the third argument makes the table read-only, unlike in IndexedSetsTable. With no
  // editable cell to contrast with, the Id cell keeps the normal colour.
  ParameterSetsTableWidget readOnly(&gateway, nullptr, true, nullptr);
  readOnly.InitializeTable();
  gateway.SetConnected(true);
  readOnly.NodeUpdatesBegin();
  readOnly.NodeDataUpdated("default/psets/2", SetMessage("on"));
  readOnly.NodeUpdatesDone();
  EXPECT_EQ(readOnly.GetModel()->index(0, kTableColumnId).data(Qt::BackgroundRole).value<QColor>(), base);
}

TEST_F(OrvTableWidgetTest, ChoicePopupAppliesToTheUnlockedSelectedObjects) {
  Batch({{"default/psets/1", SetMessage("a")},
         {"default/psets/2", SetMessage("b", 0, true, true)},
         {"default/psets/3", SetMessage("c")}});
  SelectRows({1, 2, 3});
  OrvTableSelection selection;
  table_->GetSelectedItems(selection);
  std::vector<std::pair<String, QString>> choices;
  int32_t current = -1;
  // Two choices come back, one for each state of the cell.
  ASSERT_EQ(table_->GetCellChoices(selection, kTableColumnEnabled, choices, current, QPoint()), 0);
  ASSERT_EQ(choices.size(), 2u);
  table_->CellContextClick(table_->GetRowOfId(1), kTableColumnEnabled, QPoint());  // fills the choices
  gateway_.Clear();
  // Index 1 is applied to the whole selection, not just to the clicked row. Of the three sets, 1
  // and 3 are sent in one batch.
  table_->PopupMenuItemChosen(kTableColumnEnabled, 1, 1);  // "Disabled"
  EXPECT_EQ(gateway_.calls.front(), "BeginBatch Modify Control Point Sets");
  EXPECT_EQ(gateway_.Calls("Set ").size(), 2u);  // the locked set is skipped
  EXPECT_EQ(table_->GetPendingEdits(2), 0);
}

TEST_F(OrvTableWidgetTest, HeaderMenuOffersResetOrderOnlyAfterAMove) {
  QSignalSpy layout(table_.get(), &OrvTableWidget::TableLayoutChanged);
  // A menu id that equals a column number switches that column between shown and hidden; the reset
  // and show-all entries have ids of their own.
  table_->DisplayMenuItemChosen(0, 0, kTableColumnComment);
  EXPECT_TRUE(table_->isColumnHidden(kTableColumnComment));
  table_->DisplayMenuItemChosen(0, 0, kTableMenuShowAllColumns);
  EXPECT_FALSE(table_->isColumnHidden(kTableColumnCreated));
  table_->horizontalHeader()->moveSection(0, 3);
  table_->DisplayMenuItemChosen(0, 0, kTableMenuResetColumnOrder);
  // After a reset each column is back at the place of its own number.
  for (int i = 0; i < kNumStandardTableColumns; ++i) EXPECT_EQ(table_->horizontalHeader()->visualIndex(i), i);
  // A lower limit is enough, since one menu action can change several sections and report more
  // than once.
  EXPECT_GE(layout.count(), 3);
}

TEST_F(OrvTableWidgetTest, HeaderContextMenuEnablesOnlyWhatWouldChange) {
  table_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(table_.get()));
  // The event is sent straight to the header, so no real mouse is needed. The menus are children
  // of the table, and the last one found is taken as the newest.
  auto popUp = [&] {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), table_->horizontalHeader()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(table_->horizontalHeader(), &event);
    const QList<OrvPopupMenu*> menus = table_->findChildren<OrvPopupMenu*>();
    return menus.isEmpty() ? nullptr : menus.last();
  };
  struct Item {
    int id;
    bool enabled;
  };
  // An ASSERT in here leaves this lambda alone, so the test would go on with its next menu.
  auto check = [&](OrvPopupMenu* menu, std::initializer_list<Item> items) {
    ASSERT_NE(menu, nullptr);
    for (const Item& item : items) {
      ASSERT_NE(menu->GetActionForId(item.id), nullptr) << item.id;
      EXPECT_EQ(menu->GetActionForId(item.id)->isEnabled(), item.enabled) << item.id;
    }
    EXPECT_TRUE(menu->GetActionForId(kTableColumnName)->isChecked());
    EXPECT_FALSE(menu->GetActionForId(kTableColumnCreated)->isChecked());
    menu->close();
    // Deleting the menu keeps it out of the next search for children.
    delete menu;
  };
  // With the default order and widths there is nothing to reset, so both reset entries are grey;
  // the move and the new width below turn each of them on.
  check(popUp(), {{kTableMenuShowAllColumns, true}, {kTableMenuHideAllColumns, true},
                  {kTableMenuResetColumnOrder, false}, {kTableMenuResetColumnWidths, false}});
  table_->horizontalHeader()->moveSection(0, 2);
  table_->setColumnWidth(kTableColumnComment, 400);
  check(popUp(), {{kTableMenuResetColumnOrder, true}, {kTableMenuResetColumnWidths, true}});
}

TEST_F(OrvTableWidgetTest, SavedLayoutRestoresOrderWidthsVisibilityAndSort) {
  AddSets({{1, "b"}, {2, "a"}, {3, "c"}});
  // moveSection counts by screen position, so the column number has to be translated first.
  table_->horizontalHeader()->moveSection(table_->horizontalHeader()->visualIndex(kTableColumnComment), 0);
  table_->setColumnWidth(kTableColumnName, 123);
  // One column shown by default is hidden and one hidden by default is shown, so a restore that
  // merely kept the defaults would fail either way.
  table_->SetColumnShown(kTableColumnEnabled, false);
  table_->SetColumnShown(kTableColumnCreated, true);
  ASSERT_EQ(table_->SortBy(kTableColumnName, false), 0);
  Message state;
  ASSERT_EQ(table_->SaveState(state), 0);
  // Seven entries, one per column: hidden columns are saved too.
  EXPECT_EQ(state.CountFieldItems("colwidth"), 7u);
  EXPECT_EQ(state.CountFieldItems("colord"), 7u);

  PolicyGateway gateway;
  IndexedSetsTable other(&gateway, nullptr, false);
  other.InitializeTable();
  gateway.SetConnected(true);
  other.NodeUpdatesBegin();
  other.NodeDataUpdated("default/psets/1", SetMessage("b"));
  other.NodeDataUpdated("default/psets/2", SetMessage("a"));
  other.NodeDataUpdated("default/psets/3", SetMessage("c"));
  other.NodeUpdatesDone();
  ASSERT_EQ(other.RestoreState(state), 0);
  for (int i = 0; i < kNumStandardTableColumns; ++i) {
    EXPECT_EQ(other.horizontalHeader()->visualIndex(i), table_->horizontalHeader()->visualIndex(i)) << i;
    EXPECT_EQ(other.isColumnHidden(i), table_->isColumnHidden(i)) << i;
  }
  EXPECT_EQ(other.columnWidth(kTableColumnName), 123);
  EXPECT_EQ(other.GetSortColumn(), kTableColumnName);
  EXPECT_FALSE(other.IsAscending());
  // Names in descending order are c, b, a, which belong to ids 3, 1 and 2.
  EXPECT_EQ(other.GetRowIds(), (std::vector<int32_t>{3, 1, 2}));

  // An empty state keeps widths and visibility and sorts by id, descending.
  const int32_t width = other.columnWidth(kTableColumnName);
  ASSERT_EQ(other.RestoreState(Message()), 0);
  EXPECT_EQ(other.columnWidth(kTableColumnName), width);
  EXPECT_TRUE(other.isColumnHidden(kTableColumnEnabled));
  EXPECT_EQ(other.GetSortColumn(), kTableColumnId);
  EXPECT_FALSE(other.IsAscending());
  // The widths and hidden columns from the first restore are still in place; the sort alone has
  // fallen back, giving 3, 2, 1.
  EXPECT_EQ(other.GetRowIds(), (std::vector<int32_t>{3, 2, 1}));
}

TEST_F(OrvTableWidgetTest, SelectAllNeedsRows) {
  // An empty table has nothing to select and reports it as a failure.
  EXPECT_EQ(table_->SelectAll(), -1);
  AddSets({{1, "a"}, {2, "b"}});
  ASSERT_EQ(table_->SelectAll(), 0);
  OrvTableSelection selection;
  table_->GetSelectedItems(selection);
  EXPECT_EQ(selection.GetNumItems(), 2u);
}

// --- Edit operations and commands ---

TEST_F(OrvTableWidgetTest, EditFlagsFollowSelectionLocksAndPrivileges) {
  Batch({{"default/psets/1", SetMessage("locked", 0, true, true)}, {"default/psets/2", SetMessage("free")}});
  uint32_t selected = 0, marked = 0;
  // With nothing selected, just the operations that need no selected object remain.
  EXPECT_EQ(table_->GetEditOperationFlags(selected, marked), kEditNew | kEditSelectAll | kEditSelect);

  SelectRows({1});
  uint32_t flags = table_->GetEditOperationFlags(selected, marked);
  // Paste depends on the clipboard and not on the selection, so it is masked out. A locked object
  // can be copied, duplicated and unlocked, but not cut, deleted or changed.
  EXPECT_EQ(flags & ~kEditPaste, kEditNew | kEditSelectAll | kEditSelect | kEditCopy | kEditDuplicate | kEditUnlock);
  gateway_.refusedIds.insert(1);
  flags = table_->GetEditOperationFlags(selected, marked);
  // Without the privilege for the object even unlocking is gone.
  EXPECT_EQ(flags & (kEditUnlock | kEditLock | kEditDelete), 0u);

  SelectRows({2});
  flags = table_->GetEditOperationFlags(selected, marked);
  // Each pair of opposites offers the side that would change something: a free, enabled set can be
  // locked and disabled, but not unlocked or enabled.
  EXPECT_EQ(flags & (kEditDelete | kEditCut | kEditLock | kEditDisable), kEditDelete | kEditCut | kEditLock | kEditDisable);
  EXPECT_EQ(flags & (kEditUnlock | kEditEnable), 0u);
}

TEST_F(OrvTableWidgetTest, LockingSkipsObjectsWithoutPrivilege) {
  AddSets({{1, "a"}, {2, "b"}, {3, "c"}});
  gateway_.refusedIds.insert(2);
  SelectRows({1, 2, 3});
  gateway_.Clear();
  ASSERT_EQ(table_->LockItems(), 0);
  EXPECT_EQ(gateway_.calls.front(), "BeginBatch Lock Control Point Sets");
  // The command goes ahead for 1 and 3 and still returns 0; the refused object in the middle does
  // not stop the rest.
  EXPECT_EQ(gateway_.Calls("Set "), (std::vector<std::string>{"Set default/psets/1 flags=0 pos=- owner=-",
                                                              "Set default/psets/3 flags=0 pos=- owner=-"}));
  // The sent objects count one pending edit each, while the skipped one must not, since no answer
  // would come to clear it.
  EXPECT_EQ(table_->GetPendingEdits(1), 1);
  EXPECT_EQ(table_->GetPendingEdits(2), 0);
  EXPECT_EQ(table_->GetPendingEdits(3), 1);
}

TEST_F(OrvTableWidgetTest, CommandsCarryPathsTitlesAndFields) {
  AddSets({{1, "a"}, {2, "b"}});
  EXPECT_EQ(table_->Delete(false), -1);  // nothing selected
  // Not even an empty batch is opened, as it would leave an undo step without content.
  EXPECT_TRUE(gateway_.calls.empty());

  SelectRows({1});
  ASSERT_EQ(table_->Delete(false), 0);
  EXPECT_EQ(gateway_.calls.front(), "BeginBatch Delete Control Point Set");
  ASSERT_EQ(gateway_.messages.size(), 1u);
  const MessageRef& del = gateway_.messages[0];
  EXPECT_EQ(del->what, MakeTypeCode("CueH"));
  String text;
  ASSERT_EQ(del->ReadString("checkrefs", text), 0);
  EXPECT_STREQ(text.Cstr(), "psets");
  // The objects are named by full node path, one value per object in the same field; the duplicate
  // below carries two.
  ASSERT_EQ(del->ReadString("!SnKy", text), 0);
  EXPECT_STREQ(text.Cstr(), "default/psets/1");

  SelectRows({1, 2});
  gateway_.Clear();
  ASSERT_EQ(table_->DuplicateItemRequested(), 0);
  // The two pings enclose the command, so the copies arrive between them and get selected, as the
  // auto-ping test shows. Here the first ping goes out before the batch opens.
  EXPECT_EQ(gateway_.calls, (std::vector<std::string>{"Ping begin_auto:DupItem", "BeginBatch Duplicate Control Point Sets",
                                                      "Send", "EndBatch", "Ping end_auto"}));
  EXPECT_EQ(gateway_.messages[0]->what, MakeTypeCode("CueF"));
  EXPECT_EQ(gateway_.messages[0]->CountFieldItems("!SnKy"), 2u);

  gateway_.Clear();
  ASSERT_EQ(table_->UniquifyItems(), 0);
  ASSERT_EQ(table_->ShareifyItems(), 0);
  // These two titles name subcues whatever the table's kind is, and do not follow the number of
  // selected rows.
  EXPECT_EQ(gateway_.Calls("BeginBatch"),
            (std::vector<std::string>{"BeginBatch Individualize Subcues", "BeginBatch Share Subcues"}));
  EXPECT_EQ(gateway_.messages[0]->what, MakeTypeCode("Cuen"));
  EXPECT_EQ(gateway_.messages[1]->what, MakeTypeCode("Cueo"));
}

TEST_F(OrvTableWidgetTest, DuplicateStopsWhenThePingFails) {
  AddSets({{1, "a"}});
  SelectRows({1});
  gateway_.results["Ping"] = -1;
  EXPECT_EQ(table_->DuplicateItemRequested(), -1);
  // The opening ping comes first, so its failure stops the command before anything is sent and no
  // copy is made that could not be recognised.
  EXPECT_TRUE(gateway_.messages.empty());
}

TEST_F(OrvTableWidgetTest, RecallAndInstantRecallNeedARecallableSelection) {
  Batch({{"default/psets/1", SetMessage("on")}, {"default/psets/2", SetMessage("off", 0, false)}});
  struct Case {
    std::vector<int32_t> ids;
    bool instant;
    bool sent;
  };
  // Set 2 is disabled, so a selection that includes it is not recallable as a whole: set 1 is not
  // recalled alone either.
  const Case cases[] = {{{1}, false, true}, {{1}, true, true}, {{1, 2}, false, false}, {{1, 2}, true, false}};
  for (const Case& c : cases) {
    OrvTableSelection selection;
    for (int32_t id : c.ids) (void)selection.PutValue(id, table_->FindRowItem(id));
    ASSERT_EQ(table_->SelectIds(selection, false), 0);
    gateway_.Clear();
    if (c.instant) {
      table_->InstantRecallItemRequested();
    } else {
      table_->RecallItemRequested();
    }
    ASSERT_EQ(gateway_.messages.size(), c.sent ? 1u : 0u);
    EXPECT_TRUE(gateway_.Calls("BeginBatch").empty());  // recalls are not undo steps
    if (!c.sent) continue;
    EXPECT_EQ(gateway_.messages[0]->what, MakeTypeCode("CueG"));
    bool noDelay = false;
    // ReadBool returns 0 when the field is there. Its presence is what sets an instant recall
    // apart; a normal one leaves it out.
    EXPECT_EQ(gateway_.messages[0]->ReadBool("nodelay", noDelay) == 0, c.instant);
  }
}

TEST_F(OrvTableWidgetTest, NewSetIsNamedAfterTheKindBetweenAutoPings) {
  table_->NewItemRequested();
  // The path ends in a slash, so the table does not choose the new object's id. This is why the
  // pings are needed to recognise it, and here they lie inside the batch.
  EXPECT_EQ(gateway_.calls, (std::vector<std::string>{"BeginBatch Create Control Point Set", "Ping begin_auto:NewItem",
                                                      "Set default/psets/ flags=0 pos=- owner=-", "Ping end_auto",
                                                      "EndBatch"}));
}

TEST_F(OrvTableWidgetTest, IndexedInsertNamesTheObjectAtThePosition) {
  Make(true);
  table_->NodeUpdatesBegin();
  for (int id : {4, 5, 6}) {
    table_->NodeDataUpdated(String(("default/psets/I" + std::to_string(id)).c_str()), SetMessage("x"));
    // Ids 4, 5 and 6 go to positions 0, 1 and 2, so that an id cannot be mistaken for a position.
    table_->IndexEntryInserted("default/psetidx", id - 4, String(("I" + std::to_string(id)).c_str()));
  }
  table_->NodeUpdatesDone();
  gateway_.Clear();
  OrvParameterSet set;
  // Position 2 holds I6, which the call names as the object to insert before. -1 and 3, the row
  // count, have no object there, so "pos=-" is sent and the new one goes to the end.
  ASSERT_EQ(table_->MakeInsertMessage(set, 2, "Control Point Set"), 0);
  ASSERT_EQ(table_->MakeInsertMessage(set, -1, ""), 0);
  ASSERT_EQ(table_->MakeInsertMessage(set, 3, ""), 0);
  EXPECT_EQ(gateway_.calls, (std::vector<std::string>{"Set default/psets/ flags=1 pos=I6 owner=-",
                                                      "Set default/psets/ flags=1 pos=- owner=-",
                                                      "Set default/psets/ flags=1 pos=- owner=-"}));
}

TEST_F(OrvTableWidgetTest, DoubleClickEditsOrRecallsWhenTheTableOffersIt) {
  Batch({{"default/psets/1", SetMessage("a")}});
  // A recall acts on the selection, so the row must be selected before the double-click.
  SelectRows({1});
  struct Case {
    bool enabled;
    int32_t column;
    bool recallPermitted;
    bool result;
    bool recalled;
  };
  const Case cases[] = {
      {false, kTableColumnId, true, false, false},  // the table offers no action
      {true, kTableColumnName, true, true, false},  // an editable cell opens its editor
      {true, kTableColumnId, true, true, true},     // a fixed cell recalls
      {true, kTableColumnId, false, false, false},  // unless recalling by double-click is refused
  };
  for (const Case& c : cases) {
    table_->doubleClickAction = c.enabled;
    // Refusals stay in the gateway until removed, so each case starts with none.
    gateway_.refusedPrivileges.clear();
    if (!c.recallPermitted) gateway_.refusedPrivileges.insert(kDoubleClickRecallPrivilege);
    gateway_.Clear();
    // In the third and fourth case the same cell differs by the privilege alone, which decides
    // both the result and the message.
    EXPECT_EQ(table_->DoubleClicked(0, c.column, 1), c.result) << c.column;
    EXPECT_EQ(gateway_.messages.size(), c.recalled ? 1u : 0u) << c.column;
  }
  table_->doubleClickAction = true;
  EXPECT_TRUE(table_->DoubleClicked(0, kTableColumnId, 0));  // not from the view: only the flag
}

TEST_F(OrvTableWidgetTest, LosingTheConnectionClosesTheEditorWithoutSaving) {
  AddSets({{1, "a"}});
  table_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(table_.get()));
  table_->setCurrentIndex(table_->GetModel()->index(0, kTableColumnName));
  table_->BeginEditWithCellTextSelected();
  // The guarded pointer turns null when the widget is destroyed, so it can be tested safely after
  // the connection is lost.
  QPointer<QWidget> editor = table_->GetDelegate()->GetEditor();
  ASSERT_FALSE(editor.isNull());
  QTest::keyClicks(editor.data(), "changed");
  gateway_.SetConnected(false);
  // A widget released with deleteLater goes away when its deferred event is handled; sending those
  // events here avoids waiting for the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(editor.isNull() || !editor->isVisible());
  // Closing an editor normally saves the text. With the connection gone the typed "changed" must
  // be dropped.
  EXPECT_TRUE(gateway_.Calls("Set ").empty());
}

// --- Sorting, selection, navigation ---

TEST_F(OrvTableWidgetTest, HeaderClicksToggleDirectionAndKeepEqualRowsInOrder) {
  AddSets({{1, "b"}, {2, "a"}, {3, "b"}, {4, "a"}});
  // The first click on a column sorts upwards: the two "a" rows 2 and 4, then the "b" rows 1 and
  // 3.
  table_->HeaderSectionClicked(kTableColumnName);
  EXPECT_EQ(Rows(), (std::vector<int32_t>{2, 4, 1, 3}));
  table_->HeaderSectionClicked(kTableColumnName);
  EXPECT_FALSE(table_->IsAscending());
  // The groups change places but 1 stays before 3 and 2 before 4. Simply reversing the rows would
  // give 3, 1, 4, 2.
  EXPECT_EQ(Rows(), (std::vector<int32_t>{1, 3, 2, 4}));
  // A new column starts upwards again, although the last sort was downwards.
  table_->HeaderSectionClicked(kTableColumnId);
  EXPECT_TRUE(table_->IsAscending());
  EXPECT_EQ(Rows(), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(OrvTableWidgetTest, NamesCompareIgnoringCase) {
  struct Case {
    const char* first;
    const char* second;
    int32_t result;
  };
  // A shorter name comes before a longer one with the same start. Umlauts match in either case but
  // sort after "z", so the order is by character code and not by the rules of a language.
  const Case cases[] = {{"abc", "ABD", -1}, {"B", "a", 1},          {"same", "SAME", 0},     {"a", "ab", -1},
                        {"", "a", -1},      {"\xC3\x84pfel", "\xC3\xA4pfel", 0},  // Ä and ä
                        {"Zebra", "\xC3\x84pfel", -1}, {"x\xC3\x84", "X\xC3\xA4", 0}};
  for (const Case& c : cases) {
    OrvParameterSet a, b;
    a.SetName(c.first);
    b.SetName(c.second);
    EXPECT_EQ(table_->CompareItems(1, &a, 2, &b, kTableColumnName, nullptr), c.result) << c.first << " " << c.second;
    // With the arguments swapped the sign must turn, or sorting would depend on which row is
    // looked at first.
    EXPECT_EQ(table_->CompareItems(2, &b, 1, &a, kTableColumnName, nullptr), -c.result) << c.first << " " << c.second;
  }
}

TEST_F(OrvTableWidgetTest, ResortKeepsSelectionAndCurrentObject) {
  AddSets({{1, "c"}, {2, "b"}, {3, "a"}});
  SelectRows({1, 3});
  // NoUpdate moves the current cell without touching the selection, so the two can be followed
  // separately.
  table_->selectionModel()->setCurrentIndex(table_->GetModel()->index(table_->GetRowOfId(3), 2),
                                            QItemSelectionModel::NoUpdate);
  ASSERT_EQ(table_->SortBy(kTableColumnName, true), 0);
  OrvTableSelection selection;
  table_->GetSelectedItems(selection);
  EXPECT_EQ(selection.GetNumItems(), 2u);
  EXPECT_TRUE(selection.ContainsKey(1) && selection.ContainsKey(3));
  // The row number of the current cell has changed, but it still belongs to object 3 and keeps its
  // column.
  EXPECT_EQ(table_->GetRowID(table_->currentIndex().row()), 3);
  EXPECT_EQ(table_->currentIndex().column(), 2);
  AddSets({{2, "z"}});  // a changed sort key moves the row at the batch's end
  // Object 2 went from "b" to "z", so the names now run a, c, z for ids 3, 1 and 2.
  EXPECT_EQ(Rows(), (std::vector<int32_t>{3, 1, 2}));
}

TEST_F(OrvTableWidgetTest, BurstOfSelectionChangesIsReportedOnce) {
  std::vector<std::pair<std::string, MessageRef>> updates;
  for (int id = 0; id < 20; ++id) updates.emplace_back("default/psets/" + std::to_string(id), SetMessage("s"));
  Batch(updates);
  QSignalSpy reported(table_.get(), &OrvTableWidget::SelectedIDsChanged);
  // Each call replaces the selection, which makes up to twenty changes before the event loop runs
  // again.
  for (int row = 0; row < 20; ++row) table_->selectRow(row);
  ASSERT_TRUE(reported.wait(5000));
  // The extra wait gives a second, unwanted report time to show up.
  QTest::qWait(50);
  EXPECT_EQ(reported.count(), 1);
  // The report carries the final state: one row, not the twenty selected on the way.
  EXPECT_EQ(reported.at(0).at(0).value<OrvTableSelection>().GetNumItems(), 1u);
}

TEST_F(OrvTableWidgetTest, HomeAndEndSelectTheFirstAndLastRow) {
  AddSets({{1, "a"}, {2, "b"}, {3, "c"}});
  // Starting in the middle row makes both keys move, and the Comment column shows that they change
  // the row alone.
  table_->setCurrentIndex(table_->GetModel()->index(1, kTableColumnComment));
  QTest::keyClick(table_.get(), Qt::Key_End);
  OrvTableSelection selection;
  table_->GetSelectedItems(selection);
  EXPECT_TRUE(selection.ContainsKey(3) && selection.GetNumItems() == 1);
  EXPECT_EQ(table_->currentIndex().row(), 2);
  EXPECT_EQ(table_->currentIndex().column(), kTableColumnComment);
  QTest::keyClick(table_.get(), Qt::Key_Home);
  table_->GetSelectedItems(selection);
  EXPECT_TRUE(selection.ContainsKey(1) && selection.GetNumItems() == 1);
}

TEST_F(OrvTableWidgetTest, WheelScrollsTenTimesFurther) {
  std::vector<std::pair<std::string, MessageRef>> updates;
  for (int id = 0; id < 400; ++id) updates.emplace_back("default/psets/" + std::to_string(id), SetMessage("s"));
  Batch(updates);
  table_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(table_.get()));
  // The plain view has the same model, size, scroll mode and step, so the factor is the one
  // difference between them.
  QTableView plain;
  plain.setModel(table_->GetModel());
  plain.resize(table_->size());
  plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Small steps, so that neither notch reaches the one-page limit of a scroll.
  table_->verticalScrollBar()->setSingleStep(1);
  plain.verticalScrollBar()->setSingleStep(1);
  plain.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
  auto notch = [](QWidget* view) {
    // An angle of 120 is one notch of a usual wheel; the minus sign scrolls down.
    QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
  };
  notch(table_->viewport());
  notch(plain.viewport());
  // If the plain view had not moved, the comparison below would be 0 against 10 times 0 and prove
  // nothing.
  ASSERT_GT(plain.verticalScrollBar()->value(), 0);
  EXPECT_EQ(table_->verticalScrollBar()->value(), 10 * plain.verticalScrollBar()->value());
}

// --- The control-point sets table ---

TEST_F(OrvTableWidgetTest, SetsTableMenuAndPrivilege) {
  QMenu* menu = table_->CreateContextMenu();
  QStringList texts;
  for (QAction* action : menu->actions()) texts << action->text();
  // The empty text is the separator, which the helper below leaves out.
  EXPECT_EQ(texts, (QStringList{"&New Set", "&Duplicate Set", "", "&Delete Set"}));
  auto enabled = [&] {
    std::string out;
    for (QAction* action : menu->actions()) {
      // One digit per action in menu order, New, Duplicate, Delete: "110" means that just Delete
      // is grey.
      if (!action->isSeparator()) out += action->isEnabled() ? '1' : '0';
    }
    return out;
  };
  Batch({{"default/psets/1", SetMessage("locked", 0, true, true)}, {"default/psets/2", SetMessage("off", 0, false)}});
  // The state is refreshed by hand, so the test need not wait for the table to do it.
  table_->CallUpdateTableState();
  EXPECT_EQ(enabled(), "100");
  SelectRows({1});
  table_->CallUpdateTableState();
  EXPECT_EQ(enabled(), "110");  // a locked set cannot be deleted
  SelectRows({2});
  table_->CallUpdateTableState();
  EXPECT_EQ(enabled(), "111");  // a disabled one can

  PolicyGateway gateway;
  ParameterSetsTableWidget readOnly(&gateway, nullptr, true, nullptr);
  EXPECT_TRUE(readOnly.CreateContextMenu()->actions().isEmpty());

  // The refusal is set before the table connects, so it holds from the first moment. The table is
  // not read-only, yet it may not edit and does not offer New.
  gateway.refusedPrivileges.insert(kEditControlPointSetsPrivilege);
  ParameterSetsTableWidget refused(&gateway, nullptr, false, nullptr);
  refused.InitializeTable();
  gateway.SetConnected(true);
  EXPECT_FALSE(refused.MayEdit());
  uint32_t selected = 0, marked = 0;
  EXPECT_EQ(refused.GetEditOperationFlags(selected, marked) & kEditNew, 0u);
}

}  // namespace
}  // namespace msgkit
