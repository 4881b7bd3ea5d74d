// CueSysex.h — class 17 cue commands: create a cue, put a subcue entry into it, recall it on a player.
#pragma once

#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>

namespace msgkit::engine {

constexpr uint8_t kCmdNewDocument = 0;
constexpr uint8_t kCmdCreateCue = 2;
constexpr uint8_t kCmdCreateSubcue = 4;
constexpr uint8_t kCmdPutCueSubcueEntry = 5;
constexpr uint8_t kCmdDuplicateCue = 7;
constexpr uint8_t kCmdSetEntryWait = 22;
constexpr uint8_t kCmdSetEntrySecondTime = 23;
constexpr uint8_t kCmdSetEntryValue = 24;
constexpr uint8_t kCmdSetEntrySubcue = 25;
constexpr uint8_t kCmdRecallCue = 28;
constexpr uint8_t kCmdClearCueEntries = 44;
constexpr uint8_t kCmdRemoveCueEntry = 49;
constexpr uint8_t kCmdSetCueKeepRunning = 92;
constexpr uint8_t kCmdDeleteCue = 99;
constexpr uint8_t kCmdDeleteSubcue = 100;
constexpr uint8_t kCmdSetCueFlags = 109;

/// The class 17 commands on cues and subcues that the engine takes (the ones below and
/// the mixer-settings upload): the result, or kResultUnknownCommand for any other.
int32_t HandleCueCommand(const MIDISysEx& message);

/// Command 2: an empty cue (keep-running and enabled flags; enabled 1 when the message
/// lacks it) replacing one with its id. 0; 20 when it cannot be made (10's line first
/// without a document).
int32_t HandleCreateCue(const MIDISysEx& message);
/// Command 5: the subcue entry (subcue, wait and second time in tenths of a second,
/// value, enabled) replacing the cue's entry with its id, whose queued work goes. 0; 10
/// without a document, 13 for a missing cue.
int32_t HandlePutCueSubcueEntry(const MIDISysEx& message);
/// Command 28: recalls the cue on the player. 0; -1 for a message without the player
/// byte; 10, 13, or 24 for a missing player.
int32_t HandleRecallCue(const MIDISysEx& message);

/// Player operations on cues: 0; 10 without a document, 13 for a missing cue, 11 for a
/// missing subcue, 12 for a missing subcue entry, 24 for a missing player. A release only
/// looks the object up: queued work runs out.
int32_t RecallCue(int32_t cue, int32_t player, bool release);
int32_t RecallSubcue(int32_t subcue, int32_t player, bool release);
/// Without release the cue's subcue entry runs on the player after the entry's delay.
int32_t RecallCueSubcueEntry(int32_t cue, int32_t subcueEntry, int32_t player, bool release);

}  // namespace msgkit::engine
