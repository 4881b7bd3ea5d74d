// ChannelStatusButton.h — a playback channel's indicator of the decks feeding it and the tracks it plays.
#pragma once

#include "widgets/OrvButtonWidget.h"

#include <cstdint>

namespace msgkit {

class OrvPagerWidget;

/// Shows "D<n>" for the lowest deck that feeds a playback unit's channel ("D<n>+" when
/// more do) on green for one track and yellow for more; disabled and blank while no deck
/// feeds it. The first value is the channel's track count, the second (a proxy
/// subscriber) the bit set of the feeding decks. GUI thread only.
class ChannelStatusButton : public OrvButtonWidget {
  Q_OBJECT

 public:
  ChannelStatusButton(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent);

  /// The feeding deck after the one `pager` shows first, wrapping to the lowest; with no
  /// pager the lowest, `more` set when another deck feeds too. -1 when none feeds.
  [[nodiscard]] int32_t GetNextDeckIndex(bool& more, const OrvPagerWidget* pager) const;

  [[nodiscard]] ProxySingleAddressSubscriber& GetDeckMaskSubscriber() { return deckMask_; }
  [[nodiscard]] const ProxySingleAddressSubscriber& GetDeckMaskSubscriber() const { return deckMask_; }

  void RefreshDisplay() override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void ClearValue() override;
  /// "Channel <p+1>", then the track count and the feeding decks, or " (idle)".
  [[nodiscard]] QString GetToolTipText(const QPoint& position) const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  ProxySingleAddressSubscriber deckMask_;
};

}  // namespace msgkit
