// MixerParameterEntryPacking.h — expanding mixer-settings entries to one target per address and packing them back.
#pragma once

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "db/MixerParameterAddressesEntry.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// One target per concrete address, in insertion order.
using MixerParameterTargetTable = Hashtable<ControlPointAddress, MixerParameterTarget>;
/// Running number -> indexed block set, in insertion order: the sets being merged.
using IndexedBlockMergeTable = Hashtable<uint32_t, Ref<IndexedBlockAddressSet>>;
using MixerParameterEntryQueue = Queue<MixerParameterAddressesEntryRef>;

/// A sortable view of one entry of a target table; valid while the table is unchanged.
struct AddressAndTargetPointers {
  const ControlPointAddress* address = nullptr;
  const MixerParameterTarget* target = nullptr;
};

/// Target tables never hold more addresses than this: a project file can name far more
/// control points in a few bytes than any mixer has, and expanding them is refused.
constexpr uint32_t kMaxTargetTableAddresses = 1048576;
/// Blocks are merged in runs of at most this many: the block merge retries every pair
/// of a run, so a scattered table of a million addresses would otherwise never finish.
/// Each run is packed exactly; only the count of entries may then exceed the fewest.
constexpr uint32_t kMaxBlocksPerMerge = 1024;
/// An entry whose pattern cuts into more blocks than this is packed as it stands.
constexpr uint64_t kMaxBlocksPerEntry = 4096;
/// The pair matrix of MergeIndexedBlockSets takes h × h bytes for h sets; above this
/// the all-pairs passes are skipped (the sets still name the same addresses).
constexpr uint64_t kMaxPairMatrixBytes = 16u * 1024 * 1024;

/// Pads `set` with {0} component sets up to the component count of its first address's
/// kind, and drops trailing component sets beyond it that hold only 0 (so the addresses
/// stay the same; a surplus set holding other indices is kept). A kind the classifier
/// does not know leaves the set as it is. 0, or -1 on out of memory.
[[nodiscard]] int32_t FitComponentCount(IndexedBlockAddressSet& set);

/// Merges the sets of `table` pairwise (AbsorbSet: exact unions of sets with the same
/// component count) until no two merge: neighbour passes in table order, then
/// all-pairs passes that skip pairs already known not to merge (an h × h byte matrix,
/// a row cleared when its set grows). A merged set keeps the key and place of the set
/// that absorbed the other. Without room for the matrix (out of memory, logged, or
/// above kMaxPairMatrixBytes) only the neighbour passes run. Exact for disjoint sets.
void MergeIndexedBlockSets(IndexedBlockMergeTable& table);

/// Turns `blocks` (disjoint) into entries of `target` appended to `output`: the blocks
/// merged (CompactBlockQueue, in runs of kMaxBlocksPerMerge), each made an indexed
/// block set fitted to its kind, the sets merged (MergeIndexedBlockSets) and split
/// into one name per name component. -1 on out of memory (entries appended so far stay).
[[nodiscard]] int32_t CreateEntriesFromBlocks(MixerParameterEntryQueue& output, Queue<BlockAddressSetRef>& blocks,
                                              const MixerParameterTarget& target);

/// Appends to `output` entries naming exactly the addresses of `group`'s entries (which
/// must be disjoint and name concrete addresses), each with a copy of the first entry's
/// target; an entry of more than kMaxBlocksPerEntry blocks is appended as it stands.
/// -1 on out of memory.
[[nodiscard]] int32_t PackEntryGroup(const MixerParameterEntryQueue& group, MixerParameterEntryQueue& output);

/// Appends to `output` the fewest entries this packing finds for `table`: pairs sorted
/// by target and address, runs of one target cut into blocks (CreateEntriesFromBlocks).
/// Every (address, target) pair of the table is named once. -1 on out of memory.
[[nodiscard]] int32_t PackTargetTable(const MixerParameterTargetTable& table, MixerParameterEntryQueue& output);

/// Sort order of pairs: the target order, then CompareWithinKind of the addresses.
[[nodiscard]] int32_t CompareAddressAndTargetPointers(const AddressAndTargetPointers* a,
                                                      const AddressAndTargetPointers* b, void* cookie);

}  // namespace msgkit
