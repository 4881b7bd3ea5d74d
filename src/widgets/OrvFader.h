// OrvFader.h — the linear fader and the level fader with decibel ticks.
#pragma once

#include "widgets/OrvSimpleWidget.h"

#include <QColor>
#include <QRect>

#include <typeinfo>

class QPainter;

namespace msgkit {

/// A groove and a thumb, horizontal or vertical, showing the normalized value (1.0 at the
/// top of a vertical fader); dragging the thumb sets it. Thumbs are cached pictures.
class OrvFaderWidget : public OrvSimpleWidget, public IPixmapGenerator {
 public:
  OrvFaderWidget(bool horizontal, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                 QWidget* parent);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

  /// Thumb length for an axis of `length` pixels: length·22/145, made odd.
  [[nodiscard]] static int32_t GetThumbLength(int32_t length);
  /// Pixel of the thumb centre for normalized `value` along an axis of `length` pixels.
  [[nodiscard]] int32_t ValueToPosition(float value, int32_t length) const;
  /// Thumb centre for the current value; -1 when the value is not a float.
  [[nodiscard]] int32_t GetThumbPosition(int32_t length) const;
  [[nodiscard]] bool IsHorizontal() const { return horizontal_; }
  /// The thumb's colour while enabled; repaints on a change.
  void SetThumbColor(const QColor& colour);
  [[nodiscard]] const QColor& GetThumbColor() const { return thumbColor_; }

  /// Repaints only the strip between the old and the new thumb.
  void RefreshDisplay() override;
  /// Full repaint with the enabled state.
  void EnabledStateChanged() override { OrvSimpleWidget::RefreshDisplay(); }
  /// Thumb pictures: "hfaderthumb_<enabled>_<r>_<g>_<b>" or "vfaderthumb_...".
  [[nodiscard]] int32_t GeneratePixmap(const String& key, QPixmap& pixmap) override;

  virtual void DrawGroove(QPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  virtual void DrawThumb(QPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  [[nodiscard]] virtual QRect GetGrooveRect(int32_t width, int32_t height) const;
  [[nodiscard]] virtual QRect GetThumbRect(int32_t width, int32_t height) const;

 protected:
  [[nodiscard]] bool ArchivesAsSubscriber() const override { return typeid(*this) == typeid(OrvFaderWidget); }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  [[nodiscard]] int32_t AxisLength() const { return horizontal_ ? width() : height(); }
  /// The thumb rectangle with its centre at `position`, across the whole widget.
  [[nodiscard]] QRect ThumbRectAt(int32_t position, int32_t width, int32_t height) const;

 private:
  bool UpdateValueFromMouse(const QMouseEvent* event, int32_t k, bool press);

  bool dragging_ = false;
  int32_t thumbPosition_ = -1;
  int32_t grabOffset_ = 0;
  QColor thumbColor_;
  bool horizontal_;
};

/// The level fader: a narrower thumb over a groove picture with decibel ticks placed by
/// the control point's own normalizer.
class OrvDecibelFaderWidget : public OrvFaderWidget {
 public:
  OrvDecibelFaderWidget(bool horizontal, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                        QWidget* parent);

  [[nodiscard]] QRect GetGrooveRect(int32_t width, int32_t height) const override;
  [[nodiscard]] QRect GetThumbRect(int32_t width, int32_t height) const override;
  void DrawGroove(QPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  /// Grooves "hfaderdbgroove_<enabled>_<bg r g b>_<line r g b>"; thumbs as the base.
  [[nodiscard]] int32_t GeneratePixmap(const String& key, QPixmap& pixmap) override;
  /// The subscriber's normalizer, null without one.
  [[nodiscard]] virtual ControlPointValueNormalizerRef GetFaderNormalizer() const { return GetNormalizer(); }

 protected:
  [[nodiscard]] bool ArchivesAsSubscriber() const override { return typeid(*this) == typeid(OrvDecibelFaderWidget); }

 private:
  QColor windowColor_;
};

}  // namespace msgkit
