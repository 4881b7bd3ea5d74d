// OrvMessageTransceiverThread.cpp — Sonavo's I/O threads: drained through the application object, with log lines posted to it.
#include "qtsupport/OrvMessageTransceiverThread.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvMessageTransceiverHandler.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>

namespace msgkit {

namespace {

/// Who the running I/O thread is, for code that only knows it runs on one.
struct ThreadLogRecord {
  String name;
  QObject* target = nullptr;
};

thread_local ThreadLogRecord* tlsLogRecord = nullptr;

}  // namespace

int32_t PostThreadLogEvent(int64_t when, int32_t level, const char* text) {
  const ThreadLogRecord* record = tlsLogRecord;
  if (record == nullptr || record->target == nullptr) return -1;
  String line(record->name);
  if (line.AppendString(text != nullptr ? text : "") != 0) return -1;
  auto* event = NewObject<ThreadLogEvent>(when, level, line);
  if (event == nullptr) return -1;  // the caller logs it itself
  PostEventFromAnyThread(record->target, event);
  return 0;
}

OrvMessageTransceiverThread::OrvMessageTransceiverThread(const char* name, OrvApplication* app, QObject* parent)
    : QMessageTransceiverThread(parent, name), name_(name != nullptr ? name : ""), app_(app) {
  if (app_ != nullptr) app_->WatchThreadInput(this);
}

OrvMessageTransceiverThread::~OrvMessageTransceiverThread() {
  // The internal thread calls WakeOwner of this class: it must be gone before this ends.
  StopThread(true);
  if (app_ == nullptr) return;
  (void)app_->RemoveThreadFromDrainTables(this);
  app_->UnwatchThreadInput(this);
}

void OrvMessageTransceiverThread::Reset() {
  if (app_ != nullptr) (void)app_->RemoveThreadFromDrainTables(this);
  QMessageTransceiverThread::Reset();
}

bool OrvMessageTransceiverThread::IsOwnerTakingResults() const {
  return app_ == nullptr || app_->IsDrainScheduled();
}

void OrvMessageTransceiverThread::WakeOwner() {
  if (app_ == nullptr) {
    QMessageTransceiverThread::WakeOwner();
    return;
  }
  app_->ScheduleThreadDrain(this);
}

void OrvMessageTransceiverThread::NoteHoldingResults(bool holding) {
  if (app_ != nullptr) app_->SetThreadHoldingResults(this, holding);
}

void OrvMessageTransceiverThread::RunServer() {
  ThreadLogRecord record;
  record.name = name_;
  record.target = app_;
  tlsLogRecord = &record;
  QMessageTransceiverThread::RunServer();
  tlsLogRecord = nullptr;
}

void OrvMessageTransceiverThread::HandleQueuedIncomingEvents() {
  // Bits change only where SignalOwner follows, so most drains skip the handlers.
  if (activityChanged_.exchange(false, std::memory_order_acq_rel)) RefreshActivityIndicators();
  QMessageTransceiverThread::HandleQueuedIncomingEvents();
}

void OrvMessageTransceiverThread::RefreshActivityIndicators() {
  // A slot may delete a handler: guarded pointers skip the ones gone since.
  QList<QPointer<OrvMessageTransceiverHandler>> handlers;
  const Hashtable<uint32_t, QMessageTransceiverHandler*> table = CopyHandlerTable();
  for (HashtableIterator<uint32_t, QMessageTransceiverHandler*> it(table); it.HasMoreEntries();) {
    QMessageTransceiverHandler** handler = it.NextValue();
    if (handler == nullptr) break;
    if (auto* orv = qobject_cast<OrvMessageTransceiverHandler*>(*handler)) handlers.append(orv);
  }
  for (const QPointer<OrvMessageTransceiverHandler>& handler : handlers) {
    if (handler) handler->RefreshActivityIndicators();
  }
}

QMessageTransceiverThread* OrvMessageTransceiverThreadPool::CreateThread() {
  auto* thread = NewObject<OrvMessageTransceiverThread>("Sonavo I/O thread", app_);
  if (thread == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return thread;
}

}  // namespace msgkit
