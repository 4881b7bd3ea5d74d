// Rect.cpp — Rect flattened form and text form.
#include "msgkit/util/Rect.h"

#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/String.h"

#include <cstdio>

namespace msgkit {

int32_t Rect::AppendDescription(String& description) const {
  char text[256];
  snprintf(text, sizeof(text), "Rect: leftTop=(%f,%f) rightBottom=(%f,%f)\n", double(Left()),
           double(Top()), double(Right()), double(Bottom()));
  return description.AppendChars(text);
}

void Rect::Flatten(uint8_t* buffer) const {
  for (uint32_t i = 0; i < 4; ++i) WriteLittleFloat(buffer + 4 * i, items_[i]);
}

int32_t Rect::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  if (bytes == nullptr || numBytes < kFlattenedBytes) return -1;
  for (uint32_t i = 0; i < 4; ++i) items_[i] = ReadLittleFloat(bytes + 4 * i);
  return 0;
}

}  // namespace msgkit
