// LockableColorsItem.h — the mix-in of map items whose colours show whether editing is locked.
#pragma once

#include "space/PanoscapeColors.h"

#include <QColor>

class QGraphicsScene;

namespace msgkit {

/// Map items that fade their colours while the user may not edit what they show.
class LockableColorsItem {
 public:
  virtual ~LockableColorsItem() = default;
  /// Sets the item's pens and brushes for its selection state.
  virtual void UpdateColors(bool selected) = 0;
  [[nodiscard]] virtual bool IsLockable() const = 0;
  /// Trajectory items lock with the trajectory, every other item with the map.
  [[nodiscard]] virtual bool IsTrajectoryItem() const { return false; }

  /// `color`, or its locked variant when this item locks and `scene` (a Panoscape scene)
  /// locks the editing of what it shows. Unchanged with no scene or another kind of scene.
  [[nodiscard]] QColor AdjustColorForLock(const QGraphicsScene* scene, MapColor color) const;
};

}  // namespace msgkit
