// ZebConfigFile.cpp — ".quilMixerConfig" files.
#include "windows/frame/ZebConfigFile.h"

#include "msgkit/message/Message.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/SettingsStore.h"

#include <QCoreApplication>

namespace msgkit {

namespace {

// Loads and saves configuration messages as files, and builds their file names and the text of the
// save entry. Loading and saving return 0, or -1 with a translated sentence in `error` for the
// caller to show.
QString ConfigFileTr(const char* text) { return QCoreApplication::translate("ZebConfigWindow", text); }

}  // namespace

QString MakeConfigFileName(const QString& chosen) { return EnsureFileSuffix(chosen, QStringLiteral(".quilMixerConfig")); }

int32_t LoadConfigFile(const QString& path, Message& out, QString& error) {
  Message loaded;
  if (LoadMessageFromFile(path.toLocal8Bit().constData(), loaded) != 0) {
    error = ConfigFileTr("Couldn't open configuration file %1").arg(path);
    return -1;
  }
  if (loaded.what != kConfigMessageWhat) {
    error = ConfigFileTr("File %1 is not a valid configuration file").arg(path);
    return -1;
  }
  // Assigned after both checks, so a failed load leaves the caller's message unchanged.
  out = loaded;
  return 0;
}

int32_t SaveConfigFile(const QString& path, const Message& config, QString& error) {
  if (SaveMessageToFile(path.toLocal8Bit().constData(), config, kConfigFileLevel) != 0) {
    error = ConfigFileTr("Couldn't save configuration file to %1").arg(path);
    return -1;
  }
  return 0;
}

QString MakeSaveConfigEntryText(const QString& path) {
  if (path.isEmpty()) return ConfigFileTr("Save Configuration File") + QStringLiteral("...");
  // arg() fills the lowest-numbered marker, so %2 works alone. The entry shows the part after the
  // last slash, with ampersands escaped so that they are not taken as shortcut marks.
  return ConfigFileTr("Save Configuration File to %2").arg(EscapeAmpersands(path.section(QLatin1Char('/'), -1)));
}

}  // namespace msgkit
