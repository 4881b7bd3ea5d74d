// OSCArgumentsFuzz.cpp — outside method arguments: address sets, then every value, and each value written back.
#include "support/FuzzSetup.h"
#include "osc/OSCArguments.h"
#include "osc/OSCStrings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Input: one flags byte (bit 0: block mode), then the argument bytes of a message: the
// type-tag string and the arguments.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const bool blockMode = (data[0] & 1) != 0;
  // An exact copy, so a read past the end trips AddressSanitizer.
  std::vector<uint8_t> copy(data + 1, data + size);
  const uint8_t* start = copy.data();
  const uint8_t* end = start + copy.size();
  if (copy.empty()) return 0;

  const uint8_t* cursor = start;
  const char* tags = reinterpret_cast<const char*>(start) + 1;
  const msgkit::ControlPointAddressSetRef set = msgkit::ParseAddressSetArguments("fuzz", cursor, tags, end, blockMode);
  if (cursor < start || cursor > end) abort();
  if (set) (void)set->GetSize64();
  if (msgkit::DataAfterAlignedString(start, end, nullptr) == nullptr) return 0;  // no tag string: nothing more to read

  // The remaining tags, each as a value; a value read is written back and read again.
  while (*tags != '\0') {
    msgkit::ControlPointValue value;
    const uint8_t* before = cursor;
    if (msgkit::ParseValueArgument("fuzz", *tags, cursor, end, value) != 0) break;
    if (cursor < before || cursor > end) abort();
    uint8_t room[8192];
    uint8_t* written = room;
    msgkit::String writtenTags;
    if (msgkit::AppendValueArgument(written, room + sizeof(room), writtenTags, value) == 0) {
      const uint8_t* again = room;
      msgkit::ControlPointValue reread;
      if (writtenTags.Length() != 1) abort();
      if (msgkit::ParseValueArgument("fuzz", writtenTags.Cstr()[0], again, written, reread) != 0) abort();
      if (again != written || reread.GetType() != value.GetType()) abort();
    }
    ++tags;
  }
  return 0;
}
