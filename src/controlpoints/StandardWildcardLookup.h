// StandardWildcardLookup.h — wildcard mappings narrowed by the project's index sets and the operator's selection.
#pragma once

#include "controlpoints/Config.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IWildcardLookup.h"
#include "controlpoints/IndexRangeSet.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// Which index set a category uses: the id of a project index set, or (id negative)
/// the fallback set itself.
struct IndexSetAssignment {
  int32_t indexSetId = -1;
  IndexRangeSet fallback;
};

/// Index-set assignments by category address.
using IndexSetAssignmentTable = Hashtable<ControlPointAddress, IndexSetAssignment>;

/// How the operator's selection takes part (GetSelectionMode).
constexpr int32_t kSelectionIgnored = 0;
constexpr int32_t kSelectionAlone = 1;
constexpr int32_t kSelectionWithinIndexSet = 2;
constexpr int32_t kSelectionPlusIndexSet = 3;

/// A wildcard lookup for a window where the operator works on a selection: the
/// configuration's mappings narrowed to the project's index sets and the current
/// selection. Holds no data; its owner answers the five questions below. Used by the
/// owner's thread. Every failure (logged when it is out of memory) gives no mapping.
class StandardWildcardLookup : public IWildcardLookup {
 public:
  ~StandardWildcardLookup() override = default;

  [[nodiscard]] Ref<IndexRangeSet> GetSingleMapping(const ControlPointAddress& dimension) const override;
  [[nodiscard]] Ref<DoubleMapping> GetDoubleMappings(const ControlPointAddress& dimension) const override;

  /// The configuration, or null.
  [[nodiscard]] virtual ConfigRef GetConfig() const = 0;
  /// kSelectionIgnored … kSelectionPlusIndexSet.
  [[nodiscard]] virtual int32_t GetSelectionMode() const = 0;
  /// The selected indices of a category, or null.
  [[nodiscard]] virtual Ref<IndexRangeSet> GetSelectedIndices(const ControlPointAddress& category) const = 0;
  /// The index-set assignments, or null; valid during the call that asked.
  [[nodiscard]] virtual const IndexSetAssignmentTable* GetIndexSetAssignments() const = 0;
  /// Copies the indices and the allowed indices of index set `id`: 0, or -1 when there
  /// is no such index set.
  [[nodiscard]] virtual int32_t GetIndexSet(int32_t id, IndexRangeSet& indices, IndexRangeSet& allowed) const = 0;

  /// The indices a category stands for under the selection mode, or null (no
  /// restriction); `allowed` receives the index set's allowed indices (emptied first).
  /// A null result after running out of memory sets `*failed` (when given).
  [[nodiscard]] Ref<IndexRangeSet> GetIndicesForCategory(const ControlPointAddress& category, IndexRangeSet& allowed,
                                                         bool* failed = nullptr) const;

 protected:
  StandardWildcardLookup() = default;
  StandardWildcardLookup(const StandardWildcardLookup&) = default;
  StandardWildcardLookup& operator=(const StandardWildcardLookup&) = default;
};

}  // namespace msgkit
