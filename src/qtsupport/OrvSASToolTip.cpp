// OrvSASToolTip.cpp — control-point tool tips: the address in words and the labels of its channels.
#include "qtsupport/OrvSASToolTip.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/LabelAddressTemplateTable.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace msgkit {

void OrvSASToolTip::ShowToolTip(const QHelpEvent* event) {
  if (widget_ == nullptr || subscriber_ == nullptr || event == nullptr) return;
  QString text = GetToolTipText(event->pos());
  if (text.isNull()) text = widget_->toolTip();
  if (text.isNull()) return;
  QToolTip::showText(event->globalPos(), text, widget_);
}

QString OrvSASToolTip::GetToolTipText(const QPoint& position) const {
  (void)position;
  if (subscriber_ == nullptr || subscriber_->GetBaseAddress()[0] >= 0) return QString();
  const ControlPointAddress address = subscriber_->ComputeEffectiveAddress(false);
  if (address[0] == 0) return QString();
  return GetAddressToolTipText(address);
}

QString OrvSASToolTip::GetAddressToolTipText(const ControlPointAddress& address) const {
  const int32_t wanted = ClassifyControlPointAddress(address, nullptr);
  // The set drops trailing zero components, but in an address a zero is index 0 (input
  // 1's pan is Input Pan 0): fill up to the kind's count with the address's own
  // components, so it reads "Input 1 Pan", never "Input * Pan".
  IndexedBlockAddressSet set(address);
  while (wanted > 0 && set.GetNumComponents() < uint32_t(wanted)) {
    const uint32_t i = set.GetNumComponents();
    const IndexRangeSet next = i < ControlPointAddress::kNumComponents ? IndexRangeSet(address[i]) : IndexRangeSet();
    if (set.GetComponents().AppendItem(next) != 0) break;  // the Queue has logged
  }
  IndexedBlockAddressSet canonical;
  const IndexedBlockAddressSet& shown = set.GetCanonicalOrder(canonical) == 0 ? canonical : set;
  const String first = shown.ToString(true, true);
  QString text = QString::fromUtf8(first.Cstr(), int(first.Length()));

  // The skeleton also drops a leading modifier, so Analog Input Phantom Enable 3 finds
  // input 3's label like Input Phantom Enable 3 does.
  IndexedBlockAddressSet pattern;
  if (subscriber_ == nullptr || set.GetNameSkeleton(pattern) != 0) return text;
  const Queue<ControlPointAddress>* templates = GetLabelAddressTemplateTable().GetValuePointer(pattern);
  if (templates == nullptr) return text;
  const IControlPointValueUpdateGateway* gateway = subscriber_->GetGatewayInUse();
  uint32_t next = 0;
  for (int32_t i = 0; i < wanted && next < templates->GetNumItems(); ++i) {
    const int16_t index = address[uint32_t(i)];
    if (index < 0) continue;  // names use up no template
    ControlPointAddress label = (*templates)[next++];
    uint32_t j = 0;
    while (j < ControlPointAddress::kNumComponents && label[j] != 0) ++j;
    if (j + 1 >= ControlPointAddress::kNumComponents) continue;  // no room for Label and the index
    label[j] = component::kLabel;
    label[j + 1] = index;
    const ControlPointValue* value = gateway != nullptr ? gateway->GetCachedValue(label) : nullptr;
    if (value == nullptr || value->GetType() != kValueTypeString || value->GetString()[0] == '\0') continue;
    text += QStringLiteral("\n(%1)").arg(QString::fromUtf8(value->GetString()));
  }
  return text;
}

}  // namespace msgkit
