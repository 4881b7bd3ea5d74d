// OrvAssignableButtonWidget.h — one assignment slot of a channel: an enable toggle showing the assigned target's number, picked from a number menu.
#pragma once

#include "widgets/OrvToggleButtonWidget.h"


#include <cstdint>

namespace msgkit {

class OrvNumericMenu;

/// Toggles the slot's enable and shows the one-based number of the target its index
/// control point assigns; a right click (any click, when asked) opens a number menu.
/// Picking with the menu's arrow also assigns the following numbers to the chained
/// slots (SequencingSignal to the next slot's SequencingSlot) inside one batch. The tool
/// tip adds the target's label. GUI thread only.
class OrvAssignableButtonWidget : public OrvToggleButtonWidget {
  Q_OBJECT

 public:
  OrvAssignableButtonWidget(const QString& text, IControlPointValueUpdateGateway* gateway,
                            IPageController* pageSource, QWidget* parent);
  ~OrvAssignableButtonWidget() override;

  /// The number of targets: the menu offers 1..count and ripples wrap at it.
  void SetChoiceCount(int32_t count) { choiceCount_ = count; }
  [[nodiscard]] int32_t GetChoiceCount() const { return choiceCount_; }
  void SetMenuOnAnyClick(bool on) { menuOnAnyClick_ = on; }
  void SetMenuFontSize(int32_t pixels);
  [[nodiscard]] ProxySingleAddressSubscriber& GetIndexSubscriber() { return indexSubscriber_; }
  [[nodiscard]] ProxySingleAddressSubscriber& GetLabelSubscriber() { return labelSubscriber_; }
  [[nodiscard]] OrvNumericMenu* GetNumberMenu() const { return menu_; }

  void UpdateAssignmentText();
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  [[nodiscard]] bool IsValueKnown() const override;
  /// Keeps the third page value, which the label subscriber follows too.
  void SetPageIndices(int16_t index0, int16_t index1, int16_t empty) override;
  /// The button's own archive plus "abw_idx" with the index's.
  [[nodiscard]] int32_t SaveToMessage(Message& archive, uint32_t flags) const override;
  [[nodiscard]] int32_t RestoreFromMessage(const Message& archive, uint32_t flags) override;
  [[nodiscard]] QString GetToolTipText(const QPoint& position) const override;

 Q_SIGNALS:
  void SequencingSignal(int index);

 public Q_SLOTS:
  void SequencingSlot(int index);
  void ValueSelected(int number);
  void RippleSelected(int number);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SetIndex(int32_t index);
  void HideMenu();

  int32_t choiceCount_ = 0;
  OrvNumericMenu* menu_ = nullptr;
  ProxySingleAddressSubscriber indexSubscriber_;
  ProxySingleAddressSubscriber labelSubscriber_;
  bool menuOnAnyClick_ = false;
  int32_t menuFontSize_ = 0;
  int16_t pageEmpty_ = 0;
};

}  // namespace msgkit
