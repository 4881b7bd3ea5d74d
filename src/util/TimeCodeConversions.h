// TimeCodeConversions.h — show time as 30 fps frame counts, packed SMPTE times and 48 kHz sample counts.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Sample rate of every sample time (playback positions and durations).
constexpr uint32_t kSampleTimeRateHz = 48000;
/// The sample time that means "no time"; it shows as empty text.
constexpr int64_t kNoSampleTime = INT64_MAX;

/// Time-code formats (the "smpte_format" preference). 3 and 4 are the slowed 29.97
/// rates, numbered as 30 fps; 4 and 6 use drop-frame numbering.
constexpr int32_t kTimeCodeFormatSamples = 0;
constexpr int32_t kTimeCodeFormat24 = 1;
constexpr int32_t kTimeCodeFormat25 = 2;
constexpr int32_t kTimeCodeFormat2997 = 3;
constexpr int32_t kTimeCodeFormat2997DropFrame = 4;
constexpr int32_t kTimeCodeFormat30 = 5;
constexpr int32_t kTimeCodeFormat30DropFrame = 6;
constexpr int32_t kNumTimeCodeFormats = 7;

/// A format index made valid: taken as unsigned and limited to 6, so -1 and 9 both give 6.
[[nodiscard]] inline int32_t LimitTimeCodeFormat(int32_t format) {
  return uint32_t(format) < uint32_t(kNumTimeCodeFormats) ? format : kTimeCodeFormat30DropFrame;
}

/// "hh:mm:ss:ff" of a 30 fps frame count, hours modulo 24; "" for a negative count.
[[nodiscard]] String FrameCountToTimecodeString(int32_t frames);

/// The 30 fps frame count of up to four numbers (hours, minutes, seconds, frames, each
/// modulo 256) found in `text`, whatever separates them; -1 for null, empty or blank text.
[[nodiscard]] int32_t TimecodeStringToFrameCount(const char* text);

/// Frames per second of a format (48000 for samples); an invalid index is limited first.
[[nodiscard]] uint32_t GetTimeCodeFormatFrameRate(int32_t format);

/// "Samples", "24fps", … (short: "29.97DF", "30DF"); "Unknown" for any other index.
[[nodiscard]] const char* GetTimeCodeFormatName(uint32_t format, bool shortName);

/// The format of a packed SMPTE rate code (0 30 fps, 1 29.97, 2 30 DF, 3 29.97 DF,
/// 4 24 fps, 5 25 fps); any other code gives 30 fps (format 5).
[[nodiscard]] int32_t RateCodeToTimeCodeFormat(uint32_t rateCode);

/// The sample count of a time code in `format` (invalid indices are limited). For format
/// 0, `frames` counts samples within the second. A negative `hundredths` counts as 0.
[[nodiscard]] uint64_t SMPTEToSamples(int32_t format, uint32_t hours, uint32_t minutes, uint32_t seconds,
                                      uint32_t frames, int32_t hundredths);

/// The time code of a sample count in `format` (invalid indices are limited); for format
/// 0 `frames` is the sample within the second and `hundredths` is 0. Hours are not
/// reduced modulo 24.
void SamplesToSMPTE(uint64_t samples, int32_t format, uint32_t& hours, uint32_t& minutes, uint32_t& seconds,
                    uint32_t& frames, uint32_t& hundredths);

/// SamplesToSMPTE with 64-bit hours: the hours of the largest sample counts (above
/// 2^32 hours) do not fit the 32-bit form.
void SamplesToSMPTEWide(uint64_t samples, int32_t format, uint64_t& hours, uint32_t& minutes, uint32_t& seconds,
                        uint32_t& frames, uint32_t& hundredths);

/// Fields of a packed SMPTE time (int32, hours in the top bits).
struct PackedSMPTETime {
  uint32_t hours = 0;     // 7 bits
  uint32_t minutes = 0;   // 6 bits
  uint32_t seconds = 0;   // 6 bits
  uint32_t frames = 0;    // 5 bits
  uint32_t rateCode = 0;  // 5 bits
  bool dropFlag = false;  // shown with ";" separators
};

/// Splits a packed SMPTE time into its fields.
[[nodiscard]] PackedSMPTETime UnpackSMPTETime(int32_t packed);
/// Packs the fields; each is cut to its bit width.
[[nodiscard]] int32_t PackSMPTETime(const PackedSMPTETime& time);

}  // namespace msgkit
