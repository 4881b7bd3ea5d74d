// LabelledDecibelsMeterWidget.h — the decibels meter with the channel's number and name in its foot.
#pragma once

#include "widgets/DecibelsMeterWidget.h"

#include <QPixmap>
#include <QString>

#include <cstdint>

namespace msgkit {

/// A decibels meter that writes "<channel>  <label>" (or a text the program sets) over
/// its foot: the part of the label over the lit bar shows the band colours, the rest the
/// unlit colour; the text blinks red every 500 ms while the channel clips. The label is
/// two cached pictures, rebuilt only when something it shows changes. GUI thread only.
class LabelledDecibelsMeterWidget : public DecibelsMeterWidget, public IPixmapGenerator {
  Q_OBJECT

 public:
  LabelledDecibelsMeterWidget(bool vertical, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                              QWidget* parent);
  ~LabelledDecibelsMeterWidget() override;

  /// Non-empty: shown instead of the channel's number and label.
  void SetLabelText(const QString& text);
  /// Negative: sized to the meter.
  void SetLabelPixelSize(int32_t size);
  virtual void SetLabelEnabled(bool on);
  [[nodiscard]] bool IsLabelEnabled() const { return (labelSubscriber_.GetFlags() & 1) == 0; }
  /// Vertical meters write upward by default; false writes across.
  void SetVerticalText(bool vertical);

  /// The text the label shows (UTF-8): the program's text, else "<n>  <label>" once the
  /// channel's label point is known, else empty.
  void GetLabelText(String& text) const;
  /// The largest pixel size from 9 up to `size` at which the label fits the meter's
  /// length (8 when none does); `size` unchanged when it fits already or is 8 or less.
  void FitLabelPixelSize(int32_t& size) const;
  [[nodiscard]] bool IsClipBlinkOn() const { return clipLit_ && blinkOn_; }
  [[nodiscard]] const ControlPointAddress& GetLabelAddress() const { return labelSubscriber_.GetSubscribedAddress(); }
  /// Watches the channel's label point; forwards its values to this widget.
  [[nodiscard]] SingleAddressSubscriber& GetLabelSubscriber() { return labelSubscriber_; }

  void SetMeteringEnabled(bool on) override;
  void SetMarkersEnabled(bool on) override;
  void DrawMeter(QPainter& painter, QPaintEvent* event, float level, int32_t w, int32_t h) override;
  /// "ldmw_<lit>_<vertical text>_<w>_<h>_<size>_<blink>_<text>".
  [[nodiscard]] int32_t GeneratePixmap(const String& key, QPixmap& pixmap) override;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void ClearValue() override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  [[nodiscard]] bool IsValueKnown() const override;

 Q_SIGNALS:
  void TextChanged();

 public Q_SLOTS:
  void BlinkClipIndicator();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void UpdateLabelAddress();
  void SetClipLit(bool lit);
  void StartClipBlink();
  [[nodiscard]] QPixmap MakeLabelPixmap(const String& text, int32_t size, bool lit, int32_t tw, int32_t cross);
  [[nodiscard]] ControlPointAddress MeterAddress() const;

  ProxySingleAddressSubscriber labelSubscriber_;
  bool labelDirty_ = false;
  QPixmap litLabel_;
  QPixmap unlitLabel_;
  QString labelText_;
  bool verticalText_ = true;
  bool clipLit_ = false;
  bool blinkOn_ = false;
  bool blinkPending_ = false;
  int32_t labelPixelSize_ = -1;
};

}  // namespace msgkit
