// FrameRoutines.h — stateless routines shared by the cue server, the serial link and the
// frame engine simulator: packet checksum, time values, time code, emulator text output.
#pragma once

#include <cstdint>

namespace msgkit {

/// Seconds and microseconds; normal when the microseconds lie in 0 .. 999 999.
struct FrameTimeValue {
  int32_t seconds = 0;
  int32_t micros = 0;
};

/// Writes the 4-septet checksum of the first `length` bytes of `source` (least
/// significant group first) to `destination` and returns it.
uint8_t* ComputeSerialPacketChecksum(uint8_t* destination, const uint8_t* source, uint16_t length);

/// Adds `other` to `value` in place, carrying whole seconds out of the microseconds.
void AddTimeValue(FrameTimeValue& value, const FrameTimeValue& other);
/// Subtracts `other` from `value` in place, borrowing as few seconds as bring the
/// microseconds back into 0 .. 999 999.
void SubtractTimeValue(FrameTimeValue& value, const FrameTimeValue& other);

/// Splits a count of frames at 30 fps; hours wrap at 24.
void FrameCountToTimecode(int32_t count, int32_t& hours, int32_t& minutes, int32_t& seconds, int32_t& frames);
[[nodiscard]] int32_t TimecodeToFrameCount(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames);
/// The position of a time-code frame count in the cue engine's time units; `rateCode`
/// is frames per second × 100 (2400, 2500, 2997, 3000).
[[nodiscard]] float TimecodeFramesToEngineTime(int32_t count, int32_t rateCode, bool dropFrame);

/// Receives the texts of FormatEmulatorMessage; set by the frame engine simulator.
using EmulatorTextOutput = void (*)(const char* text);
/// Installs the text output (null restores the default: ": " + text + line end on stdout).
void SetEmulatorTextOutput(EmulatorTextOutput output);
/// Formats at most 255 characters (longer texts are cut) and passes them to the output.
void FormatEmulatorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace msgkit
