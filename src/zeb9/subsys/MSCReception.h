// MSCReception.h — MIDI Show Control reception: filters, the Q_number / Q_list numbers and the player operations they start.
#pragma once

#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>

namespace msgkit::engine {

constexpr uint8_t kMscGo = 1;
constexpr uint8_t kMscStop = 2;
constexpr uint8_t kMscTimedGo = 4;
constexpr uint8_t kMscLoad = 5;
constexpr uint8_t kMscAllOff = 8;
constexpr uint8_t kMscRestore = 9;
constexpr uint8_t kMscReset = 10;
constexpr uint8_t kMscGoJamClock = 16;
constexpr uint8_t kMscStandbyPlus = 17;
constexpr uint8_t kMscStandbyMinus = 18;
constexpr uint8_t kMscSetClock = 24;
constexpr uint8_t kMscChaseOn = 25;
constexpr uint8_t kMscChaseOff = 26;

/// The numbers of a message's texts: e, f and g from the Q_number split at runs of dots,
/// h the Q_list; -1 where a text is absent or empty.
struct MscNumbers {
  int32_t e = -1;
  int32_t f = -1;
  int32_t g = -1;
  int32_t h = -1;
  bool hasDot = false;  // the Q_number holds a dot

  [[nodiscard]] int32_t ItemId() const { return f >= 0 ? f : e; }
  [[nodiscard]] int32_t ItemType() const { return f >= 0 ? e : 0; }
  [[nodiscard]] int32_t Player() const { return h < 0 ? 0 : h; }
};
/// Reads the texts of an accepted message (the time bytes of TIMED_GO and SET_CLOCK skipped).
[[nodiscard]] MscNumbers ReadMscNumbers(const MIDISysEx& message);

/// The cue engine's player operations that show control starts. Each returns the engine's
/// result code; one that is not installed answers -1.
struct MscCueOperations {
  int32_t (*recallCue)(int32_t cue, int32_t player) = nullptr;
  int32_t (*recallCueSubcueEntry)(int32_t cue, int32_t entry, int32_t player) = nullptr;
  int32_t (*recallSubcue)(int32_t subcue, int32_t player) = nullptr;
  int32_t (*playEntryByPosition)(int32_t cueList, int32_t position, int32_t player) = nullptr;
  int32_t (*playEntryById)(int32_t cueList, int32_t entry, int32_t player) = nullptr;
  /// Plays the player's standby entry, with its notice.
  int32_t (*goPlayer)(int32_t player) = nullptr;
  int32_t (*selectCueList)(int32_t player, int32_t cueList) = nullptr;
  int32_t (*loadEntryByIndex)(int32_t player, int32_t index) = nullptr;
  int32_t (*loadEntryById)(int32_t player, int32_t entry) = nullptr;
  int32_t (*moveStandby)(int32_t player, int32_t step) = nullptr;
  /// Stops a player (-1: every player).
  void (*stopPlayer)(int32_t player) = nullptr;
  /// The cue list a player follows (-1 none).
  int32_t (*currentCueList)(int32_t player) = nullptr;
  int32_t (*playerCount)() = nullptr;
};
void SetMscCueOperations(const MscCueOperations& operations);

/// One show-control message (F0 7F dev 02 format command data F7): -1 when it is not
/// accepted (no SV4 subsystem, filters, short) or not handled, 0 while reception is off,
/// else the operation's result.
int32_t HandleMSCSysex(const MIDISysEx& message);

}  // namespace msgkit::engine
