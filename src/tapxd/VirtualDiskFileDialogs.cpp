// VirtualDiskFileDialogs.cpp — asking where to save a playback drive's tree, saving it, and loading it back.
#include "tapxd/VirtualDiskFileDialogs.h"

#include "db/VirtualDiskFile.h"
#include "msgkit/util/Log.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/SettingsStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace msgkit {

namespace {

// Proposes a file name for a virtual disk, asks where to save it, writes the file and reads one
// back. SaveVirtualDiskAsRequester only opens the dialog: the chosen names reach the receiver's
// slot, and writing is a separate call. The proposed name carries the drive number after "scsi-",
// where GetVirtualDiskDriveIndex finds it again.
constexpr char kVirtualDiskSuffix[] = ".quilDisk";

// Removes the field as it reads it, so these ids do not stay behind in the caller's drive message.
// A missing field gives -1.
int32_t TakeInt32Field(Message& message, const char* name) {
  int32_t value = -1;
  if (message.ReadInt32(name, value) != 0) value = -1;
  (void)message.DeleteField(name);
  return value;
}

}  // namespace

QString ProposeVirtualDiskFileName(int32_t frameId, int32_t tapxId, int32_t driveId) {
  if (frameId < 0 && tapxId < 0 && driveId < 0) return QString();
  // The tapx id wins over the frame id, and the name counts from one: tapx id 2 with drive 3 gives
  // "tapx-3-scsi-3.quilDisk". 64 bits keep the addition from overflowing.
  const int64_t unit = tapxId >= 0 ? tapxId : (frameId >= 0 ? frameId : 0);
  return QStringLiteral("tapx-%1-scsi-%2.quilDisk").arg(unit + 1).arg(driveId >= 0 ? driveId : 0);
}

void SaveVirtualDiskAsRequester(Message& driveMessage, QPointer<OrvFileDialog>& dialog, QObject* receiver,
                                const char* filesChosenSlot, const char* cancelledSlot, QWidget* parent) {
  // The QPointer turns null when the dialog is deleted. A dialog that still exists keeps the
  // receiver and slots it was made with, so no signal is connected twice.
  if (dialog) {
    dialog->RereadDir();
  } else {
    const QString filter =
        QCoreApplication::translate("VirtualDisk", "Virtual Reelix Disk") + QStringLiteral(" (*.quilDisk)");
    dialog = new OrvFileDialog(String("quildisk"), filter, 0, parent);
    dialog->setWindowTitle(QCoreApplication::translate("VirtualDisk", "Save Reelix Virtual Disk File"));
    dialog->defaultSuffix = String(kVirtualDiskSuffix);
    if (receiver != nullptr && filesChosenSlot != nullptr) {
      QObject::connect(dialog.data(), SIGNAL(FilesSelected(const QStringList&)), receiver, filesChosenSlot);
    }
    if (receiver != nullptr && cancelledSlot != nullptr) {
      QObject::connect(dialog.data(), SIGNAL(Cancelled()), receiver, cancelledSlot);
    }
  }
  const int32_t frameId = TakeInt32Field(driveMessage, "frameid");
  const int32_t tapxId = TakeInt32Field(driveMessage, "tapxid");
  const int32_t driveId = TakeInt32Field(driveMessage, "driveid");
  const QString proposed = ProposeVirtualDiskFileName(frameId, tapxId, driveId);
  if (!proposed.isEmpty()) dialog->SelectFile(proposed);
  (void)ShowAndRaiseWindow(dialog.data());
}

int32_t SaveVirtualDiskFileReportingErrors(const Message& driveMessage, const QString& fileName, QWidget* parent) {
  const QString path =
      fileName.isEmpty() ? fileName : EnsureFileSuffix(fileName, QString::fromLatin1(kVirtualDiskSuffix));
  // An empty name was kept free of the suffix above, so it fails here instead of becoming a file
  // called just ".quilDisk".
  if (!path.isEmpty() && SaveVirtualDiskFile(driveMessage, String(path.toUtf8().constData())) == 0) return 0;
  LogAndShowMessageBox(parent, QCoreApplication::translate("VirtualDisk", "Virtual Disk Save Error"),
                       QCoreApplication::translate("VirtualDisk", "Error saving Virtual Disk file to %1").arg(path),
                       kLogError);
  return -1;
}

MessageRef LoadVirtualDiskFile(const QString& fileName) {
  const QByteArray path = fileName.toUtf8();
  MessageRef loaded = GetMessageFromPool();
  if (!loaded) return MessageRef();
  if (LoadMessageFromFile(path.constData(), *loaded) != 0) {
    (void)WriteLogLine(kLogError, "Could not read virtual disk file [%s]\n", path.constData());
    return MessageRef();
  }
  // The file holds the message compressed; a null result tells the caller that reading or
  // expanding failed.
  MessageRef drive = DecompressMessage(loaded);
  if (!drive) (void)WriteLogLine(kLogError, "Could not expand virtual disk file [%s]\n", path.constData());
  return drive;
}

int32_t GetVirtualDiskDriveIndex(const QString& fileName) {
  static const QRegularExpression kDriveNumber(QStringLiteral("scsi-(\\d+)"));
  // Only the last path component is searched, so a folder named "scsi-5" does not count.
  const QRegularExpressionMatch match = kDriveNumber.match(QFileInfo(fileName).fileName());
  if (!match.hasMatch()) return -1;
  bool ok = false;
  const int value = match.captured(1).toInt(&ok);
  // Too many digits for an int also give -1.
  return ok ? value : -1;
}

}  // namespace msgkit
