// BusAssignsView.h — the bus-assign grid of one input channel: one assign button per configured assign slot.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/IControlPointValueSubscriber.h"
#include "util/IPageChangeSubscriber.h"
#endif
#include "widgets/OrvWidgetGroups.h"

#include <cstdint>
#include <vector>

class QGridLayout;
class QToolButton;

namespace msgkit {

class IControlPointValueUpdateGateway;
class IPageController;
class OrvAssignableButtonWidget;

/// A framed widget group named "Bus Assigns" with one assign button per Assign index of
/// the mixer configuration, two per row. Slot n edits (Input, Assign, Enable, ch, n) and
/// picks its bus with (Input, Assign, Index, ch, n) among the configured buses; ch comes
/// from the page source. Without a configuration value it has no buttons. GUI thread only;
/// the gateway and the page source outlive it.
class BusAssignsView : public OrvWidgetFrame, public IControlPointValueSubscriber, public IPageChangeSubscriber {
  Q_OBJECT

 public:
  /// Null `gateway`: the process default gateway.
  BusAssignsView(bool withEditButton, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                 QWidget* parent = nullptr);
  ~BusAssignsView() override;

  /// Only (System, Config) is handled.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  [[nodiscard]] uint32_t GetNumAssignButtons() const { return uint32_t(buttons_.size()); }
  [[nodiscard]] OrvAssignableButtonWidget* GetAssignButton(uint32_t i) const {
    return i < buttons_.size() ? buttons_[i] : nullptr;
  }
  [[nodiscard]] QToolButton* GetEditButton() const { return editButton_; }
  [[nodiscard]] QGridLayout* GetGrid() const { return grid_; }

 public Q_SLOTS:
  void EditStateToggled();

 private:
  void AddAssignButton(int32_t slot, int32_t busCount, bool edit);
  [[nodiscard]] IControlPointValueUpdateGateway* GatewayInUse() const;

  IControlPointValueUpdateGateway* gateway_;
  IPageController* pageSource_;
  int32_t registeredPosition_ = 0;
  int16_t page_[3] = {0, 0, 1};
  std::vector<OrvAssignableButtonWidget*> buttons_;
  QGridLayout* grid_ = nullptr;
  QToolButton* editButton_ = nullptr;
};

}  // namespace msgkit
