// FakeButtonWidget.h — a software module's lit push buttons: a text label lit in one colour, or in red and green levels, steady or blinking.
#pragma once

#include "util/SingleAddressSubscriber.h"

#include <QColor>
#include <QLabel>

#include <cstdint>

namespace msgkit {

/// A push button of a software module. Its control id's int32 value is an LED state: the
/// low byte packs two phases (bits 0-1 red, 2-3 green of phase A; 4-7 the same of phase
/// B); equal phases light it steadily, different ones blink it between them every 500 ms
/// (all blinking buttons together). A press or release with any but the right button
/// sends true or false, and so does a connection change (false). Subscribes while shown.
/// A child of its module window; GUI thread only.
class FakeButtonWidget : public QLabel, public SingleAddressSubscriber {
 public:
  FakeButtonWidget(const QString& text, IControlPointValueUpdateGateway* gateway, QWidget* parent);
  ~FakeButtonWidget() override;

  /// The colour of red and green levels (0 to 3).
  [[nodiscard]] virtual QColor GetLedColor(uint32_t red, uint32_t green) const = 0;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void GatewayConnectionChanged() override;
  void RefreshDisplay() override { update(); }

  [[nodiscard]] bool IsBlinking() const { return blinking_; }
  [[nodiscard]] QColor GetCurrentColor() const { return current_; }
  [[nodiscard]] QColor GetAlternateColor() const { return alternate_; }
  /// Swaps the two colours and shows the new current one (the blink timer's step).
  void Blink();

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  /// Shows an LED state (the low byte of `state`).
  void ApplyLedState(uint32_t state);
  void SetBlinking(bool blinking);
  void SetColors(const QColor& current, const QColor& alternate);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  /// The raised two-pixel bevel every button draws over its face.
  void DrawBevel(QPainter& painter) const;

 private:
  bool blinking_ = false;
  QColor current_;
  QColor alternate_;
};

/// A button lit in one colour (any non-zero level), dark in the window colour.
class FakeMonoButtonWidget : public FakeButtonWidget {
 public:
  FakeMonoButtonWidget(const QColor& litColor, const QString& text, IControlPointValueUpdateGateway* gateway,
                       QWidget* parent)
      : FakeButtonWidget(text, gateway, parent), lit_(litColor) {}
  [[nodiscard]] QColor GetLedColor(uint32_t red, uint32_t green) const override;

 private:
  QColor lit_;
};

/// A button lit in a mix of its red and green levels: (100 + 50 r, 100 + 50 g, 100).
class FakeColorButtonWidget : public FakeButtonWidget {
 public:
  using FakeButtonWidget::FakeButtonWidget;
  [[nodiscard]] QColor GetLedColor(uint32_t red, uint32_t green) const override;
};

/// How many buttons blink now (the shared 500 ms timer runs only while some do).
[[nodiscard]] uint32_t CountBlinkingButtons();

}  // namespace msgkit
