// ZebRQTCard.h — the analog output card: one row of eight outputs.
#pragma once

#include "windows/frame/ZebCard.h"

namespace msgkit {

/// Type 13. Owned by its slot; GUI thread only.
class ZebRQTCard : public ZebChannelCard {
  Q_OBJECT

 public:
  ZebRQTCard(QWidget* parent, ZebSlot* slot);
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] int32_t GetCardType() const override { return 13; }
  [[nodiscard]] int32_t GetCardKind() const override { return 6; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
  [[nodiscard]] bool IsAudioInterface() const override { return true; }
};

}  // namespace msgkit
