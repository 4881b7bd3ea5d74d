// MasterSectionToggleButtons.h — master select, guarded master and listen buttons that read the frame's system configuration.
#pragma once

#include "widgets/OrvToggleButtonWidget.h"

#include <cstdint>

namespace msgkit {

/// A master select (Master Input Select): turning it on also selects every channel of
/// that kind the configuration lists, in one further set; turning it off sends only the
/// master. GUI thread only.
class MasterSelectToggleButtonWidget : public OrvToggleButtonWidget {
  Q_OBJECT

 public:
  MasterSelectToggleButtonWidget(IControlPointValueUpdateGateway* configGateway, const QString& text,
                                 IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                 QWidget* parent);

  [[nodiscard]] int32_t SendValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  ProxySingleAddressSubscriber configSubscriber_;
};

/// A master button (Master Input Mute) enabled only while the user may write that control
/// of every configured channel, and lockable from its right-button menu; a locked button
/// ignores clicks and shows a yellow double frame. GUI thread only.
class GuardedMasterToggleButtonWidget : public OrvToggleButtonWidget {
  Q_OBJECT

 public:
  GuardedMasterToggleButtonWidget(const QString& text, IControlPointValueUpdateGateway* gateway,
                                  IPageController* pageSource, QWidget* parent);
  GuardedMasterToggleButtonWidget(const QString& uncheckedLabel, const QString& checkedLabel,
                                  IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                  QWidget* parent);

  /// Owners restore a saved state with `notify` false.
  void SetMasterLocked(bool locked, bool notify);
  [[nodiscard]] bool IsMasterLocked() const { return locked_; }
  [[nodiscard]] bool AreAllChannelsPermitted() const { return allChannelsPermitted_; }
  /// The menu entries' text argument: the address without "Master", one-based.
  [[nodiscard]] QString GetLockMenuSubject() const;

  void UpdateChannelPermission();
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void AccessPoliciesChanged() override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  [[nodiscard]] bool ComputeEnabledState() const override;

 Q_SIGNALS:
  void UserChangedMasterLockState(bool locked);

 public Q_SLOTS:
  void PopupMenuItemSelected(int value1, int value2, int id);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  ProxySingleAddressSubscriber configSubscriber_;
  bool allChannelsPermitted_ = false;
  bool locked_ = false;
};

/// A pre-fade (mode 0) or after-fade listen button for listen bus `index`: enabled only
/// when the configuration's listen auxes add up to more than twice the index (mono
/// buses count twice), and showing "*" while VGroup listen is on. GUI thread only.
class PFLToggleButtonWidget : public OrvToggleButtonWidget {
  Q_OBJECT

 public:
  PFLToggleButtonWidget(const QString& text, bool watchVGroupListen, uint8_t afterFadeMode, int16_t index,
                        IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);

  [[nodiscard]] bool IsAllowedByConfiguration() const { return configAllows_; }
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  [[nodiscard]] bool ComputeEnabledState() const override;

 private:
  uint8_t afterFadeMode_;
  bool configAllows_ = false;
  int16_t index_;
  QString label_;
};

}  // namespace msgkit
