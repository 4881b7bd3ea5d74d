// ZebRQNCard.h — the analog input card: one row of eight inputs.
#pragma once

#include "windows/frame/ZebCard.h"

namespace msgkit {

/// Type 12. Owned by its slot; GUI thread only.
class ZebRQNCard : public ZebChannelCard {
  Q_OBJECT

 public:
  ZebRQNCard(QWidget* parent, ZebSlot* slot);
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] int32_t GetCardType() const override { return 12; }
  [[nodiscard]] int32_t GetCardKind() const override { return 5; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
  [[nodiscard]] bool IsAudioInterface() const override { return true; }
};

/// Type 30: the mic/line variant of the analog input card.
class ZebMQPCard : public ZebRQNCard {
  Q_OBJECT

 public:
  ZebMQPCard(QWidget* parent, ZebSlot* slot) : ZebRQNCard(parent, slot) {}
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] int32_t GetCardType() const override { return 30; }
  [[nodiscard]] int32_t GetCardKind() const override { return 14; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
};

}  // namespace msgkit
