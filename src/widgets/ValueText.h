// ValueText.h — control-point values as the text widgets show and read them.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueNormalizer.h"
#endif

#include <QString>

namespace msgkit {

class FloatControlPointValueNormalizer;

/// `value` as text: through `displayNormalizer` when it yields a string, else by type
/// (floats "%.02f", unset empty, points, messages and configurations "???").
[[nodiscard]] QString FormatControlValue(const ControlPointValue& value,
                                         const ControlPointValueNormalizerRef& displayNormalizer);
/// A typed `text` as a value: through `displayNormalizer` when it gives a set value,
/// else of the type of `valueNormalizer`'s minimum, else a string value.
[[nodiscard]] ControlPointValue ParseControlValue(const QString& text,
                                                  const ControlPointValueNormalizerRef& displayNormalizer,
                                                  const FloatControlPointValueNormalizer* valueNormalizer);

}  // namespace msgkit
