// PanoscapeItemScene.h — what a Panoscape map item asks of the scene that holds it.
#pragma once

#include <QGraphicsScene>

namespace msgkit {

/// The scene side of the map items: whether the user may edit the map and the
/// trajectory. Without a map or trajectory loaded, editing is locked.
class PanoscapeItemScene : public QGraphicsScene {
 public:
  using QGraphicsScene::QGraphicsScene;
  ~PanoscapeItemScene() override = default;

  [[nodiscard]] virtual bool IsMapEditingLocked() const { return true; }
  [[nodiscard]] virtual bool IsTrajectoryEditingLocked() const { return true; }
};

}  // namespace msgkit
