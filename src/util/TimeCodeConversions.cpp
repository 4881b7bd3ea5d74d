// TimeCodeConversions.cpp — frame-count, packed SMPTE and sample-time conversions.
#include "util/TimeCodeConversions.h"

#include <cstdio>

namespace msgkit {

namespace {

constexpr uint32_t kFramesPerSecond30 = 30;
constexpr uint32_t kFramesPerMinute30 = 30 * 60;
constexpr uint32_t kFramesPerHour30 = 30 * 3600;

struct FormatInfo {
  uint32_t frameRate;
  const char* longName;
  const char* shortName;
};

constexpr FormatInfo kFormats[kNumTimeCodeFormats] = {
    {kSampleTimeRateHz, "Samples", "Samples"},
    {24, "24fps", "24fps"},
    {25, "25fps", "25fps"},
    {30, "29.97", "29.97"},
    {30, "29.97 drop frame", "29.97DF"},
    {30, "30fps", "30fps"},
    {30, "30fps drop frame", "30DF"},
};

bool IsDropFrame(int32_t format) {
  return format == kTimeCodeFormat2997DropFrame || format == kTimeCodeFormat30DropFrame;
}

bool IsSlowed(int32_t format) { return format == kTimeCodeFormat2997 || format == kTimeCodeFormat2997DropFrame; }

// value * numerator / denominator without the 64-bit overflow of the plain product;
// the result equals the exact truncated quotient.
uint64_t ScaleExactly(uint64_t value, uint64_t numerator, uint64_t denominator) {
  return (value / denominator) * numerator + (value % denominator) * numerator / denominator;
}

// Digit runs are reduced modulo 256 as they are read, which gives the same remainder as
// the whole number without ever overflowing.
uint32_t ReadNumberModulo256(const char*& p) {
  uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = (value * 10 + uint32_t(*p++ - '0')) % 256;
  return value;
}

}  // namespace

String FrameCountToTimecodeString(int32_t frames) {
  if (frames < 0) return String();
  const uint32_t n = uint32_t(frames);
  char text[32];
  std::snprintf(text, sizeof(text), "%02u:%02u:%02u:%02u", (n / kFramesPerHour30) % 24,
                (n / kFramesPerMinute30) % 60, (n / kFramesPerSecond30) % 60, n % kFramesPerSecond30);
  return String(text);
}

int32_t TimecodeStringToFrameCount(const char* text) {
  if (text == nullptr) return -1;
  const char* p = text;
  while (*p != '\0' && static_cast<unsigned char>(*p) <= 32) ++p;
  if (*p == '\0') return -1;
  uint32_t fields[4];
  for (uint32_t& field : fields) {
    while (*p != '\0' && !(*p >= '0' && *p <= '9')) ++p;
    field = ReadNumberModulo256(p);
  }
  return int32_t(fields[0] * kFramesPerHour30 + fields[1] * kFramesPerMinute30 + fields[2] * kFramesPerSecond30 +
                 fields[3]);
}

uint32_t GetTimeCodeFormatFrameRate(int32_t format) { return kFormats[LimitTimeCodeFormat(format)].frameRate; }

const char* GetTimeCodeFormatName(uint32_t format, bool shortName) {
  if (format >= uint32_t(kNumTimeCodeFormats)) return "Unknown";
  return shortName ? kFormats[format].shortName : kFormats[format].longName;
}

int32_t RateCodeToTimeCodeFormat(uint32_t rateCode) {
  switch (rateCode) {
    case 1: return kTimeCodeFormat2997;
    case 2: return kTimeCodeFormat30DropFrame;
    case 3: return kTimeCodeFormat2997DropFrame;
    case 4: return kTimeCodeFormat24;
    case 5: return kTimeCodeFormat25;
    default: return kTimeCodeFormat30;
  }
}

uint64_t SMPTEToSamples(int32_t format, uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames,
                        int32_t hundredths) {
  format = LimitTimeCodeFormat(format);
  const uint64_t h = hours, m = minutes;
  const uint64_t u = hundredths > 0 ? uint64_t(hundredths) : 0;
  const uint64_t wholeSeconds = (h * 60 + m) * 60 + seconds;
  if (format == kTimeCodeFormatSamples) {
    // (X * 48000 + u * 480) / 48000 with X in samples is X + u / 100; computing it so
    // keeps the largest typed hours from overflowing the product.
    return wholeSeconds * kSampleTimeRateHz + frames + u / 100;
  }
  const uint64_t rate = kFormats[format].frameRate;
  // Two frame numbers are skipped every minute except every tenth.
  const uint64_t dropped = IsDropFrame(format) ? 108 * h + 2 * m - 2 * (m / 10) : 0;
  const uint64_t totalFrames = wholeSeconds * rate - dropped + frames;
  uint64_t samples = (totalFrames * kSampleTimeRateHz + u * kSampleTimeRateHz / 100) / rate;
  if (IsSlowed(format)) samples = ScaleExactly(samples, 1000, 999);
  return samples;
}

void SamplesToSMPTE(uint64_t samples, int32_t format, uint32_t& hours, uint32_t& minutes, uint32_t& seconds,
                    uint32_t& frames, uint32_t& hundredths) {
  uint64_t wideHours = 0;
  SamplesToSMPTEWide(samples, format, wideHours, minutes, seconds, frames, hundredths);
  hours = uint32_t(wideHours);
}

void SamplesToSMPTEWide(uint64_t samples, int32_t format, uint64_t& hours, uint32_t& minutes, uint32_t& seconds,
                        uint32_t& frames, uint32_t& hundredths) {
  format = LimitTimeCodeFormat(format);
  const uint64_t rate = kFormats[format].frameRate;
  const uint64_t samplesPerFrame = kSampleTimeRateHz / rate;
  if (IsSlowed(format)) samples = ScaleExactly(samples, 999, 1000);
  uint64_t q = samples / samplesPerFrame;
  const uint64_t rem = samples % samplesPerFrame;
  uint64_t carry = 0;
  uint64_t u = 0;
  if (format != kTimeCodeFormatSamples) {
    u = ((rem + samplesPerFrame / 200) * 100) / samplesPerFrame;
    if (u >= 100) {
      u -= 100;
      carry = 1;
    }
  }
  if (IsDropFrame(format)) {
    // Renumber so that frames 0 and 1 of every minute but each tenth are skipped.
    const int64_t sq = int64_t(q);
    const int64_t n = sq + int64_t(carry) - 2 * (sq / 17980 + 1);
    q = uint64_t(sq + 2 * (n / 1798 - n / 17980));
  }
  uint64_t f = carry + q % rate;
  carry = 0;
  if (f >= rate) {
    f -= rate;
    carry = 1;
  }
  q /= rate;
  uint64_t s = carry + q % 60;
  carry = 0;
  if (s >= 60) {
    s -= 60;
    carry = 1;
  }
  q /= 60;
  uint64_t m = carry + q % 60;
  carry = 0;
  if (m >= 60) {
    m -= 60;
    carry = 1;
  }
  hours = carry + q / 60;
  minutes = uint32_t(m);
  seconds = uint32_t(s);
  frames = uint32_t(f);
  hundredths = uint32_t(u);
}

PackedSMPTETime UnpackSMPTETime(int32_t packed) {
  const uint32_t bits = uint32_t(packed);
  PackedSMPTETime time;
  time.hours = (bits >> 25) & 0x7F;
  time.minutes = (bits >> 19) & 0x3F;
  time.seconds = (bits >> 13) & 0x3F;
  time.frames = (bits >> 8) & 0x1F;
  time.rateCode = (bits >> 3) & 0x1F;
  time.dropFlag = (bits & 0x4) != 0;
  return time;
}

int32_t PackSMPTETime(const PackedSMPTETime& time) {
  const uint32_t bits = ((time.hours & 0x7F) << 25) | ((time.minutes & 0x3F) << 19) | ((time.seconds & 0x3F) << 13) |
                        ((time.frames & 0x1F) << 8) | ((time.rateCode & 0x1F) << 3) | (time.dropFlag ? 0x4u : 0u);
  return int32_t(bits);
}

}  // namespace msgkit
