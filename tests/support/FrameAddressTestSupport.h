// FrameAddressTestSupport.h — control points and frame parameters written as text, for the frame conversion tests.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace msgkit::frametest {

// The names of the frame's components, for addresses written as text.
inline const IAddressProtocolTranslator& Names() {
  static const Zeb9AddressProtocolTranslator translator;
  return translator;
}

// A control point written as its names and indexes, "Input EQ Level 2 4".
inline ControlPointAddress Cp(const char* text) {
  ControlPointAddress address;
  EXPECT_EQ(address.SetFromString(String(text), false, &Names()), 0) << text;
  return address;
}

// A frame parameter written as its numbers, "0 62 4 2".
inline ControlPointAddress Frame(const char* text) {
  ControlPointAddress address;
  char* end = nullptr;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents && *text != '\0'; ++i, text = end) {
    address[i] = int16_t(std::strtol(text, &end, 10));
    if (end == text) break;
  }
  return address;
}

}  // namespace msgkit::frametest
