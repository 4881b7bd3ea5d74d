// TrajectoryMenuWidget.h — the menu of a bus page's trajectory: choose, create, recall, rename, lock and delete trajectories.
#pragma once

#ifndef Q_MOC_RUN
#include "widgets/OrvMenuWidget.h"
#endif

#include <cstdint>

namespace msgkit {

class IPageController;

/// Entry set of the trajectory menu: the map menu's entries plus Recall.
constexpr uint32_t kTrajectoryMenuOptions = 245;
/// Access action that guards trajectory editing ("Edit Trajectories").
constexpr int32_t kEditTrajectoriesAction = 31;

/// Bound to (Bus, Trajectory, ID, bus); the page's bus comes from `pageSource`, which
/// it registers with (and leaves) itself. A child of the page's menu button; GUI thread only.
class TrajectoryMenuWidget : public OrvMenuWidget {
  Q_OBJECT

 public:
  /// Null gateways mean the default ones; `pageSource` outlives the menu.
  TrajectoryMenuWidget(IControlPointValueUpdateGateway* valueGateway, IAutomationUpdateGateway* automationGateway,
                       IPageController* pageSource, QWidget* parent);
  ~TrajectoryMenuWidget() override;

  [[nodiscard]] std::unique_ptr<OrvDBObject> CreateObject() override;
  [[nodiscard]] int32_t GetEditPrivilege() const override { return kEditTrajectoriesAction; }

};

}  // namespace msgkit
