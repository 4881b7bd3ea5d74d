// ReelixDeckSubcueEditorFilesTest.cpp — the deck editor's entries from chosen, dropped and support files, and the deck's track information for them.
#include "editors/ReelixDeckSubcueEditor.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "db/OrvDBObject.h"
#include "db/OrvSupportFileHeader.h"
#include "db/ReelixDeckData.h"
#include "editors/DeckEntriesFromDrops.h"
#include "editors/EditorTestSupport.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/GuiTestSupport.h"
#include "support/LogCapture.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;

// Both indices count from zero, while the dialog title counts from one, so this pair is expected
// to read "Unit 1, Deck 2".
constexpr int16_t kUnit = 0;
constexpr int16_t kDeckIndex = 1;

// The two hints are tested with isNull, not isEmpty, so a default QByteArray leaves its format off
// the drop entirely, while an empty but non-null array would still be attached.
std::unique_ptr<QMimeData> UrlDrop(const std::vector<const char*>& paths, const QByteArray& lengths = {},
                                   const QByteArray& channels = {}) {
  auto mime = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const char* p : paths) urls.append(QUrl::fromLocalFile(QString::fromUtf8(p)));
  mime->setUrls(urls);
  if (!lengths.isNull()) mime->setData(QString::fromLatin1(kDeckLengthsHintMimeType), lengths);
  if (!channels.isNull()) mime->setData(QString::fromLatin1(kDeckChannelsHintMimeType), channels);
  return mime;
}

// Writes eight bytes per value, lowest byte first, whatever the byte order of the host. 480000 is
// 0x75300 and becomes 00 53 07 followed by five zero bytes. The cast to unsigned keeps the shift
// well defined for negative values.
QByteArray LittleEndian64(const std::vector<int64_t>& values) {
  QByteArray bytes;
  for (int64_t v : values) {
    for (int b = 0; b < 8; ++b) bytes.append(char((uint64_t(v) >> (8 * b)) & 0xFF));
  }
  return bytes;
}

/// The message box the editor opened for chosen files, or null.
OrvMessageBox* OpenQuestion() {
  // A closed box can stay among the top-level widgets until it is deleted, so visibility is
  // checked as well as type and title. Without that check, TearDown could find the same closed box
  // again and loop forever.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<OrvMessageBox*>(w);
    if (box != nullptr && box->isVisible() && box->windowTitle() == "File Operation Dialog") return box;
  }
  return nullptr;
}

/// One track-information answer: a single address with a compressed one-entry deck.
struct TrackInfo {
  int64_t playAt;
  int64_t lengthHint;
  int32_t channels;
};

// Entries get the keys 0, 1, 2 and so on in the order of infos, so a two-element list gives the
// two-entry deck that the editor is expected to turn down. The save is checked with EXPECT because
// ASSERT cannot be used in a function that returns a value.
MessageRef DeckValue(const std::vector<TrackInfo>& infos) {
  ReelixDeckData data;
  for (size_t i = 0; i < infos.size(); ++i) {
    ReelixDeckEntryRef e(new ReelixDeckEntry);
    e->SetPlayAt(infos[i].playAt);
    e->SetLengthHint(infos[i].lengthHint);
    // Channel numbers start at 40 and just fill the list to the wanted length. The tests compare
    // the number of channels, not these values.
    for (int16_t c = 0; c < infos[i].channels; ++c) (void)e->GetChannels().AppendItem(int16_t(40 + c));
    (void)data.GetEntries().PutValue(uint8_t(i), e);
  }
  MessageRef m = ObtainMessageFromPool(kReelixDeckDataTypeCode);
  EXPECT_EQ(data.SaveToMessage(*m), 0);
  return CompressMessage(m, 9, true);
}

// Runs the editor against recording gateways: db keeps the messages and batch calls, values keeps
// the keyed requests and lets a test deliver their answers by key. The editors hold pointers to
// both, so a test keeps its editor as a local, which is gone before the fixture's members are
// destroyed.
class DeckFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // A test that stops at a failed ASSERT can leave its question open, where the next test's
  // OpenQuestion would find it. done() hides the box, so the loop moves on to the next one and
  // then ends.
  void TearDown() override {
    while (OrvMessageBox* box = OpenQuestion()) box->done(QMessageBox::Cancel);
  }
  // The first constructor argument selects subcue mode. The ID 12 comes back in the path
  // "default/subcues/12/scd" that the cue server notice must carry.
  std::unique_ptr<ReelixDeckSubcueEditor> SubcueEditor() {
    auto e = std::make_unique<ReelixDeckSubcueEditor>(true, &values, &db, nullptr, nullptr);
    e->SetSubcueID(12);
    return e;
  }
  /// A deck-mode editor bound as a deck strip binds it: media base address, the unit on
  /// component 3 and the deck on component 4 from the page, shown.
  std::unique_ptr<ReelixDeckSubcueEditor> DeckEditor() {
    auto e = std::make_unique<ReelixDeckSubcueEditor>(false, &values, &db, nullptr, nullptr);
    e->SetBaseAddress(ControlPointAddress(kReelix, kDeck, kMedia));
    e->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
    e->SetOffsetAddress(1, ControlPointAddress(0, 0, 0, 0, 1));
    // Page index 0 goes with the offset on component 3 and page index 1 with the offset on
    // component 4, so the editor ends up on unit index 0 and deck index 1.
    e->SetPageIndices(kUnit, kDeckIndex, 0);
    e->show();
    return e;
  }
  static std::vector<std::string> Names(const ReelixDeckSubcueEditor& e) {
    std::vector<std::string> out;
    for (ReelixDeckEntryItem* row : e.GetRows()) out.emplace_back(row->GetEntry().GetFileName().Cstr());
    return out;
  }
  // Takes list positions, not entry IDs, and adds to the selection without clearing it first. at()
  // throws for a position past the end, so a missing row fails the test instead of being read out
  // of bounds.
  static void SelectRows(ReelixDeckSubcueEditor& e, const std::vector<int>& positions) {
    for (int p : positions) e.GetRows().at(size_t(p))->setSelected(true);
  }
  static ControlPointValueSetRef OneValue(const ControlPointValue& v) {
    Ref<ListValueSet> set(new ListValueSet);
    (void)set->GetValues().AppendItem(v);
    return set;
  }
  static ControlPointAddressSetRef Addresses(const std::vector<ControlPointAddress>& list) {
    Ref<ListAddressSet> set(new ListAddressSet);
    for (const ControlPointAddress& a : list) (void)set->GetAddresses().AppendItem(a);
    return set;
  }

  edtest::EditorAutomationGateway db;
  edtest::EditorValueGateway values;
};

// The path below a "tapxaudio" folder is kept, and without such a folder just the last part
// remains. Some characters are then rewritten: brackets and "+" get a backslash, "<" gets one at
// the start of the name, and ";" becomes "?". The doubled backslashes in the table are single ones
// in the result.
TEST_F(DeckFilesTest, EntryNamesKeepTheAudioFolderPathOrTheLastPart) {
  struct Row {
    const char* path;
    const char* name;
  } rows[] = {
      {"/mnt/d/tapxaudio/show/act1.wav", "show/act1.wav"},
      {"/home/op/act2.wav", "act2.wav"},
      {"bare.wav", "bare.wav"},
      {"/a/TapxAudio/x.wav", "x.wav"},           // the folder name is exact case
      {"/a/take[1]+mix.wav", "take\\[1\\]\\+mix.wav"},
      {"/a/<first.wav", "\\<first.wav"},          // "<" only escaped as the first character
      {"/a/in<side.wav", "in<side.wav"},
      {"/a/a;b.wav", "a?b.wav"},
  };
  for (const Row& row : rows) EXPECT_STREQ(EntryFileNameFromPath(QString::fromUtf8(row.path)).Cstr(), row.name) << row.path;
}

// A hint counts if it has exactly one element per dropped file: eight bytes each for lengths, one
// byte each for channel counts. With two files that is 16 and 2 bytes. A hint of another size is
// dropped as a whole, so in ShortLengthsIgnored even the first file, whose length is present,
// keeps the default.
TEST_F(DeckFilesTest, DroppedFilesTakeHintsOnlyAtTheirExactSize) {
  struct Case {
    const char* name;
    QByteArray lengths;
    QByteArray channels;
    std::vector<std::string> sends;  // per file
    int32_t mode;
    std::vector<int64_t> hints;      // -1: the default
  };
  // Read from a fresh entry, so the expectation follows the class if its default changes.
  const int64_t kDefault = ReelixDeckEntry().GetLengthHint();
  const Case cases[] = {
      {"BothHints", LittleEndian64({480000, 96000}), QByteArray("\x02\x01", 2), {"1-2", "3"}, 1, {480000, 96000}},
      {"CountZeroGivesOneSend", {}, QByteArray("\x00\x02", 2), {"1", "2-3"}, 1, {kDefault, kDefault}},
      {"ShortLengthsIgnored", LittleEndian64({480000}), {}, {"1", "2"}, 0, {kDefault, kDefault}},
      {"LongCountsIgnored", {}, QByteArray("\x02\x02\x02", 3), {"1", "2"}, 0, {kDefault, kDefault}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new editor per case, because sends are handed out from the lowest free channel and rows
    // left from an earlier case would shift them. Counts 2 and 1 give "1-2" and "3"; counts 0 and
    // 2 give "1" and "2-3", as a zero still takes one channel.
    auto editor = SubcueEditor();
    const auto drop = UrlDrop({"/m/tapxaudio/a.wav", "/m/b.wav"}, c.lengths, c.channels);
    // The second argument separates asking from doing: false reports whether the data would be
    // taken, true adds the rows. The same drop goes through both, as it does in a real drag.
    ASSERT_EQ(editor->HandleMimeData(drop.get(), false), 0) << "a drop with URLs is offered";
    EXPECT_TRUE(editor->GetRows().empty()) << "testing adds nothing";
    ASSERT_EQ(editor->HandleMimeData(drop.get(), true), 0);
    ASSERT_EQ(editor->GetRows().size(), 2u);
    EXPECT_EQ(Names(*editor), (std::vector<std::string>{"a.wav", "b.wav"}));
    for (size_t i = 0; i < 2; ++i) {
      const ReelixDeckEntry& e = editor->GetRows()[i]->GetEntry();
      EXPECT_STREQ(e.GetChannelsText().Cstr(), c.sends[i].c_str()) << i;
      EXPECT_EQ(e.GetChannelCountMode(), c.mode) << i;
      EXPECT_EQ(e.GetLengthHint(), c.hints[i]) << i;
    }
  }
}

// FilesChosen returns with the question open and the rows untouched; the clicked button decides
// what happens to the files. Replace hands files to the selected rows first and appends the
// surplus, Add New appends them all. The wording depends on the number of selected rows.
TEST_F(DeckFilesTest, ChosenFilesWithASelectionAskWhetherToReplace) {
  auto editor = SubcueEditor();
  editor->ApplyChosenFiles({"/a/one.wav"}, false);
  ASSERT_EQ(editor->GetRows().size(), 1u);
  SelectRows(*editor, {0});
  editor->FilesChosen({"/m/tapxaudio/show/x.wav", "/m/y.wav", "/m/z.wav"});
  OrvMessageBox* box = OpenQuestion();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text().toStdString(),
            "An entry is selected in the subcue.\n\nDo you want to replace the selected entry, or just add new "
            "entries to the subcue?");
  EXPECT_EQ(box->button(QMessageBox::Ok)->text(), "Replace Entries");
  EXPECT_EQ(box->button(QMessageBox::Retry)->text(), "Add New Entries");
  // Adding is the default button, so pressing Return does not overwrite a selected entry.
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Retry));
  box->button(QMessageBox::Ok)->click();
  EXPECT_EQ(Names(*editor), (std::vector<std::string>{"show/x.wav", "y.wav", "z.wav"}))
      << "the selected row takes the first file, the others become rows";

  // Two rows are selected but one file is chosen. Add New must leave both selected rows as they
  // are and append "w.wav" as the fourth.
  SelectRows(*editor, {0, 1});
  editor->FilesChosen({"/m/w.wav"});
  box = OpenQuestion();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text().toStdString(),
            "2 entries are selected in the subcue.\n\nDo you want to replace the selected entries, or just add new "
            "entries to the subcue?");
  box->button(QMessageBox::Retry)->click();
  EXPECT_EQ(Names(*editor), (std::vector<std::string>{"show/x.wav", "y.wav", "z.wav", "w.wav"}));
}

// With fewer files than selected rows, a row that got its file leaves the selection and the dialog
// comes back for the others. Here one file serves row 0 and rows 1 and 2 stay selected, which is
// why "b.wav" and "c.wav" land there in the second round.
TEST_F(DeckFilesTest, OneFileForThreeSelectedRowsOpensTheDialogAgainForTheRest) {
  auto editor = SubcueEditor();
  editor->ApplyChosenFiles({"/a/1.wav", "/a/2.wav", "/a/3.wav"}, false);
  SelectRows(*editor, {0, 1, 2});
  editor->ApplyChosenFiles({"/a/new.wav"}, true);
  EXPECT_EQ(Names(*editor), (std::vector<std::string>{"new.wav", "2.wav", "3.wav"}));
  // The dialog is opened from the event loop, not inside ApplyChosenFiles, so the test has to run
  // events until it exists.
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([&] { return editor->GetFileDialog() != nullptr; }))
      << "the dialog opens again once the event is done";
  EXPECT_EQ(editor->GetFileDialog()->windowTitle(), "Choose Tapx Files for subcue");
  editor->GetFileDialog()->hide();
  // Replacing is assumed now: the next choice goes to the rows still selected, unasked.
  editor->FilesChosen({"/a/b.wav", "/a/c.wav"});
  EXPECT_EQ(OpenQuestion(), nullptr);
  EXPECT_EQ(Names(*editor), (std::vector<std::string>{"new.wav", "b.wav", "c.wav"}));
}

// The hook is a lambda without captures, so the targets it receives are collected at namespace
// scope. The test must clear the list itself, as it outlives the fixture.
std::vector<IClipboardTarget*> gDeckMenuRefreshes;

TEST_F(DeckFilesTest, ReplacedRowsLeaveTheSelectionAndTheWindowsEditMenuHearsOfIt) {
  auto editor = SubcueEditor();
  editor->ApplyChosenFiles({"/a/1.wav", "/a/2.wav", "/a/3.wav"}, false);
  SelectRows(*editor, {0, 1, 2});
  // Cleared after SelectRows, so that refreshes caused by selecting the rows are not mistaken for
  // the one caused by the replacement.
  gDeckMenuRefreshes.clear();
  SetUpdateEditMenuHook([](QWidget*, IClipboardTarget* target) { gDeckMenuRefreshes.push_back(target); });
  editor->ApplyChosenFiles({"/a/new.wav"}, true);
  // Taken out before the first check, so a failing ASSERT cannot leave the hook installed for
  // later tests.
  SetUpdateEditMenuHook(nullptr);
  EXPECT_EQ(editor->GetListWidget()->selectedItems().size(), 2);
  ASSERT_FALSE(gDeckMenuRefreshes.empty());
  // The list serves the Edit menu: a refresh for anything else leaves the selected count stale.
  EXPECT_EQ(gDeckMenuRefreshes.back(), static_cast<IClipboardTarget*>(editor->GetListWidget()));
  // The dialog for the two remaining rows opens later from the event loop, so it may or may not
  // exist by now.
  if (editor->GetFileDialog() != nullptr) editor->GetFileDialog()->hide();
}

// The title follows the binding: a subcue editor has a fixed title, a bound deck editor names its
// unit and deck counted from one, and a deck editor without base address and page is called
// unassigned.
TEST_F(DeckFilesTest, FileDialogTitleNamesTheDeck) {
  auto subcue = SubcueEditor();
  subcue->ChooseFilesRequester();
  ASSERT_NE(subcue->GetFileDialog(), nullptr);
  EXPECT_EQ(subcue->GetFileDialog()->windowTitle(), "Choose Tapx Files for subcue");
  EXPECT_EQ(subcue->GetFileDialog()->SettingsKey(), String("dir_tapx"));
  subcue->GetFileDialog()->hide();
  auto deck = DeckEditor();
  deck->ChooseFilesRequester();
  EXPECT_EQ(deck->GetFileDialog()->windowTitle(), "Choose Tapx Files for Unit 1, Deck 2");
  deck->GetFileDialog()->hide();
  ReelixDeckSubcueEditor unbound(false, &values, &db, nullptr, nullptr);
  unbound.ChooseFilesRequester();
  EXPECT_EQ(unbound.GetFileDialog()->windowTitle(), "Choose Tapx Files (unassigned)");
  unbound.GetFileDialog()->hide();
}

// The recorded calls are replayed with a depth counter that goes up at BeginBatch and down at
// EndBatch; a Send is accepted at depth 0. Without this, a notice sent from inside a batch would
// still pass the checks on its content.
TEST_F(DeckFilesTest, SubcueModeTellsTheCueServerAfterFilesOutsideABatch) {
  auto editor = SubcueEditor();
  QSignalSpy changed(editor.get(), &OrvSubcueEditor::DataChanged);
  editor->ApplyChosenFiles({"/a/1.wav"}, false);
  EXPECT_GE(changed.count(), 1);
  EXPECT_TRUE(values.keyedRequests.empty()) << "a subcue asks no deck for track information";
  ASSERT_EQ(db.messages.size(), 1u);
  const Message& notice = *db.messages[0];
  EXPECT_EQ(notice.what, MakeTypeCode("Cuei"));
  String path;
  ASSERT_EQ(notice.ReadString("!SnKy", 0, path), 0);
  EXPECT_STREQ(path.Cstr(), "default/subcues/12/scd");
  int depth = 0;
  for (const std::string& call : db.calls) {
    // rfind with start position 0 can match just at the beginning, so this is a prefix test that
    // ignores arguments recorded after the call name.
    if (call.rfind("BeginBatch", 0) == 0) ++depth;
    if (call.rfind("EndBatch", 0) == 0) --depth;
    if (call.rfind("Send", 0) == 0) EXPECT_EQ(depth, 0) << "sent inside a batch";
  }
}

// The payload decides whether the drag is taken and the text supplies the names. Each text line is
// split at tabs and its second field is the file name, so "2\t" adds nothing, and "cue;2.wav"
// passes through the same rewriting as a path and becomes "cue?2.wav".
TEST_F(DeckFilesTest, SupportFileDragsAddTheirNamedFiles) {
  auto editor = SubcueEditor();
  OrvSupportFileHeader header;
  MessageRef archive = ObtainMessageFromPool(0);
  ASSERT_EQ(header.SaveToMessage(*archive), 0);
  Message payload;
  ASSERT_EQ(payload.AppendMessage("sfh", archive), 0);
  std::unique_ptr<QMimeData> drop(
      NewDragMimeData(1, String("SupportFiles"), payload, QStringLiteral("1\tintro.wav\tx\n2\t\n3\tcue;2.wav")));
  ASSERT_EQ(editor->HandleMimeData(drop.get(), false), 0);
  ASSERT_EQ(editor->HandleMimeData(drop.get(), true), 0);
  EXPECT_EQ(Names(*editor), (std::vector<std::string>{"intro.wav", "cue?2.wav"})) << "empty second fields add nothing";

  Message other;
  ASSERT_EQ(other.AppendInt32("x", 1), 0);
  std::unique_ptr<QMimeData> foreign(NewDragMimeData(1, String("x"), other, QStringLiteral("1\tz.wav")));
  // The text alone would yield "z.wav", but the payload has no header under "sfh", so the call
  // returns -1 and the two rows stay as they were.
  EXPECT_EQ(editor->HandleMimeData(foreign.get(), true), -1) << "no support-file header: not taken";
  EXPECT_EQ(editor->GetRows().size(), 2u);
}

// A deck takes 127 entries, IDs 0 to 126. Of 130 files the first 127 become rows, the return value
// counts those, and the other 3 are reported in one error line instead of undoing the whole
// addition.
TEST_F(DeckFilesTest, FilesPastAFullDeckStopWithTheRowsKept) {
  auto editor = SubcueEditor();
  QStringList files;
  for (int i = 0; i < 130; ++i) files.append(QStringLiteral("/a/%1.wav").arg(i));
  msgkit_test::LogCapture log(kLogError);
  EXPECT_EQ(editor->AddEntriesForFiles(files, nullptr, nullptr), 127);
  EXPECT_EQ(editor->GetRows().size(), 127u);
  bool logged = false;
  for (const std::string& line : log.lines) logged = logged || line.find("3 of 130 files not added") != std::string::npos;
  EXPECT_TRUE(logged);
  // Files are numbered from zero and IDs are handed out in order, so ID 126 must hold the 127th
  // file.
  EXPECT_EQ(editor->FindRow(126)->GetEntry().GetFileName(), String("126.wav"));
}

// Sends one keyed request per new file, the key being "__tapx_ti_" plus the entry's file name.
// Answers are held back until the last request has ended, then applied together. An answer is used
// if it has one address and a deck with exactly one entry; others end their request and leave the
// row at its defaults.
TEST_F(DeckFilesTest, DeckModeAsksTheDeckForEachNewFilesTrackInfo) {
  auto editor = DeckEditor();
  editor->ApplyChosenFiles({"/a/one.wav", "/a/two.wav", "/a/three.wav"}, false);
  ASSERT_EQ(values.keyedRequests,
            (std::vector<std::string>{"__tapx_ti_one.wav", "__tapx_ti_two.wav", "__tapx_ti_three.wav"}));
  // The address ends with the unit and has no deck part, so the three requests ask the same
  // address and can be told apart just by their keys.
  const ControlPointAddress info(kReelix, kTrack, kPath, kLabel, kUnit);
  for (const auto& list : values.keyedAddresses) EXPECT_EQ(list, (std::vector<ControlPointAddress>{info}));
  EXPECT_TRUE(db.messages.empty()) << "a deck sends no cue-server notice";

  // "two": an answer of another shape only ends its request; "three": two entries.
  values.DeliverKeyed("__tapx_ti_one.wav", Addresses({info}), OneValue(ControlPointValue(DeckValue({{96000, 480000, 2}}))));
  values.DeliverKeyed("__tapx_ti_two.wav", Addresses({info, info}), OneValue(ControlPointValue(DeckValue({{1, 1, 1}}))));
  EXPECT_EQ(editor->FindRow(0)->GetEntry().GetPlayAt(), ReelixDeckEntry().GetPlayAt()) << "applied once all answered";
  // Created after the first two answers, so the signal counted below must come from applying the
  // results when the third arrives.
  QSignalSpy changed(editor.get(), &OrvSubcueEditor::DataChanged);
  values.DeliverKeyed("__tapx_ti_three.wav", Addresses({info}),
                      OneValue(ControlPointValue(DeckValue({{5, 5, 1}, {6, 6, 1}}))));
  EXPECT_EQ(editor->GetPendingTrackInfoCount(), 0u);
  const ReelixDeckEntry& one = editor->FindRow(0)->GetEntry();
  EXPECT_EQ(one.GetPlayAt(), 96000);
  EXPECT_EQ(one.GetLengthHint(), 480000);
  EXPECT_EQ(one.GetChannels().GetNumItems(), 2u) << "the file's two channels";
  EXPECT_EQ(editor->FindRow(1)->GetEntry().GetPlayAt(), ReelixDeckEntry().GetPlayAt());
  EXPECT_EQ(editor->FindRow(2)->GetEntry().GetPlayAt(), ReelixDeckEntry().GetPlayAt());
  EXPECT_GE(changed.count(), 1);
}

// Adding files again, by choice or by drop, first cancels requests still waiting. An answer that
// arrives later under a cancelled key finds no request and must not touch the row; the play time 7
// serves as a value the row would not otherwise have.
TEST_F(DeckFilesTest, NewFilesCancelOutstandingTrackInfoAndFailedRequestsAreForgotten) {
  auto editor = DeckEditor();
  editor->ApplyChosenFiles({"/a/one.wav"}, false);
  ASSERT_EQ(editor->GetPendingTrackInfoCount(), 1u);
  const auto drop = UrlDrop({"/a/two.wav"});
  ASSERT_EQ(editor->HandleMimeData(drop.get(), true), 0);
  EXPECT_EQ(values.cancelledKeys, (std::vector<std::string>{"__tapx_ti_one.wav"}));
  EXPECT_EQ(editor->GetPendingTrackInfoCount(), 1u) << "only the dropped file waits";
  const ControlPointAddress info(kReelix, kTrack, kPath, kLabel, kUnit);
  values.DeliverKeyed("__tapx_ti_one.wav", Addresses({info}), OneValue(ControlPointValue(DeckValue({{7, 7, 1}}))));
  EXPECT_NE(editor->FindRow(0)->GetEntry().GetPlayAt(), 7) << "a cancelled answer is not applied";

  // From here the gateway refuses keyed requests. The count of 0 covers two things: the waiting
  // request for "two.wav" was cancelled, and the refused one for "three.wav" was not kept, as it
  // would otherwise wait for an answer that cannot come.
  values.keyedResult = -1;
  editor->ApplyChosenFiles({"/a/three.wav"}, false);
  EXPECT_EQ(editor->GetPendingTrackInfoCount(), 0u) << "a request that could not be sent is not waited for";
}

}  // namespace
}  // namespace msgkit
