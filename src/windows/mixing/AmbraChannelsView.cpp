// AmbraChannelsView.cpp — an Ambra unit's channels as strips: input and its label, mute, attenuation, two VGroups.
#include "windows/mixing/AmbraChannelsView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/LevelDisplayNormalizers.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/FlowLayout.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "windows/mixing/ExtraLabelTextWidget.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>

namespace msgkit {

using namespace component;

namespace {

// DiffusionCountChanged counts back from this number to find the first marked channel. With a
// count of 4 it marks channels 12 to 15, which the strips show as "13." to "16.".
constexpr int32_t kAmbraChannelsPerUnit = 16;
constexpr int32_t kReverbStripGap = 10;

// Read when a strip is made, so the mute colour stays as chosen for the colour scheme of that
// moment.
QColor MuteOnColor() { return IsDarkColorSchemeEnabled() > 0 ? QColor(Qt::red).darker(140) : QColor(Qt::red); }

}  // namespace

QColor AmbraHighlightColor() { return QColor(255, 255, 200); }

// Text cells take the mark through their base colour. Other widgets, such as the number label, get
// a background and a text colour together, so that the text contrasts with the light yellow in a
// dark scheme too. Switching a cell off reads the application palette again instead of restoring a
// remembered colour.
void SetAmbraHighlight(QWidget* widget, bool on) {
  if (auto* cell = qobject_cast<OrvTextWidget*>(widget)) {
    cell->SetBaseColor(on ? AmbraHighlightColor() : QApplication::palette().color(QPalette::Active, QPalette::Base));
    return;
  }
  if (on) {
    const QColor background = AmbraHighlightColor();
    const QColor text = GetContrastingTextColor(background);
    SetWidgetColors(widget, &background, &text);
  } else {
    ClearWidgetColors(widget);
  }
}

// --- AmbraIndexTextWidget ---

void AmbraIndexTextWidget::UpdateLabelAddress() {
  // The strip binds the input cell before it hands over the label cell, so a refresh can come
  // while there is no label yet.
  if (label_ == nullptr) return;
  const int32_t input = GetRawValue().GetInt32(0);
  // The raw value itself is the index: raw value 4 gives (Input, Label, 4).
  label_->SetBaseAddress(input < 0 ? ControlPointAddress() : ControlPointAddress(kInput, kLabel, int16_t(input)));
}

void AmbraIndexTextWidget::RefreshDisplay() {
  // The base goes first, since the label address is derived from the raw value the cell holds
  // afterwards.
  IndexTextWidget::RefreshDisplay();
  UpdateLabelAddress();
}

int32_t AmbraIndexTextWidget::SendValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) {
  const int32_t status = IndexTextWidget::SendValues(addresses, values);
  // Runs whatever the status is: the label follows the value the cell now holds, and the caller
  // still gets the base's result.
  UpdateLabelAddress();
  return status;
}

// --- AmbraChannelsView ---

AmbraChannelsView::AmbraChannelsView(bool reverb, int16_t firstChannel, int32_t channelCount,
                                     const ControlPointValueNormalizerRef& inputNormalizer,
                                     IChannelStripeIndexProvider* stripeProvider,
                                     IControlPointValueUpdateGateway* hostGateway,
                                     IControlPointValueUpdateGateway* mixerGateway, IPageController* column,
                                     QWidget* parent)
    : OrvPageView(hostGateway, mixerGateway, false, false, 0, 0, false, 0, 0, parent),
      reverb_(reverb),
      firstChannel_(firstChannel),
      channelCount_(channelCount),
      inputNormalizer_(inputNormalizer),
      vgroupNormalizer_(NewObject<LinearFloatControlPointValueNormalizer>()),
      stripeProvider_(stripeProvider),
      hostGateway_(hostGateway),
      mixerGateway_(mixerGateway) {
  // Comes last, with the members already set, because a page source reports through PageChanged,
  // which uses them.
  SetPageSource(column);
}

// Detaches from the column while the members that PageChanged uses still exist.
AmbraChannelsView::~AmbraChannelsView() { SetPageSource(nullptr); }

// Only axis 0 has an address here; the unit goes out separately as the sub-index. Other axes get
// an empty address and -1.
ControlPointAddress AmbraChannelsView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  subIndex = -1;
  if (axis != 0) return ControlPointAddress();
  subIndex = unit_;
  return ControlPointAddress(kAmbra, kChannel);
}

// A zone ignores which channels the configuration lists and appends a fixed run: first channel 4
// with a count of 4 gives 4, 5, 6, 7. It still needs a configuration to be present, and without
// one it appends nothing.
void AmbraChannelsView::FillIndexList(int32_t axis, Queue<int32_t>& list) {
  if (firstChannel_ < 0) {
    OrvPageView::FillIndexList(axis, list);
    return;
  }
  if (axis != 0 || !HasConfiguration()) return;
  for (int32_t d = 0; d < channelCount_; ++d) (void)list.AppendItem(firstChannel_ + d);
}

OrvPageStrip* AmbraChannelsView::CreateStrip(QWidget* container) { return new AmbraChannel(this, container); }

// Zone strips keep the base layout. The reverberation strips flow instead, and there the
// `vertical` argument has no effect.
QLayout* AmbraChannelsView::CreateStripLayout(QWidget* container, bool vertical) {
  if (firstChannel_ >= 0) return OrvPageView::CreateStripLayout(container, vertical);
  auto* flow = new FlowLayout(false, false, container);
  flow->setSpacing(kReverbStripGap);
  return flow;
}

// The strips' VGroup cells share this one normalizer object, so changing its range here also
// reaches cells that were made earlier. The range starts at -1, one below the first index: with a
// highest VGroup of 7, -1 maps to 0.0 and 7 to 1.0.
void AmbraChannelsView::ConfigurationApplied() {
  if (!vgroupNormalizer_.IsValid()) return;
  const ConfigRef& config = GetConfiguration();
  const IndexRangeSet* vgroups = config.IsValid() ? config->GetSingleMappingPointer(ControlPointAddress(kVGroup)) : nullptr;
  // A missing mapping gives -1, which selects the unset ends below.
  const int16_t highest = vgroups != nullptr ? vgroups->GetLargestLast(-1) : int16_t(-1);
  // Unset ends leave the VGroup cells without a range rather than with a stale one.
  const int32_t status = highest >= 0 ? vgroupNormalizer_->SetRange(ControlPointValue(int32_t{-1}),
                                                                     ControlPointValue(int32_t{highest}), 0.0f, 1.0f)
                                      : vgroupNormalizer_->SetRange(ControlPointValue(), ControlPointValue(), 0.0f, 1.0f);
  (void)status;  // only refuses ends of different types, which these are not
}

// An empty page becomes unit -1. A repeated page returns early, so the strips are not rebuilt for
// nothing.
void AmbraChannelsView::PageChanged(int16_t index0, int16_t, int16_t empty) {
  const int16_t unit = empty != 0 ? int16_t(-1) : index0;
  if (unit == unit_) return;
  // Must be stored before the steps below: GetAxisAddress reads it while the configuration is
  // applied, and the strips read it through GetUnit when they are notified.
  unit_ = unit;
  // The unit's channels may differ: apply the same configuration again for it.
  if (HasConfiguration()) {
    // Held by its own reference, because GetConfiguration returns a reference to the stored one
    // and the call below goes through the code that stores it.
    const ConfigRef config = GetConfiguration();
    // Calls the view's own update handler as if the configuration had just arrived; nothing is
    // sent.
    ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), ControlPointValue(config));
  }
  // Also needed without a configuration, so that subscribers still learn of the new unit.
  NotifyAllPageSubscribers();
}

// --- AmbraChannel ---

/// Forwards the diffusion count's updates to its strip.
class AmbraChannel::DiffusionWatcher : public IControlPointValueSubscriber {
 public:
  // A null gateway is replaced by the default one. Gateway() makes the same replacement, so that
  // adding and removing a subscription go to the same place.
  DiffusionWatcher(AmbraChannel* strip, IControlPointValueUpdateGateway* gateway)
      : IControlPointValueSubscriber(gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway()),
        strip_(strip) {}
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    // Drops an update for an address that is no longer watched, such as the previous unit's count.
    if (address == strip_->diffusionAddress_) strip_->DiffusionCountChanged(value);
  }
  [[nodiscard]] IControlPointValueUpdateGateway* Gateway() const {
    return GetGateway() != nullptr ? GetGateway() : GetDefaultControlPointValueUpdateGateway();
  }

 private:
  // Not owned. The strip owns this watcher, so the pointer lasts as long as the watcher does.
  AmbraChannel* strip_;
};

// Builds the cells from left to right and puts each in highlightList_, which DiffusionCountChanged
// later recolours as a whole. The cells use the strip itself as their page source: the view pages
// the strip, and the strip passes unit and channel on to them.
AmbraChannel::AmbraChannel(AmbraChannelsView* view, QWidget* parent)
    : OrvPageStrip(ControlPointAddress(kAmbra, kSelect), 0, view->GetHostGateway(), view->GetMixerGateway(),
                   view->GetPageSource(), parent),
      view_(view),
      watcher_(std::make_unique<DiffusionWatcher>(this, view->GetMixerGateway())) {
  IControlPointValueUpdateGateway* gateway = view->GetMixerGateway();
  QHBoxLayout* row = NewHBoxLayout(this, 0, 3);
  const QFontMetrics metrics(font());
  // The unit lands in component 3 and the channel in 4 (the VGroup number stays in 5).
  const auto bind = [&](SingleAddressSubscriber* cell, const ControlPointAddress& base, uint32_t unitAt) {
    cell->SetBaseAddress(base);
    // Page offset 0 moves the unit and offset 1 the channel. For unit 2 and channel 5 the mute
    // cell ends at (Ambra, Channel, Mute, 2, 5).
    ControlPointAddress unitStep, channelStep;
    unitStep.SetComponent(unitAt, 1);
    channelStep.SetComponent(unitAt + 1, 1);
    cell->SetOffsetAddress(0, unitStep);
    cell->SetOffsetAddress(1, channelStep);
    cell->SetStripeLinkMode(1);
    cell->SetParentStripeProvider(view->GetStripeProvider());
  };

  number_ = new QLabel(this);
  number_->setAlignment(Qt::AlignCenter);
  // Fixed to the width of two digits and a dot, so the cells to its right start at the same place
  // in "1." and "16.".
  number_->setFixedWidth(metrics.horizontalAdvance(QStringLiteral("88.")) + 3);
  row->addWidget(number_, 0);
  highlightList_.push_back(number_);

  input_ = new AmbraIndexTextWidget(gateway, this, this);
  input_->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("888")) + 10);
  input_->SetNormalizer(view->GetInputNormalizer());
  bind(input_, ControlPointAddress(kAmbra, kChannel, kInput), 3);
  row->addWidget(input_, 1);
  row->addSpacing(2);
  highlightList_.push_back(input_);

  // Has no page source and is not passed to bind: its address comes from the input cell, not from
  // the unit and channel.
  auto* label = new ExtraLabelTextWidget(false, gateway, nullptr, this);
  label->SetTextAlignment(Qt::AlignCenter);
  label->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("123456789")) + 10);
  label->SetStripeLinkMode(1);
  label->SetParentStripeProvider(view->GetStripeProvider());
  inputLabel_ = label;
  input_->SetLabelCell(label);
  row->addWidget(label, 1);
  row->addSpacing(2);
  highlightList_.push_back(label);

  auto* mute = new OrvToggleButtonWidget(QStringLiteral("M"), gateway, this, this);
  mute->SetStateColors(MuteOnColor(), GetDefaultButtonColor());
  bind(mute, ControlPointAddress(kAmbra, kChannel, kMute), 3);
  row->addWidget(mute, 0);
  highlightList_.push_back(mute);

  auto* attenuation = new OrvTextWidget(gateway, this, this);
  attenuation->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("-88.88dB")) + 10);
  attenuation->SetNormalizer(GetMeterLevelNormalizer());
  attenuation->SetDisplayNormalizer(GetDecibelsDisplayNormalizer(1, "dB"));
  bind(attenuation, ControlPointAddress(kAmbra, kChannel, kAttenuation), 3);
  row->addWidget(attenuation, 1);
  row->addSpacing(2);
  highlightList_.push_back(attenuation);

  for (int16_t i = 0; i < 2; ++i) {
    auto* vgroup = new IndexTextWidget(gateway, this, this);
    vgroup->SetFixedSizingText(QStringLiteral("188"));
    vgroup->SetDisplayFlags(8);
    vgroup->SetNormalizer(view->GetVGroupNormalizer());
    ControlPointAddress base(kAmbra, kChannel, kVGroup);
    // The two cells differ only here: for unit 2 and channel 5 they hold (Ambra, Channel, VGroup,
    // 2, 5, 0) and (Ambra, Channel, VGroup, 2, 5, 1).
    base.SetComponent(5, i);
    bind(vgroup, base, 3);
    row->addWidget(vgroup, 1);
    highlightList_.push_back(vgroup);
  }
  // Comes after the cells are made, since PageChanged writes to number_ and pages the cells. The
  // strip base was given the view's own page source; this controller part follows the view.
  SimplePageController::SetPageSource(view);
}

AmbraChannel::~AmbraChannel() {
  // Detaches first, so that no further page can start a new subscription during teardown. The
  // watch is then removed while watcher_ still exists.
  SimplePageController::SetPageSource(nullptr);
  if (diffusionAddress_ != ControlPointAddress()) {
    (void)watcher_->Gateway()->RemoveMixerSubscription(SingleAddressSet(diffusionAddress_), watcher_.get());
  }
}

void AmbraChannel::PageChanged(int16_t index0, int16_t, int16_t empty) {
  const int16_t unit = view_->GetUnit();
  const bool blank = empty != 0 || unit < 0;
  channel_ = index0;
  // A view without a unit blanks the strip just as an empty page does.
  unit_ = blank ? int16_t(-1) : unit;
  number_->setText(QStringLiteral("%1.").arg(channel_ + 1));
  // Passes the unit first and the channel second, matching page offsets 0 and 1 of the cells. A
  // blank strip sends 0, 0 and the empty flag, so no negative index reaches them.
  SimplePageController::PageChanged(blank ? int16_t(0) : unit, blank ? int16_t(0) : index0, blank ? 1 : 0);
  UpdateDiffusionSubscription();
}

void AmbraChannel::showEvent(QShowEvent* event) {
  OrvPageStrip::showEvent(event);
  UpdateDiffusionSubscription();
}

void AmbraChannel::hideEvent(QHideEvent* event) {
  OrvPageStrip::hideEvent(event);
  UpdateDiffusionSubscription();
}

// Works out which address should be watched and changes the subscription only if it differs from
// the current one, so it can be called after each page, show or hide. An empty address means no
// watch.
void AmbraChannel::UpdateDiffusionSubscription() {
  ControlPointAddress wanted;
  if (view_->IsReverb() && unit_ >= 0 && !isHidden()) wanted = ControlPointAddress(kAmbra, kReverb, kChannel, kCount, unit_);
  if (wanted == diffusionAddress_) return;
  IControlPointValueUpdateGateway* gateway = watcher_->Gateway();
  gateway->BeginBatch();
  if (diffusionAddress_ != ControlPointAddress()) (void)gateway->RemoveMixerSubscription(SingleAddressSet(diffusionAddress_), watcher_.get());
  // Set before subscribing, because the watcher drops updates whose address differs from this one;
  // a value delivered during the call below would otherwise be lost.
  diffusionAddress_ = wanted;
  if (wanted != ControlPointAddress()) (void)gateway->AddMixerSubscription(SingleAddressSet(wanted), watcher_.get());
  (void)gateway->EndBatch();
}

void AmbraChannel::DiffusionCountChanged(const ControlPointValue& value) {
  // A count of 0 puts the limit at 16 and marks no channel; a count of 16 puts it at 0 and marks
  // them all.
  const bool on = channel_ >= kAmbraChannelsPerUnit - value.GetInt32(0);
  if (on == highlighted_) return;
  highlighted_ = on;
  for (QWidget* widget : highlightList_) SetAmbraHighlight(widget, on);
}

}  // namespace msgkit
