// CueListSysex.h — class 17 cue-list commands: lists and entries, and the players that step through them.
#pragma once

#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>

namespace msgkit::engine {

namespace cuelist_cmd {
constexpr uint8_t kCreateList = 1;
constexpr uint8_t kInsertEntry = 3;
constexpr uint8_t kSetTrigger = 17;
constexpr uint8_t kSetKind = 18;
constexpr uint8_t kSetLink = 19;
constexpr uint8_t kSetWait = 20;
constexpr uint8_t kSetCue = 21;
constexpr uint8_t kPlayEntry = 29;
constexpr uint8_t kReleaseEntry = 34;
constexpr uint8_t kSelect = 36;
constexpr uint8_t kOldNext = 38;
constexpr uint8_t kOldPrevious = 39;
constexpr uint8_t kOldTop = 40;
constexpr uint8_t kOldGo = 41;
constexpr uint8_t kDeleteEntry = 48;
constexpr uint8_t kMoveEntry = 50;
constexpr uint8_t kClearStandby = 54;
constexpr uint8_t kInsertOnce = 72;
constexpr uint8_t kNext = 77;
constexpr uint8_t kPrevious = 78;
constexpr uint8_t kTop = 79;
constexpr uint8_t kGo = 80;
constexpr uint8_t kCheckStandby = 82;
constexpr uint8_t kCheckCurrent = 83;
constexpr uint8_t kSelectWithNotice = 84;
constexpr uint8_t kTimeCodeRecall = 93;
constexpr uint8_t kDeleteList = 98;
constexpr uint8_t kPutEntryById = 106;
constexpr uint8_t kMarkForDeletion = 107;
constexpr uint8_t kExtrasOperation = 108;
constexpr uint8_t kMoveStandby = 110;
}  // namespace cuelist_cmd

/// The class 17 commands on cue lists and players: the result (0, a lookup code, 20 when
/// an object cannot be made, 124 for a message too short for its fields, with nothing
/// changed), or kResultUnknownCommand for a command not of this group.
int32_t HandleCueListCommand(const MIDISysEx& message);

/// Player operations; each 0, 14 for a player without a cue list or 24 for a missing player.
int32_t SelectCueList(int32_t player, int32_t cueList, bool notice);
int32_t NextEntry(int32_t player);
int32_t PreviousEntry(int32_t player);
int32_t TopEntry(int32_t player);
int32_t GoPlayer(int32_t player, bool notice);
int32_t MoveStandby(int32_t player, int32_t delta);
/// The entry at the index (cut to the last entry) becomes the player's; 0 also for a player without a cue list.
int32_t LoadEntryByIndex(int32_t player, int32_t index);
/// The entry with the id becomes the player's; 15 when the list lacks it.
int32_t LoadEntryById(int32_t player, int32_t entryId);
/// Plays (or releases the cue of) the entry of the list found by id or by index.
int32_t PlayCueListEntry(bool byId, int32_t cueList, int32_t value, int32_t player, bool release);
/// Keeps the entry's position, (list << 16 | entry id) and cue id as the player's pending
/// entry (0x3FFF for what is missing) and the time as the engine's pending time.
void SetPendingEntry(int32_t player, int32_t cueList, int32_t entryId, int32_t time);
[[nodiscard]] int32_t PendingEntryTime();

/// Player queries; 0x3FFF when the player, its list or its entry is missing.
[[nodiscard]] int32_t GetCueListEntryCount(int32_t player);
[[nodiscard]] int32_t GetCurrentCueListId(int32_t player);
[[nodiscard]] int32_t GetCurrentEntryIndex(int32_t player);
[[nodiscard]] int32_t GetCurrentEntryRef(int32_t player);
[[nodiscard]] int32_t GetCurrentEntryCueId(int32_t player);

}  // namespace msgkit::engine
