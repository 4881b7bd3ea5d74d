// FrameParameterConversionFuzz.cpp — feeds outside frame addresses and values to the frame parameter conversion.
#include "support/FuzzSetup.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "support/FrameParameterConversion.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using msgkit::ControlPointAddress;
using msgkit::ControlPointValue;

ControlPointAddress ReadAddress(const uint8_t* data) {
  ControlPointAddress address;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i)
    address[i] = int16_t(uint16_t(data[2 * i] | data[2 * i + 1] << 8));
  return address;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

// Input: 16 bytes of address, 4 bytes of value, one byte choosing the value's type.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 21) return 0;
  const ControlPointAddress address = ReadAddress(data);
  int32_t word = 0;
  std::memcpy(&word, data + 16, sizeof(word));
  float number = 0.0f;
  std::memcpy(&number, data + 16, sizeof(number));
  ControlPointValue value;
  switch (data[20] % 4) {
    case 0: value.SetInt32(word); break;
    case 1: value.SetFloat(number); break;
    case 2: value.SetBool(word != 0); break;
    default: value.SetPoint(msgkit::Point(number, -number)); break;
  }

  // As a control point going to the frame.
  ControlPointAddress frame;
  ControlPointValue frameValue;
  int32_t category = 0;
  (void)msgkit::ConvertControlPointToFrame(address, frame, &value, &frameValue, &category);

  // As a frame report coming back. A frame address holds no negative component; for
  // those, one more trip through both directions must give the same control point.
  ControlPointAddress controlPoint;
  ControlPointValue controlPointValue;
  if (msgkit::ConvertFrameToControlPoint(address, controlPoint, &value, &controlPointValue, &category) < 0) return 0;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i)
    if (address[i] < 0) return 0;
  // Master Reelix Deck Isolate and Hold have parameters of their own (5 18, 5 26), so
  // a reported 6 4 5 17 / 6 4 5 25 goes out again under those: no fixed point there.
  uint32_t masters = 0;
  while (masters < ControlPointAddress::kNumComponents && controlPoint[masters] == msgkit::component::kMaster)
    ++masters;
  if (masters > 0 && masters < ControlPointAddress::kNumComponents &&
      controlPoint[masters] == msgkit::component::kReelix)
    return 0;
  if (msgkit::ConvertControlPointToFrame(controlPoint, frame, nullptr, nullptr, nullptr) < 0) return 0;
  ControlPointAddress again;
  if (msgkit::ConvertFrameToControlPoint(frame, again, nullptr, nullptr, nullptr) < 0) __builtin_trap();
  if (again != controlPoint) __builtin_trap();
  return 0;
}
