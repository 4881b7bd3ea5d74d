// AbstractDataArray.cpp — helpers shared by every field array: sizes, text, recycling.
#include "msgkit/message/AbstractDataArray.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/Rect.h"

#include <cstdarg>
#include <cstdio>

namespace msgkit {

bool AbstractDataArray::MatchesArray(const AbstractDataArray& other, bool compareItems) const {
  if (TypeCode() != other.TypeCode() || GetNumItems() != other.GetNumItems()) return false;
  return !compareItems || HasSameItems(other);
}

uint32_t GetTypeItemSize(uint32_t typeCode) {
  switch (typeCode) {
    case kBoolTypeCode:
    case kInt8TypeCode: return 1;
    case kInt16TypeCode: return 2;
    case kInt32TypeCode:
    case kFloatTypeCode: return 4;
    case kInt64TypeCode:
    case kDoubleTypeCode: return 8;
    case kPointerTypeCode: return sizeof(void*);
    case kMessageTypeCode: return sizeof(MessageRef);
    // Tags are references held in memory like sub-messages; treating their values as
    // raw bytes would mistake a tag array for a raw one.
    case kTagTypeCode: return sizeof(TagRef);
    case kPointTypeCode: return sizeof(Point);
    case kRectTypeCode: return sizeof(Rect);
    case kStringTypeCode: return sizeof(String);
    default: return 0;
  }
}

void AppendIndent(uint32_t count, String& out) {
  for (uint32_t i = 0; i < count; ++i) {
    if (out.AppendChar(' ') != 0) return;  // out of memory, logged by the String
  }
}

void AppendTypeCodeText(uint32_t code, String& out) {
  char text[5];
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<uint8_t>(code >> (24 - 8 * i));
    text[i] = (c >= 0x20 && c <= 0x7E) ? char(c) : '?';
  }
  text[4] = '\0';
  (void)out.AppendChars(text);  // out of memory is logged by the String
}

String MakeTypeCodeText(uint32_t code) {
  String text;
  AppendTypeCodeText(code, text);
  return text;
}

int32_t AppendFormat(String& out, const char* format, ...) {
  char stackText[256];
  va_list args;
  va_start(args, format);
  const int needed = vsnprintf(stackText, sizeof(stackText), format, args);
  va_end(args);
  if (needed < 0) return -1;
  if (size_t(needed) < sizeof(stackText)) return out.AppendChars(stackText);
  // Longer than the stack buffer (a double of 1e300 prints 300 digits): never cut it.
  char* heapText = NewArray<char>(size_t(needed) + 1);
  if (heapText == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  va_start(args, format);
  vsnprintf(heapText, size_t(needed) + 1, format, args);
  va_end(args);
  const int32_t result = out.AppendChars(heapText);
  delete[] heapText;
  return result;
}

}  // namespace msgkit
