// ZebRQTCard.cpp — the analog output card.
#include "windows/frame/ZebRQTCard.h"

#include "windows/frame/ZebIOCardInternal.h"

#include <QCoreApplication>

namespace msgkit {

// Builds the analog output card by letting the shared helper add its output row during
// construction; beyond that it supplies only the translated name and title prefix.
ZebRQTCard::ZebRQTCard(QWidget* parent, ZebSlot* slot) : ZebChannelCard(parent, slot) {
  AddIOOutputRow(*this, 0, true);
}

QString ZebRQTCard::GetCardName() const { return QCoreApplication::translate("ZebCard", "Analog Output"); }
QString ZebRQTCard::GetChannelTitlePrefix() const { return QCoreApplication::translate("ZebCard", "ao"); }

}  // namespace msgkit
