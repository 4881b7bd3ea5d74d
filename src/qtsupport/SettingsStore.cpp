// SettingsStore.cpp — the settings folder as a QDir.
#include "qtsupport/SettingsStore.h"

namespace msgkit {

// Joins the path in Qt while the byte-string overload creates the folders, so a failed creation
// shows only in the returned QDir's exists().
QDir GetSettingsFolder(const QString& subFolder, bool create) {
  const QDir home = QDir::home();
  if (!home.exists()) return home;
  if (create) (void)GetSettingsFolder(subFolder.toLocal8Bit().constData(), true);
  QString path = home.absolutePath() + QStringLiteral("/Sonavo_Settings");
  if (!subFolder.isEmpty()) path += QLatin1Char('/') + subFolder;
  return QDir(path);
}

}  // namespace msgkit
