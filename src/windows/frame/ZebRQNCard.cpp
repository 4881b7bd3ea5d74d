// ZebRQNCard.cpp — analog input cards (line and mic/line).
#include "windows/frame/ZebRQNCard.h"

#include "windows/frame/ZebIOCardInternal.h"

#include <QBoxLayout>
#include <QCoreApplication>

namespace msgkit {

// Builds the analog input card around one input row from the shared helper. The mic/line card runs
// this same constructor and differs only in its names, type and kind.
ZebRQNCard::ZebRQNCard(QWidget* parent, ZebSlot* slot) : ZebChannelCard(parent, slot) {
  AddIOInputRow(*this);
  // The cast relies on the card's layout being a box layout.
  static_cast<QBoxLayout*>(layout())->addStretch(1);
}

QString ZebRQNCard::GetCardName() const { return QCoreApplication::translate("ZebCard", "Analog Input"); }
QString ZebRQNCard::GetChannelTitlePrefix() const { return QCoreApplication::translate("ZebCard", "ai"); }
QString ZebMQPCard::GetCardName() const { return QCoreApplication::translate("ZebCard", "Analog Mic/Line Input"); }
QString ZebMQPCard::GetChannelTitlePrefix() const { return QCoreApplication::translate("ZebCard", "ml"); }

}  // namespace msgkit
