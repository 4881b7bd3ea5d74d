// ZebConfigDisplayTest.cpp — page states and their field order, templates, the extension
// slots, validation, channel cards, and restores of damaged states.
#include "windows/frame/ZebConfigDisplay.h"

#include "msgkit/util/String.h"
#include "ravozo/Zeb9ConfigGenerator.h"
#include "support/LogCapture.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebCardTypes.h"
#include "windows/frame/ZebChannel.h"
#include "windows/frame/ZebChannelRow.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FakeConfigOwner;
using msgkit_test::FieldOrder;

// A row that saves one field and reports the meter choice and kind it is given.
class PageTestRow : public ZebChannelRow {
 public:
  PageTestRow(QWidget* parent, int32_t kind, int32_t meter) : ZebChannelRow(parent), kind_(kind), meter_(meter) {}
  int32_t GetRowKind() const override { return kind_; }
  void AppendReportText(String& report) override { (void)report.AppendChars("row"); }
  // Writes the single field "meteron" and passes the result of the append on to the card.
  int32_t SaveToMessage(Message& row, Message*) override { return row.AppendInt32("meteron", meter_); }
  // The call is counted before anything is read, so a restore from an empty message counts too. A
  // missing field sets the meter choice to 0 and does not keep the old one.
  void RestoreFromMessage(const Message& row, bool) override {
    ++restores;
    if (row.ReadInt32("meteron", meter_) != 0) meter_ = 0;
  }
  int32_t GetExecuteOnDSP() const override { return dsp; }
  bool IsExecuteOnEnabled() const override { return true; }
  bool HasFollowers() const override { return false; }
  void AddFollower(ZebChannelRow*) override {}
  void AppendExecuteOnCode(String&) override {}
  void ApplyExecuteOnCode(const String&, uint32_t&, bool) override {}
  void CountChannels(int32_t&, int32_t&) override {}
  void CheckStereoPairs(QString&) override {}
  int32_t GetDSPLoadEstimate(int32_t) override { return 0; }
  int32_t GetMixPoints(int32_t) override { return 0; }
  void Renumber(int32_t[3], bool) override {}
  // Reports no unnumbered kind, since these rows have no channels.
  int32_t GetFirstUnnumberedKind() override { return -1; }
  bool IsExecuteOnMissing(const ZebIndexSet&) override { return false; }
  int32_t GetMeterChoice() const override { return meter_; }
  void AssignFreeIndices() override {}
  void ClearDuplicateIndices() override {}
  void ShowChannelViews(bool) override {}
  void UpdateHeaderVisibility() override {}
  void SetInputOnCardBias(int32_t) override {}

  // Tests set this directly to choose the DSP the row says it runs on.
  int32_t dsp = -1;
  // Tells a row restored from an empty message from one the card never visited.
  int32_t restores = 0;

 private:
  int32_t kind_;
  int32_t meter_;
};

// A channel card whose rows carry little more than a meter choice, so that page tests can set up
// meter clashes and row restores without real channels.
class PageTestCard : public ZebChannelCard {
 public:
  // Makes one row for each entry of meters, in the same order, with the card as the parent.
  PageTestCard(QWidget* parent, ZebSlot* slot, const std::vector<int32_t>& meters) : ZebChannelCard(parent, slot) {
    for (int32_t meter : meters) AddRow(new PageTestRow(this, 0, meter), 0);
  }
  QString GetCardName() const override { return QStringLiteral("Test Card"); }
  int32_t GetCardType() const override { return 12; }
  int32_t GetCardKind() const override { return 5; }
  QString GetChannelTitlePrefix() const override { return QStringLiteral("tst"); }
  bool IsAudioInterface() const override { return true; }
  // The static_cast holds because the constructor adds nothing but PageTestRow objects. The index
  // is not checked here and must be below the number of meters given.
  PageTestRow* Row(int32_t i) const { return static_cast<PageTestRow*>(GetRows()[i]); }
};

class ZebConfigDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // The number is zero-based while the title is one-based, so MakeFrame(1) is "Frame 2". Restoring
  // from an empty message puts the page in its default state before a test uses it. The frame has
  // no parent, so the returned pointer is its owner.
  std::unique_ptr<ZebFrame> MakeFrame(int32_t number) {
    auto frame = std::make_unique<ZebFrame>(nullptr, &owner_, number, QStringLiteral("Frame %1").arg(number + 1));
    Message empty;
    frame->RestoreFromMessage(empty, false);
    return frame;
  }
  static int32_t TypeOf(ZebConfigDisplay& page, int32_t slot) { return page.GetSlots()[slot]->GetCard()->GetCardType(); }

  // Frames keep using this owner, so it has to outlive them. As a fixture member it does, because
  // the frames are locals of the test bodies.
  FakeConfigOwner owner_;
};

TEST_F(ZebConfigDisplayTest, APageWritesItsNineSlotsThenItsRememberedCards) {
  auto frame = MakeFrame(0);
  Message state;
  ASSERT_EQ(frame->SaveToMessage(state, nullptr), 0);
  EXPECT_EQ(FieldOrder(state), (std::vector<std::string>{"slot", "cats"}));
  EXPECT_EQ(state.CountFieldItems("slot"), 9u);
  MessageRef cats;
  ASSERT_EQ(state.ReadMessage("cats", cats), 0);  // written even when empty
  MessageRef first;
  ASSERT_EQ(state.ReadMessage("slot", 0, first), 0);
  MessageRef card;
  ASSERT_EQ(first->ReadMessage("card", card), 0);
  // The card in the first slot has nothing to save beyond its type. The expansion card further
  // down also writes "dspid".
  EXPECT_EQ(FieldOrder(*card), std::vector<std::string>{"cardType"});

  frame->GetSlots()[4]->SelectCardType(15);
  frame->GetSlots()[5]->SelectCardType(19);
  // Cards are remembered by kind, not by type: type 19 is stored as "10" and type 15 as "8".
  // Reporting slot 5 first shows that the fields of "cats" follow the order of the calls and are
  // not sorted.
  frame->CardStateChanged(frame->GetSlots()[5]->GetCard());
  frame->CardStateChanged(frame->GetSlots()[4]->GetCard());
  Message again;
  ASSERT_EQ(frame->SaveToMessage(again, nullptr), 0);
  ASSERT_EQ(again.ReadMessage("cats", cats), 0);
  EXPECT_EQ(FieldOrder(*cats), (std::vector<std::string>{"10", "8"}));
  MessageRef expansion;
  ASSERT_EQ(again.ReadMessage("slot", 4, first), 0);
  ASSERT_EQ(first->ReadMessage("card", expansion), 0);
  EXPECT_EQ(FieldOrder(*expansion), (std::vector<std::string>{"cardType", "dspid"}));
}

TEST_F(ZebConfigDisplayTest, RestoringAFrameUsesNineSlotEntries) {
  auto frame = MakeFrame(0);
  Message state;
  // Twelve entries are three more than a frame has slots. Entries 0 to 2 hold type 13, entry 3
  // holds 14 and the rest 15, so the surplus must be ignored for the size to stay at nine.
  for (int i = 0; i < 12; ++i) {
    Message entry;
    Message card;
    ASSERT_EQ(card.AppendInt32("cardType", i < 3 ? 13 : (i == 3 ? 14 : 15)), 0);
    ASSERT_EQ(entry.AppendMessageCopy("card", card), 0);
    ASSERT_EQ(state.AppendMessageCopy("slot", entry), 0);
  }
  frame->RestoreFromMessage(state, false);
  EXPECT_EQ(frame->GetSlots().size(), 9);
  EXPECT_EQ(TypeOf(*frame, 0), 13);
  EXPECT_EQ(TypeOf(*frame, 8), 15);  // a type "Slot X" does not offer stays

  // Four entries leave the hardware slots and "Slot X" to empty entries: their first entry,
  // started from the remembered state of its kind.
  Message four;
  for (int i = 0; i < 4; ++i) {
    MessageRef entry;
    ASSERT_EQ(state.ReadMessage("slot", uint32_t(i), entry), 0);
    ASSERT_EQ(four.AppendMessage("slot", entry), 0);
  }
  frame->RestoreFromMessage(four, false);
  // The restore before this one left type 15 in slot 8, so finding 0 shows that slots without an
  // entry are reset and do not keep their old card.
  for (int32_t slot = 4; slot < 9; ++slot) EXPECT_EQ(TypeOf(*frame, slot), 0) << slot;
}

TEST_F(ZebConfigDisplayTest, RemeberedKindsMergeAcrossRestoresAndOnlyKindNumbersCount) {
  auto frame = MakeFrame(0);
  Message state;
  ASSERT_EQ(frame->SaveToMessage(state, nullptr), 0);
  (void)state.DeleteField("cats");
  // The saved "cats" field was deleted above, so that the one built here is the only one in the
  // state.
  Message cats;
  Message card;
  ASSERT_EQ(card.AppendInt32("cardType", 15), 0);
  // Just "8" is taken. "15" is a card type but no kind, "-1" is no kind either, and the others are
  // not plain numbers.
  for (const char* name : {"8", "15", "-1", "x8", "08x", ""}) ASSERT_EQ(cats.AppendMessageCopy(name, card), 0);
  // 10 is a valid kind, so this entry can be refused for the type of its field alone.
  ASSERT_EQ(cats.AppendInt32("10", 4), 0);  // not a card message
  ASSERT_EQ(state.AppendMessageCopy("cats", cats), 0);
  frame->RestoreFromMessage(state, false);
  EXPECT_EQ(frame->GetRememberedKinds(), std::vector<int32_t>{8});

  Message second;
  // This state comes from a frame that already remembers kind 8. Its "cats" is replaced by one
  // with kind 10 alone, so finding both afterwards shows that a restore adds to the remembered
  // kinds.
  ASSERT_EQ(frame->SaveToMessage(second, nullptr), 0);
  (void)second.DeleteField("cats");
  Message onlyTen;
  Message ambra;
  ASSERT_EQ(ambra.AppendInt32("cardType", 19), 0);
  ASSERT_EQ(onlyTen.AppendMessageCopy("10", ambra), 0);
  ASSERT_EQ(second.AppendMessageCopy("cats", onlyTen), 0);
  frame->RestoreFromMessage(second, false);
  EXPECT_EQ(frame->GetRememberedKinds(), (std::vector<int32_t>{8, 10}));
}

TEST_F(ZebConfigDisplayTest, TemplatesNumberTheFirstFivesFramesDSPsAndShowTheirMark) {
  auto frame = MakeFrame(0);
  // The argument decides whether the template mark is added. A frame in its default state matches
  // template 0, whose mark is "?".
  EXPECT_EQ(frame->GetListTitle(true).toStdString(), "Frame 1 ?");
  EXPECT_EQ(frame->GetListTitle(false).toStdString(), "Frame 1");
  frame->ApplyTemplate(1);
  const int32_t types[9] = {30, 13, 13, 14, 15, 15, 16, 9, 23};
  for (int32_t slot = 0; slot < 9; ++slot) EXPECT_EQ(TypeOf(*frame, slot), types[slot]) << slot;
  // Slots 4 and 5 hold the two expansion cards of template 1, and in frame 0 these get DSP IDs 10
  // and 11.
  EXPECT_EQ(frame->GetSlots()[4]->GetCard()->GetDSPID(), 10);
  EXPECT_EQ(frame->GetSlots()[5]->GetCard()->GetDSPID(), 11);
  EXPECT_EQ(frame->GetListTitle(true).toStdString(), "Frame 1 P");

  // Frames 6 on are not numbered: the cards keep the IDs they chose for themselves.
  auto seventh = MakeFrame(6);
  seventh->ApplyTemplate(1);
  EXPECT_EQ(seventh->GetSlots()[4]->GetCard()->GetDSPID(), 32);
  EXPECT_EQ(seventh->GetSlots()[5]->GetCard()->GetDSPID(), 33);

  auto third = MakeFrame(2);
  third->ApplyTemplate(3);
  EXPECT_EQ(third->GetListTitle(true).toStdString(), "Frame 3 O");
  // One changed slot is enough to end the match, and the title then carries no mark at all.
  third->GetSlots()[6]->SelectCardType(18);  // room acoustics in hardware slot 3
  EXPECT_EQ(third->MatchTemplate(), ZebFrame::kNoTemplate);
  EXPECT_EQ(third->GetListTitle(true).toStdString(), "Frame 3");
  // Marks are listed by template number. The loop reads one for each template, so the array must
  // grow with kNumTemplates.
  const char* marks[] = {" ?", " P", " V", " O", " I"};
  for (int32_t t = 0; t < ZebFrame::kNumTemplates; ++t) {
    // A new frame for each pass keeps one template's cards from affecting the next. Getting the
    // same number back also shows that no two templates match the same layout.
    auto page = MakeFrame(3);
    page->ApplyTemplate(t);
    EXPECT_EQ(page->MatchTemplate(), t);
    EXPECT_EQ(page->GetListTitle(true).toStdString(), std::string("Frame 4") + marks[t]);
  }
}

TEST_F(ZebConfigDisplayTest, SavedTemplateFrameTargetsItsOwnAndItsExpansionDSPs) {
  auto frame = MakeFrame(0);
  frame->ApplyTemplate(1);
  Message config(MakeTypeCode("ovt5"));
  // Just entry 0 is enabled and has a saved state. The others are disabled with empty states, and
  // must add no targets.
  for (int32_t f = 0; f < 33; ++f) {
    Message entry;
    ASSERT_EQ(entry.AppendBool("enabled", f == 0), 0);
    Message state;
    if (f == 0) {
      ASSERT_EQ(frame->SaveToMessage(state, nullptr), 0);
    }
    ASSERT_EQ(entry.AppendMessageCopy("state", state), 0);
    ASSERT_EQ(config.AppendMessageCopy("frame", entry), 0);
  }
  const TargetDSPSet targets = Zeb9ConfigGenerator::GetConfigTargets(config);
  std::vector<int32_t> dsps;
  // The counter is wider than the uint8_t that IsMember takes, so it can step past the highest ID
  // and end the loop.
  for (int32_t dsp = 0; dsp <= TargetDSPSet::kMaxTargetDeviceId; ++dsp) {
    if (targets.IsMember(uint8_t(dsp))) dsps.push_back(dsp);
  }
  // DSP 0 comes from the frame itself, while 10 and 11 are the IDs that template 1 gave its two
  // expansion cards.
  EXPECT_EQ(dsps, (std::vector<int32_t>{0, 10, 11}));
}

TEST_F(ZebConfigDisplayTest, SaveRestoreSaveGivesTheSameMessage) {
  auto frame = MakeFrame(0);
  frame->ApplyTemplate(2);
  // Puts a card into the remembered ones, so the comparison also covers a "cats" field that is not
  // empty.
  frame->CardStateChanged(frame->GetSlots()[4]->GetCard());
  Message first;
  ASSERT_EQ(frame->SaveToMessage(first, nullptr), 0);
  // The first frame has to go before the second is made, because both use the same owner and its
  // index sets. The restored frame should find them as the first one did.
  frame.reset();
  auto restored = std::make_unique<ZebFrame>(nullptr, &owner_, 0, QStringLiteral("Frame 1"));
  restored->RestoreFromMessage(first, false);
  Message second;
  ASSERT_EQ(restored->SaveToMessage(second, nullptr), 0);
  EXPECT_EQ(first, second);
  // Order is compared separately, so the test does not depend on whether message equality looks at
  // the order of fields.
  EXPECT_EQ(FieldOrder(first), FieldOrder(second));
}

TEST_F(ZebConfigDisplayTest, TheExtensionsPageEndsWithOneEmptySlot) {
  ZebSystemPlugins plugins(nullptr, &owner_, QStringLiteral("Extensions"));
  Message empty;
  plugins.RestoreFromMessage(empty, false);
  ASSERT_EQ(plugins.GetSlots().size(), 1);
  plugins.GetSlots()[0]->SelectCardType(22);
  EXPECT_EQ(plugins.GetSlots().size(), 1);  // never inside the slot's own change
  // The slot is added later from the event loop, so the test has to let it run. The same holds for
  // the removal below.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return plugins.GetSlots().size() == 2; }, 2000));
  EXPECT_EQ(TypeOf(plugins, 1), 0);
  plugins.GetSlots()[1]->SelectCardType(22);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return plugins.GetSlots().size() == 3; }, 2000));
  // "Empty" in a middle slot removes it and renumbers the rest.
  plugins.GetSlots()[0]->SelectCardTypeIndex(0);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return plugins.GetSlots().size() == 2; }, 2000));
  EXPECT_EQ(TypeOf(plugins, 0), 22);
  EXPECT_EQ(plugins.GetSlots()[0]->GetIndex(), 0);
  EXPECT_EQ(plugins.GetSlots()[1]->GetIndex(), 1);

  Message three;
  for (int i = 0; i < 3; ++i) {
    Message entry;
    Message card;
    ASSERT_EQ(card.AppendInt32("cardType", 22), 0);
    ASSERT_EQ(entry.AppendMessageCopy("card", card), 0);
    ASSERT_EQ(three.AppendMessageCopy("slot", entry), 0);
  }
  plugins.RestoreFromMessage(three, false);
  // This is checked as soon as the restore returns: three entries give three slots, without
  // waiting for the event loop.
  EXPECT_EQ(plugins.GetSlots().size(), 3);
  // An empty message also shrinks the page, back to the single slot it starts with.
  plugins.RestoreFromMessage(empty, false);
  EXPECT_EQ(plugins.GetSlots().size(), 1);
}

TEST_F(ZebConfigDisplayTest, TheExtensionsPageTakesAtMostItsCapOfSlots) {
  ZebSystemPlugins plugins(nullptr, &owner_, QStringLiteral("Extensions"));
  // The cap must be set before the restore it is to limit. Of the 40 entries, 5 become slots.
  plugins.SetMaxSlots(5);
  Message many;
  for (int i = 0; i < 40; ++i) {
    Message entry;
    ASSERT_EQ(many.AppendMessageCopy("slot", entry), 0);
  }
  // Capturing starts before the first restore, and both restores exceed the cap. One line in total
  // shows that the warning is not repeated.
  msgkit_test::LogCapture log(kLogWarning);
  plugins.RestoreFromMessage(many, false);
  plugins.RestoreFromMessage(many, false);
  EXPECT_EQ(plugins.GetSlots().size(), 5);
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(ZebSystemPlugins::kDefaultMaxSlots, 64);
}

TEST_F(ZebConfigDisplayTest, RestoresOfDamagedStatesGiveDefaults) {
  auto frame = MakeFrame(0);
  // Wrong types everywhere: a text "slot", a "card" that is a number, "cats" as a number.
  Message state;
  ASSERT_EQ(state.AppendString("slot", "nine"), 0);
  ASSERT_EQ(state.AppendInt32("cats", 3), 0);
  ASSERT_EQ(state.AppendBool("extra", true), 0);
  frame->RestoreFromMessage(state, false);
  EXPECT_EQ(frame->GetSlots().size(), 9);
  // With no usable "slot" field the frame gets its default layout, which has type 14 in slot 3.
  EXPECT_EQ(TypeOf(*frame, 3), 14);
  Message slotWithNumber;
  Message entry;
  // Here the slot entry itself is a message and just its "card" has the wrong type, so the slot
  // falls back to type 0.
  ASSERT_EQ(entry.AppendInt32("card", 5), 0);
  ASSERT_EQ(slotWithNumber.AppendMessageCopy("slot", entry), 0);
  frame->RestoreFromMessage(slotWithNumber, false);
  EXPECT_EQ(TypeOf(*frame, 0), 0);
}

TEST_F(ZebConfigDisplayTest, ValidationWarnsOncePerPage) {
  // The setting is static and outlives any page, so it is cleared here to start from a known
  // state, and again after use to leave none for later tests.
  ZebSystemPluginSlot::ResetDiagnosticsEnabled();
  std::unique_ptr<ZebSystemPlugins> plugins;
  {
    // The keys are held while the page is built and first restored. The page is declared outside
    // the block so that it lives on after they are released, and the slot added later still takes
    // a diagnostic type without them.
    msgkit_test::FrameHeldKeys held(kModifierShift | kModifierCtrl);
    plugins = std::make_unique<ZebSystemPlugins>(nullptr, &owner_, QStringLiteral("Extensions"));
    Message empty;
    plugins->RestoreFromMessage(empty, false);
  }
  plugins->GetSlots()[0]->SelectCardType(24);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return plugins->GetSlots().size() == 2; }, 2000));
  plugins->GetSlots()[1]->SelectCardType(25);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return plugins->GetSlots().size() == 3; }, 2000));
  QString report;
  plugins->ValidatePage(report);
  // Slots 0 and 1 both hold diagnostic cards, yet the warning text may appear once only.
  EXPECT_EQ(report.count(QStringLiteral("RUIN YOUR SPEAKERS")), 1) << report.toStdString();
  ZebSystemPluginSlot::ResetDiagnosticsEnabled();

  auto frame = MakeFrame(1);
  // Panel 2 is chosen by two rows and panel 1 by one, so just panel 2 may be reported.
  frame->GetSlots()[0]->SetCard(new PageTestCard(frame->GetSlots()[0], frame->GetSlots()[0], {2, 1, 2}));
  frame->GetSlots()[4]->SelectCardType(15);
  frame->GetSlots()[5]->SelectCardType(15);
  (void)frame->GetSlots()[4]->GetCard()->SetDSPID(-1);  // two expansion DSPs without an ID
  (void)frame->GetSlots()[5]->GetCard()->SetDSPID(-1);
  QString frameReport;
  frame->ValidatePage(frameReport);
  EXPECT_TRUE(frameReport.contains(QStringLiteral("Meter panel 2 is used more than once on Frame 2.\n")))
      << frameReport.toStdString();
  EXPECT_FALSE(frameReport.contains(QStringLiteral("Meter panel 1")));
  // Two cards lack an ID, but the page gets a single line about it.
  EXPECT_EQ(frameReport.count(QStringLiteral("Frame 2 has unassigned DSP IDs.\n")), 1) << frameReport.toStdString();

  // An overloaded module: more than 1.1 x 20000 units.
  (void)frame->GetSlots()[4]->GetCard()->SetDSPID(40);
  // Loads are keyed by the zero-based DSP ID, while the report counts from one: ID 40 appears as
  // "DSP 41".
  owner_.loads[40] = 22001;
  QString loaded;
  frame->ValidatePage(loaded);
  EXPECT_TRUE(loaded.contains(QStringLiteral("DSP 41 on Frame 2 is overloaded.\n"))) << loaded.toStdString();
  // 1.1 x 20000 is 22000, and exactly that much is still accepted; 22001 was one unit too many.
  owner_.loads[40] = 22000;
  QString notLoaded;
  frame->ValidatePage(notLoaded);
  EXPECT_FALSE(notLoaded.contains(QStringLiteral("overloaded")));
}

TEST_F(ZebConfigDisplayTest, AChannelCardWritesAndRestoresOneEntryPerRow) {
  auto frame = MakeFrame(0);
  auto* card = new PageTestCard(frame->GetSlots()[0], frame->GetSlots()[0], {1, 2, 3});
  frame->GetSlots()[0]->SetCard(card);
  Message saved;
  ASSERT_EQ(card->SaveToMessage(saved, nullptr), 0);
  EXPECT_EQ(FieldOrder(saved), (std::vector<std::string>{"cardType", "row"}));
  EXPECT_EQ(saved.CountFieldItems("row"), 3u);
  // One row entry for a card with three rows, to show what becomes of the rows without an entry.
  Message oneRow;
  ASSERT_EQ(oneRow.AppendInt32("cardType", 12), 0);
  Message row;
  ASSERT_EQ(row.AppendInt32("meteron", 3), 0);
  ASSERT_EQ(oneRow.AppendMessageCopy("row", row), 0);
  card->RestoreFromMessage(oneRow, false);
  EXPECT_EQ(card->Row(0)->GetMeterChoice(), 3);
  EXPECT_EQ(card->Row(1)->GetMeterChoice(), 0);  // from an empty message
  // The third row has no entry but is still restored once, so it does not silently keep its old
  // state.
  EXPECT_EQ(card->Row(2)->restores, 1);
  // Used-by text names the card only for its first row's DSP.
  card->Row(1)->dsp = 7;
  String usedBy;
  card->AppendUsedByText(usedBy, 7);
  EXPECT_EQ(usedBy.Length(), 0u);
  card->Row(0)->dsp = 7;
  card->AppendUsedByText(usedBy, 7);
  EXPECT_STREQ(usedBy.Cstr(), "\n    Used by Test Card");
  // Rows 0 and 1 both run on DSP 7, which the map puts in frame 4. That frame counts once, beside
  // frame 0 itself, which makes 2. With an empty map just the frame itself is left.
  std::map<int32_t, int32_t> dspToFrame = {{7, 4}};
  EXPECT_EQ(frame->CountFramesUsed(dspToFrame), 2);
  EXPECT_EQ(frame->CountFramesUsed({}), 1);
}

// Closing a page whose cards share channel numbers, with the channel views shown: each channel
// that goes tells the others holding its number, whose views asked the dying page for its
// name (a pure virtual call by then: the process aborted).
TEST_F(ZebConfigDisplayTest, APageWithSharedChannelNumbersAndShownViewsClosesCleanly) {
  auto frame = MakeFrame(0);
  frame->ApplyTemplate(4);  // two mic/line input cards
  std::vector<ZebEightChannelView*> rows;
  for (ZebSlot* slot : frame->GetSlots()) {
    // The cast gives null for cards without channel rows, and those slots are skipped.
    auto* card = qobject_cast<ZebChannelCard*>(slot->GetCard());
    if (card == nullptr || card->GetRows().isEmpty() || rows.size() == 2) continue;
    // The views must be shown, because it is they that react when another holder of their number
    // goes away.
    card->ShowRowChannelViews(true);
    rows.push_back(qobject_cast<ZebEightChannelView*>(card->GetRows()[0]));
    ASSERT_NE(rows.back(), nullptr);
  }
  ASSERT_EQ(rows.size(), 2u);
  // Makes the first channels of two cards claim the same number. The checks below confirm that it
  // is a real index and has two claims; otherwise closing the page would prove nothing.
  rows[1]->GetChannel(0)->SetIndex(rows[0]->GetChannel(0)->GetIndex());
  ASSERT_GE(rows[0]->GetChannel(0)->GetIndex(), 0);
  ASSERT_EQ(owner_.GetIndexSet(rows[0]->GetChannel(0)->GetIndexSet()->GetKind())
                ->GetClaimCount(rows[0]->GetChannel(0)->GetIndex()),
            2);
  // This is the step under test: it passes if destroying the page returns normally.
  frame.reset();
}

}  // namespace
}  // namespace msgkit
