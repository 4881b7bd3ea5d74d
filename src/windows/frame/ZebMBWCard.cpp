// ZebMBWCard.cpp — the ADAT card's names and clock sources.
#include "windows/frame/ZebMBWCard.h"

#include <QCoreApplication>

namespace msgkit {

// Sets up an ADAT card from its type number. Type 36 passes true and false to the base class, 37
// passes false and true, and other types pass true twice. The clock sources must be added in this
// order, because an item's index is also its code.
ZebMBWCard::ZebMBWCard(QWidget* parent, ZebSlot* slot, int32_t type)
    : ZebDigitalIOCard(parent, slot, type != 37, type != 36), type_(type) {
  AddClockSource(QCoreApplication::translate("ZebCard", "Internal 48Khz"));
  AddClockSource(QCoreApplication::translate("ZebCard", "External ADAT Input"));
}

QString ZebMBWCard::GetCardName() const {
  switch (type_) {
    case 36: return QCoreApplication::translate("ZebCard", "ADAT Lightpipe - input only");
    case 37: return QCoreApplication::translate("ZebCard", "ADAT Lightpipe - output only");
    default: return QCoreApplication::translate("ZebCard", "ADAT Lightpipe");
  }
}

QString ZebMBWCard::GetChannelTitlePrefix() const { return QCoreApplication::translate("ZebCard", "aL"); }

}  // namespace msgkit
