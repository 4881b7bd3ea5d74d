// QMessageTransceiverThread.cpp — a transceiver thread that delivers its results as Qt signals on the owner's thread.
#include "msgkit/qtsupport/QMessageTransceiverThread.h"

#include "msgkit/qtsupport/QMessageTransceiverHandler.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>

#include <charconv>
#include <cstring>

namespace msgkit {

namespace {

/// The session id in a session path "/<host>/<id>", or -1 when there is none.
int64_t SessionIdFromPath(const String& path) {
  // Looked up for every result: a plain scan of the few host characters, no library
  // search, which costs more to set up than such a path takes to walk.
  const char* end = path.Cstr() + path.Length();
  const char* slash = path.Length() > 1 ? path.Cstr() + 1 : end;
  while (slash != end && *slash != '/') ++slash;
  if (slash == end) return -1;
  const char* begin = slash + 1;
  uint32_t id = 0;
  const std::from_chars_result parsed = std::from_chars(begin, end, id);
  if (parsed.ec != std::errc() || parsed.ptr == begin) return -1;
  return id;
}

}  // namespace

QMessageTransceiverThread::QMessageTransceiverThread(QObject* parent, const char* name) : QObject(parent) {
  if (name != nullptr) setObjectName(QString::fromUtf8(name));
}

QMessageTransceiverThread::~QMessageTransceiverThread() {
  // Stopped first: the internal thread posts events to this object until it ends.
  StopThread(true);
  DetachAllHandlers();
}

void QMessageTransceiverThread::WakeOwner() {
  QEvent* wake = NewObject<QEvent>(static_cast<QEvent::Type>(kTransceiverWakeEventType));
  if (wake == nullptr) {
    // The results stay queued until the owner drains for another reason.
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  // Qt's event queue lock orders this allocation before the owner reads the event, but
  // it sits in an uninstrumented library; this release (paired with the acquire in
  // event()) states the same order where ThreadSanitizer sees it.
  (void)wakesPosted_.fetch_add(1, std::memory_order_release);
  QCoreApplication::postEvent(this, wake);
}

bool QMessageTransceiverThread::event(QEvent* e) {
  (void)wakesPosted_.load(std::memory_order_acquire);
  if (e->type() == static_cast<QEvent::Type>(kTransceiverWakeEventType)) {
    HandleQueuedIncomingEvents();
    return true;
  }
  return QObject::event(e);
}

void QMessageTransceiverThread::connectNotify(const QMetaMethod&) {
  connectionsChanged_.store(true, std::memory_order_release);
}

void QMessageTransceiverThread::disconnectNotify(const QMetaMethod&) {
  connectionsChanged_.store(true, std::memory_order_release);
}

void QMessageTransceiverThread::HandleQueuedIncomingEvents() {
  // These two are emitted for every result, but most programs listen to their handlers
  // instead; an activation, even of an unheard signal, costs more than the rest of a
  // result's dispatch. Looked up only after a change: a lookup costs about as much.
  const auto refreshConnected = [this] {
    if (!connectionsChanged_.load(std::memory_order_acquire) ||
        !connectionsChanged_.exchange(false, std::memory_order_acq_rel)) {
      return;
    }
    static const QMetaMethod receivedSignal = QMetaMethod::fromSignal(&QMessageTransceiverThread::MessageReceived);
    static const QMetaMethod eventSignal = QMetaMethod::fromSignal(&QMessageTransceiverThread::InternalThreadEvent);
    receivedConnected_ = isSignalConnected(receivedSignal);
    eventConnected_ = isSignalConnected(eventSignal);
  };
  bool batchOpen = false;
  // Keeps each result readable while slots run, even when one drains this thread again.
  TransceiverResultHolder holder;
  const TransceiverResult* result;
  while ((result = TakeNextResultRecord(holder)) != nullptr) {
    const uint32_t code = result->code;
    const MessageRef& msg = result->message;
    const String& path = result->sessionPath;
    const uint16_t port = result->port;
    refreshConnected();  // a slot of the previous result may have connected one
    switch (code) {
      case kTransceiverMessageReceived:
        if (!batchOpen) {
          batchOpen = true;
          Q_EMIT BeginMessageBatch();
        }
        if (receivedConnected_) Q_EMIT MessageReceived(msg, path);
        break;
      case kTransceiverSessionAccepted: Q_EMIT SessionAccepted(path, port); break;
      case kTransceiverSessionAttached: Q_EMIT SessionAttached(path); break;
      case kTransceiverSessionConnected: Q_EMIT SessionConnected(path); break;
      case kTransceiverSessionDisconnected: Q_EMIT SessionDisconnected(path); break;
      case kTransceiverSessionDetached: Q_EMIT SessionDetached(path); break;
      case kTransceiverFactoryAttached: Q_EMIT FactoryAttached(port); break;
      case kTransceiverFactoryDetached: Q_EMIT FactoryDetached(port); break;
      case kTransceiverServerExited: Q_EMIT ServerExited(); break;
      case kTransceiverOutputDrained: Q_EMIT OutputQueuesDrained(msg); break;
      default: break;
    }
    refreshConnected();
    if (eventConnected_) Q_EMIT InternalThreadEvent(code, msg, path, port);

    if (handlers_.IsEmpty() || path.Length() == 0) continue;
    const int64_t id = SessionIdFromPath(path);
    if (id < 0) continue;
    QMessageTransceiverHandler* handler = nullptr;
    if (handlers_.ReadValue(static_cast<uint32_t>(id), handler) != 0 || handler == nullptr) continue;
    if (code == kTransceiverMessageReceived && !IsListed(handler)) {
      LinkAtHead(handler);
      Q_EMIT handler->BeginMessageBatch();
      // A slot may have detached (or deleted) the handler: look it up again.
      if (handlers_.ReadValue(static_cast<uint32_t>(id), handler) != 0 || handler == nullptr) continue;
    }
    handler->DispatchResult(code, msg);
  }

  // Most recent first, so handlers end their batches in the reverse order of beginning.
  while (batchHead_ != nullptr) Unlink(batchHead_, true);
  if (batchOpen) Q_EMIT EndMessageBatch();
}

int32_t QMessageTransceiverThread::AttachHandler(QMessageTransceiverThread* thread, QMessageTransceiverHandler* handler,
                                                 const AbstractReflectSessionRef& session) {
  if (handler == nullptr) return -1;
  if (thread != nullptr && thread != this) return thread->AttachHandler(thread, handler, session);
  int64_t id = -1;
  if (session) {
    const char* text = session->SessionIdText();
    int64_t parsed = 0;
    const std::from_chars_result r = std::from_chars(text, text + strlen(text), parsed);
    if (r.ec == std::errc() && parsed >= 0 && parsed <= 0xFFFFFFFFll) id = parsed;
  }
  String path("/*/");
  if (id < 0 || path.AppendString(session->SessionIdText()) != 0 ||
      handlers_.PutValue(static_cast<uint32_t>(id), handler) != 0) {
    ClearRegistration(handler);
    return -1;
  }
  handler->master_ = this;
  handler->thread_ = this;
  handler->sessionId_ = static_cast<int32_t>(id);
  handler->sessionPath_ = path;
  return 0;
}

void QMessageTransceiverThread::DetachHandler(QMessageTransceiverThread* thread, QMessageTransceiverHandler* handler,
                                              bool emitEndBatch) {
  if (handler == nullptr) return;
  if (thread != nullptr && thread != this) {
    thread->DetachHandler(thread, handler, emitEndBatch);
    return;
  }
  if (handler->sessionId_ >= 0) {
    const uint32_t id = static_cast<uint32_t>(handler->sessionId_);
    QMessageTransceiverHandler* const* entry = handlers_.GetValuePointer(id);
    // Only its own entry: another handler may have taken over the id since.
    if (entry != nullptr && *entry == handler) (void)handlers_.RemoveEntry(id);
  }
  if (IsListed(handler)) Unlink(handler, emitEndBatch);
  if (handler->sessionPath_.Length() > 0) {
    // Failure leaves the session running until its client leaves; nothing else to do here.
    (void)EndSessions(handler->sessionPath_.Cstr());
  }
  ClearRegistration(handler);
}

void QMessageTransceiverThread::Reset() {
  while (batchHead_ != nullptr) Unlink(batchHead_, true);
  DetachAllHandlers();
  MessageTransceiverThread::Reset();
}

void QMessageTransceiverThread::DetachAllHandlers() {
  // Off the batch list quietly: only `Reset` ends the batches, before this.
  while (batchHead_ != nullptr) Unlink(batchHead_, false);
  const Hashtable<uint32_t, QMessageTransceiverHandler*> handlers = handlers_;
  handlers_.Clear();
  for (HashtableIterator<uint32_t, QMessageTransceiverHandler*> it(handlers); it.HasMoreEntries();) {
    QMessageTransceiverHandler** handler = it.NextValue();
    if (handler == nullptr) break;
    if (*handler != nullptr && (*handler)->thread_ == this) ClearRegistration(*handler);
  }
}

void QMessageTransceiverThread::ClearRegistration(QMessageTransceiverHandler* handler) {
  handler->master_ = nullptr;
  handler->thread_ = nullptr;
  handler->sessionId_ = -1;
  handler->sessionPath_ = String();
  handler->batchPrev_ = nullptr;
  handler->batchNext_ = nullptr;
}

bool QMessageTransceiverThread::IsListed(const QMessageTransceiverHandler* handler) const {
  return handler == batchTail_ || handler->batchNext_ != nullptr;
}

void QMessageTransceiverThread::LinkAtHead(QMessageTransceiverHandler* handler) {
  handler->batchPrev_ = nullptr;
  handler->batchNext_ = batchHead_;
  if (batchHead_ != nullptr) {
    batchHead_->batchPrev_ = handler;
  } else {
    batchTail_ = handler;
  }
  batchHead_ = handler;
}

void QMessageTransceiverThread::Unlink(QMessageTransceiverHandler* handler, bool emitEndBatch) {
  if (handler->batchPrev_ != nullptr) {
    handler->batchPrev_->batchNext_ = handler->batchNext_;
  } else {
    batchHead_ = handler->batchNext_;
  }
  if (handler->batchNext_ != nullptr) {
    handler->batchNext_->batchPrev_ = handler->batchPrev_;
  } else {
    batchTail_ = handler->batchPrev_;
  }
  handler->batchPrev_ = nullptr;
  handler->batchNext_ = nullptr;
  if (emitEndBatch) Q_EMIT handler->EndMessageBatch();
}

}  // namespace msgkit
