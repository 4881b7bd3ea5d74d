// ClockSkewDetector.cpp — compares successive time stamps of one clock source with the local clock.
#include "support/ClockSkewDetector.h"

#include "msgkit/util/Log.h"

#include <cstdio>

namespace msgkit {

namespace {

// Stamps and local times count 64 µs steps in 16 bits. A difference is signed (a
// stamp may arrive late) and converts to milliseconds rounding toward zero.
int64_t StepsToMillis(uint32_t difference) {
  return int64_t(int16_t(uint16_t(difference))) * 64 / 1000;
}

// Time-stamp record codes of a DSP sysex payload.
constexpr uint8_t kRecordFixed = 0;        // seven bytes in all
constexpr uint8_t kRecordLastShort = 3;    // codes 1 to 3: a length byte follows
constexpr uint8_t kRecordLong = 4;         // a 35-bit length in five 7-bit bytes
constexpr uint8_t kRecordTimeStamp = 0x7E; // a 32-bit stamp in five 7-bit bytes
constexpr uint32_t kFirstRecordByte = 6;

// Five 7-bit groups, least significant first: 35 bits, so 64-bit arithmetic. Bytes are
// not masked: a byte with its top bit set simply adds more (the frame never sends one).
uint64_t ReadFiveGroups(const uint8_t* p) {
  return uint64_t(p[0]) | uint64_t(p[1]) << 7 | uint64_t(p[2]) << 14 | uint64_t(p[3]) << 21 |
         uint64_t(p[4]) << 28;
}

}  // namespace

int32_t ClockSkewDetector::Check(uint32_t stamp, uint16_t localTime, const char* label, uint32_t thresholdMs) {
  int64_t skewMs = 0;
  if ((stamp & kFirstStampBit) == 0) {
    const uint32_t localDiff = uint16_t(localTime - lastLocalTime_);
    const uint32_t stampDiff = uint16_t(stamp - lastTimeStamp_);
    skewMs = StepsToMillis(localDiff - stampDiff);
    const uint64_t magnitude = uint64_t(skewMs < 0 ? -skewMs : skewMs);
    if (magnitude >= thresholdMs) {
      char fallback[32];
      if (label == nullptr) {
        std::snprintf(fallback, sizeof(fallback), "Skew Clock %u:", stamp >> 24);
        label = fallback;
      }
      (void)WriteLogLine(kLogWarning, "%s Detected %lims skew (local_diff=%ims (%i/%i) ts_diff=%ims (%i/%i))\n",
                         label, long(skewMs), int(StepsToMillis(localDiff)), int(int16_t(localTime)),
                         int(int16_t(lastLocalTime_)), int(StepsToMillis(stampDiff)),
                         int(int16_t(uint16_t(stamp))), int(int16_t(lastTimeStamp_)));
    }
  }
  lastTimeStamp_ = uint16_t(stamp);
  lastLocalTime_ = localTime;
  return int32_t(skewMs);
}

ClockSkewDetector (&ClockSkewDetector::ProcessDetectors())[kNumSources] {
  static ClockSkewDetector detectors[kNumSources];
  return detectors;
}

ClockSkewDetector& ClockSkewDetector::ForSource(uint8_t source) { return ProcessDetectors()[source]; }

uint32_t ClockSkewDetector::ScanSysexTimeStamps(const uint8_t* payload, uint32_t numBytes,
                                                ClockSkewDetector (&detectors)[kNumSources], uint16_t localTime,
                                                uint32_t thresholdMs) {
  uint32_t checked = 0;
  const uint64_t length = numBytes;
  uint64_t i = kFirstRecordByte;
  while (i < length) {
    const uint8_t code = payload[i];
    if (code == kRecordFixed) {
      i += 7;
    } else if (code <= kRecordLastShort) {
      if (i + 1 >= length) break;
      i += uint64_t(payload[i + 1]) + 2;
    } else if (code == kRecordLong) {
      if (i + 7 > length) break;
      i += ReadFiveGroups(&payload[i + 2]) + 2;  // at most 2^35 + 1: cannot wrap
    } else if (code == kRecordTimeStamp) {
      if (i + 6 > length) break;
      const uint32_t stamp = uint32_t(ReadFiveGroups(&payload[i + 1]));
      i += 6;
      (void)detectors[stamp >> 24].Check(stamp, localTime, nullptr, thresholdMs);
      ++checked;
    } else {
      i += 1;
    }
  }
  return checked;
}

}  // namespace msgkit
