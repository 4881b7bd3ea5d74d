// RingQueue.h — the frame engine's ring-buffer queues: JQueue, IndexRangeQueue and kin.
#pragma once

#include "controlpoints/IndexRangeSet.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit::engine {

/// A double-ended ring of T with three inline slots, on the library's Queue: growth to
/// twice the new count (3 inline, then 8, 18, 38 ...), middle removal and insertion from
/// the shorter side, a stable in-place sort. The engine's callers report a failed growth
/// themselves, so here it only returns false (nothing logged, the queue unchanged); bad
/// indices and removals from an empty queue return false too. One thread; no lock.
template <class T>
class RingQueue : private Queue<T> {
  using Base = Queue<T>;

 public:
  using typename Base::ItemCompareFunc;

  /// `initialCapacity` is the least number of slots any growth allocates.
  explicit RingQueue(uint32_t initialCapacity = 3) : Base(initialCapacity) {
    this->SetLogsGrowthFailure(false);
  }
  /// Takes the other's initial capacity, then its items (none when memory runs out).
  RingQueue(const RingQueue& other) : Base(other.GetInitialSize()) {
    this->SetLogsGrowthFailure(false);
    Base::operator=(other);
  }
  RingQueue& operator=(const RingQueue& other) {
    Base::operator=(other);
    return *this;
  }
  ~RingQueue() override = default;

  bool operator==(const RingQueue& other) const { return Base::operator==(other); }
  bool operator!=(const RingQueue& other) const { return !Base::operator==(other); }

  using Base::GetInitialSize;
  using Base::GetNumAllocatedItemSlots;
  using Base::GetNumItems;
  using Base::GetSegment;
  using Base::HasItems;
  using Base::IsEmpty;
  using Base::LastIndexOfItem;
  using Base::RemoveAllItems;
  using Base::SortRange;
  using Base::SwapItems;

  [[nodiscard]] bool AddTail(const T& item = T()) { return Base::AppendItem(item) == 0; }
  [[nodiscard]] bool AddHead(const T& item = T()) { return Base::PrependItem(item) == 0; }
  /// Appends the other's items in order; `other` may be this queue.
  [[nodiscard]] bool AddTailQueue(const RingQueue& other) { return Base::AddTailRange(other) == 0; }
  /// Puts the other's items in front, keeping their order; `other` may be this queue.
  [[nodiscard]] bool AddHeadQueue(const RingQueue& other);

  /// Hands item 0 to *out first when asked; false when empty.
  [[nodiscard]] bool RemoveHead(T* out = nullptr) {
    return out != nullptr ? Base::RemoveHeadItem(*out) == 0 : Base::RemoveFirstItem() == 0;
  }
  [[nodiscard]] bool RemoveTail(T* out = nullptr) {
    return out != nullptr ? Base::RemoveLastItem(*out) == 0 : Base::DropTailItem() == 0;
  }

  /// Unchecked: `index` must be below the item count.
  T& GetItemAt(uint32_t index) { return Base::GetItemAt(index); }
  const T& GetItemAt(uint32_t index) const { return Base::GetItemAt(index); }
  /// Copies the item out; false (out untouched) when `index` is not below the count.
  [[nodiscard]] bool GetItemAt(uint32_t index, T& out) const { return Base::ReadItemAt(index, out) == 0; }
  [[nodiscard]] bool OverwriteItemAt(uint32_t index, const T& item) {
    return Base::OverwriteItemAt(index, item) == 0;
  }
  /// The item gets `index`; the count appends, anything above it fails.
  [[nodiscard]] bool InsertItemAt(uint32_t index, const T& item) { return Base::PutItemAt(index, item) == 0; }
  /// Closes the gap from the shorter side; false past the end.
  [[nodiscard]] bool RemoveItemAt(uint32_t index, T* out = nullptr) {
    return out != nullptr ? Base::RemoveItemAt(index, *out) == 0 : Base::RemoveItemAt(index) == 0;
  }
  /// Room for `count` items (see Queue::EnsureCapacity); with `setCount` the queue then
  /// holds exactly `count` items. False on out of memory, with the queue as it was.
  [[nodiscard]] bool EnsureCapacity(uint32_t count, bool setCount = false, uint32_t extra = 0) {
    return Base::EnsureCapacity(count, setCount, extra) == 0;
  }

  [[nodiscard]] bool RemoveFirstMatch(const T& item) { return Base::RemoveFirstEqualItem(item) == 0; }
  [[nodiscard]] bool RemoveLastMatch(const T& item);
  /// Removes every item equal to `item`, the rest keeping their order; returns how many.
  uint32_t RemoveAllMatches(const T& item);
  /// Reverses [from, to); `to` is clipped to the count.
  void ReverseItems(uint32_t from, uint32_t to);
};

template <class T>
bool RingQueue<T>::AddHeadQueue(const RingQueue& other) {
  const uint32_t added = other.GetNumItems();
  if (uint64_t(GetNumItems()) + added > UINT32_MAX) return false;
  if (!EnsureCapacity(GetNumItems() + added)) return false;
  // Prepending from the other's last item: for this queue itself the next item to copy
  // stays at index added - 1, since each prepend shifts the originals by one.
  for (uint32_t k = 0; k < added; ++k) {
    const T& item = &other == this ? GetItemAt(added - 1) : other.GetItemAt(added - 1 - k);
    if (!AddHead(item)) return false;  // cannot happen: the room is there
  }
  return true;
}

template <class T>
bool RingQueue<T>::RemoveLastMatch(const T& item) {
  for (uint32_t i = GetNumItems(); i-- > 0;) {
    if (GetItemAt(i) == item) return RemoveItemAt(i);
  }
  return false;
}

template <class T>
uint32_t RingQueue<T>::RemoveAllMatches(const T& item) {
  // Compare against a copy: `item` may live in this queue and be overwritten below.
  const T key(item);
  const uint32_t count = GetNumItems();
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (GetItemAt(i) == key) continue;
    if (kept != i) GetItemAt(kept) = std::move(GetItemAt(i));
    ++kept;
  }
  for (uint32_t i = kept; i < count; ++i) (void)Base::DropTailItem();  // count > kept: cannot fail
  return count - kept;
}

template <class T>
void RingQueue<T>::ReverseItems(uint32_t from, uint32_t to) {
  if (to > GetNumItems()) to = GetNumItems();
  while (from + 1 < to) SwapItems(from++, --to);
}

/// Untyped pointers; the queue never owns what they point to.
using JQueue = RingQueue<void*>;
/// Index ranges, bounds kept as given; the default item is 0-0.
using IndexRangeQueue = RingQueue<IndexRange>;

}  // namespace msgkit::engine
