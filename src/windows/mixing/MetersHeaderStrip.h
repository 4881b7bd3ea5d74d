// MetersHeaderStrip.h — the dB scale in front of a meters view's columns.
#pragma once

#ifndef Q_MOC_RUN
#include "widgets/OrvPageStrip.h"
#endif

#include <QPointer>

namespace msgkit {

class AxisLabelsWidget;
class MetersColumn;
class MetersView;

/// Runs the scale of an example column's meter down the left edge of the view, kept
/// clear of the column's peak label so each mark lines up with the meter bar. Without
/// an example it draws no labels. Made by its view; GUI thread only.
class MetersHeaderStrip : public OrvPageStrip {
  Q_OBJECT

 public:
  MetersHeaderStrip(MetersView* view, QWidget* parent);

  [[nodiscard]] bool IsVertical() const override { return false; }
  /// Takes the scale from `column` (null: none); the old example is let go.
  void SetExample(MetersColumn* column);
  /// Mirrors the columns' tablet-mode margin, so the scale keeps the meters' length.
  void SetTabletMargin(bool on);
  [[nodiscard]] MetersColumn* GetExample() const;
  [[nodiscard]] AxisLabelsWidget* GetScale() const { return scale_; }

 public Q_SLOTS:
  void ExampleDestroyed();

 private:
  AxisLabelsWidget* scale_ = nullptr;
  QPointer<MetersColumn> example_;
};

}  // namespace msgkit
