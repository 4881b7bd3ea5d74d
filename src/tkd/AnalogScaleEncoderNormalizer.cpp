// AnalogScaleEncoderNormalizer.cpp — an analog input's scale as encoder positions over a fixed list of gains.
#include "tkd/AnalogScaleEncoderNormalizer.h"

#include "msgkit/util/AllocationFailure.h"

#include <cmath>

namespace msgkit {

// Fills entries_ once with the gains of the mode; from then on Normalize turns a gain into index /
// (count - 1) and Denormalize goes back from position to gain. The entries must stay ascending,
// since NearestIndex settles ties in favour of the lower index. GetAnalogScaleEncoderNormalizer
// hands out one shared object per mode.
AnalogScaleEncoderNormalizer::AnalogScaleEncoderNormalizer(int32_t mode) {
  if (mode == 1) {
    for (float gain : {6.0f, 16.0f, 26.0f}) entries_[count_++] = gain;
  } else {
    for (int32_t gain = -57; gain <= 16; ++gain) entries_[count_++] = static_cast<float>(gain);
    entries_[count_++] = 26.0f;
  }
}

// A NaN value fails every comparison and gives entry 0.
uint32_t AnalogScaleEncoderNormalizer::NearestIndex(float value) const {
  uint32_t best = 0;
  for (uint32_t i = 1; i < count_; ++i) {
    // Strictly nearer only: a tie keeps the lower entry.
    if (std::fabs(entries_[i] - value) < std::fabs(entries_[best] - value)) best = i;
  }
  return best;
}

ControlPointValue AnalogScaleEncoderNormalizer::Normalize(const ControlPointValue& raw) const {
  // Anything but a float counts as 0.0, which in mode 1 is nearest to 6 and gives position 0.
  const float v = raw.GetType() == kValueTypeFloat ? raw.GetFloat() : 0.0f;
  if (count_ < 2) return ControlPointValue(0.0f);
  // With three entries, gain 16 has index 1 and gives 1 / 2 = 0.5.
  return ControlPointValue(static_cast<float>(NearestIndex(v)) / static_cast<float>(count_ - 1));
}

ControlPointValue AnalogScaleEncoderNormalizer::Denormalize(const ControlPointValue& position) const {
  const float p = position.GetType() == kValueTypeFloat ? position.GetFloat() : 0.0f;
  // In mode 1, position 0.3 gives 0.3 × 2 = 0.6, rounded to index 1, which is gain 16.
  const double scaled = std::round(static_cast<double>(p) * (count_ - 1));  // halves away from zero
  int64_t index = std::isfinite(scaled) ? static_cast<int64_t>(scaled) : 0;
  if (index < 0) index = 0;
  if (index > static_cast<int64_t>(count_) - 1) index = static_cast<int64_t>(count_) - 1;
  return ControlPointValue(entries_[index]);
}

ControlPointValueNormalizerRef GetAnalogScaleEncoderNormalizer(int32_t mode) {
  static ControlPointValueNormalizerRef shared[2];
  if (mode != 1 && mode != 2) return ControlPointValueNormalizerRef();
  ControlPointValueNormalizerRef& slot = shared[mode - 1];
  if (!slot) slot.SetItem(NewObject<AnalogScaleEncoderNormalizer>(mode));  // null on out of memory; tried again later
  return slot;
}

}  // namespace msgkit
