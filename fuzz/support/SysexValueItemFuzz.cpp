// SysexValueItemFuzz.cpp — walks outside bytes as a list of tagged value items.
#include "support/FuzzSetup.h"
#include "controlpoints/ControlPointValue.h"
#include "support/SysexValueHelpers.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

// Each item is its tag byte and what ParseNextValueFromSysex reads after it; the cursor
// must stay inside the input and move on every item that has its size bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* cursor = data;
  const uint8_t* const end = data + size;
  while (end - cursor >= 3) {
    const uint8_t tag = *cursor++;
    const uint8_t* const before = cursor;
    msgkit::ControlPointValue value;
    const int32_t result = msgkit::ParseNextValueFromSysex(tag, cursor, end, value);
    if (cursor < before + 2 || cursor > end) __builtin_trap();
    if (result == 0) {
      // A parsed value writes back into the bytes its size claims.
      uint8_t out[msgkit::kSysexValueHeaderBytes + msgkit::kMaxSysexTextChars];
      if (value.GetType() != msgkit::kValueTypeMessage &&
          msgkit::WriteValueToSysex(out, value) != msgkit::kSysexValueHeaderBytes + msgkit::GetSysexValueSize(value)) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
