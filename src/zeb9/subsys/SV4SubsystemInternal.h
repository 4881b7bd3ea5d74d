// SV4SubsystemInternal.h — wire constants and small readers shared by the SV4 subsystem's files.
#pragma once

#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>

namespace msgkit::engine::sv4 {

constexpr uint8_t kManufacturer = 0x1F;
constexpr uint8_t kFrameMarker = 0x7E;
constexpr uint8_t kAnswerDevice = 0x3E;
constexpr uint8_t kBroadcastDevice = 0x3F;
/// The output budget that bulk sends are charged to.
constexpr int32_t kBudgetLink = 1;
/// Destination codes of port sends: the frame link; the link (and this engine when it is
/// its own port); the link and this engine's own dispatch.
constexpr int32_t kPortFrameLink = 57;
constexpr int32_t kPortFrameLinkOrSelf = 58;
constexpr int32_t kPortLinkAndSelf = 63;

/// Things the engine cannot do yet, each logged the first time it is asked for.
enum : int32_t { kOnceMapRecompute = 2, kOnceNoValueAccess = 3 };

/// A 14-bit number of two 7-bit bytes, low first.
[[nodiscard]] inline uint32_t Read14(const uint8_t* p) { return uint32_t(p[0] & 0x7F) | uint32_t(p[1] & 0x7F) << 7; }
/// A 32-bit number of five 7-bit bytes, low first.
[[nodiscard]] inline uint32_t Read32(const uint8_t* p) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < 5; ++i) v |= uint32_t(p[i] & 0x7F) << (7 * i);
  return v;
}

}  // namespace msgkit::engine::sv4
