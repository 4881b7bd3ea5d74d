// TapxBatchFileName.cpp — batch file names from track labels and the operator's entry.
#include "tapxd/TapxBatchFileName.h"

#include <QCoreApplication>
#include <QStringList>

namespace msgkit {

// Proposes a batch file name from a track label and turns the operator's entry into the path to
// send. The entry is checked before it is completed, and `path` is written only on success,
// `reason` only on refusal.
QString ProposeBatchFileName(const QString& trackLabel, const QString& extension) {
  return trackLabel.endsWith(extension) ? trackLabel : trackLabel + extension;
}

int32_t CompleteBatchFileName(const QString& text, const QString& trackName, const QString& extension, QString& path,
                              QString& reason) {
  QString name = text.trimmed();
  if (name.isEmpty()) {
    reason = QCoreApplication::translate("TapxDisplayWidget", "The batch file name is empty.");
    return -1;
  }
  // The unit writes wherever the path points: keep it inside the track's drive folders.
  if (name.startsWith(QLatin1Char('/'))) {
    reason = QCoreApplication::translate("TapxDisplayWidget", "\"%1\" is an absolute path; enter a name or a path "
                                                              "inside the drive.").arg(name);
    return -1;
  }
  if (name.contains(QLatin1Char('\\'))) {
    reason = QCoreApplication::translate("TapxDisplayWidget", "\"%1\" contains a backslash; separate folders with "
                                                              "\"/\".").arg(name);
    return -1;
  }
  // Compares whole components: "a/../b" is refused, while "a..b" passes.
  if (name.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
    reason = QCoreApplication::translate("TapxDisplayWidget", "\"%1\" leads out of its folder (\"..\").").arg(name);
    return -1;
  }
  if (!name.endsWith(extension)) name += extension;
  // An entry without a folder takes the track's: "mix" with the track name "show/one.wav" and
  // ".bat" gives "show/mix.bat". "sub/mix" becomes "sub/mix.bat", and a track name without a slash
  // adds nothing.
  if (!name.contains(QLatin1Char('/'))) {
    const int32_t slash = int32_t(trackName.lastIndexOf(QLatin1Char('/')));
    if (slash >= 0) name.prepend(trackName.left(slash + 1));
  }
  path = name;
  return 0;
}

}  // namespace msgkit
