// EQColumn.cpp — one channel's column of the EQ window: label, graph with axes and meters, band rows, dynamics and delay.
#include "windows/mixing/EQColumn.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/BorderLayout.h"
#include "widgets/DecibelsMeterWidget.h"
#include "widgets/DelayTextWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "util/SingleAddressSubscriber.h"
#include "windows/mixing/BandsView.h"
#include "windows/mixing/DelayDistanceNormalizer.h"
#include "windows/mixing/EQDisplayWidget.h"
#include "windows/mixing/ExtraLabelTextWidget.h"
#include "windows/mixing/ExtrasFrame.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>

namespace msgkit {

using namespace component;

namespace {

// Distance normalizers shared by every column of the process.
const ControlPointValueNormalizerRef& DistanceNormalizer(bool metric) {
  // Both normalizers are built on the first call, whichever unit is asked for, and live until the
  // process ends, so the returned reference stays valid for as long as a column needs it.
  static const ControlPointValueNormalizerRef feet(new DelayDistanceNormalizer(false));
  static const ControlPointValueNormalizerRef metres(new DelayDistanceNormalizer(true));
  return metric ? metres : feet;
}

// darker(140) divides the HSV value by 1.4, so pure green (0, 255, 0) becomes roughly (0, 182, 0)
// in the dark scheme. The constructor asks once, so the graph receives the colour of the scheme in
// force at that moment.
QColor PhaseColor() { return IsDarkColorSchemeEnabled() > 0 ? QColor(Qt::green).darker(140) : QColor(Qt::green); }

QColor GraphForeground(int16_t kind) {
  // Sections other than these three fall back to the default button colour, so a new kind still
  // gets a usable curve and axis colour.
  switch (kind) {
    case kInput:
      return IsDarkColorSchemeEnabled() > 0 ? QColor(100, 255, 100).darker(140) : QColor(100, 255, 100);
    case kOutput:
      return AdjustColorForScheme(QColor(150, 150, 255));
    case kAux:
      return AdjustColorForScheme(Qt::yellow);
    default:
      return GetDefaultButtonColor();
  }
}

QColor EQBypassColor() { return IsDarkColorSchemeEnabled() > 0 ? QColor(Qt::red).darker(140) : QColor(Qt::red); }

QString ColumnText(const char* text) { return QCoreApplication::translate("EQColumn", text); }

}  // namespace

// The build order matters. The graph must exist and have its colours before the axis strips copy
// them, the gain and phase strips must exist before the frequency strip takes them as margins, and
// the channel stripe must be set up before the band table receives it. The widgets are parented
// into the column's tree, so the member pointers do not own them; only channelStripe_ is held by a
// smart pointer.
EQColumn::EQColumn(int16_t kind, IControlPointValueUpdateGateway* hostGateway,
                   IControlPointValueUpdateGateway* mixerGateway, IPageController* view, QWidget* parent)
    : OrvPageStrip(ControlPointAddress(kind, kSelect), 0, hostGateway, mixerGateway, view, parent),
      section_(kind),
      mixerGateway_(mixerGateway),
      channelStripe_(std::make_unique<NullSingleAddressSubscriber>(mixerGateway, nullptr)) {
  // The offset carries its 1 at component 3, counting from zero, so channel index 4 gives (kind,
  // kEQ, 0, 4). The position depends on the address layout: the label and meter addresses below
  // carry the channel at component 2 instead, as in (kind, kLabel, 4).
  channelStripe_->SetBaseAddress(ControlPointAddress(kind, kEQ));
  channelStripe_->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  channelStripe_->SetPageSource(view);
  QVBoxLayout* column = NewVBoxLayout(this, 2, -1);
  labelFrame_ = new OrvWidgetFrame(ColumnText("Label Control Points"), this);
  column->addWidget(labelFrame_);
  QVBoxLayout* labelRows = NewVBoxLayout(labelFrame_, 5, -1);
  pageLabelButton_ = CreatePageLabelButton(labelFrame_, kind == kInput, kind);
  labelRows->addWidget(pageLabelButton_);
  // Shows where the channel sits in the frame; captures of the group leave it out.
  auto* label = new ExtraLabelTextWidget(true, mixerGateway, view, labelFrame_);
  label->SetTextAlignment(Qt::AlignCenter);
  label->SetBaseAddress(ControlPointAddress(kind, kLabel));
  label->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
  // Pins the minimum to the size hint so that the layout cannot squeeze the label when the column
  // is short.
  label->setMinimumHeight(label->sizeHint().height());
  channelLabel_ = label;
  labelRows->addWidget(channelLabel_);
  auto* body = new QWidget(labelFrame_);
  labelRows->addWidget(body);
  QVBoxLayout* bodyOuter = NewVBoxLayout(body, 2, -1);
  auto* bodyInner = new QWidget(body);
  bodyOuter->addWidget(bodyInner);
  QVBoxLayout* bodyRows = NewVBoxLayout(bodyInner, 0, -1);

  eqFrame_ = new OrvWidgetFrame(ColumnText("EQ Control Points"), bodyInner);
  // Stretch 1 against the default 0 of the processing area below: spare height goes to the EQ
  // frame, and from there mostly to the graph row.
  bodyRows->addWidget(eqFrame_, 1);
  QVBoxLayout* eqRows = NewVBoxLayout(eqFrame_, 5, 1);
  eqRows->addStretch(0);

  // Graph row: the meter scale and the two meters beside the graph box.
  graphRow_ = new QWidget(eqFrame_);
  QHBoxLayout* row = NewHBoxLayout(graphRow_, 0, -1);
  metersArea_ = new QWidget(graphRow_);
  QHBoxLayout* meters = NewHBoxLayout(metersArea_, 0, 0);
  // Both meters bind to the same address, (kind, kMeter, channel), with the same normalizer. What
  // tells them apart is switched on or off after creation.
  const auto newMeter = [&] {
    auto* meter = new DecibelsMeterWidget(true, mixerGateway, view, metersArea_);
    meter->SetBaseAddress(ControlPointAddress(kind, kMeter));
    meter->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
    meter->SetNormalizer(GetMeterLevelNormalizer());
    meter->setMinimumWidth(10);
    return meter;
  };
  levelMeter_ = newMeter();
  levelMeter_->SetRangeInfo(GetDefaultMeterColorRanges());
  levelMeter_->SetMarkersEnabled(false);
  // The second meter shows only the channel's two gain reductions, as bars.
  dynamicsMeter_ = newMeter();
  dynamicsMeter_->SetMeteringEnabled(false);
  // The scale is built on the level meter, so that meter has to exist first even though the scale
  // is placed to its left.
  meterScale_ = new AxisLabelsWidget(levelMeter_, false, 1, metersArea_);
  meters->addWidget(meterScale_);
  meters->addWidget(levelMeter_);
  meters->addSpacing(2);
  meters->addWidget(dynamicsMeter_);
  meters->addSpacing(2);
  row->addWidget(metersArea_);

  QWidget* graphBox = new QWidget(graphRow_);
  auto* border = new BorderLayout(graphBox, 0, 0);
  graph_ = new EQDisplayWidget(mixerGateway, view, PhaseColor(), graphBox);
  graph_->setMinimumSize(40, 80);
  const QColor black(Qt::black);
  const QColor foreground = GraphForeground(kind);
  // Must come before the CreateAxisLabels calls, which read the background and text colour back
  // from the graph.
  SetWidgetColors(graph_, &black, &foreground);
  gainLabels_ = CreateAxisLabels(false, 1, graphBox, nullptr, nullptr);
  phaseLabels_ = CreateAxisLabels(false, 2, graphBox, nullptr, nullptr);
  // Replaces the foreground that CreateAxisLabels has just copied from the graph, so that the
  // phase axis matches the phase colour and not the section's colour.
  const QColor phase = graph_->GetPhaseColor();
  SetWidgetColors(phaseLabels_, nullptr, &phase);
  // The frequency strip lies below the whole box, while the graph spans only the space between the
  // gain and phase strips. Those two are handed over as its start and end margins.
  frequencyLabels_ = CreateAxisLabels(true, 0, graphBox, gainLabels_, phaseLabels_);
  border->AddWidget(graph_, BorderLayout::kCenter);
  border->AddWidget(gainLabels_, BorderLayout::kLeft);
  border->AddWidget(phaseLabels_, BorderLayout::kRight);
  border->AddWidget(frequencyLabels_, BorderLayout::kBottom);
  // The meters area has stretch 0, so extra width goes to the graph box.
  row->addWidget(graphBox, 100);
  eqRows->addWidget(graphRow_, 100);

  // A checked bypass means the EQ is off; a right drag on it carries the whole EQ frame.
  auto* bypassAll = new OrvToggleButtonWidget(ColumnText("Bypass All Bands"), mixerGateway, view, eqFrame_);
  bypassAll->SetWidgetGroup(eqFrame_);
  bypassAll->SetStateColors(EQBypassColor(), GetDefaultButtonColor());
  // The address holds an enable flag while the button says bypass. The inverter turns enable 1
  // into an unchecked button and enable 0 into a checked one.
  bypassAll->SetNormalizer(GetBoolInverterNormalizer());
  bypassAll->SetBaseAddress(ControlPointAddress(kind, kEQ, kEnable));
  bypassAll->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  eqRows->addWidget(bypassAll);
  bypassAllBands_ = bypassAll;
  // The band table receives a plain pointer to the channel stripe and uses this column as its page
  // controller, so it must not outlive either. The destructor takes care of that.
  bandsView_ = new BandsView(kind, channelStripe_.get(), hostGateway, mixerGateway, this, eqFrame_);
  bandsView_->setObjectName(QStringLiteral("eqbands"));
  bandsArea_ = bandsView_;
  eqRows->addWidget(bandsArea_);

  auto* processing = new QWidget(bodyInner);
  bodyRows->addWidget(processing);
  QVBoxLayout* processingOuter = NewVBoxLayout(processing, 0, 3);
  auto* processingInner = new QWidget(processing);
  processingOuter->addWidget(processingInner);
  QVBoxLayout* processingRows = NewVBoxLayout(processingInner, 3, 3);
  // Each unit's frame is enabled only for channels that have the unit.
  dynamicsArea_ = new QWidget(processingInner);
  dynamicsArea_->setObjectName(QStringLiteral("eqdynamics"));
  QVBoxLayout* dynamics = NewVBoxLayout(dynamicsArea_, 0, 3);
  for (int32_t unit = 0; unit < 2; ++unit) {
    dynamicsFrames_[unit] = new ExtrasFrame(ColumnText("Dynamics Control Points"), unit,
                                            ControlPointAddress(kind, kDynamics), mixerGateway, this, dynamicsArea_);
    BuildDynamicsUnit(dynamicsFrames_[unit], unit);
    dynamics->addWidget(dynamicsFrames_[unit], 5);
  }
  processingRows->addWidget(dynamicsArea_, 5);

  delayArea_ = new ExtrasFrame(ColumnText("Delay Control Points"), 0, ControlPointAddress(kind, kDelay), mixerGateway,
                               this, processingInner);
  QHBoxLayout* delay = NewHBoxLayout(delayArea_, 6, -1);
  auto* bypass = new OrvToggleButtonWidget(ColumnText("Bypass Delay"), mixerGateway, view, delayArea_);
  // The Ignored vertical policy leaves the button's own height hint out of the layout, so the
  // button fills the row's height without dictating it. The value cells set the height.
  bypass->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  bypass->SetStateColors(EQBypassColor(), GetDefaultButtonColor());
  bypass->SetNormalizer(GetBoolInverterNormalizer());
  bypass->SetBaseAddress(ControlPointAddress(kind, kDelay, kEnable));
  bypass->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  delay->addWidget(bypass);
  // The three cells bind to one control point, (kind, kDelay, channel), and differ only in
  // normalizer: an edit in any of them changes the same delay. The two distance cells are kept as
  // members because they have a visibility bit of their own.
  delay->addWidget(AddDelayCell(delayArea_, ColumnText("Delay (ms)"), ControlPointValueNormalizerRef()));
  feetCell_ = AddDelayCell(delayArea_, ColumnText("Dist (f)"), DistanceNormalizer(false));
  metresCell_ = AddDelayCell(delayArea_, ColumnText("Dist (m)"), DistanceNormalizer(true));
  delay->addWidget(feetCell_);
  delay->addWidget(metresCell_);
  delay->addStretch(10);
  processingRows->addWidget(delayArea_, 5);

  // By now the graph and all other widgets exist, which matters because PageChanged uses graph_
  // without a null check.
  SetPageSource(view);
}

// Member destructors run after this body, and Qt deletes child widgets later still, in the QWidget
// base. Left to Qt, the band table would go after channelStripe_ and the SimplePageController base
// it was given. Deleting it here also removes it from its parent, so it is not deleted twice.
EQColumn::~EQColumn() {
  // The band table follows this column's page: it leaves before the controller goes.
  delete bandsView_;
  bandsView_ = nullptr;
}

QWidget* EQColumn::AddDelayCell(QWidget* parent, const QString& caption,
                                const ControlPointValueNormalizerRef& normalizer) {
  auto* cell = new QWidget(parent);
  QVBoxLayout* layout = NewVBoxLayout(cell, 0, -1);
  auto* text = new DelayTextWidget(2, mixerGateway_, GetStripPageSource(), cell);
  text->SetBaseAddress(ControlPointAddress(section_, kDelay));
  text->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
  // An empty reference, as passed for the milliseconds cell, leaves the text widget with the
  // normalizer it already has.
  if (normalizer) text->SetNormalizer(normalizer);
  text->setMinimumHeight(text->fontMetrics().height() + 5);
  layout->addWidget(text);
  auto* label = new QLabel(caption, cell);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  layout->addStretch(5);
  return cell;
}

// Needs graph_ to exist with its final colours, since they are read once, here. The constructor
// uses provider 0 for frequency, 1 for gain and 2 for phase.
AxisLabelsWidget* EQColumn::CreateAxisLabels(bool horizontal, int32_t providerNumber, QWidget* parent,
                                             QWidget* startMargin, QWidget* endMargin) {
  auto* labels = new AxisLabelsWidget(graph_, horizontal, providerNumber, parent, startMargin, endMargin);
  // The axis texts take the graph's colours: the kind's colour on black.
  const QColor background = GetWidgetBackgroundColor(graph_);
  const QColor foreground = graph_->palette().color(QPalette::WindowText);
  SetWidgetColors(labels, &background, &foreground);
  return labels;
}

// The enum values are bit positions, not masks: bits = 5 (binary 101) shows the graph and the
// bands and hides the other regions. Nested regions also need their container. The meters and
// phase axis sit in the graph row and the distance cells in the delay area, so bits = 32, meters
// alone, shows no meters. The page group bit is not read here.
void EQColumn::SetVisibleRegions(uint32_t bits) {
  const auto has = [bits](uint32_t bit) { return (bits & (1u << bit)) != 0; };
  graph_->SetShowPhase(has(kEQRegionPhase));
  graph_->SetUserTracesShown(has(kEQRegionUserTraces));
  phaseLabels_->setVisible(has(kEQRegionPhase));
  // The phase strip serves as this strip's end margin, so the frequency texts are repainted once
  // its visibility has changed.
  frequencyLabels_->update();
  graphRow_->setVisible(has(kEQRegionGraph));
  bandsArea_->setVisible(has(kEQRegionBands));
  delayArea_->setVisible(has(kEQRegionDelay));
  feetCell_->setVisible(has(kEQRegionDistances));
  metresCell_->setVisible(has(kEQRegionDistances));
  dynamicsArea_->setVisible(has(kEQRegionDynamics));
  metersArea_->setVisible(has(kEQRegionMeters));
  levelMeter_->SetPeakHoldEnabled(has(kEQRegionPeakHold));
}

// The base class runs first, and the graph is then told its channel directly, because it takes a
// section and channel instead of a base and offset address. index1 is only passed on.
void EQColumn::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  SimplePageController::PageChanged(index0, index1, empty);
  if (empty != 0) {
    // Section -1 stands for no channel, which keeps the graph from holding on to the previous
    // page's channel.
    graph_->SetChannel(-1, 0);
  } else {
    graph_->SetChannel(section_, index0);
  }
}

// Only hands over the data; whether the traces are drawn is switched separately by bit 12 in
// SetVisibleRegions.
void EQColumn::SetUserTracesMessage(const MessageRef& message) { graph_->SetUserTracesMessage(message); }

// Wrapped moves are refused outright. Otherwise a header widget can be entered only from a header
// widget: page label to channel label passes, channel label to a band field passes, and a band
// field to the channel label is refused.
bool EQColumn::AllowsFocusMove(QWidget* from, QWidget* to, bool wrapped) const {
  if (wrapped) return false;
  const auto isHeader = [this](const QWidget* w) { return w == pageLabelButton_ || w == channelLabel_; };
  return !isHeader(to) || isHeader(from);
}

}  // namespace msgkit
