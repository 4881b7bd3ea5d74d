// ProjectChecksumWidget.cpp — the checksum indicator.
#include "widgets/ProjectChecksumWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>

namespace msgkit {
namespace {

// Keeps a label in step with two int32 values: the bound control point's value, held by the base
// class, and an expected checksum that comes from the owner or from a server subscription. A
// change of the expected value or of staleness ends in RefreshDisplay(), which picks one of three
// texts and colours from the current state. ControlPointValueUpdated() takes the server's checksum
// for itself and passes other updates on to the base class.
const ControlPointAddress kServerChecksum(component::kServer, component::kChecksum);

}  // namespace

ProjectChecksumWidget::ProjectChecksumWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                             const QString& matchText, const QString& mismatchText,
                                             const QString& noValueText, QWidget* parent, int32_t expectedChecksum)
    : OrvLabelWidget(gateway, pageSource, parent),
      expected_(expectedChecksum),
      expectedKnown_(expectedChecksum != -1),
      matchText_(matchText),
      mismatchText_(mismatchText),
      noValueText_(noValueText) {
  setAlignment(Qt::AlignCenter);
  // Only at construction does -1 mean "follow the server"; SetExpectedChecksum(-1) stores it as a
  // known checksum. Without a gateway nothing is subscribed and no value can match until the owner
  // gives a checksum.
  if (expected_ == -1) {
    if (IControlPointValueUpdateGateway* inUse = GetGatewayInUse()) {
      (void)inUse->AddMixerSubscription(SingleAddressSet(kServerChecksum), this);
    }
  }
  // Measures each text in the label itself, so the minimum width fits the widest one and a change
  // of state needs no wider label.
  int width = 0;
  for (const QString* text : {&matchText_, &mismatchText_, &noValueText_}) {
    setText(*text);
    width = std::max(width, minimumSizeHint().width());
  }
  setMinimumWidth(width);
  setText(noValueText_);
}

void ProjectChecksumWidget::SetStale(bool stale) {
  if (stale == stale_) return;
  stale_ = stale;
  RefreshDisplay();
}

void ProjectChecksumWidget::SetExpectedChecksum(int32_t expected) {
  expected_ = expected;
  expectedKnown_ = true;
  RefreshDisplay();
}

void ProjectChecksumWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                     const ControlPointValue& value) {
  if (address[0] == component::kServer && address[1] == component::kChecksum) {
    // A value of another type makes the expected checksum unknown; the 0 stored then is only a
    // filler that IsMatching() does not compare.
    expectedKnown_ = value.GetType() == kValueTypeInt32;
    expected_ = expectedKnown_ ? value.GetInt32() : 0;
    RefreshDisplay();
    return;
  }
  OrvLabelWidget::ControlPointValueUpdated(address, value);
}

int32_t ProjectChecksumWidget::ActualChecksum() const {
  const ControlPointValue& raw = GetRawValue();
  return raw.GetType() == kValueTypeInt32 ? raw.GetInt32() : 0;
}

bool ProjectChecksumWidget::IsMatching() const {
  // The type test is needed because ActualChecksum() returns 0 for anything but an int32, which
  // would equal an expected checksum of 0.
  return expectedKnown_ && GetRawValue().GetType() == kValueTypeInt32 && GetRawValue().GetInt32() == expected_;
}

void ProjectChecksumWidget::RefreshDisplay() {
  QColor colour;
  const QString* text = nullptr;
  // Staleness only blocks the match: a stale widget with a value shows the mismatch text, and one
  // without a value still shows the no-value text.
  if (!stale_ && IsMatching()) {
    colour = QColor(Qt::green).darker(120);
    text = &matchText_;
  } else if (GetRawValue().GetType() != kValueTypeUnset) {
    colour = QColor(Qt::red);
    text = &mismatchText_;
  } else {
    colour = QApplication::palette().color(QPalette::Active, QPalette::Text);
    text = &noValueText_;
  }
  SetWidgetForegroundColor(this, colour);
  setText(*text);
}

QString ProjectChecksumWidget::GetToolTipText(const QPoint& position) const {
  // Both print as unsigned 32-bit numbers: -1 reads 4294967295 on every platform.
  return OrvLabelWidget::GetToolTipText(position) +
         QCoreApplication::translate("QLabel", " is %1, expected %2")
             .arg(uint32_t(ActualChecksum()))
             .arg(uint32_t(expected_));
}

}  // namespace msgkit
