// FrameSysexTestSupport.h — control points by the frame's names, address and value lists, and the byte pieces of frame sysexes.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "support/FrameAddressTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace msgkit::sysexbytes {

using Bytes = std::vector<uint8_t>;

// Control points by the frame's names and zero-based indexes, "Input Level 3".
using frametest::Cp;
using frametest::Names;

inline ControlPointAddressSetRef List(std::initializer_list<ControlPointAddress> addresses) {
  Ref<ListAddressSet> set(new ListAddressSet);
  for (const ControlPointAddress& a : addresses) EXPECT_EQ(set->GetAddresses().AppendItem(a), 0);
  return ControlPointAddressSetRef(set);
}

/// The members as the subsets of one multi-set, in order.
inline ControlPointAddressSetRef Multi(std::initializer_list<ControlPointAddressSetRef> members) {
  Ref<MultiAddressSet> set(new MultiAddressSet);
  for (const ControlPointAddressSetRef& m : members) EXPECT_EQ(set->GetSubsets().AppendItem(m), 0);
  return ControlPointAddressSetRef(set);
}

inline ControlPointValueSetRef ValueList(std::initializer_list<ControlPointValue> values) {
  Ref<ListValueSet> set(new ListValueSet);
  for (const ControlPointValue& v : values) EXPECT_EQ(set->GetValues().AppendItem(v), 0);
  return ControlPointValueSetRef(set);
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

/// A frame address item: tag 0, p1, p2 (u14), p3 (u14), p0 (bit 6: the address flag).
inline Bytes Fa(uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3 = 0) { return {0x00, p1, p2, 0x00, p3, 0x00, p0}; }

/// Value items and the end of an entry list.
inline const Bytes kInt760 = {0x02, 0x02, 0x00, 0x78, 0x05};  // 760 = 0x05·128 + 0x78: a level of 0 dB
inline const Bytes kInt1 = {0x02, 0x01, 0x00, 0x01};
inline const Bytes kInt0 = {0x02, 0x00, 0x00};
inline const Bytes kEnd = {0x7F};

}  // namespace msgkit::sysexbytes
