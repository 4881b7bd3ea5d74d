// Zeb9SysexClasses.h — the frame sysex classes and fixed devices the mixer daemon's sources share.
#pragma once

#include <cstdint>

namespace msgkit {

constexpr uint8_t kFrameStatusClass = 0x00;   // status reports and registration
constexpr uint8_t kPlaybackUnitClass = 0x31;  // targeted playback-unit commands
constexpr uint8_t kFrameSettingClass = 0x7C;  // card network, address and clock settings
constexpr int32_t kSystemPluginsDSP = 56;     // runs the System Plugins page

}  // namespace msgkit
