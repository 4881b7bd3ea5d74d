// IControlPointValueNormalizer.h — the interface that converts a control point's raw value to its user form and back.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Converts between the raw value of a control point and the form a user handles: a
/// control position (a float, normally 0 to 1) or display text (a string value). An
/// unset result means the value has no conversion. Normalizers are counted, configured
/// once while they are built and then shared read-only by any number of widgets of the
/// thread that uses them; shared instances are handed out through non-counting Refs.
class IControlPointValueNormalizer : public RefCountable {
 public:
  IControlPointValueNormalizer() = default;
  ~IControlPointValueNormalizer() override = default;

  /// The user form of a raw value; unset when it has none.
  [[nodiscard]] virtual ControlPointValue Normalize(const ControlPointValue& raw) const = 0;
  /// The raw value for a user form; unset when the user form does not convert.
  [[nodiscard]] virtual ControlPointValue Denormalize(const ControlPointValue& userForm) const = 0;
  /// True when `category` is the category code this normalizer serves.
  [[nodiscard]] virtual bool IsCategory(int32_t category) const { return category == category_; }
  /// Called by a text widget for each keystroke while a value is edited. -1 (this
  /// version): the widget applies its default editing. 0: the normalizer applied the
  /// keystroke to `editText`, which becomes the new edit text.
  [[nodiscard]] virtual int32_t HandleTypedText(String& editText, const String& typedText) const {
    (void)editText;
    (void)typedText;
    return -1;
  }

  /// The address classifier's category code of the control points served; -1 for none.
  [[nodiscard]] int32_t GetCategory() const { return category_; }
  /// Set by the factory that builds a normalizer, before it is shared.
  void SetCategory(int32_t category) { category_ = category; }

 protected:
  IControlPointValueNormalizer(const IControlPointValueNormalizer&) = default;
  IControlPointValueNormalizer& operator=(const IControlPointValueNormalizer&) = default;

 private:
  int32_t category_ = -1;
};

using ControlPointValueNormalizerRef = Ref<IControlPointValueNormalizer>;

}  // namespace msgkit
