// FixedSizeDataArray.h — value arrays that keep their items in a Queue, and their pools.
#pragma once

#include "msgkit/message/AbstractDataArray.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/Rect.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace msgkit {

class Message;

// Item equality of the array classes. Floats compare by value, so NaN never equals
// anything and -0.0 equals +0.0; tags by identity; raw items by their bytes; messages
// by content (same what-code and fields, recursively).
[[nodiscard]] inline bool DataArrayItemsEqual(bool a, bool b) { return a == b; }
[[nodiscard]] inline bool DataArrayItemsEqual(int8_t a, int8_t b) { return a == b; }
[[nodiscard]] inline bool DataArrayItemsEqual(int16_t a, int16_t b) { return a == b; }
[[nodiscard]] inline bool DataArrayItemsEqual(int32_t a, int32_t b) { return a == b; }
[[nodiscard]] inline bool DataArrayItemsEqual(int64_t a, int64_t b) { return a == b; }
[[nodiscard]] inline bool DataArrayItemsEqual(float a, float b) { return a == b; }
[[nodiscard]] inline bool DataArrayItemsEqual(double a, double b) { return a == b; }
[[nodiscard]] inline bool DataArrayItemsEqual(void* a, void* b) { return a == b; }
[[nodiscard]] inline bool DataArrayItemsEqual(const String& a, const String& b) { return a == b; }
[[nodiscard]] inline bool DataArrayItemsEqual(const Point& a, const Point& b) { return a == b; }
[[nodiscard]] inline bool DataArrayItemsEqual(const Rect& a, const Rect& b) {
  return a.HasSameCoordinates(b);
}
[[nodiscard]] inline bool DataArrayItemsEqual(const Ref<RefCountable>& a,
                                              const Ref<RefCountable>& b) {
  return a.GetItem() == b.GetItem();
}
[[nodiscard]] bool DataArrayItemsEqual(const Ref<FlatCountable>& a, const Ref<FlatCountable>& b);
[[nodiscard]] bool DataArrayItemsEqual(const Ref<Message>& a, const Ref<Message>& b);

/// Calls `visit(pointer, firstIndex, count)` for each contiguous run of the queue's
/// items (at most two: the ring may wrap once), in index order. `QueueType` may be
/// const, giving const pointers.
template <class QueueType, class Visit>
void ForEachContiguousRun(QueueType& queue, Visit&& visit) {
  const uint32_t count = queue.GetNumItems();
  if (count == 0) return;
  auto* first = queue.HeadPointer();
  if (count == 1 || queue.TailPointer() - first == ptrdiff_t(count - 1)) {
    visit(first, 0u, count);
    return;
  }
  // Wrapped: find the first index stored before the head slot (the start of the array).
  uint32_t low = 1;
  uint32_t high = count - 1;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (&queue.GetItemAt(middle) < first) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  visit(first, 0u, low);
  visit(&queue.GetItemAt(low), low, count - low);
}

/// An array whose values are items of type T, in order, in a `Queue<T>`. Every
/// concrete field array is one of these; the generic byte operations take one T in
/// its in-memory form (sizeof(T) bytes).
template <class T>
class FixedSizeDataArray : public AbstractDataArray {
 public:
  using ItemType = T;

  [[nodiscard]] int32_t AppendItemBytes(const void* item, uint32_t numBytes) override {
    if (numBytes != sizeof(T)) return -1;
    this->NoteItemsChanged();
    return items_.AppendItem(ItemFrom(item));
  }
  [[nodiscard]] int32_t PrependItemBytes(const void* item, uint32_t numBytes) override {
    if (numBytes != sizeof(T)) return -1;
    this->NoteItemsChanged();
    return items_.PrependItem(ItemFrom(item));
  }
  [[nodiscard]] int32_t RemoveItemAt(uint32_t index) override {
    this->NoteItemsChanged();
    return items_.RemoveItemAt(index);
  }
  void ClearItems(bool releaseStorage) override {
    this->NoteItemsChanged();
    items_.RemoveAllItems(releaseStorage);
  }
  [[nodiscard]] int32_t GetItemAddress(uint32_t index, const void** out) const override {
    if (index >= items_.GetNumItems()) return -1;
    *out = &items_.GetItemAt(index);
    return 0;
  }
  [[nodiscard]] int32_t ReplaceItemBytes(uint32_t index, const void* item,
                                         uint32_t numBytes) override {
    if (numBytes != sizeof(T) || item == nullptr || index >= items_.GetNumItems()) return -1;
    this->NoteItemsChanged();
    items_.GetItemAt(index) = ItemFrom(item);
    return 0;
  }
  [[nodiscard]] uint32_t GetItemByteSize(uint32_t) const override { return sizeof(T); }
  [[nodiscard]] uint32_t GetNumItems() const override { return items_.GetNumItems(); }
  [[nodiscard]] bool HasFixedSizeItems() const override { return true; }
  [[nodiscard]] bool HasSameItems(const AbstractDataArray& other) const override {
    const auto* that = dynamic_cast<const FixedSizeDataArray<T>*>(&other);
    if (that == nullptr) return false;
    const uint32_t count = items_.GetNumItems();
    if (that->items_.GetNumItems() < count) return false;  // never read past its end
    for (uint32_t i = count; i-- > 0;) {
      if (!DataArrayItemsEqual(items_.GetItemAt(i), that->items_.GetItemAt(i))) return false;
    }
    return true;
  }

  // Typed access for Message: the same rules as the byte forms, without the size check.
  [[nodiscard]] int32_t AddItem(const T& item, bool prepend) {
    this->NoteItemsChanged();
    return prepend ? items_.PrependItem(item) : items_.AppendItem(item);
  }
  /// Read-only: a writable item would change the array behind its holder's kept size,
  /// so items change through the operations above only.
  [[nodiscard]] const T& ItemAt(uint32_t index) const { return items_.GetItemAt(index); }
  [[nodiscard]] const Queue<T>& GetItems() const { return items_; }

 protected:
  FixedSizeDataArray() = default;

  // A copy of the in-memory item at `item` (which may be unaligned for plain numbers),
  // or the default item for null. Booleans are read as bytes: any non-zero is true.
  static T ItemFrom(const void* item) {
    if (item == nullptr) return T();
    if constexpr (std::is_same_v<T, bool>) {
      return *static_cast<const uint8_t*>(item) != 0;
    } else if constexpr (std::is_arithmetic_v<T> || std::is_pointer_v<T>) {
      T value;
      memcpy(&value, item, sizeof(T));
      return value;
    } else {
      return *static_cast<const T*>(item);
    }
  }

  // Makes `clone` hold copies of this array's items; -1 when memory runs out.
  [[nodiscard]] int32_t CopyItemsTo(FixedSizeDataArray<T>& clone) const {
    clone.NoteItemsChanged();
    clone.items_ = items_;
    return clone.items_.GetNumItems() == items_.GetNumItems() ? 0 : -1;
  }

  Queue<T> items_;
};

/// The pool of array class `Leaf`: 100 spares, emptied by RecycleDataArray on return.
/// Per-thread spares let a message take and return its arrays without a lock per field.
template <class Leaf>
ThreadCachedObjectPool<Leaf>& GetDataArrayPool() {
  static ThreadCachedObjectPool<Leaf> pool(100, [](Leaf* array, void*) { RecycleDataArray(*array); });
  return pool;
}

/// An empty array of class `Leaf` from its pool; empty when none can be had (logged).
/// `RefType` may be a reference to a base class, saving a conversion.
template <class Leaf, class RefType = Ref<Leaf>>
[[nodiscard]] RefType ObtainDataArray() {
  return RefType(GetDataArrayPool<Leaf>().ObtainObject());
}

/// Adds the pooled clone to an array class: the clone copies the items and, through
/// `CopyStoredFieldsTo`, whatever the class stores besides them.
template <class Leaf, class Base>
class PooledDataArray : public Base {
 public:
  using Base::Base;

  [[nodiscard]] AbstractDataArrayRef CloneArray() const override {
    Ref<Leaf> clone = ObtainDataArray<Leaf>();
    if (!clone) return AbstractDataArrayRef();
    const Leaf& self = static_cast<const Leaf&>(*this);
    self.CopyStoredFieldsTo(*clone);
    if (this->CopyItemsTo(*clone) != 0) return AbstractDataArrayRef();
    return AbstractDataArrayRef(clone);
  }

  /// Classes that store fields besides their items (type codes) copy them here.
  void CopyStoredFieldsTo(Leaf&) const {}
};

}  // namespace msgkit
