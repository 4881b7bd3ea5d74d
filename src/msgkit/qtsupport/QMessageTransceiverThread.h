// QMessageTransceiverThread.h — a transceiver thread that delivers its results as Qt signals on the owner's thread.
#pragma once

// moc cannot parse the C++20 headers these pull in, and needs none of them.
#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/qtsupport/IMessageTransceiverMaster.h"
#include "msgkit/qtsupport/MessageMetaTypes.h"
#include "msgkit/reflector/MessageTransceiverThread.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"
#endif

#include <QMetaType>
#include <QObject>

#include <atomic>
#include <cstdint>

class QEvent;
class QMetaMethod;

namespace msgkit {

class QMessageTransceiverHandler;

/// Event type the internal thread posts to wake its owner.
constexpr int kTransceiverWakeEventType = 15837;

/// A `MessageTransceiverThread` that is also a Qt object: when results are waiting it
/// posts itself an event (type 15837), and on the owner's thread it drains them and
/// emits one signal per result, in order. Handlers (`QMessageTransceiverHandler`)
/// registered by session id re-emit the results of their own sessions. Lives on the
/// owner's thread; only the wake-up runs on the internal thread. Destroying it stops the
/// internal thread and leaves its handlers detached; a subclass that overrides a hook the
/// internal thread calls (`WakeOwner`, `RunServer`) stops the thread in its own destructor.
class QMessageTransceiverThread : public QObject, public MessageTransceiverThread, public IMessageTransceiverMaster {
  Q_OBJECT

 public:
  explicit QMessageTransceiverThread(QObject* parent = nullptr, const char* name = nullptr);
  ~QMessageTransceiverThread() override;

  /// Itself.
  [[nodiscard]] QMessageTransceiverThread* PickThread() override { return this; }
  /// Registers the handler under the session's id (replacing an entry of the same id);
  /// passed on when `thread` is another thread. -1 for an empty session or a negative id.
  [[nodiscard]] int32_t AttachHandler(QMessageTransceiverThread* thread, QMessageTransceiverHandler* handler,
                                      const AbstractReflectSessionRef& session) override;
  /// Unregisters the handler, takes it off the batch list and ends its session.
  void DetachHandler(QMessageTransceiverThread* thread, QMessageTransceiverHandler* handler,
                     bool emitEndBatch) override;

  /// Session id → handler, for visiting every handler.
  [[nodiscard]] Hashtable<uint32_t, QMessageTransceiverHandler*> CopyHandlerTable() const { return handlers_; }
  [[nodiscard]] uint32_t CountHandlers() const { return handlers_.GetNumItems(); }

  bool event(QEvent* e) override;

 Q_SIGNALS:
  void BeginMessageBatch();
  void MessageReceived(const msgkit::MessageRef& msg, const msgkit::String& sessionPath);
  void EndMessageBatch();
  void SessionAccepted(const msgkit::String& sessionPath, quint16 port);
  void SessionAttached(const msgkit::String& sessionPath);
  void SessionConnected(const msgkit::String& sessionPath);
  void SessionDisconnected(const msgkit::String& sessionPath);
  void SessionDetached(const msgkit::String& sessionPath);
  void FactoryAttached(quint16 port);
  void FactoryDetached(quint16 port);
  void ServerExited();
  void OutputQueuesDrained(const msgkit::MessageRef& reply);
  void InternalThreadEvent(quint32 code, const msgkit::MessageRef& msg, const msgkit::String& sessionPath,
                           quint16 port);

 public Q_SLOTS:
  int SendMessageToSessions(const msgkit::MessageRef& msg, const char* path) override {
    return MessageTransceiverThread::SendMessageToSessions(msg, path);
  }
  int SendMessageToSessions(const msgkit::MessageRef& msg) { return SendMessageToSessions(msg, nullptr); }
  /// Takes every waiting result and emits it (the owner's drain).
  virtual void HandleQueuedIncomingEvents();
  /// Ends the batches of listed handlers, detaches every handler, then stops the thread
  /// and discards the server and the queues.
  void Reset() override;

 protected:
  /// Posts the wake-up event to this object (internal thread).
  void WakeOwner() override;
  /// Note that the receivers of the per-result signals must be looked up again.
  void connectNotify(const QMetaMethod& signal) override;
  void disconnectNotify(const QMetaMethod& signal) override;

 private:
  void ClearRegistration(QMessageTransceiverHandler* handler);
  [[nodiscard]] bool IsListed(const QMessageTransceiverHandler* handler) const;
  void LinkAtHead(QMessageTransceiverHandler* handler);
  void Unlink(QMessageTransceiverHandler* handler, bool emitEndBatch);
  void DetachAllHandlers();

  Hashtable<uint32_t, QMessageTransceiverHandler*> handlers_;
  QMessageTransceiverHandler* batchHead_ = nullptr;
  QMessageTransceiverHandler* batchTail_ = nullptr;
  std::atomic<uint32_t> wakesPosted_{0};  // see WakeOwner
  // Whether MessageReceived and InternalThreadEvent have receivers, found again after a
  // connection changed (from any thread): a drain then skips unheard signals cheaply.
  std::atomic<bool> connectionsChanged_{true};
  bool receivedConnected_ = true;
  bool eventConnected_ = true;
};

}  // namespace msgkit
