// OrvMeter.h — the bar meter lit in colour bands, and its band table.
#pragma once

#include "widgets/OrvSimpleWidget.h"

#ifndef Q_MOC_RUN
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#endif

#include <QColor>
#include <QRect>

class QPainter;

namespace msgkit {

/// Colour bands of a meter: band i ends at normalized threshold i. Shared by counted
/// references.
class ColorRangeInfo : public RefCountable {
 public:
  /// Appends a band (ascending thresholds; a negative one ends the table): 0, or -1
  /// with nothing added.
  [[nodiscard]] int32_t AddRange(float threshold, const QColor& color);
  /// The threshold of band `index` with its colour in `color`; -1.0 past the last band.
  [[nodiscard]] float GetRange(uint32_t index, QColor& color) const;

  QColor unlitColor{0, 0, 0};

 private:
  Queue<float> thresholds_;
  Queue<QColor> colors_;
};
using ColorRangeInfoRef = Ref<ColorRangeInfo>;

/// The program's table: green to -6 dB, yellow to -1 dB, red to 0 dB on the meter law.
[[nodiscard]] const ColorRangeInfoRef& GetDefaultMeterColorRanges();

/// The ground of a bar meter whose value is not known: mid grey in the light scheme, the
/// scheme's mid tone in the dark one, where that grey glared beside the dark grounds.
[[nodiscard]] QColor GetUnknownMeterColor();

/// A bar meter bound to one control point: 0.0 empty, 1.0 full, filling upward or from
/// the left. Repaints only the changed stretch; never adds its value to captures.
class OrvMeterWidget : public OrvSimpleWidget {
  Q_OBJECT

 public:
  OrvMeterWidget(bool vertical, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                 QWidget* parent);

  /// Off: an empty bar, and the subscription moves to a stand-by address.
  virtual void SetMeteringEnabled(bool on);
  [[nodiscard]] bool IsMeteringEnabled() const { return meteringOn_; }
  /// Null: one green band to 1.0 on black. Repaints.
  void SetRangeInfo(const ColorRangeInfoRef& info);
  [[nodiscard]] const ColorRangeInfoRef& GetRangeInfo() const { return rangeInfo_; }

  /// Pixels of the stretch from..to (normalized) of a w × h bar.
  [[nodiscard]] QRect ComputeBarRect(float from, float to, int32_t w, int32_t h) const;
  /// The band (threshold, colour) of the meter's table.
  [[nodiscard]] float GetRange(uint32_t index, QColor& color) const;
  /// The colour of the band holding `level`; white without a table.
  [[nodiscard]] QColor GetLevelColor(float level) const;

  virtual void DrawMeter(QPainter& painter, QPaintEvent* event, float level, int32_t w, int32_t h);
  virtual void DrawBar(QPainter& painter, float from, float to, int32_t w, int32_t h);

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void RefreshDisplay() override;
  [[nodiscard]] bool IsValueKnown() const override;
  [[nodiscard]] int32_t CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;

 Q_SIGNALS:
  void MeterClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  [[nodiscard]] float CurrentLevel() const;

 private:
  bool meteringOn_ = true;
  ColorRangeInfoRef rangeInfo_;
  bool vertical_;
  float previousValue_ = -1.0f;
};

}  // namespace msgkit
