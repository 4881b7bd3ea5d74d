// ZebDGTCard.cpp — the AES/EBU card's names and clock sources.
#include "windows/frame/ZebDGTCard.h"

#include <QCoreApplication>

namespace msgkit {

// Type 35 gets no input row and type 34 no output row; every other type gets both. With type 34
// there is no clock box, and the three calls below do nothing.
ZebDGTCard::ZebDGTCard(QWidget* parent, ZebSlot* slot, int32_t type)
    : ZebDigitalIOCard(parent, slot, type != 35, type != 34), type_(type) {
  AddClockSource(QCoreApplication::translate("ZebCard", "Internal 48Khz"));
  AddClockSource(QCoreApplication::translate("ZebCard", "First AES Pair"));
  AddClockSource(QCoreApplication::translate("ZebCard", "Each AES Pair"));
}

QString ZebDGTCard::GetCardName() const {
  switch (type_) {
    case 34: return QCoreApplication::translate("ZebCard", "AES/EBU - input only");
    case 35: return QCoreApplication::translate("ZebCard", "AES/EBU - output only");
    default: return QCoreApplication::translate("ZebCard", "AES/EBU");
  }
}

QString ZebDGTCard::GetChannelTitlePrefix() const { return QCoreApplication::translate("ZebCard", "ae"); }

// Codes are looked up by item position, so they must follow the order in which the constructor
// adds the sources: item 1, the first pair, gives 3.
int32_t ZebDGTCard::GetClockSourceCode(int32_t item) const {
  constexpr int32_t kAESClockCodes[] = {0, 3, 2};
  return item >= 0 && item < 3 ? kAESClockCodes[item] : -1;
}

}  // namespace msgkit
