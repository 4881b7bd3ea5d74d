// LockableColorsItem.cpp — the mix-in of map items whose colours show whether editing is locked.
#include "space/LockableColorsItem.h"

#include "space/PanoscapeItemScene.h"

namespace msgkit {

QColor LockableColorsItem::AdjustColorForLock(const QGraphicsScene* scene, MapColor color) const {
  const auto* mapScene = dynamic_cast<const PanoscapeItemScene*>(scene);
  if (mapScene == nullptr || !IsLockable()) return GetMapColor(color);
  const bool locked = IsTrajectoryItem() ? mapScene->IsTrajectoryEditingLocked() : mapScene->IsMapEditingLocked();
  return GetMapColor(locked ? LockedMapColor(color) : color);
}

}  // namespace msgkit
