// Queue.h — growable ring buffer with three inline slots: the library's sequence container.
#pragma once

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

#include <algorithm>
#include <cassert>
#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace msgkit {

/// Double-ended sequence of T held by value in a ring of slots. Up to three items
/// live inside the object; beyond that the items move to a heap array that grows to
/// 2c + 2 slots when c items fill it, and never shrinks on its own. A vacated slot of an
/// item with a destructor is reset to T() at once, so a queue of references never keeps
/// an object alive.
/// No lock: one thread at a time. Running out of memory while growing is logged once
/// and reported as -1 with the queue unchanged; bad indices and empty-queue removals
/// return -1 (or a null pointer) and log nothing.
template <class T>
class Queue {
 public:
  /// Orders two items for SortRange and the binary searches: negative when the first
  /// sorts before the second, 0 when equal, positive after. `cookie` is passed through.
  using ItemCompareFunc = int32_t (*)(const T* item1, const T* item2, void* cookie);

  Queue() = default;
  /// `initialSize` is the least number of slots any growth allocates.
  explicit Queue(uint32_t initialSize) : initialSize_(initialSize) {}
  /// Copies `rhs`; when memory runs out the copy is empty (logged).
  Queue(const Queue& rhs) : initialSize_(rhs.initialSize_) { *this = rhs; }
  virtual ~Queue() {
    if (items_ != inline_) delete[] items_;
  }

  /// Holds copies of rhs's items afterwards; on out of memory keeps its former items.
  Queue& operator=(const Queue& rhs);
  bool operator==(const Queue& rhs) const;
  bool operator!=(const Queue& rhs) const { return !(*this == rhs); }

  uint32_t GetNumItems() const { return itemCount_; }
  bool IsEmpty() const { return itemCount_ == 0; }
  bool HasItems() const { return itemCount_ != 0; }
  /// Slots of the array in use: 0 before the first growth, 3 for the inline slots.
  uint32_t GetNumAllocatedItemSlots() const { return slotCount_; }

  /// Makes room for `size` items; a new array gets max(initial size, 3, size + extra)
  /// slots. With `setCount` the item count becomes `size` (dropping tail items, or
  /// exposing default items). Returns -1 on out of memory with nothing changed.
  [[nodiscard]] int32_t EnsureCapacity(uint32_t size, bool setCount = false, uint32_t extra = 0);

  // With room already the append is inline: queues are filled item by item on every path.
  [[nodiscard]] int32_t AppendItem(const T& item) {
    if (itemCount_ < slotCount_) [[likely]] {
      PlaceAtTail(item);
      return 0;
    }
    return AddItem(item, true);
  }
  [[nodiscard]] int32_t AppendItem(T&& item) {
    if (itemCount_ < slotCount_) [[likely]] {
      PlaceAtTail(std::move(item));
      return 0;
    }
    return AddItem(std::move(item), true);
  }
  [[nodiscard]] int32_t PrependItem(const T& item) { return AddItem(item, false); }
  [[nodiscard]] int32_t PrependItem(T&& item) { return AddItem(std::move(item), false); }
  /// Appends copies of up to `count` items of `other` from position `first` on (fewer
  /// when fewer are left). `other` may be this queue.
  [[nodiscard]] int32_t AddTailRange(const Queue& other, uint32_t first = 0,
                                     uint32_t count = UINT32_MAX);
  /// Inserts so that the item ends up at `index` (at most the item count; -1 above it).
  [[nodiscard]] int32_t PutItemAt(uint32_t index, const T& item);
  /// Replaces the item at `index`; -1 when `index` is not below the item count.
  [[nodiscard]] int32_t OverwriteItemAt(uint32_t index, const T& item);

  /// Unchecked: `index` must be below the item count.
  T& GetItemAt(uint32_t index) {
    assert(index < itemCount_ && "Invalid index to Queue::[]");
    return items_[PositionToSlot(index)];
  }
  const T& GetItemAt(uint32_t index) const {
    assert(index < itemCount_ && "Invalid index to Queue::[]");
    return items_[PositionToSlot(index)];
  }
  T& operator[](uint32_t index) { return GetItemAt(index); }
  const T& operator[](uint32_t index) const { return GetItemAt(index); }
  /// Copies the item at `index` into `out`; -1 (out untouched) when out of range.
  [[nodiscard]] int32_t ReadItemAt(uint32_t index, T& out) const;
  [[nodiscard]] int32_t GetItemAt(uint32_t index, T& out) const { return ReadItemAt(index, out); }

  /// The first item, or a shared default item when the queue is empty.
  const T& Head() const { return itemCount_ ? items_[head_] : DefaultItem(); }
  /// Unchecked: the queue must not be empty.
  T& Tail() {
    assert(itemCount_ > 0 && "Queue::Tail of an empty queue");
    return items_[tail_];
  }
  const T& Tail() const {
    assert(itemCount_ > 0 && "Queue::Tail of an empty queue");
    return items_[tail_];
  }
  T* HeadPointer() { return itemCount_ ? &items_[head_] : nullptr; }
  const T* HeadPointer() const { return itemCount_ ? &items_[head_] : nullptr; }
  T* TailPointer() { return itemCount_ ? &items_[tail_] : nullptr; }
  const T* TailPointer() const { return itemCount_ ? &items_[tail_] : nullptr; }

  // Removals return -1 on an empty queue (or a bad index) and leave `out` untouched.
  [[nodiscard]] int32_t RemoveFirstItem();
  [[nodiscard]] int32_t RemoveHeadItem(T& out);
  [[nodiscard]] int32_t DropTailItem();
  [[nodiscard]] int32_t RemoveLastItem(T& out);
  /// Closes the gap from the shorter side.
  [[nodiscard]] int32_t RemoveItemAt(uint32_t index);
  [[nodiscard]] int32_t RemoveItemAt(uint32_t index, T& out);
  /// Removes the item nearest the head that is `item` itself or equal to it.
  [[nodiscard]] int32_t RemoveFirstEqualItem(const T& item);
  /// Position of the last item equal to `item`, or -1.
  int32_t LastIndexOfItem(const T& item) const;
  /// Empties the queue; with `releaseArray` a heap array is freed too (the inline
  /// slots are kept). Without it the array stays for reuse.
  void RemoveAllItems(bool releaseArray = false);

  /// Unchecked: both indices must be below the item count (out-of-range calls do nothing).
  void SwapItems(uint32_t index1, uint32_t index2);
  /// Exchanges the items, storage and settings of the two queues without copying items
  /// (three inline slots at most are exchanged one by one).
  void SwapContents(Queue& other);
  /// Writes the items in order into `array`, which holds at least GetNumItems() items.
  void CopyToArray(T* array) const;
  /// The contiguous runs of the ring: run 0 starts at the head slot, run 1 (only while
  /// the items wrap past the array's end) at slot 0 and ends at the tail. Null, with
  /// *outLength 0, for a run that does not exist or an empty queue.
  T* GetSegment(uint32_t which, uint32_t* outLength);
  const T* GetSegment(uint32_t which, uint32_t* outLength) const {
    return const_cast<Queue*>(this)->GetSegment(which, outLength);
  }
  /// The least number of slots any growth allocates.
  uint32_t GetInitialSize() const { return initialSize_; }

  /// Stable in-place sort of positions [first, end); `end` is clamped to the item count.
  void SortRange(ItemCompareFunc compare, uint32_t first = 0, uint32_t end = UINT32_MAX,
                 void* cookie = nullptr);
  /// Merges the sorted runs [first, pivot) and [pivot, end) in place, without allocating.
  void MergeRanges(ItemCompareFunc compare, uint32_t first, uint32_t pivot, uint32_t end,
                   uint32_t length1, uint32_t length2, void* cookie);
  /// First position in [first, end) whose item does not sort before `key`; end if none.
  uint32_t LowerBound(ItemCompareFunc compare, uint32_t first, uint32_t end, const T& key,
                      void* cookie = nullptr) const;
  /// First position in [first, end) before whose item `key` sorts; end if none.
  uint32_t UpperBound(ItemCompareFunc compare, uint32_t first, uint32_t end, const T& key,
                      void* cookie = nullptr) const;

 protected:
  /// For queues whose callers report a failed growth themselves.
  void SetLogsGrowthFailure(bool on) { logsGrowthFailure_ = on; }

 private:
  static const T& DefaultItem() {
    static const T item{};
    return item;
  }
  uint32_t PositionToSlot(uint32_t index) const {
    const uint32_t toEnd = slotCount_ - head_;
    return index < toEnd ? head_ + index : index - toEnd;
  }
  // Items that own nothing are left as they are: only what could keep an object alive
  // needs clearing, and the end operations stay as cheap as a plain array's.
  // A type with ResetToDefault (which must leave what assigning T() leaves) is reset
  // through it: a queue of many such items empties without a temporary per item.
  void ResetVacatedSlot(uint32_t slot) {
    if constexpr (requires(T& item) { item.ResetToDefault(); }) {
      items_[slot].ResetToDefault();
    } else if constexpr (!std::is_trivially_destructible_v<T>) {
      items_[slot] = T();
    }
  }
  uint32_t NextSlot(uint32_t slot) const { return slot + 1 == slotCount_ ? 0 : slot + 1; }
  uint32_t PreviousSlot(uint32_t slot) const { return slot == 0 ? slotCount_ - 1 : slot - 1; }
  // True when `item` lives in this queue's array, so growth or shifting would move it.
  bool IsOwnItem(const T* item) const {
    return items_ != nullptr && !std::less<const T*>()(item, items_) &&
           std::less<const T*>()(item, items_ + slotCount_);
  }
  template <class U>
  [[nodiscard]] int32_t AddItem(U&& item, bool atTail);
  // The tail step of AddItem, for a queue with a free slot: `item` cannot move.
  template <class U>
  void PlaceAtTail(U&& item) {
    tail_ = itemCount_ == 0 ? head_ : NextSlot(tail_);
    items_[tail_] = std::forward<U>(item);
    ++itemCount_;
  }
  // The growth step of EnsureCapacity, kept out of line so that the check in front of it
  // stays small enough to inline where the room is there already.
  [[gnu::noinline]] [[nodiscard]] int32_t GrowArray(uint32_t size, uint32_t extra);
  // A grown array. Plain items skip the value-initialisation: a slot is written before
  // it is read (positions that EnsureCapacity exposes are set to T() there).
  static T* NewSlots(size_t count) {
    if constexpr (std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>) {
      if (ShouldFailAllocation()) return nullptr;
      return new (std::nothrow) T[count];
    } else {
      return NewArray<T>(count);
    }
  }

  T inline_[3] = {};
  T* items_ = nullptr;      // null, inline_, or a heap array of slotCount_ items
  uint32_t slotCount_ = 0;
  uint32_t itemCount_ = 0;
  uint32_t head_ = 0;       // meaningful only while itemCount_ > 0
  uint32_t tail_ = 0;
  uint32_t initialSize_ = 3;
  bool logsGrowthFailure_ = true;
};

namespace internal {
inline constexpr const char* kQueueSourceText = "..\\..\\msgkit\\util/Queue";
inline constexpr int32_t kQueueSourceLine = 692;
}  // namespace internal

template <class T>
Queue<T>& Queue<T>::operator=(const Queue& rhs) {
  if (this == &rhs) return *this;
  // On failure the growth has logged; the queue keeps its former items.
  if (EnsureCapacity(rhs.itemCount_, true, 0) != 0) return *this;
  for (uint32_t i = 0; i < rhs.itemCount_; ++i) GetItemAt(i) = rhs.GetItemAt(i);
  return *this;
}

template <class T>
bool Queue<T>::operator==(const Queue& rhs) const {
  if (this == &rhs) return true;
  if (itemCount_ != rhs.itemCount_) return false;
  for (uint32_t i = itemCount_; i-- > 0;) {
    if (!(GetItemAt(i) == rhs.GetItemAt(i))) return false;
  }
  return true;
}

template <class T>
int32_t Queue<T>::EnsureCapacity(uint32_t size, bool setCount, uint32_t extra) {
  if ((items_ == nullptr || slotCount_ < size) && GrowArray(size, extra) != 0) return -1;
  if (setCount) {
    if (itemCount_ < size) {
      // The new positions show default items, whatever their slots held before.
      const uint32_t oldCount = itemCount_;
      if (itemCount_ == 0) head_ = 0;
      itemCount_ = size;
      tail_ = PositionToSlot(size - 1);
      if constexpr (std::is_trivially_destructible_v<T>) {
        for (uint32_t i = oldCount; i < size; ++i) items_[PositionToSlot(i)] = T();
      }
    } else {
      while (itemCount_ > size) (void)DropTailItem();  // cannot fail: the queue has items
    }
  }
  return 0;
}

template <class T>
int32_t Queue<T>::GrowArray(uint32_t size, uint32_t extra) {
  uint64_t wanted = uint64_t(size) + extra;
  if (wanted < initialSize_) wanted = initialSize_;
  if (wanted < 3) wanted = 3;
  T* newItems = inline_;
  uint32_t newSlotCount = 3;
  if (items_ == inline_ || wanted > 3) {
    // A slot count past 32 bits can never be allocated: report it as out of memory.
    newItems = wanted <= UINT32_MAX ? NewSlots(size_t(wanted)) : nullptr;
    if (newItems == nullptr) {
      if (logsGrowthFailure_) LogOutOfMemory(internal::kQueueSourceText, internal::kQueueSourceLine);
      return -1;
    }
    newSlotCount = uint32_t(wanted);
  }
  if (itemCount_ > 0) {
    // The ring's two runs, head to the array's end and then from slot 0.
    const uint32_t firstRun = std::min(itemCount_, slotCount_ - head_);
    std::move(items_ + head_, items_ + head_ + firstRun, newItems);
    std::move(items_, items_ + (itemCount_ - firstRun), newItems + firstRun);
  }
  head_ = 0;
  tail_ = itemCount_ ? itemCount_ - 1 : 0;
  T* oldItems = items_;
  items_ = newItems;
  slotCount_ = newSlotCount;
  if (oldItems == inline_) {
    for (T& slot : inline_) slot = T();
  } else {
    delete[] oldItems;
  }
  return 0;
}

template <class T>
template <class U>
int32_t Queue<T>::AddItem(U&& item, bool atTail) {
  if (itemCount_ < slotCount_) [[likely]] {  // room already: no growth, `item` cannot move
    if (atTail) {
      PlaceAtTail(std::forward<U>(item));
      return 0;
    }
    head_ = itemCount_ == 0 ? tail_ : PreviousSlot(head_);
    items_[head_] = std::forward<U>(item);
    ++itemCount_;
    return 0;
  }
  // Growth frees the array the item may live in: take a copy first.
  if (IsOwnItem(&item)) {
    T copy(item);
    return AddItem(std::move(copy), atTail);
  }
  if (EnsureCapacity(itemCount_ + 1, false, itemCount_ + 1) != 0) return -1;
  return AddItem(std::forward<U>(item), atTail);
}

template <class T>
int32_t Queue<T>::AddTailRange(const Queue& other, uint32_t first, uint32_t count) {
  const uint32_t available = first < other.itemCount_ ? other.itemCount_ - first : 0;
  const uint32_t taken = count < available ? count : available;
  const uint32_t oldCount = itemCount_;
  if (uint64_t(oldCount) + taken > UINT32_MAX) {
    if (logsGrowthFailure_) LogOutOfMemory(internal::kQueueSourceText, internal::kQueueSourceLine);
    return -1;
  }
  if (EnsureCapacity(oldCount + taken, true, 0) != 0) return -1;
  // When other is this queue the growth kept positions, and the source positions all
  // lie below oldCount, so nothing read has been overwritten.
  for (uint32_t i = 0; i < taken; ++i) GetItemAt(oldCount + i) = other.GetItemAt(first + i);
  return 0;
}

template <class T>
int32_t Queue<T>::PutItemAt(uint32_t index, const T& item) {
  const uint32_t n = itemCount_;
  if (index > n) return -1;
  if (index == n) return AppendItem(item);
  if (index == 0) return PrependItem(item);
  if (IsOwnItem(&item)) {  // the shift below would move it
    T copy(item);
    return PutItemAt(index, copy);
  }
  if (index < n / 2) {
    if (PrependItem(T()) != 0) return -1;
    for (uint32_t i = 0; i < index; ++i) GetItemAt(i) = std::move(GetItemAt(i + 1));
  } else {
    if (AppendItem(T()) != 0) return -1;
    for (uint32_t i = n; i > index; --i) GetItemAt(i) = std::move(GetItemAt(i - 1));
  }
  GetItemAt(index) = item;
  return 0;
}

template <class T>
int32_t Queue<T>::OverwriteItemAt(uint32_t index, const T& item) {
  if (index >= itemCount_) return -1;
  T& slot = GetItemAt(index);
  if (&slot != &item) slot = item;
  return 0;
}

template <class T>
int32_t Queue<T>::ReadItemAt(uint32_t index, T& out) const {
  if (index >= itemCount_) return -1;
  out = GetItemAt(index);
  return 0;
}

template <class T>
int32_t Queue<T>::RemoveFirstItem() {
  if (itemCount_ == 0) return -1;
  const uint32_t vacated = head_;
  head_ = NextSlot(head_);
  --itemCount_;
  ResetVacatedSlot(vacated);  // releases the item now, with the queue already consistent
  return 0;
}

template <class T>
int32_t Queue<T>::RemoveHeadItem(T& out) {
  if (itemCount_ == 0) return -1;
  out = std::move(items_[head_]);  // the slot is reset next: no copy (nor count) needed
  return RemoveFirstItem();
}

template <class T>
int32_t Queue<T>::DropTailItem() {
  if (itemCount_ == 0) return -1;
  const uint32_t vacated = tail_;
  tail_ = PreviousSlot(tail_);
  --itemCount_;
  ResetVacatedSlot(vacated);
  return 0;
}

template <class T>
int32_t Queue<T>::RemoveLastItem(T& out) {
  if (itemCount_ == 0) return -1;
  out = std::move(items_[tail_]);
  return DropTailItem();
}

template <class T>
int32_t Queue<T>::RemoveItemAt(uint32_t index) {
  if (index >= itemCount_) return -1;
  const uint32_t slot = PositionToSlot(index);
  // Hold the removed item until the queue is consistent again, then let it go.
  [[maybe_unused]] T removed(std::move(items_[slot]));
  uint32_t vacated;
  // The shorter side closes the gap, moved in contiguous runs (at most two per side,
  // split where the ring wraps), which turns into memmove for plain items.
  if (index < itemCount_ / 2) {
    if (slot >= head_) {
      std::move_backward(items_ + head_, items_ + slot, items_ + slot + 1);
    } else {
      std::move_backward(items_, items_ + slot, items_ + slot + 1);
      items_[0] = std::move(items_[slotCount_ - 1]);
      std::move_backward(items_ + head_, items_ + slotCount_ - 1, items_ + slotCount_);
    }
    vacated = head_;
    head_ = NextSlot(head_);
  } else {
    if (slot <= tail_) {
      std::move(items_ + slot + 1, items_ + tail_ + 1, items_ + slot);
    } else {
      std::move(items_ + slot + 1, items_ + slotCount_, items_ + slot);
      items_[slotCount_ - 1] = std::move(items_[0]);
      std::move(items_ + 1, items_ + tail_ + 1, items_);
    }
    vacated = tail_;
    tail_ = PreviousSlot(tail_);
  }
  --itemCount_;
  ResetVacatedSlot(vacated);
  return 0;
}

template <class T>
int32_t Queue<T>::RemoveItemAt(uint32_t index, T& out) {
  if (index >= itemCount_) return -1;
  out = GetItemAt(index);
  return RemoveItemAt(index);
}

template <class T>
int32_t Queue<T>::RemoveFirstEqualItem(const T& item) {
  for (uint32_t i = 0; i < itemCount_; ++i) {
    const T& candidate = GetItemAt(i);
    if (&candidate == &item || candidate == item) return RemoveItemAt(i);
  }
  return -1;
}

template <class T>
int32_t Queue<T>::LastIndexOfItem(const T& item) const {
  for (uint32_t i = itemCount_; i-- > 0;) {
    if (GetItemAt(i) == item) return int32_t(i);
  }
  return -1;
}

template <class T>
void Queue<T>::RemoveAllItems(bool releaseArray) {
  if (releaseArray && items_ != inline_) {
    T* oldItems = items_;
    items_ = nullptr;
    slotCount_ = itemCount_ = 0;
    delete[] oldItems;  // item destructors run with the queue already empty
    return;
  }
  if constexpr (std::is_trivially_destructible_v<T>) {
    // Nothing to reset in the slots: leave them as the dropped items left them.
    if (itemCount_ > 0) tail_ = PreviousSlot(head_);
    itemCount_ = 0;
    return;
  }
  if constexpr (requires(T& item) { { item.ResetIfNumberOrUnset() } -> std::same_as<bool>; }) {
    // From the tail, as below, but a run of items that reset inline goes without a step
    // of bookkeeping each; any other item is dropped alone.
    while (itemCount_ > 0) {
      const uint32_t run = itemCount_ < tail_ + 1 ? itemCount_ : tail_ + 1;
      T* const last = items_ + tail_;
      uint32_t done = 0;
      while (done < run && (last - done)->ResetIfNumberOrUnset()) ++done;
      itemCount_ -= done;
      tail_ = done == tail_ + 1 ? slotCount_ - 1 : tail_ - done;
      if (done < run) (void)DropTailItem();  // present: `run` counts items left
    }
    return;
  }
  while (itemCount_ > 0) (void)DropTailItem();  // cannot fail while items remain
}

template <class T>
void Queue<T>::SwapContents(Queue& other) {
  if (this == &other) return;
  const bool inlineHere = items_ == inline_;
  const bool inlineThere = other.items_ == other.inline_;
  for (uint32_t i = 0; i < 3; ++i) std::swap(inline_[i], other.inline_[i]);
  std::swap(items_, other.items_);
  if (inlineThere) items_ = inline_;
  if (inlineHere) other.items_ = other.inline_;
  std::swap(slotCount_, other.slotCount_);
  std::swap(itemCount_, other.itemCount_);
  std::swap(head_, other.head_);
  std::swap(tail_, other.tail_);
  std::swap(initialSize_, other.initialSize_);
  std::swap(logsGrowthFailure_, other.logsGrowthFailure_);
}

template <class T>
void Queue<T>::SwapItems(uint32_t index1, uint32_t index2) {
  if (index1 >= itemCount_ || index2 >= itemCount_ || index1 == index2) return;
  T& a = GetItemAt(index1);
  T& b = GetItemAt(index2);
  T held(std::move(a));
  a = std::move(b);
  b = std::move(held);
}

template <class T>
void Queue<T>::CopyToArray(T* array) const {
  for (uint32_t i = 0; i < itemCount_; ++i) array[i] = GetItemAt(i);
}

template <class T>
T* Queue<T>::GetSegment(uint32_t which, uint32_t* outLength) {
  *outLength = 0;
  if (itemCount_ == 0 || which > 1) return nullptr;
  const bool wraps = head_ > tail_;
  if (which == 0) {
    *outLength = wraps ? slotCount_ - head_ : tail_ - head_ + 1;
    return &items_[head_];
  }
  if (!wraps) return nullptr;
  *outLength = tail_ + 1;
  return &items_[0];
}

template <class T>
void Queue<T>::SortRange(ItemCompareFunc compare, uint32_t first, uint32_t end, void* cookie) {
  if (end > itemCount_) end = itemCount_;
  if (first >= end) return;
  if (end - first >= 12) {
    const uint32_t middle = first + (end - first) / 2;
    SortRange(compare, first, middle, cookie);
    SortRange(compare, middle, end, cookie);
    MergeRanges(compare, first, middle, end, middle - first, end - middle, cookie);
    return;
  }
  // Insertion sort: equal items never pass each other, which keeps the sort stable.
  for (uint32_t i = first + 1; i < end; ++i) {
    for (uint32_t j = i; j > first && compare(&GetItemAt(j), &GetItemAt(j - 1), cookie) < 0; --j) {
      SwapItems(j, j - 1);
    }
  }
}

template <class T>
void Queue<T>::MergeRanges(ItemCompareFunc compare, uint32_t first, uint32_t pivot, uint32_t end,
                           uint32_t length1, uint32_t length2, void* cookie) {
  if (length1 == 0 || length2 == 0) return;
  if (length1 + length2 == 2) {
    if (compare(&GetItemAt(pivot), &GetItemAt(first), cookie) < 0) SwapItems(pivot, first);
    return;
  }
  uint32_t cut1, cut2, length11, length22;
  if (length2 < length1) {
    length11 = length1 / 2;
    cut1 = first + length11;
    cut2 = LowerBound(compare, pivot, end, GetItemAt(cut1), cookie);
    length22 = cut2 - pivot;
  } else {
    length22 = length2 / 2;
    cut2 = pivot + length22;
    cut1 = UpperBound(compare, first, pivot, GetItemAt(cut2), cookie);
    length11 = cut1 - first;
  }
  if (pivot != cut1 && pivot != cut2) {
    // Rotate [cut1, cut2) left by `shift`, moving each item once along gcd cycles.
    const uint32_t shift = pivot - cut1;
    const uint32_t span = cut2 - cut1;
    uint32_t a = span, b = shift;
    while (b != 0) {
      const uint32_t r = a % b;
      a = b;
      b = r;
    }
    for (uint32_t k = a; k-- > 0;) {
      const uint32_t start = cut1 + k;
      T held(std::move(GetItemAt(start)));
      uint32_t p = start;
      while (true) {
        const uint32_t q = shift < cut2 - p ? p + shift : p + shift - span;
        if (q == start) break;
        GetItemAt(p) = std::move(GetItemAt(q));
        p = q;
      }
      GetItemAt(p) = std::move(held);
    }
  }
  const uint32_t newMiddle = cut1 + length22;
  MergeRanges(compare, first, cut1, newMiddle, length11, length22, cookie);
  MergeRanges(compare, newMiddle, cut2, end, length1 - length11, length2 - length22, cookie);
}

template <class T>
uint32_t Queue<T>::LowerBound(ItemCompareFunc compare, uint32_t first, uint32_t end, const T& key,
                              void* cookie) const {
  if (first >= end) return first;
  uint32_t n = end - first;
  while (n > 0) {
    const uint32_t half = n / 2;
    const uint32_t middle = first + half;
    if (compare(&GetItemAt(middle), &key, cookie) < 0) {
      first = middle + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return first;
}

template <class T>
uint32_t Queue<T>::UpperBound(ItemCompareFunc compare, uint32_t first, uint32_t end, const T& key,
                              void* cookie) const {
  if (first >= end) return first;
  uint32_t n = end - first;
  while (n > 0) {
    const uint32_t half = n / 2;
    const uint32_t middle = first + half;
    if (compare(&key, &GetItemAt(middle), cookie) < 0) {
      n = half;
    } else {
      first = middle + 1;
      n -= half + 1;
    }
  }
  return first;
}

}  // namespace msgkit
