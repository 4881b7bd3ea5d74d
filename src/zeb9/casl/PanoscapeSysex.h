// PanoscapeSysex.h — class 18: the frame sysex commands that build and drive the Panoscape maps, trajectories and buses.
#pragma once

#include <cstdint>

namespace msgkit::engine {

class MIDISubSystemManager;
class MIDISysEx;

constexpr uint8_t kClassPanoscape = 18;

/// Executes one class 18 frame sysex on the process's Panoscape runtime: 0 done, 18-23
/// for a missing map, trajectory, triset, speaker or link (or an object that could not be
/// made), 124 for a message too short for its arguments, -1 from command 37 when no link
/// was removed. Commands 23, 33 and 34 reply through `manager` (none: no reply).
[[nodiscard]] int32_t HandlePanoscapeSysex(MIDISubSystemManager* manager, const MIDISysEx& sysex);

}  // namespace msgkit::engine
