// FrameAddressWire.h — the six bytes that carry one frame parameter address in a value entry.
#pragma once

#include <cstdint>

namespace msgkit {

class ControlPointAddress;

/// Bytes of a frame address in a value entry, after its 0x00 tag.
constexpr uint32_t kFrameAddressWireBytes = 6;
/// The address flag rides in bit 6 of the p0 byte.
constexpr uint8_t kFrameAddressWireFlag = 0x40;

/// Writes `frame` as p1, p2 (u14), p3 (u14), p0 — four components, where a Master
/// switch's address (6 4 G P a b: its governed address behind the pair 6 4) has six.
/// So each leading pair 6 4 is folded into the p0 byte: k such pairs in front of
/// G P a b go out as p0 = 8k + G, p1 = P, p2 = a, p3 = b. Every other address (group
/// 0-7) keeps p0 = its group, so nothing else changes on the wire. Components that do
/// not fit (p1 above 127, p2 or p3 above 16383, a group above 7 behind the pairs) are
/// masked to their field as before; the address flag bit is left clear.
void WriteFrameAddressWire(const ControlPointAddress& frame, uint8_t* out);

/// Reads six bytes written by WriteFrameAddressWire: p0 bytes 8-63 give back their k
/// pairs 6 4 in front of the group (components past the eighth fall off, as they do in
/// the conversion), and bit 6 of the p0 byte becomes the address's flag.
void ReadFrameAddressWire(const uint8_t* bytes, ControlPointAddress& out);

}  // namespace msgkit
