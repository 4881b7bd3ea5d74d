// OrvSASToolTip.cpp — control-point tool tips.
#include "qtsupport/OrvSASToolTip.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/IndexedBlockAddressSet.h"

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
  IndexedBlockAddressSet set(address);
  while (wanted > 0 && set.GetNumComponents() < uint32_t(wanted)) {
    if (set.GetComponents().AppendItem(IndexRangeSet()) != 0) break;
  }
  const String text = set.ToString(true, true);
  return QString::fromUtf8(text.Cstr(), int(text.Length()));
}

}  // namespace msgkit
