// EQButtonWidget.cpp — the strip button that opens the EQ window on its channel, faced by what the channel has.
#include "windows/mixing/EQButtonWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QStringList>

namespace msgkit {

namespace {

// Derives three availability flags from the configuration and the subscribed address, and from
// them the button's text, enabled state, tooltip and whether it is coloured. A new configuration
// or a new address leads through UpdateAvailability, which recomputes all of these together. The
// button's own value only selects the colour. Left and middle clicks both end in Clicked, which
// reports the channel.
const ControlPointAddress kButtonConfigAddress(component::kSystem, component::kConfig);

// The bit of the suppression flags that quiets refreshes while the configuration is taken.
constexpr uint32_t kConfigUpdateFlagBit = 0;

// The first mapping of `kind` whose sources hold `channel`, or null.
const IndexRangeSet* MappedTargets(const Config& config, const ControlPointAddress& kind, int16_t channel) {
  const DoubleMappingRef* mapping = config.GetDoubleMappingPointer(kind);
  if (mapping == nullptr || !*mapping) return nullptr;
  DoubleMapping::Iterator it = (*mapping)->MakeIterator();
  const IndexRangeSet* sources = nullptr;
  IndexRangeSet* targets = nullptr;
  while (it.GetNextKeyAndValue(sources, targets) == 0) {
    // The search stops at the first mapping that holds the channel, even if later ones hold it
    // too.
    if (sources != nullptr && sources->ContainsIndex(channel)) return targets;
  }
  return nullptr;
}

// Ranges 0 to 3 and 6 to 7 give 7; a set without any usable range gives -1, which callers can tell
// from index 0.
int16_t LargestIndex(const IndexRangeSet& set) {
  int16_t largest = -1;
  const Queue<IndexRange>& ranges = set.GetRanges();
  for (uint32_t i = 0; i < ranges.GetNumItems(); ++i) {
    if (!ranges[i].IsNone() && ranges[i].GetLast() > largest) largest = ranges[i].GetLast();
  }
  return largest;
}

}  // namespace

EQButtonWidget::EQButtonWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                               QWidget* parent)
    : OrvButtonWidget(QCoreApplication::translate("EQButtonWidget", "EQ"), gateway, pageSource, parent) {
  (void)GetGatewayInUse()->AddMixerSubscription(SingleAddressSet(kButtonConfigAddress), this);
  RefreshDisplay();
  connect(this, &QToolButton::clicked, this, &EQButtonWidget::Clicked);
}

void EQButtonWidget::Clicked() {
  const int16_t channel = GetSubscribedAddress()[3];
  // A negative channel means the address names no single channel, so no signal goes out.
  if (channel >= 0) Q_EMIT UserClickedEQ(channel);
}

void EQButtonWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address != kButtonConfigAddress) {
    OrvButtonWidget::ControlPointValueUpdated(address, value);
    return;
  }
  // The bit may already be set by someone else; it is cleared at the end only if this call set it,
  // so an outer suppression stays in force.
  const bool wasSet = (GetFlags() & (1 << kConfigUpdateFlagBit)) != 0;
  SetFlagBit(kConfigUpdateFlagBit);
  config_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
  UpdateAvailability();
  if (!wasSet) ClearFlagBit(kConfigUpdateFlagBit);
}

void EQButtonWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  OrvButtonWidget::SetSubscribedAddress(address);
  // Section and channel both come from the address, so flags computed for the previous address no
  // longer hold.
  UpdateAvailability();
}

void EQButtonWidget::UpdateAvailability() {
  // Starting from false makes a lost configuration or an unmapped channel disable the button
  // instead of keeping old flags.
  hasEQ_ = hasDynamics_ = hasDelay_ = false;
  const ControlPointAddress& address = GetSubscribedAddress();
  if (config_) {
    const int16_t section = address[0];
    const int16_t channel = address[3];
    hasDynamics_ = MappedTargets(*config_, ControlPointAddress(section, component::kDynamics), channel) != nullptr;
    hasDelay_ = MappedTargets(*config_, ControlPointAddress(section, component::kDelay), channel) != nullptr;
    const IndexRangeSet* bands = MappedTargets(*config_, ControlPointAddress(section, address[1]), channel);
    // EQ needs at least one band index: a mapping with an empty target set counts as no EQ,
    // whereas for dynamics and delay a mapping with a target set is enough.
    hasEQ_ = bands != nullptr && LargestIndex(*bands) >= 0;
  }
  UpdateEnabledState();
  RefreshDisplay();
  // The first available feature in the order EQ, dynamics, delay names the button, so a channel
  // with dynamics and delay but no EQ shows "DY".
  setText(hasEQ_         ? QStringLiteral("EQ")
          : hasDynamics_ ? QStringLiteral("DY")
          : hasDelay_    ? QStringLiteral("DL")
                         : QString());
}

bool EQButtonWidget::ComputeEnabledState() const {
  return !IsSuppressed() && GetSubscribedAddress()[0] != 0 && (hasEQ_ || hasDynamics_ || hasDelay_);
}

int32_t EQButtonWidget::CollectAddressValues(ControlPointValueTable&, int32_t) const { return 0; }

void EQButtonWidget::RefreshDisplay() {
  OrvButtonWidget::RefreshDisplay();
  if (!hasEQ_ && !hasDynamics_ && !hasDelay_) {
    ClearWidgetColors(this);
    return;
  }
  const ControlPointValue& raw = GetRawValue();
  // A status that is not an int32, such as one not yet received, counts as 0 and gives the default
  // colour.
  const int32_t status = raw.GetType() == kValueTypeInt32 ? raw.GetInt32() : 0;
  QColor color = GetDefaultButtonColor();
  // The lowest set bit of the four wins: status 6 has bits 2 and 4 set and shows blue, not orange.
  if ((status & 1) != 0) {
    color = AdjustColorForScheme(Qt::red);
  } else if ((status & 2) != 0) {
    color = QColor(Qt::blue).lighter(140);
  } else if ((status & 4) != 0) {
    color = QColor(255, 192, 96);
  } else if ((status & 8) != 0) {
    color = QColor(Qt::green).lighter(140);
  }
  SetButtonColors(this, color);
}

// Right clicks, flagged states and an address without a section take the base class's handling. A
// plain left press goes straight to QToolButton, bypassing the handler of OrvButtonWidget.
void EQButtonWidget::mousePressEvent(QMouseEvent* event) {
  if (IsRightMouseButton(event) || GetFlags() != 0 || GetSubscribedAddress()[0] == 0) {
    OrvButtonWidget::mousePressEvent(event);
  } else if (event->button() == Qt::MiddleButton) {
    event->accept();
    toggle();
    // QToolButton emits clicked only for the left button, so the middle button has to raise it
    // here to reach Clicked.
    Q_EMIT clicked(false);
  } else {
    QToolButton::mousePressEvent(event);
  }
}

QString EQButtonWidget::GetToolTipText(const QPoint&) const {
  if (GetSubscribedAddress()[0] != 0 && (hasEQ_ || hasDynamics_ || hasDelay_)) {
    QStringList names;
    if (hasEQ_) names << QStringLiteral("EQ");
    if (hasDynamics_) names << QStringLiteral("Dynamics");
    if (hasDelay_) names << QStringLiteral("Delay");
    // All available features are named, not just the one on the face: EQ with delay gives "Jump to
    // EQ/Delay".
    return QCoreApplication::translate("EQButtonWidget", "Jump to") + QLatin1Char(' ') + names.join(QLatin1Char('/'));
  }
  return QCoreApplication::translate("EQButtonWidget", "Jump to EQ (disabled)");
}

}  // namespace msgkit
