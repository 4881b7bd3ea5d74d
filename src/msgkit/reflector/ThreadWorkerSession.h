// ThreadWorkerSession.h — one connection of a transceiver thread, reporting its events to the owner; and its factory.
#pragma once

#include "msgkit/reflector/DrainTag.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

class ThreadSupervisorSession;

/// One TCP connection inside a transceiver thread's server. Everything that happens to
/// it — attached, connected, a Message from its client, closed, detached — becomes a
/// result Message ("mcr0" to "mcr5") passed to every session, where the supervisor
/// forwards it to the owner; Messages from the client ("mcr0") go to the supervisor alone. Commands forwarded by the supervisor ("mcc0", "mcc5" to
/// "mcc9") act on this session; other reserved codes are ignored, and any other Message
/// from another session is queued for the client. Counted; loop thread only.
class ThreadWorkerSession : public StorageReflectSession {
 public:
  ThreadWorkerSession() = default;

  /// The storage attach, then "mcr1" (accepted sessions only, once) and "mcr2". -1 when
  /// the storage attach fails (no result then).
  [[nodiscard]] int32_t OnAttachedToServer() override;
  /// "mcr5", drops every held drain tag and the supervisor, then the storage detach.
  void AboutToDetachFromServer() override;
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  /// "mcr4", drops every held drain tag; true (the session is removed).
  [[nodiscard]] bool OnConnectionClosed() override;
  /// "mcr3".
  void OnAsyncConnectCompleted() override;
  /// The base write; then, when it succeeded and nothing is left to write, drops every
  /// held drain tag (after a failed write the disconnect drops them, after "mcr4").
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;
  [[nodiscard]] const char* TypeName() const override { return "ThreadWorker"; }
  /// "mcr0" carrying the Message; an empty reference gives nothing.
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;

  /// Set by the factory for a session it made for an accepted connection.
  void SetAccepted(bool accepted) { accepted_ = accepted; }
  [[nodiscard]] bool IsAccepted() const { return accepted_; }
  /// Drain tags held until this session's output is written.
  [[nodiscard]] uint32_t CountHeldDrainTags() const { return drainTags_.GetNumItems(); }

 protected:
  /// Passes a new result Message of `what` (with `payload` as "mssg" when given) to every
  /// session of the server, this one included.
  void SendResultToOwner(uint32_t what, const MessageRef& payload = MessageRef(), void* userData = nullptr);

 private:
  void DropDrainTags();
  /// The server's supervisor session (found on first use), or empty.
  [[nodiscard]] ThreadSupervisorSession* Supervisor();

  Queue<DrainTagRef> drainTags_;
  AbstractReflectSessionRef supervisor_;
  bool accepted_ = false;
};

using ThreadWorkerSessionRef = Ref<ThreadWorkerSession>;

/// The factory a transceiver thread listens with: a `ThreadWorkerSession` (marked as
/// accepted) per connection, configured like a storage factory's sessions. Reports its
/// own attach ("mcr6") and detach ("mcr7") to the owner. Null (logged) when memory runs
/// out. Loop thread only.
class ThreadWorkerSessionFactory : public StorageReflectSessionFactory {
 public:
  ThreadWorkerSessionFactory() = default;

  [[nodiscard]] int32_t OnAttachedToServer() override;
  void AboutToDetachFromServer() override;
  [[nodiscard]] AbstractReflectSession* CreateSession(const String& clientAddressText) override;

  /// The session kind to make; default a new `ThreadWorkerSession` (null when memory
  /// runs out).
  [[nodiscard]] virtual ThreadWorkerSession* CreateWorkerSession();

 private:
  void SendResultToOwner(uint32_t what);
};

}  // namespace msgkit
