// ZebSNCCardTest.cpp — the comm/sync card and the link module: "cardType" alone, no DSP answers.
#include "windows/frame/ZebSNCCard.h"

#include "msgkit/message/Message.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebBRGCard.h"
#include "windows/frame/ZebCardTypes.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Runs two cards that carry no channels through the same checks, each in a slot of one shared
// frame. Selecting a type makes the slot build the card, which must then save nothing but its type
// and answer every DSP question with zero, false or an empty set. A new card of this sort needs
// only another row in the table.
TEST(ZebSNCCardTest, ChannelFreeCardsWriteOnlyTheirType) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::FakeConfigOwner owner;
  ZebFrame frame(nullptr, &owner, 0, QStringLiteral("Frame 1"));
  Message empty;
  frame.RestoreFromMessage(empty, false);
  struct Case {
    const char* name;
    int32_t slot;
    int32_t type;
    const char* cardName;
    int32_t kind;
    bool hidden;
  };
  // The slot numbers index the frame's whole list: 8 is the last slot, Slot X, and 4 is the first
  // hardware slot.
  const Case kCases[] = {{"CommSync", 8, 23, "Comm/Sync Card", 12, true}, {"Link", 4, 9, "Link Module", 2, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZebSlot* slot = frame.GetSlots()[c.slot];
    slot->SelectCardType(c.type);
    // Fetched after the selection, because a type change can replace the slot's card.
    ZebCard* card = slot->GetCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetCardType(), c.type);
    EXPECT_EQ(card->GetCardName().toStdString(), c.cardName);
    EXPECT_EQ(card->GetCardKind(), c.kind);
    EXPECT_EQ(card->IsHidden(), c.hidden);
    Message saved;
    ASSERT_EQ(card->SaveToMessage(saved, nullptr), 0);
    EXPECT_EQ(msgkit_test::FieldOrder(saved), (std::vector<std::string>{"cardType"}));
    int32_t type = -1;
    ASSERT_EQ(saved.ReadInt32("cardType", type), 0);
    EXPECT_EQ(type, c.type);
    for (int32_t dsp : {-1, 0, 1, 55}) {
      EXPECT_EQ(card->GetDSPLoadEstimate(dsp), 0);
      EXPECT_EQ(card->GetMixPoints(dsp), 0);
      EXPECT_FALSE(card->IsOutputRowDSP(dsp));
    }
    std::set<int32_t> dsps;
    card->CollectExecuteOnDSPs(dsps);
    EXPECT_TRUE(dsps.empty());
    EXPECT_EQ(card->GetFirstUnnumberedKind(), -1);
    EXPECT_EQ(card->GetDSPID(), -1);
    // Here -1 reports a refused ID, whereas from GetDSPID() it means there is none.
    EXPECT_EQ(card->SetDSPID(3), -1);
  }
}

}  // namespace
}  // namespace msgkit
