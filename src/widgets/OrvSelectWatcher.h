// OrvSelectWatcher.h — follows a channel's Select value and its kind's master Select as one three-valued state.
#pragma once

#ifndef Q_MOC_RUN
#include "util/SingleAddressSubscriber.h"
#endif

#include <cstdint>

class QWidget;

namespace msgkit {

/// Told when a watched select state changes.
class ISelectWatcher {
 public:
  virtual ~ISelectWatcher() = default;
  virtual void SelectStateChanged() = 0;
};

/// Watches one channel's Select control point (paged like any control) and the master
/// Select of its kind. State 0: selection mode off (master off or not a bool); 1: on and
/// the channel selected; 2: on and not selected. Each change is reported once through
/// SelectStateChanged, which does nothing here. Owned by its user; GUI thread only.
class OrvSelectWatcher : public SingleAddressSubscriber, public ISelectWatcher {
 public:
  /// `inactiveBits` 2 keeps the watcher silent until its owner is shown.
  OrvSelectWatcher(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, int32_t inactiveBits);

  /// Watches `address` (a channel's Select, paged along the component after its last
  /// non-zero one through offset `offsetIndex`) and subscribes its master directly.
  virtual void WatchAddress(const ControlPointAddress& address, uint32_t offsetIndex);
  [[nodiscard]] virtual int32_t GetSelectState() const;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void RefreshDisplay() override;
  void SelectStateChanged() override {}

 private:
  bool channelSelected_ = false;
  bool masterSelected_ = false;
};

/// Colours a widget (not owned; may be null) by the select state: dark for selected,
/// light for unselected, the default palette with selection mode off.
class UpdateWidgetSelectWatcher : public OrvSelectWatcher {
 public:
  UpdateWidgetSelectWatcher(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                            int32_t inactiveBits, QWidget* widget)
      : OrvSelectWatcher(gateway, pageSource, inactiveBits), widget_(widget) {}
  void SelectStateChanged() override;

 private:
  QWidget* widget_;
};

/// Passes its state changes to a target watcher (not owned; may be null).
class ProxySelectWatcher : public OrvSelectWatcher {
 public:
  ProxySelectWatcher(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, int32_t inactiveBits,
                     ISelectWatcher* target)
      : OrvSelectWatcher(gateway, pageSource, inactiveBits), target_(target) {}
  void SelectStateChanged() override {
    if (target_ != nullptr) target_->SelectStateChanged();
  }

 private:
  ISelectWatcher* target_;
};

}  // namespace msgkit
