// IndexedBlockAddressSet.cpp — size, iteration, text and byte forms, matching and algebra of patterns.
#include "controlpoints/IndexedBlockAddressSet.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/StringTokenizer.h"

#include <cstdio>

namespace msgkit {

namespace {

// Bounds the fixed arrays that hold one slot per component, states_ in the iterator and choice in
// GetBlockAddressSets, so a loop that indexes them must run over a clipped count.
constexpr uint32_t kMax = IndexedBlockAddressSet::kMaxComponentSets;

// Components past the limit are ignored by the callers that clip; Contains and Unflatten refuse
// such a count instead.
uint32_t Clipped(uint32_t count) { return count < kMax ? count : kMax; }

// The number of values a component set yields: ranges with last < first yield none.
uint64_t ValueCount(const IndexRangeSet& set) {
  if (set.IsNone()) return 0;  // "None": no value at all, not the value 32766
  // Overlapping ranges are counted once each: "1-3,2-4" gives 3 + 3 = 6, which is also how many
  // steps the iterator takes through that component. The cast is lossless because GetNumIndices is
  // never negative.
  uint64_t count = 0;
  for (uint32_t k = 0; k < set.GetNumRanges(); ++k) count += uint32_t(set.GetRanges()[k].GetNumIndices());
  return count;
}

// The first range of `set` at or after `from` that holds a value, or the range count.
uint32_t NextFilledRange(const IndexRangeSet& set, uint32_t from) {
  while (from < set.GetNumRanges() && set.GetRanges()[from].GetNumIndices() == 0) ++from;
  // A result equal to GetNumRanges() means that nothing was found, so callers compare before
  // indexing. For an empty set that is 0 straight away.
  return from;
}

// Ranges with last < first name no address, but an iterator steps over each of them
// on every turn of its component: a few thousand of them beside real ranges would make
// a small archive take hours to walk. They are dropped as read, except that a component
// holding nothing else keeps one, so it still names nothing rather than everything.
void DropEmptyRanges(IndexRangeSet& set) {
  Queue<IndexRange>& ranges = set.GetRanges();
  uint32_t kept = 0;
  for (uint32_t k = 0; k < ranges.GetNumItems(); ++k) {
    // Compacts in place: kept never passes k, so no range is overwritten before it has been read.
    // The ranges 5-3, 1-2, 9-7 become just 1-2. The none marker counts as one value here and
    // survives.
    if (ranges[k].GetNumIndices() > 0) ranges[kept++] = ranges[k];
  }
  // Slot 0 still holds its original last < first range in this case, since nothing was copied over
  // it. Dropping it too would leave an empty set, which is a wildcard.
  if (kept == 0 && ranges.HasItems()) kept = 1;
  while (ranges.GetNumItems() > kept) (void)ranges.DropTailItem();
}

/// An odometer over the component sets. Not pooled: made with plain allocation.
class IndexedBlockAddressSetIteratorImplementation final : public IControlPointAddressSetIteratorImplementation {
 public:
  // Sets every component to its first value, so current_ is already the first address to hand out.
  // The set is held by plain pointer and its ranges are read again on each step, so it must
  // outlive the iterator and stay unchanged during the walk.
  explicit IndexedBlockAddressSetIteratorImplementation(const IndexedBlockAddressSet* set) : set_(set) {
    const Queue<IndexRangeSet>& components = set->GetComponents();
    numStates_ = Clipped(components.GetNumItems());
    done_ = numStates_ == 0;
    for (uint32_t i = 0; i < numStates_ && !done_; ++i) {
      // A component set with no value at all (a wildcard, or only empty ranges) leaves
      // nothing to yield.
      const uint32_t range = NextFilledRange(components[i], 0);
      if (range >= components[i].GetNumRanges() || components[i].IsNone()) {
        done_ = true;
        break;
      }
      states_[i] = State{range, 0};
      current_[i] = components[i].GetRanges()[range].GetFirst();
    }
  }

  // The copy continues from the same position and then moves independently. When memory runs out
  // the returned Ref holds nullptr.
  [[nodiscard]] AddressIteratorRef Clone() const override {
    auto* copy = NewObject<IndexedBlockAddressSetIteratorImplementation>(*this);
    if (copy == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
    return AddressIteratorRef(copy);
  }

  // Returns the address prepared earlier, then prepares the next, with the last component turning
  // fastest: "1-2 5-6" yields (1,5), (1,6), (2,5), (2,6). The pointer refers to result_ inside the
  // iterator, so the next call overwrites what it shows.
  [[nodiscard]] const ControlPointAddress* GetNextAddress() override {
    if (done_) return nullptr;
    // Must come before the stepping below, which changes current_ in place.
    result_ = current_;
    for (uint32_t i = numStates_; i-- > 0;) {
      if (!Advance(i)) break;
      // Component 0 has wrapped, so every combination has been prepared. The address saved in
      // result_ is still returned, and the following call gives nullptr.
      if (i == 0) done_ = true;
    }
    return &result_;
  }

  // The base is default-constructed, so nothing of the source's base part carries over into the
  // clone. A member added to this class has to be added here as well.
  IndexedBlockAddressSetIteratorImplementation(const IndexedBlockAddressSetIteratorImplementation& other)
      : IControlPointAddressSetIteratorImplementation(),
        set_(other.set_),
        numStates_(other.numStates_),
        current_(other.current_),
        result_(other.result_),
        done_(other.done_) {
    for (uint32_t i = 0; i < kMax; ++i) states_[i] = other.states_[i];
  }

 private:
  // Position within one component: which range, and how far past its first value.
  struct State {
    uint32_t rangeIndex = 0;
    int32_t offset = 0;
  };

  // Steps component i to its next value; true when it wrapped to its first value.
  bool Advance(uint32_t i) {
    const IndexRangeSet& set = set_->GetComponents()[i];
    State& state = states_[i];
    ++state.offset;
    while (state.rangeIndex < set.GetNumRanges()) {
      const IndexRange& range = set.GetRanges()[state.rangeIndex];
      // In 32 bits: a range may end at 32767.
      const int32_t value = int32_t(range.GetFirst()) + state.offset;
      if (value <= range.GetLast()) {
        current_[i] = int16_t(value);
        return false;
      }
      // The loop tests the next range at offset 0, so a range with last < first fails the
      // comparison and is skipped in the same way.
      ++state.rangeIndex;
      state.offset = 0;
    }
    // The constructor found a filled range in each component before the walk began, so this search
    // succeeds and the index below is valid.
    state.rangeIndex = NextFilledRange(set, 0);
    state.offset = 0;
    current_[i] = set.GetRanges()[state.rangeIndex].GetFirst();
    return true;
  }

  const IndexedBlockAddressSet* set_;
  uint32_t numStates_ = 0;
  State states_[kMax];
  ControlPointAddress current_;
  ControlPointAddress result_;
  bool done_ = false;
};

}  // namespace

// An index past the last component gives false, so a missing component is not reported as a
// wildcard.
bool IndexedBlockAddressSet::IsBlockEmpty(uint32_t i) const {
  return i < components_.GetNumItems() && components_[i].IsEmpty();
}

uint32_t IndexedBlockAddressSet::GetNumWildcardComponents() const {
  uint32_t count = 0;
  for (uint32_t i = 0; i < components_.GetNumItems(); ++i) {
    if (components_[i].IsEmpty()) ++count;
  }
  return count;
}

// The sum wraps in 32 bits and does not depend on the order of the components: "1 2" and "2 1"
// hash alike. Equal hashes therefore still need a comparison.
uint32_t IndexedBlockAddressSet::HashCode() const {
  uint32_t hash = 0;
  for (uint32_t i = 0; i < components_.GetNumItems(); ++i) hash += i + components_[i].HashCode();
  return hash;
}

// Product of the value counts, held at UINT64_MAX once it overflows. 0 covers three cases: no
// components, a wildcard, or a component that yields no value.
uint64_t IndexedBlockAddressSet::GetSize64() const {
  // One pass: every lookup of a value runs this, so the wildcard test and the product
  // share the walk. A wildcard anywhere means 0, even after the product overflowed.
  const uint32_t n = components_.GetNumItems();
  if (n == 0) return 0;
  uint64_t product = 1;
  bool overflowed = false;
  for (uint32_t i = 0; i < n; ++i) {
    const IndexRangeSet& set = components_[i];
    if (set.IsEmpty()) return 0;
    // The walk goes on after an overflow only to look for a wildcard further along.
    if (overflowed) continue;
    const uint64_t factor = ValueCount(set);
    // Dividing tests for overflow before multiplying, and the zero check keeps the division valid.
    // With four components of 65,536 values, the product is 2^48 after three, and 2^48 exceeds
    // UINT64_MAX / 65,536 = 2^48 - 1, so the fourth overflows.
    if (factor != 0 && product > UINT64_MAX / factor) {
      overflowed = true;
      continue;
    }
    product *= factor;
  }
  return overflowed ? UINT64_MAX : product;
}

ControlPointAddress IndexedBlockAddressSet::GetFirstAddress() const {
  // The iterator's first step, without making one; a set too large to walk keeps the
  // general path, which refuses it (logged).
  const uint32_t n = Clipped(components_.GetNumItems());
  if (n == 0) return ControlPointAddress();
  // Size 0 passes this test; the loop below then meets the component without values and returns a
  // default address.
  if (GetSize64() > kMaxIterableAddressSetSize) return IControlPointAddressSet::GetFirstAddress();
  ControlPointAddress first;
  for (uint32_t i = 0; i < n; ++i) {
    const IndexRangeSet& set = components_[i];
    const uint32_t range = NextFilledRange(set, 0);
    if (range >= set.GetNumRanges() || set.IsNone()) return ControlPointAddress();
    first[i] = set.GetRanges()[range].GetFirst();
  }
  return first;
}

// The 32-bit size gives 0 both for a pattern that yields nothing and for one too large to count.
// Code that has to tell them apart uses GetSize64, as UnionWith does.
uint32_t IndexedBlockAddressSet::GetSize() const {
  const uint64_t size = GetSize64();
  if (size > UINT32_MAX) {
    (void)WriteLogLine(kLogError, "IndexedBlockAddressSet::GetSize():  multiplication overflow error!\n");
    return 0;
  }
  return uint32_t(size);
}

void IndexedBlockAddressSet::PrintToStream() const {
  const String text = ToString(true, true);
  std::printf("%s\n", text.Cstr());
}

// The new iterator points back at this object without owning it. When memory runs out the Ref
// holds nullptr.
AddressIteratorRef IndexedBlockAddressSet::CreateIteratorImplementation() const {
  auto* iterator = NewObject<IndexedBlockAddressSetIteratorImplementation>(this);
  if (iterator == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return AddressIteratorRef(iterator);
}

// Components are separated by one space, the character SetFromString splits at.
String IndexedBlockAddressSet::ToString(bool emptyAsStar, bool oneBased) const {
  String text;
  for (uint32_t i = 0; i < components_.GetNumItems(); ++i) {
    // Out of memory shortens the text; the String has logged it.
    if (i > 0) (void)text.AppendChar(' ');
    (void)text.AppendString(components_[i].ToString(emptyAsStar, oneBased));
  }
  return text;
}

// "1-5 * 3" gives three components, the middle one a wildcard. Tokens beyond kMax are ignored
// without an error. On -1 the components read so far remain.
int32_t IndexedBlockAddressSet::SetFromString(const String& text, bool oneBased) {
  components_.RemoveAllItems();
  StringTokenizer tokenizer(text.Cstr(), " ");
  for (const char* token = tokenizer.GetNextToken(); token != nullptr && components_.GetNumItems() < kMax;
       token = tokenizer.GetNextToken()) {
    if (components_.AppendItem(IndexRangeSet()) != 0) return -1;
    // Parses into the component already in the queue, so a failure is reported from the stored set
    // itself.
    if (components_.Tail().SetFromString(String(token), oneBased) != 0) return -1;
  }
  return 0;
}

// Each used component becomes a single-value range, so the pattern names one address.
int32_t IndexedBlockAddressSet::SetFromAddress(const ControlPointAddress& address) {
  components_.RemoveAllItems();
  const uint32_t n = address.GetUsedLength();
  for (uint32_t j = 0; j < n; ++j) {
    if (components_.AppendItem(IndexRangeSet(address[j])) != 0) return -1;
  }
  return 0;
}

int32_t IndexedBlockAddressSet::SetFromBlock(const BlockAddressSet& block) {
  components_.RemoveAllItems();
  const uint32_t n0 = block.GetCorner0().GetUsedLength();
  const uint32_t n1 = block.GetCorner1().GetUsedLength();
  // The longer corner decides the count, so the shorter one is also read beyond its used length.
  const uint32_t n = n0 > n1 ? n0 : n1;
  for (uint32_t k = 0; k < n; ++k) {
    // IndexRange puts its ends in order, so corners (3,1) and (1,4) give "1-3 1-4" whichever
    // corner holds the smaller value.
    const IndexRange range(block.GetCorner0()[k], block.GetCorner1()[k]);
    if (components_.AppendItem(IndexRangeSet(range)) != 0) return -1;
  }
  return 0;
}

// Appends one block for each choice of one range per component, keeping what `out` already holds.
// "1-2,5 3,7-8" gives 2 × 2 = 4 blocks: (1,3)-(2,3), (1,7)-(2,8), (5,3)-(5,3) and (5,7)-(5,8).
int32_t IndexedBlockAddressSet::GetBlockAddressSets(Queue<BlockAddressSet>& out) const {
  const uint32_t n = Clipped(components_.GetNumItems());
  if (n == 0) return 0;
  uint64_t combinations = 1;
  for (uint32_t i = 0; i < n; ++i) {
    // Checked after every factor, so the product never passes 2^20 × 2^32.
    combinations *= components_[i].GetNumRanges();
    if (combinations > kMaxIterableAddressSetSize) {
      (void)WriteLogLine(kLogError,
                         "IndexedBlockAddressSet::GetBlockAddressSets():  more than %lu blocks, refused\n",
                         static_cast<unsigned long>(kMaxIterableAddressSetSize));
      return -1;
    }
  }
  if (combinations == 0) return 0;  // a wildcard contributes no range
  for (uint32_t i = 0; i < n; ++i) {
    // "None" needs its own test because it is stored as one range and so leaves the product above
    // zero.
    if (components_[i].IsNone()) return 0;  // nor does "None"
  }
  if (out.EnsureCapacity(out.GetNumItems() + uint32_t(combinations)) != 0) return -1;
  // choice[i] is the range currently picked in component i; the loop turns these like an odometer,
  // last component fastest.
  uint32_t choice[kMax] = {};
  while (true) {
    ControlPointAddress low, high;
    for (uint32_t i = 0; i < n; ++i) {
      const IndexRange& range = components_[i].GetRanges()[choice[i]];
      low[i] = range.GetFirst();
      high[i] = range.GetLast();
    }
    if (out.AppendItem(BlockAddressSet(low, high)) != 0) return -1;
    uint32_t i = n;
    // A break leaves i at the component that moved. When every component wraps, the final
    // decrement takes i from 0 to UINT32_MAX, which is what the test after the loop recognises.
    while (i-- > 0) {
      if (++choice[i] < components_[i].GetNumRanges()) break;
      choice[i] = 0;
    }
    if (i == UINT32_MAX) return 0;  // component 0 wrapped: every combination is out
  }
}

// Only the components of the pattern are compared, so "1" contains (1,5) as well, and a pattern
// without components contains every address. With emptyMatchesAll false, a wildcard component
// contains nothing.
bool IndexedBlockAddressSet::Contains(const ControlPointAddress& address, bool emptyMatchesAll) const {
  if (components_.GetNumItems() > kMax) return false;
  for (uint32_t i = 0; i < components_.GetNumItems(); ++i) {
    const IndexRangeSet& set = components_[i];
    if (emptyMatchesAll && set.IsEmpty()) continue;
    // Without the IsNone test, the none marker would match the value 32766.
    if (set.IsNone() || !set.ContainsIndex(address[i])) return false;
  }
  return true;
}

// True when at least one pattern matches; an empty queue matches nothing, while a pattern without
// components matches every address. A wildcard always counts as a match here.
bool IndexedBlockAddressSet::IsAddressMatched(const ControlPointAddress& address,
                                              const Queue<IndexedBlockAddressSet>& patterns) {
  for (uint32_t p = patterns.GetNumItems(); p-- > 0;) {
    const Queue<IndexRangeSet>& components = patterns[p].components_;
    const uint32_t n = Clipped(components.GetNumItems());
    bool matched = true;
    for (uint32_t i = 0; i < n && matched; ++i) {
      matched = components[i].IsEmpty() || components[i].ContainsIndex(address[i]);
    }
    if (matched) return true;
  }
  return false;
}

// Compares only the leading components both patterns have. One matching pattern is enough, and a
// wildcard in it accepts whatever this set holds there.
bool IndexedBlockAddressSet::IsMatchedBy(const Queue<IndexedBlockAddressSet>& patterns,
                                         bool requireContainment) const {
  for (uint32_t p = patterns.GetNumItems(); p-- > 0;) {
    const Queue<IndexRangeSet>& theirs = patterns[p].components_;
    const uint32_t m = theirs.GetNumItems() < components_.GetNumItems() ? theirs.GetNumItems()
                                                                         : components_.GetNumItems();
    bool matched = true;
    for (uint32_t i = 0; i < m && matched; ++i) {
      if (theirs[i].IsEmpty()) continue;
      matched = requireContainment ? theirs[i].ContainsAll(components_[i]) : theirs[i].Intersects(components_[i]);
    }
    if (matched) return true;
  }
  return false;
}

// Only the smallest first value of each component counts, so "1-3" and "1,9" are neither less nor
// greater. A missing component and a wildcard both read as 32767: ascending, "1 5" comes before "1
// *".
bool IndexedBlockAddressSet::IsLessThan(const IndexedBlockAddressSet& other, bool ascending) const {
  const uint32_t n = components_.GetNumItems() > other.components_.GetNumItems() ? components_.GetNumItems()
                                                                                  : other.components_.GetNumItems();
  for (uint32_t i = 0; i < n; ++i) {
    const int16_t mine = i < components_.GetNumItems() ? components_[i].GetSmallestFirst(32767) : int16_t(32767);
    const int16_t theirs =
        i < other.components_.GetNumItems() ? other.components_[i].GetSmallestFirst(32767) : int16_t(32767);
    if (mine < theirs) return ascending;
    if (mine > theirs) return !ascending;
  }
  return false;
}

void IndexedBlockAddressSet::MergeOverlappingRanges() {
  for (uint32_t i = 0; i < components_.GetNumItems(); ++i) components_[i].MergeOverlappingRanges();
}

// Works on the components both sides have and leaves any further ones of this set as they are.
// With wildcardAware a wildcard means every value, so the other side's ranges are the result;
// otherwise an empty component holds no value.
int32_t IndexedBlockAddressSet::IntersectWith(const IndexedBlockAddressSet& other, bool wildcardAware) {
  const uint32_t n = components_.GetNumItems() < other.components_.GetNumItems() ? components_.GetNumItems()
                                                                                  : other.components_.GetNumItems();
  for (uint32_t i = 0; i < n; ++i) {
    IndexRangeSet& mine = components_[i];
    const IndexRangeSet& theirs = other.components_[i];
    if (wildcardAware && mine.IsEmpty()) {
      mine = theirs;
    } else if (wildcardAware && theirs.IsEmpty()) {
      continue;
    } else if (mine.IntersectWith(theirs) != 0) {
      return -1;
    }
  }
  return 0;
}

int32_t IndexedBlockAddressSet::Subtract(const IndexedBlockAddressSet& other) {
  const uint32_t n = components_.GetNumItems() < other.components_.GetNumItems() ? components_.GetNumItems()
                                                                                  : other.components_.GetNumItems();
  for (uint32_t i = 0; i < n; ++i) {
    // Equal components are left alone, since subtracting them would leave no value: "1 1-5" minus
    // "1 3" becomes "1 1-2,4-5".
    if (components_[i] != other.components_[i] && components_[i].Subtract(other.components_[i]) != 0) return -1;
  }
  return 0;
}

// Joins component by component, so the result can hold addresses neither side had: "1 1" with "2
// 2" becomes "1-2 1-2", four addresses. Absorb is the variant that refuses this.
int32_t IndexedBlockAddressSet::UnionWith(const IndexedBlockAddressSet& other) {
  // Sizes in 64 bits: an overflowing set is large, not empty.
  if (other.GetSize64() == 0) return 0;
  if (GetSize64() == 0) {
    *this = other;
    return 0;
  }
  const uint32_t n = Clipped(other.components_.GetNumItems());
  for (uint32_t i = 0; i < n; ++i) {
    // A component only `other` has starts here as an empty set and then receives the other's
    // ranges.
    if (i >= components_.GetNumItems() && components_.AppendItem(IndexRangeSet()) != 0) return -1;
    if (components_[i].UnionWith(other.components_[i]) != 0) return -1;
  }
  return 0;
}

// Merges neighbouring index components into the earlier one; components with name codes stay
// separate. Going from the back, "1-2 5 7" first becomes "1-2 5,7" and then "1-2,5,7", and a
// removal does not shift the pairs still to be visited.
int32_t IndexedBlockAddressSet::FoldAdjacentIndexComponents(bool includeWildcards) {
  auto isIndex = [includeWildcards](const IndexRangeSet& set) {
    if (set.IsEmpty()) return includeWildcards;
    return !set.HasNegativeRange();
  };
  for (uint32_t n = components_.GetNumItems(); n-- > 1;) {
    // Component n - 1 and the one after it.
    IndexRangeSet& earlier = components_[n - 1];
    const IndexRangeSet& later = components_[n];
    if (!isIndex(earlier) || !isIndex(later)) continue;
    if (earlier.UnionWith(later) != 0) return -1;
    (void)components_.RemoveItemAt(n);  // n is in range
  }
  return 0;
}

// Adds `other` only if the result holds no extra addresses. This set may already be changed when
// -1 is returned, so AbsorbSet and AbsorbAddress run it on temporaries.
int32_t IndexedBlockAddressSet::Absorb(const IndexedBlockAddressSet& other) {
  if (other.components_.GetNumItems() < components_.GetNumItems()) return -1;
  // Both sizes are taken before the loop because the unions below change this set.
  const uint64_t a = other.GetSize64();
  const uint64_t b = GetSize64();
  for (uint32_t i = components_.GetNumItems(); i-- > 0;) {
    IndexRangeSet& mine = components_[i];
    const IndexRangeSet& theirs = other.components_[i];
    if (mine == theirs) continue;
    // Differing names would make a product that holds addresses neither set had.
    if (mine.HasNegativeRange() || theirs.HasNegativeRange()) return -1;
    if (mine.UnionWith(theirs) != 0) return -1;
  }
  // More addresses than both sides together means the product invented some. "1 1-3" with "1 4-5"
  // gives 5, equal to 3 + 2, and passes; "1 1" with "2 2" gives 4, more than 1 + 1, and is
  // refused.
  return GetSize64() > a + b ? -1 : 0;
}

int32_t IndexedBlockAddressSet::AbsorbSet(const IndexedBlockAddressSet& other) {
  if (components_.GetNumItems() != other.components_.GetNumItems()) return -1;
  IndexedBlockAddressSet copy(*this);
  if (copy.Absorb(other) != 0) return -1;
  // Reached only after success, so a refused merge leaves this set untouched.
  components_ = copy.components_;
  return 0;
}

// Pads the shorter side with components holding 0 so that both have the same count, as Absorb
// needs. Pattern "1" and address (1,2) become "1 0" and "1 2", which join to "1 0,2".
int32_t IndexedBlockAddressSet::AbsorbAddress(const ControlPointAddress& address) {
  IndexedBlockAddressSet single;
  if (single.SetFromAddress(address) != 0) return -1;
  const uint32_t n = single.GetNumComponents();
  if (components_.GetNumItems() < n) {
    IndexedBlockAddressSet copy(*this);
    while (copy.components_.GetNumItems() < n) {
      if (copy.components_.AppendItem(IndexRangeSet(int16_t(0))) != 0) return -1;
    }
    if (copy.Absorb(single) != 0) return -1;
    components_ = copy.components_;
    return 0;
  }
  while (single.components_.GetNumItems() < components_.GetNumItems()) {
    if (single.components_.AppendItem(IndexRangeSet(int16_t(0))) != 0) return -1;
  }
  // The roles are swapped: the temporary built from the address absorbs this pattern, which
  // therefore needs no copy and stays unchanged on failure.
  if (single.Absorb(*this) != 0) return -1;
  components_ = single.components_;
  return 0;
}

// A count word, then for each component a length word and 4 bytes per range. "1-5,7 *" takes 4 +
// (4 + 8) + (4 + 0) = 20 bytes. It has to agree with the layout Flatten writes.
uint32_t IndexedBlockAddressSet::FlattenedSize() const {
  uint64_t size = 4;
  for (uint32_t i = 0; i < components_.GetNumItems(); ++i) size += 4 + 4 * uint64_t(components_[i].GetNumRanges());
  return uint32_t(size);
}

// `buffer` must have room for FlattenedSize() bytes. A wildcard is written as length 0 with no
// ranges, which Unflatten reads back as an empty component.
void IndexedBlockAddressSet::Flatten(uint8_t* buffer) const {
  WriteLittle32(buffer, components_.GetNumItems());
  uint8_t* p = buffer + 4;
  for (uint32_t i = 0; i < components_.GetNumItems(); ++i) {
    const IndexRangeSet& set = components_[i];
    WriteLittle32(p, 4 * set.GetNumRanges());
    set.WritePackedRanges(p + 4);
    p += 4 + 4 * set.GetNumRanges();
  }
}

// Fewer than 4 bytes give a pattern without components and count as success. After a later failure
// the components read so far remain, and bytes following the last component are ignored.
int32_t IndexedBlockAddressSet::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  components_.RemoveAllItems();
  if (numBytes < 4) return 0;
  const uint32_t count = ReadLittle32(bytes);
  // An address has eight components: a claim of more is refused before anything is
  // reserved for it.
  if (count > kMax) return -1;
  if (components_.EnsureCapacity(count, true) != 0) return -1;
  uint32_t offset = 4;
  for (uint32_t i = 0; i < count; ++i) {
    // offset never exceeds numBytes, so the subtraction cannot wrap.
    if (numBytes - offset < 4) return -1;
    const uint32_t length = ReadLittle32(bytes + offset);
    offset += 4;
    // Compared with the bytes left over; offset + length could wrap for a huge length and pass. A
    // length that is not a multiple of 4 is turned down by SetFromPackedRanges.
    if (length > numBytes - offset) return -1;
    if (components_[i].SetFromPackedRanges(bytes + offset, length) != 0) return -1;
    DropEmptyRanges(components_[i]);
    offset += length;
  }
  return 0;
}

}  // namespace msgkit
