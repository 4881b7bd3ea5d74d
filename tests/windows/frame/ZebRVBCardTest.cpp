// ZebRVBCardTest.cpp — room-acoustics cards: rows by type, the unit's fields and processing entry,
// remote modes, IDs resolved on restore, the unit's load and its channel counts.
#include "windows/frame/ZebRVBCard.h"

#include "msgkit/message/Message.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebCardTypes.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebPlugInConfigList.h"
#include "windows/frame/ZebSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FieldOrder;

// Builds room-acoustics cards inside a real frame page and checks what they save, what load they
// report and which IDs they show. The tests get their cards through Card(), which restores a
// hardware slot from a small message and returns the card that slot made. They then query the card
// directly, or save it and read the fields back. Cards made in one test share the same owner, so
// their IDs can collide, which the restore test relies on.
class ZebRVBCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    frame_ = std::make_unique<ZebFrame>(nullptr, &owner_, 0, QStringLiteral("Frame 1"));
    Message empty;
    frame_->RestoreFromMessage(empty, false);
  }
  // An ID of -100 leaves its field out of the message, which is not the same as writing some ID.
  // The result is null when the slot made a card of another class, and a later call for the same
  // slot restores that slot again, so don't keep the earlier pointer across it.
  ZebRVBCard* Card(int32_t hardwareSlot, int32_t type, bool resolve, int32_t ambraid = -100, int32_t dspid = -100) {
    Message card;
    EXPECT_EQ(card.AppendInt32("cardType", type), 0);
    if (ambraid != -100) EXPECT_EQ(card.AppendInt32("ambraid", ambraid), 0);
    if (dspid != -100) EXPECT_EQ(card.AppendInt32("dspid", dspid), 0);
    Message entry;
    EXPECT_EQ(entry.AppendMessageCopy("card", card), 0);
    // The frame lists A, B, C and Slot 0 before the hardware slots, so hardwareSlot 2 is index 6.
    ZebSlot* slot = frame_->GetSlots()[4 + hardwareSlot];
    slot->RestoreFromMessage(entry, resolve);
    return dynamic_cast<ZebRVBCard*>(slot->GetCard());
  }
  // Neither the index nor the cast is checked: call it only for a card whose type has that row.
  static AmbraEightChannelView* Row(ZebRVBCard* card, int32_t i) {
    return static_cast<AmbraEightChannelView*>(card->GetRows()[i]);
  }
  static std::vector<int32_t> Params(const Message& entry) {
    std::vector<int32_t> params;
    int32_t value = 0;
    // Reads until the first index that fails, so a message without "param" gives an empty vector.
    for (uint32_t i = 0; entry.ReadInt32("param", i, value) == 0; ++i) params.push_back(value);
    return params;
  }
  static int32_t Int(const Message& m, const char* name) {
    int32_t value = -12345;
    EXPECT_EQ(m.ReadInt32(name, value), 0) << name;
    return value;
  }

  // Declared before frame_ so that it is destroyed after it: the frame holds a pointer to this
  // owner.
  msgkit_test::FakeConfigOwner owner_;
  std::unique_ptr<ZebFrame> frame_;
};

TEST_F(ZebRVBCardTest, DisabledUnitWritesItsIDsButNoRows) {
  ZebRVBCard* card = Card(0, 28, false, 3, 40);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->GetCardName().toStdString(), "Ambra Extension");
  EXPECT_TRUE(card->GetRows().isEmpty());
  Message saved;
  ASSERT_EQ(card->SaveToMessage(saved, nullptr), 0);
  EXPECT_EQ(FieldOrder(saved), (std::vector<std::string>{"cardType", "ambraid", "defaultchantype", "dspid"}));
  EXPECT_EQ(Int(saved, "ambraid"), 3);
  EXPECT_EQ(Int(saved, "defaultchantype"), 5);
  EXPECT_EQ(Int(saved, "dspid"), 40);
  EXPECT_EQ(card->GetDSPLoadEstimate(40), 0);  // no rows: no unit load
}

TEST_F(ZebRVBCardTest, TwoRowUnitWritesRemoteModesAndItsProcessingEntry) {
  ZebRVBCard* card = Card(0, 19, false, 6, 33);
  ASSERT_EQ(card->GetRows().size(), 2);
  Row(card, 1)->GetPlugIns()->SetItemChecked(QStringLiteral("eq"), true);
  // A delay alone adds no "dspplugins" entry: row 0 still saves just one, the unit's.
  Row(card, 0)->GetPlugIns()->SetDelayMS(10);
  Message saved;
  ASSERT_EQ(card->SaveToMessage(saved, nullptr), 0);
  EXPECT_EQ(FieldOrder(saved), (std::vector<std::string>{"cardType", "row", "ambraid", "defaultchantype", "dspid"}));
  MessageRef first;
  MessageRef second;
  ASSERT_EQ(saved.ReadMessage("row", 0, first), 0);
  ASSERT_EQ(saved.ReadMessage("row", 1, second), 0);
  EXPECT_EQ(Int(*first, "forcechannelsubtype"), 14);
  EXPECT_EQ(Int(*first, "remotemode"), 3);
  EXPECT_EQ(Int(*second, "remotemode"), 5);
  // Starts as the opposite of the expected value, so the check can't pass on a value left over
  // from before the read.
  bool flag = true;
  ASSERT_EQ(first->ReadBool("nosubchainid", flag), 0);
  EXPECT_FALSE(flag);
  EXPECT_FALSE(second->HasField("nosubchainid"));
  ASSERT_EQ(second->ReadBool("disablelinkxmit", flag), 0);
  EXPECT_TRUE(flag);
  // Row 0 has no plug-in on: its only entry is the unit's; row 1's processing names the DSP
  // its returns execute on.
  ASSERT_EQ(first->CountFieldItems("dspplugins"), 1u);
  MessageRef unit;
  ASSERT_EQ(first->ReadMessage("dspplugins", 0, unit), 0);
  EXPECT_EQ(Int(*unit, "type"), 4);
  EXPECT_EQ(Int(*unit, "priority"), 1);
  EXPECT_EQ(Params(*unit), (std::vector<int32_t>{-2, 0, 16, 0, 0, 6, 0, 2}));
  EXPECT_EQ(Int(*unit, "remoteframe"), 33);
  ASSERT_EQ(second->CountFieldItems("dspplugins"), 1u);
  MessageRef processing;
  ASSERT_EQ(second->ReadMessage("dspplugins", 0, processing), 0);
  const std::vector<int32_t> params = Params(*processing);
  ASSERT_EQ(params.size(), 21u);
  // The first value is 148 and the third 20; the other sixteen of the 21 are only counted, not
  // compared.
  EXPECT_EQ(std::vector<int32_t>(params.begin(), params.begin() + 5),
            (std::vector<int32_t>{0x4 + 0x90, 0, 4 + 16, -2, -4}));  // EQ on; the restored list's defaults

  // The unit costs 18344 on its DSP beside its rows; 16 returns with 8 processed elsewhere
  // travel as 24 inputs.
  const int32_t rowOnUnitDSP = Row(card, 1)->GetExecuteOnDSP() == 33 ? Row(card, 1)->GetDSPLoadEstimate(33) : 0;
  // Row 1 may execute on another DSP. Its load joins the sum only if it names 33 itself; otherwise
  // the total is 18344 alone.
  EXPECT_EQ(card->GetDSPLoadEstimate(33), 18344 + rowOnUnitDSP);
  int32_t inputs = 0;
  int32_t remote = 0;
  card->CountChannels(inputs, remote);
  EXPECT_EQ(inputs, 24);
  EXPECT_EQ(remote, 0);
  EXPECT_EQ(card->GetFrameIndex(false), -1);
  EXPECT_EQ(card->GetFrameIndex(true), 0);
}

TEST_F(ZebRVBCardTest, RestoreResolvesBothIDs) {
  // Neither message carries an ID, so resolving hands out free ones in order: Ambra IDs shown from
  // 1, DSP IDs shown from 33.
  ZebRVBCard* one = Card(0, 18, true);
  ZebRVBCard* two = Card(1, 18, true);
  EXPECT_EQ(one->GetAmbraIDField()->text().toStdString(), "1");
  EXPECT_EQ(two->GetAmbraIDField()->text().toStdString(), "2");
  EXPECT_EQ(one->GetDSPIDField()->text().toStdString(), "33");
  EXPECT_EQ(two->GetDSPIDField()->text().toStdString(), "34");
  EXPECT_EQ(one->GetFirstUnnumberedKind(), -1);
  // Typed values clamp: Ambra IDs to 64, DSP IDs to 56; 0 clears.
  one->GetAmbraIDField()->setText(QStringLiteral("99"));
  // setText() does not emit editingFinished, so the test emits it by hand to make the card take
  // the typed text.
  Q_EMIT one->GetAmbraIDField()->editingFinished();
  EXPECT_EQ(one->GetAmbraIDField()->text().toStdString(), "64");
  one->GetDSPIDField()->setText(QStringLiteral("77"));
  Q_EMIT one->GetDSPIDField()->editingFinished();
  // The field shows one more than the stored ID: 77 clamps to a shown 56, stored as 55.
  EXPECT_EQ(one->GetDSPID(), 55);
  one->GetAmbraIDField()->setText(QStringLiteral("0"));
  Q_EMIT one->GetAmbraIDField()->editingFinished();
  EXPECT_EQ(one->GetFirstUnnumberedKind(), kIndexKindAmbraIDs);
  // Without resolving, a duplicate stays and shows light red.
  ZebRVBCard* twin = Card(2, 18, false, 1, 33);
  // Message IDs count from 0, so the twin's 1 and 33 are shown as 2 and 34. It collides with card
  // two; card one has moved to DSP ID 56 and has no Ambra ID left.
  EXPECT_EQ(twin->GetDSPIDField()->palette().color(QPalette::Base), QColor(255, 230, 230));
  EXPECT_EQ(twin->GetAmbraIDField()->palette().color(QPalette::Base), QColor(255, 230, 230));
}

}  // namespace
}  // namespace msgkit
