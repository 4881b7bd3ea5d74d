// QMessageTransceiverHandler.cpp — one session of a transceiver thread, as a Qt object with that session's signals.
#include "msgkit/qtsupport/QMessageTransceiverHandler.h"

#include "msgkit/qtsupport/IMessageTransceiverMaster.h"
#include "msgkit/reflector/ThreadWorkerSession.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <QMetaMethod>
#include <QPointer>

namespace msgkit {

QMessageTransceiverHandler::QMessageTransceiverHandler(QObject* parent, const char* name) : QObject(parent) {
  if (name != nullptr) setObjectName(QString::fromUtf8(name));
}

// Reset is called by its qualified name because a derived part is already destroyed here, so an
// override of it does not run. An attached handler calls through its plain master pointer, so the
// master has to outlive it.
QMessageTransceiverHandler::~QMessageTransceiverHandler() {
  // Quietly: nobody should hear of a batch ending for an object that is going away.
  QMessageTransceiverHandler::Reset(false);
}

// An override may return an empty reference: PrepareStart then fails the start before anything is
// attached.
AbstractReflectSessionRef QMessageTransceiverHandler::CreateSession(QMessageTransceiverThread& thread) {
  return AbstractReflectSessionRef(thread.MakeWorkerSession());
}

// `session` goes both ways: an empty one is filled in, so that the caller hands the thread the
// very session the handler was registered for. A null result leaves nothing to undo, since
// attaching is the last step that can fail.
QMessageTransceiverThread* QMessageTransceiverHandler::PrepareStart(IMessageTransceiverMaster* master,
                                                                    AbstractReflectSessionRef& session) {
  // Comes before the checks, so even a start with a null master ends the former session.
  Reset(true);
  if (master == nullptr) return nullptr;
  QMessageTransceiverThread* thread = master->PickThread();
  if (thread == nullptr) return nullptr;
  if (!session) session = CreateSession(*thread);
  if (!session) return nullptr;
  if (master->AttachHandler(thread, this, session) != 0) return nullptr;
  return thread;
}

// Goes straight to the master and not through the virtual Reset, so an override does not run for a
// start that failed.
void QMessageTransceiverHandler::AbandonStart() {
  if (master_ != nullptr) master_->DetachHandler(thread_, this, true);
}

int32_t QMessageTransceiverHandler::StartSessionWithSocket(IMessageTransceiverMaster* master, int32_t socket,
                                                           const AbstractReflectSessionRef& session) {
  // A copy, because PrepareStart may fill it; the caller's empty reference stays empty.
  AbstractReflectSessionRef chosen = session;
  QMessageTransceiverThread* thread = PrepareStart(master, chosen);
  if (thread == nullptr) {
    CloseSocketDescriptor(socket);  // the socket is this call's whatever happens
    return -1;
  }
  // From here the descriptor is the thread's, so the failure path below does not close it: a
  // second close could hit a number already reused.
  if (thread->AttachSocketSession(socket, chosen) == 0) return 0;
  AbandonStart();
  return -1;
}

int32_t QMessageTransceiverHandler::StartConnectByHostName(IMessageTransceiverMaster* master, const char* hostName,
                                                           uint16_t port, const AbstractReflectSessionRef& session,
                                                           bool expandLocalhost) {
  AbstractReflectSessionRef chosen = session;
  QMessageTransceiverThread* thread = PrepareStart(master, chosen);
  if (thread == nullptr) return -1;
  if (thread->ConnectByHostName(hostName, port, chosen, expandLocalhost) == 0) return 0;
  AbandonStart();
  return -1;
}

int32_t QMessageTransceiverHandler::StartConnectByAddress(IMessageTransceiverMaster* master, uint32_t ip, uint16_t port,
                                                          const AbstractReflectSessionRef& session) {
  AbstractReflectSessionRef chosen = session;
  QMessageTransceiverThread* thread = PrepareStart(master, chosen);
  if (thread == nullptr) return -1;
  if (thread->ConnectByAddress(ip, port, chosen) == 0) return 0;
  AbandonStart();
  return -1;
}

int QMessageTransceiverHandler::SendMessageToSession(const MessageRef& msg) {
  if (thread_ == nullptr) return -1;
  return thread_->SendMessageToSessions(msg, sessionPath_.Cstr());
}

int32_t QMessageTransceiverHandler::RequestDrainedSignal(const MessageRef& reply, const DrainTagRef& tag) {
  if (thread_ == nullptr) return -1;
  return thread_->RequestDrainedReply(reply, sessionPath_.Cstr(), tag);
}

int32_t QMessageTransceiverHandler::SetSessionInputPolicy(const AbstractSessionIOPolicyRef& policy) {
  if (thread_ == nullptr) return -1;
  return thread_->SetSessionInputPolicy(policy, sessionPath_.Cstr());
}

int32_t QMessageTransceiverHandler::SetSessionOutputPolicy(const AbstractSessionIOPolicyRef& policy) {
  if (thread_ == nullptr) return -1;
  return thread_->SetSessionOutputPolicy(policy, sessionPath_.Cstr());
}

int32_t QMessageTransceiverHandler::SetSessionEncoding(uint32_t encoding) {
  if (thread_ == nullptr) return -1;
  return thread_->SetSessionEncoding(encoding, sessionPath_.Cstr());
}

// A second call finds the pointers cleared by the detach and does nothing.
void QMessageTransceiverHandler::Reset(bool emitEndBatch) {
  if (thread_ == nullptr || master_ == nullptr) return;
  // The master's detach ends the session ("mcc8" for this handler's path) and clears
  // the registration.
  master_->DetachHandler(thread_, this, emitEndBatch);
}

// Qt may call this on the connecting thread with an internal lock held, where isSignalConnected
// must not be called. So it only raises the flag, and DispatchResult asks later.
void QMessageTransceiverHandler::connectNotify(const QMetaMethod&) {
  connectionsChanged_.store(true, std::memory_order_release);
}

// The signal is not looked at: disconnecting all signals at once passes an invalid method, which a
// filter by signal would miss.
void QMessageTransceiverHandler::disconnectNotify(const QMetaMethod&) {
  connectionsChanged_.store(true, std::memory_order_release);
}

// The plain load keeps the usual path free of an atomic write. The exchange clears the flag before
// the receivers are asked for, so a connection made meanwhile raises it again and the next result
// asks anew.
void QMessageTransceiverHandler::DispatchResult(uint32_t code, const MessageRef& msg) {
  // Runs for every result, and few programs connect the catch-all signal: without a
  // receiver it costs neither an activation nor the guard below. Asked before the first
  // signal, so a receiver connected by one of its slots hears from the next result on.
  if (connectionsChanged_.load(std::memory_order_acquire) &&
      connectionsChanged_.exchange(false, std::memory_order_acq_rel)) {
    static const QMetaMethod eventSignal = QMetaMethod::fromSignal(&QMessageTransceiverHandler::InternalHandlerEvent);
    eventConnected_ = isSignalConnected(eventSignal);
  }
  // Nothing of this object is touched after the emission in this branch, so a slot may delete the
  // handler here without a guard.
  if (!eventConnected_) {
    EmitResultSignal(code, msg);
    return;
  }
  // A slot may delete this handler: stop emitting once it is gone.
  const QPointer<QMessageTransceiverHandler> self(this);
  EmitResultSignal(code, msg);
  if (self) Q_EMIT InternalHandlerEvent(code, msg);
}

// Batch signals have no code here, so this switch never emits them.
void QMessageTransceiverHandler::EmitResultSignal(uint32_t code, const MessageRef& msg) {
  switch (code) {
    case kTransceiverMessageReceived: Q_EMIT MessageReceived(msg); break;
    case kTransceiverSessionAttached: Q_EMIT SessionAttached(); break;
    case kTransceiverSessionConnected: Q_EMIT SessionConnected(); break;
    case kTransceiverSessionDisconnected: Q_EMIT SessionDisconnected(); break;
    case kTransceiverSessionDetached: Q_EMIT SessionDetached(); break;
    case kTransceiverOutputDrained: Q_EMIT OutputQueueDrained(msg); break;
    // A code without its own signal still reaches InternalHandlerEvent when that has receivers.
    default: break;
  }
}

}  // namespace msgkit
