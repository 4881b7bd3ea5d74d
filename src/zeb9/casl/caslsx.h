// caslsx.h — the engine's class 16 control commands and class 31 alert commands, and the settings they leave for the main loop.
#pragma once

#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>

namespace msgkit::engine {

constexpr uint8_t kClassControl = 16;
constexpr uint8_t kClassDocument = 17;
constexpr uint8_t kClassAlert = 31;
/// Port letter of the engine's control replies (echo, relay, document status).
constexpr uint8_t kControlPortLetter = '=';
constexpr int32_t kCountdownSlots = 5;

/// What class 16 commands 21 and 22 and class 31 command 3 leave for the main loop.
struct ControlSettings {
  int32_t countdownRates[kCountdownSlots] = {};  // rate × 50
  int32_t countdownFactors[kCountdownSlots] = {};
  int64_t timeLimit = -1;             // clock counts, -1 none
  int64_t globalLevel = int64_t(1) << 31;  // fixed-point fraction of 2^31
  uint8_t alertOutput = 0;
};
[[nodiscard]] ControlSettings& GetControlSettings();

/// Where control replies go: the engine's MIDI output by port letter unless replaced
/// (tests record them); null restores the default.
using ControlOutput = void (*)(void* target, uint8_t portLetter, const MIDISysEx& message);
void SetControlOutput(ControlOutput output, void* target);

/// Class 16: player modes and stops, value sets, countdowns, relays and the document
/// status. The result the manager acknowledges: 0, -1 (no acknowledgement), 10 without
/// a document where a command needs it, 102 for a failed mixer configuration, 124 for a
/// message shorter than the fields its command reads.
int32_t HandleControlCommand(const MIDISysEx& message);
/// Class 31: command 3 stores the alert-output setting, 6 logs a test alert. 0, or 124
/// for a command 3 without its byte.
int32_t HandleAlertCommand(const MIDISysEx& message);

/// F0 1F 7E 10 3E dev 1B, nine 14-bit counts of the current document (zeros without one),
/// checksum, F7.
void BuildDocumentStatus(MIDISysEx* out, int32_t device);

}  // namespace msgkit::engine
