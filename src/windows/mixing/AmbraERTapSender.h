// AmbraERTapSender.h — an early-reflection zone's computed taps sent to the mixer, the estimate from its cache, the meta-cell normalizers.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueNormalizer.h"
#include "windows/mixing/AmbraERTaps.h"

#include <cstdint>

namespace msgkit {

class IControlPointValueUpdateGateway;

/// The meta values of one zone as its cells hold them: Min and Max are int32 delays,
/// Spread and Atten floats 0.0 to 1.0; a value of another type counts as 0.
struct ERZoneMeta {
  ControlPointValue min;
  ControlPointValue max;
  ControlPointValue spread;
  ControlPointValue atten;
};

/// Computes the taps first .. first + count − 1 of `unit` from `meta` and writes their
/// delays and levels in one set (no origin, flags 0), leaving out every address the
/// gateway's access policy refuses. Returns the number of addresses sent: 0 when the zone
/// has fewer than 2 taps, nothing is permitted or the send failed (logged by the gateway).
int32_t SendERZoneTaps(IControlPointValueUpdateGateway& gateway, int16_t unit, int16_t firstTap, int32_t count,
                       const ERZoneMeta& meta);

/// The zone's Min, Max, Spread and Atten estimated from the gateway's cached tap values.
[[nodiscard]] ERTapMeta EstimateERZoneFromCache(const IControlPointValueUpdateGateway& gateway, int16_t unit,
                                                int16_t firstTap, int32_t count);

// The meta cells' shared normalizers, made once per process; null when memory runs out.
/// Atten value: linear 0.0 to 1.0 in steps of 0.001 (category 15).
[[nodiscard]] ControlPointValueNormalizerRef GetERAttenValueNormalizer();
/// Spread shown as a whole percentage ("%.0f%%").
[[nodiscard]] ControlPointValueNormalizerRef GetERSpreadDisplayNormalizer();
/// Atten shown as a percentage with one decimal ("%.1f%%").
[[nodiscard]] ControlPointValueNormalizerRef GetERAttenDisplayNormalizer();

}  // namespace msgkit
