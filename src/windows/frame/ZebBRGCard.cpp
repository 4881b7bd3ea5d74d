// ZebBRGCard.cpp — the link module's name and title prefix.
#include "windows/frame/ZebBRGCard.h"

#include <QCoreApplication>

namespace msgkit {

QString ZebBRGCard::GetCardName() const { return QCoreApplication::translate("ZebCard", "Link Module"); }
QString ZebBRGCard::GetChannelTitlePrefix() const { return QCoreApplication::translate("ZebCard", "brg"); }

}  // namespace msgkit
