// OrvKnob.h — the small rotary control with a 270-degree pointer and a reset zone.
#pragma once

#include "widgets/OrvSimpleWidget.h"

#include <QColor>
#include <QRect>

#include <typeinfo>

class QPainter;

namespace msgkit {

/// A round knob: lower left is 0.0, the top 0.5, lower right 1.0. The gap at the bottom
/// restores the default value when the knob has one. The face is a cached picture.
class OrvKnobWidget : public OrvSimpleWidget, public IPixmapGenerator {
 public:
  OrvKnobWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);

  [[nodiscard]] QSize sizeHint() const override { return {19, 19}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return {19, 19}; }

  /// The raw value a press in the reset zone restores; unset: no reset zone.
  void SetDefaultValue(const ControlPointValue& value);
  [[nodiscard]] const ControlPointValue& GetDefaultValue() const { return defaultValue_; }
  [[nodiscard]] bool HasDefaultValue() const { return defaultValue_.GetType() != kValueTypeUnset; }
  /// The face colour while enabled; repaints on a change.
  void SetKnobColor(const QColor& colour);
  [[nodiscard]] const QColor& GetKnobColor() const { return knobColor_; }

  /// The largest centred square of a width × height area.
  [[nodiscard]] static QRect GetKnobSquare(int32_t width, int32_t height);
  /// Faces: "<c|r>knob_<enabled>_<face r g b>_<background r g b>_<has default>"; c marks
  /// the value at its default.
  [[nodiscard]] int32_t GeneratePixmap(const String& key, QPixmap& pixmap) override;

 protected:
  [[nodiscard]] bool ArchivesAsSubscriber() const override { return typeid(*this) == typeid(OrvKnobWidget); }
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] bool IsInsideKnob(const QPoint& point) const;
  void MouseToValue(int32_t x, int32_t y, bool press);

  bool dragging_ = false;
  ControlPointValue defaultValue_;
  QColor knobColor_{192, 192, 192};
};

}  // namespace msgkit
