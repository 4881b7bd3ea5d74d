// ZebSNCCard.h — the comm/sync card of a frame's "Slot X": no channels, no settings.
#pragma once

#include "windows/frame/ZebCard.h"

namespace msgkit {

/// Type 23. Its card message is "cardType" alone, and it is not shown in the slot.
class ZebSNCCard : public ZebCard {
  Q_OBJECT

 public:
  ZebSNCCard(QWidget* parent, ZebSlot* slot) : ZebCard(parent, slot) {}
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] bool IsHidden() const override { return true; }
  [[nodiscard]] int32_t GetCardType() const override { return 23; }
  [[nodiscard]] int32_t GetCardKind() const override { return 12; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
};

}  // namespace msgkit
