// DefaultSubcueData.h — the data Message a new subcue of a built-in type starts with.
#pragma once

#include "db/OrvSubcueHeader.h"
#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

/// The last built-in subcue type; the others are the subcue header's content types.
constexpr uint32_t kSubcueTypeReelixDeck = uint32_t(kSubcueTypePlaybackDeck);

/// For types 0-3, `out` first takes a new pooled Message (what-code = the type), then for
/// a playback deck the fields of deck data naming unit 0 and deck 0. 0 on success (also
/// for types 0-2 when the pool is empty: `out` is then empty); -1 for any other type,
/// leaving `out` untouched, or when the deck data cannot be written.
[[nodiscard]] int32_t GetDefaultSubcueData(uint32_t subcueType, MessageRef& out);

}  // namespace msgkit
