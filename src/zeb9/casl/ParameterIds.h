// ParameterIds.h — the engine's parameter ids of the fader banks (the engine's own parameter names).
#pragma once

#include <cstdint>

namespace msgkit::engine {

constexpr int32_t kCpSystemLevel = 2;
constexpr int32_t kCpManualSysLevel = 5;
constexpr int32_t kCpMetaTrim = 6;
constexpr int32_t kCpInputLevel = 14;
constexpr int32_t kCpBusLevel = 30;
constexpr int32_t kCpOutputLevel = 38;
constexpr int32_t kCpAuxOutLevel = 45;
constexpr int32_t kCpMatrixLevel = 55;
constexpr int32_t kCpAuxLevel = 57;
constexpr int32_t kCpMetaFaderLevel = 83;
constexpr int32_t kCpInputTrim = 112;
constexpr int32_t kCpGroupTrim = 114;
constexpr int32_t kCpOutputTrim = 115;
constexpr int32_t kCpAuxOutTrim = 116;

}  // namespace msgkit::engine
