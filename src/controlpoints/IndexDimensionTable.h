// IndexDimensionTable.h — what each wildcard of an address pattern counts, and the index categories.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// From a pattern (name components as single codes, "*" for each index component, no
/// leading modifier) to the dimension address of each wildcard in component order: the
/// short address naming what the index counts (Input, Aux, Input Dynamics …). A list
/// may be shorter than the pattern's wildcards, or empty.
using IndexDimensionTable = Hashtable<IndexedBlockAddressSet, Queue<ControlPointAddress>>;

/// Marks a wildcard in the pattern arrays of AddIndexDimensionEntry.
constexpr int16_t kIndexDimensionWildcard = -6666;
/// Stands for the kind code in pattern arrays and dimension addresses.
constexpr int16_t kIndexDimensionKind = -1;
/// Patterns of the process-wide table.
constexpr uint32_t kNumIndexDimensionPatterns = 191;
/// Addresses of the index category list.
constexpr uint32_t kNumIndexCategories = 24;

/// The process-wide table: built on first use (any thread; the first caller builds it
/// under a lock), then never changed, its entries in ascending byte order of the
/// patterns' one-based texts under the frame's names (Ambra Channel Attenuation * *
/// first). A build that runs out of memory (logged) leaves the table empty, and the
/// next call tries again.
[[nodiscard]] const IndexDimensionTable& GetIndexDimensionTable();

/// Puts one entry into `table`, replacing an equal pattern. The pattern has as many
/// components as the longer of `low` and `high` up to its last non-zero one: a
/// kIndexDimensionWildcard in either array is "*", kIndexDimensionKind is `kind`, and
/// other components are the range between the two arrays' values; then index
/// components become "*" and a leading modifier is dropped. Each dimension address
/// (kIndexDimensionKind replaced by `kind`) is listed when its first component is not
/// 0; `second` may be null. -1 on out of memory.
[[nodiscard]] int32_t AddIndexDimensionEntry(IndexDimensionTable& table, const int16_t (&low)[8],
                                             const int16_t (&high)[8], const ControlPointAddress& first,
                                             int16_t kind, const ControlPointAddress* second);
/// AddIndexDimensionEntry(pattern, pattern, …) for each of `kinds`, last kind first.
[[nodiscard]] int32_t AddIndexDimensionEntries(IndexDimensionTable& table, const int16_t (&pattern)[8],
                                               const int16_t* kinds, uint32_t numKinds,
                                               const ControlPointAddress& first, const ControlPointAddress* second);

/// The 24 dimensions an index set can range over (Input, Output, Aux … PageGroup), in
/// menu order. Built on first use like the table; empty after out of memory.
[[nodiscard]] const Queue<ControlPointAddress>& GetIndexCategoryList();

}  // namespace msgkit
