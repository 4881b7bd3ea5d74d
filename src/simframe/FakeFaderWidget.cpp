// FakeFaderWidget.cpp — a software module's fader: positions 0 to 1000 to and from the console daemon, touch reported on press and release.
#include "simframe/FakeFaderWidget.h"

#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "simframe/FakeModule.h"
#include "util/ValueNormalizerFactory.h"

namespace msgkit {

namespace {

// Raw positions 0 to 1000 onto 0.0 to 1.0; shared by every fader of the process.
ControlPointValueNormalizerRef FaderPositionNormalizer() {
  static const ControlPointValueNormalizerRef shared(
      new LinearFloatControlPointValueNormalizer(ControlPointValue(int32_t{0}), ControlPointValue(int32_t{1000}), 0.0f, 1.0f));
  return shared;
}

}  // namespace

FakeFaderWidget::FakeFaderWidget(bool horizontal, FakeModule* module, IControlPointValueUpdateGateway* gateway,
                                 QWidget* parent)
    : OrvDecibelFaderWidget(horizontal, gateway, nullptr, parent) {
  if (module != nullptr) connect(this, &FakeFaderWidget::FaderTouch, module, &FakeModule::FaderTouch);
  SetNormalizer(FaderPositionNormalizer());
  SetRawValue(ControlPointValue(int32_t{0}), kSendFlagStoreOnly);
  setMinimumHeight(75);
}

ControlPointValueNormalizerRef FakeFaderWidget::GetFaderNormalizer() const { return GetFaderLevelNormalizer(); }

void FakeFaderWidget::mousePressEvent(QMouseEvent* event) {
  if (ControlId() != 0) Q_EMIT FaderTouch(ControlId(), true);
  OrvDecibelFaderWidget::mousePressEvent(event);
}

void FakeFaderWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (ControlId() != 0) Q_EMIT FaderTouch(ControlId(), false);
  OrvDecibelFaderWidget::mouseReleaseEvent(event);
}

}  // namespace msgkit
