// MetersHeaderStrip.cpp — the meters view's dB scale strip.
#include "windows/mixing/MetersHeaderStrip.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/LabelledDecibelsMeterWidget.h"
#include "windows/mixing/MetersView.h"

#include <QBoxLayout>

namespace msgkit {

// Draws a dB scale on black, borrowing its labels and margins from one example column at a time.
// SetExample links strip and column both ways and listens for the column's destruction, so that
// ExampleDestroyed can clear the scale when the column goes first.
MetersHeaderStrip::MetersHeaderStrip(MetersView* view, QWidget* parent)
    : OrvPageStrip(ControlPointAddress(), 0, nullptr, view->GetGateway(), view, parent) {
  setAutoFillBackground(true);
  SetWidgetBackgroundColor(this, QColor(Qt::black), true);
  QVBoxLayout* layout = NewVBoxLayout(this, 0, 0);
  // Label set 1: the vertical meters' axis.
  scale_ = new AxisLabelsWidget(nullptr, false, 1, this);
  scale_->setObjectName(QStringLiteral("scale"));
  SetWidgetBackgroundColor(scale_, QColor(Qt::black), true);
  layout->addWidget(scale_);
}

MetersColumn* MetersHeaderStrip::GetExample() const { return example_; }

void MetersHeaderStrip::SetExample(MetersColumn* column) {
  if (column == example_) return;
  if (example_ != nullptr) {
    // ExampleDestroyed clears whatever example is current, so a column that was let go must not
    // reach it later and wipe out its successor.
    disconnect(example_, &QObject::destroyed, this, &MetersHeaderStrip::ExampleDestroyed);
    example_->SetScaleHeader(nullptr);
  }
  example_ = column;
  if (column != nullptr) {
    connect(column, &QObject::destroyed, this, &MetersHeaderStrip::ExampleDestroyed);
    column->SetScaleHeader(this);
  }
  // A null column gives a null meter and peak label, which leaves the scale without labels.
  LabelledDecibelsMeterWidget* meter = column != nullptr ? column->GetMeter() : nullptr;
  scale_->SetMargins(column != nullptr ? column->GetPeakLabel() : nullptr, nullptr);
  scale_->SetLabelProvider(meter);
  scale_->update();
}

void MetersHeaderStrip::SetTabletMargin(bool on) {
  const int margin = on ? 3 : 0;
  if (layout() != nullptr) layout()->setContentsMargins(margin, margin, margin, margin);
  scale_->update();
}

void MetersHeaderStrip::ExampleDestroyed() {
  // The column is half gone: forget it without touching it.
  example_ = nullptr;
  // The peak label and meter came from the column, so the scale has to let go of them as well.
  scale_->SetMargins(nullptr, nullptr);
  scale_->SetLabelProvider(nullptr);
  scale_->update();
}

}  // namespace msgkit
