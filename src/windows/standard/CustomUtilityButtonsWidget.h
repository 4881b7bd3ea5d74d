// CustomUtilityButtonsWidget.h — a window's central container and its utility button strip, which take dropped button rows.
#pragma once

#include <QWidget>

#include <cstdint>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QMouseEvent;

namespace msgkit {

class OrvStandardWindow;

/// The MIME type of a dragged row of custom utility buttons: one flattened message with
/// one "cub" sub-message of button settings per button, in strip order.
inline constexpr const char* kUtilityButtonsMimeType = "data/x-vnd.quil-sv4-ubuttons";

/// Mode 0 is the window's central widget, mode 1 the strip of utility buttons below the
/// client area. Both take a button row dragged from another window (never one from their
/// own window); a right-button press on the strip drags the window's whole row. A Qt
/// child of its window; GUI thread only.
class CustomUtilityButtonsWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int32_t kContainerMode = 0;
  static constexpr int32_t kStripMode = 1;

  CustomUtilityButtonsWidget(int32_t mode, OrvStandardWindow* window, QWidget* parent);
  [[nodiscard]] int32_t GetMode() const { return mode_; }
  /// Whether a drag of `data` started by `source` (null: another process) may drop a row
  /// here: it must offer the row type and come from outside this widget's window.
  [[nodiscard]] bool TakesRowFrom(const QObject* source, const QMimeData* data) const;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int32_t mode_;
  OrvStandardWindow* window_;
};

}  // namespace msgkit
