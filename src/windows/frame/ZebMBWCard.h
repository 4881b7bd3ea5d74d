// ZebMBWCard.h — the ADAT Lightpipe card (types 10, 36 input only, 37 output only).
#pragma once

#include "windows/frame/ZebDigitalIOCard.h"

namespace msgkit {

/// Clock sources: internal (code 0), the external ADAT input (1); the code is the item.
class ZebMBWCard : public ZebDigitalIOCard {
  Q_OBJECT

 public:
  ZebMBWCard(QWidget* parent, ZebSlot* slot, int32_t type);
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] int32_t GetCardType() const override { return type_; }
  [[nodiscard]] int32_t GetCardKind() const override { return 3; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
  [[nodiscard]] int32_t GetClockSourceCode(int32_t item) const override { return item; }

 private:
  int32_t type_;
};

}  // namespace msgkit
