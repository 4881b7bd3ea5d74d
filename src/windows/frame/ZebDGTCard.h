// ZebDGTCard.h — the AES/EBU card (types 11, 34 input only, 35 output only).
#pragma once

#include "windows/frame/ZebDigitalIOCard.h"

namespace msgkit {

/// Clock sources: internal (code 0), the first AES pair (3), each AES pair (2).
class ZebDGTCard : public ZebDigitalIOCard {
  Q_OBJECT

 public:
  ZebDGTCard(QWidget* parent, ZebSlot* slot, int32_t type);
  [[nodiscard]] QString GetCardName() const override;
  [[nodiscard]] int32_t GetCardType() const override { return type_; }
  [[nodiscard]] int32_t GetCardKind() const override { return 4; }
  [[nodiscard]] QString GetChannelTitlePrefix() const override;
  /// -1 for an item the box does not have.
  [[nodiscard]] int32_t GetClockSourceCode(int32_t item) const override;

 private:
  int32_t type_;
};

}  // namespace msgkit
