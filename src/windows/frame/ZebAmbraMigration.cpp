// ZebAmbraMigration.cpp — moving old-style room-acoustics extensions onto the frames' cards.
#include "windows/frame/ZebAmbraMigration.h"

#include "msgkit/util/Log.h"

#include <utility>
#include <vector>

namespace msgkit {

namespace {

// Moves cards of types 18 and 19 out of the extensions frame, index 32, into slots of frames 0 to
// 31. ConvertOldStyleAmbraPlugins first collects them with their target DSPs, then
// ReplaceRoomAcousticsCard looks for a type 28 card with each DSP id and puts the moved card in
// its place. Both edit the configuration in place through references to its nested messages.
constexpr uint32_t kExtensionsFrame = 32;
constexpr int32_t kRoomAcousticsCardType = 28;

// `present` tells a stored type 0 from a missing one, since both return 0.
int32_t CardTypeOf(const Message& card, bool& present) {
  int32_t type = 0;
  present = card.ReadInt32("cardType", 0, type) == 0;
  return type;
}

}  // namespace

int32_t ReplaceRoomAcousticsCard(Message& config, int32_t dspId, const MessageRef& card) {
  if (!card) return -1;
  MessageRef frame;
  // The search ends at the first missing index, so later frames are reached only if the list has
  // no gap.
  for (uint32_t f = 0; f < kExtensionsFrame && config.ReadMessage("frame", f, frame) == 0; ++f) {
    bool enabled = false;
    MessageRef state;
    if (!frame || frame->ReadBool("enabled", 0, enabled) != 0 || !enabled) continue;
    if (frame->ReadMessage("state", 0, state) != 0 || !state) continue;
    MessageRef slot;
    for (uint32_t s = 0; state->ReadMessage("slot", s, slot) == 0; ++s) {
      MessageRef existing;
      if (!slot || slot->ReadMessage("card", 0, existing) != 0 || !existing) continue;
      bool present = false;
      int32_t existingDsp = -1;
      if (CardTypeOf(*existing, present) != kRoomAcousticsCardType || existing->ReadInt32("dspid", 0, existingDsp) != 0 ||
          existingDsp != dspId) {
        continue;
      }
      if (card->OverwriteInt32(true, "dspid", 0, dspId) != 0) return -1;
      // The new card keeps its own type, so a second card for the same DSP no longer matches this
      // slot.
      return slot->OverwriteMessage(true, "card", 0, card);
    }
  }
  return -1;
}

int32_t ConvertOldStyleAmbraPlugins(Message& config) {
  MessageRef extensions;
  MessageRef state;
  if (config.ReadMessage("frame", kExtensionsFrame, extensions) != 0 || !extensions) return 0;
  if (extensions->ReadMessage("state", 0, state) != 0 || !state) return 0;
  std::vector<std::pair<int32_t, MessageRef>> moved;
  bool otherExtensions = false;
  MessageRef slot;
  for (uint32_t s = 0; state->ReadMessage("slot", s, slot) == 0;) {
    MessageRef card;
    if (!slot || slot->ReadMessage("card", 0, card) != 0 || !card) {
      ++s;
      continue;
    }
    bool present = false;
    const int32_t type = CardTypeOf(*card, present);
    if (present && (type == 18 || type == 19)) {
      MessageRef row;
      int32_t executeOn = -1;
      // A card without a row or a non-negative "executeon" leaves the extensions but is not
      // queued.
      if (card->ReadMessage("row", 0, row) == 0 && row && row->ReadInt32("executeon", 0, executeOn) == 0 &&
          executeOn >= 0) {
        moved.emplace_back(executeOn, card);
      }
      // Deleting shifts later slots down, so s stays put; after a failed delete, continuing would
      // read the same slot forever.
      if (state->DeleteFieldItem("slot", s) != 0) break;
      continue;  // the next slot now sits at s
    }
    // An unreadable type counts as another extension, which keeps the frame enabled; type 0 does
    // not.
    if (!present || type != 0) otherExtensions = true;
    ++s;
  }
  bool enabled = false;
  if (moved.empty() || extensions->ReadBool("enabled", 0, enabled) != 0 || !enabled) return 0;
  if (!otherExtensions) (void)extensions->OverwriteBool(true, "enabled", 0, false);
  int32_t failures = 0;
  for (const auto& [dsp, card] : moved) {
    if (ReplaceRoomAcousticsCard(config, dsp, card) != 0) {
      (void)WriteLogLine(kLogError, "Couldn't find Zeb-RVB card with ID #%lu to move old-style Ambra plugin into!\n",
                         static_cast<unsigned long>(dsp) + 1);
      ++failures;
    }
  }
  return failures;
}

}  // namespace msgkit
