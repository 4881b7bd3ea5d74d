// DisplayNormalizerForCategory.h — the shared display normalizer (value text and typed text) of each control-point category.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

namespace msgkit {

/// Lowest and highest category codes of the address classifier.
constexpr int32_t kFirstControlPointCategory = 1;
constexpr int32_t kLastControlPointCategory = 45;

/// The display normalizer of a category (1..45), so a value is shown and typed the same
/// way in every view: a non-counting handle to a process-wide object built on the
/// category's first request and kept until exit. Null for 28, 38, 39, codes outside
/// 1..45, and when memory runs out (logged; a later request tries again).
/// `timeCodeFormat` is used by category 29 only (sample times; taken as unsigned and
/// limited to 6). `rawEntry` is used by categories 12, 42 and 45 only: typed levels are
/// then taken as typed, without the cut convention or the level range; each setting
/// has its own instance. Map-based categories show an unset value as "" and read "" as
/// unset. One thread (the GUI thread); construction is not locked.
[[nodiscard]] ControlPointValueNormalizerRef GetDisplayNormalizerForCategory(int32_t category, int32_t timeCodeFormat,
                                                                             bool rawEntry);

}  // namespace msgkit
