// QMessageTransceiverHandler.h — one session of a transceiver thread, as a Qt object with that session's signals.
#pragma once

// moc cannot parse the C++20 headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/qtsupport/QMessageTransceiverThread.h"
#include "msgkit/reflector/AbstractReflectSession.h"
#include "msgkit/reflector/AbstractSessionIOPolicy.h"
#include "msgkit/reflector/DrainTag.h"
#include "msgkit/util/String.h"
#endif

#include <QObject>

#include <atomic>
#include <cstdint>

namespace msgkit {

class IMessageTransceiverMaster;

/// Stands for one worker session of a `QMessageTransceiverThread` (or of a pool's
/// thread) and emits exactly that session's results as its own signals. Serves one
/// session at a time: each start first resets it. Owner (GUI) thread only. Operations
/// that need a session return -1 while the handler is detached; destroying it ends its
/// session quietly.
class QMessageTransceiverHandler : public QObject {
  Q_OBJECT

 public:
  explicit QMessageTransceiverHandler(QObject* parent = nullptr, const char* name = nullptr);
  ~QMessageTransceiverHandler() override;

  /// Starts a session on a connected socket (`session` empty: `CreateSession`). The
  /// socket always passes to this call: on failure it has been closed.
  [[nodiscard]] virtual int32_t StartSessionWithSocket(IMessageTransceiverMaster* master, int32_t socket,
                                                       const AbstractReflectSessionRef& session = AbstractReflectSessionRef());
  [[nodiscard]] virtual int32_t StartConnectByHostName(IMessageTransceiverMaster* master, const char* hostName, uint16_t port,
                                                       const AbstractReflectSessionRef& session = AbstractReflectSessionRef(),
                                                       bool expandLocalhost = false);
  [[nodiscard]] virtual int32_t StartConnectByAddress(IMessageTransceiverMaster* master, uint32_t ip, uint16_t port,
                                                      const AbstractReflectSessionRef& session = AbstractReflectSessionRef());
  /// The session for a start without one; default the thread's worker session.
  [[nodiscard]] virtual AbstractReflectSessionRef CreateSession(QMessageTransceiverThread& thread);

  /// Asks for `OutputQueueDrained(reply)` once the session has written what it queued.
  [[nodiscard]] int32_t RequestDrainedSignal(const MessageRef& reply = MessageRef(), const DrainTagRef& tag = DrainTagRef());
  [[nodiscard]] int32_t SetSessionInputPolicy(const AbstractSessionIOPolicyRef& policy);
  [[nodiscard]] int32_t SetSessionOutputPolicy(const AbstractSessionIOPolicyRef& policy);
  [[nodiscard]] int32_t SetSessionEncoding(uint32_t encoding);

  [[nodiscard]] bool IsAttached() const { return thread_ != nullptr; }
  [[nodiscard]] IMessageTransceiverMaster* GetMaster() const { return master_; }
  [[nodiscard]] QMessageTransceiverThread* GetThread() const { return thread_; }
  [[nodiscard]] int32_t GetSessionId() const { return sessionId_; }
  /// "/*/<session id>" while attached, else empty.
  [[nodiscard]] const String& GetSessionPath() const { return sessionPath_; }

 Q_SIGNALS:
  void BeginMessageBatch();
  void MessageReceived(const msgkit::MessageRef& msg);
  void EndMessageBatch();
  void SessionAttached();
  void SessionConnected();
  void SessionDisconnected();
  void SessionDetached();
  void OutputQueueDrained(const msgkit::MessageRef& reply);
  void InternalHandlerEvent(quint32 code, const msgkit::MessageRef& msg);

 public Q_SLOTS:
  /// Sends `msg` to the session's client.
  int SendMessageToSession(const msgkit::MessageRef& msg);
  /// Ends the session and detaches (emitting `EndMessageBatch` first when listed and
  /// `emitEndBatch`); nothing while detached.
  virtual void Reset(bool emitEndBatch);
  void Reset() { Reset(true); }

 private:
  friend class QMessageTransceiverThread;
  friend class QMessageTransceiverThreadPool;

  /// The start steps shared by the three starts: reset, pick a thread, make the session,
  /// attach. The thread, or null (-1 for the caller).
  [[nodiscard]] QMessageTransceiverThread* PrepareStart(IMessageTransceiverMaster* master,
                                                        AbstractReflectSessionRef& session);
  /// Undoes `PrepareStart` after the thread refused the session.
  void AbandonStart();
  void DispatchResult(uint32_t code, const MessageRef& msg);
  /// The signal of the result's kind (none for other codes).
  void EmitResultSignal(uint32_t code, const MessageRef& msg);
  void connectNotify(const QMetaMethod& signal) override;
  void disconnectNotify(const QMetaMethod& signal) override;

  // Whether InternalHandlerEvent has receivers, found again after a connection changed
  // (from any thread).
  std::atomic<bool> connectionsChanged_{true};
  bool eventConnected_ = true;

  IMessageTransceiverMaster* master_ = nullptr;
  QMessageTransceiverThread* thread_ = nullptr;
  int32_t sessionId_ = -1;
  String sessionPath_;
  QMessageTransceiverHandler* batchPrev_ = nullptr;
  QMessageTransceiverHandler* batchNext_ = nullptr;
};

}  // namespace msgkit
