// OSCStrings.cpp — zero-padded OSC strings inside packets, sized for output.
#include "osc/OSCStrings.h"

#include <cstring>

namespace msgkit {

const uint8_t* DataAfterAlignedString(const uint8_t* start, const uint8_t* end, const char** outError) {
  const char* ignored = nullptr;
  const char** error = outError != nullptr ? outError : &ignored;
  if (start == nullptr || end == nullptr || end <= start) {
    *error = "DataAfterAlignedString: Unreasonably long string";
    return nullptr;
  }
  const size_t available = size_t(end - start);
  const void* zero = memchr(start, 0, available);
  if (zero == nullptr) {
    *error = "DataAfterAlignedString: Unreasonably long string";
    return nullptr;
  }
  // The count starts just past the terminator. For "abc" the zero is at 3, so i is 4 and no
  // padding is checked; for "abcd" it is 5, so bytes 5 to 7 must be zero and the result is start +
  // 8.
  size_t i = size_t(static_cast<const uint8_t*>(zero) - start) + 1;
  for (; i % 4 != 0; ++i) {
    // Tested before the read, so a packet ending inside the padding fails without touching end.
    if (i >= available) {
      *error = "Unreasonably long string";
      return nullptr;
    }
    if (start[i] != 0) {
      *error = "Incorrectly padded string.";
      return nullptr;
    }
  }
  return start + i;
}

int32_t OSCPaddedStrlen(const char* text) {
  const size_t length = text != nullptr ? strlen(text) : 0;
  // Adding 4 rather than 3 leaves room for the terminator: 3 characters take 4 bytes, 4 take 8,
  // and null or empty text takes 4.
  return int32_t((length + 4) & ~size_t(3));
}

}  // namespace msgkit
