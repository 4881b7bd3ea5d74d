// MultiStageControlPointValueNormalizer.cpp — running a value through the chain in either direction.
#include "util/MultiStageControlPointValueNormalizer.h"

namespace msgkit {

// Both directions fold the argument through the stage list in a local copy, so the caller's value
// is untouched and the stages must stay in the order they were added.
ControlPointValue MultiStageControlPointValueNormalizer::Normalize(const ControlPointValue& raw) const {
  ControlPointValue value(raw);
  for (uint32_t i = 0; i < stages_.GetNumItems(); ++i) {
    const ControlPointValueNormalizerRef& stage = stages_[i];
    if (stage) value = stage->Normalize(value);
  }
  return value;
}

ControlPointValue MultiStageControlPointValueNormalizer::Denormalize(const ControlPointValue& userForm) const {
  ControlPointValue value(userForm);
  // Counting from the size down to 1 keeps the unsigned index from wrapping below zero; stage i -
  // 1 runs.
  for (uint32_t i = stages_.GetNumItems(); i > 0; --i) {
    const ControlPointValueNormalizerRef& stage = stages_[i - 1];
    if (stage) value = stage->Denormalize(value);
  }
  return value;
}

int32_t MultiStageControlPointValueNormalizer::AddStage(const ControlPointValueNormalizerRef& stage) {
  return stages_.AppendItem(stage);
}

}  // namespace msgkit
