// DecibelsMeterWidget.h — the channel level meter: peak hold, dynamics markers, clip reset, decibel axis labels.
#pragma once

#include "widgets/AxisLabelsWidget.h"
#include "widgets/OrvMeter.h"

#ifndef Q_MOC_RUN
#include "util/WindowedMaxHistory.h"
#endif

#include <QColor>
#include <QTimer>

#include <cstdint>

namespace msgkit {

/// A level meter in decibels. Holds the highest level of the last hold window as a thin
/// mark, shows the channel's two dynamics gain meters as marks (metering on) or bars
/// (metering off), resets the frame's clip indicator on a click, labels its own axis
/// (0 … -80 dB) and names the level under the pointer in its tool tip. GUI thread only.
class DecibelsMeterWidget : public OrvMeterWidget, public ILabelInfoProvider {
  Q_OBJECT

 public:
  /// Run time in microseconds; tests inject their own.
  using MicrosClock = uint64_t (*)();

  DecibelsMeterWidget(bool vertical, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                      QWidget* parent);
  ~DecibelsMeterWidget() override;

  /// Hold window (µs, low 32 bits used) over at most 64 readings; 500 ms at first.
  void SetPeakHoldTime(uint64_t micros);
  virtual void SetMarkersEnabled(bool on);
  virtual void SetPeakHoldEnabled(bool on);
  /// Null: the process run time.
  void SetClock(MicrosClock clock) { clock_ = clock; }

  [[nodiscard]] bool IsVertical() const { return vertical_; }
  [[nodiscard]] bool AreMarkersEnabled() const { return markersOn_; }
  [[nodiscard]] bool IsPeakHoldEnabled() const { return peakHoldOn_; }
  [[nodiscard]] uint64_t GetPeakHoldTime() const { return history_.GetWindowMicros(); }
  /// True while the clip indicator's value is bool true.
  [[nodiscard]] bool IsClipLit() const;
  [[nodiscard]] const ControlPointAddress& GetMarkerAddress(uint32_t i) const { return markerAddresses_[i & 1]; }
  /// Normalized; outside 0..1 (2.0 or 1.5) nothing is shown.
  [[nodiscard]] float GetMarkerPosition(uint32_t i) const { return markerPositions_[i & 1]; }
  [[nodiscard]] bool IsReductionMode() const { return reductionMode_; }
  [[nodiscard]] float GetPeakPosition() const { return peakPosition_; }
  [[nodiscard]] float GetPeakValue() const { return peakValue_; }
  /// The colour band of the held peak.
  [[nodiscard]] const QColor& GetPeakColor() const { return peakColor_; }
  [[nodiscard]] bool IsPeakTimerActive() const { return peakTimer_.isActive(); }
  [[nodiscard]] SingleAddressSubscriber& GetClipSubscriber() { return clipSubscriber_; }

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetOffsetAddress(uint32_t index, const ControlPointAddress& address) override;
  void ClearValue() override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;

  [[nodiscard]] QString GetToolTipText(const QPoint& position) const override;
  [[nodiscard]] int32_t GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                         int32_t& position) const override;

 Q_SIGNALS:
  void PeakValueChanged(float peak);

 public Q_SLOTS:
  void UpdatePeakValue();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void UpdateMarkerAddresses();
  void SetMarkerAddress(const ControlPointAddress& address, uint32_t i);
  void UpdateMarker(uint32_t i, const ControlPointValue& value);
  [[nodiscard]] bool AreMarkersInOrder() const;
  void RepaintPeakMark(float position);
  [[nodiscard]] QRect MarkRect(float position) const;
  [[nodiscard]] float ToNormalized(float raw) const;
  void ClearHistory();
  [[nodiscard]] uint64_t Now() const;

  ProxySingleAddressSubscriber clipSubscriber_;
  ControlPointAddress markerAddresses_[2];
  float markerPositions_[2] = {2.0f, 2.0f};
  bool markersOn_ = true;
  bool reductionMode_ = false;
  bool peakHoldOn_ = true;
  float peakPosition_ = 2.0f;
  float peakValue_ = 666.0f;  // no level: the first peak is always announced
  QColor peakColor_;
  QTimer peakTimer_;
  WindowedMaxHistory history_;
  MicrosClock clock_ = nullptr;
  bool vertical_;
};

}  // namespace msgkit
