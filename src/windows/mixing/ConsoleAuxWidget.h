// ConsoleAuxWidget.h — one console cell: an input channel's send to one aux, with its pre-fader indicator.
#pragma once

#include "widgets/SelectWatcherTextWidget.h"

#include <cstdint>

namespace msgkit {

class ConsoleMastersColumn;

/// The send of the strip's channel to the cell's aux, on the aux's colour: its level for a
/// single aux or the second of a pair, its pan for the first of a pair. The cell of the
/// aux a flipped strip has on its fader shows the channel's own level (or pan). A "P" at
/// the right edge shows and toggles (Input, Aux, EffectPre, ch, aux); a click there does
/// nothing for a pan cell or when the policy refuses the write. GUI thread only.
class ConsoleAuxWidget : public SelectWatcherTextWidget {
  Q_OBJECT

 public:
  ConsoleAuxWidget(ConsoleMastersColumn* strip, QWidget* parent);

  void UpdateAuxCell();
  /// The aux kind last applied (1 single, 2 first of a pair, 3 second, 4 unknown).
  [[nodiscard]] int32_t GetShownKind() const { return shownKind_; }
  [[nodiscard]] ProxySingleAddressSubscriber& GetPreSubscriber() { return pre_; }
  /// The indicator's picture key: "p", enabled ("p"/"d"), pre ("d"/"u"), scheme ("n"/"r").
  [[nodiscard]] String GetIndicatorKey() const;

  [[nodiscard]] QRect GetTextRect() const override;
  [[nodiscard]] int32_t GeneratePixmap(const String& key, QPixmap& pixmap) override;
  void SetBaseAddress(const ControlPointAddress& address) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  [[nodiscard]] bool IsValueKnown() const override;
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;
  [[nodiscard]] int32_t SaveToMessage(Message& archive, uint32_t flags) const override;
  [[nodiscard]] int32_t RestoreFromMessage(const Message& archive, uint32_t flags) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  [[nodiscard]] int16_t GetAux() const { return GetPageIndex(1); }

  ConsoleMastersColumn* strip_;
  int32_t shownKind_ = 0;
  ProxySingleAddressSubscriber pre_;
};

}  // namespace msgkit
