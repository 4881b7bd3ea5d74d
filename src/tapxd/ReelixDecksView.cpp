// ReelixDecksView.cpp — a playback unit's decks as a vertical page view of deck strips, with the window's display settings.
#include "tapxd/ReelixDecksView.h"

#include "controlpoints/ComponentCodes.h"
#include "tapxd/ReelixDeck.h"
#include "tapxd/TapxDisplayWidget.h"
#include "widgets/OrvPagerWidget.h"

#include <algorithm>

namespace msgkit {

using namespace component;

namespace {

constexpr const char* kDeckStatesField = "rldv_dk";
constexpr int32_t kDefaultVisibleDecks = 1;

}  // namespace

ReelixDecksView::ReelixDecksView(IChannelStripeIndexProvider* stripeProvider,
                                 IControlPointValueUpdateGateway* watcherGateway,
                                 IControlPointValueUpdateGateway* viewGateway,
                                 IAutomationUpdateGateway* automationGateway, IPageController* pageSource,
                                 QWidget* parent)
    : OrvPageView(watcherGateway, viewGateway, false, false, 0, 0, true, kDefaultVisibleDecks, kMaxVisibleReelixDecks,
                  parent),
      stripeProvider_(stripeProvider),
      automationGateway_(automationGateway),
      watcherGateway_(watcherGateway),
      deckGateway_(viewGateway) {
  SetPagingKeys(Qt::Key_F5, Qt::Key_F6, 0, 0);
  SetPageSource(pageSource);
}

ReelixDecksView::~ReelixDecksView() { SetPageSource(nullptr); }

ReelixDeck* ReelixDecksView::GetDeck(uint32_t i) const { return static_cast<ReelixDeck*>(GetStrip(i)); }

void ReelixDecksView::SetVisibleRegions(uint32_t mask) {
  visibleRegions_ = mask;
  for (uint32_t i = GetNumStrips(); i-- > 0;) GetDeck(i)->ApplyVisibleRegions(mask);
}

void ReelixDecksView::SetTrackDisplayHeight(int32_t percent) {
  if (percent == trackDisplayHeight_) return;
  trackDisplayHeight_ = percent;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) GetDeck(i)->GetDisplay()->SetTrackDisplayHeight(percent);
}

void ReelixDecksView::SetSMPTEDisplayFormat(uint32_t format) {
  // Window state from a file may name a format there is not: the last one serves.
  timeCodeFormat_ = std::min(format, kLastReelixTimeCodeFormat);
  for (uint32_t i = 0; i < GetNumStrips(); ++i) GetDeck(i)->SetSMPTEDisplayFormat(timeCodeFormat_);
}

void ReelixDecksView::GivePagingTo(ReelixDecksView& target) const {
  OrvPagerWidget* source = GetDecksPager();
  OrvPagerWidget* pager = target.GetDecksPager();
  if (source == nullptr || pager == nullptr || source == pager) return;
  // The count first: a narrower window could otherwise pull the first cell back.
  pager->SetNumVisibleCells(int32_t(source->GetNumVisibleCells()));
  pager->SetFirstVisibleCellIndex(source->GetFirstVisibleCellIndex(), false, false);
  // Values restored from a file and still waiting would undo the new paging later.
  pager->SetRestoredFirstVisibleCellIndex(-1, false);
  pager->SetRestoredNumVisibleCells(-1);
}

int32_t ReelixDecksView::SaveState(Message& message) const {
  if (OrvPageView::SaveState(message) != 0) return -1;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) {
    MessageRef deck = GetMessageFromPool(0);
    if (!deck || GetDeck(i)->SaveState(*deck) != 0 || message.AppendMessage(kDeckStatesField, deck) != 0) return -1;
  }
  return 0;
}

void ReelixDecksView::RestoreState(const Message& message) { (void)RestoreDecksState(message); }

int32_t ReelixDecksView::RestoreDecksState(const Message& message) {
  OrvPageView::RestoreState(message);
  savedState_ = message;
  for (uint32_t i = 0; i < GetNumStrips(); ++i) {
    MessageRef deck;
    if (message.ReadMessage(kDeckStatesField, i, deck) == 0 && deck) (void)GetDeck(i)->RestoreState(*deck);
  }
  return 0;
}

ControlPointAddress ReelixDecksView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  subIndex = -1;
  if (axis != 0) return ControlPointAddress();
  subIndex = unitIndex_;
  return ControlPointAddress(kReelix, kDeck);
}

OrvPageStrip* ReelixDecksView::CreateStrip(QWidget* container) {
  auto* deck = new ReelixDeck(this, stripeProvider_, watcherGateway_, deckGateway_, automationGateway_, this, container);
  deck->ApplyVisibleRegions(visibleRegions_);
  deck->GetDisplay()->SetTrackDisplayHeight(trackDisplayHeight_);
  deck->SetSMPTEDisplayFormat(timeCodeFormat_);
  // A deck past the saved ones takes the layout of the last deck that was saved.
  for (int32_t n = int32_t(GetNumStrips()); n >= 0; --n) {
    MessageRef state;
    if (savedState_.ReadMessage(kDeckStatesField, uint32_t(n), state) != 0 || !state) continue;
    if (deck->RestoreState(*state) == 0) break;
  }
  return deck;
}

void ReelixDecksView::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  (void)index1;
  (void)empty;
  if (index0 == unitIndex_) return;
  unitIndex_ = index0;
  // The unit's decks come from the configuration under its index: apply it again.
  if (HasConfiguration()) {
    const ConfigRef config = GetConfiguration();
    ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), ControlPointValue(config));
  }
  NotifyAllPageSubscribers();
}

void ReelixDeckPagingLink::Synchronize(const std::vector<ReelixDecksView*>& views, ReelixDecksView& changed,
                                       bool adopt) {
  // A target's page change comes back here through its own notification.
  if (running_) return;
  running_ = true;
  if (adopt) {
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
      if (*it == nullptr || *it == &changed) continue;
      (*it)->GivePagingTo(changed);
      break;
    }
  } else {
    for (ReelixDecksView* view : views) {
      if (view != nullptr && view != &changed) changed.GivePagingTo(*view);
    }
  }
  running_ = false;
}

}  // namespace msgkit
