// ZebConfigWindowVirtualDisks.cpp — saving the virtual playback disks the mixer daemon hands over.
#include "windows/config/ZebConfigWindow.h"

#include "db/VirtualDiskFile.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QFileDialog>
#include <QTimer>

namespace msgkit {

namespace {

constexpr uint32_t kVirtualDiskCode = MakeTypeCode("ovr7");
constexpr const char* kVirtualDiskSuffix = ".quilDisk";

}  // namespace

void ZebConfigWindow::MessageReceivedFromMixer(const MessageRef& message) {
  if (!message || message->what != kVirtualDiskCode) {
    OrvStandardWindow::MessageReceivedFromMixer(message);
    return;
  }
  waitingDisks_.push_back(message);
  // A disk that arrives while another is being asked for waits its turn.
  if (waitingDisks_.size() == 1) ShowSaveVirtualDriveRequester();
}

void ZebConfigWindow::ShowSaveVirtualDriveRequester() {
  if (waitingDisks_.empty()) return;
  if (diskRequesterHook_) {
    diskRequesterHook_();
    return;
  }
  if (diskDialog_.isNull()) {
    diskDialog_ = new OrvFileDialog(String("vdisks"), tr("Virtual Disk") + " (*.quilDisk)", 0, this);
    diskDialog_->setWindowTitle(tr("Save Virtual Disk"));
    diskDialog_->setAcceptMode(QFileDialog::AcceptSave);
    diskDialog_->defaultSuffix = String(kVirtualDiskSuffix);
    connect(diskDialog_, &OrvFileDialog::FilesSelected, this, &ZebConfigWindow::SaveQuilDiskAs);
    connect(diskDialog_, &OrvFileDialog::Cancelled, this, &ZebConfigWindow::CancelSaveQuilDisk);
  } else {
    diskDialog_->RereadDir();
  }
  (void)ShowAndRaiseWindow(diskDialog_);
}

void ZebConfigWindow::CancelSaveQuilDisk() {
  if (!waitingDisks_.empty()) waitingDisks_.pop_front();
  if (!waitingDisks_.empty()) QTimer::singleShot(0, this, &ZebConfigWindow::ShowSaveVirtualDriveRequester);
}

int ZebConfigWindow::SaveQuilDiskAs(const QStringList& files) {
  if (files.isEmpty() || waitingDisks_.empty()) return -1;
  QString path = files.front();
  if (!path.endsWith(kVirtualDiskSuffix)) path += kVirtualDiskSuffix;
  const String target(path.toUtf8().constData());
  const Message& drive = *waitingDisks_.front();
  const int32_t saved = diskWriter_ ? diskWriter_(drive, target) : SaveVirtualDiskFile(drive, target);
  if (saved == 0) {
    waitingDisks_.pop_front();
  } else {
    LogAndShowMessageBox(this, tr("Save Virtual Disk Error"), tr("Couldn't save the virtual disk to %1").arg(path),
                         kLogError);
  }
  if (!waitingDisks_.empty()) QTimer::singleShot(0, this, &ZebConfigWindow::ShowSaveVirtualDriveRequester);
  return saved == 0 ? 0 : -1;
}

}  // namespace msgkit
