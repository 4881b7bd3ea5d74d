// MetersView.h — the paged row of channel level meters of a meters window, its columns and peak labels.
#pragma once

#ifndef Q_MOC_RUN
#include "util/SingleAddressSubscriber.h"
#include "widgets/OrvPageStrip.h"
#include "widgets/OrvPageView.h"
#include "windows/mixing/MetersHeaderStrip.h"
#endif

#include <QLabel>
#include <QPointer>

#include <cstdint>
#include <functional>

namespace msgkit {

class LabelledDecibelsMeterWidget;
class MetersView;

/// Peak-hold durations a view and a layout may hold: 1.2 s at first.
constexpr uint64_t kDefaultMetersPeakHoldMicros = 1'200'000;
/// At most one label refit per this many microseconds.
constexpr uint64_t kMetersLabelRefitMicros = 100'000;

/// The held peak above a meter, in dB, sized by the view's column width.
class PeakValueLabel : public QLabel {
  Q_OBJECT

 public:
  PeakValueLabel(MetersView* view, QWidget* parent);
  [[nodiscard]] QSize sizeHint() const override { return QSize(hintWidth_, hintHeight_); }
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
  /// Font pixel size: (container width / columns) / 2, held to 8..35.
  void SetHintWidth(int width);

 private:
  MetersView* view_;
  int hintWidth_ = 0;
  int hintHeight_ = 0;
};

/// One channel: the peak label over a labelled decibels meter. In tablet mode it watches
/// the channel's Mute and Isolate (only while shown) and colours its margin: both white,
/// mute red, isolate yellow, neither black.
class MetersColumn : public OrvPageStrip {
  Q_OBJECT

 public:
  MetersColumn(MetersView* view, QWidget* parent);
  ~MetersColumn() override;

  void InitializeStrip() override;
  [[nodiscard]] bool IsVertical() const override { return false; }
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

  void ApplyTabletMode(bool on);
  void SetShowPeakText(bool on);
  void UpdatePeakLabelVisibility();

  [[nodiscard]] LabelledDecibelsMeterWidget* GetMeter() const { return meter_; }
  [[nodiscard]] PeakValueLabel* GetPeakLabel() const { return peakLabel_; }
  [[nodiscard]] SingleAddressSubscriber& GetMuteSubscriber() { return muteSubscriber_; }
  [[nodiscard]] SingleAddressSubscriber& GetIsolateSubscriber() { return isolateSubscriber_; }
  /// The scale that takes its marks from this column (null: none).
  void SetScaleHeader(MetersHeaderStrip* header) { scaleHeader_ = header; }

 Q_SIGNALS:
  void TextChanged();

 public Q_SLOTS:
  void PeakValueChanged(float peak);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  MetersView* view_;
  bool showPeakText_ = true;
  PeakValueLabel* peakLabel_ = nullptr;
  LabelledDecibelsMeterWidget* meter_ = nullptr;
  ProxySingleAddressSubscriber muteSubscriber_;
  ProxySingleAddressSubscriber isolateSubscriber_;
  bool mute_ = false;
  bool isolated_ = false;
  QPointer<MetersHeaderStrip> scaleHeader_;
};

/// The meters of one kind (or, for auxes, Aux Listen, Listen or none), paged eight at a
/// time (at most 128) along its one pager. GUI thread only.
class MetersView : public OrvPageView {
  Q_OBJECT

 public:
  MetersView(const ControlPointAddress& meterAddress, IControlPointValueUpdateGateway* hostGateway,
             IControlPointValueUpdateGateway* mixerGateway, QWidget* parent);
  ~MetersView() override;

  void SetDisplayFlags(bool levels, bool compression, bool peakHold, bool peakText, bool labels, bool tabletMode);
  void SetMeterAddress(const ControlPointAddress& address);
  void SetPeakHoldDuration(uint64_t micros);
  [[nodiscard]] uint64_t GetPeakHoldDuration() const { return peakHoldMicros_; }
  [[nodiscard]] const ControlPointAddress& GetMeterAddress() const { return meterAddress_; }
  [[nodiscard]] bool ShowsLevels() const { return showLevels_; }
  [[nodiscard]] bool ShowsCompression() const { return showCompression_; }
  [[nodiscard]] bool ShowsPeakHold() const { return showPeakHold_; }
  [[nodiscard]] bool ShowsPeakText() const { return showPeakText_; }
  [[nodiscard]] bool ShowsLabels() const { return showLabels_; }
  [[nodiscard]] bool IsTabletMode() const { return tabletMode_; }
  [[nodiscard]] QWidget* GetStripContainer() const;
  [[nodiscard]] MetersColumn* GetColumn(uint32_t i) const;
  /// Label refits run so far (for tests and the benchmark).
  [[nodiscard]] uint64_t GetLabelRefitCount() const { return refits_; }
  /// Microseconds of run time; tests step it.
  void SetRefitClock(std::function<uint64_t()> clock) { refitClock_ = std::move(clock); }

  [[nodiscard]] int32_t SaveState(Message& message) const override;
  void RestoreState(const Message& message) override;
  /// Meters stretch with the window: the view sets no maximum size.
  [[nodiscard]] bool LimitsMaximumSize() const override { return false; }
  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  OrvPageStrip* CreateStrip(QWidget* container) override;
  /// The dB scale, placed in front of the columns.
  OrvPageStrip* CreateSecondaryIndexStrip(QWidget* container) override;
  QLayout* CreateStripLayout(QWidget* container, bool vertical) override;
  /// The scale, null until the first column is made.
  [[nodiscard]] MetersHeaderStrip* GetHeader() const { return header_; }

 Q_SIGNALS:
  void MeterClicked(int16_t channel);

 public Q_SLOTS:
  void MeterClickedSlot();
  void InvalidateCellFontSize();
  void DoCellResizeCheckTimer();
  /// Also gives the scale the first column as its example.
  void NumStripsChangedAux() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void DoCellResizeCheck();
  void ApplyPeakHoldDuration();
  [[nodiscard]] uint64_t RefitNow() const;

  ControlPointAddress meterAddress_;
  bool showLevels_ = true;
  bool showCompression_ = true;
  bool showPeakHold_ = true;
  bool showPeakText_ = true;
  bool showLabels_ = true;
  bool tabletMode_ = false;
  uint64_t peakHoldMicros_ = kDefaultMetersPeakHoldMicros;
  uint64_t cellCheckDeadline_ = UINT64_MAX;
  bool cellCheckTimerPending_ = false;
  uint64_t refits_ = 0;
  std::function<uint64_t()> refitClock_;
  QPointer<MetersHeaderStrip> header_;  // a sibling of the columns: columns outlive it on teardown
};

}  // namespace msgkit
