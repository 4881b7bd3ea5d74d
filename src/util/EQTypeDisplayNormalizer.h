// EQTypeDisplayNormalizer.h — names of EQ filter types in four name styles.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

namespace msgkit {

/// Number of EQ filter types; type 13 ("Unknown") also stands for every value outside.
constexpr int32_t kNumEQTypes = 14;
constexpr int32_t kNumEQTypeNameStyles = 4;

/// The name of an EQ filter type in a style (0 "PARAMT", 1 "Paramt", 2 "Parametric",
/// 3 "Parametric"); types outside 0..13 give the unknown name, styles are clamped to 0..3.
[[nodiscard]] const char* GetEQTypeName(int32_t type, int32_t style);

/// Shows an int32 EQ filter type by its name in one style (unset for other types).
/// Typed text picks the first of types 0..12 whose name begins with it, ignoring case
/// ("low" gives Low Pass); -1 when none does; empty text reads as unset.
class EQTypeDisplayNormalizer : public IControlPointValueNormalizer {
 public:
  /// `style` is clamped to 0..3.
  explicit EQTypeDisplayNormalizer(int32_t style);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;

  [[nodiscard]] int32_t GetStyle() const { return style_; }

 private:
  int32_t style_;
};

/// One of four shared instances; `style` is clamped to 0..3 (non-counting handle; null
/// only when memory runs out).
[[nodiscard]] ControlPointValueNormalizerRef GetEQTypeDisplayNormalizer(int32_t style);

}  // namespace msgkit
