// TapxDisplayWidgetScrollBar.h — a timeline scroll bar that follows the display's scale and hides when nothing scrolls.
#pragma once

#include <QScrollBar>

namespace msgkit {

/// Takes the display's (offset, visible extent, largest offset) and shows itself only
/// while there is something to scroll. Hiding and showing wait for the event loop and
/// coalesce: many scale changes in one pass change the visibility at most once.
class TapxDisplayWidgetScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  TapxDisplayWidgetScrollBar(Qt::Orientation orientation, QWidget* parent);
  /// Schedules the bar to become hidden or shown.
  void SetWantHidden(bool hidden);

 public Q_SLOTS:
  void ScaleChanged(int value, int pageStep, int maximum);
  void AsyncHideShow();

 private:
  bool hideShowPending_ = false;
  bool wantHidden_ = false;
};

}  // namespace msgkit
