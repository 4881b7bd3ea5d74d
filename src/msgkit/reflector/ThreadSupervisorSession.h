// ThreadSupervisorSession.h — the session inside a transceiver thread that executes the owner's commands.
#pragma once

#include "msgkit/reflector/DrainTag.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/reflector/TransceiverResultBatch.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class MessageTransceiverThread;

/// Sits on the internal end of its thread's wake-up socket pair (through a
/// `SignalMessageIOGateway`). Each wake-up drains the command queue: "mcc0" to "mcc9"
/// are carried out on the server and its sessions, an empty command ends the loop, and
/// any other Message is handled as if the supervisor's own client had sent it. Results
/// that sessions and factories pass to it are posted to the owner with the sender's
/// session path ("sfrm") or factory port ("port"). Results of one server pass are handed
/// over together at the next pulse, in the order they came: one lock, and a wake-up of
/// the owner only when its queue was empty. The Messages received in a row travel as one
/// batch; while the owner takes results anyway, a batch of 64 is handed over at once, so
/// the owner starts on it while the pass goes on. Bad commands are dropped (some with a level-2 log line). Counted; loop
/// thread only, except `DrainTagReleased`.
class ThreadSupervisorSession : public StorageReflectSession {
 public:
  ThreadSupervisorSession() = default;
  ~ThreadSupervisorSession() override;

  /// Hands over the results still held, unlinks every registered drain tag (so none
  /// posts after this), then the storage detach.
  void AboutToDetachFromServer() override;
  /// Now while results are held for the owner.
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  /// Hands the held results to the owner.
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;
  /// A result from another session: posted to the owner with "sfrm". What the storage
  /// handler answers to this session itself goes to the (discarding) gateway.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  /// A Message the client of worker `from` sent: posted to the owner as "mcr0" with
  /// "sfrm", in the pass's batch while one is held.
  void PostReceivedMessage(AbstractReflectSession& from, const MessageRef& msg);
  /// A result from a factory: posted to the owner with "port".
  void MessageReceivedFromFactory(ReflectSessionFactory& from, const MessageRef& msg, void* userData) override;
  /// The owner's end of the wake-up pair closed: the loop ends.
  [[nodiscard]] bool OnConnectionClosed() override;
  /// A `SignalMessageIOGateway`; null (logged) when memory runs out.
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  [[nodiscard]] const char* TypeName() const override { return "ThreadSupervisor"; }
  /// The wake-up signal: takes and executes every queued command.
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;

  /// Executes one command; `numLeft` commands are still queued behind it.
  virtual void HandleOwnerCommand(const MessageRef& msg, uint32_t numLeft);

  /// Called from a registered tag's destructor (under the drain-tag lock, on whatever
  /// thread dropped the tag): forgets the tag and posts its reply to the owner.
  void DrainTagReleased(DrainTag* tag);

  void SetThread(MessageTransceiverThread* thread) { thread_ = thread; }
  [[nodiscard]] MessageTransceiverThread* GetThread() const { return thread_; }
  void SetDefaultRoutingPath(const String& path) { defaultRoutingPath_ = path; }
  [[nodiscard]] const String& GetDefaultRoutingPath() const { return defaultRoutingPath_; }

 protected:
  /// Hands a command to the worker sessions that its "path" (else the default routing
  /// path) selects, this session excluded.
  void ForwardToSessions(const MessageRef& msg);
  /// Starts a connect of `session`; when that cannot start, reports "mcr4" for it.
  void ConnectOrReportFailure(const AbstractReflectSessionRef& session, uint32_t address, uint16_t port);

 private:
  void AddSession(const Message& msg);
  void InstallFactory(const Message& msg);
  void RegisterDrainRequest(const MessageRef& msg);
  /// Held for the pass's hand-over on the loop thread while attached; else posted at once.
  void PostToOwner(const MessageRef& msg);
  void HandOverResults();
  /// A result is the first of a hand-over: the next pass does not wait, and the thread
  /// hears when a burst starts.
  void StartHolding();
  /// Hands the rest over and, when a burst was on, tells the thread it has ended.
  void EndBurst();

  MessageTransceiverThread* thread_ = nullptr;
  String defaultRoutingPath_;
  Hashtable<DrainTag*, bool> drainTags_;  // guarded by the drain-tag lock
  Queue<MessageRef> heldResults_;         // loop thread only
  TransceiverResultBatchRef openBatch_;   // the batch at the tail of heldResults_, while it may grow
  bool heldSinceLastPulse_ = false;       // a result was held after the last pulse: input still arrives
  bool inBurst_ = false;                  // from a burst's first held result to its last hand-over
};

}  // namespace msgkit
