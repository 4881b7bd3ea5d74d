// EQView.cpp — the paged view of the EQ window: one EQ column per shown channel of a mixer section.
#include "windows/mixing/EQView.h"

#include "windows/mixing/EQColumn.h"

#include "widgets/DecibelsMeterWidget.h"
#include "widgets/OrvLabelWidgets.h"

#include <QLabel>

namespace msgkit {

namespace {

// Columns side by side: 8 at first, at most 128.
constexpr int32_t kDefaultColumns = 8;
constexpr int32_t kMaximumColumns = 128;

}  // namespace

// Both gateways are also kept as raw pointers, because CreateStrip hands them to columns long
// after construction. The region bits and the peak hold start at the defaults, so columns made
// before any layout is restored already get usable settings.
EQView::EQView(int16_t kind, IControlPointValueUpdateGateway* hostGateway,
               IControlPointValueUpdateGateway* mixerGateway, QWidget* parent)
    : OrvPageView(hostGateway, mixerGateway, false, true, kDefaultColumns, kMaximumColumns, false, 0, 0, parent),
      kind_(kind),
      hostGateway_(hostGateway),
      mixerGateway_(mixerGateway),
      regions_(kDefaultEQRegions),
      peakHoldMicros_(kDefaultEQPeakHoldMicros) {}

EQView::~EQView() = default;

// Axis 0 maps to an address made from the section kind alone; any other axis gets a
// default-constructed address. The sub-index is -1 in both cases.
ControlPointAddress EQView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  subIndex = -1;
  return axis == 0 ? ControlPointAddress(kind_) : ControlPointAddress();
}

OrvPageStrip* EQView::CreateStrip(QWidget* container) {
  return new EQColumn(kind_, hostGateway_, mixerGateway_, this, container);
}

// Brings a new column up to the view's current state. This works because each setter below stores
// its value in the view as well as passing it to the existing columns.
void EQView::StripCreated(OrvPageStrip* strip) {
  auto* column = qobject_cast<EQColumn*>(strip);
  if (column == nullptr) return;
  column->SetVisibleRegions(regions_);
  if (DecibelsMeterWidget* meter = column->GetLevelMeter()) meter->SetPeakHoldTime(peakHoldMicros_);
  if (traces_) column->SetUserTracesMessage(traces_);
}

void EQView::InstallPagingKeyFilter(QWidget* widget) {
  OrvPageView::InstallPagingKeyFilter(widget);
  keyTarget_ = widget;
}

EQColumn* EQView::GetColumn(uint32_t i) const { return qobject_cast<EQColumn*>(GetStrip(i)); }

void EQView::SetVisibleRegions(uint32_t bits) {
  if (bits == regions_) return;
  regions_ = bits;
  // The test runs before the decrement, so three strips are visited as 2, 1, 0, and with no strips
  // the unsigned index never reaches the body.
  for (uint32_t i = GetNumStrips(); i-- > 0;) {
    if (EQColumn* column = GetColumn(i)) column->SetVisibleRegions(bits);
  }
}

void EQView::SetUserTracesMessage(const MessageRef& message) {
  // A null message is stored and forwarded too, so it replaces earlier traces in existing columns;
  // StripCreated then skips it for new ones.
  traces_ = message;
  for (uint32_t i = GetNumStrips(); i-- > 0;) {
    if (EQColumn* column = GetColumn(i)) column->SetUserTracesMessage(message);
  }
}

void EQView::SetPeakHoldDuration(uint64_t micros) {
  peakHoldMicros_ = micros;
  for (uint32_t i = GetNumStrips(); i-- > 0;) {
    EQColumn* column = GetColumn(i);
    if (DecibelsMeterWidget* meter = column != nullptr ? column->GetLevelMeter() : nullptr) {
      meter->SetPeakHoldTime(micros);
    }
  }
}

QLabel* MakeHeaderLabel(const QString& text, QObject* receiver, const std::function<void(int)>& sortByColumn,
                        int column, QWidget* parent) {
  QLabel* label = nullptr;
  // Both a receiver and a non-empty function are needed for a clickable label; if either is
  // missing, the label is plain.
  if (receiver != nullptr && sortByColumn) {
    auto* clickable = new OrvClickLabel(column, parent);
    QObject::connect(clickable, &OrvClickLabel::DoubleClicked, receiver, sortByColumn);
    label = clickable;
  } else {
    label = new QLabel(parent);
  }
  label->setText(text + QLatin1Char(' '));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

}  // namespace msgkit
