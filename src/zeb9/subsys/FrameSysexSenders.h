// FrameSysexSenders.h — frame sysex the simulated card sends on its own: cue recall by program change and parameter sets.
#pragma once

#include <cstdint>

namespace msgkit::engine {

class MIDISysEx;

/// Where a built message goes: the card's routing by target device (59 this card, 60 this
/// card and the link, 63 every card and the link, others the link).
using RouteFunction = int32_t (*)(int32_t target, const uint8_t* message, const MIDISysEx* sysex, int32_t sourcePort);

/// Target of messages meant for every card and the link.
constexpr int32_t kRouteAllTargets = 63;

/// F0 1F 7E 11 3F 1E, the cue number as two 7-bit bytes (low first), checksum, F7: the
/// engine's recall of cue `cueNumber` on every card.
void BuildProgramChangeCueRecall(MIDISysEx* buffer, int32_t cueNumber);
/// F0 1F 7E class device command byte4, `a` and `b` as two 7-bit bytes each (low first),
/// `c` likewise when it is 0 or more, checksum, F7.
void BuildFrameSysex(MIDISysEx* buffer, int32_t device, int32_t classByte, int32_t command, int32_t byte4, int32_t a,
                     int32_t b, int32_t c);

/// F0 1F 7E class device command length, the data bytes (7 bits each), checksum, F7: a
/// plain message to another device; left empty when it cannot hold length + 9 bytes.
void BuildSysex(MIDISysEx* buffer, int32_t classByte, int32_t device, int32_t command, int32_t length,
                const uint8_t* data);

/// Builds the cue recall and routes it to every target; `route` null means the simulator's routing.
int32_t SendProgramChangeCueRecall(MIDISysEx* buffer, int32_t cueNumber, RouteFunction route = nullptr);
/// Builds with `BuildFrameSysex` and routes it to `target`.
int32_t SendFrameSysexToTarget(int32_t target, MIDISysEx* buffer, int32_t device, int32_t classByte,
                               int32_t command, int32_t byte4, int32_t a, int32_t b, int32_t c,
                               RouteFunction route = nullptr);

}  // namespace msgkit::engine
