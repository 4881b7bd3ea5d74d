// CaptureGraphWidget.h — the Venn preview of the capture window's action and rules.
#pragma once

#include <QWidget>

#include <cstdint>

class QPainter;

namespace msgkit {

/// Two ellipses, NEW (what is captured now) and OLD (what the target subcue holds),
/// filled and labelled to show which control points and values a capture keeps; a red
/// cross for the combination the window refuses. Owned by its parent; GUI thread only.
class CaptureGraphWidget : public QWidget {
 public:
  explicit CaptureGraphWidget(QWidget* parent = nullptr);

  /// Stores the three indices and repaints; the same three again change nothing.
  void SetSettings(int32_t action, int32_t controlPointRule, int32_t valueRule);
  [[nodiscard]] int32_t GetAction() const { return action_; }
  [[nodiscard]] int32_t GetControlPointRule() const { return controlPointRule_; }
  [[nodiscard]] int32_t GetValueRule() const { return valueRule_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static void DrawEllipse(QPainter& painter, const QRect& box, const QColor& colour);
  void DrawLabel(QPainter& painter, const QRect& box, bool isNew) const;

  // Out of range at first, so that the first SetSettings always takes effect.
  int32_t action_ = 3;
  int32_t controlPointRule_ = 4;
  int32_t valueRule_ = 3;
};

}  // namespace msgkit
