// OrvStandardWindowProgramInfo.cpp — the program's name from its path, and the About box.
#include "windows/standard/OrvStandardWindow.h"

#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/ProgramInfo.h"

#include <QCoreApplication>
#include <QFile>

namespace msgkit {

namespace {

// The version text takes at most this many bytes of the name as its prefix.
constexpr int kMaxVersionPrefixBytes = 32;

// The first `maxBytes` bytes of `utf8`, shortened to whole characters.
QByteArray CutToCharacters(const QByteArray& utf8, int maxBytes) {
  if (utf8.size() <= maxBytes) return utf8;
  int end = maxBytes;
  while (end > 0 && (static_cast<uint8_t>(utf8[end]) & 0xC0) == 0x80) end--;  // a continuation byte
  return utf8.left(end);
}

}  // namespace

QString GetProgramNameFromArguments(const Queue<String>& args) {
  if (args.IsEmpty()) return QCoreApplication::translate("OrvStandardWindow", "This Program");
  QByteArray path(args[0].Cstr());
  const int app = path.indexOf(".app");
  if (app >= 0) path.truncate(app);
  path = path.mid(path.lastIndexOf('/') + 1);
  path = path.mid(path.lastIndexOf('\\') + 1);
  const int exe = path.indexOf(".exe");
  if (exe >= 0) path.truncate(exe);
  return QFile::decodeName(path);
}

QString OrvStandardWindow::GetProgramName() const { return GetProgramNameFromArguments(args_); }

void OrvStandardWindow::About() {
  const QString name = GetProgramName();
  const QByteArray prefix = CutToCharacters(name.toUtf8(), kMaxVersionPrefixBytes);
  const QString date = QString::fromLatin1(GetBuildDateText());
  const QString year = date.mid(date.lastIndexOf(' ') + 1);
  QString text = QString::fromUtf8(GetVersionString(prefix.constData()));
  text += "\n\n" + tr("Copyright %1 the makers of %2. All rights reserved.").arg(year, name);
  if (!IsReleaseBuild()) {
    text += "\n\n" + tr("This is a pre-release version, for testing only. Please do not use it in a show.");
  }
  ShowMessageBoxNonModal(tr("About %1").arg(name), text, QMessageBox::Information, this);
}

}  // namespace msgkit
