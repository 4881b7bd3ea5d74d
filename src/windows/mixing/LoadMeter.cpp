// LoadMeter.cpp — load bars with thresholds, used/maximum fractions, link lights.
#include "windows/mixing/LoadMeter.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvSimpleWidget.h"

#include <cstdio>

namespace msgkit {
namespace {

// A load bar shows a fraction that either arrives as a float or, for the memory address tested
// here, is computed from an int32 amount and a maximum held by maximum_. Both routes end in the
// base class's update, so text and colours need to handle only the fraction. Link lights work
// differently: their normalizer fills the bar for a known state, and the colour alone tells which
// state it is.
bool IsReelixMemoryAddress(const ControlPointAddress& address) {
  return address[0] == component::kReelix && address[1] == component::kMemory;
}

}  // namespace

LoadMeter::LoadMeter(const QString& label, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                     QWidget* parent, float yellowFrom, float redFrom)
    : OrvLabelledMeterWidget(gateway, pageSource, parent),
      label_(label),
      yellowFrom_(yellowFrom),
      redFrom_(redFrom),
      // Fully addressed by SetSubscribedAddress, so it follows no page of its own.
      maximum_(this, gateway, nullptr, int32_t(1u << kHiddenFlagBit)) {
  // The bar keeps its height while it has no text to show.
  setMinimumHeight(fontMetrics().height() + 4);
  // Every bar colour is light, in the dark scheme too: the scheme's light text would vanish.
  SetWidgetForegroundColor(this, QColor(Qt::black));
}

// maximum_ reports to this meter, so it is detached before destruction goes any further.
LoadMeter::~LoadMeter() { maximum_.SetTarget(nullptr); }

void LoadMeter::GetBarColors(QColor& unlit, QColor& lit) const {
  unlit = AdjustColorForScheme(QColor(Qt::white));
  const ControlPointValue& raw = GetRawValue();
  const float v = raw.GetType() == kValueTypeFloat ? raw.GetFloat() : -1.0f;
  // A value equal to a threshold takes the higher colour: with 0.7 and 0.9, 0.7 is yellow and 0.9
  // is red. Without a float, v is -1 and the bar stays green for thresholds of 0 and up.
  const QColor color = v < yellowFrom_ ? QColor(0, 255, 0) : v < redFrom_ ? QColor(255, 255, 0) : QColor(255, 150, 150);
  lit = AdjustColorForScheme(color);
}

void LoadMeter::RefreshDisplay() {
  const ControlPointValue& raw = GetRawValue();
  if (raw.GetType() == kValueTypeFloat && raw.GetFloat() >= 0.0f) {
    char percent[32];
    // The fraction is shown as a whole percentage: 0.256 appends ": 26%" to the label.
    std::snprintf(percent, sizeof(percent), ": %.0f%%", double(raw.GetFloat()) * 100.0);
    setText(label_ + QString::fromLatin1(percent));
  } else {
    setText(QString());
  }
  update();
}

void LoadMeter::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  // The test against the default address keeps an unaddressed meter from matching an empty
  // address.
  if (address == GetSubscribedAddress() && address != ControlPointAddress()) {
    // Only a bar with a maximum to divide by takes an integer as the amount used.
    if (value.GetType() != kValueTypeInt32 || !IsReelixMemoryAddress(address)) {
      OrvLabelledMeterWidget::ControlPointValueUpdated(address, value);
      return;
    }
    used_ = value.GetInt32();
    UpdateFraction();
    return;
  }
  // The new maximum is read from maximum_, not from the value passed in.
  if (address == maximum_.GetSubscribedAddress() && address != ControlPointAddress()) UpdateFraction();
}

void LoadMeter::UpdateFraction() {
  const ControlPointValue& maximum = maximum_.GetRawValue();
  // Until an int32 maximum is known, the amount just waits in used_.
  if (maximum.GetType() != kValueTypeInt32) return;
  const int32_t m = maximum.GetInt32();
  // 256 used of 1024 gives 0.25; a maximum of 0 or less gives an empty bar, not a division by
  // zero.
  const float fraction = m > 0 ? float(used_) / float(m) : 0.0f;
  OrvLabelledMeterWidget::ControlPointValueUpdated(GetSubscribedAddress(), ControlPointValue(fraction));
}

void LoadMeter::SetSubscribedAddress(const ControlPointAddress& address) {
  // Compared before the base takes the new address; otherwise the old amount could be divided by
  // the new maximum.
  if (address != GetSubscribedAddress()) used_ = 0;
  OrvLabelledMeterWidget::SetSubscribedAddress(address);
  // Component 2 moves to the end: kReelix, kMemory, 2 has its maximum at kReelix, kMaximum,
  // kMemory, 2. Other addresses get an empty one.
  const ControlPointAddress maximum = IsReelixMemoryAddress(address)
                                          ? ControlPointAddress(component::kReelix, component::kMaximum,
                                                                component::kMemory, address[2])
                                          : ControlPointAddress();
  maximum_.SetBaseAddress(maximum);
}

void LoadMeter::showEvent(QShowEvent* event) {
  OrvLabelledMeterWidget::showEvent(event);
  // The constructor starts maximum_ with the hidden flag set, so it has to follow the meter's
  // visibility from here on.
  maximum_.ClearFlagBit(kHiddenFlagBit);
}

void LoadMeter::hideEvent(QHideEvent* event) {
  OrvLabelledMeterWidget::hideEvent(event);
  maximum_.SetFlagBit(kHiddenFlagBit);
}

LinkMeter::LinkMeter(const QString& label, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                     QWidget* parent)
    : OrvLabelledMeterWidget(QLatin1Char(' ') + label + QLatin1Char(' '), gateway, pageSource, parent) {
  SetWidgetForegroundColor(this, QColor(Qt::black));
}

void LinkMeter::GetBarColors(QColor& unlit, QColor& lit) const {
  const ControlPointValue& raw = GetRawValue();
  const int32_t state = raw.GetType() == kValueTypeInt32 ? raw.GetInt32() : 0;
  const QColor color = state == 1   ? QColor(255, 0, 0)
                       : state == 2 ? QColor(0, 255, 0)
                       : state == 3 ? QColor(255, 255, 0)
                                    : QColor(Qt::black);
  lit = AdjustColorForScheme(color);
  // Both parts share one colour, so the light looks the same at whatever level the bar stands.
  unlit = lit;
}

void LinkMeter::RefreshDisplay() {
  QColor unlit;
  QColor lit;
  GetBarColors(unlit, lit);
  // Black text would vanish on the black of state 0, so it turns white there; an unknown state has
  // no normalized float and keeps black text.
  const bool dark = GetNormalizedValue().GetType() == kValueTypeFloat && lit.lightness() < 60;
  SetWidgetForegroundColor(this, dark ? QColor(Qt::white) : QColor(Qt::black));
  update();
}

ControlPointValue LinkLightNormalizer::Normalize(const ControlPointValue& value) const {
  // An unknown state stays unknown (grey), as does a negative one.
  if (value.GetType() == kValueTypeUnset) return ControlPointValue();
  if (value.GetType() == kValueTypeInt32 && value.GetInt32() < 0) return ControlPointValue();
  // Any other value fills the bar, state 0 included.
  return ControlPointValue(1.0f);
}

ControlPointValue LinkLightNormalizer::Denormalize(const ControlPointValue& value) const {
  (void)value;
  // A full bar does not tell which state filled it, so there is no way back and the result is
  // unset.
  return ControlPointValue();
}

}  // namespace msgkit
