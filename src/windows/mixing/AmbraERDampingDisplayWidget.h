// AmbraERDampingDisplayWidget.h — the early-reflection damping of one Ambra unit as a high-shelf response in dB.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/ListAddressSet.h"
#include "widgets/AxisLabelsWidget.h"

#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

namespace msgkit {

/// Draws the magnitude of the Q 0.707 analogue high shelf that the unit's early-reflection
/// damping frequency (corner) and attenuation (0 % flat, 100 % −90 dB) describe, in dB
/// over ten octaves from 20 Hz, with a handle at (corner, attenuation) that turns red
/// while pressed and light grey when the access policy forbids writing. Display only:
/// nothing is written. The unit column sets the unit; labels its own axes. GUI thread
/// only; a missing value stops the drawing after the grid.
class AmbraERDampingDisplayWidget : public QWidget, public IControlPointValueSubscriber, public ILabelInfoProvider {
  Q_OBJECT

 public:
  /// `gateway` null: the default gateway. `unused` is kept for callers' symmetry only.
  AmbraERDampingDisplayWidget(IControlPointValueUpdateGateway* gateway, int32_t unused, QWidget* parent = nullptr);
  ~AmbraERDampingDisplayWidget() override;

  /// Moves the subscription to `unit` (−1: none) inside one gateway batch.
  void SetUnit(int16_t unit);
  [[nodiscard]] int16_t GetUnit() const { return unit_; }
  /// The known value of Ambra EarlyReflection `kind` of the unit, or null.
  [[nodiscard]] const ControlPointValue* GetValue(int16_t kind) const;
  [[nodiscard]] bool IsPressed() const { return pressed_; }

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void AccessPoliciesChanged() override { update(); }
  [[nodiscard]] int32_t GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                         int32_t& position) const override;

  // The arithmetic of the graph, for its tests and benchmarks.
  [[nodiscard]] static int32_t XForFrequency(float frequency, int32_t w);
  [[nodiscard]] static int32_t YForDecibels(float decibels, int32_t h);
  /// 0 % gives 0 dB and 100 % −90 dB on the meter level curve; −1.0 when not convertible.
  [[nodiscard]] static float AttenuationToDecibels(float attenuation);
  /// A (A s² + k s + 1) / (s² + k s + A) with k = √|A| / 0.707, for s = re + j·im.
  static void HighShelfResponse(float re, float im, float a, float out[2]);
  /// Curve points for a width: W / 2, 20 to 600.
  [[nodiscard]] static int32_t NumCurvePoints(int32_t w);
  /// The curve's heights in pixels (0 dB at the top, −45 dB at `h`) at n points
  /// 20 · 2^(10 i / n) Hz, for a corner `corner` Hz and an attenuation in percent.
  static void CurveHeights(float corner, float attenuation, int32_t n, int32_t h, std::vector<float>& out);

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] IControlPointValueUpdateGateway* Gateway() const;
  [[nodiscard]] ControlPointAddress UnitAddress(int16_t kind) const;

  int16_t unit_ = 0;
  std::map<ControlPointAddress, ControlPointValue> values_;
  ListAddressSet subscribed_;
  bool pressed_ = false;
  QPoint pressAt_;
  bool pressRight_ = false;
  std::vector<float> heights_;
};

}  // namespace msgkit
