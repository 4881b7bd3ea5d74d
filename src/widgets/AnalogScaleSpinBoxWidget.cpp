// AnalogScaleSpinBoxWidget.cpp — the analog scale of an input channel, offered as the frame configuration allows.
#include "widgets/AnalogScaleSpinBoxWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "widgets/DelayFaderWidget.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdlib>

namespace msgkit {
namespace {

// Ends of the consecutive part of the extended list. SetExtendedRange() builds entries from them
// and validate() accepts typed numbers by them, so both stay in step when a bound changes.
constexpr int32_t kExtendedLowest = -57;
constexpr int32_t kExtendedHighest = 15;

// A null set, meaning no mapping at that address, counts as not listing the index.
bool SetContains(const IndexRangeSet* set, int16_t index) { return set != nullptr && set->ContainsIndex(index); }

}  // namespace

AnalogScaleSpinBoxWidget::AnalogScaleSpinBoxWidget(IControlPointValueUpdateGateway* gateway,
                                                   IPageController* pageSource, QWidget* parent)
    : OrvSpinBoxWidget(QCoreApplication::translate("AnalogScaleSpinBoxWidget", "N/A"), gateway, pageSource,
                       parent) {
  const ControlPointAddress configAddress = FrameConfigAddress();
  const SingleReferenceAddressSet set(&configAddress);
  // Without it the box stays disabled, which is what a missing configuration means.
  (void)GetGatewayInUse()->AddMixerSubscription(set, this);
  // Ignored drops the size hint's width, so the layout alone decides how wide the box is,
  // whichever list is loaded.
  setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
  // extendedRange_ starts as true, so this call is a real change and fills the short list. Were it
  // to start as false, the call would return at once and the box would have no entries.
  SetExtendedRange(false);
  setWrapping(false);
  setReadOnly(false);
}

// The label carries a plus sign for positive numbers (6 shows as "+6"), while the stored value is
// a float, the type valueFromText() expects when it measures distances.
void AnalogScaleSpinBoxWidget::AddNumberEntry(int32_t n) {
  const QString label = n > 0 ? QStringLiteral("+%1").arg(n) : QString::number(n);
  (void)AddEntry(label, ControlPointValue(float(n)));  // out of memory leaves the entry out
}

void AnalogScaleSpinBoxWidget::SetExtendedRange(bool on) {
  if (on == extendedRange_) return;
  // Rebuilding the list can move the current entry, which must not go out as a user's change. The
  // old flag is saved and put back, not simply set to true, so sending that was already off stays
  // off.
  const bool send = sendOnChange_;
  sendOnChange_ = false;
  extendedRange_ = on;
  ClearEntries();
  if (on) {
    // One entry per whole number, -57 to 15, makes 73 entries; with 16 and 26 the extended list
    // has 75, against three in the short one.
    for (int32_t n = kExtendedLowest; n <= kExtendedHighest; ++n) AddNumberEntry(n);
  } else {
    AddNumberEntry(6);
  }
  AddNumberEntry(16);
  AddNumberEntry(26);
  sendOnChange_ = send;
  RefreshDisplay();
}

QValidator::State AnalogScaleSpinBoxWidget::validate(QString& text, int& position) const {
  (void)position;
  int digits = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isDigit()) {
      ++digits;
    } else if (i != 0 || (c != QLatin1Char('-') && c != QLatin1Char('+'))) {
      return QValidator::Invalid;
    }
  }
  // No entry has more than two digits, so a third one is refused as it is typed.
  if (digits > 2) return QValidator::Invalid;
  const int v = text.toInt();
  if (v == 6 || v == 16 || v == 26) return QValidator::Acceptable;
  if (extendedRange_ && v >= kExtendedLowest && v <= kExtendedHighest) return QValidator::Acceptable;
  // Other short numbers must stay typeable: in the short list "2" is no entry but may become "26".
  // valueFromText() maps whatever is left to an entry.
  return QValidator::Intermediate;
}

// Returns an entry index, not the typed number. With 6, 16 and 26 listed, typing 11 gives
// distances 15, 5 and 5 from the top down; the last does not beat the second, so index 1 (+16)
// wins.
int AnalogScaleSpinBoxWidget::valueFromText(const QString& text) const {
  const int n = text.trimmed().toInt();  // 0 for no number
  int best = 0;
  long bestDistance = -1;
  for (uint32_t i = GetNumEntries(); i-- > 0;) {
    const ControlPointValue& value = GetEntryValue(i);
    const long entry = long(value.GetType() == kValueTypeFloat ? std::trunc(value.GetFloat()) : -1.0f);
    const long distance = std::labs(entry - n);
    if (distance == 0) return int(i);
    if (bestDistance < 0 || distance < bestDistance) {  // from the top: a tie keeps the later entry
      bestDistance = distance;
      best = int(i);
    }
  }
  return best;
}

void AnalogScaleSpinBoxWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                        const ControlPointValue& value) {
  if (address.GetComponent(0) == component::kSystem && address.GetComponent(1) == component::kConfig) {
    // A value of another type clears the reference, which disables the box. The reference is
    // replaced before the state is updated, because ComputeEnabledState() reads it.
    frameConfiguration_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
    UpdateEnabledState();
  }
  OrvSpinBoxWidget::ControlPointValueUpdated(address, value);
}

bool AnalogScaleSpinBoxWidget::ComputeEnabledState() const {
  // The configuration is dereferenced below, so a null one has to leave here.
  if (!OrvSpinBoxWidget::ComputeEnabledState() || !frameConfiguration_) return false;
  const ControlPointAddress& address = GetSubscribedAddress();
  const int16_t kind = address.GetComponent(1);
  const int16_t channel = address.GetComponent(3);
  // The mapping under (Analog, kind) decides whether the channel has a scale at all; the longer
  // address below decides just which list it gets. A channel missing here returns early and leaves
  // the list as it is.
  if (!SetContains(frameConfiguration_->GetSingleMappingPointer(ControlPointAddress(component::kAnalog, kind)),
                   channel)) {
    return false;
  }
  const bool extended = SetContains(
      frameConfiguration_->GetSingleMappingPointer(ControlPointAddress(component::kAnalog, component::kAnalog, kind)),
      channel);
  // The list follows the channel; rebuilding it from a const query is the one side effect.
  const_cast<AnalogScaleSpinBoxWidget*>(this)->SetExtendedRange(extended);
  return true;
}

void AnalogScaleSpinBoxWidget::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  OrvSpinBoxWidget::PageChanged(index0, index1, empty);
  // Enabled state and list both depend on the subscribed address, so they are worked out again
  // once the base class has handled the new page.
  UpdateEnabledState();
}

}  // namespace msgkit
