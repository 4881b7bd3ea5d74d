// IndexRangeSet.h — ranges of 16-bit component values and ordered sets of them (1-5,7).
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// first and last of the none marker: the range that stands for no value at all.
constexpr int16_t kIndexNone = 32766;

/// A table never holds more than the 65,536 distinct int16 values, however many
/// (overlapping) ranges claim more: growth is capped there.
constexpr uint32_t kMaxDistinctIndices = 65536;

/// A closed range of component values, first to last. Values below 0 are name codes,
/// the others indices. Built from two values it holds them in order; a range unpacked
/// from bytes may hold last < first, and then holds no value. Ranges may end at 32767:
/// every walk over a range counts in 32 bits, so it stops there.
class IndexRange {
 public:
  constexpr IndexRange() = default;
  /// The range from the smaller of `a` and `b` to the larger.
  constexpr IndexRange(int16_t a, int16_t b) : first_(a < b ? a : b), last_(a < b ? b : a) {}
  /// The none marker, 32766-32766.
  [[nodiscard]] static constexpr IndexRange None() { return IndexRange(kIndexNone, kIndexNone); }

  [[nodiscard]] constexpr int16_t GetFirst() const { return first_; }
  [[nodiscard]] constexpr int16_t GetLast() const { return last_; }
  [[nodiscard]] constexpr bool IsNone() const { return first_ == kIndexNone && last_ == kIndexNone; }

  /// The packed word: first in the low 16 bits, last in the high 16 bits.
  [[nodiscard]] constexpr uint32_t GetPacked() const {
    return uint32_t(uint16_t(first_)) | (uint32_t(uint16_t(last_)) << 16);
  }
  /// Unpacks without reordering (a packed range may hold last < first).
  constexpr void SetFromPacked(uint32_t word) {
    first_ = int16_t(uint16_t(word));
    last_ = int16_t(uint16_t(word >> 16));
  }

  /// last - first + 1, or 0 when that is negative.
  [[nodiscard]] int32_t GetNumIndices() const;
  /// True when `other` is the none marker; else false when this is; else other lies inside.
  [[nodiscard]] bool ContainsRange(const IndexRange& other) const;
  /// An end of one range lies inside the other, and neither is the none marker.
  [[nodiscard]] bool Overlaps(const IndexRange& other) const;
  /// When the two overlap or adjoin this becomes the range covering both: 0. Else -1.
  [[nodiscard]] int32_t MergeWith(const IndexRange& other);

  /// By first, then by last.
  [[nodiscard]] bool operator<(const IndexRange& other) const;
  [[nodiscard]] bool operator>(const IndexRange& other) const { return other < *this; }
  [[nodiscard]] bool operator==(const IndexRange& other) const {
    return first_ == other.first_ && last_ == other.last_;
  }
  [[nodiscard]] bool operator!=(const IndexRange& other) const { return !(*this == other); }
  /// this < other when `ascending`, this > other otherwise; false for equal ranges.
  [[nodiscard]] bool IsLessThan(const IndexRange& other, bool ascending) const;

  /// IndexToString of first, then "-" and IndexToString of last when they differ.
  [[nodiscard]] String ToString(bool oneBased) const;
  /// "a-b" (split at the first '-', each side trimmed) or one value; never fails: a part
  /// that is neither name nor number reads as -1.
  void SetFromString(const String& text, bool oneBased);
  /// A name known to the current translator (any case), else -1 for an empty token,
  /// else the same again without the last character while the token does not start
  /// with a digit, else the leading digits (one-based: max(value, 1) - 1).
  [[nodiscard]] static int16_t ParseIndex(const String& token, bool oneBased);

  /// Appends first, first + 1 … last; -1 on out of memory.
  [[nodiscard]] int32_t AppendIndices(Queue<int16_t>& out) const;
  /// Puts every value of the range as a key with `value`; -1 on out of memory.
  template <class V>
  [[nodiscard]] int32_t PutIndices(Hashtable<int16_t, V>& table, const V& value) const;

 private:
  int16_t first_ = 0;
  int16_t last_ = 0;
};

/// The text of one value as ranges print it: its name under the current translator;
/// an unnamed negative code prints as the name of -1, or "???" without one; an index
/// prints as its number, plus 1 when `oneBased`.
[[nodiscard]] String IndexToString(int16_t value, bool oneBased);

/// Sort callbacks for queues of indices: a three-way signed comparison, and the signed
/// difference of the two values.
[[nodiscard]] int32_t CompareIndices(const int16_t* a, const int16_t* b, void* cookie);
[[nodiscard]] int32_t SubtractIndices(const int16_t* a, const int16_t* b, void* cookie);

/// The values of one address component: an ordered list of ranges. No ranges means
/// every value ("*"); exactly the none marker means no value ("None"). Counted (held by
/// `Ref` where shared) or held by value inside other objects; one thread at a time.
/// Building operations return 0, or -1 on out of memory (the set may then be partly
/// built). Set algebra treats the empty set as holding no value.
class IndexRangeSet : public RefCountable {
 public:
  IndexRangeSet() = default;
  explicit IndexRangeSet(const IndexRange& range);
  /// The single range [index, index].
  explicit IndexRangeSet(int16_t index) : IndexRangeSet(IndexRange(index, index)) {}
  IndexRangeSet(const IndexRangeSet& other) : RefCountable(), ranges_(other.ranges_) {}
  IndexRangeSet& operator=(const IndexRangeSet& other) {
    // Emptying is what every vacated slot of a component queue does: no copy needed.
    if (other.ranges_.IsEmpty()) {
      ranges_.RemoveAllItems();
    } else {
      ranges_ = other.ranges_;
    }
    return *this;
  }

  /// The range list, open to the owner.
  [[nodiscard]] Queue<IndexRange>& GetRanges() { return ranges_; }
  [[nodiscard]] const Queue<IndexRange>& GetRanges() const { return ranges_; }
  [[nodiscard]] uint32_t GetNumRanges() const { return ranges_.GetNumItems(); }
  [[nodiscard]] bool IsEmpty() const { return ranges_.IsEmpty(); }
  void Clear() { ranges_.RemoveAllItems(); }
  [[nodiscard]] int32_t AppendRange(const IndexRange& range) { return ranges_.AppendItem(range); }

  /// Exactly one range, the none marker.
  [[nodiscard]] bool IsNone() const { return ranges_.GetNumItems() == 1 && ranges_[0].IsNone(); }
  /// Sum of last - first + 1 over the ranges, unclamped (the none set counts 1).
  [[nodiscard]] int32_t GetNumIndices() const;
  /// Some range has first <= i <= last; false for the empty set.
  [[nodiscard]] bool ContainsIndex(int16_t i) const;
  /// Some range starts below 0: the set holds name codes.
  [[nodiscard]] bool HasNegativeRange() const;
  [[nodiscard]] int16_t GetSmallestFirst(int16_t defaultValue) const;
  [[nodiscard]] int16_t GetLargestLast(int16_t defaultValue) const;
  /// Wrapping sum of the ranges' packed words.
  [[nodiscard]] uint32_t HashCode() const;
  /// Same ranges in the same order.
  [[nodiscard]] bool operator==(const IndexRangeSet& other) const { return ranges_ == other.ranges_; }
  [[nodiscard]] bool operator!=(const IndexRangeSet& other) const { return !(*this == other); }

  /// False for the empty set; else true for the none marker, or when a range of the
  /// set (other than the none marker) holds `range`.
  [[nodiscard]] bool ContainsRange(const IndexRange& range) const;
  /// True when `other` is empty, else when every range of `other` is contained.
  [[nodiscard]] bool ContainsAll(const IndexRangeSet& other) const;
  /// Walks both (sorted) lists in step; true at the first shared value.
  [[nodiscard]] bool Intersects(const IndexRangeSet& other) const;
  /// By the smallest first (32767 for the empty set).
  [[nodiscard]] bool IsLessThan(const IndexRangeSet& other, bool ascending) const;
  [[nodiscard]] bool operator<(const IndexRangeSet& other) const { return IsLessThan(other, true); }
  [[nodiscard]] bool operator>(const IndexRangeSet& other) const { return IsLessThan(other, false); }

  /// "*" (or "" without `emptyAsStar`) for the empty set, "None", or the ranges joined by ",".
  [[nodiscard]] String ToString(bool emptyAsStar, bool oneBased) const;
  /// Replaces the ranges with those of `text` ("none" in any case, "*", or ranges
  /// separated by commas; empty tokens skipped). -1 only on out of memory.
  [[nodiscard]] int32_t SetFromString(const String& text, bool oneBased);

  /// One int32 per range (packed), or one bool true for the empty set.
  [[nodiscard]] int32_t AddToMessage(const String& fieldName, Message& message) const;
  /// The field's int32 values as packed ranges; a missing or bool field gives the empty set.
  [[nodiscard]] int32_t SetFromMessageField(const String& fieldName, const Message& message);
  /// Consecutive little-endian packed words; -1 (set unchanged) unless `numBytes` is a
  /// multiple of 4.
  [[nodiscard]] int32_t SetFromPackedRanges(const void* bytes, uint32_t numBytes);
  /// Writes the packed words, 4 × GetNumRanges() bytes.
  void WritePackedRanges(uint8_t* out) const;

  /// Appends every value of every range to `out`, then sorts all of `out` ascending.
  [[nodiscard]] int32_t GetIndexQueue(Queue<int16_t>& out) const;
  /// Puts every value of every range as a key with `value`.
  template <class V>
  [[nodiscard]] int32_t GetIndexTable(Hashtable<int16_t, V>& table, const V& value = V()) const;
  /// Rebuilds from items [start, start + count) of `indices`, which get sorted in place.
  [[nodiscard]] int32_t SetFromIndexQueue(Queue<int16_t>& indices, uint32_t start = 0,
                                          uint32_t count = UINT32_MAX);
  /// Rebuilds from the keys of `table`, which gets sorted by key.
  template <class V>
  [[nodiscard]] int32_t SetFromIndexTable(Hashtable<int16_t, V>& table);

  /// Merges overlapping and adjoining ranges and sorts them by first.
  void MergeOverlappingRanges();
  [[nodiscard]] int32_t IntersectWith(const IndexRangeSet& other);
  [[nodiscard]] int32_t UnionWith(const IndexRangeSet& other);
  [[nodiscard]] int32_t Subtract(const IndexRangeSet& other);

 private:
  // Values over all ranges, each range counted as GetNumIndices (never negative).
  [[nodiscard]] uint64_t CountValues() const;

  Queue<IndexRange> ranges_;
};

using IndexRangeSetRef = Ref<IndexRangeSet>;

template <class V>
int32_t IndexRange::PutIndices(Hashtable<int16_t, V>& table, const V& value) const {
  const uint32_t count = uint32_t(GetNumIndices());
  if (count == 0) return 0;
  const uint32_t wanted = table.GetNumItems() + count;
  if (table.GrowTable(wanted < kMaxDistinctIndices ? wanted : kMaxDistinctIndices) != 0) return -1;
  for (int32_t i = first_; i <= int32_t(last_); ++i) {
    if (table.PutValue(int16_t(i), value) != 0) return -1;
  }
  return 0;
}

template <class V>
int32_t IndexRangeSet::GetIndexTable(Hashtable<int16_t, V>& table, const V& value) const {
  const uint64_t wanted = uint64_t(table.GetNumItems()) + CountValues();
  if (table.GrowTable(uint32_t(wanted < kMaxDistinctIndices ? wanted : kMaxDistinctIndices)) != 0) return -1;
  for (uint32_t i = 0; i < ranges_.GetNumItems(); ++i) {
    const IndexRange& range = ranges_[i];
    for (int32_t v = range.GetFirst(); v <= int32_t(range.GetLast()); ++v) {
      if (table.PutValue(int16_t(v), value) != 0) return -1;
    }
  }
  return 0;
}

namespace internal {
[[nodiscard]] int32_t CompareIndexKeys(const int16_t* a, const int16_t* b, void* cookie);
}  // namespace internal

template <class V>
int32_t IndexRangeSet::SetFromIndexTable(Hashtable<int16_t, V>& table) {
  ranges_.RemoveAllItems();
  table.SortByKey(internal::CompareIndexKeys);
  if (table.IsEmpty()) return 0;
  // Keys are distinct and now ascending: each gap closes a range.
  int32_t runFirst = 0, runLast = 0;
  bool open = false;
  typename Hashtable<int16_t, V>::Iterator it = table.MakeIterator(kHashtableIteratorNoRegister);
  for (const int16_t* key = it.NextKey(); key != nullptr; key = it.NextKey()) {
    const int32_t k = *key;
    if (open && k == runLast + 1) {
      runLast = k;
      continue;
    }
    if (open && ranges_.AppendItem(IndexRange(int16_t(runFirst), int16_t(runLast))) != 0) return -1;
    runFirst = runLast = k;
    open = true;
  }
  if (open && ranges_.AppendItem(IndexRange(int16_t(runFirst), int16_t(runLast))) != 0) return -1;
  return 0;
}

/// Copies `from` into `to`: 0, or -1 when memory ran out (plain assignment cannot say).
[[nodiscard]] inline int32_t CopyIndexRangeSet(const IndexRangeSet& from, IndexRangeSet& to) {
  to = from;
  return to == from ? 0 : -1;
}

}  // namespace msgkit
