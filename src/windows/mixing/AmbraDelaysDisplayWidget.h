// AmbraDelaysDisplayWidget.h — the early-reflection taps of one Ambra unit as points of delay and level, draggable.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/OrvSimpleWidget.h"

#include <cstdint>
#include <map>

namespace msgkit {

class IPageController;

/// Draws taps first .. first + count − 1 of one Ambra unit's early reflections as points,
/// delay (samples at 48 kHz) to the right and level (dB) upwards, over axes that widen to
/// hold every tap (up to 32,784,000 samples, −90 to +10 dB). A left drag writes the
/// nearest complete tap's delay (0 to 32767) and level (−90 to +10 dB) after the access
/// check. The unit comes from the page source; labels its own axes. GUI thread only;
/// taps without both values are neither drawn nor picked.
class AmbraDelaysDisplayWidget : public OrvSimpleWidget, public ILabelInfoProvider {
  Q_OBJECT

 public:
  AmbraDelaysDisplayWidget(int16_t firstTap, int32_t tapCount, IControlPointValueUpdateGateway* gateway,
                           IPageController* pageSource, QWidget* parent = nullptr);

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void ControlPointValueUpdatesDone() override;
  void RefreshDisplay() override {}
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t SubscribeAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t UnsubscribeAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                         int32_t& position) const override;

  /// Widens the axes to the known taps (from 0 .. 4800 samples, −10 .. 0 dB) and repaints.
  void UpdateAxes();

  // Pixel mapping over the current axes and widget size; 64-bit, as width × the largest
  // delay does not fit 32 bits.
  [[nodiscard]] int32_t XForDelay(int32_t delay) const;
  [[nodiscard]] int32_t DelayForX(int32_t x) const;
  [[nodiscard]] int32_t YForLevel(float level, int32_t h) const;
  [[nodiscard]] float LevelForY(int32_t y) const;

  [[nodiscard]] int16_t GetFirstTap() const { return firstTap_; }
  [[nodiscard]] int32_t GetTapCount() const { return tapCount_; }
  [[nodiscard]] int32_t GetMaxDelay() const { return maxDelay_; }
  [[nodiscard]] float GetMinLevel() const { return minLevel_; }
  [[nodiscard]] float GetMaxLevel() const { return maxLevel_; }
  [[nodiscard]] int32_t GetDragTap() const { return dragTap_; }
  /// The known Level (or Delay) of tap `tap` of the current unit, or null.
  [[nodiscard]] const ControlPointValue* GetTapValue(int16_t kind, int16_t tap) const;

 Q_SIGNALS:
  void VerticalAxisChanged();
  void HorizontalAxisChanged();
  void DelaysStateChanged();

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] int32_t ChangeSubscription(const ControlPointAddress& address, bool subscribe);
  [[nodiscard]] ControlPointAddress TapAddress(int16_t kind, int16_t tap) const;
  // The painted point of a complete tap; false when its level or delay is missing.
  [[nodiscard]] bool TapPoint(int16_t tap, int32_t& x, int32_t& y) const;

  int16_t firstTap_;
  int32_t tapCount_;
  std::map<ControlPointAddress, ControlPointValue> values_;
  int32_t maxDelay_ = 4800;
  float minLevel_ = -10.0f;
  float maxLevel_ = 0.0f;
  int32_t dragTap_ = -1;
  int32_t lastX_ = 0;
  int32_t lastY_ = 0;
  int32_t dragX_ = 0;
  int32_t dragY_ = 0;
};

}  // namespace msgkit
