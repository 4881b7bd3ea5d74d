// MapItemKind.cpp — the kinds of the items a Panoscape scene holds.
#include "space/MapItemKind.h"

#include "space/OrvBusPositionItem.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvSpacePicItem.h"
#include "space/OrvTrajectoryNodeItem.h"
#include "space/OrvTrisetItem.h"

namespace msgkit {

// Finds the kind of an item by trying casts to the item classes in turn, where the first match
// wins. Trisets and pictures also depend on their state, so the kind of one item can change and
// should be asked for again, not kept.
MapItemKind GetItemKind(const QGraphicsItem* item) {
  if (item == nullptr) return MapItemKind::kOther;
  if (dynamic_cast<const OrvSpaceNodeItem*>(item) != nullptr) return MapItemKind::kSpaceNode;
  if (dynamic_cast<const OrvTrajectoryNodeItem*>(item) != nullptr) return MapItemKind::kTrajectoryNode;
  // Must come before the OrvTrisetItem test, so that a highlight is not taken for a triset of the
  // map.
  if (dynamic_cast<const OrvHilightTrisetItem*>(item) != nullptr) return MapItemKind::kOther;
  if (const auto* triset = dynamic_cast<const OrvTrisetItem*>(item)) {
    // A negative id marks a triset that does not count as a map object.
    return triset->GetId() < 0 ? MapItemKind::kOther : MapItemKind::kTriset;
  }
  if (dynamic_cast<const OrvBusPositionItem*>(item) != nullptr) return MapItemKind::kBusPosition;
  if (dynamic_cast<const OrvSpaceLinkItem*>(item) != nullptr) return MapItemKind::kLink;
  if (const auto* picture = dynamic_cast<const OrvSpacePicItem*>(item)) {
    return picture->IsImageLocked() ? MapItemKind::kLockedPicture : MapItemKind::kUnlockedPicture;
  }
  return MapItemKind::kOther;
}

}  // namespace msgkit
