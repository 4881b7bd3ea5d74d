// TrajectoryEditorNormalizers.h — the value normalizers of the trajectory editor: pixel rows and texts per view mode.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

namespace msgkit {

/// Pans (and divergences) -1 .. 1 to plot positions 0 .. 1 and back. A value that is no
/// float counts as -1. Stateless; one shared instance.
class TEPanNormalizer final : public IControlPointValueNormalizer {
 public:
  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
};

/// Divergence deltas as signed percent texts ("+25%", "-40%", "0%") and back: a text's
/// leading number over 100, limited to -1 .. 1; a text without a number reads as 0.
/// Stateless; one shared instance.
class DivergenceDeltaDisplayNormalizer final : public IControlPointValueNormalizer {
 public:
  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
};

// View modes of the trajectory editor: the node attribute shown and edited.
constexpr int32_t kTrajectoryViewLevels = 0;
constexpr int32_t kTrajectoryViewPans = 1;
constexpr int32_t kTrajectoryViewDivergences = 2;

/// The shared instances, made on first use and kept for the life of the process.
[[nodiscard]] ControlPointValueNormalizerRef GetTEPanNormalizer();
[[nodiscard]] ControlPointValueNormalizerRef GetDivergenceDeltaDisplayNormalizer();
/// Plot positions of `viewMode`: the fader's logarithmic scale for levels, else pans.
[[nodiscard]] ControlPointValueNormalizerRef GetTrajectoryPositionNormalizer(int32_t viewMode);
/// Texts of `viewMode`: dB with one decimal, pan A/B texts, or percent deltas.
[[nodiscard]] ControlPointValueNormalizerRef GetTrajectoryDisplayNormalizer(int32_t viewMode);
/// The live level control point's position 0 .. 1 in dB (-90 .. 0 on a curve of 20);
/// -1 when the value does not convert.
[[nodiscard]] float LiveLevelPositionToDecibels(const ControlPointValue& position);

}  // namespace msgkit
