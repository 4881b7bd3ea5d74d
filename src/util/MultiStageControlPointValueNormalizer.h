// MultiStageControlPointValueNormalizer.h — a chain of normalizers applied one after the other.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// Normalize runs the stages first to last, Denormalize last to first, each on the
/// previous stage's result (an unset result passes on as unset; a null stage is
/// skipped). Without stages both return their argument. Holds the stage references it
/// is given: counted for stages made for it, non-counting for shared instances.
class MultiStageControlPointValueNormalizer : public IControlPointValueNormalizer {
 public:
  MultiStageControlPointValueNormalizer() = default;

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;

  /// Appends a stage: 0, or -1 on out of memory (logged; the chain is unchanged).
  [[nodiscard]] int32_t AddStage(const ControlPointValueNormalizerRef& stage);
  [[nodiscard]] uint32_t GetNumStages() const { return stages_.GetNumItems(); }
  [[nodiscard]] const ControlPointValueNormalizerRef& GetStage(uint32_t index) const { return stages_[index]; }

 private:
  Queue<ControlPointValueNormalizerRef> stages_;
};

}  // namespace msgkit
