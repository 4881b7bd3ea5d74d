// ZebConfigWindowFirmware.cpp — uploading firmware images to the frames and HTML archives to
// the cue server, each as a progress operation of the window.
#include "windows/config/ZebConfigWindow.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageBox.h"

#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

namespace msgkit {

namespace {

constexpr uint32_t kFirmwareDisableAudioCode = MakeTypeCode("ovtL");
constexpr uint32_t kFirmwareImageCode = MakeTypeCode("ovt6");
constexpr uint32_t kHTMLArchiveCode = MakeTypeCode("Cued");
constexpr int32_t kFirmwareMixerConnection = 0;
constexpr int32_t kFirmwareAutomationConnection = 1;
constexpr qint64 kFirmwareReadChunk = 1 << 20;

// Reads the whole file, sized first, into a buffer of exactly its size; empty when it cannot
// be opened or read, or holds more than `maxBytes`.
ByteBufferRef ReadWholeUploadFile(const QString& path, qint64 maxBytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return ByteBufferRef();
  const qint64 size = file.size();
  if (size < 0 || size > maxBytes) return ByteBufferRef();
  ByteBufferRef bytes = ObtainByteBufferFromPool(static_cast<uint32_t>(size));
  if (!bytes) return bytes;
  qint64 have = 0;
  while (have < size) {
    char* at = reinterpret_cast<char*>(bytes->GetBuffer()) + have;
    const qint64 n = file.read(at, std::min(kFirmwareReadChunk, size - have));
    if (n <= 0) return ByteBufferRef();
    have += n;
  }
  return bytes;
}

void SetUpUploadQuestion(QMessageBox& box, const QString& text) {
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(QObject::tr("Mixer Configuration Window Warning"));
  box.setText(text);
  box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
}

}  // namespace

OrvFileDialog* ZebConfigWindow::GetFirmwareDialog() const { return firmwareDialog_; }

OrvFileDialog* ZebConfigWindow::GetHTMLDialog() const { return htmlDialog_; }

void ZebConfigWindow::SetFirmwareArchiveLimits(uint32_t maxEntryBytes, uint64_t maxTotalBytes) {
  firmwareLimits_.maxEntryBytes = maxEntryBytes;
  firmwareLimits_.maxTotalBytes = maxTotalBytes;
}

void ZebConfigWindow::UploadFirmwareRequester() {
  auto* box = new QMessageBox(QMessageBox::Warning, tr("ZebConfig Firmware Upload Warning"),
                              tr("Uploading firmware requires that all audio processing be disabled.\n\n"
                                 "WARNING:  CLICKING OK WILL SILENCE YOUR SYSTEM.\n\n"
                                 "(To re-enable audio processing, Send Config after the firmware upload has "
                                 "finished)\n\n"
                                 "If the firmware installed on your frames is older than version 4.3, please "
                                 "contact Sonavo support before uploading for further instructions."),
                              QMessageBox::Ok | QMessageBox::Cancel, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, &ZebConfigWindow::HandleUploadFirmwareRequesterResult);
  box->open();
}

void ZebConfigWindow::HandleUploadFirmwareRequesterResult(int answer) {
  if (answer == QMessageBox::Ok) QTimer::singleShot(0, this, &ZebConfigWindow::ShowFirmwareRequester);
}

void ZebConfigWindow::ShowFirmwareRequester() {
  const MessageRef disable = GetMessageFromPool(kFirmwareDisableAudioCode);
  if (disable) (void)GetMixerGateway().SendMessageToServer(disable, nullptr);
  if (firmwareDialog_.isNull()) {
    firmwareDialog_ = new OrvFileDialog(String("firmware"),
                                        QStringList{tr("Firmware or Firmware Archive") + " (*.csf *.zip)",
                                                    tr("Firmware") + " (*.csf)", tr("Firmware Archive") + " (*.zip)"},
                                        3, this);
    firmwareDialog_->setWindowTitle(tr("Upload Firmware"));
    connect(firmwareDialog_, &OrvFileDialog::FilesSelected, this, &ZebConfigWindow::UploadFirmware);
  } else {
    firmwareDialog_->RereadDir();
  }
  (void)ShowAndRaiseWindow(firmwareDialog_);
}

int32_t ZebConfigWindow::UploadFirmwareImage(const ByteBufferRef& image, const QString& name) {
  if (!image || image->GetNumBytes() > kMaxFirmwareImageBytes) return -1;
  const uint8_t* bytes = image->GetBuffer();
  if (image->GetNumBytes() < 2 || bytes[0] != 0xF0 || bytes[1] != 0x1F) {
    QMessageBox box(this);
    SetUpUploadQuestion(box, tr("File %1 does not appear to be a valid Quil Firmware file.  Should I send it anyway?")
                                 .arg(name));
    if (RunModalBox(box) == QMessageBox::Cancel) return 0;
  }
  const MessageRef upload = GetMessageFromPool(kFirmwareImageCode);
  if (!upload || upload->AppendBool("vb", true) != 0 ||
      upload->AddReferenceItem("d", image, kRawTypeCode, false) != 0) {
    return -1;
  }
  const QString text = tr("Uploading firmware: %1").arg(name);
  const int32_t id = BeginProgressOperation(text, kFirmwareMixerConnection, 0, 0);
  if (id < 0) return -1;
  int32_t result = -1;
  if (GetMixerGateway().SendMessageToServer(upload, nullptr) == 0) {
    firmwareOperation_ = id;
    firmwareName_ = name;
    (void)WriteLogLine(kLogWarning, "%s\n", text.toUtf8().constData());
    result = 0;
  }
  (void)EndProgressOperation(id);
  return result;
}

int ZebConfigWindow::UploadFirmware(const QStringList& files) {
  QStringList errors;
  for (const QString& path : files) {
    uint32_t sent = 0;
    std::string refusal;
    const FirmwareArchiveResult archive = ForEachFirmwareImage(
        path.toStdString(), firmwareLimits_,
        [this, &path](const std::string& entry, const ByteBufferRef& image) {
          return UploadFirmwareImage(image, path + ": " + QString::fromStdString(entry));
        },
        sent, refusal);
    if (archive == FirmwareArchiveResult::kRefused) {
      errors.append(tr("Couldn't read firmware archive %1: %2").arg(path, QString::fromStdString(refusal)));
    } else if (archive == FirmwareArchiveResult::kDone) {
      if (sent == 0) errors.append(tr("Couldn't find any valid .csf files inside %1").arg(path));
    } else if (UploadFirmwareImage(ReadWholeUploadFile(path, kMaxFirmwareImageBytes), path) != 0) {
      errors.append(tr("Couldn't read firmware file %1").arg(path));
    }
  }
  if (errors.isEmpty()) return 0;
  LogAndShowMessageBox(this, tr("ZebConfig Upload Firmware Error"), errors.join("\n"), kLogError);
  return -1;
}

void ZebConfigWindow::UploadHTMLRequester() {
  if (htmlDialog_.isNull()) {
    htmlDialog_ = new OrvFileDialog(String("html"), tr("Zipped HTML files") + " (*.zip)", 1, this);
    htmlDialog_->setWindowTitle(tr("Upload HTML Archive"));
    connect(htmlDialog_, &OrvFileDialog::FilesSelected, this, &ZebConfigWindow::UploadHTML);
  } else {
    htmlDialog_->RereadDir();
  }
  (void)ShowAndRaiseWindow(htmlDialog_);
}

int ZebConfigWindow::UploadHTML(const QStringList& files) {
  if (files.isEmpty()) return -1;
  const QString& path = files.front();
  const ByteBufferRef bytes = ReadWholeUploadFile(path, kMaxFirmwareImageBytes);
  const MessageRef upload = GetMessageFromPool(kHTMLArchiveCode);
  if (bytes && upload && upload->AddReferenceItem("filedata", bytes, kRawTypeCode, false) == 0) {
    const uint8_t* data = bytes->GetBuffer();
    if (bytes->GetNumBytes() < 2 || data[0] != 'P' || data[1] != 'K') {
      QMessageBox box(this);
      SetUpUploadQuestion(box, tr("This file does not appear to be a valid ZIP file.  Should I send it anyway?"));
      if (RunModalBox(box) == QMessageBox::Cancel) return 0;
    }
    const QString text = tr("Uploading HTML ZIP: %1").arg(path);
    const int32_t id = BeginProgressOperation(text, kFirmwareAutomationConnection, 0, 0);
    if (id >= 0) {
      const bool sent = GetAutomationGateway().SendMessageToServer(upload, nullptr) == 0;
      if (sent) {
        htmlOperation_ = id;
        htmlName_ = path;
        (void)WriteLogLine(kLogWarning, "%s\n", text.toUtf8().constData());
      }
      (void)EndProgressOperation(id);
      if (sent) return 0;
    }
  }
  LogAndShowMessageBox(this, tr("ZebConfig Upload HTML ZIP Error"), tr("Couldn't read ZIP file %1").arg(path),
                       kLogError);
  return -1;
}

void ZebConfigWindow::ProgressOperationCompleted(int32_t id, bool completed) {
  if (id < 0) return;
  if (id == firmwareOperation_) {
    firmwareOperation_ = -1;
    if (completed) {
      ShowMessageBoxNonModal(tr("ZebConfig Firmware Upload Complete"),
                             tr("Firmware file %1 is now being installed.\n\nDo not switch power off until the Frame "
                                "Status window has\nreported \"FILE... GOOD\" on each frame that is changing "
                                "firmware.\n\nThis may take several minutes.")
                                 .arg(firmwareName_),
                             QMessageBox::Information, this);
    } else {
      LogAndShowMessageBox(this, tr("ZebConfig Firmware Upload Error"),
                           tr("Upload of firmware %1 failed!").arg(firmwareName_), kLogError);
    }
  } else if (id == htmlOperation_) {
    htmlOperation_ = -1;
    if (completed) {
      ShowMessageBoxNonModal(tr("ZebConfig HTML Upload Complete"),
                             tr("HTML ZIP file %1 was successfully uploaded to the server.").arg(htmlName_),
                             QMessageBox::Information, this);
    } else {
      ShowMessageBoxNonModal(tr("ZebConfig HTML Upload Error"), tr("Upload of HTML ZIP file %1 failed!").arg(htmlName_),
                             QMessageBox::Critical, this);
    }
  }
}

}  // namespace msgkit
