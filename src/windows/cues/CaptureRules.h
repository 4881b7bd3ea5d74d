// CaptureRules.h — the capture window's actions, control-point rules and value rules, and their texts.
#pragma once

#include <QString>

#include <cstdint>

namespace msgkit {

/// What a capture does with the target cue; the action list's index.
enum CaptureAction : int32_t {
  kCaptureNew = 0,
  kCaptureDifferences = 1,
  kCaptureUpdateSubcues = 2,
  kNumCaptureActions = 3,
};

/// Which control points a subcue captured again keeps: the NEW set, the OLD set or both.
enum ControlPointRule : int32_t {
  kNewControlPointsOnly = 0,
  kControlPointIntersection = 1,
  kControlPointUnion = 2,
  kOldControlPointsOnly = 3,
  kNumControlPointRules = 4,
};

/// Which value a control point in both sets keeps.
enum ValueRule : int32_t {
  kNewValuesPreferred = 0,
  kOldValuesPreferred = 1,
  kNewValuesAlways = 2,
  kNumValueRules = 3,
};

/// The entry texts, translated in the capture window's context; "???" out of range.
[[nodiscard]] QString GetCaptureActionText(int32_t index);
[[nodiscard]] QString GetControlPointRuleText(int32_t index);
[[nodiscard]] QString GetValueRuleText(int32_t index);
/// How a capture combines the console's selects with the index sets: the text of a
/// wildcard lookup's selection mode (kSelectionIgnored … kSelectionPlusIndexSet), "???"
/// for any other value; translated in the capture window's context.
[[nodiscard]] QString GetIndexSetRuleText(int32_t rule);

}  // namespace msgkit
