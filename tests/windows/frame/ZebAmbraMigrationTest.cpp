// ZebAmbraMigrationTest.cpp — old-style room-acoustics extensions moved onto the frames' cards.
#include "windows/frame/ZebAmbraMigration.h"

#include "msgkit/util/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

// Builds a card message with the optional parts a test asks for. A negative dspid leaves "dspid"
// out, and an executeOn of -100 leaves out the whole "row"; any other executeOn, -1 included, is
// written. A card can thus name its DSP ID on itself, in its row, or nowhere.
MessageRef AmbraTestCard(int32_t type, int32_t dspid, int32_t executeOn) {
  MessageRef card(new Message);
  EXPECT_EQ(card->AppendInt32("cardType", type), 0);
  if (dspid >= 0) EXPECT_EQ(card->AppendInt32("dspid", dspid), 0);
  if (executeOn != -100) {
    MessageRef row(new Message);
    EXPECT_EQ(row->AppendInt32("executeon", executeOn), 0);
    EXPECT_EQ(card->AppendMessage("row", row), 0);
  }
  return card;
}

// A null card gives a slot message without a "card" field, which stands for an empty slot.
MessageRef AmbraTestSlot(const MessageRef& card) {
  MessageRef slot(new Message);
  if (card) EXPECT_EQ(slot->AppendMessage("card", card), 0);
  return slot;
}

// Slots are appended in list order, so a slot's place in the list is the index AmbraCardTypeAt
// finds it by.
MessageRef AmbraTestFrame(bool enabled, std::initializer_list<MessageRef> slots) {
  MessageRef state(new Message);
  for (const MessageRef& slot : slots) EXPECT_EQ(state->AppendMessage("slot", slot), 0);
  MessageRef frame(new Message);
  EXPECT_EQ(frame->AppendBool("enabled", enabled), 0);
  EXPECT_EQ(frame->AppendMessage("state", state), 0);
  return frame;
}

// Frame 1 holds room-acoustics cards of DSP IDs 33 and 40; the extensions hold `extensions`.
Message AmbraTestConfig(bool extensionsEnabled, std::initializer_list<MessageRef> extensions) {
  Message config(0x6F767435);
  EXPECT_EQ(config.AppendMessage("frame", AmbraTestFrame(true, {AmbraTestSlot(AmbraTestCard(28, 33, -100)), AmbraTestSlot(AmbraTestCard(28, 40, -100))})), 0);
  // Frames 1 to 31 are filled with disabled, empty entries so that the extensions land at index
  // 32, the index the tests pass for them.
  for (int f = 1; f < 32; ++f) EXPECT_EQ(config.AppendMessage("frame", AmbraTestFrame(false, {})), 0);
  EXPECT_EQ(config.AppendMessage("frame", AmbraTestFrame(extensionsEnabled, extensions)), 0);
  return config;
}

// Returns -1 when a level is missing, and also for a card without "cardType". On the early return
// *dspid is left untouched, so callers set it beforehand.
int32_t AmbraCardTypeAt(const Message& config, uint32_t frame, uint32_t slot, int32_t* dspid = nullptr) {
  MessageRef f, state, s, card;
  int32_t type = -1;
  if (config.ReadMessage("frame", frame, f) != 0 || f->ReadMessage("state", 0, state) != 0 ||
      state->ReadMessage("slot", slot, s) != 0 || s->ReadMessage("card", 0, card) != 0) {
    return -1;
  }
  (void)card->ReadInt32("cardType", 0, type);
  if (dspid != nullptr) (void)card->ReadInt32("dspid", 0, *dspid);
  return type;
}

// A missing frame or a missing "enabled" field reads as disabled.
bool AmbraFrameEnabled(const Message& config, uint32_t frame) {
  MessageRef f;
  bool enabled = false;
  return config.ReadMessage("frame", frame, f) == 0 && f->ReadBool("enabled", 0, enabled) == 0 && enabled;
}

// Counts by reading "slot" at rising indices until one fails. A frame or state that is missing
// also gives 0.
uint32_t AmbraSlotCount(const Message& config, uint32_t frame) {
  MessageRef f, state, s;
  uint32_t n = 0;
  if (config.ReadMessage("frame", frame, f) != 0 || f->ReadMessage("state", 0, state) != 0) return 0;
  while (state->ReadMessage("slot", n, s) == 0) ++n;
  return n;
}

TEST(ZebAmbraMigrationTest, ExtensionCardsMoveOntoTheirDSPsCardAndEmptyExtensionsAreDisabled) {
  // Card 18 runs on DSP ID 40; card 19 on one no frame card has.
  Message config = AmbraTestConfig(true, {AmbraTestSlot(AmbraTestCard(18, -1, 40)), AmbraTestSlot(MessageRef()), AmbraTestSlot(AmbraTestCard(19, -1, 50))});
  msgkit_test::LogCapture log(kLogError);
  // The 1 stands for card 19, which found no target, not for card 18, which moved: the next test
  // moves one card and expects 0.
  EXPECT_EQ(ConvertOldStyleAmbraPlugins(config), 1);
  int32_t dspid = -1;
  EXPECT_EQ(AmbraCardTypeAt(config, 0, 0), 28);
  EXPECT_EQ(AmbraCardTypeAt(config, 0, 1, &dspid), 18);
  // Comes from the row's "executeon", as the old card was built without a "dspid".
  EXPECT_EQ(dspid, 40);
  EXPECT_FALSE(AmbraFrameEnabled(config, 32));
  // Of the three slots both with old cards go, even the one whose card could not be placed.
  EXPECT_EQ(AmbraSlotCount(config, 32), 1u);  // the slot without a card stays
  ASSERT_EQ(log.lines.size(), 1u);
  // The log counts from one, so DSP ID 50 appears as #51.
  EXPECT_NE(log.lines[0].find("Couldn't find Zeb-RVB card with ID #51 to move old-style Ambra plugin into!"),
            std::string::npos)
      << log.lines[0];
}

TEST(ZebAmbraMigrationTest, OtherExtensionsKeepTheExtensionsEnabledAndDisabledOnesMoveNothing) {
  Message kept = AmbraTestConfig(true, {AmbraTestSlot(AmbraTestCard(22, -1, -100)), AmbraTestSlot(AmbraTestCard(18, -1, 33))});
  EXPECT_EQ(ConvertOldStyleAmbraPlugins(kept), 0);
  // Card 22 is not one of the moved types; its slot stays and keeps the extensions enabled.
  EXPECT_TRUE(AmbraFrameEnabled(kept, 32));
  EXPECT_EQ(AmbraSlotCount(kept, 32), 1u);
  EXPECT_EQ(AmbraCardTypeAt(kept, 0, 0), 18);

  Message disabled = AmbraTestConfig(false, {AmbraTestSlot(AmbraTestCard(18, -1, 33))});
  EXPECT_EQ(ConvertOldStyleAmbraPlugins(disabled), 0);
  EXPECT_EQ(AmbraSlotCount(disabled, 32), 0u);   // the old card is gone
  EXPECT_EQ(AmbraCardTypeAt(disabled, 0, 0), 28);  // and went nowhere
}

TEST(ZebAmbraMigrationTest, ReplacementNeedsAnEnabledFrameWithThatDSPID) {
  Message config = AmbraTestConfig(true, {});
  // The frame's cards have 33 and 40, so 41 matches nothing.
  EXPECT_EQ(ReplaceRoomAcousticsCard(config, 41, AmbraTestCard(19, -1, 41)), -1);
  // The new card brings its own "dspid" of 7, which must give way to the ID asked for.
  EXPECT_EQ(ReplaceRoomAcousticsCard(config, 33, AmbraTestCard(19, 7, 33)), 0);
  int32_t dspid = -1;
  EXPECT_EQ(AmbraCardTypeAt(config, 0, 0, &dspid), 19);
  EXPECT_EQ(dspid, 33);  // replaces the card's own value
}

}  // namespace
}  // namespace msgkit
