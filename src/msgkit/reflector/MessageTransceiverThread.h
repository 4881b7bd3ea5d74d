// MessageTransceiverThread.h — runs a server loop on an internal thread and exchanges Messages with its owner.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/reflector/AbstractReflectSession.h"
#include "msgkit/reflector/AbstractSessionIOPolicy.h"
#include "msgkit/reflector/DrainTag.h"
#include "msgkit/reflector/ReflectSessionFactory.h"
#include "msgkit/reflector/TransceiverConstants.h"
#include "msgkit/reflector/TransceiverResultBatch.h"
#include "msgkit/system/Thread.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "platform/UniqueDescriptor.h"

#include <cstdint>

namespace msgkit {

class ReflectServer;
class ThreadSupervisorSession;
class ThreadWorkerSession;
class ThreadWorkerSessionFactory;

/// Keeps the result an owner took with `TakeNextResultRecord` readable: the batch it
/// belongs to, or the result itself. Reusing the holder lets go of the previous one.
struct TransceiverResultHolder {
  TransceiverResultBatchRef batch;
  TransceiverResult single;
};

/// Lets a thread that must not block (a GUI thread, any owner) run a complete server on
/// an internal thread. The owner posts commands ("mcc0" to "mcc9") and takes results
/// ("mcr0" to "mcr9"); inside, a `ThreadSupervisorSession` carries out the commands and
/// a `ThreadWorkerSession` per connection reports what happens to it. Before the start,
/// sessions and factories are set up on the server directly. Owner-side operations are
/// for the owner's thread only and return 0, or -1 when the server cannot be made or
/// the command cannot be built or posted (nothing is posted then). Sessions are named by
/// session path patterns, never by pointer. Stop the thread before destroying it.
class MessageTransceiverThread : public Thread {
 public:
  MessageTransceiverThread();
  /// Stops the internal thread when it still runs, then releases the server's components.
  ~MessageTransceiverThread() override;

  /// -1 when running or when the server cannot be made; otherwise starts the internal
  /// thread, which then also executes the commands posted before.
  [[nodiscard]] int32_t StartThread() override;

  /// "mcc0": the Message goes to the client of every worker session matching `path`
  /// (null: the default routing path). -1 for an empty reference.
  [[nodiscard]] virtual int32_t SendMessageToSessions(const MessageRef& msg, const char* path = nullptr);
  /// Adds a session on a connected socket (`session` empty: `MakeWorkerSession`). The
  /// socket always passes to this call: on failure it has been closed.
  [[nodiscard]] virtual int32_t AttachSocketSession(int32_t socket, const AbstractReflectSessionRef& session = AbstractReflectSessionRef());
  /// Connects out to a host name. Before the start the name is resolved at once (-1 when
  /// it cannot be); while running, an unresolvable name is reported as "mcr4".
  [[nodiscard]] virtual int32_t ConnectByHostName(const char* hostName, uint16_t port,
                                                  const AbstractReflectSessionRef& session = AbstractReflectSessionRef(),
                                                  bool expandLocalhost = false);
  /// Connects out to an IPv4 address (host order).
  [[nodiscard]] virtual int32_t ConnectByAddress(uint32_t ip, uint16_t port,
                                                 const AbstractReflectSessionRef& session = AbstractReflectSessionRef());
  /// Listens on `port` (0: any free port; "mcr6" reports the port) with `factory`
  /// (empty: `MakeWorkerSessionFactory`).
  [[nodiscard]] virtual int32_t ListenOnPort(uint16_t port, const ReflectSessionFactoryRef& factory = ReflectSessionFactoryRef());
  /// Stops listening on `port` (0: every port). 0 when no server exists yet.
  [[nodiscard]] virtual int32_t StopListeningOnPort(uint16_t port);
  /// Replaces the path that commands without one are routed by. 0 at once for the
  /// stored path; kept for the next server too.
  [[nodiscard]] int32_t SetDefaultRoutingPath(const String& path);
  [[nodiscard]] const String& GetDefaultRoutingPath() const { return defaultRoutingPath_; }
  /// Asks for an "mcr8" (holding `reply` as "mssg" when given) once every session matching
  /// `path` has written what it has queued. A caller's `tag` is used when given; on
  /// failure its reply is cleared again.
  [[nodiscard]] int32_t RequestDrainedReply(const MessageRef& reply = MessageRef(), const char* path = nullptr,
                                            const DrainTagRef& tag = DrainTagRef());
  /// "mcc6" / "mcc7": the policy (empty: none) for every matching worker session.
  [[nodiscard]] int32_t SetSessionInputPolicy(const AbstractSessionIOPolicyRef& policy, const char* path = nullptr);
  [[nodiscard]] int32_t SetSessionOutputPolicy(const AbstractSessionIOPolicyRef& policy, const char* path = nullptr);
  /// "mcc8": ends every matching worker session.
  [[nodiscard]] int32_t EndSessions(const char* path = nullptr);
  /// "mcc9": the outgoing encoding ("Enc0" to "Enc9") of every matching worker session.
  [[nodiscard]] int32_t SetSessionEncoding(uint32_t encoding, const char* path = nullptr);

  /// Takes the oldest result without waiting. The optional outputs are cleared first,
  /// then get "mssg", "sfrm" and "port" (0 when absent). The number of results still
  /// queued, or -1 when there was none.
  [[nodiscard]] int32_t TakeNextResult(uint32_t& outCode, MessageRef* outMessage = nullptr, String* outPath = nullptr,
                                       uint16_t* outPort = nullptr);
  /// The same without copying: the oldest result, readable while `holder` keeps it (a
  /// nested take with another holder leaves it valid), or null when there is none. The
  /// number still queued goes to `outNumLeft` when given.
  [[nodiscard]] const TransceiverResult* TakeNextResultRecord(TransceiverResultHolder& holder,
                                                              int32_t* outNumLeft = nullptr);
  /// A cleared batch for the received Messages of a server pass; empty (logged) when
  /// memory runs out. Internal thread.
  [[nodiscard]] TransceiverResultBatchRef ObtainResultBatch();
  /// True while the owner takes results without a new wake-up (it is draining, or a
  /// drain of it is queued): a pass then hands over each full batch at once, else it
  /// keeps them for its end, so a burst wakes the owner once. Internal thread; here
  /// always true.
  [[nodiscard]] virtual bool IsOwnerTakingResults() const { return true; }
  /// True while the server has sockets ready (input, a connection, a command) that its
  /// loop has not served yet, or is in the pass that serves them (read, but maybe not
  /// handed on as results yet): the internal thread is about to wake, or still serving
  /// them. False without a server. Owner thread.
  [[nodiscard]] virtual bool HasUnservedEvents() const;

  /// Stops the internal thread (waiting), discards the server and every queued command
  /// and result. The default routing path stays; the next start builds a new server.
  virtual void Reset();

  /// New objects for the thread's server, or null (the session and factory hooks log
  /// running out of memory).
  [[nodiscard]] virtual ThreadSupervisorSession* MakeSupervisorSession();
  [[nodiscard]] virtual ThreadWorkerSession* MakeWorkerSession();
  [[nodiscard]] virtual ThreadWorkerSessionFactory* MakeWorkerSessionFactory();
  [[nodiscard]] virtual ReflectServer* MakeServer();

  /// The server, for set-up before the start (null until first needed). Never touch it
  /// while the internal thread runs.
  [[nodiscard]] ReflectServer* GetServer() const { return server_; }

 protected:
  /// The internal thread's body: runs the server's loop to its end, releases its
  /// components, then posts "mcr9".
  virtual void RunServer();
  void ThreadMain() final { RunServer(); }
  /// A burst of results starts (true: its first result is held back for the owner), or
  /// has ended (false: a pass brought nothing new and every result of it has been handed
  /// over). Hand-overs in between do not end it. An owner that is draining may wait for
  /// the end rather than end its drain and be woken again at once. Internal thread.
  virtual void NoteHoldingResults(bool holding) { (void)holding; }

 private:
  friend class ThreadSupervisorSession;  // takes commands with WaitForOwnerMessage

  [[nodiscard]] int32_t EnsureServerExists();
  void DiscardServer();
  /// Builds a command of `what` with an optional "path"; null on out of memory (logged).
  [[nodiscard]] MessageRef MakeCommand(uint32_t what, const char* path);
  /// Moves every result of `results` to the owner's queue under one lock, waking the
  /// owner once when its queue was empty. Internal thread.
  void PostResultsToOwner(Queue<MessageRef>& results);
  [[nodiscard]] int32_t PostPolicy(uint32_t what, const AbstractSessionIOPolicyRef& policy, const char* path);
  [[nodiscard]] AbstractReflectSessionRef SessionOrDefault(const AbstractReflectSessionRef& session);

  /// Moves every waiting result to `takenResults_` (under one lock) and counts them. -1
  /// when there was none.
  [[nodiscard]] int32_t TakeWaitingResults();
  /// Empties the owner's side of the result queue.
  void DiscardTakenResults();

  // First, so it outlives every batch held by the members below and by the queues.
  TransceiverResultBatchPool batchPool_;
  ReflectServer* server_ = nullptr;
  platform::UniqueDescriptor serverEvents_;  // the server's event set, polled by HasUnservedEvents
  bool serverHasRun_ = false;  // its loop ran once; a stopped thread then gets a new server
  String defaultRoutingPath_;
  // Owner only: results taken from the reply queue in one go, the batch being read and
  // the next result in it, and how many results these hold in all.
  Queue<MessageRef> takenResults_;
  TransceiverResultBatchRef takenBatch_;
  uint32_t takenIndex_ = 0;
  uint32_t takenLeft_ = 0;
};

}  // namespace msgkit
