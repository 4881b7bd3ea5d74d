// ReelixChannelsView.h — a playback unit's output channels side by side: feeding decks, input meter and listen per channel.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/util/Queue.h"
#include "qtsupport/IndexedPageController.h"
#endif
#include "tapxd/ReelixDecksView.h"
#include "widgets/OrvPageStrip.h"
#include "widgets/OrvPageView.h"
#include "widgets/OrvPagerWidget.h"

#include <QPointer>

#include <cstdint>

namespace msgkit {

class AxisLabelsWidget;
class ChannelStatusButton;
class LabelledDecibelsMeterWidget;
class PFLToggleButtonWidget;

/// Most output channels a playback unit has (positions 0 to 31).
constexpr int32_t kMaxReelixChannels = 32;
constexpr uint64_t kDefaultReelixPeakHoldMicros = 1200000;

/// One strip per output channel of the unit its page source (the unit strip) names, for
/// the mixer inputs the configuration lists under the unit ("chans" of the value-range
/// mapping of (Reelix, Input, Channel)). Each strip's status button pages the unit's
/// decks to the next deck feeding the channel; files dropped on a strip go to the first
/// shown deck at that channel. No pagers, no paging keys, no saved state. Owned by its
/// unit strip; GUI thread only.
class ReelixChannelsView : public OrvPageView {
  Q_OBJECT

 public:
  ReelixChannelsView(IControlPointValueUpdateGateway* watcherGateway, IControlPointValueUpdateGateway* viewGateway,
                     IPageController* pageSource, QWidget* parent = nullptr);
  ~ReelixChannelsView() override;

  /// Bits 9-12: the meters' level numbers, compression, peak hold and labels.
  void SetVisibleRegions(uint32_t mask);
  [[nodiscard]] uint32_t GetVisibleRegions() const { return visibleRegions_; }
  void SetPeakHoldDuration(uint64_t micros);
  [[nodiscard]] uint64_t GetPeakHoldDuration() const { return peakHoldMicros_; }
  /// The pager the status buttons page (not owned; null: they page nothing).
  void SetDecksPager(OrvPagerWidget* pager) { decksPager_ = pager; }
  [[nodiscard]] OrvPagerWidget* GetDecksPager() const { return decksPager_; }
  /// The unit's decks view: its pager, and its first deck for drops (not owned).
  void SetDecksView(ReelixDecksView* decks);
  [[nodiscard]] ReelixDecksView* GetDecksView() const { return decksView_; }

  [[nodiscard]] int16_t GetUnitIndex() const { return unitIndex_; }
  [[nodiscard]] IndexedPageController& GetPositionController() { return positionController_; }
  [[nodiscard]] class ReelixChannel* GetChannel(uint32_t i) const;

  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  /// The unit's "chans" inputs, in order, at most 32 and each a valid input index.
  void FillIndexList(int32_t axis, Queue<int32_t>& list) override;
  OrvPageStrip* CreateStrip(QWidget* container) override;
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

 private:
  IControlPointValueUpdateGateway* watcherGateway_;
  IControlPointValueUpdateGateway* viewGateway_;
  uint32_t visibleRegions_;
  IndexedPageController positionController_;
  Queue<int32_t> positions_;
  int16_t unitIndex_ = 0;
  QPointer<OrvPagerWidget> decksPager_;
  uint64_t peakHoldMicros_ = kDefaultReelixPeakHoldMicros;
  QPointer<ReelixDecksView> decksView_;
};

/// Output channel p of a playback unit: its status button (Reelix, Channel, Count and
/// Deck, u, p), the meter of the mixer input i it is patched to (Input, Meter, i) and that
/// input's listen button labelled p + 1. Made and deleted by its channels view.
class ReelixChannel : public OrvPageStrip {
  Q_OBJECT

 public:
  ReelixChannel(ReelixChannelsView* view, int32_t position, IControlPointValueUpdateGateway* watcherGateway,
                IControlPointValueUpdateGateway* gateway, QWidget* parent);

  [[nodiscard]] bool IsVertical() const override { return false; }
  void ApplyVisibleRegions(uint32_t mask);
  void SetPeakHoldDuration(uint64_t micros);

  [[nodiscard]] int32_t GetPosition() const { return position_; }
  [[nodiscard]] ChannelStatusButton* GetStatusButton() const { return status_; }
  [[nodiscard]] LabelledDecibelsMeterWidget* GetMeter() const { return meter_; }
  [[nodiscard]] AxisLabelsWidget* GetLevelNumbers() const { return levelNumbers_; }
  [[nodiscard]] PFLToggleButtonWidget* GetListenButton() const { return listen_; }

 public Q_SLOTS:
  /// Pages the unit's decks to the next deck feeding this channel.
  void DeckIndicatorClicked();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class TapxDisplayWidget* FirstDeckDisplay() const;

  ReelixChannelsView* view_;
  int32_t position_;
  ChannelStatusButton* status_ = nullptr;
  LabelledDecibelsMeterWidget* meter_ = nullptr;
  AxisLabelsWidget* levelNumbers_ = nullptr;
  PFLToggleButtonWidget* listen_ = nullptr;
};

}  // namespace msgkit
