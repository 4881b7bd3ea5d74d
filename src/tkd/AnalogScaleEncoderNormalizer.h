// AnalogScaleEncoderNormalizer.h — an analog input's scale as encoder positions over a fixed list of gains.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

namespace msgkit {

/// Positions 0.0 .. 1.0 spread evenly over an ascending list of gains: a value goes to
/// its nearest entry (the lower one on a tie), a position to the entry at
/// round(position × (count - 1)). Shared and immutable once made.
class AnalogScaleEncoderNormalizer : public IControlPointValueNormalizer {
 public:
  static constexpr uint32_t kMaxEntries = 80;

  /// Mode 1: 6, 16, 26 dB. Mode 2: -57 .. 16 dB in steps of 1, then 26 (75 entries).
  explicit AnalogScaleEncoderNormalizer(int32_t mode);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& position) const override;
  [[nodiscard]] uint32_t GetCount() const { return count_; }
  /// The index of the entry nearest to `value`.
  [[nodiscard]] uint32_t NearestIndex(float value) const;

 private:
  float entries_[kMaxEntries] = {};
  uint32_t count_ = 0;
};

/// The shared normalizer of scale mode 1 (three steps) or 2 (fine); null for others.
[[nodiscard]] ControlPointValueNormalizerRef GetAnalogScaleEncoderNormalizer(int32_t mode);

}  // namespace msgkit
