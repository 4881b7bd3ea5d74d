// FrameRoutines.cpp — packet checksum, time values, time code and emulator text output.
#include "cued/frameutil/FrameRoutines.h"

#include <cstdarg>
#include <cstdio>

namespace msgkit {

namespace {

constexpr int32_t kMicrosPerSecond = 1'000'000;
// Both counts are nominal, at 30 frames a second: 60 × 30 and 3600 × 30.
constexpr int32_t kFramesPerMinute = 1'800;
constexpr int32_t kFramesPerHour = 108'000;
// Samples per engine time unit.
constexpr double kEngineUnitsPerSample = 0.19531250776102146;

void DefaultTextOutput(const char* text) {
  std::printf(": %s\n", text);
}

// Never null, because SetEmulatorTextOutput puts the default in place of null;
// FormatEmulatorMessage calls it without a test.
EmulatorTextOutput textOutput = &DefaultTextOutput;

}  // namespace

uint8_t* ComputeSerialPacketChecksum(uint8_t* destination, const uint8_t* source, uint16_t length) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) {
    // The shift grows by one per byte and starts over after 24 bytes, so the same bytes in another
    // order usually give another sum. A shifted byte fits 32 bits, and a sum that wraps still has
    // correct low 27 bits.
    sum += static_cast<uint32_t>(source[i]) << (i % 24);
  }
  // Keeps 27 bits, sent as groups of 7, 7, 7 and 6, so no output byte has its top bit set. The
  // bytes 0x80, 0x01 sum to 128 + 2 = 130 and give 2, 1, 0, 0.
  sum &= (1u << 27) - 1;
  destination[0] = static_cast<uint8_t>(sum & 0x7F);
  destination[1] = static_cast<uint8_t>((sum >> 7) & 0x7F);
  destination[2] = static_cast<uint8_t>((sum >> 14) & 0x7F);
  destination[3] = static_cast<uint8_t>((sum >> 21) & 0x3F);
  return destination;
}

void AddTimeValue(FrameTimeValue& value, const FrameTimeValue& other) {
  value.seconds += other.seconds;
  value.micros += other.micros;
  // Carries upwards only; a negative sum of microseconds stays as it is.
  if (value.micros >= kMicrosPerSecond) {
    value.seconds += value.micros / kMicrosPerSecond;
    value.micros %= kMicrosPerSecond;
  }
}

void SubtractTimeValue(FrameTimeValue& value, const FrameTimeValue& other) {
  value.seconds -= other.seconds;
  // 64 bits: a large negative difference must not overflow before the borrow.
  int64_t micros = int64_t{value.micros} - other.micros;
  if (micros < 0) {
    // Rounds the missing seconds up. For 1 s 200000 minus 0 s 500000 the difference is -300000,
    // one second is borrowed, and 0 s 700000 remains. Exactly -1000000 also borrows one and leaves
    // 0.
    const int64_t borrow = (-micros + kMicrosPerSecond - 1) / kMicrosPerSecond;
    value.seconds -= static_cast<int32_t>(borrow);
    micros += borrow * kMicrosPerSecond;
  }
  value.micros = static_cast<int32_t>(micros);
}

void FrameCountToTimecode(int32_t count, int32_t& hours, int32_t& minutes, int32_t& seconds, int32_t& frames) {
  // Each field drops the larger units by its remainder: 109845 frames give 1 h, 1 min, 1 s and 15
  // frames.
  hours = count / kFramesPerHour % 24;
  minutes = count / kFramesPerMinute % 60;
  seconds = count / 30 % 60;
  frames = count % 30;
}

int32_t TimecodeToFrameCount(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames) {
  // The inverse of FrameCountToTimecode below 24 hours. The fields are not range-checked.
  return frames + 30 * seconds + kFramesPerMinute * minutes + kFramesPerHour * hours;
}

float TimecodeFramesToEngineTime(int32_t count, int32_t rateCode, bool dropFrame) {
  const float fps = static_cast<float>(rateCode / 100.0);
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t frames = 0;
  // Splits at 30 frames a second whatever the rate, then counts the fields again at the real rate:
  // at 2400 a count of 30 is one second and becomes 24 frames.
  FrameCountToTimecode(count, hours, minutes, seconds, frames);
  // 29.97 counts 30 frames a second; only the frame length differs.
  const float rate = rateCode == 2997 ? 30.0f : fps;
  float total = static_cast<float>(frames + seconds * static_cast<double>(rate));
  total = static_cast<float>(total + minutes * 60 * static_cast<double>(rate));
  total = static_cast<float>(total + hours * 3600 * static_cast<double>(rate));
  if (dropFrame) {
    // Drop-frame skips two numbers each minute except every tenth, which is 108 an hour. For 1 h
    // 10 min that is 108 + 20 - 2 = 126 frames.
    total = static_cast<float>(total - (108 * hours + 2 * minutes - 2 * (minutes / 10)));
  }
  // At 2400 a frame is 2000 samples, so one second of 24 frames comes to 48000 samples, about 9375
  // engine units.
  const float samplesPerFrame = static_cast<float>(48'000.0 / fps);
  return static_cast<float>(samplesPerFrame * static_cast<double>(total) * kEngineUnitsPerSample);
}

void SetEmulatorTextOutput(EmulatorTextOutput output) {
  textOutput = output != nullptr ? output : &DefaultTextOutput;
}

void FormatEmulatorMessage(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (written < 0) {
    // The buffer's contents cannot be relied on after a formatting error, so an empty text is
    // passed on.
    text[0] = '\0';
  }
  textOutput(text);
}

}  // namespace msgkit
