// ReelixChannelsView.cpp — a playback unit's output channels side by side: feeding decks, input meter and listen per channel.
#include "tapxd/ReelixChannelsView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "tapxd/ChannelStatusButton.h"
#include "tapxd/ReelixDeck.h"
#include "tapxd/ReelixDecksView.h"
#include "tapxd/TapxDisplayWidget.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/LabelledDecibelsMeterWidget.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/OrvMeter.h"
#include "widgets/OrvPagerWidget.h"

#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>

namespace msgkit {

using namespace component;

namespace {

// Visible-region bits of the channel meters.
constexpr uint32_t kRegionLevelNumbers = 1u << 9;
constexpr uint32_t kRegionCompression = 1u << 10;
constexpr uint32_t kRegionPeakHold = 1u << 11;
constexpr uint32_t kRegionMeterLabels = 1u << 12;
// The least a channel meter shrinks to when the unit's splitter gives the decks more room.
constexpr int kChannelMeterMinimumHeight = 90;

}  // namespace

// --- ReelixChannelsView ---

ReelixChannelsView::ReelixChannelsView(IControlPointValueUpdateGateway* watcherGateway,
                                       IControlPointValueUpdateGateway* viewGateway, IPageController* pageSource,
                                       QWidget* parent)
    : OrvPageView(watcherGateway, viewGateway, false, false, 0, 0, false, 0, 0, parent),
      watcherGateway_(watcherGateway),
      viewGateway_(viewGateway),
      visibleRegions_(kDefaultReelixVisibleRegions),
      positionController_(PageIndexOffsets(0, 1, 0)) {
  // The positions are the fixed numbers 0 to 31 whatever the configuration holds. The controller
  // is given the address of this member, so the list is filled before it is handed over.
  for (int32_t p = 0; p < kMaxReelixChannels; ++p) (void)positions_.AppendItem(p);
  (void)positionController_.SetIndexList(&positions_, 0);
  positionController_.SetPageSource(pageSource);
  SetWidgetBackgroundColor(this, QColor(Qt::black), true);
  SetPagingKeys(Qt::Key_unknown, Qt::Key_unknown, Qt::Key_unknown, Qt::Key_unknown);
  SetPageSource(pageSource);
}

// Both page sources are dropped while the members still exist and a virtual PageChanged still
// reaches this class. Once this body ends neither is true.
ReelixChannelsView::~ReelixChannelsView() {
  SetPageSource(nullptr);
  positionController_.SetPageSource(nullptr);
}

// The cast holds because CreateStrip makes nothing but ReelixChannel strips; a second strip type
// would break it.
ReelixChannel* ReelixChannelsView::GetChannel(uint32_t i) const { return static_cast<ReelixChannel*>(GetStrip(i)); }

// The mask is kept as well as passed on, because CreateStrip gives it to strips made later.
void ReelixChannelsView::SetVisibleRegions(uint32_t mask) {
  if (mask == visibleRegions_) return;
  visibleRegions_ = mask;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) GetChannel(i)->ApplyVisibleRegions(mask);
}

// Works as SetVisibleRegions does: existing strips get the time now, later ones in CreateStrip.
void ReelixChannelsView::SetPeakHoldDuration(uint64_t micros) {
  if (micros == peakHoldMicros_) return;
  peakHoldMicros_ = micros;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) GetChannel(i)->SetPeakHoldDuration(micros);
}

// Replaces a pager set earlier through SetDecksPager, with null when there is no decks view. Both
// pointers are QPointers, so they turn null if the decks view or its pager is deleted first.
void ReelixChannelsView::SetDecksView(ReelixDecksView* decks) {
  decksView_ = decks;
  decksPager_ = decks != nullptr ? decks->GetDecksPager() : nullptr;
}

ControlPointAddress ReelixChannelsView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  subIndex = -1;
  return axis == 0 ? ControlPointAddress(kReelix, kChannel) : ControlPointAddress();
}

// Axis 0 lists the mixer inputs patched to the current unit, so the result depends on unitIndex_
// as well as on the configuration. With no configuration, no mapping or no entry for the unit,
// nothing is added.
void ReelixChannelsView::FillIndexList(int32_t axis, Queue<int32_t>& list) {
  if (axis != 0) {
    OrvPageView::FillIndexList(axis, list);
    return;
  }
  const ConfigRef& config = GetConfiguration();
  if (!config.IsValid()) return;
  const DoubleValueRangeMappingRef mapping = config->GetValueRangeMapping(ControlPointAddress(kReelix, kInput, kChannel));
  if (!mapping) return;
  const IndexRangeSet unit(unitIndex_);
  const MessageRef* channels = nullptr;
  HashtableIterator<IndexRangeSet, MessageRef> it(*mapping);
  const IndexRangeSet* key = nullptr;
  MessageRef* value = nullptr;
  while (it.GetNextKeyAndValue(key, value) == 0) {
    // The whole key must equal the unit's own set; a key that covers this unit together with
    // others does not match.
    if (*key == unit) {
      channels = value;
      break;
    }
  }
  if (channels == nullptr || !*channels) return;
  int32_t input = 0;
  // The daemon's list is outside input: a channel past the unit's 32 positions or an
  // input no address can name ends the list there.
  for (uint32_t i = 0; (*channels)->ReadInt32("chans", i, input) == 0; ++i) {
    // Inputs already added stay: a list of 4, 5, -1, 6 gives 4 and 5. The inputs after a bad one
    // are dropped rather than moved up, as a strip's place in the list is its channel position.
    if (i >= uint32_t(kMaxReelixChannels) || input < 0 || input > INT16_MAX) break;
    (void)list.AppendItem(input);
  }
}

OrvPageStrip* ReelixChannelsView::CreateStrip(QWidget* container) {
  // The strip being made is not counted yet, so the count is its position: the first strip gets 0.
  const int32_t position = int32_t(GetNumStrips());
  // Must be set before the strip is constructed, because the ReelixChannel constructor hands this
  // controller to its status button.
  positionController_.nextPosition = position;
  auto* channel = new ReelixChannel(this, position, watcherGateway_, viewGateway_, container);
  channel->ApplyVisibleRegions(visibleRegions_);
  channel->SetPeakHoldDuration(peakHoldMicros_);
  // Comes last, when the new status button has its base and offset addresses and can turn the page
  // indices into an address.
  positionController_.NotifyAllPageSubscribers();
  return channel;
}

void ReelixChannelsView::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  (void)index1;
  (void)empty;
  // A repeated unit is ignored only once a configuration is there. Before that, the index is
  // stored and the subscribers are still told.
  if (index0 == unitIndex_ && HasConfiguration()) return;
  unitIndex_ = index0;
  // The unit's channel list lives under its index: apply the configuration again.
  if (HasConfiguration()) {
    // A reference of its own keeps the configuration alive while the update below handles it.
    const ConfigRef config = GetConfiguration();
    ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), ControlPointValue(config));
  }
  // Told last, so that subscribers asking the view for its unit or channel list find the new unit
  // in place.
  NotifyAllPageSubscribers();
}

// --- ReelixChannel ---

ReelixChannel::ReelixChannel(ReelixChannelsView* view, int32_t position, IControlPointValueUpdateGateway* watcherGateway,
                             IControlPointValueUpdateGateway* gateway, QWidget* parent)
    : OrvPageStrip(ControlPointAddress(kReelix, kChannel, kSelect), 1, watcherGateway, gateway, view, parent),
      view_(view),
      position_(position) {
  setAcceptDrops(true);
  QVBoxLayout* box = NewVBoxLayout(this, 1, 1);

  // This button alone pages through the position controller, since its address needs unit and
  // position. The meter and the listen button page through the view, which supplies the mixer
  // input.
  status_ = new ChannelStatusButton(gateway, &view->GetPositionController(), this);
  ControlPointAddress unitStep, positionStep;
  // Offsets say which address component a page index moves: the unit goes to component 3 and the
  // position to component 4. Unit 2, position 5 gives (Reelix, Channel, Count, 2, 5).
  unitStep.SetComponent(3, 1);
  positionStep.SetComponent(4, 1);
  status_->SetBaseAddress(ControlPointAddress(kReelix, kChannel, kCount));
  status_->SetOffsetAddress(0, unitStep);
  status_->SetOffsetAddress(1, positionStep);
  // The deck mask is a second subscription inside the button. It needs the same two offsets, or
  // the count and the mask would describe different channels.
  ProxySingleAddressSubscriber& mask = status_->GetDeckMaskSubscriber();
  mask.SetBaseAddress(ControlPointAddress(kReelix, kChannel, kDeck));
  mask.SetOffsetAddress(0, unitStep);
  mask.SetOffsetAddress(1, positionStep);
  connect(status_, &QToolButton::clicked, this, &ReelixChannel::DeckIndicatorClicked);
  box->addWidget(status_);

  auto* meterRow = new QHBoxLayout();
  meterRow->setContentsMargins(0, 0, 0, 0);
  meterRow->setSpacing(1);
  meter_ = new LabelledDecibelsMeterWidget(true, gateway, view, this);
  // With drops off here, Qt passes a drag over the meter to the strip, whose handlers know the
  // deck and the channel.
  meter_->setAcceptDrops(false);
  meter_->SetNormalizer(GetMeterLevelNormalizer());
  meter_->SetRangeInfo(GetDefaultMeterColorRanges());
  meter_->SetBaseAddress(ControlPointAddress(kInput, kMeter));
  meter_->setMinimumHeight(kChannelMeterMinimumHeight);
  ControlPointAddress inputAt2;
  // The input index sits in component 2 for the meter but in component 3 for the listen button,
  // whose base address is one component longer. Input 7 gives (Input, Meter, 7) and (Input,
  // Listen, Enable, 7).
  inputAt2.SetComponent(2, 1);
  meter_->SetOffsetAddress(0, inputAt2);
  levelNumbers_ = new AxisLabelsWidget(meter_, false, 1, this);  // a vertical meter labels axis 1
  meterRow->addWidget(levelNumbers_);
  meterRow->addWidget(meter_, 1);
  box->addLayout(meterRow, 10);

  listen_ = new PFLToggleButtonWidget(QString::number(position + 1), false, 0, 0, gateway, view, this);
  listen_->SetBaseAddress(ControlPointAddress(kInput, kListen, kEnable));
  ControlPointAddress inputAt3;
  inputAt3.SetComponent(3, 1);
  listen_->SetOffsetAddress(0, inputAt3);
  box->addWidget(listen_);
}

// Each bit is applied both ways, so a cleared bit hides its part again. A mask of 0x600 shows
// level numbers and compression markers, with peak hold and labels off.
void ReelixChannel::ApplyVisibleRegions(uint32_t mask) {
  levelNumbers_->setVisible((mask & kRegionLevelNumbers) != 0);
  meter_->SetMarkersEnabled((mask & kRegionCompression) != 0);
  meter_->SetPeakHoldEnabled((mask & kRegionPeakHold) != 0);
  meter_->SetLabelEnabled((mask & kRegionMeterLabels) != 0);
}

void ReelixChannel::SetPeakHoldDuration(uint64_t micros) {
  // The meter keeps its last 64 readings over the new window.
  meter_->SetPeakHoldTime(micros);
}

// Relies on sender(), so it works only as a slot of the status button; a direct call finds no
// button and does nothing.
void ReelixChannel::DeckIndicatorClicked() {
  auto* button = qobject_cast<ChannelStatusButton*>(sender());
  OrvPagerWidget* pager = view_->GetDecksPager();
  if (button == nullptr || pager == nullptr) return;
  bool more = false;
  const int32_t deck = button->GetNextDeckIndex(more, pager);
  // A negative deck index leaves the pager where it is.
  if (deck >= 0) pager->SetFirstVisibleCellIndex(deck, false, false);
}

// Null as soon as one link is missing: no decks view, no first deck or no display. The drag
// handlers then leave the event to the base class.
TapxDisplayWidget* ReelixChannel::FirstDeckDisplay() const {
  ReelixDecksView* decks = view_->GetDecksView();
  ReelixDeck* first = decks != nullptr ? decks->GetDeck(0) : nullptr;
  return first != nullptr ? first->GetDisplay() : nullptr;
}

void ReelixChannel::dragEnterEvent(QDragEnterEvent* event) {
  TapxDisplayWidget* display = FirstDeckDisplay();
  if (display != nullptr && display->CanAcceptDrop(event->mimeData())) {
    event->acceptProposedAction();
    return;
  }
  OrvPageStrip::dragEnterEvent(event);
}

// The display is looked up again instead of being kept from dragEnterEvent, as the first deck can
// change during a drag. The event is accepted only when the deck took the files; the strip
// labelled 3 passes channel 2.
void ReelixChannel::dropEvent(QDropEvent* event) {
  TapxDisplayWidget* display = FirstDeckDisplay();
  // A channel has no time under the pointer: the files start where the deck's view does.
  if (display != nullptr && display->DropIntoDeck(event->mimeData(), display->GetVisibleStart(), position_) == 0) {
    event->acceptProposedAction();
    return;
  }
  OrvPageStrip::dropEvent(event);
}

}  // namespace msgkit
