// ERRegion.cpp — one early-reflection zone of an Ambra unit: channels, tap cells, tap graph and the Min/Max/Spread/Atten cells.
#include "windows/mixing/ERRegion.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/DurationDisplayNormalizers.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/BorderLayout.h"
#include "windows/mixing/AmbraChannelsView.h"
#include "windows/mixing/AmbraDelaysDisplayWidget.h"
#include "windows/mixing/AmbraERParamsView.h"
#include "windows/mixing/AmbraERTapSender.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPalette>

namespace msgkit {

using namespace component;

namespace {

// Free functions and lambdas here share this lookup; the fixed "ERRegion" context must match the
// one in the translation files, or the source text is shown.
QString RegionText(const char* text) { return QCoreApplication::translate("ERRegion", text); }

// Fine enough to set Atten in tenths of a percent by dragging.
constexpr float kAttenDragPixels = 1000.0f;

// The colour comes from the application's palette, not the widget's own. A child inherits its
// parent's palette, so the inner panel, placed in a frame whose Window colour is already the Text
// colour, would otherwise pick up that colour instead of the normal background.
void PaintBackground(QWidget* widget, QPalette::ColorRole role) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, QApplication::palette().color(role));
  widget->setPalette(palette);
  // A plain child widget does not paint its palette's Window colour unless auto-fill is on.
  widget->setAutoFillBackground(true);
}

}  // namespace

// --- AmbraMinMaxTextWidget ---

AmbraMinMaxTextWidget::AmbraMinMaxTextWidget(QWidget* parent)
    : OrvTextWidget(nullptr, nullptr, parent),
      range_(NewObject<LinearFloatControlPointValueNormalizer>(ControlPointValue(int32_t(0)),
                                                               ControlPointValue(int32_t(kMaxERTapDelay)), 0.0f, 1.0f)) {
  // The normalizer's allocation can fail, so it is checked here and again in UpdateRange.
  if (range_.IsValid()) {
    range_->SetCategory(22);
    range_->SetStep(ControlPointValue(int32_t(1)));
  }
  SetFixedSizingText(QStringLiteral("682.66669"));
}

// The flag describes this cell, not the partner. The normalizer is set before UpdateRange because
// that returns early while the partner holds no int32 value, and the cell would then be left
// without one.
void AmbraMinMaxTextWidget::SetPartner(AmbraMinMaxTextWidget* partner, bool isMinimum) {
  partner_ = partner;
  isMinimum_ = isMinimum;
  SetNormalizer(range_);
  UpdateRange();
}

// Limits this cell by its partner's raw value, so Min cannot be set above Max. With Min at 100 and
// Max at 300, Min ranges over 0 to 300 and Max over 100 to kMaxERTapDelay.
void AmbraMinMaxTextWidget::UpdateRange() {
  if (partner_ == nullptr || !range_.IsValid()) return;
  const ControlPointValue& other = partner_->GetRawValue();
  // Until the partner holds an int32 there is no limit to take over, and the previous range stays.
  if (other.GetType() != kValueTypeInt32) return;
  const int32_t status = isMinimum_ ? range_->SetRange(ControlPointValue(int32_t(0)), other, 0.0f, 1.0f)
                                    : range_->SetRange(other, ControlPointValue(int32_t(kMaxERTapDelay)), 0.0f, 1.0f);
  (void)status;  // both ends are int32
  SetNormalizer(range_);  // renormalizes the shown value over the new range
}

// Every refresh of one cell also moves the other's limit, so code that sets a raw value must
// refresh the cell afterwards for the pair to stay consistent.
void AmbraMinMaxTextWidget::RefreshDisplay() {
  OrvTextWidget::RefreshDisplay();
  if (partner_ != nullptr) partner_->UpdateRange();
}

// --- ERRegion ---

ERRegion::ERRegion(int16_t firstTap, int32_t tapCount, const ControlPointValueNormalizerRef& inputNormalizer,
                   IChannelStripeIndexProvider* stripeProvider, IControlPointValueUpdateGateway* hostGateway,
                   IControlPointValueUpdateGateway* mixerGateway, IPageController* column, QWidget* parent)
    : OrvWidgetFrame(RegionText("Ambra ER Region"), parent),
      firstTap_(firstTap),
      tapCount_(tapCount),
      mixerGateway_(mixerGateway) {
  // Builds two boxes side by side: channel assignments, then delays, where the parameter cells
  // stand beside a column with the graph above the Min/Max/Spread/Atten row. The boxes, the
  // parameter view and the graph column are kept as members so that ApplyShowSettings can hide
  // them separately.
  QHBoxLayout* region = NewHBoxLayout(this, 2, 2);

  auto* channelsBox = new OrvWidgetGroupBox(RegionText("Channel Assignments"), this);
  QVBoxLayout* channelsLayout = NewVBoxLayout(channelsBox, 0, 0);
  channels_ = new AmbraChannelsView(false, firstTap, tapCount, inputNormalizer, stripeProvider, hostGateway,
                                    mixerGateway, column, channelsBox);
  channelsLayout->addWidget(channels_);
  region->addWidget(channelsBox);
  channelsBox_ = channelsBox;

  auto* delaysBox = new OrvWidgetGroupBox(RegionText("Early Reflection Delays && Attenuation"), this);
  QHBoxLayout* delaysLayout = NewHBoxLayout(delaysBox, 2, 2);
  params_ = new AmbraERParamsView(firstTap, tapCount, hostGateway, mixerGateway, column, delaysBox);
  delaysLayout->addWidget(params_);
  delaysBox_ = delaysBox;

  graphColumn_ = new QWidget(delaysBox);
  QVBoxLayout* graphLayout = NewVBoxLayout(graphColumn_, 2, 2);
  auto* frame = new QWidget(graphColumn_);
  // The inner panel covers this frame, so the text colour shows only where the layout leaves the
  // frame uncovered, as an outline around the graph.
  PaintBackground(frame, QPalette::Text);
  QHBoxLayout* frameLayout = NewHBoxLayout(frame, 2, 2);
  auto* inner = new QWidget(frame);
  PaintBackground(inner, QPalette::Window);
  auto* border = new BorderLayout(inner, 0, 0);
  graph_ = new AmbraDelaysDisplayWidget(firstTap, tapCount, mixerGateway, column, inner);
  graph_->setMinimumSize(40, 80);
  border->AddWidget(graph_, BorderLayout::kCenter);
  auto* vertical = new AxisLabelsWidget(graph_, false, 1, inner);
  auto* horizontal = new AxisLabelsWidget(graph_, true, 0, inner);
  border->AddWidget(vertical, BorderLayout::kLeft);
  border->AddWidget(horizontal, BorderLayout::kBottom);
  connect(graph_, &AmbraDelaysDisplayWidget::VerticalAxisChanged, vertical, qOverload<>(&QWidget::update));
  connect(graph_, &AmbraDelaysDisplayWidget::HorizontalAxisChanged, horizontal, qOverload<>(&QWidget::update));
  // This is the path from the mixer's state to the cells: a change in the graph's delays
  // recomputes all four. UserChangedMetaValue is the path back.
  connect(graph_, &AmbraDelaysDisplayWidget::DelaysStateChanged, this, &ERRegion::UpdateMetaControlPoints);
  frameLayout->addWidget(inner);
  graphLayout->addWidget(frame, 1);

  metaRow_ = new QWidget(graphColumn_);
  QHBoxLayout* metaLayout = NewHBoxLayout(metaRow_, 0, 2);
  // All four cells share one slot, which reads every cell again and so need not know which one
  // changed.
  const auto addPair = [&](const char* label, OrvTextWidget* cell) {
    metaLayout->addWidget(new QLabel(RegionText(label), metaRow_));
    metaLayout->addWidget(cell);
    metaLayout->addStretch(1);
    connect(cell, &OrvTextWidget::UserChangedValue, this, &ERRegion::UserChangedMetaValue);
  };
  min_ = new AmbraMinMaxTextWidget(metaRow_);
  min_->SetDisplayNormalizer(GetAmbraERDelayDisplayNormalizer());
  max_ = new AmbraMinMaxTextWidget(metaRow_);
  max_->SetDisplayNormalizer(GetAmbraERDelayDisplayNormalizer());
  spread_ = new OrvTextWidget(nullptr, nullptr, metaRow_);
  spread_->SetNormalizer(GetCategory15Normalizer(false));
  spread_->SetDisplayNormalizer(GetERSpreadDisplayNormalizer());
  atten_ = new OrvTextWidget(nullptr, nullptr, metaRow_);
  atten_->SetNormalizer(GetERAttenValueNormalizer());
  atten_->SetDisplayNormalizer(GetERAttenDisplayNormalizer());
  atten_->SetDragPixelsPerRange(kAttenDragPixels);
  addPair("Min:", min_);
  addPair("Max:", max_);
  addPair("Spread:", spread_);
  addPair("Atten:", atten_);
  // Both cells must exist before they are paired, since each reads the other's raw value for its
  // limit.
  max_->SetPartner(min_, false);
  min_->SetPartner(max_, true);
  graphLayout->addWidget(metaRow_);

  // The parameter view has no stretch factor, so the graph column takes the spare width.
  delaysLayout->addWidget(graphColumn_, 100);
  region->addWidget(delaysBox, 100);
}

ERRegion::~ERRegion() = default;

// The default gateway is looked up at each call when none was given, rather than being stored at
// construction.
IControlPointValueUpdateGateway* ERRegion::MixerGateway() const {
  return mixerGateway_ != nullptr ? mixerGateway_ : GetDefaultControlPointValueUpdateGateway();
}

void ERRegion::ApplyShowSettings(bool graphs, bool channels, bool delays) {
  channelsBox_->setVisible(channels);
  // The parameter cells and the graph share this box, so it goes only when both are off.
  delaysBox_->setVisible(graphs || delays);
  params_->setVisible(delays);
  graphColumn_->setVisible(graphs);
}

void ERRegion::UserChangedMetaValue() {
  // Element 4 of the graph's address is the unit index; the cells have no address of their own, so
  // the graph decides which unit they act on.
  const int16_t unit = graph_->GetSubscribedAddress()[4];
  // Without a unit (nothing subscribed, or the graph inactive) nothing is computed.
  if (graph_->GetSubscribedAddress() == ControlPointAddress() || graph_->GetFlags() != 0) return;
  // Sending taps can change the graph's delays and so call UpdateMetaControlPoints while the send
  // is still running. The counter makes that call return at once; otherwise estimates from partly
  // sent taps would overwrite what the user just entered.
  ++busy_;
  const ERZoneMeta meta{min_->GetRawValue(), max_->GetRawValue(), spread_->GetRawValue(), atten_->GetRawValue()};
  (void)SendERZoneTaps(*MixerGateway(), unit, firstTap_, tapCount_, meta);
  --busy_;
}

// Estimates the zone's four values from its taps and shows them in the cells.
void ERRegion::UpdateMetaControlPoints() {
  if (busy_ != 0) return;
  // Set before the address check, so the row follows the graph's flags even when nothing is
  // subscribed.
  metaRow_->setEnabled(graph_->GetFlags() == 0);
  if (graph_->GetSubscribedAddress() == ControlPointAddress()) return;
  const ERTapMeta meta =
      EstimateERZoneFromCache(*MixerGateway(), graph_->GetSubscribedAddress()[4], firstTap_, tapCount_);
  // The cells have no address: setting them sends nothing.
  min_->SetRawValue(ControlPointValue(meta.minDelay), kSendFlagStoreOnly);
  // Both raw values are stored before either cell is refreshed, because a refresh hands the value
  // on as the partner's limit. Going from 10 and 50 to 100 and 200, refreshing Min first would set
  // Max's range to start at 100 while Max still held 50.
  max_->SetRawValue(ControlPointValue(meta.maxDelay), kSendFlagStoreOnly);
  min_->RefreshDisplay();
  max_->RefreshDisplay();
  // Spread and Atten have no partner, so their order does not matter.
  spread_->SetRawValue(ControlPointValue(meta.spread), kSendFlagStoreOnly);
  atten_->SetRawValue(ControlPointValue(meta.atten), kSendFlagStoreOnly);
  spread_->RefreshDisplay();
  atten_->RefreshDisplay();
}

}  // namespace msgkit
