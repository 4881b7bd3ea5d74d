// ReelixDecksView.h — a playback unit's decks as a vertical page view of deck strips, with the window's display settings.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif
#include "widgets/OrvPageView.h"

#include <cstdint>
#include <vector>

namespace msgkit {

class IAutomationUpdateGateway;
class IChannelStripeIndexProvider;
class OrvPagerWidget;
class ReelixDeck;

/// Most playback units a Reelix window shows, and most decks a unit's view shows at once.
constexpr int32_t kMaxReelixUnits = 4;
constexpr int32_t kMaxVisibleReelixDecks = 16;
/// Every visible region but the track IDs (bit 13 off).
constexpr uint32_t kDefaultReelixVisibleRegions = uint32_t(-8193);
constexpr uint32_t kDefaultReelixTimeCodeFormat = 5;
/// Time-code formats: 0 samples, 1 24 fps … 6 30 fps drop frame.
constexpr uint32_t kLastReelixTimeCodeFormat = 6;
constexpr int32_t kDefaultTrackDisplayHeightPercent = 100;

/// The decks of the unit its page source (the unit strip) names, one ReelixDeck strip per
/// configured deck (Reelix, Deck with the unit as sub-index), stacked top to bottom and
/// paged by one vertical pager (F5/F6; 1 deck by default, at most 16). It hands the
/// window's display settings to every deck and keeps each deck's layout in its state
/// ("rldv_dk", one Message per deck strip). Owned by its unit strip; GUI thread only.
class ReelixDecksView : public OrvPageView {
  Q_OBJECT

 public:
  /// `stripeProvider` (not owned) links the decks' controls across units; null gateways
  /// mean the defaults; `pageSource` is the unit strip.
  ReelixDecksView(IChannelStripeIndexProvider* stripeProvider, IControlPointValueUpdateGateway* watcherGateway,
                  IControlPointValueUpdateGateway* viewGateway, IAutomationUpdateGateway* automationGateway,
                  IPageController* pageSource, QWidget* parent = nullptr);
  ~ReelixDecksView() override;

  /// Stores the mask and applies it to every deck, last strip first.
  void SetVisibleRegions(uint32_t mask);
  [[nodiscard]] uint32_t GetVisibleRegions() const { return visibleRegions_; }
  /// Percent; a change goes to every deck's timeline.
  void SetTrackDisplayHeight(int32_t percent);
  [[nodiscard]] int32_t GetTrackDisplayHeight() const { return trackDisplayHeight_; }
  /// The time-code format (0 samples … 6 30 fps drop frame) of every deck; larger is 6.
  void SetSMPTEDisplayFormat(uint32_t format);
  [[nodiscard]] uint32_t GetSMPTEDisplayFormat() const { return timeCodeFormat_; }

  [[nodiscard]] int16_t GetUnitIndex() const { return unitIndex_; }
  [[nodiscard]] IChannelStripeIndexProvider* GetStripeProvider() const { return stripeProvider_; }
  [[nodiscard]] IAutomationUpdateGateway* GetAutomationGateway() const { return automationGateway_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetWatcherGateway() const { return watcherGateway_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetDeckGateway() const { return deckGateway_; }
  /// The deck strip at position i (top first), or null.
  [[nodiscard]] ReelixDeck* GetDeck(uint32_t i) const;
  /// The view's deck pager (the channels view's deck indicators page it).
  [[nodiscard]] OrvPagerWidget* GetDecksPager() const { return GetPagerWidget(true); }

  /// The target's deck pager takes this view's first visible cell (as a cell) and count,
  /// and forgets any restored values still waiting; nothing without two distinct pagers.
  void GivePagingTo(ReelixDecksView& target) const;

  /// The OrvPageView keys, then "rldv_dk" (one Message per deck strip); -1 on failure.
  [[nodiscard]] int32_t SaveState(Message& message) const override;
  void RestoreState(const Message& message) override;
  /// As RestoreState, with its answer (0; -1 when the page view refuses the state).
  [[nodiscard]] int32_t RestoreDecksState(const Message& message);

  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  OrvPageStrip* CreateStrip(QWidget* container) override;
  /// The unit strip's page: its first index is the unit shown.
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

 private:
  IChannelStripeIndexProvider* stripeProvider_;
  IAutomationUpdateGateway* automationGateway_;
  IControlPointValueUpdateGateway* watcherGateway_;
  IControlPointValueUpdateGateway* deckGateway_;
  int16_t unitIndex_ = 0;
  uint32_t visibleRegions_ = kDefaultReelixVisibleRegions;
  uint32_t timeCodeFormat_ = kDefaultReelixTimeCodeFormat;
  Message savedState_;
  int32_t trackDisplayHeight_ = kDefaultTrackDisplayHeightPercent;
};

/// Keeps the deck paging of several units' decks views equal. A call that arrives while
/// one runs (a target's own page change coming back) returns at once, so one change pages
/// every other unit in one pass. GUI thread only.
class ReelixDeckPagingLink {
 public:
  /// With `adopt`, `changed` takes the paging of the last other view in `views`; without,
  /// `changed` gives its paging to every other view. Null entries are skipped.
  void Synchronize(const std::vector<ReelixDecksView*>& views, ReelixDecksView& changed, bool adopt);
  [[nodiscard]] bool IsRunning() const { return running_; }

 private:
  bool running_ = false;
};

}  // namespace msgkit
