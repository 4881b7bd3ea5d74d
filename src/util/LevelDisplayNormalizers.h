// LevelDisplayNormalizers.h — display text of levels in decibels, EQ gain and analog input scale.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Levels at or below this show as minus infinity; typed levels never go below it.
constexpr float kMinimumLevelDecibels = -90.0f;

/// Supplies the infinity sign for level texts: the GUI layer installs one that returns
/// "\xE2\x88\x9E" (U+221E) when an application object exists and its default font has
/// that character, else "oo" (or null). Install it before the first level is shown.
using InfinitySymbolProvider = const char* (*)();
void SetInfinitySymbolProvider(InfinitySymbolProvider provider);

/// "-" and the infinity sign ("-oo" without a provider or when it gives null); built
/// on first use and kept for the rest of the run. GUI thread only.
[[nodiscard]] const String& GetMinusInfinityText();

/// Shows a float level with a printf format and "+" in front of positive levels
/// («+3.0dB»), minus infinity at or below -90 dB, "" for other types. Typed text: a
/// positive number without a leading "+" is a cut ("6" gives -6 dB); the level is
/// clamped to -90 .. maximum; empty text reads as unset. A format that does not hold
/// exactly one float conversion prints "". Immutable once built.
class DecibelsDisplayNormalizer : public IControlPointValueNormalizer {
 public:
  DecibelsDisplayNormalizer(const String& format, float maximum);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;

  [[nodiscard]] const String& GetFormat() const { return format_; }
  [[nodiscard]] float GetMaximum() const { return maximum_; }

 private:
  String format_;
  float maximum_;
  bool formatUsable_;
};

/// EQ gain: "%.01f" with "+" for positive gains; typed text follows the cut convention
/// and is clamped to -20 .. +20 dB; empty text reads as unset.
class EQGainDisplayNormalizer : public IControlPointValueNormalizer {
 public:
  EQGainDisplayNormalizer() = default;

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
};

/// Analog input scale in whole decibel steps from -57 to +16, then the one step +26:
/// «+10dB», "0dB", "+26dB" for 26 and above. Typed 17 to 25 read as +16.
class AnalogScaleNormalizer : public IControlPointValueNormalizer {
 public:
  AnalogScaleNormalizer() = default;

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
};

// Shared instances, non-counting handles; null only when memory runs out.
/// "%.1fdB", maximum +50 dB.
[[nodiscard]] ControlPointValueNormalizerRef GetOneDecimalDecibelsDisplayNormalizer();
/// "%.1fdB", maximum 0 dB.
[[nodiscard]] ControlPointValueNormalizerRef GetOneDecimalAttenuationDisplayNormalizer();
/// The instance of format "%.0<decimals>f<suffix>" (suffix may be null; a "%" in it
/// prints as itself), maximum +10 dB, one per distinct format, kept in a table. Counting
/// handle; null when memory runs out.
[[nodiscard]] ControlPointValueNormalizerRef GetDecibelsDisplayNormalizer(uint32_t decimals, const char* suffix);
[[nodiscard]] ControlPointValueNormalizerRef GetEQGainDisplayNormalizer();

}  // namespace msgkit
