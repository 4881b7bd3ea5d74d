// ReflectServer.h — the single-threaded event loop that runs sessions, factories and pulses.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/reflector/AbstractReflectSession.h"
#include "msgkit/reflector/ReflectSessionFactory.h"
#include "msgkit/reflector/RefusedPeerLog.h"
#include "msgkit/reflector/SocketEventSet.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/PulseNode.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <atomic>
#include <cstdint>

namespace msgkit {

class MemoryAllocator;

/// One event loop: a table of sessions and a table of listening factories, served by one
/// wait per pass over all their sockets (epoll: sockets stay registered between passes),
/// with the time-out taken from the earliest pulse, output-stall deadline or I/O-policy
/// pulse. A pass serves only the sessions that are ready, due, or have something to do
/// (output queued, a policy, a connect under way), so idle sessions cost nothing. Moves
/// bytes between sockets and gateways within the policies' budgets, writes each session's
/// output at most once per pass, accepts waiting connections (a bounded number per pass),
/// runs pulses, drops stalled peers and removes ended sessions at the end of each pass
/// (never in the middle of one). Owned by the program; every operation runs on the thread
/// that runs the loop. Operations return 0 / -1; failures are logged where they happen
/// (only while logging is on).
class ReflectServer : public PulseNode {
 public:
  explicit ReflectServer(MemoryAllocator* optAllocator = nullptr);
  /// Empties the tables without detaching anything: call `Cleanup` first.
  ~ReflectServer() override;

  /// Runs passes until `EndServer` (0) or a fatal poll error (-1).
  [[nodiscard]] virtual int32_t RunEventLoop();
  /// Listens on `port` (0: a free port, after removing every installed factory) and makes
  /// sessions with `factory`. The port actually bound is the factory's `GetPort`. With a
  /// `localAddress` (IPv4, host order) only that address listens, e.g. 127.0.0.1.
  [[nodiscard]] virtual int32_t InstallAcceptFactory(uint16_t port, const ReflectSessionFactoryRef& factory,
                                                     uint32_t localAddress = 0);
  /// Removes the factory of `port` (0: every factory); -1 when there is none for the port.
  virtual int32_t UninstallAcceptFactory(uint16_t port);
  /// Called once before the loop starts; non-zero aborts it.
  [[nodiscard]] virtual int32_t ReadyToRun() { return 0; }
  /// Puts the session into the table and calls its `OnAttachedToServer`.
  [[nodiscard]] virtual int32_t AttachSession(const AbstractReflectSessionRef& session);
  /// Adds a session on a connected socket (-1: a session without connection), creating its
  /// gateway and data I/O when it has none. The socket always passes to the call: on
  /// failure it has been closed, so the caller must not close it again.
  [[nodiscard]] virtual int32_t AddSessionWithSocket(const AbstractReflectSessionRef& session, int32_t socket);
  /// Detaches and releases every session and factory. Call after `RunEventLoop` returns.
  virtual void Cleanup();
  /// A descriptor of the loop's event set for another thread to poll: readable while
  /// the loop has sockets ready that it has not served yet. The caller closes it; -1 on
  /// failure. Call before the loop runs.
  [[nodiscard]] int32_t DuplicateEventSetDescriptor() { return eventSet_.DuplicateDescriptor(); }
  /// True from a wait that reported ready sockets to the end of that pass: input that
  /// descriptor no longer shows may have been read but not handed on yet. Any thread.
  [[nodiscard]] bool IsServingReadyEvents() const { return servingReadyEvents_.load(); }
  /// Name used in the banner lines: "MSGKIT".
  [[nodiscard]] virtual const char* ServerName() const { return "MSGKIT"; }

  /// Starts a non-blocking connect to ip:port and adds the session for it.
  [[nodiscard]] int32_t AddNewConnectSession(const AbstractReflectSessionRef& session, uint32_t ip, uint16_t port);
  /// Queues a session for removal at the end of the pass (once, however often asked).
  void AddLameDuckSession(const AbstractReflectSessionRef& session);
  /// The same for a session named by pointer; nothing when it is not in the table.
  void AddLameDuckSession(AbstractReflectSession* session);
  /// Handles a lost connection of `session` now; true when the session is being removed.
  bool DisconnectSession(AbstractReflectSession* session);
  /// Puts `newSession` in `oldSession`'s place on the same connection.
  [[nodiscard]] int32_t ReplaceSession(const AbstractReflectSessionRef& newSession, AbstractReflectSession* oldSession);
  /// The loop ends at the end of the current pass.
  void EndServer() { keepRunning_ = false; }

  /// Listen backlog of the factories installed from now on: kDefaultListenBacklog, the one
  /// setting of every daemon's listeners, unless a test or tool sets another.
  void SetListenBacklog(uint32_t backlog) { listenBacklog_ = backlog; }
  [[nodiscard]] uint32_t GetListenBacklog() const { return listenBacklog_; }
  /// How often sessions that moved no bytes since the last look give their gateways'
  /// working buffers back (an idle connection then holds only its session's own state).
  void SetIdleBufferSweepInterval(uint64_t micros) { idleSweepIntervalMicros_ = micros; }
  static constexpr uint64_t kDefaultIdleBufferSweepMicros = 5'000'000;
  /// Connections accepted per factory in one pass, so that served sessions keep their turn.
  static constexpr uint32_t kMaxAcceptsPerPass = 128;
  /// With `watch`, a caught SIGINT or SIGTERM (see platform/SignalCatcher.h; the program
  /// installs the handlers) wakes the loop at once and calls `OnShutdownSignal`; nothing
  /// polls for it. A request already pending is seen in the next pass.
  void SetWatchShutdownSignal(bool watch);
  [[nodiscard]] bool GetWatchShutdownSignal() const { return watchShutdownSignal_; }

  [[nodiscard]] SessionTable::Iterator GetSessions() const { return sessions_.MakeIterator(); }
  [[nodiscard]] AbstractReflectSessionRef FindSessionById(const char* id) const;
  /// The same session uncounted: the table's reference keeps it while it is attached,
  /// and a removed session leaves the table only at the end of a pass (or in Cleanup).
  [[nodiscard]] AbstractReflectSession* FindAttachedSession(const char* id) const;
  /// Changes whenever a session enters or leaves the table or an attached session takes
  /// another host name: while it stays the same, `FindAttachedSession` answers every id
  /// as it did before, and every session shows the host it showed.
  [[nodiscard]] uint64_t GetSessionTableGeneration() const { return sessionTableGeneration_; }
  [[nodiscard]] uint32_t GetNumSessions() const { return sessions_.GetNumItems(); }
  [[nodiscard]] FactoryTable::Iterator GetFactories() const { return factories_.MakeIterator(); }
  [[nodiscard]] ReflectSessionFactoryRef FindFactoryByPort(uint16_t port) const;
  [[nodiscard]] uint32_t GetNumFactories() const { return factories_.GetNumItems(); }

  [[nodiscard]] Message& GetCentralState() { return centralState_; }
  /// Off silences every log line of this server.
  void SetDoLogging(bool doLogging) { doLogging_ = doLogging; }
  [[nodiscard]] bool GetDoLogging() const { return doLogging_; }
  /// IPv4 address → host name shown for new sessions from that address.
  [[nodiscard]] Hashtable<uint32_t, String>& GetAddressToNameTable() { return addressNames_; }

  [[nodiscard]] uint32_t GetNumUsedBytes() const;
  [[nodiscard]] uint32_t GetMaxNumBytes() const;
  [[nodiscard]] uint32_t GetNumAvailableBytes() const;
  /// Microseconds since `RunEventLoop` began (0 before).
  [[nodiscard]] uint64_t GetServerUptime() const;

  /// Signals are not wired to the server this way (see `SetWatchShutdownSignal`): clears
  /// the caught flag and returns -1.
  static int32_t SetSignalHandlingEnabled(bool enabled);
  /// While set, the loop accepts no new connections.
  [[nodiscard]] static bool WasSignalCaught();

 protected:
  /// A watched shutdown signal was caught: logs it and ends the loop.
  virtual void OnShutdownSignal();

 private:
  friend class AbstractReflectSession;

  [[nodiscard]] int32_t RunOnePass();
  void PrepareFactories(uint64_t nowMicros, uint64_t& wakeUpMicros);
  void TakeCheckList();
  void PrepareSession(AbstractReflectSession& session, uint64_t nowMicros);
  [[nodiscard]] uint32_t CheckPolicy(const AbstractSessionIOPolicyRef& policy, PolicyHolder holder, uint64_t nowMicros);
  void RegisterSession(AbstractReflectSession& session, uint64_t nowMicros, uint64_t& wakeUpMicros);
  void WatchSessionSocket(AbstractReflectSession& session, int32_t socket, uint32_t events);
  void ForgetSessionSocket(AbstractReflectSession& session);
  [[nodiscard]] int32_t WatchSocket(int32_t socket, uint32_t events, uint64_t tag);
  void ForgetSocket(int32_t socket, uint64_t tag);
  void DispatchReadyEvents();
  void RunDueSessionPulses(uint64_t nowMicros);
  void QueueSessionCheck(AbstractReflectSession& session, bool urgent);
  void QueueServe(AbstractReflectSession& session);
  void QueueEndOfPassCall(AbstractReflectSession& session);
  void RunEndOfPassCalls(bool call);
  [[nodiscard]] int32_t FlushSession(AbstractReflectSession& session);
  void NoteWriteResult(AbstractReflectSession& session, int32_t bytesWritten);
  void ServeSession(const AbstractReflectSessionRef& session);
  void EndPolicyPass();
  void AcceptWaitingConnections(const ReflectSessionFactoryRef& factory);
  [[nodiscard]] int32_t DoAccept(uint16_t port, int32_t acceptSocket, const ReflectSessionFactoryRef& factory);
  void LeaveEventLoop(AbstractReflectSession& session);
  [[nodiscard]] int32_t ClearLameDucks();
  void DetachFactory(const ReflectSessionFactoryRef& factory);
  void LogBanner();
  void CheckForOutOfMemory(AbstractReflectSession* session);
  void DumpBoggedSessions();
  void FinishSessionDetach(AbstractReflectSession& session);
  // sessions_ and sessionsByNumber_ together.
  [[nodiscard]] int32_t PutSessionEntry(const char* id, const AbstractReflectSessionRef& session);
  void RemoveSessionEntry(const char* id);
  // Hands the heap's free pages back to the system (glibc keeps them after a crowd of
  // sessions has gone, so the process would stay at its peak).
  void TrimHeap();
  // Marks the session as having moved bytes and makes sure a sweep is due.
  void NoteSessionTransfer(AbstractReflectSession& session);
  // Sessions that moved nothing since the last sweep release their gateways' buffers.
  void SweepIdleSessionBuffers(uint64_t nowMicros);

  FactoryTable factories_;
  Queue<ReflectSessionFactoryRef> lameDuckFactories_;
  Message centralState_;
  SessionTable sessions_;
  // The same sessions by the number of their id text (see FindSessionById).
  Hashtable<uint32_t, AbstractReflectSession*> sessionsByNumber_;
  uint64_t sessionTableGeneration_ = 1;
  Queue<AbstractReflectSessionRef> lameDuckSessions_;
  bool keepRunning_ = true;
  uint64_t startedAtMicros_ = 0;
  // When the heap is next trimmed: a second after the first session closed since the last
  // trim, so clients that come and go cost at most one trim a second; ~0 while none closed.
  static constexpr uint64_t kHeapTrimDelayMicros = 1'000'000;
  uint64_t heapTrimDueMicros_ = ~uint64_t{0};
  // The next idle-buffer sweep: ~0 while no session has moved bytes since the last one.
  uint64_t idleSweepIntervalMicros_ = kDefaultIdleBufferSweepMicros;
  uint64_t idleSweepDueMicros_ = ~uint64_t{0};
  bool doLogging_ = true;
  Hashtable<uint32_t, String> addressNames_;
  MemoryAllocator* allocator_;

  uint32_t listenBacklog_ = kDefaultListenBacklog;
  bool watchShutdownSignal_ = false;
  RefusedPeerLog refusedPeers_;

  // The event set and what its tags stand for. Sessions keep their registration between
  // passes; a socket number is mapped to the tag of its current owner, so that a session
  // that lost its socket never unregisters a socket that a newer session got.
  SocketEventSet eventSet_;
  Hashtable<uint64_t, AbstractReflectSession*> sessionsByTag_;
  Hashtable<int32_t, uint64_t> socketTags_;
  uint64_t nextEventTag_ = 16;  // lower tags name the signal pipe
  int32_t watchedSignalSocket_ = -1;
  // Sessions with pulses, as children of one node: the due ones are found first in it.
  PulseNode sessionPulses_;
  // Sessions to look at in the next pass: those with output or a connect under way, under
  // a policy, not reading, or told about (`RequestIOCheck`). An urgent one makes the next
  // wait return at once. If the list cannot grow, every session is looked at once.
  Queue<AbstractReflectSessionRef> checkList_;
  Queue<AbstractReflectSessionRef> endOfPassCalls_;  // sessions whose OnEndOfPass is due
  bool checkUrgent_ = false;
  bool checkEverySession_ = false;
  uint64_t passNumber_ = 0;
  std::atomic<bool> servingReadyEvents_{false};  // written by the loop, read by any thread

  // Per-pass state, kept between passes only for its storage.
  Queue<AbstractReflectSessionRef> passSessions_;   // the sessions looked at in this pass
  Queue<AbstractReflectSessionRef> serveSessions_;  // the sessions served in this pass
  Queue<ReflectSessionFactoryRef> passFactories_;   // the factories served in this pass
  Queue<AbstractSessionIOPolicyRef> passPolicies_;  // the policies in use in this pass
};

/// Process-wide pulse node that ends its server once a signal was caught. Signals are not
/// wired to servers, so it never fires; it exists for programs that install a handler.
class SignalHandler : public PulseNode {
 public:
  uint64_t NextPulseTime(uint64_t, uint64_t) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;
  void SetServer(ReflectServer* server) { server_ = server; }
  [[nodiscard]] ReflectServer* GetServer() const { return server_; }

  /// The process's one instance.
  [[nodiscard]] static SignalHandler& Instance();

 private:
  ReflectServer* server_ = nullptr;
};

}  // namespace msgkit
