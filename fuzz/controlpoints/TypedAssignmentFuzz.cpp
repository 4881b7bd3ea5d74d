// TypedAssignmentFuzz.cpp — feeds outside text to the "address = typed value" parser of deck commands.
#include "support/FuzzSetup.h"
#include "controlpoints/TypedAssignment.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/String.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  // The first byte gives the deck, the unit and the option the names stand for.
  const msgkit::String text(reinterpret_cast<const char*>(data + 1), uint32_t(size - 1));
  msgkit::ControlPointAddress address;
  msgkit::ControlPointValue value;
  if (msgkit::ParseTypedAssignment(text, address, value, data[0] & 0x1F, data[0] >> 5, 56, data[0]) == 0) {
    // A parsed address always starts with the parameter kind.
    if (address[0] != msgkit::kTypedAssignmentParameterKind) __builtin_trap();
    (void)value.ToDebugString();
  }
  msgkit::FlushAllObjectPools();
  return 0;
}
