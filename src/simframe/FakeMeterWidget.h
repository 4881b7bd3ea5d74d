// FakeMeterWidget.h — a software module's segment meter: up to 44 segments of two state bits each, as the console daemon sends them.
#pragma once

#include "widgets/OrvSimpleWidget.h"

#include <QColor>

#include <cstdint>

namespace msgkit {

/// A row or column of `segmentCount` (1 to 44) segments, each off (black) or lit in the
/// colour of its state (1 green, 2 yellow, 3 red). States arrive as raw bytes, four
/// segments per byte, the first in the two high bits; a connection change puts every
/// segment out. Segment 0 is the top (vertical) or the left one. A child of its module
/// window; GUI thread only.
class FakeMeterWidget : public OrvSimpleWidget {
 public:
  FakeMeterWidget(bool vertical, int32_t segmentCount, IControlPointValueUpdateGateway* gateway, QWidget* parent);

  /// Copies the first min(`length`, 11) bytes over the states (later bytes keep theirs).
  virtual void SetSegmentStates(const uint8_t* bytes, uint32_t length);
  /// The colour of `segment` in `state` (0 to 3).
  [[nodiscard]] virtual QColor GetSegmentColor(int32_t segment, uint8_t state) const;
  [[nodiscard]] uint8_t GetSegmentState(int32_t segment) const;
  [[nodiscard]] int32_t GetSegmentCount() const { return segmentCount_; }

  void GatewayConnectionChanged() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr uint32_t kStateBytes = 11;
  bool vertical_;
  int32_t segmentCount_;
  uint8_t states_[kStateBytes] = {};
};

/// A meter whose lit segments take the colour of their place: the first `redCount` red,
/// the next `yellowCount` yellow, the rest green, whatever their state.
class HardColoredFakeMeterWidget : public FakeMeterWidget {
 public:
  HardColoredFakeMeterWidget(bool vertical, int32_t segmentCount, uint32_t redCount, uint32_t yellowCount,
                             IControlPointValueUpdateGateway* gateway, QWidget* parent);
  [[nodiscard]] QColor GetSegmentColor(int32_t segment, uint8_t state) const override;

 private:
  uint32_t redCount_;
  uint32_t yellowCount_;
};

}  // namespace msgkit
