// ClockSkewDetector.h — compares successive time stamps of one clock source with the local clock.
#pragma once

#include <cstdint>

namespace msgkit {

/// Follows one clock source (a console module, a DSP card): each Check compares how far
/// the source's 16-bit stamp moved since the previous call with how far the local clock
/// moved, both in units of 64 µs, and logs a warning when they differ by the threshold
/// or more. A plain value owned by its user (or the process-wide table of ForSource);
/// one thread at a time. Nothing fails: any input only gives a skew.
class ClockSkewDetector {
 public:
  /// Bit of a stamp that marks the first stamp of a source: it only starts the count.
  static constexpr uint32_t kFirstStampBit = 1u << 17;
  /// A threshold that never logs.
  static constexpr uint32_t kThresholdDisabled = 0xFFFFFFFFu;
  static constexpr uint32_t kNumSources = 256;

  ClockSkewDetector() = default;

  /// Returns the skew in milliseconds: (local difference - stamp difference), each taken
  /// modulo 65536 and the result as a signed 16-bit count of 64 µs, rounded toward zero;
  /// 0 for a stamp with kFirstStampBit. Logs the skew line when its magnitude is at least
  /// `thresholdMs`, naming `label` (null: "Skew Clock <stamp >> 24>:"). Then remembers the
  /// stamp's low 16 bits and `localTime` for the next call.
  int32_t Check(uint32_t stamp, uint16_t localTime, const char* label, uint32_t thresholdMs);

  [[nodiscard]] uint16_t GetLastTimeStamp() const { return lastTimeStamp_; }
  [[nodiscard]] uint16_t GetLastLocalTime() const { return lastLocalTime_; }

  /// The process's detector of source `source` (the stamp's top byte). Loop thread only.
  [[nodiscard]] static ClockSkewDetector& ForSource(uint8_t source);
  /// The process's detectors, indexed by source, for ScanSysexTimeStamps.
  [[nodiscard]] static ClockSkewDetector (&ProcessDetectors())[kNumSources];

  /// Walks the records of a DSP sysex payload (bytes after F0) from byte 6 and checks
  /// every time-stamp record (code 0x7E, a 32-bit stamp in five 7-bit bytes) with the
  /// detector of its top byte in `detectors`, without a label. Other records are
  /// skipped by their code and length; a record that runs past the end ends the walk.
  /// Positions are 64-bit and every record moves forward, so no claimed length can
  /// send the walk backwards or past the end. Returns the number of stamps checked.
  static uint32_t ScanSysexTimeStamps(const uint8_t* payload, uint32_t numBytes,
                                      ClockSkewDetector (&detectors)[kNumSources], uint16_t localTime,
                                      uint32_t thresholdMs);

 private:
  uint16_t lastTimeStamp_ = 0;
  uint16_t lastLocalTime_ = 0;
};

}  // namespace msgkit
