// VirtualDiskFileDialogs.h — asking where to save a playback drive's tree, saving it, and loading it back.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif

#include <QPointer>
#include <QString>

#include <cstdint>

class QObject;
class QWidget;

namespace msgkit {

class OrvFileDialog;

/// "tapx-<unit + 1>-scsi-<drive>.quilDisk"; a missing (negative) unit is replaced by the
/// frame (0 when that is missing too), a missing drive by 0. Empty when all three are missing.
[[nodiscard]] QString ProposeVirtualDiskFileName(int32_t frameId, int32_t tapxId, int32_t driveId);

/// Opens (or rereads and reuses, when `dialog` holds one) the "quildisk" save dialog for
/// one "ovr7" drive message. Its FilesSelected(const QStringList&) goes to
/// `filesChosenSlot` and Cancelled() to `cancelledSlot` of `receiver` (SLOT(...)
/// signatures). The "frameid", "tapxid" and "driveid" fields are consumed from the
/// message; a file name is proposed when one of them was there.
void SaveVirtualDiskAsRequester(Message& driveMessage, QPointer<OrvFileDialog>& dialog, QObject* receiver,
                                const char* filesChosenSlot, const char* cancelledSlot, QWidget* parent);

/// Writes the message's "vdrive" tree to `fileName` (with ".quilDisk" added when it lacks
/// it). On failure the operator sees "Virtual Disk Save Error" on `parent`. 0 or -1.
[[nodiscard]] int32_t SaveVirtualDiskFileReportingErrors(const Message& driveMessage, const QString& fileName,
                                                         QWidget* parent);

/// Reads a ".quilDisk" file, plain or compressed as a whole, and expands a "_zlib"
/// compression inside it. Empty (logged) when the file cannot be read or parsed.
[[nodiscard]] MessageRef LoadVirtualDiskFile(const QString& fileName);

/// The drive number after "scsi-" in the file's own name, or -1 when there is none.
[[nodiscard]] int32_t GetVirtualDiskDriveIndex(const QString& fileName);

}  // namespace msgkit
