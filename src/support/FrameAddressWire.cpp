// FrameAddressWire.cpp — the six bytes that carry one frame parameter address in a value entry.
#include "support/FrameAddressWire.h"

#include "controlpoints/ControlPointAddress.h"

namespace msgkit {

namespace {

// A Master switch's address starts 6 4; nothing else in the frame's numbering does.
constexpr int16_t kWireMasterGroup = 6;
constexpr int16_t kWireMasterParameter = 4;
// The p0 byte holds the group in bits 0-2 and the count of folded pairs in bits 3-5.
constexpr uint32_t kWireGroupBits = 3;
constexpr uint8_t kWireGroupMask = 0x07;
constexpr uint8_t kWireP0Mask = 0x3F;
constexpr uint32_t kWireMaxPairs = ControlPointAddress::kNumComponents / 2;

void PutWireU14(uint8_t* out, int16_t value) {
  const uint32_t bits = uint32_t(uint16_t(value)) & 0x3FFF;
  out[0] = uint8_t(bits & 0x7F);
  out[1] = uint8_t(bits >> 7);
}

int16_t WireU14(const uint8_t* bytes) { return int16_t(uint32_t(bytes[0] & 0x7F) | uint32_t(bytes[1] & 0x7F) << 7); }

}  // namespace

void WriteFrameAddressWire(const ControlPointAddress& frame, uint8_t* out) {
  uint32_t pairs = 0;
  while (pairs < kWireMaxPairs && frame.GetComponent(2 * pairs) == kWireMasterGroup &&
         frame.GetComponent(2 * pairs + 1) == kWireMasterParameter) {
    ++pairs;
  }
  const uint32_t at = 2 * pairs;
  const int16_t group = frame.GetComponent(at);
  // A plain address's group goes out as it always did; behind folded pairs only 0-7 can be told apart.
  const uint8_t p0 = pairs == 0 ? uint8_t(group & 0x7F)
                                : uint8_t((pairs << kWireGroupBits | (uint32_t(group) & kWireGroupMask)) & kWireP0Mask);
  out[0] = uint8_t(frame.GetComponent(at + 1) & 0x7F);
  PutWireU14(out + 1, frame.GetComponent(at + 2));
  PutWireU14(out + 3, frame.GetComponent(at + 3));
  out[5] = p0;
}

void ReadFrameAddressWire(const uint8_t* bytes, ControlPointAddress& out) {
  const uint8_t p0 = uint8_t(bytes[5] & kWireP0Mask);
  const uint32_t pairs = p0 >> kWireGroupBits;
  ControlPointAddress address;
  for (uint32_t i = 0; i < pairs; ++i) {
    address.SetComponent(2 * i, kWireMasterGroup);
    address.SetComponent(2 * i + 1, kWireMasterParameter);
  }
  const uint32_t at = 2 * pairs;
  address.SetComponent(at, int16_t(pairs == 0 ? p0 : p0 & kWireGroupMask));
  address.SetComponent(at + 1, int16_t(bytes[0] & 0x7F));
  address.SetComponent(at + 2, WireU14(bytes + 1));
  address.SetComponent(at + 3, WireU14(bytes + 3));
  address.SetFlag(uint8_t(bytes[5] & kFrameAddressWireFlag));
  out = address;
}

}  // namespace msgkit
