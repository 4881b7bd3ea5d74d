// ObjectDataArrays.cpp — blocks and descriptions of the string, point and rectangle arrays.
#include "msgkit/message/ObjectDataArrays.h"

#include "msgkit/util/ByteOrder.h"

#include <cstring>

namespace msgkit {

namespace {
// A string value takes at least its size word and one byte (the zero).
constexpr uint32_t kMinStringValueBytes = 5;
}  // namespace

uint32_t StringDataArray::FlattenedSize() const {
  uint32_t size = 4;
  for (uint32_t i = 0; i < items_.GetNumItems(); ++i) size += 4 + items_.GetItemAt(i).Length() + 1;
  return size;
}

int32_t StringDataArray::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  NoteItemsChanged();
  const uint32_t count = numBytes < 4 ? 0 : ReadLittle32(bytes);
  uint32_t position = 4;
  // A count the block cannot hold is a lie: refuse it before reserving anything.
  if (numBytes < 4 || count > (numBytes - position) / kMinStringValueBytes) {
    items_.RemoveAllItems(false);
    return -1;
  }
  // The values are written straight into their slots, no temporary moved in per value;
  // strings held already keep their storage for the new text.
  if (items_.GetNumItems() != count && items_.EnsureCapacity(count, true, 0) != 0) {
    items_.RemoveAllItems(false);
    return -1;  // out of memory (logged)
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t size = numBytes - position < 4 ? 0 : ReadLittle32(bytes + position);
    position += 4;
    if (size == 0 || size > numBytes - position) {
      items_.RemoveAllItems(false);
      return -1;
    }
    const char* text = reinterpret_cast<const char*>(bytes + position);
    // Without the terminator, a short text stays on the String's inline path.
    if (items_.GetItemAt(i).AssignChars(text, text[size - 1] == '\0' ? size - 1 : size) != 0) {
      items_.RemoveAllItems(false);
      return -1;  // out of memory (logged)
    }
    position += size;
  }
  return 0;  // bytes after the last string are ignored
}

void StringDataArray::DescribeItems(String& out, bool, uint32_t indent) const {
  for (uint32_t i = 0; i < items_.GetNumItems(); ++i) {
    AppendIndent(indent, out);
    AppendFormat(out, "    %lu. [", static_cast<unsigned long>(i));
    (void)out.AppendString(items_.GetItemAt(i));  // out of memory is logged by the String
    (void)out.AppendChars("]\n");
  }
}

PointDataArray::PointDataArray() : PooledDataArray(kPointTypeCode, Point::kFlattenedBytes) {}

void PointDataArray::DescribeItem(String& out, const Point& item) const {
  (void)item.AppendDescription(out);  // out of memory is logged by the String
}

RectDataArray::RectDataArray() : PooledDataArray(kRectTypeCode, Rect::kFlattenedBytes) {}

void RectDataArray::DescribeItem(String& out, const Rect& item) const {
  (void)item.AppendDescription(out);  // out of memory is logged by the String
}

}  // namespace msgkit
