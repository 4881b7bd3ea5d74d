// OrvStandardWindowProgress.cpp — the standard window's progress operations and their dialog.
#include "windows/standard/OrvStandardWindow.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/TransferProgressTracker.h"
#include "windows/standard/ProgressBarDialog.h"

#include <QTimer>

namespace msgkit {
namespace {

constexpr uint32_t kPingCode = MakeTypeCode("!Pc9");
constexpr int kProgressUpdateMillis = 200;

// A ping carrying one operation marker; null when it cannot be built.
MessageRef MarkerPing(const char* field, int32_t id) {
  MessageRef ping = GetMessageFromPool(kPingCode);
  if (!ping || ping->AppendInt32(field, id) != 0) return MessageRef();
  return ping;
}

}  // namespace

ProgressBarDialog* OrvStandardWindow::GetProgressDialog() const { return progressDialog_.data(); }

int32_t OrvStandardWindow::BeginProgressOperation(const QString& caption, int32_t connection, int32_t direction,
                                                  int32_t mode) {
  const int32_t id = nextProgressOperationId_++;
  const MessageRef ping = MarkerPing(kProgressBeginField, id);
  if (!ping || progressOperations_.PutValue(id, connection) != 0) return -1;
  if (SendMessageToConnection(ping, connection) != 0) {
    (void)progressOperations_.RemoveEntry(id);
    return -1;
  }
  if (!progressDialog_) progressDialog_ = new ProgressBarDialog(this);
  progressDialog_->AddItem(id, caption, connection, direction, mode);
  (void)ShowAndRaiseWindow(progressDialog_);  // a dialog that cannot be raised still shows
  if (progressTimer_ == nullptr) {
    progressTimer_ = new QTimer(this);
    connect(progressTimer_, &QTimer::timeout, this, &OrvStandardWindow::UpdateProgressBarDialog);
  }
  if (!progressTimer_->isActive()) progressTimer_->start(kProgressUpdateMillis);
  return id;
}

int32_t OrvStandardWindow::EndProgressOperation(int32_t id) {
  const int32_t* connection = progressOperations_.GetValuePointer(id);
  if (connection == nullptr) return -1;
  const MessageRef ping = MarkerPing(kProgressEndField, id);
  if (!ping) return -1;
  // The record stays until the server echoes the marker.
  return SendMessageToConnection(ping, *connection);
}

int32_t OrvStandardWindow::FinishProgressOperation(int32_t id, bool completed) {
  if (progressOperations_.RemoveEntry(id) != 0) return -1;
  if (progressDialog_) progressDialog_->FinishItem(id);
  uint32_t save = 0;
  if (saveOperations_.RemoveEntry(id, &save) == 0 && completed) {
    // The project data comes before this echo; a little later it is not coming.
    QTimer::singleShot(saveAnswerGraceMillis_, this, [this, save] { SaveNotAnswered(save); });
  }
  if (id == flashSaveOperation_) {
    flashSaveOperation_ = -1;
    FlashSaveEnded(completed);
  }
  ProgressOperationCompleted(id, completed);
  return 0;
}

int32_t OrvStandardWindow::FilterProgressMarkers(const MessageRef& message, bool completed) {
  if (!message) return -1;
  int32_t id = 0;
  if (message->ReadInt32(kProgressBeginField, id) == 0) return 0;  // the begin marker's echo
  if (message->ReadInt32(kProgressEndField, id) != 0) return -1;
  // A late echo of an operation already finished is still a marker: consumed quietly.
  (void)FinishProgressOperation(id, completed);
  return 0;
}

void OrvStandardWindow::UpdateProgressBarDialog() {
  if (!progressDialog_) return;
  if (progressDialog_->isHidden()) {
    if (progressTimer_ != nullptr) progressTimer_->stop();
    return;
  }
  progressDialog_->Update();
  if (progressDialog_->GetNumItems() == 0) progressDialog_->hide();
}

}  // namespace msgkit
