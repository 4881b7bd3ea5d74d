// TapxRunTimeBase.h — the clock of one running virtual playback deck: start time and start position.
#pragma once

#include "msgkit/util/Flattenable.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit::tapxd {

/// Samples per second of every deck position.
constexpr int64_t kDeckSampleRate = 48000;
/// A time of all ones: the clock's position there is unbounded.
constexpr uint64_t kNeverMicros = ~uint64_t(0);

/// Where a running deck stood when it (re)started: a run-time clock reading in
/// microseconds and a position in samples. Positions are computed from these, never
/// accumulated, so they do not drift with pulse jitter. A plain value; any thread.
/// Flattens to 16 bytes, two little-endian int64s (type code "rlrk").
class TapxRunTimeBase : public Flattenable {
 public:
  TapxRunTimeBase() = default;
  TapxRunTimeBase(int64_t startTimeMicros, int64_t startPosition)
      : startTimeMicros_(startTimeMicros), startPosition_(startPosition) {}

  [[nodiscard]] int64_t GetStartTime() const { return startTimeMicros_; }
  [[nodiscard]] int64_t GetStartPosition() const { return startPosition_; }

  /// Start position + elapsed samples at `nowMicros`, truncated; INT64_MAX at
  /// kNeverMicros. Results past the int64 range saturate.
  [[nodiscard]] int64_t GetPositionAt(uint64_t nowMicros) const;

  [[nodiscard]] bool HasFixedSize() const override { return true; }
  [[nodiscard]] uint32_t TypeCode() const override { return MakeTypeCode("rlrk"); }
  [[nodiscard]] uint32_t FlattenedSize() const override { return 16; }
  void Flatten(uint8_t* buffer) const override;
  /// -1 below 8 bytes (nothing changes); 8 to 15 bytes store the start time and give -1.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

 private:
  int64_t startTimeMicros_ = 0;
  int64_t startPosition_ = 0;
};

}  // namespace msgkit::tapxd
