// TrajectoryMenuWidget.cpp — the menu of a bus page's trajectory: choose, create, recall, rename, lock and delete trajectories.
#include "space/TrajectoryMenuWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "db/OrvTrajectory.h"
#include "msgkit/util/Log.h"
#include "util/IPageController.h"

#include <new>

namespace msgkit {

TrajectoryMenuWidget::TrajectoryMenuWidget(IControlPointValueUpdateGateway* valueGateway,
                                           IAutomationUpdateGateway* automationGateway, IPageController* pageSource,
                                           QWidget* parent)
    : OrvMenuWidget(valueGateway, nullptr, 0, "default/traj/*", tr("Trajectory"), true, automationGateway,
                    kTrajectoryMenuOptions, parent) {
  // (Bus, Trajectory, ID, bus): the bus index goes into the fourth component.
  SetBaseAddress(ControlPointAddress(component::kBus, component::kTrajectory, component::kID));
  ControlPointAddress busOffset;
  busOffset.SetComponent(3, 1);
  SetOffsetAddress(0, busOffset);
  // The page source hands out a page only when asked; ask now, the view asks again once placed.
  SetPageSource(pageSource);
  if (pageSource != nullptr) pageSource->NotifyPageSubscriber(this);
}

TrajectoryMenuWidget::~TrajectoryMenuWidget() = default;

std::unique_ptr<OrvDBObject> TrajectoryMenuWidget::CreateObject() {
  std::unique_ptr<OrvDBObject> trajectory(new (std::nothrow) OrvTrajectory());
  if (!trajectory) MSGKIT_WARN_OUT_OF_MEMORY;
  return trajectory;
}

}  // namespace msgkit
