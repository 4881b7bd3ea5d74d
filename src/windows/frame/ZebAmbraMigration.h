// ZebAmbraMigration.h — moving old-style room-acoustics extensions onto the frames' room-acoustics cards.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

/// In `config`, replaces the card of the first slot of an enabled frame (1-32) whose card
/// is of type 28 with "dspid" `dspId` by `card`, given that "dspid". 0 when replaced, -1
/// when no such card exists.
[[nodiscard]] int32_t ReplaceRoomAcousticsCard(Message& config, int32_t dspId, const MessageRef& card);

/// Takes the room-acoustics cards of types 18 and 19 out of the extensions ("frame" 32) and,
/// when the extensions are enabled, moves each one that names its DSP in its first row's
/// "executeon" onto the frames' type-28 card of that DSP ID; extensions left with no other
/// card are disabled. A card without a target is logged and dropped. Returns the number
/// of cards that found no target.
int32_t ConvertOldStyleAmbraPlugins(Message& config);

}  // namespace msgkit
