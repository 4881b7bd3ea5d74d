// ZebDigitalIOCard.h — the base of the digital I/O cards: input and/or output rows and, with
// outputs, the clock-source choice ("clocksource").
#pragma once

#include "windows/frame/ZebCard.h"

namespace msgkit {

class OrvQuickComboBox;

/// Owned by its slot; GUI thread only. A restored clock source that no item has selects item 0.
class ZebDigitalIOCard : public ZebChannelCard {
  Q_OBJECT

 public:
  ZebDigitalIOCard(QWidget* parent, ZebSlot* slot, bool hasInputs, bool hasOutputs);

  [[nodiscard]] int32_t SaveToMessage(Message& out, Message* sendSide) override;
  void RestoreFromMessage(const Message& in, bool resolveConflicts) override;
  [[nodiscard]] bool IsAudioInterface() const override { return true; }
  /// The code stored for clock-source item `item`.
  [[nodiscard]] virtual int32_t GetClockSourceCode(int32_t item) const = 0;

  /// Appends a clock-source item; nothing without outputs.
  void AddClockSource(const QString& text);
  /// Null without outputs.
  [[nodiscard]] OrvQuickComboBox* GetClockSourceBox() const { return clockBox_; }

 private:
  OrvQuickComboBox* clockBox_ = nullptr;
};

}  // namespace msgkit
