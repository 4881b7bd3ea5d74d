// FakeFaderWidget.h — a software module's fader: positions 0 to 1000 to and from the console daemon, touch reported on press and release.
#pragma once

#include "widgets/OrvFader.h"

#include <cstdint>

namespace msgkit {

class FakeModule;

/// A level fader whose value is the raw position 0 to 1000 (linear), drawn over a level
/// scale. A press emits `FaderTouch(id, true)` and a release `FaderTouch(id, false)` for
/// its control id (none for id 0); with a module window given the signal reaches the
/// window's `FaderTouch`. A child of its module window; GUI thread only.
class FakeFaderWidget : public OrvDecibelFaderWidget {
  Q_OBJECT

 public:
  FakeFaderWidget(bool horizontal, FakeModule* module, IControlPointValueUpdateGateway* gateway, QWidget* parent);

  /// The shared fader level scale, for the groove's ticks.
  [[nodiscard]] ControlPointValueNormalizerRef GetFaderNormalizer() const override;

 Q_SIGNALS:
  void FaderTouch(uint16_t controlId, bool touched);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] uint16_t ControlId() const { return uint16_t(GetSubscribedAddress().GetComponent(0)); }
};

}  // namespace msgkit
