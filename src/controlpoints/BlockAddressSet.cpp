// BlockAddressSet.cpp — block size, iteration, byte form, merging, compaction and splitting.
#include "controlpoints/BlockAddressSet.h"

#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/ObjectPool.h"

#include <cstdio>

namespace msgkit {

namespace {

constexpr uint32_t kN = ControlPointAddress::kNumComponents;

int16_t Min(int16_t a, int16_t b) { return a < b ? a : b; }
int16_t Max(int16_t a, int16_t b) { return a > b ? a : b; }

// Counts the values from one corner to the other in component i, both ends included and in either
// direction: 3 to 7 and 7 to 3 both give 5. The subtraction is done in 32 bits because -32768 to
// 32767 spans 65536 values. The result is at least 1, so it is usable as a divisor.
uint64_t Span(const ControlPointAddress& a, const ControlPointAddress& b, uint32_t i) {
  const int32_t difference = int32_t(a[i]) - int32_t(b[i]);
  return uint64_t(difference < 0 ? -difference : difference) + 1;
}

/// Walks a block like an odometer whose last differing component turns fastest, each
/// component running from corner 0's value towards corner 1's. Pooled (100 kept).
class BlockAddressSetIteratorImplementation final : public IControlPointAddressSetIteratorImplementation {
 public:
  // Sets every field, as a recycled iterator still holds the corners of its last walk. With no
  // differing positions level_ becomes -1, and the walk ends after corner 0.
  void Start(const ControlPointAddress& start, const ControlPointAddress& end, const uint8_t* positions,
             uint32_t numPositions) {
    start_ = start;
    end_ = end;
    current_ = start;
    numPositions_ = numPositions;
    for (uint32_t k = 0; k < numPositions; ++k) positions_[k] = positions[k];
    level_ = int32_t(numPositions) - 1;
    first_ = true;
  }

  [[nodiscard]] AddressIteratorRef Clone() const override;

  // The returned pointer refers to current_, which the next call overwrites, so copy the address
  // to keep it. Corners 1 1 and 2 3 give 1 1, 1 2, 1 3, 2 1, 2 2, 2 3, then null.
  [[nodiscard]] const ControlPointAddress* GetNextAddress() override {
    if (first_) {
      first_ = false;
      return &current_;  // corner 0 comes first, also for a block of one address
    }
    if (level_ < 0) return nullptr;
    uint32_t p = positions_[level_];
    if (current_[p] == end_[p]) {
      // This component has run its course: carry into the nearest shallower one that
      // has not, and restart every deeper one.
      while (level_ >= 0 && current_[positions_[level_]] == end_[positions_[level_]]) --level_;
      // Every component is at its end. level_ stays at -1, so later calls return null too.
      if (level_ < 0) return nullptr;
      // From 1 3 in the walk above, level_ has dropped to 0: component 1 restarts at 1, component
      // 0 steps to 2, and level_ returns to the deepest position.
      for (uint32_t k = uint32_t(level_) + 1; k < numPositions_; ++k) current_[positions_[k]] = start_[positions_[k]];
      p = positions_[level_];
      level_ = int32_t(numPositions_) - 1;
    }
    // Listed positions differ between the corners, so there is always a direction: 3 to 1 runs 3,
    // 2, 1. The step cannot leave the 16-bit range because a component at its end value is never
    // stepped.
    current_[p] = int16_t(current_[p] + (start_[p] < end_[p] ? 1 : -1));
    return &current_;
  }

 private:
  friend void ResetBlockIterator(BlockAddressSetIteratorImplementation* iterator, void*);

  ControlPointAddress start_;
  ControlPointAddress end_;
  ControlPointAddress current_;
  // The component positions in which the corners differ, ascending (at most eight, so
  // they live inline instead of in a growable queue).
  uint8_t positions_[kN] = {};
  uint32_t numPositions_ = 0;
  // Index into positions_ of the component to step next; -1 means there is nothing left to step.
  int32_t level_ = -1;
  bool first_ = false;
};

// Makes an idle iterator return null until Start runs; the stale corners may stay because Start
// replaces them.
void ResetBlockIterator(BlockAddressSetIteratorImplementation* iterator, void*) {
  iterator->level_ = -1;
  iterator->first_ = false;
}

ObjectPool<BlockAddressSetIteratorImplementation>& BlockIteratorPool() {
  static ThreadCachedObjectPool<BlockAddressSetIteratorImplementation> pool(100, ResetBlockIterator);
  return pool;
}

// Copies the state in mid-walk, first_ included, so the clone goes on from the same address and
// then advances independently.
AddressIteratorRef BlockAddressSetIteratorImplementation::Clone() const {
  Ref<BlockAddressSetIteratorImplementation> copy(BlockIteratorPool().ObtainObject());
  if (!copy) return AddressIteratorRef();  // the pool has logged
  copy->start_ = start_;
  copy->end_ = end_;
  copy->current_ = current_;
  for (uint32_t k = 0; k < kN; ++k) copy->positions_[k] = positions_[k];
  copy->numPositions_ = numPositions_;
  copy->level_ = level_;
  copy->first_ = first_;
  return copy;
}

// The generic address-list form of one or two corners.
uint32_t CornerFormSize(const ControlPointAddress& a, const ControlPointAddress& b) {
  uint32_t size = 4 + GetAddressFlattenedSize(a);
  // Equal corners are stored once. Flatten makes the same comparison, and the two must agree or
  // the buffer size would be wrong.
  if (!(a == b)) size += GetAddressFlattenedSize(b);
  return size;
}

}  // namespace

BlockAddressSet& BlockAddressSet::operator=(const BlockAddressSet& other) {
  corner0_ = other.corner0_;
  corner1_ = other.corner1_;
  valueTag_ = other.valueTag_;
  return *this;
}

// Multiplies the spans and saturates at UINT64_MAX. With four full-range components, the product
// after three is 2^48, which exceeds UINT64_MAX / 65536 = 2^48 - 1, so the fourth is not
// multiplied in.
uint64_t BlockAddressSet::GetSize64() const {
  uint64_t product = 1;
  for (uint32_t i = 0; i < kN; ++i) {
    const uint64_t span = Span(corner0_, corner1_, i);
    if (product > UINT64_MAX / span) return UINT64_MAX;
    product *= span;
  }
  return product;
}

// A block holds at least one address, so 0 can only mean that the count does not fit in 32 bits.
uint32_t BlockAddressSet::GetSize() const {
  const uint64_t size = GetSize64();
  return size > UINT32_MAX ? 0 : uint32_t(size);
}

// Resets the components but keeps both corner flags and the value tag. A cleared block still
// counts as one address.
void BlockAddressSet::Clear() {
  const uint8_t flag0 = corner0_.GetFlag();
  const uint8_t flag1 = corner1_.GetFlag();
  corner0_ = ControlPointAddress();
  corner1_ = ControlPointAddress();
  corner0_.SetFlag(flag0);
  corner1_.SetFlag(flag1);
}

void BlockAddressSet::PrintToStream() const {
  std::printf("BlockAddressSet:  corner[0] is: ");
  corner0_.PrintToStream();
  std::printf("                  corner[1] is: ");
  corner1_.PrintToStream();
}

// The iterator gets its own copies of the corners, so changing this block later does not disturb a
// running walk.
AddressIteratorRef BlockAddressSet::CreateIteratorImplementation() const {
  Ref<BlockAddressSetIteratorImplementation> iterator(BlockIteratorPool().ObtainObject());
  if (!iterator) return AddressIteratorRef();  // the pool has logged
  uint8_t positions[kN];
  uint32_t numPositions = 0;
  for (uint32_t i = 0; i < kN; ++i) {
    if (corner0_[i] != corner1_[i]) positions[numPositions++] = uint8_t(i);
  }
  iterator->Start(corner0_, corner1_, positions, numPositions);
  return iterator;
}

void BlockAddressSet::ExpandToInclude(const BlockAddressSet& other) {
  for (uint32_t i = 0; i < kN; ++i) {
    // Both bounds are computed before either corner is written, since each reads both corners. The
    // result has its low values in corner 0, so a block that ran downwards now iterates upwards: 5
    // to 3 expanded by 7 to 4 becomes 3 to 7.
    const int16_t low = Min(Min(corner0_[i], corner1_[i]), Min(other.corner0_[i], other.corner1_[i]));
    const int16_t high = Max(Max(corner0_[i], corner1_[i]), Max(other.corner0_[i], other.corner1_[i]));
    corner0_[i] = low;
    corner1_[i] = high;
  }
}

// Blocks overlap only if their ranges overlap in every component; one separated component is
// enough to refuse.
bool BlockAddressSet::Intersects(const BlockAddressSet& other) const {
  for (uint32_t i = 0; i < kN; ++i) {
    const int16_t low = Max(Min(corner0_[i], corner1_[i]), Min(other.corner0_[i], other.corner1_[i]));
    const int16_t high = Min(Max(corner0_[i], corner1_[i]), Max(other.corner0_[i], other.corner1_[i]));
    if (low > high) return false;
  }
  return true;
}

int32_t BlockAddressSet::IntersectWith(const BlockAddressSet& other) {
  // Checked over all components first, so a refusal leaves this block unchanged.
  if (!Intersects(other)) return -1;
  for (uint32_t i = 0; i < kN; ++i) {
    const int16_t low = Max(Min(corner0_[i], corner1_[i]), Min(other.corner0_[i], other.corner1_[i]));
    const int16_t high = Min(Max(corner0_[i], corner1_[i]), Max(other.corner0_[i], other.corner1_[i]));
    corner0_[i] = low;
    corner1_[i] = high;
  }
  return 0;
}

// Merges only when the union is itself a block, judged by counting: both sizes minus the overlap
// must equal the bounding size. Ranges 1 to 4 and 3 to 6 give 4 + 4 - 2 = 6 and merge. Squares
// 1..3 by 1..3 and 2..4 by 2..4 give 9 + 9 - 4 = 14 against 16 and do not. Every refusal leaves
// this block unchanged.
int32_t BlockAddressSet::MergeWith(const BlockAddressSet& other, bool orderedOnly) {
  BlockAddressSet bounding(*this);
  bounding.ExpandToInclude(other);
  const uint64_t b = bounding.GetSize64();
  if (b > UINT32_MAX) return -1;  // an overflowing block never merges
  const uint64_t s1 = GetSize64();
  const uint64_t s2 = other.GetSize64();
  // Neither size exceeds b, which fits in 32 bits, so the sum cannot wrap.
  if (s1 + s2 < b) return -1;
  uint64_t e = 0;
  BlockAddressSet overlap(*this);
  if (overlap.IntersectWith(other) == 0) e = overlap.GetSize64();
  // The two fill their bounding block exactly, without a gap.
  if (s1 + s2 - e != b) return -1;
  if (orderedOnly) {
    uint32_t i = 0;
    for (; i < kN; ++i) {
      const bool sameRange = Min(corner0_[i], corner1_[i]) == Min(other.corner0_[i], other.corner1_[i]) &&
                             Max(corner0_[i], corner1_[i]) == Max(other.corner0_[i], other.corner1_[i]);
      if (!sameRange) break;
      // Joining 1..2 3 with 1..2 4 would change the order from 1 3, 2 3, 1 4, 2 4 to 1 3, 1 4, 2
      // 3, 2 4.
      if (corner0_[i] != corner1_[i]) return -1;  // a shared range of several values decides nothing
    }
    if (i == kN) return -1;  // the same block twice
    // The first differing component decides: 1..4 may absorb 5..6, but 5..6 may not absorb 1..4.
    if (other.corner1_[i] < corner0_[i]) return -1;
  }
  // Only the corners change; this block keeps its own value tag and the other's is not carried
  // over.
  corner0_ = bounding.corner0_;
  corner1_ = bounding.corner1_;
  return 0;
}

uint32_t BlockAddressSet::FlattenedSize() const { return CornerFormSize(corner0_, corner1_); }

void BlockAddressSet::Flatten(uint8_t* buffer) const {
  const bool single = corner0_ == corner1_;
  WriteLittle32(buffer, single ? 1 : 2);
  uint8_t* p = buffer + 4;
  p += FlattenAddress(corner0_, p);
  if (!single) (void)FlattenAddress(corner1_, p);
}

int32_t BlockAddressSet::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  Queue<ControlPointAddress> decoded;
  // Decoding goes to a local queue, so bytes that are refused leave the corners as they were.
  if (UnflattenAddressList(decoded, bytes, numBytes) != 0) return -1;
  const uint32_t count = decoded.GetNumItems();
  corner0_ = count > 0 ? decoded[0] : ControlPointAddress();
  // Must follow the assignment of corner 0, which a one-address list uses for both corners.
  // Entries past the second are ignored.
  corner1_ = count > 1 ? decoded[1] : corner0_;
  return 0;
}

namespace internal {

// Appends the source blocks to the destination, merging in two passes: sorted neighbours first,
// then all pairs within a name prefix. It sorts the source in place, and merging grows the
// referenced blocks themselves, so other holders of those references see the change.
int32_t CompactBlockQueue(Queue<BlockAddressSetRef>& source, Queue<BlockAddressSetRef>& destination,
                          bool sameValueOnly, bool orderedOnly, BlockValuesEqual valuesEqual) {
  if (source.HasItems()) {
    const uint32_t base = destination.GetNumItems();
    if (destination.EnsureCapacity(base + source.GetNumItems()) != 0) return -1;
    source.SortRange([](const BlockAddressSetRef* a, const BlockAddressSetRef* b, void*) {
      if (!*a || !*b) return *a ? -1 : (*b ? 1 : 0);  // empty references last
      return ControlPointAddress::CompareWithinKind((*a)->GetCorner0(), (*b)->GetCorner0());
    });
    for (uint32_t k = 0; k < source.GetNumItems(); ++k) {
      const BlockAddressSetRef& q = source[k];
      if (!q) continue;
      if (destination.GetNumItems() > base) {
        BlockAddressSetRef& p = destination.Tail();
        // Compares the tags themselves; the second pass asks valuesEqual, so differing tags with
        // equal values can still join there.
        const bool sameTag = !sameValueOnly || p->GetValueTag() == q->GetValueTag();
        if (sameTag && p->MergeWith(*q, orderedOnly) == 0) continue;
      }
      if (destination.AppendItem(q) != 0) return -1;
    }
    // Merging neighbours in sorted order misses blocks that meet only across others
    // of their kind: retry every pair within each run of one name prefix.
    uint32_t runStart = base;
    while (runStart < destination.GetNumItems()) {
      uint32_t runEnd = runStart + 1;
      // No null check is needed: references from runStart on are still filled, as only runs
      // already handled have holes.
      while (runEnd < destination.GetNumItems() &&
             ControlPointAddress::HasSameNamePrefix(destination[runEnd - 1]->GetCorner0(),
                                                    destination[runEnd]->GetCorner0())) {
        ++runEnd;
      }
      bool merged = true;
      // A grown block may now fit one that was refused before, so passes repeat until one merges
      // nothing. Each merge empties a reference, which bounds the repeats.
      while (merged) {
        merged = false;
        for (uint32_t i = runStart; i < runEnd; ++i) {
          // Both orders of a pair are tried, because with orderedOnly the outcome depends on which
          // block absorbs the other.
          for (uint32_t j = runStart; j < runEnd; ++j) {
            BlockAddressSetRef& p = destination[i];
            BlockAddressSetRef& q = destination[j];
            if (i == j || !p || !q) continue;
            if (sameValueOnly && !valuesEqual(p->GetValueTag(), q->GetValueTag())) continue;
            if (p->MergeWith(*q, orderedOnly) != 0) continue;
            // Leaves a hole instead of removing the entry, so i, j and runEnd stay valid.
            q.ReleaseItem();
            merged = true;
          }
        }
      }
      runStart = runEnd;
    }
  }
  // Drop the merged-away (empty) references, keeping the order.
  uint32_t kept = 0;
  for (uint32_t k = 0; k < destination.GetNumItems(); ++k) {
    if (destination[k]) {
      if (kept != k) destination[kept] = destination[k];
      ++kept;
    }
  }
  while (destination.GetNumItems() > kept) (void)destination.DropTailItem();
  return 0;
}

}  // namespace internal

// Cuts a block into one block per name prefix, each with the full range of the remaining
// components. With two prefix components, corners 1 2 0 and 1 4 9 give 1 2, 1 3 and 1 4, each with
// 0 to 9.
int32_t SplitBlockByNamePrefix(const BlockAddressSet& block, Queue<BlockAddressSet>& out) {
  const ControlPointAddress& c0 = block.GetCorner0();
  const ControlPointAddress& c1 = block.GetCorner1();
  if (ControlPointAddress::HasSameNamePrefix(c0, c1)) return out.AppendItem(BlockAddressSet(block));
  const uint32_t prefixLength = c0.GetNamePrefixLength();
  if (prefixLength != c1.GetNamePrefixLength()) return -1;
  ControlPointAddress prefix0(c0), prefix1(c1);
  // With the remaining components zeroed in both corners, the walk visits each prefix once.
  for (uint32_t i = prefixLength; i < kN; ++i) prefix0[i] = prefix1[i] = 0;
  const BlockAddressSet prefixBlock(prefix0, prefix1);
  AddressIteratorRef iterator;
  if (prefixBlock.GetIterator(iterator) != 0) return -1;
  const uint32_t d = prefixBlock.GetSize();
  if (out.EnsureCapacity(d, true) != 0) return -1;
  for (uint32_t k = 0; k < d; ++k) {
    const ControlPointAddress* a = iterator->GetNextAddress();
    if (a == nullptr) return -1;
    // Copies are needed since the iterator reuses the address it returned.
    ControlPointAddress low(*a), high(*a);
    for (uint32_t i = prefixLength; i < kN; ++i) {
      low[i] = c0[i];
      high[i] = c1[i];
    }
    out[k] = BlockAddressSet(low, high);
  }
  return 0;
}

}  // namespace msgkit
