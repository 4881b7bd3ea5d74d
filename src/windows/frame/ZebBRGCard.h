// ZebBRGCard.h — the link module of a hardware slot: no channels, no settings.
#pragma once

#include "windows/frame/ZebCard.h"

namespace msgkit {

/// Type 9. Its card message is "cardType" alone.
class ZebBRGCard : public ZebCard {
  Q_OBJECT

 public:
  ZebBRGCard(QWidget* parent, ZebSlot* slot) : ZebCard(parent, slot) {}
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] int32_t GetCardType() const override { return 9; }
  [[nodiscard]] int32_t GetCardKind() const override { return 2; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
};

}  // namespace msgkit
