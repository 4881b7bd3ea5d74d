// ConsoleMastersColumn.cpp — one input strip of the console: aux-send cells, bus assigns, pan box and extra label on a masters strip.
#include "windows/mixing/ConsoleMastersColumn.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/OrvKnob.h"
#include "widgets/OrvSetValueButtonWidget.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "windows/mixing/BusAssignsView.h"
#include "windows/mixing/ConsoleAuxWidget.h"
#include "windows/mixing/ConsoleMastersView.h"
#include "windows/mixing/ExtraLabelTextWidget.h"

#include <QBoxLayout>
#include <QCoreApplication>

namespace msgkit {
namespace {

using namespace component;

// The channel goes to the first free component: after the names, before a fixed aux index.
ControlPointAddress ChannelStep(const ControlPointAddress& base) {
  // Relies on the name codes being non-zero. In (kInput, kPan) the first zero is component 2; in
  // (kInput, kAux, kPan, 0, 7) it is component 3, and the aux 7 behind it stays untouched.
  uint32_t n = 0;
  while (n < ControlPointAddress::kNumComponents && base[n] != 0) ++n;
  ControlPointAddress step;
  // An address without a zero component yields an empty step, so the channel then leaves it
  // unchanged.
  if (n < ControlPointAddress::kNumComponents) step.SetComponent(n, 1);
  return step;
}

// Page index 0 is the channel. Base and offset are set together because the channel's place
// differs between a plain pan, an aux pan and their times. Controls not built yet are skipped.
void BindPan(SingleAddressSubscriber* cell, const ControlPointAddress& base) {
  if (cell == nullptr) return;
  cell->SetBaseAddress(base);
  cell->SetOffsetAddress(0, ChannelStep(base));
}

void ApplyBackground(OrvTextWidget* text, const QColor& colour) {
  // Compares first, so a rebind that leaves the colour alone does not set it again.
  if (text != nullptr && text->GetFillColor() != colour) text->SetExplicitColor(colour);
}

}  // namespace

ConsoleMastersColumn::ConsoleMastersColumn(ConsoleMastersView* view, QWidget* parent) : MastersColumn(view, 1, parent) {}

// Holds because the constructor takes a ConsoleMastersView and nothing else.
ConsoleMastersView* ConsoleMastersColumn::GetConsoleView() const { return static_cast<ConsoleMastersView*>(view_); }

QWidget* ConsoleMastersColumn::CreateCell(QWidget* pageWidget) {
  auto* cell = new ConsoleAuxWidget(this, pageWidget);
  cell->setObjectName(QStringLiteral("cell_%1").arg(GetNumCells()));
  return cell;
}

void ConsoleMastersColumn::ConfigurationChanged(const ConfigRef& configuration) {
  MastersColumn::ConfigurationChanged(configuration);
  // The cells depend on the view's aux kinds and colours, which come from the configuration, so
  // they are refreshed whenever it changes.
  UpdateAuxCells();
}

void ConsoleMastersColumn::UpdateAuxCells() {
  for (uint32_t i = 0; i < GetNumCells(); ++i) {
    if (auto* cell = qobject_cast<ConsoleAuxWidget*>(GetCell(i)); cell != nullptr) cell->UpdateAuxCell();
  }
}

// Builds the controls without giving the pan group any address: that depends on the flip state,
// and UpdateFlipBindings sets it. The object names "panbox", "pan_wait" and "pan_fade" are the
// keys ApplyVisibleRegions uses to show or hide them.
void ConsoleMastersColumn::CreateExtraWidgetAboveButtons(QWidget* parent, QBoxLayout* layout) {
  IControlPointValueUpdateGateway* gateway = GetView()->GetMixerGateway();
  IPageController* page = GetStripPageSource();
  auto* area = new QWidget(parent);
  auto* box = new QVBoxLayout(area);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  box->addWidget(new BusAssignsView(false, gateway, page, area));

  auto* pan = new OrvWidgetFrame(QCoreApplication::translate("ConsoleMastersColumn", "Input Pan"), area);
  pan->setObjectName(QStringLiteral("panbox"));
  auto* panBox = new QVBoxLayout(pan);
  panBox->setContentsMargins(2, 2, 2, 2);
  panBox->setSpacing(2);
  auto* row = new QWidget(pan);
  auto* rowBox = new QHBoxLayout(row);
  rowBox->setContentsMargins(1, 1, 1, 1);
  rowBox->setSpacing(2);
  auto* knob = new OrvKnobWidget(gateway, page, row);
  knob->setObjectName(QStringLiteral("pan"));
  knob->SetNormalizer(GetPanNormalizer());
  auto* centre = new OrvSetValueButtonWidget(false, QStringLiteral("C"), ControlPointValue(0.0f), gateway, page, row);
  centre->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  rowBox->addWidget(knob);
  rowBox->addWidget(centre);
  panBox->addWidget(row);
  panText_ = new OrvTextWidget(gateway, page, pan);
  ConfigurePanTextWidget(panText_);
  // Knob and text need the same normalizer, since both show and set the same pan value.
  panText_->SetNormalizer(GetPanNormalizer());
  panBox->addWidget(panText_, 1);
  const char* names[2] = {"pan_wait", "pan_fade"};
  for (int k = 0; k < 2; ++k) {
    auto* time = new OrvTextWidget(gateway, page, pan);
    time->setObjectName(QString::fromLatin1(names[k]));
    ConfigureWaitFadeTextWidget(time);
    time->SetNormalizer(GetCategory17Normalizer(100));
    (k == 0 ? panWait_ : panFade_) = time;
    panBox->addWidget(time);
  }
  panKnob_ = knob;
  centre_ = centre;
  box->addWidget(pan);
  layout->addWidget(area);
}

// This label shows the channel's own name in every flip state, so its address is fixed here:
// channel 7 gives (kInput, kLabel, 7).
void ConsoleMastersColumn::CreateExtraWidgetBelowButtons(QWidget* parent, QBoxLayout* layout) {
  auto* label = new ExtraLabelTextWidget(true, GetView()->GetMixerGateway(), GetStripPageSource(), parent);
  label->setObjectName(QStringLiteral("extralab"));
  label->SetTextAlignment(0x84);
  label->SetFixedSizingText(QStringLiteral("123456789"));
  label->SetBaseAddress(ControlPointAddress(kInput, kLabel));
  label->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
  extraLabel_ = label;
  layout->addWidget(label);
}

void ConsoleMastersColumn::ApplyVisibleRegions() {
  MastersColumn::ApplyVisibleRegions();
  const MastersView* view = GetMastersView();
  // The region numbers must match those the view's CreateDisplayMenu stores in its actions. Wait
  // and fade share number 28, and as children of the pan box they also vanish when 29 is off.
  SetCellsHidden(!view->IsRegionVisible(31));
  ShowCell("assigns", view->IsRegionVisible(30));
  ShowCell("panbox", view->IsRegionVisible(29));
  ShowCell("pan_wait", view->IsRegionVisible(28));
  ShowCell("pan_fade", view->IsRegionVisible(28));
  ShowCell("extralab", view->IsRegionVisible(27));
}

// The base result stands for an unflipped strip and for a flip without a level aux. Only a level
// aux on the faders replaces the addresses.
void ConsoleMastersColumn::ComputeFlipAddresses(FlipAddresses& out) const {
  MastersColumn::ComputeFlipAddresses(out);
  if (!IsFlipped()) return;
  const ConsoleMastersView* view = GetConsoleView();
  const int16_t aux = view->GetFlipAux(0);
  if (aux < 0) return;
  // The aux index is fixed; the channel still comes from the page at component 3.
  out.trim = ControlPointAddress(kInput, kTrim);
  out.trimColor = 2;
  out.fader = ControlPointAddress(kInput, kAux, kLevel, 0, aux);
  // The time prefix moves everything one place right: for aux 5 the channel is at component 4 and
  // the aux at component 5, against 3 and 4 in the level address.
  out.wait = ControlPointAddress(kWaitTime, kInput, kAux, kLevel, 0);
  out.wait.SetComponent(5, aux);
  out.fade = ControlPointAddress(kFadeTime, kInput, kAux, kLevel, 0);
  out.fade.SetComponent(5, aux);
  out.faderColor = view->GetAuxColor(aux);
}

void ConsoleMastersColumn::UpdateFlipBindings() {
  IControlPointValueUpdateGateway* host = GetView()->GetHostGateway();
  IControlPointValueUpdateGateway* mixer = GetView()->GetMixerGateway();
  // Falls back to the default gateways so that each batch begun here has a gateway to end it on.
  // The batches enclose the base call too, so fader and pan rebinds go out together.
  if (host == nullptr) host = GetDefaultControlPointValueUpdateGateway();
  if (mixer == nullptr) mixer = GetDefaultControlPointValueUpdateGateway();
  host->BeginBatch(nullptr);
  mixer->BeginBatch(nullptr);
  MastersColumn::UpdateFlipBindings();
  const ConsoleMastersView* view = GetConsoleView();
  // An unflipped strip keeps its own pan even while the view has a pan aux.
  const int16_t aux = IsFlipped() ? view->GetFlipAux(1) : int16_t(-1);
  ControlPointAddress pan(kInput, kPan);
  int32_t colour = 3;
  if (aux >= 0) {
    pan = ControlPointAddress(kInput, kAux, kPan, 0, aux);
    colour = view->GetAuxColor(aux);
  }
  // The cast gives all three entries one type, which the braced list needs. Knob, value and centre
  // button must move together, or "C" would centre a different pan from the one shown.
  for (SingleAddressSubscriber* cell : {panKnob_, static_cast<SingleAddressSubscriber*>(panText_), centre_}) {
    BindPan(cell, pan);
  }
  ApplyBackground(panText_, GetStripColor(colour, 1));
  if (auto* knob = dynamic_cast<OrvKnobWidget*>(panKnob_); knob != nullptr) knob->SetKnobColor(GetStripColor(colour, 0));
  for (int k = 0; k < 2; ++k) {
    OrvTextWidget* time = k == 0 ? panWait_ : panFade_;
    if (time == nullptr) continue;
    const int16_t prefix = k == 0 ? kWaitTime : kFadeTime;
    // The shift frees component 0 for the prefix: (kInput, kAux, kPan, 0, 7) becomes (kWaitTime,
    // kInput, kAux, kPan, 0, 7). The prefix has to be set before BindPan, because ChannelStep
    // would otherwise take the empty component 0 for the channel's place.
    ControlPointAddress address = pan.GetShiftedRight(1);
    address.SetComponent(0, prefix);
    BindPan(time, address);  // the channel sits one component further right than in the pan address
    ApplyBackground(time, GetStripColor(colour, 1));
  }
  // A flip changes what the cell of the flipped aux shows, so the cells are refreshed along with
  // the bindings.
  UpdateAuxCells();
  (void)mixer->EndBatch();  // the gateways log a failed send
  (void)host->EndBatch();
}

}  // namespace msgkit
