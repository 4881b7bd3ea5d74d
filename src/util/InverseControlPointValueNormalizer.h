// InverseControlPointValueNormalizer.h — swaps the two directions of another normalizer.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"

namespace msgkit {

/// Normalize is the inner normalizer's Denormalize and Denormalize its Normalize, so a
/// position curve can serve as a stage from positions to raw units. Without an inner
/// normalizer both give unset. Holds the reference it is given (counting or not) and
/// releases it when destroyed.
class InverseControlPointValueNormalizer : public IControlPointValueNormalizer {
 public:
  explicit InverseControlPointValueNormalizer(const ControlPointValueNormalizerRef& inner) : inner_(inner) {}

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override {
    return inner_ ? inner_->Denormalize(raw) : ControlPointValue();
  }
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override {
    return inner_ ? inner_->Normalize(userForm) : ControlPointValue();
  }

  [[nodiscard]] const ControlPointValueNormalizerRef& GetInner() const { return inner_; }

 private:
  ControlPointValueNormalizerRef inner_;
};

}  // namespace msgkit
