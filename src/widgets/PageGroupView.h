// PageGroupView.h — the bar that ties a window's page view to a shared page group on the mixer.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/IControlPointValueSubscriber.h"
#endif

#include <QWidget>

#include <cstdint>

class QSpinBox;

namespace msgkit {

class Message;
class OrvComboBox;
class OrvTextWidget;

/// A mode box (Disabled, Mirror, Master, Slave), a group number 1..128 and the group's
/// two positions. Group g, axis a is the pair (PageGroup, Position/Size, g, a); position
/// × size is the first visible index it stands for. Master and Mirror send the view's
/// page to the group; Slave and Mirror page the view from the group. The page view (may
/// be null) is any object with the page view's first-visible-index slots and signals.
/// GUI thread only.
class PageGroupView : public QWidget, public IControlPointValueSubscriber {
  Q_OBJECT

 public:
  enum Mode : int32_t { kDisabled = 0, kMirror = 1, kMaster = 2, kSlave = 3 };
  static constexpr int32_t kMaxGroups = 128;

  /// A null gateway means the default one. With `swapAxes` group axis 0 follows the
  /// view's secondary axis and axis 1 its primary axis.
  PageGroupView(IControlPointValueUpdateGateway* gateway, QObject* pageView, bool swapAxes, QWidget* parent);
  ~PageGroupView() override;

  /// Appends "pgv_pgi" and "pgv_mod"; 0, or -1.
  [[nodiscard]] int32_t SaveState(Message& message) const;
  /// Reads "pgv_pgi" (clamped to 1..128) and "pgv_mod" (outside 0..3: Disabled) and
  /// subscribes the group. Always 0.
  int32_t RestoreState(const Message& message);

  [[nodiscard]] int32_t GetMode() const;
  [[nodiscard]] int32_t GetGroup() const;
  [[nodiscard]] OrvComboBox* GetModeBox() const { return modeBox_; }
  [[nodiscard]] QSpinBox* GetGroupBox() const { return groupBox_; }
  [[nodiscard]] OrvTextWidget* GetPositionText(int32_t axis) const { return positionText_[axis & 1]; }
  [[nodiscard]] int16_t GetPosition(int32_t axis) const { return positions_[axis & 1]; }
  [[nodiscard]] int16_t GetSize(int32_t axis) const { return sizes_[axis & 1]; }

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void ControlPointValueUpdatesDone() override;

 Q_SIGNALS:
  void PageGroupSettingsChanged();
  void PageGroupPrimaryValueChanged(int32_t first);
  void PageGroupSecondaryValueChanged(int32_t first);

 public Q_SLOTS:
  void UserChangedFirstPrimaryVisibleIndex(int32_t first);
  void UserChangedFirstSecondaryVisibleIndex(int32_t first);
  void PageGroupIndexChangedByUser() { Resubscribe(true); }
  void UpdateStatus();

 private:
  [[nodiscard]] IControlPointValueUpdateGateway* Gateway() const;
  void Resubscribe(bool emitChange);
  void UserChangedFirstVisibleIndex(int32_t axis, int32_t first);

  OrvComboBox* modeBox_;
  QSpinBox* groupBox_;
  OrvTextWidget* positionText_[2];
  int16_t positions_[2] = {0, 0};
  int16_t sizes_[2] = {0, 0};
  int32_t subscribedGroup_ = -1;
};

}  // namespace msgkit
