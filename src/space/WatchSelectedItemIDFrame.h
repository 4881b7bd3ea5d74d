// WatchSelectedItemIDFrame.h — a frame disabled while the object id it watches is negative, and a frame with a blue focus border.
#pragma once

#ifndef Q_MOC_RUN
#include "util/SingleAddressSubscriber.h"
#endif

#include <QFrame>

namespace msgkit {

/// A sunken panel watching one id control point (a chosen map or trajectory): disabled
/// while the value is an int32 below 0, enabled for any other value. It watches only
/// while shown. GUI thread only.
class WatchSelectedItemIDFrame : public QFrame, public SingleAddressSubscriber {
  Q_OBJECT

 public:
  WatchSelectedItemIDFrame(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);

  void RefreshDisplay() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};

/// A frame that draws a blue double border while its focus flag is set.
class BlueSquareFrame : public QFrame {
  Q_OBJECT

 public:
  explicit BlueSquareFrame(QWidget* parent = nullptr) : QFrame(parent) {}

  /// True when the flag changed (the caller repaints).
  bool SetFocusFlag(bool focused) {
    if (focused == focused_) return false;
    focused_ = focused;
    return true;
  }
  [[nodiscard]] bool GetFocusFlag() const { return focused_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool focused_ = false;
};

}  // namespace msgkit
