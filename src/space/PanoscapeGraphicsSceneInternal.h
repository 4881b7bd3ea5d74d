// PanoscapeGraphicsSceneInternal.h — helpers that the Panoscape scene's source files share.
#pragma once

#include "db/OrvTriset.h"

#include <algorithm>
#include <cstdint>

namespace msgkit::scene_internal {

/// The links table's key: the source node id in the high half, the link id in the low.
inline int64_t LinkKey(int32_t sourceId, int32_t linkId) { return (int64_t(sourceId) << 32) | uint32_t(linkId); }

/// True when both trisets join the same three nodes, in any order.
inline bool SameNodeSet(const OrvTriset& a, const OrvTriset& b) {
  int32_t x[3] = {a.GetNodeID(0), a.GetNodeID(1), a.GetNodeID(2)};
  int32_t y[3] = {b.GetNodeID(0), b.GetNodeID(1), b.GetNodeID(2)};
  std::sort(x, x + 3);
  std::sort(y, y + 3);
  return std::equal(x, x + 3, y);
}

}  // namespace msgkit::scene_internal
