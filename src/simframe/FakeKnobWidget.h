// FakeKnobWidget.h — a software module's endless encoder: horizontal drags sent as relative turns at most every 50 ms, an optional push on the right button.
#pragma once

#include "widgets/OrvSimpleWidget.h"

#include <QColor>

#include <cstdint>

namespace msgkit {

/// An endless knob turned by dragging sideways: a coarse knob turns in units of 4 (one
/// per 4 pixels), a fine one in units of 1 (one per pixel). While dragging, at most one
/// int32 relative turn leaves per 50 ms tick, the change since the last one sent. With
/// the push flag the right button presses (true) and releases (false) it. A child of its
/// module window; GUI thread only.
class FakeKnobWidget : public OrvSimpleWidget {
  Q_OBJECT

 public:
  FakeKnobWidget(bool fine, bool push, const QColor& colour, IControlPointValueUpdateGateway* gateway, QWidget* parent);

  [[nodiscard]] QSize sizeHint() const override { return {25, 25}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return {25, 25}; }
  [[nodiscard]] bool IsTickPending() const { return tickPending_; }
  [[nodiscard]] const QColor& GetKnobColor() const { return colour_; }
  [[nodiscard]] bool IsFine() const { return fine_; }
  [[nodiscard]] bool HasPush() const { return push_; }

 public Q_SLOTS:
  /// The tick: sends the turn made since the last one sent, if any.
  void Timeout();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void StartDrag(QMouseEvent* event, bool pressed);
  // Sends `value` even when it equals the last one: turns are relative.
  void Send(const ControlPointValue& value);

  bool fine_;
  bool push_;
  QColor colour_;
  int32_t anchorX_ = 0;
  int32_t stepsSent_ = 0;
  bool tickPending_ = false;
  int32_t currentX_ = 0;
};

}  // namespace msgkit
