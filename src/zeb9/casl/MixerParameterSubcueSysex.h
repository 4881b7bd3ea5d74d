// MixerParameterSubcueSysex.h — class 17 commands 104 and 105: a mixer-settings subcue made, then filled with blocks.
#pragma once

#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>

namespace msgkit::engine {

constexpr uint8_t kCmdNewMixerParameterSubcue = 104;
constexpr uint8_t kCmdAddMixerParameterSubcueData = 105;

/// Command 104: makes a mixer-settings subcue (replacing one with its id) with its
/// queues sized to the announced block counts. Always 0; problems are logged.
int32_t HandleNewMixerParameterSubcue(const MIDISysEx& message);
/// Command 105: appends the message's blocks to the subcue as entries. 0; 124 when the
/// subcue is missing or of another kind; 20 when an entry cannot be made (earlier
/// blocks stay). Short reads and bad value tags are logged and the rest goes on.
int32_t HandleAddMixerParameterSubcueData(const MIDISysEx& message);

}  // namespace msgkit::engine
