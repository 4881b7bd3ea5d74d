// ReelixDeckSubcueEditorBindingTest.cpp — the deck editor bound to a deck's media point as a deck strip binds it: loads, write-back, durations, Update Subcue, value drags and drops.
#include "editors/ReelixDeckSubcueEditor.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "db/ReelixDeckData.h"
#include "editors/EditorTestSupport.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/OrvLineEdit.h"

#include <QCheckBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;

// Binds deck editors to recording gateways and checks both directions of the data path. Compressed
// deck messages go in as known values, updates or keyed answers and become rows; edits come out as
// recorded "Set" calls on the media point. The editor's first constructor argument selects the
// mode: false follows a live deck, true edits a subcue that merely names a deck as its target.
// Most tests use unit index 0 and deck index 1, which this address describes and the editor's
// fields show as "1" and "2".
const ControlPointAddress kMediaPoint(kReelix, kDeck, kMedia, 0, 1);

// Builds the deck from ID and file name pairs. IDs may have gaps and come in any order, which the
// sorting and selection tests rely on.
ReelixDeckData DeckOf(const std::vector<std::pair<uint8_t, const char*>>& entries) {
  ReelixDeckData data;
  for (const auto& [id, name] : entries) {
    ReelixDeckEntryRef e(new ReelixDeckEntry);
    e->SetFileName(name);
    e->SetChannelsFromText("1", kChannelCountFixed);
    (void)data.GetEntries().PutValue(id, e);
  }
  return data;
}

/// The deck's media value as the mixer holds it: the deck data compressed.
ControlPointValue MediaValue(const ReelixDeckData& data) {
  MessageRef m = ObtainMessageFromPool(3);
  // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function that
  // returns a value.
  EXPECT_EQ(data.SaveToMessage(*m), 0);
  return ControlPointValue(CompressMessage(m, 9, true));
}

// Takes either form of deck data, so callers need not know whether a message was compressed. Names
// come back in ascending ID order, whatever order they were stored in.
std::vector<std::string> NamesIn(const Message& compressedOrPlain) {
  MessageRef copy = ObtainMessageFromPool(compressedOrPlain.what);
  *copy = compressedOrPlain;
  const MessageRef plain = compressedOrPlain.HasField("_zlib") ? edtest::InflateZlibField(compressedOrPlain) : copy;
  ReelixDeckData data;
  std::vector<std::string> out;
  // A marker instead of an empty list, so that unreadable data cannot pass for a deck without
  // entries.
  if (!plain || data.SetFromMessage(*plain) != 0) return {"<unreadable>"};
  // The counter is a uint8_t, so the loop ends only as long as kMaxReelixEntryID is below 255.
  for (uint8_t id = 0; id <= kMaxReelixEntryID; ++id) {
    ReelixDeckEntryRef e;
    if (data.GetEntries().ReadValue(id, e) == 0 && e) out.emplace_back(e->GetFileName().Cstr());
  }
  return out;
}

class DeckBindingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  /// Bound as a deck strip binds it: media base address, unit from page index 0 on
  /// component 3, deck from page index 1 on component 4; shown.
  std::unique_ptr<ReelixDeckSubcueEditor> DeckEditor(int16_t unit = 0, int16_t deck = 1) {
    auto e = std::make_unique<ReelixDeckSubcueEditor>(false, &values, &db, nullptr, nullptr);
    e->SetBaseAddress(ControlPointAddress(kReelix, kDeck, kMedia));
    // Each offset says which address component its page index moves. Unit 0 leaves the fourth at 0
    // and deck 1 raises the fifth to 1, which turns the base address into kMediaPoint.
    e->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
    e->SetOffsetAddress(1, ControlPointAddress(0, 0, 0, 0, 1));
    e->SetPageIndices(unit, deck, 0);
    // Comes last because showing the editor starts its subscriptions; by then the address has to
    // be complete.
    e->show();
    return e;
  }
  // Returns one copy of a call per matching address in it, so the size counts how often the
  // address was named, even when calls carry several addresses.
  std::vector<testkit::GatewayCall> CallsFor(const char* op, const ControlPointAddress& address) const {
    std::vector<testkit::GatewayCall> out;
    for (const testkit::GatewayCall& c : values.CallsOf(op)) {
      for (const ControlPointAddress& a : c.addresses) {
        if (a == address) out.push_back(c);
      }
    }
    return out;
  }
  static std::vector<std::string> Names(const ReelixDeckSubcueEditor& e) {
    std::vector<std::string> out;
    for (ReelixDeckEntryItem* row : e.GetRows()) out.emplace_back(row->GetEntry().GetFileName().Cstr());
    return out;
  }

  // Editors keep pointers to both gateways. As fixture members these outlive the editors, which
  // are locals of the test bodies.
  edtest::EditorAutomationGateway db;
  edtest::EditorValueGateway values;
};

TEST_F(DeckBindingTest, LoadsEachValueOfTheMediaPointAndShowsItsTarget) {
  // Set before the editor exists, so the value is there to answer its first subscription.
  values.SetKnownValue(kMediaPoint, MediaValue(DeckOf({{0, "a.wav"}, {3, "b.wav"}})));
  auto editor = DeckEditor();
  EXPECT_EQ(Names(*editor), (std::vector<std::string>{"a.wav", "b.wav"}));
  EXPECT_EQ(editor->Widgets().unitsEdit->text(), "1");
  EXPECT_EQ(editor->Widgets().decksEdit->text(), "2");
  EXPECT_TRUE(values.CallsOf("Set").empty()) << "loading sends nothing";

  editor->ControlPointValueUpdated(kMediaPoint, ControlPointValue(int32_t(7)));
  EXPECT_TRUE(editor->GetRows().empty()) << "a value that is not a Message is an empty deck";
  editor->ControlPointValueUpdated(kMediaPoint, MediaValue(DeckOf({{1, "c.wav"}})));
  EXPECT_EQ(Names(*editor), (std::vector<std::string>{"c.wav"}));
  // Carries an empty deck on purpose: if the editor took it for its own, the row would vanish.
  editor->ControlPointValueUpdated(ControlPointAddress(kReelix, kDeck, kMedia, 0, 2), MediaValue(DeckOf({})));
  EXPECT_EQ(Names(*editor), (std::vector<std::string>{"c.wav"})) << "another deck's value is not this one's";
}

TEST_F(DeckBindingTest, ANewValueKeepsTheSelectionOnTheSameIDs) {
  values.SetKnownValue(kMediaPoint, MediaValue(DeckOf({{0, "a.wav"}, {3, "b.wav"}, {7, "c.wav"}})));
  auto editor = DeckEditor();
  // ID 3 is the second row here and the third after the update (0, 1, 3, 9). A selection kept by
  // position would end up on ID 1.
  editor->FindRow(3)->setSelected(true);
  // The rows shown are reused for the new value: ID 3 now names another file and sits elsewhere.
  editor->ControlPointValueUpdated(kMediaPoint, MediaValue(DeckOf({{9, "x.wav"}, {3, "y.wav"}, {0, "z.wav"}, {1, "w.wav"}})));
  EXPECT_EQ(Names(*editor), (std::vector<std::string>{"z.wav", "w.wav", "y.wav", "x.wav"})) << "sorted by ID";
  std::vector<int> selected;
  for (ReelixDeckEntryItem* row : editor->GetRows()) {
    if (row->isSelected()) selected.push_back(row->GetID());
    // The column shows the ID counted from one, so ID 3 reads "4". Reused rows must have this text
    // rewritten too.
    EXPECT_EQ(row->text(int(DeckColumn::kID)).toInt(), row->GetID() + 1);
  }
  EXPECT_EQ(selected, (std::vector<int>{3}));
  // Shrinks four rows to one and moves ID 3 to the top, so the selection must survive both removal
  // and a change of position.
  editor->ControlPointValueUpdated(kMediaPoint, MediaValue(DeckOf({{3, "only.wav"}})));
  EXPECT_EQ(Names(*editor), (std::vector<std::string>{"only.wav"}));
  EXPECT_TRUE(editor->FindRow(3)->isSelected());
}

TEST_F(DeckBindingTest, AnEditSetsTheMediaPointOnceAndTheEqualEchoSendsNothing) {
  values.SetKnownValue(kMediaPoint, MediaValue(DeckOf({{0, "a.wav"}})));
  auto editor = DeckEditor();
  editor->AddNewItem();
  const std::vector<testkit::GatewayCall> sets = values.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(sets[0].addresses, (std::vector<ControlPointAddress>{kMediaPoint}));
  ASSERT_EQ(sets[0].values.size(), 1u);
  ASSERT_EQ(sets[0].values[0].GetType(), kValueTypeMessage);
  const Message& sent = *sets[0].values[0].GetMessage();
  EXPECT_EQ(NamesIn(sent).size(), 2u);
  const void* bytes = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(sent.LocateItemData("_zlib", kRawTypeCode, 0, bytes, &size), 0);
  // Byte 9 is read next, so the field needs at least ten bytes.
  ASSERT_GE(size, 10u);
  // Byte 9 is the second byte of the zlib header, whose top bits record the compression level;
  // 0xDA belongs to the highest setting.
  EXPECT_EQ(static_cast<const uint8_t*>(bytes)[9], 0xDA) << "a zlib stream compressed at level 9";

  // The mixer's echo: an equal Message of its own.
  MessageRef echo = ObtainMessageFromPool(sent.what);
  *echo = sent;
  editor->ControlPointValueUpdated(kMediaPoint, ControlPointValue(echo));
  // Asks for a write-back with nothing changed; without the comparison this would send the deck a
  // second time.
  editor->EmitDataChanged();
  EXPECT_EQ(values.CallsOf("Set").size(), 1u) << "the echoed value is not sent back";
  EXPECT_EQ(editor->GetRows().size(), 2u);
}

TEST_F(DeckBindingTest, HiddenEditorHoldsNoSubscription) {
  auto editor = DeckEditor();
  // The helper has already shown the editor, which accounts for the first subscription.
  EXPECT_EQ(CallsFor("Subscribe", kMediaPoint).size(), 1u);
  editor->hide();
  EXPECT_EQ(CallsFor("Unsubscribe", kMediaPoint).size(), 1u);
  editor->show();
  EXPECT_EQ(CallsFor("Subscribe", kMediaPoint).size(), 2u);
  ReelixDeckSubcueEditor never(false, &values, &db, nullptr, nullptr);
  // Uses deck index 2 so that calls made by the other editor cannot be counted here.
  never.SetBaseAddress(ControlPointAddress(kReelix, kDeck, kMedia, 0, 2));
  EXPECT_TRUE(CallsFor("Subscribe", ControlPointAddress(kReelix, kDeck, kMedia, 0, 2)).empty())
      << "an editor never shown subscribes nothing";
}

TEST_F(DeckBindingTest, RowsFollowTheirTrackDurationsOncePerBurst) {
  ReelixDeckData deck = DeckOf({{5, "a.wav"}});
  values.SetKnownValue(kMediaPoint, MediaValue(deck));
  auto editor = DeckEditor();
  const ControlPointAddress duration(kReelix, kTrack, kDuration, 0, 133);  // deck 1 × 128 + ID 5
  ASSERT_EQ(CallsFor("Subscribe", duration).size(), 1u);
  ReelixDeckEntryItem* row = editor->FindRow(5);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(int(DeckColumn::kPlayLength)), "(File Length)");
  // Taken before any duration arrives, to prove below that the highlight is not the normal colour.
  const QColor plain = row->background(int(DeckColumn::kFileName)).color();

  editor->ControlPointValueUpdated(duration, ControlPointValue(int64_t(0)));
  EXPECT_EQ(row->text(int(DeckColumn::kPlayLength)), "(File Length)") << "refreshed at the burst's end";
  // Values are only stored as they arrive; this call ends the burst and refreshes the rows, so
  // many durations cost one refresh.
  editor->ControlPointValueUpdatesDone();
  EXPECT_EQ(editor->TrackDuration(5), 0);
  EXPECT_EQ(row->background(int(DeckColumn::kFileName)).color(), QColor(255, 255, 200)) << "an empty track";
  EXPECT_NE(plain, QColor(255, 255, 200));

  // A non-zero length replaces the placeholder. The expected text is built with the editor's own
  // formatter and display format, so only the brackets and the value are fixed here.
  editor->ControlPointValueUpdated(duration, ControlPointValue(int64_t(2 * 48000)));
  editor->ControlPointValueUpdatesDone();
  EXPECT_EQ(row->text(int(DeckColumn::kPlayLength)),
            "(" + ReelixDeckSubcueEditor::TimeText(2 * 48000, editor->GetSMPTEDisplayFormat()) + ")");
  // Keep -1 and 0 apart: -1 means that no row has this ID, 0 that the track is known to be empty.
  EXPECT_EQ(editor->TrackDuration(6), -1) << "no row, no duration";

  editor->AddNewItem();  // takes ID 0
  // Deck 1 × 128 + ID 0 gives track 128, so adding a row also subscribes to its duration.
  EXPECT_EQ(CallsFor("Subscribe", ControlPointAddress(kReelix, kTrack, kDuration, 0, 128)).size(), 1u);
  // Counted after the new row has subscribed, so the comparison covers the key edit alone.
  const size_t subscribes = values.CallsOf("Subscribe").size();
  editor->Widgets().keyEdit->setText("k");
  editor->EmitDataChanged();
  EXPECT_EQ(values.CallsOf("Subscribe").size(), subscribes) << "an edit that moves no ID keeps the subscriptions";
}

TEST_F(DeckBindingTest, ReadOnlyFollowsThePolicyOnTheDecksAddress) {
  // Denies this one address and permits all others, so the read-only state must come from the
  // deck's own media point.
  values.permits = [](const ControlPointAddress& a) { return !(a == kMediaPoint); };
  auto editor = DeckEditor();
  EXPECT_TRUE(editor->IsReadOnly());
  values.permits = [](const ControlPointAddress&) { return true; };
  // Swapping the predicate tells the editor nothing; it reads the policy again on this
  // notification.
  values.PoliciesChanged();
  EXPECT_FALSE(editor->IsReadOnly());
  auto subcue = std::make_unique<ReelixDeckSubcueEditor>(true, &values, &db, nullptr, nullptr);
  values.permits = [](const ControlPointAddress&) { return false; };
  values.PoliciesChanged();
  EXPECT_FALSE(subcue->IsReadOnly()) << "the host decides for a subcue";
}

TEST_F(DeckBindingTest, UpdateSubcueTakesTheDecksContentsAndKeepsItsTarget) {
  ReelixDeckSubcueEditor editor(true, &values, &db, nullptr, nullptr);
  editor.SetSubcueID(42);
  editor.Widgets().unitsEdit->setText("1");
  editor.Widgets().decksEdit->setText("2");
  // The button's state depends on the target fields, so it is recomputed after they are filled in.
  editor.UpdateButtons();
  ASSERT_TRUE(editor.Widgets().updateButton->isEnabled());
  editor.Widgets().updateButton->click();
  // The request key is "us" followed by the subcue ID, which is how the answer finds its way back
  // to this editor.
  ASSERT_EQ(values.keyedRequests, (std::vector<std::string>{"us42"}));
  EXPECT_EQ(values.keyedAddresses[0], (std::vector<ControlPointAddress>{kMediaPoint}));

  ReelixDeckData deck = DeckOf({{2, "live.wav"}});
  // The answer carries a target of its own, any deck and unit index 3, which would show as "4".
  // The editor must drop it and keep "1" and "2", yet take over the key "K".
  deck.SetAnyDeck(true);
  deck.SetDeckKey("K");
  deck.SetUnits(IndexRangeSet(int16_t(3)));
  // Addresses and values are parallel lists: the first value belongs to the first address.
  Ref<ListAddressSet> addresses(new ListAddressSet);
  (void)addresses->GetAddresses().AppendItem(kMediaPoint);
  Ref<ListValueSet> answer(new ListValueSet);
  (void)answer->GetValues().AppendItem(MediaValue(deck));
  QSignalSpy changed(&editor, &OrvSubcueEditor::DataChanged);
  values.DeliverKeyed("us41", addresses, answer);
  EXPECT_TRUE(editor.GetRows().empty()) << "another subcue's answer";
  values.DeliverKeyed("us42", addresses, answer);
  EXPECT_EQ(Names(editor), (std::vector<std::string>{"live.wav"}));
  EXPECT_EQ(editor.Widgets().keyEdit->text(), "K");
  EXPECT_EQ(editor.Widgets().unitsEdit->text(), "1");
  EXPECT_EQ(editor.Widgets().decksEdit->text(), "2");
  EXPECT_GE(changed.count(), 1);
  // The fields cannot show everything, so the saved data is checked as well: the any-deck flag of
  // the answer must not have slipped in.
  Message out;
  ASSERT_EQ(editor.GetSubcueData(out), 0);
  ReelixDeckData saved;
  ASSERT_EQ(saved.SetFromMessage(out), 0);
  EXPECT_FALSE(saved.IsAnyDeck());
}

TEST_F(DeckBindingTest, DraggedDeckStripLoadsIntoASubcueEditor) {
  values.SetKnownValue(kMediaPoint, MediaValue(DeckOf({{0, "strip.wav"}, {1, "two.wav"}})));
  auto strip = DeckEditor();
  // The caller owns the returned drag data; the payload below reads from the same object, so it
  // stays alive until the drop has been handled.
  std::unique_ptr<QMimeData> drag(strip->CreateValueDragData());
  ASSERT_NE(drag, nullptr);
  const DragPayload payload(true, drag.get());
  EXPECT_STREQ(payload.GetDescription().Cstr(), "tapxdeck");
  MessageRef archive;
  int32_t modifiers = 0;
  ASSERT_EQ(payload.GetMessage(archive, modifiers), 0);
  // The two modes drag different formats: a live deck sends "sv4v" here, a subcue editor sends
  // "dbow" below. A subcue editor must be able to load the first.
  EXPECT_EQ(archive->what, MakeTypeCode("sv4v")) << "a deck's drag is its subscriber's archive";

  // The target is set to "3" before the drop, whereas the strip shows unit "1", so an overwritten
  // target would be noticed.
  ReelixDeckSubcueEditor subcue(true, &values, &db, nullptr, nullptr);
  subcue.Widgets().unitsEdit->setText("3");
  ASSERT_EQ(subcue.HandleMimeData(drag.get(), true), 0);
  EXPECT_EQ(Names(subcue), (std::vector<std::string>{"strip.wav", "two.wav"}));
  EXPECT_EQ(subcue.Widgets().unitsEdit->text(), "3") << "the subcue keeps its target";

  std::unique_ptr<QMimeData> back(subcue.CreateValueDragData());
  ASSERT_NE(back, nullptr);
  const DragPayload subcuePayload(true, back.get());
  ASSERT_EQ(subcuePayload.GetMessage(archive, modifiers), 0);
  EXPECT_EQ(archive->what, MakeTypeCode("dbow"));
  EXPECT_EQ(NamesIn(*archive), (std::vector<std::string>{"strip.wav", "two.wav"}));
  // The tag is found anywhere in the text, but only in its exact case.
  EXPECT_TRUE(subcue.HasAddressText("x tapxdeck y"));
  EXPECT_FALSE(subcue.HasAddressText("tapxDeck"));
}

}  // namespace
}  // namespace msgkit
