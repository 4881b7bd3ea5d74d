// BlinkyStatusBarWidget.h — a status-bar label that blinks in an alert colour and reports clicks.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class QTimer;

namespace msgkit {

/// Alternates its background between the palette's base colour and the alert colour
/// every 500 ms while blinking. Idle it shows the idle tooltip; blinking it shows the
/// custom tooltip when one is set, else the blinking tooltip. Every mouse press emits
/// BlinkyStatusBarWidgetClicked. GUI thread only; owned by its parent.
class BlinkyStatusBarWidget : public QLabel {
  Q_OBJECT
 public:
  BlinkyStatusBarWidget(const QString& blinkingToolTip, const QString& idleToolTip, QWidget* parent = nullptr);

  virtual void SetBlinking(bool blinking);
  [[nodiscard]] bool IsBlinking() const { return blinking_; }
  void SetColor(const QColor& color);
  [[nodiscard]] const QColor& GetColor() const { return alertColor_; }
  /// A null text means none.
  void SetCustomToolTip(const QString& text);
  [[nodiscard]] const QString& GetCustomToolTip() const { return customToolTip_; }

 Q_SIGNALS:
  void BlinkyStatusBarWidgetClicked(bool rightButton);

 public Q_SLOTS:
  void Blink();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void UpdateColor();
  void ApplyToolTip();

  QTimer* timer_;
  QColor alertColor_;
  bool blinking_ = false;
  bool phase_ = false;
  QString blinkingToolTip_;
  QString idleToolTip_;
  QString customToolTip_;
};

}  // namespace msgkit
