// Taper.h — fader tapers: position to gain and decibels and back, standard, linear and custom.
#pragma once

#include <cstdint>

namespace msgkit::engine {

constexpr int32_t kTaperPositions = 2001;
constexpr int32_t kTaperDecibelSteps = 2200;
constexpr int32_t kTaperStandard = 0;
constexpr int32_t kTaperLinear = 1;
constexpr int32_t kTaperCustom = 2;
/// Position of 0 dB on the standard taper.
constexpr float kUnityPosition = 760.0f;

/// One fader taper as three lookup tables: linear gain and decibels by position
/// (0..2000) and position by decibels ((dB + 100) × 20, 0.05 dB steps from -100 dB).
/// Built once at start-up and read-only afterwards; engine thread only.
class Taper {
 public:
  virtual ~Taper() = default;
  virtual void Build() = 0;
  [[nodiscard]] virtual float PositionToDecibels(float position) const = 0;
  [[nodiscard]] virtual float DecibelsToPosition(float decibels) const = 0;

  /// Table reads; the position is truncated and clamped to 0..2000.
  [[nodiscard]] float GainAt(float position) const { return gain_[ClampPosition(position)]; }
  [[nodiscard]] float DecibelsAt(float position) const { return decibels_[ClampPosition(position)]; }
  /// The position for `decibels`, its index clamped to 0..2199.
  [[nodiscard]] float PositionForDecibels(float decibels) const;
  [[nodiscard]] float PositionAtIndex(int32_t index) const { return position_[ClampIndex(index)]; }
  [[nodiscard]] float GainAtIndex(int32_t position) const { return gain_[position]; }

  [[nodiscard]] static int32_t ClampPosition(float position);
  [[nodiscard]] static int32_t ClampIndex(int32_t index) {
    return index < 0 ? 0 : (index >= kTaperDecibelSteps ? kTaperDecibelSteps - 1 : index);
  }

 protected:
  /// Fills the position-by-decibels table from `DecibelsToPosition`, then carries the
  /// last entry to the end.
  void BuildStandardTables();

  float gain_[kTaperPositions] = {};
  float decibels_[kTaperPositions] = {};
  float position_[kTaperDecibelSteps] = {};
};

/// Four straight segments in decibels: 0 → -100 dB, 40 → -60, 160 → -40, 520 → -10,
/// 760 → 0, 1000 → +10 dB, continuing the top segment above 1000.
class TaperStandard : public Taper {
 public:
  void Build() override { BuildStandardTables(); }
  [[nodiscard]] float PositionToDecibels(float position) const override;
  [[nodiscard]] float DecibelsToPosition(float decibels) const override;
};

/// Amplitude proportional to position: 1000 is +10 dB, 316.2 is 0 dB.
class TaperLinear final : public TaperStandard {
 public:
  [[nodiscard]] float PositionToDecibels(float position) const override;
  [[nodiscard]] float DecibelsToPosition(float decibels) const override;
};

/// A fixed amplitude table over positions 0..999 (0 → silence, 760 → unity, 999 → +10 dB;
/// 1000 and up silent); the inverse table is found by searching it.
class TaperCustom final : public Taper {
 public:
  void Build() override;
  [[nodiscard]] float PositionToDecibels(float position) const override { return DecibelsAt(position); }
  [[nodiscard]] float DecibelsToPosition(float decibels) const override { return PositionForDecibels(decibels); }
};

/// Builds the three process-wide tapers and the square-root table once; false when memory is short.
[[nodiscard]] bool BuildTapers();
/// Taper 0 standard, 1 linear, 2 custom (the index clamped); null before `BuildTapers`.
[[nodiscard]] const Taper* GetTaper(int32_t index);
/// A position of taper `from` expressed on taper `to` through decibels; on one taper it
/// is only clamped to [0, 2000].
[[nodiscard]] float ConvertTaperPosition(float position, int32_t from, int32_t to);
/// About √(a / 1000) from a table of eight decades; 10 from 100000 up, 0 below 0.001.
[[nodiscard]] float SquareRootLookup(float a);
/// 20 × log10 |v|, -100 for 0.
[[nodiscard]] float DecibelsFromAmplitude(float v);
/// 10^(d / 20), 0 at or below -99.9 dB.
[[nodiscard]] float AmplitudeFromDecibels(float d);
/// 10^(d / 10), 0 at or below -99.9 dB.
[[nodiscard]] float PowerFromDecibels(float d);

}  // namespace msgkit::engine
