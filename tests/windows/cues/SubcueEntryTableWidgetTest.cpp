// SubcueEntryTableWidgetTest.cpp — the subcue entry table: cells, colours, edits of entries and their subcues, choices, menus, recall and the selection across cue changes.
#include "windows/cues/SubcueEntryTableTestSupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace msgkit::entrytest {
namespace {

using Table = SubcueEntryTableWidget;

const std::vector<SubcueRow> kSubcues = {
    {5, "Band Up", "Mixer Settings", 2},
    {6, "Clock", "SyncMap", 1},
    {7, "Vox & Keys", "Mixer Settings (1,*)", 3},
};

TEST_F(SubcueEntryTableFixture, CellsShowTheEntryAndItsSubcue) {
  ShowCue(3, {{1, 5, 1.5f}, {2, 99}, {3, -1}}, kSubcues);
  const char* titles[] = {"ID #",    "Name",     "Type",    "Wait Time", "Refs",
                          "Comment", "Created", "Modified", "Enabled",   "Locked"};
  for (int32_t c = 0; c < Table::kNumColumns; ++c) {
    QString title;
    table_->GetColumnTitle(title, c);
    EXPECT_EQ(title.toStdString(), titles[c]) << c;
  }
  EXPECT_EQ(table_->GetRowIds(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Cell(1, Table::kColumnId), "5");
  EXPECT_EQ(Cell(1, Table::kColumnName), "Band Up");
  EXPECT_EQ(Cell(1, Table::kColumnType), "Mixer Settings");
  EXPECT_EQ(Cell(1, Table::kColumnWaitTime), "1.5s");
  EXPECT_EQ(Cell(1, Table::kColumnRefs), "2");
  EXPECT_EQ(Cell(1, Table::kColumnEnabled), "Enabled");
  EXPECT_EQ(Cell(1, Table::kColumnLocked), "Unlocked");
  // A subcue the table does not know, and no subcue at all.
  for (int32_t entry : {2, 3}) {
    for (int32_t c : {Table::kColumnName, Table::kColumnType, Table::kColumnRefs, Table::kColumnComment,
                      Table::kColumnCreated, Table::kColumnModified}) {
      EXPECT_EQ(Cell(entry, c), "--") << entry << " " << c;
    }
  }
  EXPECT_EQ(Cell(2, Table::kColumnId), "99");
  EXPECT_EQ(Cell(3, Table::kColumnId), "--");
  EXPECT_EQ(Cell(3, Table::kColumnWaitTime), "0.0s");
  EXPECT_TRUE(table_->isColumnHidden(Table::kColumnCreated));
  EXPECT_TRUE(table_->isColumnHidden(Table::kColumnModified));
  EXPECT_FALSE(table_->isColumnHidden(Table::kColumnRefs));
  // The subcue cells of a missing subcue take the disabled base colour.
  EXPECT_EQ(Background(2, Table::kColumnName), QApplication::palette().color(QPalette::Disabled, QPalette::Base));
}

TEST_F(SubcueEntryTableFixture, RowColoursMarkSharedAndMissingSubcues) {
  ShowCue(3, {{1, 5}, {2, 5}, {3, 6}, {4, 99}, {5, -1}}, kSubcues);
  const QColor shared(Qt::yellow);
  const QColor missing = QColor(Qt::red).lighter(150);
  EXPECT_EQ(table_->GetRowColor(1), shared);
  EXPECT_EQ(table_->GetRowColor(2), shared);
  EXPECT_FALSE(table_->GetRowColor(3).isValid());
  EXPECT_EQ(table_->GetRowColor(4), missing);
  EXPECT_EQ(table_->GetRowColor(5), missing);
  for (int32_t c : {Table::kColumnId, Table::kColumnWaitTime, Table::kColumnEnabled, Table::kColumnLocked}) {
    EXPECT_EQ(Background(1, c), shared) << c;
    EXPECT_EQ(Background(4, c), missing) << c;
  }
  EXPECT_NE(Background(1, Table::kColumnName), shared);  // the subcue's own cells stay
  // The subcue's header arrives: the entry is no longer drawn as missing.
  Deliver("default/subcues/99", HeaderMessage({99, "Late", "Mixer Settings"}));
  EXPECT_FALSE(table_->GetRowColor(4).isValid());
  // Its header goes: missing again.
  Deliver("default/subcues/6", MessageRef());
  EXPECT_EQ(table_->GetRowColor(3), missing);
}

TEST_F(SubcueEntryTableFixture, CellTextsStoreClampedWaitTimesAndLeadingIds) {
  ShowCue(3, {{1, 5}}, kSubcues);
  struct Case {
    int32_t column;
    const char* text;
    float wait;
    int32_t id;
    const char* shown;
  } cases[] = {
      {Table::kColumnWaitTime, "-3", 0.0f, 5, "0.0s"},
      {Table::kColumnWaitTime, "2000", 999.0f, 5, "999.0s"},
      {Table::kColumnWaitTime, "1.5s", 1.5f, 5, "1.5s"},
      {Table::kColumnWaitTime, "x", 0.0f, 5, "0.0s"},
      {Table::kColumnWaitTime, "nan", 0.0f, 5, "0.0s"},  // not a number: no wait, not NaN
      {Table::kColumnId, "12ab", 0.0f, 12, "12"},
      {Table::kColumnId, "  7 ", 0.0f, 7, "7"},
      {Table::kColumnId, "a", 0.0f, -1, "--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OrvSubcueEntry entry;
    entry.SetSubcueID(5);
    ASSERT_EQ(table_->SetCellFromText(c.column, entry, QString::fromUtf8(c.text)), 0);
    EXPECT_FLOAT_EQ(entry.GetWaitTimeSeconds(), c.wait);
    EXPECT_EQ(entry.GetSubcueID(), c.id);
    QString shown;
    table_->GetCellText(shown, c.column, 1, &entry);
    EXPECT_EQ(shown.toStdString(), c.shown);
  }
  OrvSubcueEntry entry;
  EXPECT_EQ(table_->SetCellFromText(Table::kColumnRefs, entry, "3"), -1);
  EXPECT_EQ(table_->SetCellFromText(Table::kColumnName, entry, "x"), -1);
}

TEST_F(SubcueEntryTableFixture, WaitTimeCellEditIsSentAsTheEntry) {
  ShowCue(3, {{1, 5}}, kSubcues);
  gateway_.writes.clear();
  table_->SetCellText(table_->GetRowOfId(1), Table::kColumnWaitTime, "2.5s");
  ASSERT_EQ(gateway_.writes.size(), 1u);
  EXPECT_EQ(gateway_.writes[0].path, "default/cues/3/I1");
  EXPECT_EQ(gateway_.writes[0].batchTitle, "Modify Subcue Entry");
  OrvSubcueEntry sent;
  ASSERT_EQ(sent.SetFromMessage(*gateway_.writes[0].data), 0);
  EXPECT_FLOAT_EQ(sent.GetWaitTimeSeconds(), 2.5f);
  EXPECT_EQ(sent.GetSubcueID(), 5);
}

TEST_F(SubcueEntryTableFixture, EntriesKeepTheirNodeNamesInPaths) {
  // A capture makes plain children, an ordered insert "I" children; one cue may hold both.
  ShowCue(3, {{1, 5}}, kSubcues);
  Deliver("default/cues/3/12", EntryMessage({12, 6}));
  ASSERT_EQ(table_->GetNumRows(), 2);
  Select({1, 12});
  gateway_.messages.clear();
  table_->RecallItemRequested();
  ASSERT_EQ(gateway_.messages.size(), 1u);
  String first, second;
  EXPECT_EQ(gateway_.messages[0]->ReadString("!SnKy", 0, first), 0);
  EXPECT_EQ(gateway_.messages[0]->ReadString("!SnKy", 1, second), 0);
  EXPECT_EQ(std::string(first.Cstr()), "default/cues/3/I1");
  EXPECT_EQ(std::string(second.Cstr()), "default/cues/3/12");
  gateway_.writes.clear();
  table_->SetCellText(table_->GetRowOfId(12), Table::kColumnName, "Tick");
  ASSERT_EQ(gateway_.writes.size(), 1u);
  EXPECT_EQ(gateway_.writes[0].ownerKey, "default/cues/3/12");
}

TEST_F(SubcueEntryTableFixture, SubcueCellsEditTheSharedHeaderWithTheEntryAsCopyKey) {
  ShowCue(3, {{1, 5}, {2, 5}}, kSubcues);
  gateway_.writes.clear();
  const int32_t row = table_->GetRowOfId(2);
  ASSERT_TRUE(table_->CanEditCell(row, Table::kColumnName));
  table_->SetCellText(row, Table::kColumnName, "Band Down");
  ASSERT_EQ(gateway_.writes.size(), 1u);
  const edtest::NodeWrite& write = gateway_.writes[0];
  EXPECT_EQ(write.path, "default/subcues/5");
  EXPECT_EQ(write.ownerKey, "default/cues/3/I2");  // the server copies the subcue for this entry
  EXPECT_EQ(write.batchTitle, "Modify Subcue");
  OrvSubcueHeader sent;
  ASSERT_EQ(sent.SetFromMessage(*write.data), 0);
  EXPECT_EQ(std::string(sent.GetName().Cstr()), "Band Down");
  EXPECT_EQ(std::string(sent.GetTypeText().Cstr()), "Mixer Settings");
  EXPECT_EQ(table_->GetPendingEdits(2), 1);
  // The header's update releases the waiting row.
  Deliver("default/subcues/5", HeaderMessage({5, "Band Down", "Mixer Settings"}));
  EXPECT_EQ(table_->GetPendingEdits(2), 0);

  table_->SetCellText(row, Table::kColumnComment, "loud");
  ASSERT_EQ(gateway_.writes.size(), 2u);
  ASSERT_EQ(sent.SetFromMessage(*gateway_.writes[1].data), 0);
  EXPECT_EQ(std::string(sent.GetComment().Cstr()), "loud");
}

TEST_F(SubcueEntryTableFixture, WhichCellsOpenForEditing) {
  ShowCue(3, {{1, 5}, {2, 99}, {3, 8}}, {kSubcues[0], {8, "Fixed", "Mixer Settings", 1, true}});
  const int32_t row = table_->GetRowOfId(1);
  for (int32_t c : {Table::kColumnRefs, Table::kColumnCreated, Table::kColumnModified}) {
    EXPECT_FALSE(table_->IsCellEditable(row, c)) << c;
  }
  for (int32_t c : {Table::kColumnId, Table::kColumnName, Table::kColumnType, Table::kColumnWaitTime,
                    Table::kColumnComment, Table::kColumnEnabled, Table::kColumnLocked}) {
    EXPECT_TRUE(table_->IsCellEditable(row, c)) << c;
  }
  EXPECT_FALSE(table_->IsCellEditable(table_->GetRowOfId(2), Table::kColumnName));  // subcue unknown
  EXPECT_FALSE(table_->IsCellEditable(table_->GetRowOfId(3), Table::kColumnName));  // subcue locked
  gateway_.SetPermits([](int32_t privilege, int32_t index) { return !(privilege == 24 && index == 5); });
  EXPECT_FALSE(table_->IsCellEditable(row, Table::kColumnName));
  EXPECT_TRUE(table_->IsCellEditable(row, Table::kColumnWaitTime));
  gateway_.writes.clear();
  table_->SetCellText(table_->GetRowOfId(2), Table::kColumnName, "x");  // nothing to edit
  EXPECT_TRUE(gateway_.writes.empty());
}

TEST_F(SubcueEntryTableFixture, WaitTimeChoices) {
  ShowCue(3, {{1, 5, 0.3f}, {2, 5, 0.5f}}, kSubcues);
  const std::vector<QString> times = Table::GetWaitTimeChoices();
  ASSERT_EQ(times.size(), 22u);
  EXPECT_EQ(times[0].toStdString(), "0.0s");
  EXPECT_EQ(times[1].toStdString(), "0.1s");
  EXPECT_EQ(times[2].toStdString(), "0.5s");
  EXPECT_EQ(times[21].toStdString(), "10.0s");
  for (const auto& [entry, expected] : std::vector<std::pair<int32_t, int32_t>>{{1, -1}, {2, 2}}) {
    OrvTableSelection selection;
    ASSERT_EQ(selection.PutValue(entry, table_->FindRowItem(entry)), 0);
    std::vector<std::pair<String, QString>> choices;
    int32_t current = 99;
    ASSERT_EQ(table_->GetCellChoices(selection, Table::kColumnWaitTime, choices, current, QPoint()), 0);
    EXPECT_EQ(choices.size(), 22u);
    EXPECT_EQ(current, expected) << entry;
  }
}

TEST_F(SubcueEntryTableFixture, SubcueChoicesKeepToTheEntrysTypeUpToTheBracket) {
  ShowCue(3, {{1, 7}, {2, 99}}, {kSubcues[0], kSubcues[1], kSubcues[2], {4, "Aux Sends", "Mixer Settings"}});
  auto choicesFor = [&](int32_t entry, int32_t column, int32_t& current) {
    OrvTableSelection selection;
    EXPECT_EQ(selection.PutValue(entry, table_->FindRowItem(entry)), 0);
    std::vector<std::pair<String, QString>> choices;
    EXPECT_EQ(table_->GetCellChoices(selection, column, choices, current, QPoint()), 0);
    std::vector<std::string> out;
    for (const auto& [key, label] : choices) out.push_back(std::string(key.Cstr()) + "=" + label.toStdString());
    return out;
  };
  int32_t current = -1;
  // "Mixer Settings (1,*)" filters by "Mixer Settings": the sync map is left out.
  EXPECT_EQ(choicesFor(1, Table::kColumnId, current),
            (std::vector<std::string>{"4=4. Aux Sends", "5=5. Band Up", "7=7. Vox && Keys"}));
  EXPECT_EQ(current, 2);
  EXPECT_EQ(choicesFor(1, Table::kColumnName, current),
            (std::vector<std::string>{"4=Aux Sends (4)", "5=Band Up (5)", "7=Vox && Keys (7)"}));
  EXPECT_EQ(current, 2);
  // An entry whose subcue is unknown is offered every subcue, none current.
  EXPECT_EQ(choicesFor(2, Table::kColumnId, current).size(), 4u);
  EXPECT_EQ(current, -1);
}

TEST_F(SubcueEntryTableFixture, ChoosingASubcueByNameSetsTheEntrysSubcue) {
  ShowCue(3, {{1, 5}}, kSubcues);
  gateway_.writes.clear();
  table_->ApplyCellText(1, table_->GetRowOfId(1), Table::kColumnName, "7");
  ASSERT_EQ(gateway_.writes.size(), 1u);
  EXPECT_EQ(gateway_.writes[0].path, "default/cues/3/I1");
  OrvSubcueEntry sent;
  ASSERT_EQ(sent.SetFromMessage(*gateway_.writes[0].data), 0);
  EXPECT_EQ(sent.GetSubcueID(), 7);
}

TEST_F(SubcueEntryTableFixture, SortingBySubcueColumnsPutsMissingSubcuesFirst) {
  ShowCue(3, {{1, 5}, {2, 6}, {3, 99}, {4, 7}}, kSubcues);
  ASSERT_EQ(table_->SortBy(Table::kColumnName, true), 0);
  EXPECT_EQ(table_->GetRowIds(), (std::vector<int32_t>{3, 1, 2, 4}));
  ASSERT_EQ(table_->SortBy(Table::kColumnRefs, true), 0);
  EXPECT_EQ(table_->GetRowIds(), (std::vector<int32_t>{3, 2, 1, 4}));
  ASSERT_EQ(table_->SortBy(Table::kColumnId, false), 0);
  EXPECT_EQ(table_->GetRowIds(), (std::vector<int32_t>{3, 4, 2, 1}));
  const QString probe("band up");
  EXPECT_EQ(table_->CompareItems(1, table_->FindRowItem(1), 2, table_->FindRowItem(2), Table::kColumnName, &probe), 0);
}

TEST_F(SubcueEntryTableFixture, ContextMenuItemsAndShortcuts) {
  std::vector<std::string> items;
  for (QAction* a : menu_->actions()) {
    items.push_back(a->isSeparator() ? "-" : a->text().toStdString() + " " + a->shortcut().toString().toStdString());
  }
  EXPECT_EQ(items, (std::vector<std::string>{"&Recall Subcue Entry Ctrl+R", "&Instant Recall Subcue Entry Ctrl+T", "-",
                                             "&New Subcue Entry ", "&Duplicate Subcue Entry ", "-",
                                             "&Delete Subcue Entry ", "-", "&Capture Differences Ctrl+I",
                                             "&Update Subcues Ctrl+U"}));
  Make(true);
  std::vector<std::string> limited;
  for (QAction* a : menu_->actions()) limited.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  EXPECT_EQ(limited, (std::vector<std::string>{"&Recall Subcue Entry", "&Instant Recall Subcue Entry", "-"}));
}

TEST_F(SubcueEntryTableFixture, MenuStatesFollowEachSelectedSubcuesPrivileges) {
  ShowCue(3, {{1, 5}, {2, 6}, {3, -1}}, kSubcues);
  struct Case {
    const char* name;
    int32_t refusedPrivilege;
    int32_t refusedSubcue;
    bool capture, update, recall;
  } cases[] = {
      {"all granted", -1, -1, true, true, true},
      {"no edit of subcue 6", 24, 6, true, false, true},
      {"no recall of subcue 5", 23, 5, true, true, false},
      {"no recall of a subcue not selected", 23, 7, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_.SetPermits([c](int32_t privilege, int32_t index) {
      return !(privilege == c.refusedPrivilege && index == c.refusedSubcue);
    });
    Select({1, 2, 3});
    EXPECT_EQ(MenuItem(Table::kMenuCaptureDiffs)->isEnabled(), c.capture);
    EXPECT_EQ(MenuItem(Table::kMenuUpdate)->isEnabled(), c.update);
    EXPECT_EQ(MenuItem(Table::kMenuRecall)->isEnabled(), c.recall);
    EXPECT_EQ(MenuItem(Table::kMenuInstantRecall)->isEnabled(), c.recall);
  }
  Select({});
  EXPECT_FALSE(MenuItem(Table::kMenuCaptureDiffs)->isEnabled());
  EXPECT_FALSE(MenuItem(Table::kMenuRecall)->isEnabled());
}

TEST_F(SubcueEntryTableFixture, RecallSendsTheEntriesPathsOnlyWithEverySubcuesGrant) {
  ShowCue(3, {{1, 5}, {2, 6}}, kSubcues);
  Select({1, 2});
  gateway_.messages.clear();
  table_->InstantRecallItemRequested();
  ASSERT_EQ(gateway_.messages.size(), 1u);
  const MessageRef& sent = gateway_.messages[0];
  EXPECT_EQ(sent->what, MakeTypeCode("CueG"));
  String first, second;
  bool nodelay = false;
  EXPECT_EQ(sent->ReadString("!SnKy", 0, first), 0);
  EXPECT_EQ(sent->ReadString("!SnKy", 1, second), 0);
  EXPECT_EQ(sent->ReadBool("nodelay", 0, nodelay), 0);
  EXPECT_EQ(std::string(first.Cstr()), "default/cues/3/I1");
  EXPECT_EQ(std::string(second.Cstr()), "default/cues/3/I2");
  EXPECT_TRUE(nodelay);
  gateway_.SetPermits([](int32_t privilege, int32_t index) { return !(privilege == 23 && index == 6); });
  gateway_.messages.clear();
  table_->RecallItemRequested();
  EXPECT_TRUE(gateway_.messages.empty());
}

TEST_F(SubcueEntryTableFixture, OnlyADoubleClickOnTheIdRecalls) {
  ShowCue(3, {{1, 5}}, kSubcues);
  table_->show();
  Select({1});
  auto doubleClick = [&](int32_t column) {
    const QRect cell = table_->visualRect(table_->GetModel()->index(table_->GetRowOfId(1), column));
    QTest::mouseDClick(table_->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  };
  gateway_.messages.clear();
  doubleClick(Table::kColumnName);  // opens the editor, never recalls
  EXPECT_TRUE(gateway_.messages.empty());
  table_->TerminateCurrentCellEdit(false);
  gateway_.SetPermits([](int32_t privilege, int32_t) { return privilege != kDoubleClickRecallPrivilege; });
  doubleClick(Table::kColumnId);
  EXPECT_TRUE(gateway_.messages.empty());
  gateway_.SetPermits([](int32_t, int32_t) { return true; });
  doubleClick(Table::kColumnId);
  ASSERT_EQ(gateway_.messages.size(), 1u);
  EXPECT_EQ(gateway_.messages[0]->what, MakeTypeCode("CueG"));
}

TEST_F(SubcueEntryTableFixture, NoOrSeveralCuesShowNothing) {
  ShowCue(3, {{1, 5}}, kSubcues);
  QSignalSpy changed(table_.get(), &Table::CueIDChanged);
  OrvTableSelection two;
  ASSERT_EQ(two.PutValue(3, nullptr), 0);
  ASSERT_EQ(two.PutValue(4, nullptr), 0);
  table_->CueIDsChanged(two);
  table_->CueIDsChanged(OrvTableSelection());
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toInt(), -1);
  EXPECT_EQ(table_->GetNumRows(), 0);
  String path;
  table_->GetSubscriptionPath(path);
  EXPECT_EQ(path.Length(), 0u);
  EXPECT_EQ(table_->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Disabled, QPalette::Base));
  OrvTableSelection one;
  ASSERT_EQ(one.PutValue(4, nullptr), 0);
  table_->CueIDsChanged(one);
  EXPECT_EQ(table_->GetCueID(), 4);
  table_->GetSubscriptionPath(path);
  EXPECT_EQ(std::string(path.Cstr()), "default/cues/4/*");
  EXPECT_EQ(table_->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Active, QPalette::Base));
}

TEST_F(SubcueEntryTableFixture, TheSelectionReturnsToTheSameSubcueTypeInTheNextCue) {
  ShowCue(3, {{1, 5}, {2, 6}}, kSubcues);
  Select({2});  // a sync map
  ShowCue(4, {{7, 5}, {8, 7}, {9, 6}, {10, 6}}, kSubcues);
  OrvTableSelection selection;
  table_->GetSelectedItems(selection);
  ASSERT_EQ(selection.GetNumItems(), 1u);
  EXPECT_EQ(*selection.GetFirstKey(), 9);
}

TEST_F(SubcueEntryTableFixture, AClickBeforeTheRowsArriveCancelsTheReturn) {
  ShowCue(3, {{1, 5}, {2, 6}}, kSubcues);
  Select({2});
  table_->SetCueID(4);
  table_->NodeUpdatesBegin();
  table_->NodeDataUpdated(String("default/cues/4/I7"), EntryMessage({7, 5}));
  table_->NodeUpdatesDone();
  Select({7});  // the user's click
  QSignalSpy selected(table_.get(), &OrvTableWidget::SelectedIDsChanged);
  ASSERT_TRUE(selected.wait(5000));
  table_->NodeUpdatesBegin();
  table_->NodeDataUpdated(String("default/cues/4/9"), EntryMessage({9, 6}));
  table_->NodeUpdatesDone();
  OrvTableSelection selection;
  table_->GetSelectedItems(selection);
  ASSERT_EQ(selection.GetNumItems(), 1u);
  EXPECT_EQ(*selection.GetFirstKey(), 7);
}

TEST_F(SubcueEntryTableFixture, SubcuesDroppedFromTheLibraryBecomeEntries) {
  ShowCue(3, {{1, 5}}, kSubcues);
  Hashtable<int32_t, MessageRef> items;
  for (int32_t id : {6, 7}) {
    MessageRef archive = GetMessageFromPool();
    ASSERT_EQ(archive->AppendMessage("data", HeaderMessage(kSubcues[size_t(id - 5)])), 0);
    ASSERT_EQ(items.PutValue(id, archive), 0);
  }
  gateway_.writes.clear();
  table_->InsertOrReorderItems(0, String("default/subcues/"), items, false, false);
  ASSERT_EQ(gateway_.writes.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(gateway_.writes[i].path, "default/cues/3/");
    EXPECT_EQ(gateway_.writes[i].flags, 0u);  // a new child of the cue
    OrvSubcueEntry entry;
    ASSERT_EQ(entry.SetFromMessage(*gateway_.writes[i].data), 0);
    EXPECT_EQ(entry.GetSubcueID(), int32_t(6 + i));
  }
  // No cue shown: nothing is inserted.
  table_->SetCueID(-1);
  gateway_.writes.clear();
  table_->InsertOrReorderItems(0, String("default/subcues/"), items, false, false);
  EXPECT_TRUE(gateway_.writes.empty());
}

TEST_F(SubcueEntryTableFixture, EditMenuOffersUniquifyShareifyAndFilterWithDelete) {
  ShowCue(3, {{1, 5}}, kSubcues);
  Select({1});
  uint32_t selected = 0, marked = 0;
  const uint32_t flags = table_->GetEditOperationFlags(selected, marked);
  ASSERT_NE(flags & 4u, 0u);
  EXPECT_EQ(flags & 0x7000u, 0x7000u);
}

}  // namespace
}  // namespace msgkit::entrytest
