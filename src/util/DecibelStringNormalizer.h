// DecibelStringNormalizer.h — level and makeup-gain texts ("%.1fdB", "-inf") with the cut convention.
#pragma once

#include "util/StringControlPointValueNormalizer.h"

namespace msgkit {

/// Level text of category-based views: «-12.5dB» (no "+"), "-inf" at or below -90 dB.
/// Typed text starting with "i" or "n" reads -90, "z" 0, "x" the maximum; otherwise a
/// number (clamped by the base to -100 .. +100). Without raw entry a positive number
/// with no "+" anywhere is a cut, and the level is clamped to -90 .. maximum; with raw
/// entry the number is taken as typed. Immutable once built.
class DecibelStringNormalizer : public StringControlPointValueNormalizer {
 public:
  DecibelStringNormalizer(float maximum, bool rawEntry);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& value) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& text) const override;

  [[nodiscard]] float GetMaximum() const { return maximum_; }
  [[nodiscard]] bool IsRawEntry() const { return rawEntry_; }

 private:
  float maximum_;
  bool rawEntry_;
};

/// Makeup gain text, shown as DecibelStringNormalizer shows levels. Typed text holding
/// an "i" anywhere reads -90; otherwise the cut convention and the range -90 .. +50 dB
/// apply unless raw entry is on.
class MakeupGainDecibelStringNormalizer : public StringControlPointValueNormalizer {
 public:
  explicit MakeupGainDecibelStringNormalizer(bool rawEntry);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& value) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& text) const override;

  [[nodiscard]] bool IsRawEntry() const { return rawEntry_; }

 private:
  bool rawEntry_;
};

}  // namespace msgkit
