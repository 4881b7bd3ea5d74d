// CueListEntryTableWidgetCuedTest.cpp — the cue-list entry table on the real cue server: dropped cues, subcues and time codes, cue and entry edits and time adjustment as cued stores them.
#include "windows/cues/CueListEntryTableWidget.h"

#include "automation/IAutomationSubscriber.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/ControlPointValue.h"
#include "cued/CueServerProcessSupport.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvCueList.h"
#include "editors/SubcueDropHandling.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/ReferencesMenu.h"
#include "widgets/MixerChainTestSupport.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;
using Table = CueListEntryTableWidget;

// Checks what the cue-list entry table makes the real cue server store. An edit or drop goes from
// the table through the update gateway to cued, and comes back both as a node update in the table
// and as text from a separate observer process that prints the project. The first fixture seeds
// one cue list and three cues and is enough for entries, times, subcues and references; the second
// adds a mixer daemon, because moving a channel needs a playback unit. Since answers arrive
// asynchronously, the tests wait for a stored value before a step that builds on it.
const std::string kProjectObserver = std::string(SONAVO_SOURCE_DIR) + "/tests/editors/project_observer.py";

class CueListEntryTableCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    StartAll();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
    table_ = std::make_unique<Table>(&chain_, nullptr, nullptr, false, nullptr);
    table_->resize(1200, 400);
    table_->InitializeTable();
    table_->show();

    OrvCueList list;
    list.SetName("Main");
    ASSERT_EQ(Create("default/cuelists/", list), 0);
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
      OrvCue cue;
      cue.SetName(name);
      ASSERT_EQ(Create("default/cues/", cue), 0);
    }
    // Gamma is created last, so a snapshot that shows it is taken to hold the list and the other
    // cues too, and all the ids are read from that one text.
    const std::string made = ObserveUntil("o_name=Gamma");
    listId_ = IdAfter(made, "default/cuelists/", "o_name=Main");
    for (const char* name : {"Alpha", "Beta", "Gamma"}) cueIds_.push_back(IdAfter(made, "default/cues/", name));
    ASSERT_GE(listId_, 0) << made;
    table_->SetCueListID(listId_);
    // The observer proves only what the server holds; the table must have received the cues itself
    // before a test can drop or rename them.
    ASSERT_TRUE(WaitUntilTrue([&] { return table_->FindCue(cueIds_[2]) != nullptr; })) << made;
  }
  void TearDown() override {
    // The table works through a pointer to chain_, so it goes first, before the base fixture is
    // torn down.
    table_.reset();
    CueServerProcessFixture::TearDown();
  }

  // The folder path ends in a slash and carries no id: the server picks one, and SetUp finds it
  // afterwards with IdAfter. A result of 0 does not mean that the node is stored yet, which is why
  // SetUp still waits for the observer.
  int32_t Create(const char* folder, const OrvDBObject& object) {
    MessageRef archive = ObtainMessageFromPool(0);
    if (object.SaveToMessage(*archive) != 0) return -1;
    chain_.BeginBatch("Seed");
    const int32_t result = chain_.SetNodeData(folder, archive, 0, nullptr, nullptr);
    (void)chain_.EndBatch();
    return result;
  }
  // Each call starts a fresh observer process and waits for its DONE line, so the text is a
  // finished snapshot. A failure comes back as text as well and so shows up in the message of the
  // assertion that uses it.
  std::string Observe() {
    msgkit_test::PythonPeer peer(kProjectObserver, "show", cuePort_);
    if (!peer.Started() || !peer.WaitForLine("DONE")) return "observer failed: " + peer.Output();
    (void)peer.Finish();
    return peer.Output();
  }
  // Returns the last snapshot even when the pattern never turned up, so the caller still has to
  // check the text it gets.
  std::string ObserveUntil(const std::string& pattern) {
    std::string seen;
    const std::regex re(pattern);
    (void)WaitUntilTrue([&] {
      seen = Observe();
      return std::regex_search(seen, re);
    });
    return seen;
  }
  /// The id after `prefix` on the line that also holds `on` (any line when empty).
  static int32_t IdAfter(const std::string& text, const std::string& prefix, const std::string& on = "") {
    std::smatch m;
    // The space after the digits makes the match take the whole id, and the newline-free stretch
    // behind it keeps the search on one line. With prefix "default/cues/" and on "o_name=Beta", a
    // line "default/cues/2 dbod ... o_name=Beta" gives 2; if no line fits, the result is -1.
    if (!std::regex_search(text, m, std::regex(prefix + "(\\d+) [^\\n]*" + on))) return -1;
    return std::stoi(m[1]);
  }
  /// Drops the three seeded cues, in the order given, before `row`; waits for the rows.
  void DropCues(const std::vector<int32_t>& order, int32_t row, int32_t rowsAfter) {
    // Keyed by cue id, with insertion order deciding the order of the new entries. A cue can
    // therefore appear once per drop, though several drops may repeat it.
    Hashtable<int32_t, MessageRef> items;
    for (const int32_t index : order) {
      MessageRef item = ObtainMessageFromPool(0);
      // The payload has its type code but no fields: the key alone says which cue is meant.
      MessageRef data = ObtainMessageFromPool(MakeTypeCode("dbod"));
      ASSERT_EQ(item->AppendMessage("data", data), 0);
      ASSERT_EQ(items.PutValue(cueIds_[size_t(index)], item), 0);
    }
    // The batch makes the whole insert one undo step, listed by the server under this label.
    chain_.BeginBatch("Drop Cues");
    table_->InsertOrReorderItems(row, "default/cues/", items, false, false);
    (void)chain_.EndBatch();
    ASSERT_TRUE(WaitUntilTrue([&] { return table_->GetNumRows() == rowsAfter; })) << Observe();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int32_t row = 0; row < table_->GetNumRows(); ++row) {
      QString text;
      table_->GetCellText(text, Table::kColumnCueName, table_->GetRowID(row), table_->FindRowItem(table_->GetRowID(row)));
      names.push_back(text.toStdString());
    }
    return names;
  }
  // The row's id is looked up at call time, so the row is meant as the table shows it now. For
  // list 1 and row id 4 the match starts at "default/cuelists/1/I4 ", where the closing space
  // keeps I41 out. Without such a line the result is empty, and a search in it finds no field.
  std::string EntryLine(const std::string& seen, int32_t row) const {
    std::smatch m;
    const std::string path = "default/cuelists/" + std::to_string(listId_) + "/I" + std::to_string(table_->GetRowID(row));
    return std::regex_search(seen, m, std::regex(path + " [^\\n]*")) ? m.str() : "";
  }

  // The declaration order matters: members are destroyed from the bottom up, so the table goes
  // before the gateway, the gateway before its transmitter, and the transmitter before the
  // connection it was built on.
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
  std::unique_ptr<Table> table_;
  int32_t listId_ = -1;
  // Filled in seeding order, so indexes 0, 1 and 2 mean Alpha, Beta and Gamma in the tests,
  // whatever ids the server gave them.
  std::vector<int32_t> cueIds_;
};

TEST_F(CueListEntryTableCuedTest, DroppedCuesBecomeEntriesThereInOrder) {
  DropCues({0, 1}, 0, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Beta"}));
  // Inserting before row 1 splits the pair: Alpha stays at row 0, Gamma, Alpha and Beta take rows
  // 1 to 3 in the order asked, and the old Beta moves to row 4. Cues already in the list are added
  // again, not moved.
  DropCues({2, 0, 1}, 1, 5);  // before the second entry
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Gamma", "Alpha", "Beta", "Beta"}));
  QString index;
  table_->GetCellText(index, Table::kColumnIndex, table_->GetRowID(4), table_->FindRowItem(table_->GetRowID(4)));
  EXPECT_EQ(index.toStdString(), "4");
  const std::string seen = ObserveUntil("undo: Drop Cues");
  EXPECT_NE(EntryLine(seen, 1).find("ce_cueid=" + std::to_string(cueIds_[2])), std::string::npos) << seen;
}

TEST_F(CueListEntryTableCuedTest, CueAndEntryEditsAreStoredAndTheRowWaitsForTheCue) {
  DropCues({0, 1, 2}, 0, 3);
  // The name belongs to the cue and not to the entry, so this edit changes the cue node. The row
  // counts one pending edit until the server's answer brings the count back to 0.
  table_->SetCellText(0, Table::kColumnCueName, "Opening");
  EXPECT_EQ(table_->GetPendingEdits(table_->GetRowID(0)), 1);
  ASSERT_TRUE(WaitUntilTrue([&] { return table_->GetPendingEdits(table_->GetRowID(0)) == 0; }));
  EXPECT_EQ(Names().front(), "Opening");
  // The newline closes the label; without it the pattern would also accept "Modify Cue Entry".
  std::string seen = ObserveUntil("undo: Modify Cue\\n");
  EXPECT_NE(seen.find("default/cues/" + std::to_string(cueIds_[0]) + " dbod"), std::string::npos);
  EXPECT_TRUE(std::regex_search(seen, std::regex("o_name=Opening"))) << seen;

  // Each edit copies the entry as the table holds it: the next one waits for the server.
  table_->SetCellText(1, Table::kColumnTrigger, "time");
  ASSERT_TRUE(WaitUntilTrue([&] { return table_->GetEntryAtRow(1)->GetTriggerMode() == 3; }));
  table_->SetCellText(1, Table::kColumnWait, "1.5");
  // This is a different entry, so it need not wait for the edit above. Being sent last, it is the
  // one to wait for: once its ce_afid shows, row 1 is expected to hold its wait too, 1.5 seconds
  // stored as 1500 milliseconds.
  table_->SetCellText(2, Table::kColumnAutoFollow, "next");
  seen = ObserveUntil("ce_afid=-2");
  EXPECT_NE(EntryLine(seen, 1).find("ce_trig=3"), std::string::npos) << seen;
  EXPECT_NE(EntryLine(seen, 1).find("ce_delay=1500"), std::string::npos) << seen;
  EXPECT_NE(seen.find("undo: Modify Cue Entry"), std::string::npos) << seen;
}

TEST_F(CueListEntryTableCuedTest, SetTimeOnSelectedEntriesIsOneStepAndBackwardStopsAtZero) {
  DropCues({0, 1, 2}, 0, 3);
  table_->selectRow(0);
  table_->selectionModel()->select(table_->GetModel()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Ten seconds at 30 frames each make 300. Only the id of row 0 is passed, yet the value must
  // reach both selected rows and leave the unselected third one alone.
  table_->TimeValueEntered(1, "00:00:10:00", MessageRef(), Table::kTimeSet, table_->GetRowID(0));
  std::string seen = ObserveUntil("ce_timestamp=300[^\\n]*\\n[^\\n]*ce_timestamp=300");
  EXPECT_NE(EntryLine(seen, 0).find("ce_timestamp=300"), std::string::npos) << seen;
  EXPECT_NE(EntryLine(seen, 1).find("ce_timestamp=300"), std::string::npos) << seen;
  EXPECT_EQ(EntryLine(seen, 2).find("ce_timestamp=300"), std::string::npos) << seen;
  EXPECT_NE(seen.find("undo: Modify Cue Entry"), std::string::npos) << seen;
  ASSERT_TRUE(WaitUntilTrue([&] {
    const OrvCueEntry* e = table_->GetEntryAtRow(1);
    return e != nullptr && e->GetTimeStampFrames() == 300;
  }));
  // Backward subtracts from the time the table holds, hence the wait for 300 above. One minute is
  // 1800 frames, and 300 - 1800 has to stop at 0 instead of going below it. Both rows are still
  // selected, so row 0 ends at 0 as well.
  table_->TimeValueEntered(1, "00:01:00:00", MessageRef(), Table::kTimeBackward, table_->GetRowID(1));
  ASSERT_TRUE(WaitUntilTrue([&] {
    const OrvCueEntry* e = table_->GetEntryAtRow(1);
    return e != nullptr && e->GetTimeStampFrames() == 0;
  }));
  EXPECT_EQ(table_->GetEntryAtRow(0)->GetTimeStampFrames(), 0u);
}

TEST_F(CueListEntryTableCuedTest, ADroppedTimeCodeValueTriggersTheEntryAtThatTime) {
  DropCues({0, 1}, 0, 2);
  Message archive(kSubscriberArchiveTypeCode);
  // The time code is packed into one integer: hours from bit 25, minutes from bit 19, seconds from
  // bit 13 and frames from bit 8, here 1, 2, 3 and 4.
  ASSERT_EQ(archive.AppendFlattened("values", ControlPointValue(int32_t(1u << 25 | 2u << 19 | 3u << 13 | 4u << 8))), 0);
  const std::unique_ptr<QMimeData> mime(NewDragMimeData(5, "s39", archive, QStringLiteral("01:02:03:04")));
  // The drop point lies one pixel above the bottom edge of row 1, so it still counts as a drop on
  // that entry and not as one behind it.
  const QRect second = table_->visualRect(table_->GetModel()->index(1, 0));
  QDropEvent event(QPointF(10, second.bottom() - 1), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  ASSERT_TRUE(table_->DropAtRow(&event));
  // 01:02:03:04 is 3600 + 120 + 3 = 3723 seconds; times 30 frames that is 111690, plus 4 gives
  // 111694.
  const std::string seen = ObserveUntil("ce_timestamp=111694");
  EXPECT_NE(EntryLine(seen, 1).find("ce_trig=2"), std::string::npos) << seen;
  ASSERT_TRUE(WaitUntilTrue([&] {
    QString time;
    table_->GetCellText(time, Table::kColumnTime, table_->GetRowID(1), table_->FindRowItem(table_->GetRowID(1)));
    return time == "01:02:03:04";
  }));
}

TEST_F(CueListEntryTableCuedTest, ADroppedSubcueBecomesACueNamedAfterItWithAnEntryBeforeTheRow) {
  DropCues({0, 1}, 0, 2);
  MessageRef data = ObtainMessageFromPool(0);
  ASSERT_EQ(data->AppendInt32("bench_mark", 1), 0);
  ASSERT_EQ(UploadNewCueWithSubcue(chain_, "Create Mixer Settings Subcue", "", "Thunder", CompressMessage(data, 6, true),
                                   -1, -1, false),
            0);
  // The upload returns before the server has given the subcue an id, so the id is read from the
  // first snapshot that lists a subcue.
  const std::string made = ObserveUntil("default/subcues/\\d+ dboe");
  const int32_t subcue = IdAfter(made, "default/subcues/");
  ASSERT_GE(subcue, 0) << made;
  // The dragged stub says Rain while the stored subcue is called Thunder. A cue named Rain thus
  // shows that the name comes from the dropped data and not from the server's subcue.
  MessageRef stub = ObtainMessageFromPool(MakeTypeCode("dboe"));
  ASSERT_EQ(stub->AppendString("o_name", "Rain"), 0);
  MessageRef item = ObtainMessageFromPool(0);
  ASSERT_EQ(item->AppendMessage("data", stub), 0);
  Hashtable<int32_t, MessageRef> items;
  ASSERT_EQ(items.PutValue(subcue, item), 0);
  chain_.BeginBatch("Drop Subcue");
  table_->InsertOrReorderItems(1, "default/subcues/", items, false, false);
  (void)chain_.EndBatch();
  // The server makes the name unique from the subcue's ("Rain 4").
  ASSERT_TRUE(WaitUntilTrue([&] { return table_->GetNumRows() == 3 && Names()[1].rfind("Rain", 0) == 0; }))
      << Observe();
  const std::string seen = ObserveUntil("undo: Drop Subcue");
  const int32_t cue = IdAfter(seen, "default/cues/", "o_name=Rain");
  ASSERT_GE(cue, 0) << seen;
  // Two links must hold: the new cue has an entry that points to the dropped subcue, and the
  // list's row 1 points to the new cue.
  EXPECT_TRUE(std::regex_search(seen, std::regex("default/cues/" + std::to_string(cue) + "/I?\\d+ [^\\n]*se_scid=" +
                                                 std::to_string(subcue))))
      << seen;
  EXPECT_NE(EntryLine(seen, 1).find("ce_cueid=" + std::to_string(cue)), std::string::npos) << seen;
}

TEST_F(CueListEntryTableCuedTest, TheRefsCellOpensTheListsThatPlayTheCueAndShowsTheChosenOne) {
  DropCues({0}, 0, 1);
  std::vector<int32_t> shown;
  QObject::connect(table_.get(), &Table::ShowCueList, [&shown](int32_t id) { shown.push_back(id); });
  table_->CellContextClick(0, Table::kColumnRefs, QPoint(5, 5));
  auto* menu = table_->findChild<ReferencesMenu*>();
  ASSERT_NE(menu, nullptr);
  const std::string line = "#" + std::to_string(listId_) + ": Main";
  // The items depend on data that may arrive after the menu opens, so the test waits for the first
  // one. Only the start of its text is compared, which leaves room for more behind the list's
  // name.
  ASSERT_TRUE(WaitUntilTrue([&] {
    return !menu->actions().isEmpty() && menu->actions()[0]->text().toStdString().rfind(line, 0) == 0;
  })) << (menu->actions().isEmpty() ? std::string("no items") : menu->actions()[0]->text().toStdString());
  menu->actions()[0]->trigger();
  menu->hide();  // an open menu answers when it closes
  EXPECT_EQ(shown, (std::vector<int32_t>{listId_}));
}

/// Notes the tags of the server's ping replies.
class PingReplies : public IAutomationSubscriber {
 public:
  explicit PingReplies(IAutomationUpdateGateway* gateway) : IAutomationSubscriber(gateway) {}
  // The test below uses just the number of tags: one reply per ping tells it how many of its moves
  // the server has dealt with.
  void PingReplyReceived(const String& tag) override { tags.emplace_back(tag.Cstr()); }
  [[nodiscard]] int32_t HandleServerReply(const MessageRef&) override { return 0; }
  std::vector<std::string> tags;
};

/// The cue server linked to a real mixer daemon whose configuration holds playback unit 0
/// with four channels fed by inputs 1-4.
class CueListEntryChannelCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    mixer_ = std::make_unique<msgkit_test::MixerChain>();
    ASSERT_TRUE(mixer_->Started()) << mixer_->Output();
    // The port is set before the servers start, because cued has to link to this mixer. The
    // configuration is sent only after cued has reported that link, and the cue is seeded last.
    mixerPort_ = mixer_->mixerPort;
    StartHub();
    StartCued();
    ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
    ASSERT_TRUE(cued_->WaitForOutput(cued_process_test::kMixerConnectedLine)) << cued_->Output();
    msgkit_test::MixerCard inputs;
    inputs.rows.push_back({{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}});
    msgkit_test::MixerCard playback;
    playback.cardType = 17;
    playback.tapxid = 0;
    // Each inner list is one channel, so the playback unit has four, and the test can wait for a
    // total of 4 as the sign that the configuration has arrived.
    playback.rows.push_back({{1}, {2}, {3}, {4}});
    ASSERT_EQ(mixer_->connection.SendMessageToSession(msgkit_test::MixerConfig({inputs, playback}, 2, 1, 1)), 0);
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
    RunScenario("seed_deck_cue");
  }
  // The reverse of SetUp: the mixer daemon goes after the base fixture's teardown, so it outlasts
  // the servers started on top of it.
  void TearDown() override {
    CueServerProcessFixture::TearDown();
    mixer_.reset();
  }

  testkit::FrameTranslatorScope translator_;  // the daemon names the configuration's mappings by address text
  std::unique_ptr<msgkit_test::MixerChain> mixer_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
};

TEST_F(CueListEntryChannelCuedTest, AChannelDraggedWithinItsUnitMovesTheCuesAssignmentOnTheServer) {
  Table table(&chain_, &mixer_->chain, nullptr, false, nullptr);
  table.InitializeTable();
  table.SetCueListID(0);  // the default cue list
  // The painter learns the units from the daemon's configuration, as the window does.
  ASSERT_TRUE(WaitUntilTrue([&] { return table.GetPainter().GetTotalChannels() == 4; }))
      << table.GetPainter().GetTotalChannels() << mixer_->Output();
  // The drag positions below are multiples of this width, so it has to be measured before
  // GetCellWidth is read.
  table.GetPainter().MeasureCellWidth(table.font());
  chain_.BeginBatch("Drop Cue");
  Hashtable<int32_t, MessageRef> items;
  MessageRef item = ObtainMessageFromPool(0);
  ASSERT_EQ(item->AppendMessage("data", ObtainMessageFromPool(MakeTypeCode("dbod"))), 0);
  // Cue 1 is the one the seed scenario made; its assignment is checked below before a move is
  // tried.
  ASSERT_EQ(items.PutValue(1, item), 0);
  table.InsertOrReorderItems(0, "default/cues/", items, false, false);
  (void)chain_.EndBatch();
  ASSERT_TRUE(WaitUntilTrue([&] { return table.GetCueAtRow(0) != nullptr; })) << cued_->Output();
  auto channels = [&] {
    return std::string(table.GetCueAtRow(0)->GetChannelAssignments().Cstr());
  };
  ASSERT_EQ(channels(), ",1:1");
  // Adding half a width aims at the middle of a cell: w + w/2 lies in cell 1 and 3w + w/2 in cell
  // 3, counted from 0. The first number of the assignment follows the cell, so the move turns
  // ",1:1" into ",3:1".
  const int32_t w = table.GetPainter().GetCellWidth();
  // The server may take the configuration a moment after the painter: each move is
  // answered (a ping behind it) before the next is tried, so a move is never sent twice.
  PingReplies pings(&chain_);
  int32_t tries = 0;
  // On the first pass tries and replies are both 0, so a move and its ping go out. With tries at
  // 1, later passes do nothing until one reply is in; then either the assignment has changed and
  // the wait ends, or the move is tried once more.
  ASSERT_TRUE(WaitUntilTrue([&] {
    if (channels() == ",3:1") return true;
    if (int32_t(pings.tags.size()) < tries) return false;
    if (!table.BeginChannelDrag(0, w + w / 2)) return false;
    if (!table.DropChannelAt(0, 3 * w + w / 2)) return false;
    ++tries;
    (void)chain_.PingServer(String("moved"), &pings);
    return false;
  })) << channels() << " after " << tries << " moves\n" << cued_->Output();
  // Past the last channel or outside the row: nothing is sent.
  ASSERT_TRUE(table.BeginChannelDrag(0, 3 * w + w / 2));
  // Four cells reach from 0 to 4w, so 5w is beyond the last one. The drag starts in cell 3, where
  // the assignment now sits.
  EXPECT_FALSE(table.DropChannelAt(0, 5 * w));
  // The drag is begun anew for the second refusal, this time with a row other than the one it
  // started in.
  ASSERT_TRUE(table.BeginChannelDrag(0, 3 * w + w / 2));
  EXPECT_FALSE(table.DropChannelAt(1, w / 2));
}

}  // namespace
}  // namespace msgkit
