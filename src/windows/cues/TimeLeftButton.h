// TimeLeftButton.h — the GO button of a transport row: the active cue's time left over a growing green bar.
#pragma once

#ifndef Q_MOC_RUN
#include "util/SingleAddressSubscriber.h"
#endif

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QToolButton>

#include <cstdint>

namespace msgkit {

/// The green part of a time-left bar `width` pixels wide: the share of `largest + 1`
/// already run down. Computed in 64 bits (a frame count times a width overflows 32)
/// and kept within 0..width.
[[nodiscard]] int32_t TimeLeftGreenWidth(int32_t value, int32_t largest, int32_t width);

/// Bound to (Automation, Active, Duration, player): while the value is a positive int32
/// the button shows it, over a bar whose green part grows as the value falls towards 0
/// from the largest value seen since it last rose from 0; otherwise the caption alone.
/// The bar is two pictures of the button without text, green and white, taken again when
/// its size or state changes, under the text. Subscribes only while shown. GUI thread only.
class TimeLeftButton : public QToolButton, public SingleAddressSubscriber {
  Q_OBJECT

 public:
  TimeLeftButton(const QString& caption, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                 QWidget* parent);

  void RefreshDisplay() override;
  /// The owner decides whether GO may be pressed; the binding's own state does not.
  void EnabledStateChanged() override;
  void SetAllowed(bool allowed);

  [[nodiscard]] int32_t GetLargestValue() const { return largest_; }
  /// The value shown now; 0 when the caption is shown.
  [[nodiscard]] int32_t GetShownValue() const { return shown_; }
  [[nodiscard]] int32_t GetGreenWidth() const { return TimeLeftGreenWidth(shown_, largest_, width()); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct PictureKey {
    QSize size;
    bool enabled = false;
    qreal ratio = 0;
    bool down = false;
    bool operator==(const PictureKey&) const = default;
  };
  [[nodiscard]] PictureKey GetPictureKey() const;
  void TakePictures();

  QString caption_;
  int32_t largest_ = 0;
  int32_t shown_ = 0;
  bool allowed_ = true;
  QPixmap green_;
  QPixmap white_;
  PictureKey picturesFor_;
};

}  // namespace msgkit
