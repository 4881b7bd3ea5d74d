// PrimitiveDataArrays.cpp — the boolean array's one-byte-per-value block.
#include "msgkit/message/PrimitiveDataArrays.h"

namespace msgkit {

void BoolDataArray::Flatten(uint8_t* buffer) const {
  const uint32_t count = items_.GetNumItems();
  for (uint32_t i = 0; i < count; ++i) buffer[i] = items_.GetItemAt(i) ? 1 : 0;
}

int32_t BoolDataArray::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  NoteItemsChanged();
  items_.RemoveAllItems(false);
  if (numBytes == 1) return items_.AppendItem(bytes[0] != 0);
  // Sizes the queue to one item per byte, so the loop below can assign by index.
  if (items_.EnsureCapacity(numBytes, true, 0) != 0) return -1;
  // Compared, not copied in bulk, because a bool must hold only 0 or 1: bytes 0, 2 become false,
  // true and flatten back as 0, 1.
  for (uint32_t i = 0; i < numBytes; ++i) items_.GetItemAt(i) = bytes[i] != 0;
  return 0;
}

}  // namespace msgkit
