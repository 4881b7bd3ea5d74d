// MixerParameterEntryPacking.cpp — packing addresses of equal targets into few exact indexed-block entries.
#include "db/MixerParameterEntryPacking.h"

#include "controlpoints/AddressClassifier.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <memory>

namespace msgkit {

namespace {

// The first address a set yields, read from its component sets without iterating.
ControlPointAddress LeadingAddressOf(const IndexedBlockAddressSet& set) {
  // A component set that is empty, as in a wildcard, is skipped and keeps the address's default
  // there, so even such a pattern yields an address whose kind can be looked up.
  ControlPointAddress address;
  const Queue<IndexRangeSet>& components = set.GetComponents();
  for (uint32_t i = 0; i < components.GetNumItems() && i < ControlPointAddress::kNumComponents; ++i) {
    if (!components[i].IsEmpty()) address[i] = components[i].GetRanges()[0].GetFirst();
  }
  return address;
}

// Blocks a pattern cuts into: the product of its component sets' range counts.
uint64_t BlockCount(const IndexedBlockAddressSet& set) {
  // Range counts of 2, 1 and 3 give 6 blocks. Counts of 100 and 50 stop at 5000 without reading
  // further components, since PackEntryGroup only asks whether the limit of 4096 is passed.
  uint64_t count = 1;
  for (uint32_t i = 0; i < set.GetNumComponents(); ++i) {
    count *= set.GetComponents()[i].GetNumRanges();
    if (count > kMaxBlocksPerEntry) return count;  // never overflows: at most 2^12 x 2^32
  }
  return count;
}

// Pairs already tried that cannot merge, by dense position of the table keys.
class PairMatrix {
 public:
  // Without `wanted` (no dense keys) the matrix stays invalid.
  PairMatrix(uint32_t h, bool wanted) : h_(h) {
    if (!wanted) return;
    // Multiplied in 64 bits so that a large h cannot wrap and slip under the limit. 4096 sets need
    // 16777216 bytes, exactly the limit, and still get a matrix; 4097 sets do not.
    const uint64_t bytes = uint64_t(h) * h;
    if (bytes > kMaxPairMatrixBytes) {
      (void)WriteLogLine(kLogWarning, "MergeIndexedBlockSets: %lu sets need a %llu-byte pair matrix (limit %llu); "
                                      "merging neighbours only\n",
                         static_cast<unsigned long>(h), static_cast<unsigned long long>(bytes),
                         static_cast<unsigned long long>(kMaxPairMatrixBytes));
      return;
    }
    bytes_.reset(NewArray<uint8_t>(size_t(bytes)));
    if (!bytes_) MSGKIT_WARN_OUT_OF_MEMORY;
  }
  [[nodiscard]] bool IsValid() const { return bytes_ != nullptr; }
  // Row a is the absorbing set, column b the one to be absorbed. Without a matrix the answer is
  // false, so the neighbour passes simply try each pair again.
  [[nodiscard]] bool IsKnown(uint32_t a, uint32_t b) const { return bytes_ && bytes_[size_t(a) * h_ + b] != 0; }
  void Mark(uint32_t a, uint32_t b) {
    if (bytes_) bytes_[size_t(a) * h_ + b] = 1;
  }
  // Forgets only the failures of a as absorber. Marks where a was to be absorbed stay, because the
  // grown set tries the others again from its own row.
  void ClearRow(uint32_t a) {
    if (!bytes_) return;
    for (uint32_t b = 0; b < h_; ++b) bytes_[size_t(a) * h_ + b] = 0;
  }

 private:
  uint32_t h_;
  std::unique_ptr<uint8_t[]> bytes_;
};

// Dense positions 0..h-1 for the table's keys: the keys themselves when they already
// are 0..h-1 (as the packers make them), else their positions in table order.
class DenseKeys {
 public:
  explicit DenseKeys(const IndexedBlockMergeTable& table) : h_(table.GetNumItems()) {
    auto it = table.MakeIterator(kHashtableIteratorNoRegister);
    for (const uint32_t* key = it.NextKey(); key != nullptr; key = it.NextKey()) {
      // Table keys are distinct, so h keys all below h must be exactly 0..h-1 and can index the
      // matrix directly. Keys 0 and 2, left when a null block 1 was skipped, give h = 2, and 2 >=
      // 2 switches to positions 0 and 1.
      if (*key >= h_) identity_ = false;
    }
    if (identity_) return;
    uint32_t position = 0;
    auto again = table.MakeIterator(kHashtableIteratorNoRegister);
    for (const uint32_t* key = again.NextKey(); key != nullptr; key = again.NextKey()) {
      // Positions are fixed here and outlive later removals from the table. If one cannot be
      // stored, the matrix is not made at all, since the fallback position 0 would mix the marks
      // of different sets.
      if (positions_.PutValue(*key, position++) != 0) valid_ = false;
    }
  }
  [[nodiscard]] bool IsValid() const { return valid_; }
  [[nodiscard]] uint32_t Of(uint32_t key) const {
    if (identity_) return key;
    const uint32_t* position = positions_.GetValuePointer(key);
    return position != nullptr ? *position : 0;
  }

 private:
  uint32_t h_;
  bool identity_ = true;
  bool valid_ = true;
  Hashtable<uint32_t, uint32_t> positions_;
};

// p absorbs e (both present and non-null); false otherwise.
bool TryAbsorb(IndexedBlockMergeTable& table, uint32_t p, uint32_t e) {
  // On success e is still in the table. The caller must remove it, or its addresses would be named
  // twice.
  Ref<IndexedBlockAddressSet>* absorber = table.GetValuePointer(p);
  const Ref<IndexedBlockAddressSet>* absorbed = table.GetValuePointer(e);
  if (absorber == nullptr || absorbed == nullptr || !*absorber || !*absorbed) return false;
  return (*absorber)->AbsorbSet(**absorbed) == 0;
}

}  // namespace

int32_t FitComponentCount(IndexedBlockAddressSet& set) {
  const int32_t n = ClassifyControlPointAddress(LeadingAddressOf(set), nullptr);
  if (n < 0) return 0;
  Queue<IndexRangeSet>& components = set.GetComponents();
  // For a kind of two components, {5} becomes {5},{0} and {5},{0},{0} loses its last set, while
  // {5},{0},{3} keeps all three.
  while (components.GetNumItems() < uint32_t(n)) {
    if (components.AppendItem(IndexRangeSet(int16_t(0))) != 0) return -1;
  }
  // Only sets of the single index 0 go: they add nothing to the addresses, whereas
  // dropping any other would rename them.
  const IndexRangeSet zero(int16_t(0));
  while (components.GetNumItems() > uint32_t(n) && components.Tail() == zero) (void)components.DropTailItem();
  return 0;
}

void MergeIndexedBlockSets(IndexedBlockMergeTable& table) {
  // Taken once: the matrix keeps this row length while the table shrinks, so positions stay valid
  // to the end.
  const uint32_t h = table.GetNumItems();
  if (h < 2) return;
  const DenseKeys dense(table);
  PairMatrix matrix(h, dense.IsValid());

  // Neighbour passes catch the common case, sorted adjacent blocks, cheaply.
  bool merged = true;
  // After a merge p stays on the absorber, so a whole run of neighbours can collapse in one pass.
  // A grown set may now fit the neighbour before it, hence another pass after any merge. Each
  // repeat has cost the table an entry, so the loop ends.
  while (merged) {
    merged = false;
    auto it = table.MakeIterator();
    bool havePrevious = false;
    uint32_t p = 0;
    for (const uint32_t* key = it.NextKey(); key != nullptr; key = it.NextKey()) {
      // Copied, because the key pointer leads into an entry that RemoveEntry may take away.
      const uint32_t e = *key;
      if (!havePrevious) {
        p = e;
        havePrevious = true;
        continue;
      }
      if (!matrix.IsKnown(dense.Of(p), dense.Of(e)) && TryAbsorb(table, p, e)) {
        (void)table.RemoveEntry(e);  // present: just visited
        matrix.ClearRow(dense.Of(p));
        merged = true;
        continue;
      }
      // This failure also spares the all-pairs passes below the same attempt.
      matrix.Mark(dense.Of(p), dense.Of(e));
      p = e;
    }
  }
  if (!matrix.IsValid()) return;

  // All pairs, skipping those known not to merge; a grown set retries its row.
  merged = true;
  // Clearing a row in mid-scan does not bring back the partners already passed; they get their
  // retry in the next outer pass, which `merged` forces.
  while (merged) {
    merged = false;
    auto outer = table.MakeIterator();
    for (const uint32_t* aKey = outer.NextKey(); aKey != nullptr; aKey = outer.NextKey()) {
      const uint32_t a = *aKey;
      auto inner = table.MakeIterator();
      for (const uint32_t* bKey = inner.NextKey(); bKey != nullptr; bKey = inner.NextKey()) {
        const uint32_t b = *bKey;
        if (matrix.IsKnown(dense.Of(a), dense.Of(b))) continue;
        // The a == b test must come first: a set that absorbed itself would then be removed and
        // its addresses lost. Marking the diagonal skips it until the row is cleared again.
        if (a == b || !TryAbsorb(table, a, b)) {
          matrix.Mark(dense.Of(a), dense.Of(b));
          continue;
        }
        (void)table.RemoveEntry(b);  // present: just visited; the iterators step past it
        matrix.ClearRow(dense.Of(a));
        merged = true;
      }
    }
  }
}

// CreateEntriesFromBlocks for one run of blocks.
int32_t CreateEntriesFromBlockRun(MixerParameterEntryQueue& output, Queue<BlockAddressSetRef>& blocks,
                                  const MixerParameterTarget& target) {
  Queue<BlockAddressSetRef> merged;
  if (CompactBlockQueue<>(blocks, merged, false, false) != 0) return -1;
  IndexedBlockMergeTable sets;
  if (sets.GrowTable(merged.GetNumItems()) != 0) return -1;
  for (uint32_t i = 0; i < merged.GetNumItems(); ++i) {
    // A skipped null leaves a gap in the keys, which DenseKeys closes when the sets are merged.
    if (!merged[i]) continue;
    Ref<IndexedBlockAddressSet> set(NewObject<IndexedBlockAddressSet>());
    if (!set) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    // Fitting comes before merging because only sets with the same component count can absorb each
    // other.
    if (set->SetFromBlock(*merged[i]) != 0 || FitComponentCount(*set) != 0) return -1;
    if (sets.PutValue(i, set) != 0) return -1;
  }
  MergeIndexedBlockSets(sets);
  // Nothing is removed in this loop, so the iterator need not be registered with the table as
  // those of the merge are.
  auto it = sets.MakeIterator(kHashtableIteratorNoRegister);
  for (Ref<IndexedBlockAddressSet>* set = it.NextValue(); set != nullptr; set = it.NextValue()) {
    // A block may span neighbouring name codes (Input and Output); entries hold one name each.
    Queue<IndexedBlockAddressSet> pieces;
    if ((*set)->SplitByNames(pieces) != 0) return -1;
    for (uint32_t k = 0; k < pieces.GetNumItems(); ++k) {
      MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
      if (!entry) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return -1;
      }
      entry->GetTarget() = target;
      if (entry->SetAddresses(pieces[k]) != 0 || output.AppendItem(entry) != 0) return -1;
    }
  }
  return 0;
}

int32_t CreateEntriesFromBlocks(MixerParameterEntryQueue& output, Queue<BlockAddressSetRef>& blocks,
                                const MixerParameterTarget& target) {
  if (blocks.GetNumItems() <= kMaxBlocksPerMerge) {
    return blocks.IsEmpty() ? 0 : CreateEntriesFromBlockRun(output, blocks, target);
  }
  // 2500 blocks make three runs, starting at 0, 1024 and 2048. Sets of different runs are not
  // merged with each other, even where they would fit.
  for (uint32_t start = 0; start < blocks.GetNumItems(); start += kMaxBlocksPerMerge) {
    Queue<BlockAddressSetRef> run;
    if (run.AddTailRange(blocks, start, kMaxBlocksPerMerge) != 0) return -1;
    if (CreateEntriesFromBlockRun(output, run, target) != 0) return -1;
  }
  return 0;
}

int32_t PackEntryGroup(const MixerParameterEntryQueue& group, MixerParameterEntryQueue& output) {
  if (group.IsEmpty()) return 0;
  Queue<BlockAddressSetRef> blocks;
  for (uint32_t i = 0; i < group.GetNumItems(); ++i) {
    // Entries skipped here do not reach the output, so a caller that wants to keep wildcard
    // entries must carry them over itself.
    if (!group[i] || group[i]->NamesNoAddress()) continue;
    if (BlockCount(group[i]->GetAddresses()) > kMaxBlocksPerEntry) {
      // The same entry object is appended, with its own target, and lands ahead of the packed
      // entries, which follow after the loop.
      if (output.AppendItem(group[i]) != 0) return -1;
      continue;
    }
    Queue<BlockAddressSet> pieces;
    if (group[i]->GetAddresses().GetBlockAddressSets(pieces) != 0) return -1;
    for (uint32_t k = 0; k < pieces.GetNumItems(); ++k) {
      BlockAddressSetRef block(NewObject<BlockAddressSet>(pieces[k]));
      if (!block) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return -1;
      }
      if (blocks.AppendItem(block) != 0) return -1;
    }
  }
  return CreateEntriesFromBlocks(output, blocks, group[0]->GetTarget());
}

int32_t CompareAddressAndTargetPointers(const AddressAndTargetPointers* a, const AddressAndTargetPointers* b,
                                        void*) {
  // The target decides first so that all addresses of one target become neighbours, which the
  // single pass in PackTargetTable relies on.
  const int32_t byTarget = MixerParameterTarget::Compare(*a->target, *b->target);
  if (byTarget != 0) return byTarget;
  return ControlPointAddress::CompareWithinKind(*a->address, *b->address);
}

int32_t PackTargetTable(const MixerParameterTargetTable& table, MixerParameterEntryQueue& output) {
  if (table.IsEmpty()) return 0;
  // Holds pointers into the table, so sorting moves no targets; the table must stay unchanged
  // until the last run is written.
  Queue<AddressAndTargetPointers> pairs;
  if (pairs.EnsureCapacity(table.GetNumItems()) != 0) return -1;
  auto it = table.MakeIterator(kHashtableIteratorNoRegister);
  const ControlPointAddress* address = nullptr;
  MixerParameterTarget* target = nullptr;
  while (it.GetNextKeyAndValue(address, target) == 0) {
    if (pairs.AppendItem(AddressAndTargetPointers{address, target}) != 0) return -1;
  }
  pairs.SortRange(CompareAddressAndTargetPointers);

  // Sorted by target and then address, each run of one target grows blocks in one pass.
  Queue<BlockAddressSetRef> blocks;
  const MixerParameterTarget* current = nullptr;
  for (uint32_t i = 0; i < pairs.GetNumItems(); ++i) {
    const AddressAndTargetPointers& pair = pairs[i];
    // Compared by value, so separate records with equal contents share a run. hasValue is not
    // compared: the run takes it from its first pair.
    if (current != nullptr && *pair.target != *current) {
      if (CreateEntriesFromBlocks(output, blocks, *current) != 0) return -1;
      // CreateEntriesFromBlocks leaves its input filled. Without this the next target's entries
      // would name these addresses too.
      blocks.RemoveAllItems();
      current = nullptr;
    }
    if (current == nullptr) current = pair.target;  // all five fields, hasValue included
    const BlockAddressSet single(*pair.address);
    // Only the newest block is tried, which the address order makes worthwhile; other merges are
    // left to CreateEntriesFromBlocks.
    if (!blocks.IsEmpty() && blocks.Tail()->MergeWith(single, false) == 0) continue;
    BlockAddressSetRef block(NewObject<BlockAddressSet>(single));
    if (!block) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    if (blocks.AppendItem(block) != 0) return -1;
  }
  // The loop writes a run only when the target changes, so the last one is still pending here.
  // Targets A, A, B write A at the third pair and B here.
  return current != nullptr ? CreateEntriesFromBlocks(output, blocks, *current) : 0;
}

}  // namespace msgkit
