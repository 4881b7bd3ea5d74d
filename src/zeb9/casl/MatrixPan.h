// MatrixPan.h — the panning matrix of inputs × aux pairs: one row of pan ramps per input.
#pragma once

#include "zeb9/casl/FaderBank.h"

#include <cstdint>
#include <memory>

namespace msgkit::engine {

/// One pan ramp per input and output crosspoint, set at once or ramped (times in tenths
/// of a second, like every ramp of the store) and advanced, finished or cancelled
/// together. Each input row is a `PanBank`, so the crosspoint arithmetic is the store's
/// own. Owned by the mixer store; engine thread only. Crosspoints outside the matrix
/// change nothing and read false.
class MatrixPan {
 public:
  /// Null when memory is short. With 0 outputs no rows exist.
  [[nodiscard]] static std::unique_ptr<MatrixPan> Create(int32_t inputs, int32_t outputs);

  void SetPoint(int32_t input, int32_t output, float position);
  void RampPoint(int32_t input, int32_t output, float position, int32_t delay, int32_t time, int32_t rampId);
  [[nodiscard]] bool GetPoint(int32_t input, int32_t output, float* outPosition) const;
  /// Every crosspoint of one input at once.
  void SetInput(int32_t input, float position);
  void AdvanceRamps(int32_t ticks);
  [[nodiscard]] bool AnyRampActive() const;
  void FinishRamps(int32_t rampId);
  void CancelRamps(int32_t rampId);
  /// The crosspoint's constant-power gains (left 1, right 0 when it does not exist).
  void Gains(int32_t input, int32_t output, float* outLeft, float* outRight) const;

  [[nodiscard]] int32_t InputCount() const { return inputs_; }
  [[nodiscard]] int32_t OutputCount() const { return outputs_; }

 private:
  MatrixPan() = default;
  [[nodiscard]] PanBank* Row(int32_t input) const {
    return input >= 0 && input < inputs_ && rows_ ? rows_[input].get() : nullptr;
  }

  std::unique_ptr<std::unique_ptr<PanBank>[]> rows_;
  int32_t inputs_ = 0;
  int32_t outputs_ = 0;
};

}  // namespace msgkit::engine
