// ZebSNCCard.cpp — the comm/sync card's name and title prefix.
#include "windows/frame/ZebSNCCard.h"

#include <QCoreApplication>

namespace msgkit {

QString ZebSNCCard::GetCardName() const { return QCoreApplication::translate("ZebCard", "Comm/Sync Card"); }
QString ZebSNCCard::GetChannelTitlePrefix() const { return QCoreApplication::translate("ZebCard", "snc"); }

}  // namespace msgkit
