// EQColumn.cpp — one channel's column of the EQ window: label, graph with axes and meters, band rows, dynamics and delay.
#include "windows/mixing/EQColumn.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/BorderLayout.h"
#include "widgets/DecibelsMeterWidget.h"
#include "widgets/DelayTextWidget.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "util/SingleAddressSubscriber.h"
#include "windows/mixing/BandsView.h"
#include "windows/mixing/DelayDistanceNormalizer.h"
#include "windows/mixing/EQDisplayWidget.h"
#include "windows/mixing/ExtrasFrame.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>

namespace msgkit {

using namespace component;

namespace {

// Distance normalizers shared by every column of the process.
const ControlPointValueNormalizerRef& DistanceNormalizer(bool metric) {
  static const ControlPointValueNormalizerRef feet(new DelayDistanceNormalizer(false));
  static const ControlPointValueNormalizerRef metres(new DelayDistanceNormalizer(true));
  return metric ? metres : feet;
}

QColor PhaseColor() { return IsDarkColorSchemeEnabled() > 0 ? QColor(Qt::green).darker(140) : QColor(Qt::green); }

QColor GraphForeground(int16_t kind) {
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

EQColumn::EQColumn(int16_t kind, IControlPointValueUpdateGateway* hostGateway,
                   IControlPointValueUpdateGateway* mixerGateway, IPageController* view, QWidget* parent)
    : OrvPageStrip(ControlPointAddress(kind, kSelect), 0, hostGateway, mixerGateway, view, parent),
      section_(kind),
      mixerGateway_(mixerGateway),
      channelStripe_(std::make_unique<NullSingleAddressSubscriber>(mixerGateway, nullptr)) {
  channelStripe_->SetBaseAddress(ControlPointAddress(kind, kEQ));
  channelStripe_->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  channelStripe_->SetPageSource(view);
  QVBoxLayout* column = NewVBoxLayout(this, 2, -1);
  pageLabelButton_ = CreatePageLabelButton(this, kind == kInput, kind);
  column->addWidget(pageLabelButton_);
  auto* label = new OrvTextWidget(mixerGateway, view, this);
  label->SetBaseAddress(ControlPointAddress(kind, kLabel));
  label->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
  label->setMinimumHeight(label->sizeHint().height());
  channelLabel_ = label;
  column->addWidget(channelLabel_);

  // Graph row: meters beside the graph box.
  graphRow_ = new QWidget(this);
  QHBoxLayout* row = NewHBoxLayout(graphRow_, 0, -1);
  metersArea_ = new QWidget(graphRow_);
  QHBoxLayout* meters = NewHBoxLayout(metersArea_, 0, 2);
  levelMeter_ = new DecibelsMeterWidget(true, mixerGateway, view, metersArea_);
  levelMeter_->SetBaseAddress(ControlPointAddress(kind, kMeter));
  levelMeter_->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
  levelMeter_->SetNormalizer(GetMeterLevelNormalizer());
  levelMeter_->setMinimumWidth(10);
  meters->addWidget(levelMeter_);
  row->addWidget(metersArea_);

  QWidget* graphBox = new QWidget(graphRow_);
  auto* border = new BorderLayout(graphBox, 0, 0);
  graph_ = new EQDisplayWidget(mixerGateway, view, PhaseColor(), graphBox);
  graph_->setMinimumSize(40, 80);
  const QColor black(Qt::black);
  const QColor foreground = GraphForeground(kind);
  SetWidgetColors(graph_, &black, &foreground);
  gainLabels_ = CreateAxisLabels(false, 1, graphBox, nullptr, nullptr);
  phaseLabels_ = CreateAxisLabels(false, 2, graphBox, nullptr, nullptr);
  const QColor phase = graph_->GetPhaseColor();
  SetWidgetColors(phaseLabels_, nullptr, &phase);
  frequencyLabels_ = CreateAxisLabels(true, 0, graphBox, gainLabels_, phaseLabels_);
  border->AddWidget(graph_, BorderLayout::kCenter);
  border->AddWidget(gainLabels_, BorderLayout::kLeft);
  border->AddWidget(phaseLabels_, BorderLayout::kRight);
  border->AddWidget(frequencyLabels_, BorderLayout::kBottom);
  row->addWidget(graphBox, 100);
  column->addWidget(graphRow_, 100);

  // A checked bypass means the EQ is off.
  auto* bypassAll = new OrvToggleButtonWidget(ColumnText("Bypass All Bands"), mixerGateway, view, this);
  bypassAll->SetStateColors(EQBypassColor(), GetDefaultButtonColor());
  bypassAll->SetNormalizer(GetBoolInverterNormalizer());
  bypassAll->SetBaseAddress(ControlPointAddress(kind, kEQ, kEnable));
  bypassAll->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  column->addWidget(bypassAll);
  bypassAllBands_ = bypassAll;
  bandsView_ = new BandsView(kind, channelStripe_.get(), hostGateway, mixerGateway, this, this);
  bandsView_->setObjectName(QStringLiteral("eqbands"));
  bandsArea_ = bandsView_;
  column->addWidget(bandsArea_);
  // Each unit's frame is enabled only for channels that have the unit.
  dynamicsArea_ = new QWidget(this);
  dynamicsArea_->setObjectName(QStringLiteral("eqdynamics"));
  QVBoxLayout* dynamics = NewVBoxLayout(dynamicsArea_, 0, 3);
  for (int32_t unit = 0; unit < 2; ++unit) {
    dynamicsFrames_[unit] = new ExtrasFrame(ColumnText("Dynamics Control Points"), unit,
                                            ControlPointAddress(kind, kDynamics), mixerGateway, this, dynamicsArea_);
    BuildDynamicsUnit(dynamicsFrames_[unit], unit);
    dynamics->addWidget(dynamicsFrames_[unit], 5);
  }
  column->addWidget(dynamicsArea_);

  delayArea_ = new ExtrasFrame(ColumnText("Delay Control Points"), 0, ControlPointAddress(kind, kDelay), mixerGateway,
                               this, this);
  QHBoxLayout* delay = NewHBoxLayout(delayArea_, 6, -1);
  auto* bypass = new OrvToggleButtonWidget(ColumnText("Bypass Delay"), mixerGateway, view, delayArea_);
  bypass->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  bypass->SetStateColors(EQBypassColor(), GetDefaultButtonColor());
  bypass->SetNormalizer(GetBoolInverterNormalizer());
  bypass->SetBaseAddress(ControlPointAddress(kind, kDelay, kEnable));
  bypass->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  delay->addWidget(bypass);
  delay->addWidget(AddDelayCell(delayArea_, ColumnText("Delay (ms)"), ControlPointValueNormalizerRef()));
  feetCell_ = AddDelayCell(delayArea_, ColumnText("Dist (f)"), DistanceNormalizer(false));
  metresCell_ = AddDelayCell(delayArea_, ColumnText("Dist (m)"), DistanceNormalizer(true));
  delay->addWidget(feetCell_);
  delay->addWidget(metresCell_);
  delay->addStretch(10);
  column->addWidget(delayArea_);

  SetPageSource(view);
}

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
  if (normalizer) text->SetNormalizer(normalizer);
  text->setMinimumHeight(text->fontMetrics().height() + 5);
  layout->addWidget(text);
  auto* label = new QLabel(caption, cell);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  layout->addStretch(5);
  return cell;
}

AxisLabelsWidget* EQColumn::CreateAxisLabels(bool horizontal, int32_t providerNumber, QWidget* parent,
                                             QWidget* startMargin, QWidget* endMargin) {
  auto* labels = new AxisLabelsWidget(graph_, horizontal, providerNumber, parent, startMargin, endMargin);
  // The axis texts take the graph's colours: the kind's colour on black.
  const QColor background = GetWidgetBackgroundColor(graph_);
  const QColor foreground = graph_->palette().color(QPalette::WindowText);
  SetWidgetColors(labels, &background, &foreground);
  return labels;
}

void EQColumn::SetVisibleRegions(uint32_t bits) {
  const auto has = [bits](uint32_t bit) { return (bits & (1u << bit)) != 0; };
  graph_->SetShowPhase(has(kEQRegionPhase));
  graph_->SetUserTracesShown(has(kEQRegionUserTraces));
  phaseLabels_->setVisible(has(kEQRegionPhase));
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

void EQColumn::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  SimplePageController::PageChanged(index0, index1, empty);
  if (empty != 0) {
    graph_->SetChannel(-1, 0);
  } else {
    graph_->SetChannel(section_, index0);
  }
}

void EQColumn::SetUserTracesMessage(const MessageRef& message) { graph_->SetUserTracesMessage(message); }

bool EQColumn::AllowsFocusMove(QWidget* from, QWidget* to, bool wrapped) const {
  if (wrapped) return false;
  const auto isHeader = [this](const QWidget* w) { return w == pageLabelButton_ || w == channelLabel_; };
  return !isHeader(to) || isHeader(from);
}

}  // namespace msgkit
