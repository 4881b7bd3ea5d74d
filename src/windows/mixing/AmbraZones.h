// AmbraZones.h — the Ambra early-reflection zone layouts, and the normalizer that picks a unit channel's input.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"

#include <cstdint>
#include <vector>

namespace msgkit {

class IndexRangeSet;

/// Items of the zone choice: one 16-channel zone, two of 8, four of 4, custom.
constexpr int32_t kERZoneChoiceCustom = 3;

/// The zones the early-reflection input and output matrix types make, and the zone
/// choice that names them (custom for every pairing the choice does not offer).
struct ERZoneLayout {
  int32_t zones = 1;
  int32_t choice = kERZoneChoiceCustom;
};

/// Matrix values of another type count as -1 (custom).
[[nodiscard]] ERZoneLayout ERZoneLayoutFor(const ControlPointValue& input, const ControlPointValue& output);
/// The input and output matrix types of zone choice `choice`; false for custom and
/// unknown choices (nothing is to be written).
[[nodiscard]] bool ERZoneMatrices(int32_t choice, int32_t& input, int32_t& output);

/// Picks one of the configured inputs by control position: position −1 is "no input"
/// (−1), positions 0 .. n − 1 the inputs in ascending order. An input that is not
/// configured (or a value of another type) shows like "no input". Configured while built,
/// then shared read-only; GUI thread only.
class AmbraInputNormalizer : public LinearFloatControlPointValueNormalizer {
 public:
  AmbraInputNormalizer();

  /// Takes the configured inputs (null: none).
  void SetInputs(const IndexRangeSet* inputs);
  [[nodiscard]] const std::vector<int16_t>& GetInputs() const { return inputs_; }

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;

 private:
  std::vector<int16_t> inputs_;
};

}  // namespace msgkit
