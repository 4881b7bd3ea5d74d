// AbstractReflectSession.h — base of every session: one TCP connection inside a ReflectServer.
#pragma once

#include "msgkit/dataio/DataIO.h"
#include "msgkit/iogateway/AbstractMessageIOGateway.h"
#include "msgkit/reflector/AbstractSessionIOPolicy.h"
#include "msgkit/reflector/ServerComponent.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

using AbstractMessageIOGatewayRef = Ref<AbstractMessageIOGateway>;
class StorageReflectSession;

/// Default cap on the bytes a session may have waiting in its outgoing queue; a session
/// that would pass it is dropped (a peer that reads too slowly must not eat the server's
/// memory).
constexpr uint64_t kDefaultMaxQueuedOutputBytes = 32ull * 1024 * 1024;

/// One connection (accepted, or opened outwards by the program) of a `ReflectServer`.
/// Messages from the peer arrive through the session's gateway in `MessageReceivedFromGateway`;
/// Messages for the peer are queued with `AddOutgoingMessage`. Counted, held by `Ref`; used
/// only by its server's loop thread (it may be constructed on any thread). A session never
/// leaves its server at once: ending it queues it for removal at the end of the loop pass.
class AbstractReflectSession : public ServerComponent,
                               public AbstractGatewayMessageReceiver,
                               private GatewayStateListener {
 public:
  /// Takes the next process-wide session id (0, 1, 2, ...).
  AbstractReflectSession();
  /// Removes its I/O policies (each sees `PolicyHolderRemoved`).
  ~AbstractReflectSession() override;

  /// The decimal session id.
  [[nodiscard]] virtual const char* SessionIdText() const { return idText_; }
  /// The connection failed or was lost. true (default) removes the session; false keeps it
  /// attached (it may have called `ConnectAgain`).
  [[nodiscard]] virtual bool OnConnectionClosed() { return true; }
  /// An outgoing connect has completed.
  virtual void OnAsyncConnectCompleted() {}
  [[nodiscard]] virtual bool HasPendingOutput() const;
  [[nodiscard]] virtual bool WantsInput() const;
  /// Lets the gateway read and deliver Messages to `receiver`; bytes read, -1 on a stream
  /// or format error, 0 without a gateway.
  [[nodiscard]] virtual int32_t ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes);
  /// Lets the gateway write queued output; bytes written, -1 on error, 0 without a gateway.
  [[nodiscard]] virtual int32_t WriteToGateway(uint32_t maxBytes);
  /// A new framed-Message gateway ("Enc0"); null (logged) when memory runs out.
  [[nodiscard]] virtual AbstractMessageIOGateway* CreateDefaultGateway();
  /// A new non-blocking TCP data I/O owning `socket`; null (logged) when memory runs out.
  [[nodiscard]] virtual DataIO* CreateDefaultDataIO(int32_t socket);
  /// The kind of session, for log lines.
  [[nodiscard]] virtual const char* TypeName() const = 0;
  /// This session as a storage session, or null for another kind. Every change of a
  /// node asks it of each subscriber, where a dynamic_cast through the sessions' deep
  /// class trees cost more than queueing the update.
  [[nodiscard]] virtual StorageReflectSession* AsStorageSession() { return nullptr; }
  /// Host name used when the peer's address is unknown: "<unknown>".
  [[nodiscard]] virtual String DefaultHostName() const;
  [[nodiscard]] virtual const String& SessionRootPath() const { return sessionRootPath_; }
  /// Queues `msg` for the peer; -1 without a gateway, while the gateway is in error, or
  /// when the session's queued output would pass its cap (the session is then ended, and
  /// every later Message is refused at once). A session with nothing queued always takes
  /// the next Message up to the largest body a peer accepts (64 MiB): the cap counts the
  /// backlog behind the Message being written.
  [[nodiscard]] virtual int32_t AddOutgoingMessage(const MessageRef& msg);
  /// Has the server look at this session's wishes (`WantsInput`, `HasPendingOutput`) again
  /// in its next pass. The loop looks at idle sessions only when something happens to
  /// them; a session whose answers change by other means (its own output table, say)
  /// calls this. Output queued on its gateway is noticed without it.
  void RequestIOCheck();
  /// Has the server call `OnEndOfPass` once its current pass has served its sessions,
  /// before the pass's output is flushed and the next wait begins. Loop thread only;
  /// nothing when not attached. Asked during `OnEndOfPass`: at the next pass's end.
  void RequestEndOfPassCall();
  /// Work a session leaves for the end of the pass (`RequestEndOfPassCall`), so that it
  /// is done once for all of the pass's input and its output leaves with the rest.
  virtual void OnEndOfPass() {}

  /// Asks the server to remove this session at the end of the current pass.
  void EndSession();
  /// Handles a lost connection now; true when the session is being removed.
  bool DisconnectSession();
  /// Puts `newSession` in this one's place on the same connection. 0 or -1.
  [[nodiscard]] int32_t ReplaceSession(const AbstractReflectSessionRef& newSession);
  /// Reconnects an outgoing session to its stored address and port; queued output is
  /// dropped. -1 for an accepted session, without a gateway, or when the connect cannot
  /// be started (the session then has no data I/O and may try again).
  [[nodiscard]] int32_t ConnectAgain();

  /// Passes `msg` to every session of the server (`MessageReceivedFromSession`), in table
  /// order, this one only with `includeSelf`.
  void SendToAllSessions(const MessageRef& msg, void* userData, bool includeSelf);
  /// Passes `msg` to every factory of the server (`MessageReceivedFromSession`).
  void SendToAllFactories(const MessageRef& msg, void* userData);

  void InstallInputPolicy(const AbstractSessionIOPolicyRef& policy);
  void InstallOutputPolicy(const AbstractSessionIOPolicyRef& policy);
  /// Stores the gateway and takes its output-stall limit (never for an empty reference).
  void InstallGateway(const AbstractMessageIOGatewayRef& gateway);

  [[nodiscard]] const AbstractMessageIOGatewayRef& GetGateway() const { return gateway_; }
  [[nodiscard]] const AbstractSessionIOPolicyRef& GetInputPolicy() const { return inputPolicy_; }
  [[nodiscard]] const AbstractSessionIOPolicyRef& GetOutputPolicy() const { return outputPolicy_; }
  /// Byte budgets of the current pass: 0xFFFFFFFF without a policy, 0 right after one is
  /// installed (the server works out the real budget in its next pass).
  [[nodiscard]] uint32_t GetInputBudget() const { return inputBudget_; }
  [[nodiscard]] uint32_t GetOutputBudget() const { return outputBudget_; }
  [[nodiscard]] const String& PeerHostName() const { return hostName_; }
  [[nodiscard]] uint16_t AcceptPort() const { return acceptPort_; }
  [[nodiscard]] uint32_t ConnectAddress() const { return connectAddress_; }
  [[nodiscard]] uint16_t ConnectPort() const { return connectPort_; }
  [[nodiscard]] bool IsConnectingAsync() const { return isConnecting_; }
  /// The gateway's data I/O socket; -1 without gateway or data I/O.
  [[nodiscard]] int32_t SocketDescriptor() const;
  /// "<TypeName> <id> from [<peer address>:<peer port>]" for an accepted session (the
  /// client as it connected, never this server's own address or port), or
  /// " to [<host>:<connectPort>]" for one that was not accepted. Every server log line
  /// naming a session uses it.
  [[nodiscard]] String DescriptionText() const;
  /// The accepted peer as "<address>:<port>"; for another session the host text and the
  /// connect port.
  [[nodiscard]] String PeerEndpointText() const;

  /// How long (µs) the peer may accept nothing while output waits before the session is
  /// disconnected. Taken from the gateway's data I/O when a gateway is installed; settable
  /// afterwards (`NeverTime` disables the check).
  [[nodiscard]] uint64_t GetOutputStallLimit() const { return outputStallLimitMicros_; }
  void SetOutputStallLimit(uint64_t limitMicros) { outputStallLimitMicros_ = limitMicros; }
  /// Cap on the flattened bytes waiting in the outgoing queue (`kDefaultMaxQueuedOutputBytes`).
  [[nodiscard]] uint64_t GetMaxQueuedOutputBytes() const { return maxQueuedOutputBytes_; }
  void SetMaxQueuedOutputBytes(uint64_t maxBytes) {
    maxQueuedOutputBytes_ = maxBytes;
    // The next message queued must be judged against the new cap, not the old one.
    if (queuedOutputCheckAt_ > maxBytes) queuedOutputCheckAt_ = maxBytes;
  }
  /// At least the bytes waiting in the outgoing queue, without walking it: what was queued
  /// since it was last seen empty. For output that may be left out when the peer falls behind.
  [[nodiscard]] uint64_t QueuedOutputBytesBound() const;

 protected:
  /// Subclasses that own their root path (the storage session) set it on attaching.
  void SetSessionRootPath(const String& path) { sessionRootPath_ = path; }
  /// The host name shown for the peer; the server sets it when the session is added.
  /// Set later, it moves the server's session-table generation and calls
  /// `PeerHostNameChanged`.
  void SetPeerHostName(const String& name);
  /// The peer's host name was set again while attached (default nothing).
  virtual void PeerHostNameChanged() {}

 private:
  friend class ReflectServer;

  void InstallPolicy(AbstractSessionIOPolicyRef& slot, uint32_t& budget, const AbstractSessionIOPolicyRef& policy,
                     bool isInput);
  void GatewayStateChanged(bool streamReplaced) override;
  /// The bytes waiting behind the next Message to be written: the flattened sizes of the
  /// queued Messages but the first, plus output already held as bytes.
  [[nodiscard]] uint64_t CountQueuedOutputBytes() const;
  /// Ends the session for passing its output cap (logged once).
  void DropForOutputCap(uint64_t queuedBytes);
  /// Called by the server after each write step: forget the estimate once the queue is empty.
  void NoteOutputProgress();

  char idText_[32];
  uint16_t acceptPort_ = 0;
  bool isConnecting_ = false;
  String hostName_;
  uint32_t connectAddress_ = 0;
  uint16_t connectPort_ = 0;
  // The accepted peer as it connected (before any "localhost" replacement of the host text).
  uint32_t peerAddress_ = 0;
  uint16_t peerPort_ = 0;
  AbstractMessageIOGatewayRef gateway_;
  uint64_t lastOutputMicros_ = 0;  // 0 = output not being watched
  AbstractSessionIOPolicyRef inputPolicy_;
  AbstractSessionIOPolicyRef outputPolicy_;
  uint32_t inputBudget_ = 0xFFFFFFFF;
  uint32_t outputBudget_ = 0xFFFFFFFF;
  uint64_t outputStallLimitMicros_ = ~uint64_t{0};
  bool wasReconnected_ = false;
  String sessionRootPath_;

  // Server bookkeeping.
  bool isLameDuck_ = false;             // queued for removal at the end of the pass
  uint64_t eventTag_ = 0;               // tag of its socket in the server's event set
  int32_t registeredSocket_ = -1;       // the socket registered there, -1 for none
  uint32_t registeredEvents_ = 0;       // the events it is registered for
  bool registeredConnecting_ = false;   // registered while its connect was under way
  uint32_t readyEvents_ = 0;            // what this pass's wait reported for it
  bool checkQueued_ = false;            // in the server's list for the next pass
  bool serveQueued_ = false;            // in the server's list of sessions served this pass
  bool endOfPassQueued_ = false;        // in the server's list of end-of-pass calls
  bool bufferedInput_ = false;          // its gateway holds input to deliver: served without an event
  uint64_t flushPass_ = 0;              // the pass in which its output was last written
  bool judgingAfterFlush_ = false;      // being flushed by a step that judges its state afterwards
  bool movedBytesSinceSweep_ = false;   // read or wrote since the server's last idle-buffer sweep
  // Running count of the flattened bytes queued since the queue was last seen empty (it
  // only grows); the exact backlog is taken when it passes the check threshold.
  uint64_t maxQueuedOutputBytes_ = kDefaultMaxQueuedOutputBytes;
  uint64_t queuedOutputEstimate_ = 0;
  uint64_t queuedOutputCheckAt_ = kDefaultMaxQueuedOutputBytes;
  bool droppedForOutputCap_ = false;
};

}  // namespace msgkit
