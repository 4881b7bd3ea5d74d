// ObjectDataArrays.h — field arrays of strings, points and rectangles.
#pragma once

#include "msgkit/message/FixedSizeDataArray.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/ShortCopy.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/Rect.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

/// "CSTR" values. Block: the count, then per string its length + 1 and its characters
/// with the zero byte. Reading refuses a count the block cannot hold, a size of 0 and a
/// size past the end.
class StringDataArray final
    : public PooledDataArray<StringDataArray, FixedSizeDataArray<String>> {
 public:
  [[nodiscard]] uint32_t TypeCode() const override { return kStringTypeCode; }
  [[nodiscard]] bool HasFixedSizeItems() const override { return false; }
  [[nodiscard]] uint32_t GetItemByteSize(uint32_t index) const override {
    return items_.GetItemAt(index).FlattenedSize();
  }
  [[nodiscard]] uint32_t FlattenedSize() const override;
  void Flatten(uint8_t* buffer) const override { (void)FlattenBlock(buffer); }
  uint32_t FlattenBlock(uint8_t* buffer) const override {
    const uint32_t count = items_.GetNumItems();
    WriteLittle32(buffer, count);
    uint8_t* out = buffer + 4;
    for (uint32_t i = 0; i < count; ++i) {
      const String& item = items_.GetItemAt(i);
      const uint32_t size = item.Length() + 1;
      WriteLittle32(out, size);
      CopyShortBytes(out + 4, item.Cstr(), size);
      out += 4 + size_t(size);
    }
    return uint32_t(out - buffer);
  }
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
  void DescribeItems(String& out, bool recurse, uint32_t indent) const override;
  /// Heap bytes an emptied array may keep in its strings for the next read.
  static constexpr uint32_t kKeptTextBytes = 256;
  /// True when the items' heap blocks come to at most kKeptTextBytes together: emptied,
  /// such an array may keep its strings for the next read to overwrite in place.
  [[nodiscard]] bool HoldsShortTextsOnly() const {
    if (items_.GetNumItems() > kRecycleKeepStorageItems) return false;
    uint32_t heapBytes = 0;
    for (uint32_t i = 0; i < items_.GetNumItems(); ++i) {
      const String& item = items_.GetItemAt(i);
      if (item.HasHeapBuffer()) heapBytes += item.AllocatedSize();
      if (heapBytes > kKeptTextBytes) return false;
    }
    return true;
  }
};

/// Values of a fixed-size flattenable class whose block is the items' own flattened
/// forms back to back. Stores the type code and the flattened size of one item.
template <class T>
class FixedSizeFlatObjectArray : public FixedSizeDataArray<T> {
 public:
  [[nodiscard]] uint32_t TypeCode() const override { return typeCode_; }
  [[nodiscard]] uint32_t FlattenedSize() const override {
    return this->items_.GetNumItems() * itemFlatSize_;
  }
  void Flatten(uint8_t* buffer) const override {
    for (uint32_t i = 0; i < this->items_.GetNumItems(); ++i) {
      this->items_.GetItemAt(i).Flatten(buffer + size_t(i) * itemFlatSize_);
    }
  }
  /// Refuses a block that is not a whole number of items.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override {
    this->NoteItemsChanged();
    this->items_.RemoveAllItems(false);
    if (numBytes % itemFlatSize_ != 0) return -1;
    const uint32_t count = numBytes / itemFlatSize_;
    if (this->items_.EnsureCapacity(count, true, 0) != 0) return -1;
    for (uint32_t i = 0; i < count; ++i) {
      if (this->items_.GetItemAt(i).Unflatten(bytes + size_t(i) * itemFlatSize_, itemFlatSize_) != 0)
        return -1;  // cannot happen: every group has the item's full size
    }
    return 0;
  }
  void DescribeItems(String& out, bool, uint32_t indent) const override {
    for (uint32_t i = 0; i < this->items_.GetNumItems(); ++i) {
      AppendIndent(indent, out);
      AppendFormat(out, "    %lu. ", static_cast<unsigned long>(i));
      DescribeItem(out, this->items_.GetItemAt(i));
    }
  }
  /// Appends the text of one item.
  virtual void DescribeItem(String& out, const T& item) const = 0;

  /// Copies the stored type code and item size into a clone.
  void CopyStoredFieldsTo(FixedSizeFlatObjectArray<T>& clone) const {
    clone.typeCode_ = typeCode_;
    clone.itemFlatSize_ = itemFlatSize_;
  }

 protected:
  FixedSizeFlatObjectArray(uint32_t typeCode, uint32_t itemFlatSize)
      : typeCode_(typeCode), itemFlatSize_(itemFlatSize) {}

 private:
  uint32_t typeCode_;
  uint32_t itemFlatSize_;  // never 0
};

/// "BPNT" values: x and y as two floats each.
class PointDataArray final : public PooledDataArray<PointDataArray, FixedSizeFlatObjectArray<Point>> {
 public:
  PointDataArray();
  void DescribeItem(String& out, const Point& item) const override;
  using FixedSizeFlatObjectArray<Point>::CopyStoredFieldsTo;
};

/// "RECT" values: left, top, right and bottom as four floats each.
class RectDataArray final : public PooledDataArray<RectDataArray, FixedSizeFlatObjectArray<Rect>> {
 public:
  RectDataArray();
  void DescribeItem(String& out, const Rect& item) const override;
  using FixedSizeFlatObjectArray<Rect>::CopyStoredFieldsTo;
};

}  // namespace msgkit
