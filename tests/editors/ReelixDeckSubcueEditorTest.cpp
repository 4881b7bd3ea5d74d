// ReelixDeckSubcueEditorTest.cpp — the deck editor's options and modes, and its entry rows: texts, typed cells, IDs, kinds, menus, conflicts, drags.
#include "editors/ReelixDeckSubcueEditor.h"

#include "db/ReelixDeckData.h"
#include "editors/EditorTestSupport.h"
#include "msgkit/util/Log.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "support/LogCapture.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace msgkit {
namespace {

// Times are kept in samples, 48000 to the second. The recall position text "00:00:02:00" is
// accordingly expected to save as 96000.
constexpr int64_t kSecond = 48000;
// The stored recall position that means "leave the position unchanged". It is the largest int64,
// far outside the range of real times.
constexpr int64_t kLeave = std::numeric_limits<int64_t>::max();

class DeckEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    editor = std::make_unique<ReelixDeckSubcueEditor>(true, &values, &db, nullptr, nullptr);
  }
  // Goes by position in the list, whereas FindRow goes by entry ID. The two agree for rows added
  // to an empty list, but not after gaps in the IDs or after sorting by another column.
  ReelixDeckEntryItem* Row(int i) { return editor->GetRows().at(size_t(i)); }
  QString Cell(int row, DeckColumn column) { return Row(row)->text(int(column)); }
  // The type code is set after the save, so 3 stands whatever SaveToMessage put there. It is also
  // the code that GetSubcueData is expected to give its own output.
  static Message SubcueMessage(const ReelixDeckData& data) {
    Message m;
    EXPECT_EQ(data.SaveToMessage(m), 0);
    m.what = 3;
    return m;
  }
  // Play time and length are in samples; sends use the text form of the cell, such as "1-2" or
  // "3,1".
  static ReelixDeckEntryRef Entry(const char* file, int64_t playAt, int64_t length, const char* sends) {
    ReelixDeckEntryRef e(new ReelixDeckEntry);
    e->SetFileName(file);
    e->SetPlayAt(playAt);
    e->SetPlayLength(length);
    e->SetChannelsFromText(sends, kChannelCountFixed);
    return e;
  }
  QString RecallText() { return editor->Widgets().onRecallCombo->currentText(); }
  // findText gives -1 for an unknown name, which would leave the combo without a current item, so
  // the name must match an item's text exactly. Button states are then refreshed explicitly for
  // the checks that follow.
  void ChooseRecall(const char* name) {
    editor->Widgets().onRecallCombo->setCurrentIndex(editor->Widgets().onRecallCombo->findText(name));
    editor->UpdateButtons();
  }

  // The editor is declared after the two gateways it points to, so it is destroyed before them.
  edtest::EditorAutomationGateway db;
  edtest::EditorValueGateway values;
  std::unique_ptr<ReelixDeckSubcueEditor> editor;
};

// The checks use isHidden, not isVisible, because neither editor is shown: isVisible would be
// false for every control and could not tell the modes apart.
TEST_F(DeckEditorTest, ModesShowTheirOwnControls) {
  EXPECT_TRUE(editor->Widgets().anyDeckBox->isHidden());
  EXPECT_FALSE(editor->Widgets().updateButton->isHidden());
  EXPECT_FALSE(editor->Widgets().recallPositionWidget->isHidden());
  EXPECT_FALSE(editor->Widgets().targetRow->isHidden());
  ReelixDeckSubcueEditor deck(false, &values, &db, nullptr, nullptr);
  EXPECT_FALSE(deck.Widgets().anyDeckBox->isHidden());
  EXPECT_TRUE(deck.Widgets().updateButton->isHidden());
  EXPECT_TRUE(deck.Widgets().recallPositionWidget->isHidden());
  EXPECT_TRUE(deck.Widgets().targetRow->isHidden());
  EXPECT_EQ(editor->Widgets().updateButton->text(), "&Update Subcue");
}

TEST_F(DeckEditorTest, SizedEditsStayBesideTheirLabelsInAWideEditor) {
  editor->resize(1900, 600);
  editor->show();
  // The layout has its final geometry just after the window is exposed; before that the positions
  // compared below would be meaningless.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
  for (OrvLineEdit* edit : {editor->Widgets().playOffsetEdit, editor->Widgets().recallPositionEdit, editor->Widgets().unitsEdit}) {
    auto* label = qobject_cast<QLabel*>(edit->parentWidget()->layout()->itemAt(0)->widget());
    ASSERT_NE(label, nullptr);
    // On a wide window the spare room went into the label, after its text and before the edit.
    const int textEnd = label->geometry().left() + label->sizeHint().width();
    EXPECT_LT(edit->geometry().left() - textEnd, 3 * label->fontMetrics().averageCharWidth())
        << label->text().toStdString();
  }
}

TEST_F(DeckEditorTest, ComboItemsCarryTheirActionsAndNowFormsShowPlain) {
  struct Case {
    int32_t stored;
    const char* shown;
    int32_t saved;
  };
  // Values 3 and 5 have no item of their own. They show as plain "Play" and "Record" and are saved
  // as 2 and 4, so loading and saving changes them, while the other six values come back as they
  // were.
  const Case recall[] = {{1, "Stop", 1},   {6, "Play from Top", 6}, {2, "Play", 2}, {7, "Record from Top", 7},
                         {4, "Record", 4}, {0, "Continue", 0},      {3, "Play", 2}, {5, "Record", 4}};
  for (const Case& c : recall) {
    SCOPED_TRACE(c.stored);
    ReelixDeckData data;
    data.SetOnRecall(c.stored);
    ASSERT_EQ(editor->SetSubcueData(SubcueMessage(data)), 0);
    EXPECT_EQ(RecallText(), c.shown);
    Message out;
    ASSERT_EQ(editor->GetSubcueData(out), 0);
    ReelixDeckData back;
    ASSERT_EQ(back.SetFromMessage(out), 0);
    EXPECT_EQ(back.GetOnRecall(), c.saved);
  }
  // Position and stored value differ: "Reset Deck" is at position 2 but carries 5. Code that reads
  // this combo has to use the item data, and a new item must bring its own value.
  const char* complete[] = {"Stop", "Pause", "Reset Deck", "Clear Deck", "Disable Deck", "Continue"};
  const int32_t completeValues[] = {0, 1, 5, 2, 3, 4};
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(editor->Widgets().onCompleteCombo->itemText(i), complete[i]);
    ASSERT_EQ(editor->Widgets().onCompleteCombo->itemData(i).toInt(), completeValues[i]);
  }
}

// Empty text and text with an "l" or "L" anywhere mean that the position is left alone, which is
// why even "hello" is rewritten to the standard wording and saved as the largest int64.
TEST_F(DeckEditorTest, RecallPositionLeftUnchangedForEmptyOrAnyL) {
  const char* texts[] = {"", "(Leave Unchanged)", "l", "  L  ", "hello"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    editor->Widgets().recallPositionEdit->setText(text);
    editor->UpdateMainControls();
    EXPECT_EQ(editor->Widgets().recallPositionEdit->text(), "(Leave Unchanged)");
    Message out;
    ASSERT_EQ(editor->GetSubcueData(out), 0);
    ReelixDeckData back;
    ASSERT_EQ(back.SetFromMessage(out), 0);
    EXPECT_EQ(back.GetRecallPosition(), kLeave);
  }
  // No UpdateMainControls call here: GetSubcueData must read the text as it stands, so an edit not
  // yet confirmed is saved too.
  editor->Widgets().recallPositionEdit->setText("00:00:02:00");
  Message out;
  ASSERT_EQ(editor->GetSubcueData(out), 0);
  ReelixDeckData back;
  ASSERT_EQ(back.SetFromMessage(out), 0);
  EXPECT_EQ(back.GetRecallPosition(), 2 * kSecond);
}

// Two separate rules disable controls: the lock box covers the recall action, and the "from Top"
// actions cover the recall position, since they already fix where the deck starts. Choosing plain
// "Play" must bring the position back.
TEST_F(DeckEditorTest, LockAndFromTopActionsDisableTheirControls) {
  EXPECT_TRUE(editor->Widgets().onRecallCombo->isEnabled());
  editor->Widgets().lockBox->setChecked(true);
  editor->UpdateButtons();
  EXPECT_FALSE(editor->Widgets().onRecallCombo->isEnabled());
  editor->Widgets().lockBox->setChecked(false);
  editor->UpdateButtons();
  ChooseRecall("Play from Top");
  EXPECT_FALSE(editor->Widgets().recallPositionEdit->isEnabled());
  ChooseRecall("Record from Top");
  EXPECT_FALSE(editor->Widgets().recallPositionEdit->isEnabled());
  ChooseRecall("Play");
  EXPECT_TRUE(editor->Widgets().recallPositionEdit->isEnabled());
}

// The update has to know which single deck to ask, so the button needs exactly one unit and one
// deck. "1-2" and "*" name several and an empty field none, while "4-4" is a range of one and
// counts.
TEST_F(DeckEditorTest, UpdateSubcueNeedsOneTapxAndOneDeck) {
  struct Case {
    const char* units;
    const char* decks;
    bool enabled;
  };
  const Case cases[] = {{"1", "2", true}, {"1-2", "2", false}, {"1", "*", false},
                        {"", "3", false}, {"2", "", false},    {"3", "4-4", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.units) + "/" + c.decks);
    editor->Widgets().unitsEdit->setText(c.units);
    editor->Widgets().decksEdit->setText(c.decks);
    editor->UpdateButtons();
    EXPECT_EQ(editor->Widgets().updateButton->isEnabled(), c.enabled);
  }
  // The last case left the button enabled, so the change comes from SetReadOnly itself, with no
  // UpdateButtons call in between.
  editor->SetReadOnly(true);
  EXPECT_FALSE(editor->Widgets().updateButton->isEnabled());
}

// The "Play At" cell shows the entry's time plus the play offset: 2 s + 1 s = 3 s, or 144000
// samples in format 0. Data stays in samples; a format switch rewrites cells, edits and the
// headers that name the unit.
TEST_F(DeckEditorTest, FormatSwitchRewritesTimesAndHeaders) {
  ReelixDeckData data;
  ASSERT_EQ(data.GetEntries().PutValue(0, Entry("a.wav", 2 * kSecond, kSecond, "1")), 0);
  data.SetPlayOffset(kSecond);
  ASSERT_EQ(editor->SetSubcueData(SubcueMessage(data)), 0);
  const QString before = Cell(0, DeckColumn::kPlayAt);
  EXPECT_EQ(editor->GetListWidget()->headerItem()->text(int(DeckColumn::kPlayAt)), "Play At (30)");
  editor->SetSMPTEDisplayFormat(0);
  EXPECT_EQ(Cell(0, DeckColumn::kPlayAt), ReelixDeckSubcueEditor::TimeText(3 * kSecond, 0));
  EXPECT_NE(Cell(0, DeckColumn::kPlayAt), before);
  EXPECT_EQ(editor->Widgets().playOffsetEdit->text(), ReelixDeckSubcueEditor::TimeText(kSecond, 0));
  const QTreeWidgetItem* header = editor->GetListWidget()->headerItem();
  EXPECT_EQ(header->text(int(DeckColumn::kPlayAt)), "Play At (Samples)");
  EXPECT_EQ(header->text(int(DeckColumn::kPlayLength)), "Play Length (Samples)");
  EXPECT_EQ(header->text(int(DeckColumn::kFileOffset)), "File Offset (Samples)");
  EXPECT_EQ(header->text(int(DeckColumn::kLoopStart)), "Loop Start");
  QSignalSpy changed(editor.get(), &OrvSubcueEditor::DataChanged);
  // Setting the format already in use must change nothing. A second suffix such as "(Samples)
  // (Samples)" or a DataChanged signal would show that the call was not recognised as a repeat.
  editor->SetSMPTEDisplayFormat(0);
  EXPECT_EQ(header->text(int(DeckColumn::kPlayAt)), "Play At (Samples)");
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(DeckEditorTest, OtherDataIsRefusedAndAnEmptyListSavesNoEntries) {
  EXPECT_EQ(editor->SetSubcueData(Message(0)), -1);
  // An empty message of this type is accepted, unlike the one with type 0. It gives an empty list,
  // and the save then leaves the entries field out instead of writing an empty one.
  EXPECT_EQ(editor->SetSubcueData(Message(MakeTypeCode("dbow"))), 0);
  Message out;
  ASSERT_EQ(editor->GetSubcueData(out), 0);
  EXPECT_EQ(out.what, 3u);
  EXPECT_FALSE(out.HasField("rld_e"));
}

TEST_F(DeckEditorTest, NewRowShowsTheDefaults) {
  editor->AddNewItem();
  // Indexed by column, so a new column needs an element at its own place. A null pointer skips the
  // check for that column, and the loop starts at 1 because column 0 is not compared.
  const char* expected[] = {nullptr, "Playback",  "",      "1",       nullptr, "(File Length)", "1",
                            "0.0dB", nullptr,     "(End of File)", nullptr, "(N/A)",         "1", "Enabled"};
  for (int column = 1; column < kDeckColumnCount; ++column) {
    if (expected[column] != nullptr) EXPECT_EQ(Row(0)->text(column), expected[column]) << column;
  }
  editor->AddNewItem();
  EXPECT_EQ(Cell(1, DeckColumn::kSends), "2") << "the lowest channel no other row uses";
}

// IDs are shown one higher than stored. With 0, 1 and 3 in use, the new row fills the gap at 2 and
// shows "3". Adding then stops at 64 rows although 70 more are asked for, and duplicating all 64
// adds none.
TEST_F(DeckEditorTest, AddAndDuplicateStopAt64AndTakeTheFirstFreeID) {
  ReelixDeckData data;
  for (uint8_t id : {0, 1, 3}) ASSERT_EQ(data.GetEntries().PutValue(id, Entry("x", 0, kSecond, "")), 0);
  ASSERT_EQ(editor->SetSubcueData(SubcueMessage(data)), 0);
  editor->AddNewItem();
  ASSERT_NE(editor->FindRow(2), nullptr);
  EXPECT_EQ(editor->FindRow(2)->text(int(DeckColumn::kID)), "3");
  for (int i = 0; i < 70; ++i) editor->AddNewItem();
  EXPECT_EQ(editor->GetRows().size(), 64u);
  editor->GetListWidget()->selectAll();
  editor->DuplicateSelectedItems();
  EXPECT_EQ(editor->GetRows().size(), 64u);
  for (ReelixDeckEntryItem* row : editor->GetRows()) EXPECT_LT(row->GetID(), 128);
}

// Loaded and dropped entries have a higher limit than AddNewItem: IDs 0 to kMaxReelixEntryID, 127
// rows in all, against 64 for rows added by hand.
TEST_F(DeckEditorTest, DroppedEntriesStayBelowTheDeckStrideAndAFullDeckRefusesMore) {
  ReelixDeckData full;
  for (int id = 0; id <= kMaxReelixEntryID; ++id) {
    ASSERT_EQ(full.GetEntries().PutValue(uint8_t(id), Entry("x", 0, kSecond, "")), 0);
  }
  ASSERT_EQ(editor->SetSubcueData(SubcueMessage(full)), 0);
  ASSERT_EQ(editor->GetRows().size(), 127u);
  ReelixDeckData more;
  ASSERT_EQ(more.GetEntries().PutValue(5, Entry("y", 0, kSecond, "")), 0);
  Message payload;
  ASSERT_EQ(more.SaveToMessage(payload), 0);
  std::unique_ptr<QMimeData> mime(NewDragMimeData(0, "ReelixDeckData", payload, "x"));
  msgkit_test::LogCapture log(kLogError);
  // The drop still returns 0, because the data was recognised; that nothing fitted shows just in
  // the error log and the unchanged row count. A caller cannot take 0 to mean that rows were
  // added.
  EXPECT_EQ(editor->HandleMimeData(mime.get(), true), 0);
  EXPECT_EQ(editor->GetRows().size(), 127u);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.front().find("127"), std::string::npos) << log.lines.front();
  editor->AddNewItem();
  EXPECT_EQ(editor->GetRows().size(), 127u);
}

// A typed ID is one higher than the stored one, so "5" asks for 4. Row b holds 4, so the two swap
// and b gets a's old 0. Swapping keeps IDs unique without refusing the edit.
TEST_F(DeckEditorTest, TypedIDsSwapWithTheHolderAndStayBelow128) {
  ReelixDeckData data;
  ASSERT_EQ(data.GetEntries().PutValue(0, Entry("a", 0, kSecond, "1")), 0);
  ASSERT_EQ(data.GetEntries().PutValue(4, Entry("b", 0, kSecond, "2")), 0);
  ASSERT_EQ(editor->SetSubcueData(SubcueMessage(data)), 0);
  ReelixDeckEntryItem* a = editor->FindRow(0);
  ReelixDeckEntryItem* b = editor->FindRow(4);
  a->SetFromEditedText(int(DeckColumn::kID), "5");
  EXPECT_EQ(a->GetID(), 4);
  EXPECT_EQ(b->GetID(), 0);
  EXPECT_EQ(b->text(int(DeckColumn::kID)), "1");
  for (const char* refused : {"200", "129", "0", "x", "257", "-255"}) {  // 257 and -255 would wrap to 1
    SCOPED_TRACE(refused);
    // A refused text leaves the ID alone and the cell goes back to "5". "0" is refused because it
    // would stand for ID -1; "128" is the highest text taken and gives 127.
    a->SetFromEditedText(int(DeckColumn::kID), refused);
    EXPECT_EQ(a->GetID(), 4);
    EXPECT_EQ(a->text(int(DeckColumn::kID)), "5");
  }
  a->SetFromEditedText(int(DeckColumn::kID), "128");
  EXPECT_EQ(a->GetID(), 127);
}

TEST_F(DeckEditorTest, RecallKindsTakeNoSendsAndKindsRememberTheirNames) {
  editor->AddNewItem();
  ReelixDeckEntryItem* row = Row(0);
  row->SetFromEditedText(int(DeckColumn::kFileName), "song.wav");
  // The third argument is the menu item's id, here the kind itself: 9 is "Recall Cue" and 0 is
  // "Playback". Choosing a recall kind from the menu clears the sends and puts the kind's own
  // name, "0", in the file cell; going back restores "song.wav".
  editor->ContextMenuItemChosen(int(DeckColumn::kType), 0, 9, nullptr);
  EXPECT_EQ(Cell(0, DeckColumn::kType), "Recall Cue");
  EXPECT_EQ(Cell(0, DeckColumn::kSends), "");
  EXPECT_EQ(Cell(0, DeckColumn::kFileName), "0");
  editor->ContextMenuItemChosen(int(DeckColumn::kType), 0, 0, nullptr);
  EXPECT_EQ(Cell(0, DeckColumn::kFileName), "song.wav");
  row->SetFromEditedText(int(DeckColumn::kSends), "3");
  // Typed kinds match by part of the name, so "Recall" finds "Recall Cue" and "Wave" finds "Sine
  // Wave". Unlike the menu, this path leaves the sends in place.
  row->SetFromEditedText(int(DeckColumn::kType), "Recall");
  EXPECT_EQ(Cell(0, DeckColumn::kType), "Recall Cue");
  EXPECT_EQ(Cell(0, DeckColumn::kSends), "3") << "a typed kind keeps the sends";
  row->SetFromEditedText(int(DeckColumn::kType), "Wave");  // contained, not a beginning
  EXPECT_EQ(Cell(0, DeckColumn::kType), "Sine Wave");
  // Read-only concerns editing in the cell. SetFromEditedText still takes a kind from code, as
  // shown just above, and the menu can change both columns.
  EXPECT_TRUE(row->IsColumnReadOnly(int(DeckColumn::kType)));
  EXPECT_TRUE(row->IsColumnReadOnly(int(DeckColumn::kFileFormat)));
}

TEST_F(DeckEditorTest, MenusOfferKindsInOrderAndFormatsOnlyForRecord) {
  editor->AddNewItem();
  std::vector<int> ids;
  for (const auto& item : editor->GetMenuItems(int(DeckColumn::kType), 0)) ids.push_back(item.id);
  // The order is part of the check, because the menu does not follow the kind numbers. -2 appears
  // three times between the kinds, so ids in this list are not unique.
  EXPECT_EQ(ids, (std::vector<int>{0, 1, -2, 5, 6, 7, 8, 12, 13, -2, 9, 10, -2, 11, 3, 4, 2}));
  // The row is a playback entry here, so no formats are offered. After kind 1 is chosen, the same
  // call gives ten, with the first one checked.
  EXPECT_TRUE(editor->GetMenuItems(int(DeckColumn::kFileFormat), 0).empty());
  editor->ContextMenuItemChosen(int(DeckColumn::kType), 0, 1, nullptr);
  const auto formats = editor->GetMenuItems(int(DeckColumn::kFileFormat), 0);
  ASSERT_EQ(formats.size(), 10u);
  EXPECT_EQ(formats[0].text, "WAV / float");
  EXPECT_TRUE(formats[0].checked);
  EXPECT_EQ(formats[7].text, "AIFF / 24bit");
  editor->ContextMenuItemChosen(int(DeckColumn::kFileFormat), 0, 7, nullptr);
  EXPECT_EQ(Cell(0, DeckColumn::kFileFormat), "AIFF / 24bit");
}

TEST_F(DeckEditorTest, TypedTimesLoopsAndLengths) {
  struct Case {
    DeckColumn column;
    const char* typed;
    const char* shown;
  };
  // The cases run in order on the same row, so a later one starts from what an earlier one left.
  // The loop count checked after the loop is the 7 from the fourth case, and an empty text there
  // had reset "(Infinite)" to 1 before it.
  const Case cases[] = {
      {DeckColumn::kLoops, "inf", "(Infinite)"},
      {DeckColumn::kLoops, "", "1"},
      {DeckColumn::kLoops, "x-3", "(Infinite)"},  // a "-" before the digits makes it negative
      {DeckColumn::kLoops, "7", "7"},
      {DeckColumn::kPlayLength, "(File Length)", "(File Length)"},
      {DeckColumn::kPlayLength, "", "(File Length)"},
      {DeckColumn::kLoopEnd, "End", "(End of File)"},
      {DeckColumn::kEnabled, "d", "Disabled"},
      {DeckColumn::kEnabled, "", "Disabled"},
      {DeckColumn::kEnabled, "on", "Enabled"},
  };
  editor->AddNewItem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Row(0)->SetFromEditedText(int(c.column), c.typed);
    EXPECT_EQ(Cell(0, c.column), c.shown);
  }
  EXPECT_EQ(Row(0)->GetEntry().GetLoops(), 7);
  Row(0)->SetFromEditedText(int(DeckColumn::kLoops), "inf");
  // Infinite looping is stored as a negative count, so code that multiplies by the loop count has
  // to deal with it first.
  EXPECT_LT(Row(0)->GetEntry().GetLoops(), 0);
  // The text is built in format 5, the one a new editor displays, so the cell must parse what it
  // would itself show and arrive at 96000 samples again.
  Row(0)->SetFromEditedText(int(DeckColumn::kPlayLength), ReelixDeckSubcueEditor::TimeText(2 * kSecond, 5));
  EXPECT_EQ(Row(0)->GetEntry().GetPlayLength(), 2 * kSecond);
}

// With no play length set, the cell shows an estimate in brackets: the length hint times the
// loops, 10 s x 2 = 20 s. A hint of -1 means the length is not known, so the plain "(File Length)"
// returns instead of a negative time.
TEST_F(DeckEditorTest, LengthHintWithLoopsShowsInBrackets) {
  editor->AddNewItem();
  ReelixDeckEntry& e = Row(0)->GetEntry();
  e.SetLengthHint(10 * kSecond);
  e.SetLoops(2);
  // The entry was changed directly, without the cell's own edit path, so the texts must be rebuilt
  // by hand.
  Row(0)->UpdateTexts();
  EXPECT_EQ(Cell(0, DeckColumn::kPlayLength),
            "[" + ReelixDeckSubcueEditor::TimeText(20 * kSecond, 5) + "]");
  e.SetLengthHint(-1);
  Row(0)->UpdateTexts();
  EXPECT_EQ(Cell(0, DeckColumn::kPlayLength), "(File Length)");
}

// A conflict needs both a shared send and overlapping time. Entry a runs 0 to 10 s on sends 1 and
// 2, b runs 5 to 15 s on send 2, so they clash from 5 to 10 s. Entry c runs alongside both but on
// send 3.
TEST_F(DeckEditorTest, OverlappingPlaybackOnASharedSendIsMarkedUntilOneIsDisabled) {
  ReelixDeckData data;
  ASSERT_EQ(data.GetEntries().PutValue(0, Entry("a", 0, 10 * kSecond, "1-2")), 0);
  ASSERT_EQ(data.GetEntries().PutValue(1, Entry("b", 5 * kSecond, 10 * kSecond, "2")), 0);
  ASSERT_EQ(data.GetEntries().PutValue(2, Entry("c", 5 * kSecond, 10 * kSecond, "3")), 0);
  ASSERT_EQ(editor->SetSubcueData(SubcueMessage(data)), 0);
  const QColor yellow(255, 255, 200);
  EXPECT_EQ(editor->FindRow(0)->background(2).color(), yellow);
  EXPECT_EQ(editor->FindRow(1)->background(2).color(), yellow);
  EXPECT_NE(editor->FindRow(2)->background(2).color(), yellow) << "no shared send";
  editor->FindRow(1)->SetFromEditedText(int(DeckColumn::kEnabled), "d");
  // Row a was not edited, yet its mark must go: a change to one row has to re-evaluate the others.
  // Row b now carries the colour of a disabled row instead of the conflict colour.
  EXPECT_NE(editor->FindRow(0)->background(2).color(), yellow);
  EXPECT_EQ(editor->FindRow(1)->background(2).color(), GetMarkedRowColor());
}

// The entries are stored in the order 5, 2, 7 but come up sorted by ID, so the first row shows "3"
// for ID 2. Names compare by byte, "C" (0x43) before "a" (0x61), and sends compare so that a list
// comes before its own extension: "3", then "3,1".
TEST_F(DeckEditorTest, SortingByIDNameAndSends) {
  ReelixDeckData data;
  ASSERT_EQ(data.GetEntries().PutValue(5, Entry("b", 0, kSecond, "3")), 0);
  ASSERT_EQ(data.GetEntries().PutValue(2, Entry("a", 0, kSecond, "3,1")), 0);
  ASSERT_EQ(data.GetEntries().PutValue(7, Entry("C", 0, kSecond, "3,1,2")), 0);
  ASSERT_EQ(editor->SetSubcueData(SubcueMessage(data)), 0);
  OrvListWidget* list = editor->GetListWidget();
  EXPECT_EQ(Cell(0, DeckColumn::kID), "3");
  list->sortByColumn(int(DeckColumn::kFileName), Qt::AscendingOrder);
  EXPECT_EQ(Cell(0, DeckColumn::kFileName), "C") << "byte order puts capitals first";
  list->sortByColumn(int(DeckColumn::kSends), Qt::AscendingOrder);
  EXPECT_EQ(Cell(0, DeckColumn::kSends), "3");
  EXPECT_EQ(Cell(1, DeckColumn::kSends), "3,1");
}

TEST_F(DeckEditorTest, DragCarriesTargetsAndEntriesAndADropRenumbersLeavingTheOptions) {
  ReelixDeckData data;
  ASSERT_EQ(data.GetEntries().PutValue(0, Entry("a.wav", 0, kSecond, "1")), 0);
  data.SetUnits(IndexRangeSet(int16_t(0)));
  data.SetDecks(IndexRangeSet(int16_t(1)));
  ASSERT_EQ(editor->SetSubcueData(SubcueMessage(data)), 0);
  Row(0)->setSelected(true);
  // The caller owns the returned data, hence the unique_ptr. Its text gives the targets counted
  // from one, so unit index 0 and deck index 1 read "[1]" and "[2]".
  std::unique_ptr<QMimeData> mime(editor->CreateMimeDataFromSelection(nullptr));
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->text().startsWith("Tapx=[1] Decks=[2]\n #1: ")) << mime->text().toStdString();

  ReelixDeckSubcueEditor other(true, &values, &db, nullptr, nullptr);
  ReelixDeckData mine;
  ASSERT_EQ(mine.GetEntries().PutValue(0, Entry("mine.wav", 0, kSecond, "4")), 0);
  mine.SetDeckKey("keep");
  ASSERT_EQ(other.SetSubcueData(SubcueMessage(mine)), 0);
  EXPECT_EQ(other.HandleMimeData(mime.get(), false), 0);
  // The dragged entry has ID 0, which "mine.wav" already holds here, so it is moved to the free ID
  // 1 instead of replacing that row. The drag also carries targets, but a drop takes just the
  // entries: the key stays "keep" and the units stay empty.
  ASSERT_EQ(other.HandleMimeData(mime.get(), true), 0);
  ASSERT_EQ(other.GetRows().size(), 2u);
  ASSERT_NE(other.FindRow(1), nullptr);
  EXPECT_EQ(other.FindRow(1)->text(int(DeckColumn::kFileName)), "a.wav");
  EXPECT_EQ(other.Widgets().keyEdit->text(), "keep");
  EXPECT_EQ(other.Widgets().unitsEdit->text(), "");
}

TEST_F(DeckEditorTest, SelectionReportsTheSelectedIDs) {
  editor->AddNewItem();
  editor->AddNewItem();
  QSignalSpy spy(editor.get(), &ReelixDeckSubcueEditor::SelectedTracksChanged);
  Row(1)->setSelected(true);
  ASSERT_GE(spy.count(), 1);
  // The signal carries a table used as a set: the keys are the selected entry IDs. The last
  // emission is read because one selection change may send more than one.
  const auto ids = spy.last().at(0).value<Hashtable<uint8_t, bool>>();
  EXPECT_TRUE(ids.ContainsKey(1));
  EXPECT_FALSE(ids.ContainsKey(0));
  spy.clear();
  Hashtable<uint8_t, bool> none;
  ASSERT_EQ(none.PutValue(9, true), 0);
  // ID 9 belongs to no row, so the call simply clears the selection. It must also stay silent: a
  // signal here would go back to whoever set the selection, and two linked views could keep
  // answering each other.
  editor->SetSelectedTrackIDs(none);
  EXPECT_TRUE(editor->GetListWidget()->selectedItems().isEmpty());
  EXPECT_EQ(spy.count(), 0);
}

}  // namespace
}  // namespace msgkit
