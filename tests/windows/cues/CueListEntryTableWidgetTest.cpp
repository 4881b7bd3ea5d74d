// CueListEntryTableWidgetTest.cpp — the cue-list entry table's columns, parsing, choices, recall, time adjustment, drops and channel drags on a recording gateway.
#include "windows/cues/CueListEntryTableWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvSubcueEntry.h"
#include "editors/EditorTestSupport.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/SelectFilterDialog.h"
#include "windows/cues/CueLibraryTableWidget.h"

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using Table = CueListEntryTableWidget;

// Packs one cue-list entry into the archive form that NodeDataUpdated takes. The checks here are
// EXPECT and not ASSERT because a gtest ASSERT returns without a value and so cannot be used in a
// function that returns one.
MessageRef ListEntryArchive(int32_t cueId, int32_t trigger, uint32_t frames, int32_t autoFollow, uint32_t waitMillis,
                        bool locked = false) {
  OrvCueEntry entry;
  entry.SetCueID(cueId);
  entry.SetTriggerMode(trigger);
  entry.SetTimeStampFrames(frames);
  // The value is an entry id, not a row: 12 is displayed as row index "2". The two negative values
  // used here are -1, shown as blank, and -2, shown as "Next".
  entry.SetAutoFollowID(autoFollow);
  entry.SetAutoFollowDelayMillis(waitMillis);
  entry.SetLocked(locked);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(entry.SaveToMessage(*message), 0);
  return message;
}

// Packs one cue. In the channel text, the number before each colon is the slot, with 256 slots to
// a unit: 1 is unit 0 channel 1, and 256 is unit 1 channel 0. The drag tests depend on these
// positions.
MessageRef ListCueArchive(const char* name, bool overlap, int32_t useCount, const char* channels, bool locked = false) {
  OrvCue cue;
  cue.SetName(name);
  cue.SetFlags(overlap ? OrvCue::kFlagOverlap : 0);
  cue.SetChannelAssignments(channels);
  cue.SetLocked(locked);
  cue.SetComment("note");
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(cue.SaveToMessage(*message), 0);
  // The use count is not set through OrvCue but added to the archive as a field of its own. A
  // count of 0 leaves the field out, which lets the "Bows" cue check that the Refs column then
  // shows "0".
  if (useCount != 0) EXPECT_EQ(message->AppendInt32("o_uc", useCount), 0);
  return message;
}

// Collects the repeated "!SnKy" strings in their stored order. The first failed read ends the
// loop, so a message without the field gives an empty vector.
std::vector<std::string> RecallPaths(const Message& m) {
  std::vector<std::string> out;
  String path;
  for (uint32_t i = 0; m.ReadString("!SnKy", i, path) == 0; ++i) out.emplace_back(path.Cstr());
  return out;
}

/// Cue list 4 with entries 10..14 (rows 0..4); cues 1 "Intro", 2 "Verse", 3 "Bows"
/// (locked); entry 13 plays cue 9, which the table does not know, and entry 14 is locked.
class CueListEntryTableFixture : public ::testing::Test {
 protected:
  // Builds the table in the order a session would: application, widget, connection, cue list, then
  // node data. The cue list has to be chosen before its entries arrive, since their paths sit
  // below default/cuelists/4.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    table_ = std::make_unique<Table>(&gateway_, nullptr, &host_, false, nullptr);
    table_->resize(1200, 300);
    table_->InitializeTable();
    gateway_.SetConnected(true);
    table_->SetCueListID(4);
    MessageRef root = GetMessageFromPool();
    ASSERT_EQ(root->AppendInt64("serverid", 77), 0);
    // The updates are delivered as one batch, and the row count is checked only after
    // NodeUpdatesDone closes it.
    table_->NodeUpdatesBegin();
    table_->NodeDataUpdated("default", root);
    table_->NodeDataUpdated("default/cues/1", ListCueArchive("Intro", true, 3, ",0:1,1:1"));
    table_->NodeDataUpdated("default/cues/2", ListCueArchive("Verse & Chorus", false, 12, ",256:1,256:1"));
    table_->NodeDataUpdated("default/cues/3", ListCueArchive("Bows", true, 0, "", true));
    const std::vector<MessageRef> entries = {
        ListEntryArchive(1, 0, 0, -1, 1000),      ListEntryArchive(2, 2, 111694, -2, 1500),
        ListEntryArchive(3, 3, 30, 12, 0),        ListEntryArchive(9, 1, 0, -1, 500),
        ListEntryArchive(1, 7, 90, 99, 1200, true),
    };
    // Each entry is announced in the index at position i before its data follows. The digits of
    // the name give the entry id, so "I12" becomes id 12 at row 2. Tests use both numbers, ids for
    // selections and rows for cells.
    for (int32_t i = 0; i < int32_t(entries.size()); ++i) {
      const std::string name = "I" + std::to_string(10 + i);
      table_->IndexEntryInserted("default/cuelists/4", i, name.c_str());
      table_->NodeDataUpdated(("default/cuelists/4/" + name).c_str(), entries[size_t(i)]);
    }
    table_->NodeUpdatesDone();
    ASSERT_EQ(table_->GetNumRows(), 5);
    // Unit 0 gets four channels and unit 1 gets two, six slots in all. SlotX has this layout built
    // in, so the two must be changed together.
    table_->GetPainter().SetChannelsPerUnit({{0, 4}, {1, 2}});
    table_->GetPainter().MeasureCellWidth(table_->font());
    // Drops the traffic caused by the setup, so that a test can count calls, writes and messages
    // from zero.
    Reset();
  }

  // Forgets the recorded traffic but keeps the permission callback; the recall test relies on this
  // when it resets after denying a privilege.
  void Reset() {
    gateway_.Clear();
    gateway_.writes.clear();
    gateway_.titles.clear();
  }
  std::string Cell(int32_t row, int32_t column) const {
    return table_->GetModel()->data(table_->GetModel()->index(row, column), Qt::DisplayRole).toString().toStdString();
  }
  // Replaces the selection with the given entry ids, which are not row numbers. The ASSERTs end
  // only this helper on failure, and the calling test goes on.
  void Select(std::initializer_list<int32_t> entryIds) {
    OrvTableSelection selection;
    for (int32_t id : entryIds) ASSERT_EQ(selection.PutValue(id, table_->FindRowItem(id)), 0);
    ASSERT_EQ(table_->SelectIds(selection, false), 0);
  }
  /// The entry the last write to `path` carried.
  OrvCueEntry Written(const std::string& path) const {
    // Later matches overwrite earlier ones, so the last write wins. If nothing was written to the
    // path, the entry comes back as constructed and no failure is raised, so a test that must
    // prove a write took place should also look at WritePaths.
    OrvCueEntry entry;
    for (const auto& w : gateway_.writes) {
      if (w.path == path) EXPECT_EQ(entry.SetFromMessage(*w.data), 0);
    }
    return entry;
  }
  // Keeps the sending order and any duplicates, so a comparison also proves that no extra write
  // was made.
  std::vector<std::string> WritePaths() const {
    std::vector<std::string> out;
    for (const auto& w : gateway_.writes) out.push_back(w.path);
    return out;
  }
  // Gives the dialog opened last, or null when there is none or when the object is no longer an
  // OrvInputDialog.
  OrvInputDialog* LastTimeDialog() const {
    return table_->GetTimeDialogs().empty() ? nullptr
                                            : qobject_cast<OrvInputDialog*>(table_->GetTimeDialogs().back().data());
  }
  // Gives the x of the middle of a channel's slot, half a cell away from its neighbours. Unit 1
  // starts after the four slots of unit 0, so SlotX(1, 1) is 5 * width + width / 2. It is only
  // meant for units 0 and 1.
  int32_t SlotX(int32_t unit, int32_t channel) const {
    const int32_t width = table_->GetPainter().GetCellWidth();
    return ((unit == 0 ? 0 : 4) + channel) * width + width / 2;
  }

  // The gateways are declared before the table because members are destroyed in reverse order: the
  // table, which was given pointers to both, goes first.
  edtest::EditorAutomationGateway gateway_;
  edtest::EditorAutomationGateway host_;
  std::unique_ptr<Table> table_;
};

// Compares the displayed text of the five fixture rows with literals, covering a known cue, a
// missing cue, an unknown trigger and a follow target that is no row.
TEST_F(CueListEntryTableFixture, ColumnsShowEntryAndCueFields) {
  const char* titles[] = {"Index",   "Trigger",     "Time",        "Cue ID",       "Cue Name",
                          "Overlap", "Auto Follow", "Wait",        "Refs",         "Cue Comment",
                          "Cue Created", "Cue Modified", "Enabled", "Locked", "Reelix Channel Assignments"};
  for (int32_t c = 0; c < Table::kNumColumns; ++c) {
    QString title;
    table_->GetColumnTitle(title, c);
    EXPECT_EQ(title.toStdString(), titles[c]) << c;
    EXPECT_FALSE(table_->IsColumnSortable(c)) << c;
  }
  // Times count 30 frames to the second: 01:02:03:04 is 3723 * 30 + 4 = 111694. Row 4 holds 90
  // frames but shows no time, because its trigger is neither of the two time code modes.
  struct Row {
    int32_t row;
    std::vector<std::string> cells;  // columns 0..9
  } rows[] = {
      {0, {"0", "Manual", "", "1", "Intro", "Yes", "", "1.00s", "3", "note"}},
      {1, {"1", "TC-Fwd ONLY", "01:02:03:04", "2", "Verse & Chorus", "No", "Next", "1.50s", "12", "note"}},
      {2, {"2", "Time Code", "00:00:01:00", "3", "Bows", "Yes", "2", "0.00s", "0", "note"}},
      {3, {"3", "Auto Follow", "", "9", "--", "--", "", "0.50s", "--", "--"}},
      {4, {"4", "???", "", "1", "Intro", "Yes", "", "1.20s", "3", "note"}},  // target 99 is no row
  };
  for (const Row& r : rows) {
    for (int32_t c = 0; c < 10; ++c) EXPECT_EQ(Cell(r.row, c), r.cells[size_t(c)]) << "row " << r.row << " col " << c;
  }
  // These three start hidden, yet the model still answers for them, so their text can be checked
  // without showing them. Row 3 gives "--" since its cue 9 is unknown.
  for (int32_t c : {Table::kColumnCreated, Table::kColumnModified, Table::kColumnChannels}) {
    EXPECT_EQ(Cell(3, c), "--") << c;
    EXPECT_TRUE(table_->isColumnHidden(c)) << c;
  }
  EXPECT_EQ(Cell(1, Table::kColumnChannels), ",256:1,256:1");
  EXPECT_EQ(Cell(4, Table::kColumnLocked), "Locked");
  // The header keeps the list's order.
  EXPECT_EQ(table_->SortBy(Table::kColumnCueName, true), -1);
  // The refused sort must also leave the rows alone, as their order is the playing order of the
  // list.
  EXPECT_EQ(table_->GetRowIds(), (std::vector<int32_t>{10, 11, 12, 13, 14}));
}

// Uses a table of its own instead of the fixture, because the fixture has already chosen a cue
// list and the state before that is what matters here.
TEST(CueListEntryTableTest, WithoutACueListNothingIsSubscribedAndTheBackgroundIsDisabled) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  edtest::EditorAutomationGateway gateway;
  Table table(&gateway, nullptr, nullptr, false, nullptr);
  table.InitializeTable();
  gateway.SetConnected(true);
  // The disabled base colour is read from the application palette rather than written as a
  // literal, so the check holds under whatever style the test runs with.
  const QColor disabled = QApplication::palette().color(QPalette::Disabled, QPalette::Base);
  EXPECT_EQ(table.palette().color(QPalette::Base), disabled);
  String path;
  table.GetSubscriptionPath(path);
  // An empty path means there is nothing to subscribe to, even though the gateway is already
  // connected.
  EXPECT_EQ(path.Length(), 0u);
  std::vector<int32_t> changes;
  QObject::connect(&table, &Table::CueListIDChanged, [&changes](int32_t id) { changes.push_back(id); });
  table.SetCueListID(5);
  EXPECT_EQ(gateway.CallsStartingWith("Subscribe default/cuelists/5").size(), 2u);  // the entries and the index
  EXPECT_NE(table.palette().color(QPalette::Base), disabled);
  // Setting the same id again must not emit the signal: three calls are made after the connect,
  // but only 5 and -1 are recorded.
  table.SetCueListID(5);
  table.SetCueListID(-1);
  EXPECT_EQ(changes, (std::vector<int32_t>{5, -1}));
  EXPECT_EQ(table.palette().color(QPalette::Base), disabled);
  EXPECT_EQ(table.GetNumRows(), 0);
}

// Feeds typed text straight to SetCellFromText, without a row or a gateway write, and reads back
// the one field that the column controls.
TEST_F(CueListEntryTableFixture, TypedTextsReadIntoTheEntry) {
  // Unreadable text mostly falls back to a neutral value instead of failing: trigger 0, wait 0,
  // cue id -1, follow -1. A typed follow number is a row index, so "2" is stored as entry id 12,
  // while "5" is past the last row. Waits are typed in seconds and stored in milliseconds. Cue ids
  // take the leading digits, and 2147483648, one above the int32 maximum, gives -1.
  struct Case {
    int32_t column;
    const char* text;
    int32_t expected;
  } cases[] = {
      {Table::kColumnTrigger, "tc", 2},          {Table::kColumnTrigger, "fwd", 2},
      {Table::kColumnTrigger, "Auto Follow", 2}, {Table::kColumnTrigger, "time", 3},
      {Table::kColumnTrigger, "manual", 0},      {Table::kColumnTrigger, "x", 0},
      {Table::kColumnAutoFollow, "none", -2},    {Table::kColumnAutoFollow, "N", -2},
      {Table::kColumnAutoFollow, "2", 12},       {Table::kColumnAutoFollow, "5", -1},
      {Table::kColumnAutoFollow, "", -1},        {Table::kColumnAutoFollow, "99999999999", -1},
      {Table::kColumnWait, "1.5", 1500},         {Table::kColumnWait, "2.25s", 2250},
      {Table::kColumnWait, "junk", 0},           {Table::kColumnWait, "-3", 0},
      {Table::kColumnCueId, " 42x", 42},         {Table::kColumnCueId, "a1", -1},
      {Table::kColumnCueId, "", -1},             {Table::kColumnCueId, "2147483648", -1},
      {Table::kColumnCueId, "2147483647", 2147483647},
      {Table::kColumnTime, "01:02:03:04", 111694},
  };
  for (const Case& c : cases) {
    // A new entry for each case, so that a value left by the case before cannot make this one
    // pass.
    OrvCueEntry entry;
    ASSERT_EQ(table_->SetCellFromText(c.column, entry, c.text), 0) << c.column << " " << c.text;
    int32_t got = 0;
    switch (c.column) {
      case Table::kColumnTrigger: got = entry.GetTriggerMode(); break;
      case Table::kColumnAutoFollow: got = entry.GetAutoFollowID(); break;
      case Table::kColumnWait: got = int32_t(entry.GetAutoFollowDelayMillis()); break;
      case Table::kColumnCueId: got = entry.GetCueID(); break;
      default: got = int32_t(entry.GetTimeStampFrames()); break;
    }
    EXPECT_EQ(got, c.expected) << c.column << " \"" << c.text << "\"";
  }
  // An empty or unreadable time is refused: nothing would be sent.
  OrvCueEntry entry;
  // 77 is a marker: if it is still there after the three refused texts, a refusal has not touched
  // the entry.
  entry.SetTimeStampFrames(77);
  EXPECT_EQ(table_->SetCellFromText(Table::kColumnTime, entry, ""), -1);
  EXPECT_EQ(table_->SetCellFromText(Table::kColumnTime, entry, "  "), -1);
  EXPECT_EQ(table_->SetCellFromText(Table::kColumnTime, entry, "noon"), -1);
  EXPECT_EQ(entry.GetTimeStampFrames(), 77u);
  // Refs is a count the user cannot type, so the column refuses text that would otherwise be a
  // valid number.
  EXPECT_EQ(table_->SetCellFromText(Table::kColumnRefs, entry, "5"), -1);
}

// Name, overlap and comment cells show the cue behind the entry, so whether they can be edited
// depends on that cue being present, unlocked and permitted.
TEST_F(CueListEntryTableFixture, CueColumnsEditOnlyAKnownUnlockedCueWithThePrivilege) {
  EXPECT_TRUE(table_->IsCellEditable(0, Table::kColumnCueName));
  EXPECT_FALSE(table_->IsCellEditable(2, Table::kColumnCueName)) << "cue 3 is locked";
  EXPECT_FALSE(table_->IsCellEditable(3, Table::kColumnComment)) << "cue 9 is missing";
  // Row 0 plays a known, unlocked cue, so here the refusal comes from the column itself.
  for (int32_t c : {Table::kColumnIndex, Table::kColumnRefs, Table::kColumnCreated, Table::kColumnChannels}) {
    EXPECT_FALSE(table_->IsCellEditable(0, c)) << c;
  }
  // The denial names cue id 1, not entry id 10. The check below therefore also proves that the
  // permission is asked for the cue that the row plays.
  gateway_.permits = [](int32_t privilege, int32_t id) { return !(privilege == 25 && id == 1); };
  EXPECT_FALSE(table_->IsCellEditable(0, Table::kColumnOverlap));
}

// Follows an edit of a cue cell through its whole course: the write goes to the cue's node, the
// entry counts as pending, the old text stays, and the server's update brings the new text and
// clears the count.
TEST_F(CueListEntryTableFixture, CueNameEditWritesTheCueAndTheRowWaitsForItsUpdate) {
  table_->SetCellText(0, Table::kColumnCueName, "Opening");
  ASSERT_EQ(gateway_.writes.size(), 1u);
  EXPECT_EQ(gateway_.writes[0].path, "default/cues/1");
  EXPECT_EQ(gateway_.writes[0].batchTitle, "Modify Cue");
  OrvCue cue;
  ASSERT_EQ(cue.SetFromMessage(*gateway_.writes[0].data), 0);
  EXPECT_EQ(cue.GetName(), String("Opening"));
  // The write carries the complete cue, so fields that were not edited must be in it too;
  // otherwise a rename would wipe the channel assignments.
  EXPECT_EQ(cue.GetChannelAssignments(), String(",0:1,1:1"));
  // Pending edits are counted under the entry id 10, although the write went to cue 1.
  EXPECT_EQ(table_->GetPendingEdits(10), 1);
  EXPECT_EQ(Cell(0, Table::kColumnCueName), "Intro") << "nothing changes before the server answers";

  table_->SetCellText(0, Table::kColumnOverlap, "no");
  ASSERT_EQ(cue.SetFromMessage(*gateway_.writes[1].data), 0);
  EXPECT_FALSE(cue.IsOverlap());

  // A single update settles the row, even though two edits, the name and the overlap, have been
  // sent by now.
  gateway_.DeliverNode("default/cues/1", ListCueArchive("Opening", true, 3, ""));
  EXPECT_EQ(table_->GetPendingEdits(10), 0);
  EXPECT_EQ(Cell(0, Table::kColumnCueName), "Opening");
  // Entry 14 plays cue 1 as well, so one cue update has to refresh both rows.
  EXPECT_EQ(Cell(4, Table::kColumnCueName), "Opening");

  Reset();
  // Makes the gateway report failure for writes. An edit that was not accepted will never be
  // answered, so the row must not be left waiting for it.
  gateway_.results["Set"] = -1;  // refused: nothing waits
  table_->SetCellText(0, Table::kColumnComment, "x");
  EXPECT_EQ(table_->GetPendingEdits(10), 0);
  table_->SetCellText(3, Table::kColumnCueName, "y");  // its cue is missing
  // The one recorded write is the refused comment edit; the edit on row 3 adds none, because there
  // is no cue to write to.
  EXPECT_EQ(gateway_.writes.size(), 1u);
}

// Checks the keys, texts and preselected item of each pop-up list. Items are written as
// "key=text", where the key is what is applied and the text is what the user sees.
TEST_F(CueListEntryTableFixture, ChoiceLists) {
  OrvTableSelection one;
  auto choices = [&](int32_t entryId, int32_t column, int32_t& current) {
    one.Clear();
    EXPECT_EQ(one.PutValue(entryId, table_->FindRowItem(entryId)), 0);
    std::vector<std::pair<String, QString>> list;
    EXPECT_EQ(table_->GetCellChoices(one, column, list, current, QPoint()), 0) << column;
    std::vector<std::string> texts;
    for (const auto& [key, text] : list) texts.push_back(std::string(key.Cstr()) + "=" + text.toStdString());
    return texts;
  };
  // Starts at a value that no check below expects, so a call that leaves it unset is noticed.
  int32_t current = -2;
  const std::vector<std::string> trigger = {"Manual=Manual", "Forward=TC-Fwd ONLY", "Time Code=Time Code"};
  EXPECT_EQ(choices(13, Table::kColumnTrigger, current), trigger);
  EXPECT_EQ(current, 0) << "auto follow shows as the first item";
  (void)choices(12, Table::kColumnTrigger, current);
  EXPECT_EQ(current, 2);
  // In the Cue ID column the list runs by id, while the Cue Name column below lists the same cues
  // by name. The ampersand is doubled because Qt menus take a single one as the mark of a shortcut
  // key.
  EXPECT_EQ(choices(10, Table::kColumnCueId, current),
            (std::vector<std::string>{"1=1. Intro", "2=2. Verse && Chorus", "3=3. Bows"}));
  EXPECT_EQ(current, 0);
  // Sorted by name, cue 2 comes last, which is why the current index for entry 11 is 2 and not 1.
  EXPECT_EQ(choices(11, Table::kColumnCueName, current),
            (std::vector<std::string>{"3=Bows (3)", "1=Intro (1)", "2=Verse && Chorus (2)"}));
  EXPECT_EQ(current, 2);
  // "None" has an empty key, and empty text is what the parser reads as -1. The numbers after
  // "Next" are row indexes.
  EXPECT_EQ(choices(11, Table::kColumnAutoFollow, current),
            (std::vector<std::string>{"=None", "Next=Next", "0=0", "1=1", "2=2", "3=3", "4=4"}));
  EXPECT_EQ(current, 1);
  (void)choices(12, Table::kColumnAutoFollow, current);
  // Entry 12 follows itself at row 2; "None" and "Next" come first, so its item is at 2 + 2 = 4.
  EXPECT_EQ(current, 4);
  const std::vector<std::string> wait = choices(11, Table::kColumnWait, current);
  // The list is 0.0 and 0.1, then steps of half a second from 0.5 to 10.0: 2 + 20 = 22 items. 1500
  // ms is the fifth, at index 4.
  ASSERT_EQ(wait.size(), 22u);
  EXPECT_EQ(wait[0], "0.0s=0.0s");
  EXPECT_EQ(wait[1], "0.1s=0.1s");
  EXPECT_EQ(wait[2], "0.5s=0.5s");
  EXPECT_EQ(wait[21], "10.0s=10.0s");
  EXPECT_EQ(current, 4) << "1500 ms";
  (void)choices(14, Table::kColumnWait, current);
  EXPECT_EQ(current, -1) << "1200 ms is no item";
  const std::vector<std::string> time = choices(10, Table::kColumnTime, current);
  ASSERT_EQ(time.size(), 3u);
  // A search from position 0 that returns 0 is a prefix test, so only the start of the item's text
  // is fixed here.
  EXPECT_EQ(time[0].rfind("forward=Move Time Forward", 0), 0u);
  EXPECT_EQ(time[2].rfind("=Set Time", 0), 0u);
  std::vector<std::pair<String, QString>> none;
  // The selection still holds entry 10 from the last call of the lambda, so it is the Index column
  // that has no choices.
  EXPECT_EQ(table_->GetCellChoices(one, Table::kColumnIndex, none, current, QPoint()), -1);
  one.Clear();
  ASSERT_EQ(one.PutValue(13, table_->FindRowItem(13)), 0);
  EXPECT_EQ(table_->GetCellChoices(one, Table::kColumnOverlap, none, current, QPoint()), -1) << "no cue";
}

// The same column has two meanings: typed text renames the cue, as the edit test above shows,
// while a picked item carries a cue id as its key and changes which cue the entry plays.
TEST_F(CueListEntryTableFixture, ChoosingACueByNameStoresItsId) {
  table_->ApplyCellText(10, 0, Table::kColumnCueName, "2");
  EXPECT_EQ(Written("default/cuelists/4/I10").GetCueID(), 2);
  EXPECT_EQ(gateway_.writes.size(), 1u) << "the cue itself is not touched";
}

// Plain and instant recall send the same message type and the same paths, and differ only in the
// "nodelay" flag. Both go out as messages and not as node writes, so there is nothing to undo.
TEST_F(CueListEntryTableFixture, RecallSendsOnePathPerSelectedEntry) {
  Select({11, 13});
  table_->RecallItemRequested();
  table_->InstantRecallItemRequested();
  ASSERT_EQ(gateway_.messages.size(), 2u);
  for (const MessageRef& m : gateway_.messages) {
    EXPECT_EQ(m->what, MakeTypeCode("CueG"));
    EXPECT_EQ(RecallPaths(*m), (std::vector<std::string>{"default/cuelists/4/I11", "default/cuelists/4/I13"}));
    EXPECT_FALSE(m->HasField("clplayerid"));
  }
  EXPECT_FALSE(gateway_.messages[0]->HasField("nodelay"));
  bool instant = false;
  EXPECT_EQ(gateway_.messages[1]->ReadBool("nodelay", instant), 0);
  EXPECT_TRUE(instant);
  EXPECT_TRUE(gateway_.titles.empty()) << "no undo batch";

  // Cue 9 may not be recalled: nothing is sent and the menu items are off.
  QMenu* menu = table_->CreateContextMenu();
  gateway_.SetPermits([](int32_t privilege, int32_t id) { return !(privilege == 22 && id == 9); });
  Reset();
  table_->RecallItemRequested();
  // One denied cue blocks the whole recall: entry 11 alone would be allowed, but it is selected
  // together with entry 13, which plays cue 9.
  EXPECT_TRUE(gateway_.messages.empty());
  std::vector<bool> enabled;
  // Separators are skipped so that positions match the commands; the two recall items come first
  // and are the only ones turned off.
  for (QAction* a : menu->actions()) if (!a->isSeparator()) enabled.push_back(a->isEnabled());
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, true, true, true}));
  Select({11});
  // With entry 13 out of the selection no denied cue is left, so the recall item must come back
  // on, even though the denial itself is still in force.
  table_->CallUpdateTableState();
  EXPECT_TRUE(menu->actions()[0]->isEnabled());
}

// Three double clicks with one entry selected: on a wrong column, on the index without the
// privilege, and on the index with it. Only the last may send a recall, since an accidental one
// would change the running show.
TEST_F(CueListEntryTableFixture, OnlyADoubleClickOnTheIndexRecalls) {
  Select({10});
  EXPECT_FALSE(table_->DoubleClicked(0, Table::kColumnCueName, 1));
  EXPECT_TRUE(gateway_.messages.empty());
  gateway_.permits = [](int32_t privilege, int32_t) { return privilege != kDoubleClickRecallPrivilege; };
  (void)table_->DoubleClicked(0, Table::kColumnIndex, 1);
  EXPECT_TRUE(gateway_.messages.empty());
  gateway_.permits = [](int32_t, int32_t) { return true; };
  EXPECT_TRUE(table_->DoubleClicked(0, Table::kColumnIndex, 1));
  EXPECT_EQ(gateway_.messages.size(), 1u);
}

// The second table shares the gateway and the cue list but is built with the read-only argument
// set to true. The fixture's own table serves as the editable counterpart for the menu.
TEST_F(CueListEntryTableFixture, AReadOnlyTableOffersOnlyRecallAndTakesNoDrops) {
  Table readOnly(&gateway_, nullptr, nullptr, true, nullptr);
  readOnly.InitializeTable();
  readOnly.SetCueListID(4);
  std::vector<std::string> items;
  QMenu* menu = readOnly.CreateContextMenu();
  // The new table has no selection, so even the recall items it offers must be off after the state
  // is refreshed.
  readOnly.CallUpdateTableState();
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    items.push_back(a->text().toStdString());
    EXPECT_FALSE(a->isEnabled());
  }
  EXPECT_EQ(items, (std::vector<std::string>{"&Recall Cue Entry", "&Instant Recall Cue Entry"}));
  uint32_t selected = 0, marked = 0;
  EXPECT_EQ(readOnly.GetEditOperationFlags(selected, marked), 0u);
  // An editable table turns dropped cues into entries, so a read-only one has to turn this type
  // away.
  EXPECT_FALSE(readOnly.AcceptsTypeCode(MakeTypeCode("dbod"), "default/cues/"));

  std::vector<std::string> editable;
  for (QAction* a : table_->CreateContextMenu()->actions()) if (!a->isSeparator()) editable.push_back(a->text().toStdString());
  EXPECT_EQ(editable, (std::vector<std::string>{"&Recall Cue Entry", "&Instant Recall Cue Entry", "&New Cue Entry",
                                                "&Duplicate Cue Entry", "&Delete Cue Entry"}));
}

// Opens all three time dialogs before answering any. This shows that the direction belongs to each
// dialog and is not one shared setting that the last opened dialog would overwrite.
TEST_F(CueListEntryTableFixture, AdjustTimeValuesDialogsAskAndApplyTheirOwnDirection) {
  struct Case {
    const char* key;
    const char* prompt;
    const char* initial;
  } cases[] = {
      {"forward", "Please enter the time value to add to the selected entries.", "00:00:00:00"},
      {"backward", "Please enter the time value to subtract from the selected entries.", "00:00:00:00"},
      {"", "Please enter the new time value for the selected entries.", "01:02:03:04"},
  };
  for (const Case& c : cases) {
    // The nonzero result says the choice has not been applied yet; the change waits for the
    // dialog's answer.
    EXPECT_NE(table_->BeginChoiceApply(1, Table::kColumnTime, c.key), 0) << c.key;
    OrvInputDialog* dialog = LastTimeDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Adjust Time Values");
    EXPECT_EQ(dialog->TextField()->text().toStdString(), c.initial) << c.key;
    bool found = false;
    for (QLabel* label : dialog->findChildren<QLabel*>()) found = found || label->text() == c.prompt;
    EXPECT_TRUE(found) << c.prompt;
  }
  EXPECT_TRUE(gateway_.writes.empty()) << "opening a dialog changes nothing";
  ASSERT_EQ(table_->GetTimeDialogs().size(), 3u);

  // Rows 0..2 selected: 0 at 0 frames, 1 at 111694, 2 at 30. Locked row 4 is never changed.
  Select({10, 11, 12, 14});
  // The dialogs are kept in the order they were opened, which here is forward, backward, set. They
  // were opened on row 1, which is in the selection, so an answer applies to the selected rows.
  auto* forward = qobject_cast<OrvInputDialog*>(table_->GetTimeDialogs()[0].data());
  auto* backward = qobject_cast<OrvInputDialog*>(table_->GetTimeDialogs()[1].data());
  // Answered in the other order: each dialog keeps its own direction.
  backward->TextField()->setText("00:00:00:40");
  // 1 is QDialog::Accepted. Ending the dialog this way runs the same path as its OK button.
  backward->done(1);
  ASSERT_EQ(gateway_.titles, (std::vector<std::string>{"Modify Cue Entry"}));
  // Three rows change under a single "Modify Cue Entry" title. I14 is selected too but is absent
  // because the entry is locked.
  EXPECT_EQ(WritePaths(), (std::vector<std::string>{"default/cuelists/4/I10", "default/cuelists/4/I11",
                                                    "default/cuelists/4/I12"}));
  EXPECT_EQ(Written("default/cuelists/4/I10").GetTimeStampFrames(), 0u);
  EXPECT_EQ(Written("default/cuelists/4/I11").GetTimeStampFrames(), 111654u);
  // 30 - 40 would be negative, which an unsigned frame count would turn into a huge time, so the
  // result stops at 0.
  EXPECT_EQ(Written("default/cuelists/4/I12").GetTimeStampFrames(), 0u) << "more than its time: 0";
  Reset();
  forward->TextField()->setText("00:00:01:00");
  forward->done(1);
  // One second adds 30 frames. The gateway only records writes and sends none back, so the sums
  // start again from the original times: 111694 + 30 = 111724, not the 111654 written a moment
  // ago.
  EXPECT_EQ(Written("default/cuelists/4/I10").GetTimeStampFrames(), 30u);
  EXPECT_EQ(Written("default/cuelists/4/I11").GetTimeStampFrames(), 111724u);

  // Set Time on a pressed row outside the selection changes that row alone.
  Reset();
  table_->TimeValueEntered(1, "00:10:00:00", MessageRef(), Table::kTimeSet, 13);
  // The pressed entry 13 is outside the selection {10, 11, 12, 14}, so the selection is ignored.
  // Ten minutes are 600 * 30 = 18000 frames.
  EXPECT_EQ(WritePaths(), (std::vector<std::string>{"default/cuelists/4/I13"}));
  EXPECT_EQ(Written("default/cuelists/4/I13").GetTimeStampFrames(), 18000u);

  // Cancelled, empty or unreadable answers change nothing.
  Reset();
  // The first argument is the dialog result, and 0 means cancelled, so a readable time must still
  // be ignored.
  table_->TimeValueEntered(0, "00:00:01:00", MessageRef(), Table::kTimeForward, 10);
  table_->TimeValueEntered(1, "", MessageRef(), Table::kTimeBackward, 10);
  table_->TimeValueEntered(1, "soon", MessageRef(), Table::kTimeForward, 10);
  EXPECT_TRUE(gateway_.writes.empty());
}

// Checks the bit layout of a packed time code: hours from bit 25, minutes from 19, seconds from
// 13, frames from 8. The largest time of a day, 23:59:59:29, gives 86399 * 30 + 29 = 2591999.
TEST(CueListEntryPackedTimeCodeTest, UnpacksHoursMinutesSecondsFrames) {
  struct Case {
    int32_t hours, minutes, seconds, frames, expected;
  } cases[] = {{1, 2, 3, 4, 111694}, {0, 0, 0, 0, 0}, {23, 59, 59, 29, 2591999}, {0, 0, 1, 0, 30}};
  for (const Case& c : cases) {
    const int32_t packed = int32_t(uint32_t(c.hours) << 25 | uint32_t(c.minutes) << 19 | uint32_t(c.seconds) << 13 |
                                   uint32_t(c.frames) << 8 | 0xAB);  // the low byte is not read
    EXPECT_EQ(PackedTimeCodeToFrameCount(packed), c.expected) << c.expected;
  }
}

// Builds the drag data for a single time code value. The caller owns the result and must keep it
// alive as long as the drop event, because QDropEvent does not take over the mime data.
std::unique_ptr<QMimeData> EntryTimeCodeDrag(int32_t packed) {
  Message archive(kSubscriberArchiveTypeCode);
  EXPECT_EQ(archive.AppendFlattened("values", ControlPointValue(packed)), 0);
  return std::unique_ptr<QMimeData>(NewDragMimeData(5, "s39", archive, QStringLiteral("TC")));
}

// A time code changes an existing entry instead of adding one, and its target is the row above the
// drop indicator. The last row and the top edge are the two ends of that rule.
TEST_F(CueListEntryTableFixture, ADroppedTimeCodeMakesTheEntryAboveTheIndicatorTimeCodeTriggered) {
  // Packs 01:02:03:04 with a zero low byte; the written entry must then hold 111694 frames.
  const int32_t packed = int32_t(1u << 25 | 2u << 19 | 3u << 13 | 4u << 8);
  const std::unique_ptr<QMimeData> mime = EntryTimeCodeDrag(packed);
  table_->show();
  // Lower half of the last row: the indicator is past the end, the target is the last row.
  const QRect last = table_->visualRect(table_->GetModel()->index(4, 0));
  QDropEvent end(QPointF(10, last.bottom() - 1), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  EXPECT_TRUE(table_->AcceptsTypeCode(kSubscriberArchiveTypeCode, "s39"));
  EXPECT_TRUE(table_->CanDropAtRow(&end));
  ASSERT_TRUE(table_->DropAtRow(&end));
  OrvCueEntry entry = Written("default/cuelists/4/I14");
  EXPECT_EQ(entry.GetTriggerMode(), 2);
  EXPECT_EQ(entry.GetTimeStampFrames(), 111694u);
  EXPECT_EQ(entry.GetCueID(), 1) << "the rest of the entry stays";
  EXPECT_TRUE(std::find(gateway_.titles.begin(), gateway_.titles.end(), "Modify Cue Entry") != gateway_.titles.end());
  // Other dropped values become a new cue, so this makes sure the time code did not take that path
  // as well.
  EXPECT_EQ(std::count_if(gateway_.calls.begin(), gateway_.calls.end(),
                          [](const std::string& c) { return c.rfind("Set default/cues/", 0) == 0; }),
            0) << "no new cue from the value";
  // At the top there is no entry above the indicator.
  Reset();
  // One pixel below the top edge is the upper half of row 0, which puts the indicator before the
  // first entry.
  const QRect first = table_->visualRect(table_->GetModel()->index(0, 0));
  QDropEvent top(QPointF(10, first.top() + 1), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  EXPECT_FALSE(table_->DropAtRow(&top));
  EXPECT_TRUE(gateway_.writes.empty());
}

// Builds a drop with one control point address and its value. The two sets are matched by
// position, so they need the same number of items.
std::unique_ptr<QMimeData> EntryMixerSettingsDrop() {
  ListAddressSet addresses;
  EXPECT_EQ(addresses.GetAddresses().AppendItem(ControlPointAddress{component::kInput, component::kLevel, 1}), 0);
  ListValueSet values;
  EXPECT_EQ(values.GetValues().AppendItem(ControlPointValue(int32_t(5))), 0);
  const MessageRef table = CreateAddressValueMessage(kSubscriberValueTableTypeCode, &addresses, &values);
  return std::unique_ptr<QMimeData>(NewDragMimeData(1, "drag", *table, QStringLiteral("drag")));
}

// The drop has to create a cue, fill it and put an entry for it into the list. The order of the
// three messages is part of the check, with "CueM", the one that names the cue list, at the end.
TEST_F(CueListEntryTableFixture, DroppedSubcueDataBecomesANewCueWithAnEntryBeforeTheDropRow) {
  const std::unique_ptr<QMimeData> mime = EntryMixerSettingsDrop();
  table_->show();
  const QRect second = table_->visualRect(table_->GetModel()->index(1, 0));
  QDropEvent event(QPointF(10, second.center().y()), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  EXPECT_TRUE(table_->CanDropAtRow(&event));
  ASSERT_TRUE(table_->DropAtRow(&event));
  // The blank after the slash matters: it matches a write to the cue folder itself, which creates
  // a cue, and not one to an existing cue such as default/cues/1.
  EXPECT_EQ(gateway_.CallsStartingWith("Set default/cues/ ").size(), 1u);
  std::vector<uint32_t> whats;
  for (const MessageRef& m : gateway_.messages) whats.push_back(m->what);
  EXPECT_EQ(whats, (std::vector<uint32_t>{MakeTypeCode("CueL"), MakeTypeCode("CueU"), MakeTypeCode("CueM")}));
  ASSERT_EQ(gateway_.messages.size(), 3u);
  const MessageRef& add = gateway_.messages[2];
  String before;
  EXPECT_EQ(add->ReadString("addbefore", 0, before), 0);
  // The middle of row 1 puts the indicator before that row, whose entry is I11.
  EXPECT_EQ(before, String("I11"));
  EXPECT_EQ(RecallPaths(*add), (std::vector<std::string>{"default/cuelists/4"}));

  Table readOnly(&gateway_, nullptr, nullptr, true, nullptr);
  readOnly.SetCueListID(4);
  Reset();
  // The same event that the editable table took must now be refused, first by the query and then
  // by the drop itself, which must not rely on the query having been made.
  EXPECT_FALSE(readOnly.CanDropAtRow(&event));
  EXPECT_FALSE(readOnly.DropAtRow(&event));
  EXPECT_TRUE(gateway_.messages.empty());
}

// Wraps an archive in the "data" field, the shape in which the tests below hand dropped items to
// InsertOrReorderItems.
MessageRef DroppedEntryItem(const Message& data) {
  MessageRef item = GetMessageFromPool();
  EXPECT_EQ(item->AppendMessageCopy("data", data), 0);
  return item;
}

// The ids are put in as 3, 1, 2 on purpose: sorted by id the entries would come out as 1, 2, 3, so
// the check proves that the dropped order is kept.
TEST_F(CueListEntryTableFixture, DroppedCuesBecomeEntriesAtTheDropRowInOrder) {
  Hashtable<int32_t, MessageRef> cues;
  const Message cue(MakeTypeCode("dbod"));
  for (int32_t id : {3, 1, 2}) ASSERT_EQ(cues.PutValue(id, DroppedEntryItem(cue)), 0);
  ASSERT_EQ(cues.PutValue(8, DroppedEntryItem(Message(MakeTypeCode("dboe")))), 0);  // not a cue: skipped
  table_->InsertOrReorderItems(2, "default/cues/", cues, false, false);
  // Four items were dropped, but the "dboe" one is not a cue and makes no entry.
  ASSERT_EQ(gateway_.writes.size(), 3u);
  std::vector<int32_t> ids;
  for (const auto& w : gateway_.writes) {
    EXPECT_EQ(w.path, "default/cuelists/4/");
    OrvCueEntry entry;
    ASSERT_EQ(entry.SetFromMessage(*w.data), 0);
    ids.push_back(entry.GetCueID());
    String name;
    EXPECT_EQ(w.data->ReadString("autoname", 0, name), 0);
    EXPECT_EQ(name, String("Cue"));
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 1, 2}));
  // Row 2 is entry 12, so all three inserts name I12 as their position.
  EXPECT_EQ(gateway_.CallsStartingWith("Set default/cuelists/4/ flags=1 pos=I12").size(), 3u);
}

// Covers both forms of dropped subcue: the subcue itself, whose id is the table key, and a subcue
// entry taken from a cue, whose id is inside its archive.
TEST_F(CueListEntryTableFixture, DroppedSubcuesMakeOneNewCueWithAnEntryHere) {
  Message subcue(MakeTypeCode("dboe"));
  ASSERT_EQ(subcue.AppendString("o_name", "Thunder"), 0);
  Hashtable<int32_t, MessageRef> one;
  ASSERT_EQ(one.PutValue(39, DroppedEntryItem(subcue)), 0);
  table_->InsertOrReorderItems(1, "default/subcues/", one, false, false);
  ASSERT_EQ(gateway_.writes.size(), 2u);
  EXPECT_EQ(gateway_.writes[0].path, "default/cues/");
  String name;
  EXPECT_EQ(gateway_.writes[0].data->ReadString("autoname", 0, name), 0);
  // A single dropped subcue lends its name to the new cue; with two items, further below, the name
  // is plain "Cue".
  EXPECT_EQ(name, String("Thunder"));
  ASSERT_EQ(gateway_.messages.size(), 1u);
  EXPECT_EQ(gateway_.messages[0]->what, MakeTypeCode("CueM"));
  EXPECT_EQ(RecallPaths(*gateway_.messages[0]), (std::vector<std::string>{"default/cuelists/4"}));
  String before;
  EXPECT_EQ(gateway_.messages[0]->ReadString("addbefore", 0, before), 0);
  EXPECT_EQ(before, String("I11"));
  // The new cue has no id yet when this is sent, so the path carries a placeholder where an
  // existing cue would have its number.
  EXPECT_EQ(gateway_.writes[1].path, "default/cues/%lgid=default_cues%/");
  OrvSubcueEntry entry;
  ASSERT_EQ(entry.SetFromMessage(*gateway_.writes[1].data), 0);
  EXPECT_EQ(entry.GetSubcueID(), 39);

  // Two subcue entries of a cue, dropped past the end: the cue is "Cue", the entry goes last.
  Reset();
  OrvSubcueEntry existing;
  existing.SetSubcueID(7);
  Message archive;
  ASSERT_EQ(existing.SaveToMessage(archive), 0);
  Hashtable<int32_t, MessageRef> two;
  ASSERT_EQ(two.PutValue(1, DroppedEntryItem(archive)), 0);
  ASSERT_EQ(two.PutValue(2, DroppedEntryItem(subcue)), 0);
  table_->InsertOrReorderItems(5, "default/cues/2/", two, false, false);
  // One write for the cue and one for each of the two subcues.
  ASSERT_EQ(gateway_.writes.size(), 3u);
  EXPECT_EQ(gateway_.writes[0].data->ReadString("autoname", 0, name), 0);
  EXPECT_EQ(name, String("Cue"));
  ASSERT_EQ(gateway_.messages.size(), 1u);
  // Row 5 equals the number of rows, so there is no entry to insert before, and the missing field
  // stands for the end of the list.
  EXPECT_FALSE(gateway_.messages[0]->HasField("addbefore"));
  std::vector<int32_t> subcues;
  // Starts at 1 to skip the write that creates the cue.
  for (size_t i = 1; i < 3; ++i) {
    ASSERT_EQ(entry.SetFromMessage(*gateway_.writes[i].data), 0);
    subcues.push_back(entry.GetSubcueID());
  }
  // The first item gives 7 from its archive, not its key 1; the second is a subcue itself, so its
  // key 2 is used.
  EXPECT_EQ(subcues, (std::vector<int32_t>{7, 2}));
}

// A channel can only be moved within its own row and unit, and the result is one message that
// names the cue, not the entry that was dragged.
TEST_F(CueListEntryTableFixture, ChannelDragWithinTheRowAndUnitSendsOneMove) {
  ASSERT_TRUE(table_->BeginChannelDrag(0, SlotX(0, 1)));
  EXPECT_EQ(table_->GetDragEntryId(), 10);
  EXPECT_EQ(table_->GetDragChannel(), 1);
  ASSERT_TRUE(table_->DropChannelAt(0, SlotX(0, 3)));
  ASSERT_EQ(gateway_.messages.size(), 1u);
  const MessageRef& sent = gateway_.messages[0];
  EXPECT_EQ(sent->what, MakeTypeCode("Cueh"));
  int32_t cueId = -1, from = -1, to = -1;
  EXPECT_EQ(sent->ReadInt32("cueid", cueId), 0);
  // The same field is used twice, with the old channel at index 0 and the new one at index 1.
  EXPECT_EQ(sent->ReadInt32("tapxchn", 0, from), 0);
  EXPECT_EQ(sent->ReadInt32("tapxchn", 1, to), 0);
  EXPECT_EQ(cueId, 1);
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, 3);
  EXPECT_EQ(gateway_.titles, (std::vector<std::string>{"Move Track Assignment"}));

  Reset();
  // The source is always cue 2's only assignment, unit 1 channel 0. Each target breaks one rule:
  // the first keeps the unit but leaves the row, the second does not move, the third leaves the
  // unit.
  struct Case {
    const char* what;
    int32_t row;
    int32_t x;
  } quiet[] = {{"other row", 0, SlotX(1, 1)}, {"same channel", 1, SlotX(1, 0)}, {"other unit", 1, SlotX(0, 0)}};
  for (const Case& c : quiet) {
    ASSERT_TRUE(table_->BeginChannelDrag(1, SlotX(1, 0))) << c.what;
    EXPECT_FALSE(table_->DropChannelAt(c.row, c.x)) << c.what;
  }
  EXPECT_TRUE(gateway_.messages.empty());
  EXPECT_FALSE(table_->BeginChannelDrag(1, SlotX(1, 1))) << "no assignment there";
  EXPECT_FALSE(table_->BeginChannelDrag(2, SlotX(0, 0))) << "locked cue";
  EXPECT_FALSE(table_->BeginChannelDrag(3, SlotX(0, 0))) << "missing cue";
  // This is the spot where the drags above could begin, so the lost privilege is the only reason
  // for the refusal.
  gateway_.permits = [](int32_t privilege, int32_t) { return privilege != 25; };
  EXPECT_FALSE(table_->BeginChannelDrag(1, SlotX(1, 0)));
}

// Checks the width against the font and the unit layout, then compares painted pixels to see that
// other rows are dimmed during a drag.
TEST_F(CueListEntryTableFixture, ChannelColumnWidthAndDimmedRowsWhileDragging) {
  const int32_t w = table_->GetPainter().GetCellWidth();
  EXPECT_EQ(w, QFontMetrics(table_->font()).horizontalAdvance("88") + 8);
  // Four slots of unit 0 and two of unit 1 make six cells.
  EXPECT_EQ(table_->sizeHintForColumn(Table::kColumnChannels), 6 * w);
  // The trigger column is wide enough for its longest text, not only its sizing text.
  EXPECT_GT(table_->sizeHintForColumn(Table::kColumnTrigger), QFontMetrics(table_->font()).horizontalAdvance("TC-Fwd ONLY"));
  // The column starts hidden and must be shown, or there would be no painted cell to sample.
  table_->SetColumnShown(Table::kColumnChannels, true);
  table_->show();
  // Grabs the viewport again on each call, so the colour is the one painted for the current drag
  // state.
  auto pixel = [&](int32_t row) {
    const QImage image = table_->viewport()->grab().toImage();
    const QRect cell = table_->visualRect(table_->GetModel()->index(row, Table::kColumnChannels));
    return image.pixelColor(cell.topLeft() + QPoint(w / 2, 2));
  };
  const QColor before = pixel(1);
  ASSERT_TRUE(table_->BeginChannelDrag(0, SlotX(0, 0)));
  table_->SetChannelDragActive(true);
  EXPECT_NE(pixel(1), before) << "other rows are dimmed";
  table_->SetChannelDragActive(false);
  EXPECT_EQ(pixel(1), before);
  table_->GetPainter().SetChannelsPerUnit({});
  // Without any units the slot count would give a width of 0, so a fixed 200 is used.
  EXPECT_EQ(table_->sizeHintForColumn(Table::kColumnChannels), 200);
}

// Selecting by control points needs the server: the table sends a tree query under a tag, and a
// reply with that tag changes the selection.
TEST_F(CueListEntryTableFixture, ControlPointSelectionAsksTheServerUnderItsTag) {
  ASSERT_EQ(table_->Select(), 0);
  auto* bar = qobject_cast<SelectFilterDialog*>(table_->GetSelectDialog());
  ASSERT_NE(bar, nullptr);
  const int32_t last = bar->GetColumnCombo()->count() - 1;
  EXPECT_EQ(bar->GetColumnCombo()->itemText(last).toStdString(), "Control Points");
  bar->GetColumnCombo()->setCurrentIndex(last);
  // Index 2 is the mode that takes the matches out of the selection, as the reply at the end
  // shows.
  bar->GetSelectModeCombo()->setCurrentIndex(2);
  bar->GetPatternEdit()->setText("Input*");
  Reset();
  table_->DoSelectOperation();
  const std::vector<std::string> trees = gateway_.CallsStartingWith("Tree ");
  ASSERT_EQ(trees.size(), 1u);
  EXPECT_EQ(trees[0].rfind("Tree CE_DSO_2 ", 0), 0u) << trees[0];
  EXPECT_NE(trees[0].find(" default/cuelists/4/*:"), std::string::npos) << trees[0];

  Reset();
  // Raised so that the field can hold all 1025 characters; if it cut the text short, the table's
  // own limit would not be reached.
  bar->GetPatternEdit()->setMaxLength(4096);
  bar->GetPatternEdit()->setText(QString(1025, QChar('a')));
  table_->DoSelectOperation();
  EXPECT_TRUE(gateway_.CallsStartingWith("Tree ").empty()) << "over 1,024 characters: refused";

  Select({10, 11, 12});
  MessageRef reply = GetMessageFromPool();
  // Only the path counts as the match, so an empty message is enough.
  ASSERT_EQ(reply->AppendMessage("default/cuelists/4/I11", GetMessageFromPool()), 0);
  table_->NodeTreeReceived("CE_DSO_2", reply);
  OrvTableSelection selected;
  table_->GetSelectedItems(selected);
  // Entries 10 and 12 stay; 11 was in the reply and is removed.
  EXPECT_EQ(selected.GetNumItems(), 2u);
  EXPECT_FALSE(selected.ContainsKey(11));
}

// The signal reports cue ids, not entry ids, and only when the set of cues differs from the last
// one reported.
TEST_F(CueListEntryTableFixture, SelectedCuesAreReportedWhenTheyChange) {
  std::vector<std::vector<int32_t>> reports;
  QObject::connect(table_.get(), &Table::SelectedCueIDsChanged, [&reports](const OrvTableSelection& cues) {
    std::vector<int32_t> ids;
    for (HashtableIterator<int32_t, OrvDBObject*> it(cues); it.HasMoreEntries(); (void)it.NextKey()) {
      ids.push_back(*it.CurrentKey());
    }
    // Sorted because the test is about which cues are reported, not about their order.
    std::sort(ids.begin(), ids.end());
    reports.push_back(ids);
  });
  OrvTableSelection entries;
  ASSERT_EQ(entries.PutValue(10, table_->FindRowItem(10)), 0);
  ASSERT_EQ(entries.PutValue(13, table_->FindRowItem(13)), 0);  // its cue is missing
  table_->SelectedCueEntryIDsChanged(entries);
  ASSERT_EQ(entries.PutValue(14, table_->FindRowItem(14)), 0);  // cue 1 again
  table_->SelectedCueEntryIDsChanged(entries);
  ASSERT_EQ(entries.PutValue(11, table_->FindRowItem(11)), 0);
  table_->SelectedCueEntryIDsChanged(entries);
  // Three calls give two reports. Entries 10 and 13 give {1}, as cue 9 is unknown; adding 14 gives
  // cue 1 again and stays silent; adding 11 brings in cue 2.
  EXPECT_EQ(reports, (std::vector<std::vector<int32_t>>{{1}, {1, 2}}));
}

// Reconnecting does not bring the old cues back: what was known before the loss may be out of
// date, so a cue is unknown until the server sends it again.
TEST_F(CueListEntryTableFixture, ConnectionLossEmptiesTheCueTable) {
  gateway_.SetConnected(false);
  gateway_.SetConnected(true);
  EXPECT_EQ(table_->FindCue(1), nullptr);
}

}  // namespace
}  // namespace msgkit
