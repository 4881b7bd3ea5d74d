// ReflectServer.cpp — the single-threaded event loop that runs sessions, factories and pulses.
#include "msgkit/reflector/ReflectServer.h"

#include "msgkit/dataio/DataIO.h"
#include "msgkit/reflector/ExecutionCheckpoint.h"
#include "msgkit/reflector/MemoryAllocator.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace msgkit {

namespace {
// All ones means "no limit": the memory figures report it when there is no allocator, and the last
// write before a detach passes it as its size argument.
constexpr uint32_t kNoServerLimit = 0xFFFFFFFF;
constexpr uint32_t kLameDuckReserve = 256;
// 5 * 1,048,576 = 5,242,880 bytes of queued output. DumpBoggedSessions() spares a session at
// exactly this amount and queues one that holds a byte more.
constexpr uint64_t kBoggedSessionBytes = 0x500000;
// Tags of listening sockets in the event set (as the pass reads them): the port, top bit set.
constexpr uint64_t kAcceptTagBit = uint64_t{1} << 63;

std::atomic<bool> signalCaught{false};

// Session ids are compared as texts: a caller's id text is never the session's own buffer.
int32_t CompareIdTexts(const char* const* a, const char* const* b, void*) { return strcmp(*a, *b); }
}  // namespace

ReflectServer::ReflectServer(MemoryAllocator* optAllocator) : allocator_(optAllocator) {
  // Set before the first entry goes in, so that two buffers holding the same characters count as
  // the same key.
  sessions_.SetKeyCompareFunction(CompareIdTexts);
  // Reserved so that queueing a session for removal rarely needs memory; on failure the
  // queue simply grows on demand.
  (void)lameDuckSessions_.EnsureCapacity(kLameDuckReserve);
}

// Empties the tables without running detach hooks or flushing output; Cleanup() does both, so it
// has to run earlier if sessions are to leave in an orderly way. The number index goes before
// sessions_ because it holds bare pointers to sessions that sessions_ keeps alive.
ReflectServer::~ReflectServer() {
  factories_.Clear();
  sessionsByNumber_.Clear();
  sessions_.Clear();
  ++sessionTableGeneration_;
  lameDuckFactories_.RemoveAllItems();
  lameDuckSessions_.RemoveAllItems();
  checkList_.RemoveAllItems();
  passSessions_.RemoveAllItems();
  serveSessions_.RemoveAllItems();
  passFactories_.RemoveAllItems();
  passPolicies_.RemoveAllItems();
  sessionPulses_.RemoveAllChildren();
}

// ---------------------------------------------------------------------------------------
// The loop.

int32_t ReflectServer::RunEventLoop() {
  MSGKIT_EXECUTION_CHECKPOINT();
  // Taken before ReadyToRun(), so uptime includes the setup work. Until this is set, zero tells
  // GetServerUptime() that the server has not started.
  startedAtMicros_ = CurrentRunTimeMicros();
  if (doLogging_) {
    (void)WriteLogLine(kLogDebug, "This %s server was compiled on " __DATE__ " " __TIME__ "\n", ServerName());
    (void)WriteLogLine(kLogDebug, "The server was compiled with MSGKIT version %s\n", "1.0");
  }
  if (ReadyToRun() != 0) {
    if (doLogging_) (void)WriteLogLine(kLogCritical, "Server:  ReadyToRun() failed, aborting.\n");
    return -1;
  }
  LogBanner();

  MSGKIT_EXECUTION_CHECKPOINT();
  // ClearLameDucks() returns -1 once keepRunning_ is false, so a server told to stop during
  // ReadyToRun() skips the loop entirely and still returns 0.
  if (ClearLameDucks() == 0) {
    while (true) {
      // Zero asks for another pass, a positive result is a normal end that goes on to the final
      // ClearLameDucks(), and a negative one returns -1 at once without it.
      const int32_t result = RunOnePass();
      if (result < 0) return -1;
      if (result > 0) break;
    }
  }
  MSGKIT_EXECUTION_CHECKPOINT();
  (void)ClearLameDucks();  // the loop is over either way
  return 0;
}

// Builds one log line from several pieces: WriteLogLine() opens it, each WriteLogText() extends it
// and the last piece brings the newline. With factories on ports 80 and 8080, in that table order,
// it ends in "and listening on ports 80,8080."
void ReflectServer::LogBanner() {
  if (!doLogging_) return;
  const uint32_t localAddress = LocalIPAddressAt(0);
  if (localAddress != 0) {
    char addressText[16];
    FormatDottedIPAddress(localAddress, addressText);
    (void)WriteLogLine(kLogDebug, "%s Server is active on %s", ServerName(), addressText);
  } else {
    (void)WriteLogLine(kLogDebug, "%s Server is active", ServerName());
  }
  const uint32_t numFactories = factories_.GetNumItems();
  if (numFactories == 0) {
    (void)WriteLogText(kLogDebug, " but not listening to any ports");
  } else {
    (void)WriteLogText(kLogDebug, " and listening on port%s ", numFactories > 1 ? "s" : "");
    FactoryTable::Iterator it = factories_.MakeIterator(kHashtableIteratorNoRegister);
    // Counts the ports written so far, so that the last one gets no comma after it.
    uint32_t printed = 0;
    const uint16_t* port;
    while ((port = it.NextKey()) != nullptr) {
      ++printed;
      (void)WriteLogText(kLogDebug, "%u%s", static_cast<unsigned>(*port), printed < numFactories ? "," : "");
    }
  }
  (void)WriteLogText(kLogDebug, ".\n");
}

// ---------------------------------------------------------------------------------------
// Memory figures and signals.

uint32_t ReflectServer::GetNumUsedBytes() const { return GetAccountedMemoryBytes(); }

uint32_t ReflectServer::GetMaxNumBytes() const {
  return allocator_ != nullptr ? allocator_->GetMaxNumBytes() : kNoServerLimit;
}

uint32_t ReflectServer::GetNumAvailableBytes() const {
  return allocator_ != nullptr ? allocator_->GetNumAvailableBytes(GetNumUsedBytes()) : kNoServerLimit;
}

// Gives 0 before the loop has started, and also if the clock reads no later than the start, where
// the unsigned subtraction could otherwise wrap to a huge value.
uint64_t ReflectServer::GetServerUptime() const {
  if (startedAtMicros_ == 0) return 0;
  const uint64_t nowMicros = CurrentRunTimeMicros();
  return nowMicros > startedAtMicros_ ? nowMicros - startedAtMicros_ : 0;
}

// Acts once per recorded allocation failure: `session`, when given, is the one to give up, and
// sessions with too much queued output follow. They are only queued here, so their memory comes
// back when ClearLameDucks() lets them go, not on return.
void ReflectServer::CheckForOutOfMemory(AbstractReflectSession* session) {
  if (allocator_ == nullptr || !allocator_->HasAllocationFailed()) return;
  // Reset before the work below, so that an allocation failing during the logging or queueing is
  // recorded anew and handled by the next call.
  allocator_->SetAllocationHasFailed(false);
  if (session != nullptr) {
    if (doLogging_) {
      (void)WriteLogLine(kLogCritical, "Low Memory!  Aborting %s to get some back!\n",
                         session->DescriptionText().Cstr());
    }
    AddLameDuckSession(session);
  } else if (doLogging_) {
    (void)WriteLogLine(kLogCritical, "Low Memory!  Dumping bogged sessions!\n");
  }
  DumpBoggedSessions();
}

void ReflectServer::DumpBoggedSessions() {
  SessionTable::Iterator it = sessions_.MakeIterator();
  AbstractReflectSessionRef* next;
  while ((next = it.NextValue()) != nullptr) {
    const AbstractReflectSessionRef session = *next;
    // Skipping sessions already marked keeps the one that CheckForOutOfMemory() has just queued
    // from being logged a second time.
    if (!session || session->isLameDuck_ || session->CountQueuedOutputBytes() <= kBoggedSessionBytes) continue;
    if (doLogging_) {
      (void)WriteLogLine(kLogCritical, "Low Memory!  Aborting %s to get some back!\n",
                         session->DescriptionText().Cstr());
    }
    AddLameDuckSession(session);
  }
}

int32_t ReflectServer::SetSignalHandlingEnabled(bool) {
  signalCaught.store(false);
  return -1;
}

bool ReflectServer::WasSignalCaught() { return signalCaught.load(); }

uint64_t SignalHandler::NextPulseTime(uint64_t, uint64_t) { return NeverTime; }

// Turns a caught signal into an orderly stop from within a pulse. Without a caught signal or a
// server to stop, it does nothing.
void SignalHandler::OnPulse(uint64_t, uint64_t) {
  if (!ReflectServer::WasSignalCaught() || server_ == nullptr) return;
  (void)WriteLogLine(kLogInfo, "SignalHandler:  Signal caught, shutting down server!\n");
  server_->EndServer();
}

SignalHandler& SignalHandler::Instance() {
  static SignalHandler instance;
  return instance;
}

// ---------------------------------------------------------------------------------------
// Sessions.

namespace {

// The number a session id text stands for (plain decimal, as sessions number
// themselves), or -1 for any other text.
int64_t SessionNumberOf(const char* id) {
  // Only the canonical spelling gets a number: "7" gives 7, but "007" gives -1. Otherwise a lookup
  // of "007" would find session "7", although the two are different texts. Empty text fails the
  // first test, as its terminator sorts below '0'.
  if (id[0] < '0' || id[0] > '9' || (id[0] == '0' && id[1] != '\0')) return -1;
  uint64_t number = 0;
  for (const char* p = id; *p != '\0'; ++p) {
    // An eleventh digit is refused, so the sum stays at or below 9,999,999,999 and cannot overflow
    // 64 bits.
    if (*p < '0' || *p > '9' || p - id >= 10) return -1;
    number = number * 10 + uint64_t(*p - '0');
  }
  // Ten digits can still exceed the 32-bit key: "4294967295" is accepted, while "4294967296" gives
  // -1 and is left to the text table.
  return number <= UINT32_MAX ? int64_t(number) : -1;
}

}  // namespace

AbstractReflectSessionRef ReflectServer::FindSessionById(const char* id) const {
  return AbstractReflectSessionRef(FindAttachedSession(id));
}

// Returns a borrowed pointer that holds no reference, so it is good only while the session stays
// attached. Callers that need it longer take FindSessionById(), which wraps it in a reference.
AbstractReflectSession* ReflectServer::FindAttachedSession(const char* id) const {
  if (id == nullptr) return nullptr;
  // Every subscriber of every change is looked up here: by number first, which needs no
  // text hashed or compared.
  const int64_t number = SessionNumberOf(id);
  // A number without an entry is not a final miss: the index may lack it after a failed insert, so
  // the lookup goes on to the text table.
  if (number >= 0) {
    AbstractReflectSession* const* byNumber = sessionsByNumber_.GetValuePointer(uint32_t(number));
    if (byNumber != nullptr) return *byNumber;
  }
  const AbstractReflectSessionRef* session = sessions_.GetValuePointer(id);
  return session != nullptr ? session->GetItem() : nullptr;
}

// Fills sessions_ first, because that table holds the reference and the number index only a bare
// pointer. Fails only when sessions_ cannot take the entry. The key is a pointer to the caller's
// text, which must outlive the entry; AttachSession() passes the session's own id text.
int32_t ReflectServer::PutSessionEntry(const char* id, const AbstractReflectSessionRef& session) {
  // Raised even if the insert then fails, so a new value means that the table may have changed,
  // not that it has.
  ++sessionTableGeneration_;
  if (sessions_.PutValue(id, session) != 0) return -1;
  // Without the number entry (out of memory) the session is found by its text.
  const int64_t number = SessionNumberOf(id);
  if (number >= 0) (void)sessionsByNumber_.PutValue(uint32_t(number), session.GetItem());
  return 0;
}

// Drops the bare pointer before the reference, since removing the reference may destroy the
// session. `id` may point into that session, so the caller must hold its own reference or pass a
// copy of the text.
void ReflectServer::RemoveSessionEntry(const char* id) {
  ++sessionTableGeneration_;
  const int64_t number = SessionNumberOf(id);
  if (number >= 0) (void)sessionsByNumber_.RemoveEntry(uint32_t(number));  // absent is fine
  (void)sessions_.RemoveEntry(id);
}

// Enters the session in the id table, the tag table and the pulse tree, then lets its hook accept
// or refuse. Every failure after the first insert takes the session out of the tables again and
// clears owner_, so a -1 leaves nothing attached.
int32_t ReflectServer::AttachSession(const AbstractReflectSessionRef& session) {
  if (!session) return -1;
  const char* id = session->SessionIdText();
  // Tests the id and not the object, so a different session with an id already in use is refused
  // too.
  if (sessions_.ContainsKey(id)) return -1;  // already attached
  if (PutSessionEntry(id, session) != 0) return -1;
  session->owner_ = this;
  session->isLameDuck_ = false;
  session->registeredSocket_ = -1;
  session->registeredEvents_ = 0;
  session->readyEvents_ = 0;
  session->lastOutputMicros_ = 0;
  // Each attach takes a new tag from the counter, even for a session that was attached before, so
  // an event still carrying an earlier tag does not find this session in sessionsByTag_.
  session->eventTag_ = nextEventTag_++;
  if (sessionsByTag_.PutValue(session->eventTag_, session.GetItem()) != 0) {
    session->owner_ = nullptr;
    RemoveSessionEntry(id);  // present: put above
    return -1;
  }
  (void)sessionPulses_.AdoptChild(session.GetItem());  // always 0
  QueueSessionCheck(*session, true);
  // The hook runs last, when the session can already be found by id and by tag and its pulses are
  // linked, so it can use the server fully. Any result but 0 refuses the attach.
  if (session->OnAttachedToServer() == 0) {
    if (doLogging_) {
      (void)WriteLogLine(kLogDebug, "New %s (%lu total)\n", session->DescriptionText().Cstr(),
                         static_cast<unsigned long>(sessions_.GetNumItems()));
    }
    return 0;
  }
  // The detach hook and the flush come first, while owner_, the gateway and the socket
  // registration are still in place. Only then does the session leave the loop and the id table.
  session->AboutToDetachFromServer();
  (void)session->WriteToGateway(kNoServerLimit);  // flush whatever it queued while starting
  if (doLogging_) {
    (void)WriteLogLine(kLogDebug, "%s aborted startup (%lu left)\n", session->DescriptionText().Cstr(),
                       static_cast<unsigned long>(sessions_.GetNumItems() - 1));
  }
  LeaveEventLoop(*session);
  session->owner_ = nullptr;
  RemoveSessionEntry(id);  // present: put above
  return -1;
}

// Gives the session a gateway and a data I/O for `socket` where it lacks them, settles its host
// name and attaches it. The socket is taken over even on failure, so the caller must not close it
// after a -1. A negative socket skips the stream setup and attaches the session as it is.
int32_t ReflectServer::AddSessionWithSocket(const AbstractReflectSessionRef& session, int32_t socket) {
  if (!session || session->GetOwner() != nullptr) {
    if (session) internal::ReportServerMisuse("AddSessionWithSocket():  the session is already attached to a server");
    CloseSocketDescriptor(socket);
    return -1;
  }
  // Set ahead of AttachSession() so that the creation hooks below already see their server; this
  // is why each early exit has to clear it again.
  session->owner_ = this;

  // The socket passes to this call. Once a data I/O owns it, undoing means dropping that
  // data I/O (which closes it); before that, closing it here. Never both.
  AbstractMessageIOGatewayRef madeGateway;
  bool madeDataIO = false;
  if (socket >= 0) {
    AbstractMessageIOGatewayRef gateway = session->gateway_;
    if (!gateway) {
      gateway.SetItem(session->CreateDefaultGateway());
      if (!gateway) {
        session->owner_ = nullptr;
        CloseSocketDescriptor(socket);
        return -1;
      }
      // Remembered only when the gateway was made here, so that the undo below leaves alone one
      // the session brought itself.
      madeGateway = gateway;
    }
    if (!gateway->GetDataIO()) {
      DataIO* dataIO = session->CreateDefaultDataIO(socket);
      if (dataIO == nullptr) {
        session->owner_ = nullptr;
        CloseSocketDescriptor(socket);
        return -1;
      }
      gateway->ReplaceDataIO(DataIORef(dataIO));
      madeDataIO = true;
      session->InstallGateway(gateway);
    } else if (gateway->GetDataIO()->SelectSocket() != socket) {
      CloseSocketDescriptor(socket);  // the session brought its own stream; this one is unused
    }
  }

  // Filled only when empty. The choices are, in order, the name listed for the peer's address in
  // addressNames_, the address as text, and the session's default name when there is no socket or
  // no peer address. AddNewConnectSession() sets a name beforehand, so its sessions skip this.
  if (session->hostName_.Length() == 0) {
    const int32_t ownSocket = session->SocketDescriptor();
    if (ownSocket >= 0) {
      const uint32_t ip = PeerIPAddress(ownSocket, true);
      const String* mapped = ip != 0 ? addressNames_.GetValuePointer(ip) : nullptr;
      if (mapped != nullptr) {
        session->hostName_ = *mapped;
      } else if (ip != 0) {
        session->hostName_ = FormatIPAddressString(ip);
      } else {
        session->hostName_ = session->DefaultHostName();
      }
    } else {
      session->hostName_ = session->DefaultHostName();
    }
  }

  if (AttachSession(session) != 0) {
    // Dropping the data I/O closes the socket it owns, so there is no separate close here. The
    // gateway is tested again because the session's hooks have run since and may have removed it.
    if (madeDataIO && session->gateway_) session->gateway_->ReplaceDataIO(DataIORef());
    if (madeGateway) session->InstallGateway(AbstractMessageIOGatewayRef());
    // Needed although AttachSession() clears it on most failures: its early return for an id
    // already in use leaves owner_ as set above.
    session->owner_ = nullptr;
    return -1;
  }
  return 0;
}

// Starts a non-blocking connect and attaches the session without waiting for the result. The
// connect may also complete at once, in which case the completion hook runs before this returns.
int32_t ReflectServer::AddNewConnectSession(const AbstractReflectSessionRef& session, uint32_t ip, uint16_t port) {
  if (!session) return -1;
  bool connectedNow = false;
  const int32_t socket = StartAsyncConnect(ip, port, &connectedNow);
  if (socket < 0) return -1;
  session->connectAddress_ = ip;
  session->connectPort_ = port;
  session->hostName_ = ip != 0 ? FormatIPAddressString(ip) : String("<unknown>");
  // Set before the attach so that the session's start-up hook already sees whether the connection
  // is still pending.
  session->isConnecting_ = !connectedNow;
  if (AddSessionWithSocket(session, socket) != 0) {
    // The socket is already dealt with by AddSessionWithSocket(); only the pending mark remains to
    // be undone.
    session->isConnecting_ = false;
    return -1;
  }
  if (connectedNow) session->OnAsyncConnectCompleted();
  return 0;
}

// Marks a session for removal; the actual detach waits for ClearLameDucks(), so code further up
// the stack can go on using the session. Repeated calls queue it once.
void ReflectServer::AddLameDuckSession(const AbstractReflectSessionRef& session) {
  if (!session || session->isLameDuck_) return;
  if (lameDuckSessions_.AppendItem(session) != 0) {
    if (doLogging_) (void)WriteLogLine(kLogCritical, "Server:  AddLameDuckSession() failed, I'm REALLY in trouble!  Aggh!\n");
    return;
  }
  // Marked only after the append succeeded: a session whose append failed stays unmarked, and a
  // later call can try again.
  session->isLameDuck_ = true;
}

void ReflectServer::AddLameDuckSession(AbstractReflectSession* session) {
  if (session == nullptr) return;
  const AbstractReflectSessionRef* entry = sessions_.GetValuePointer(session->SessionIdText());
  // Looks up the table's own reference and compares the object as well as the id, so a session
  // that has left, or one that merely shares its id with an attached session, is ignored.
  if (entry != nullptr && entry->GetItem() == session) AddLameDuckSession(*entry);
}

// Asks the session whether it wants to go after its stream has ended; true means it was told to
// leave and passed on for removal. `session` must not be null.
bool ReflectServer::DisconnectSession(AbstractReflectSession* session) {
  // These two references keep the old gateway and stream alive across OnConnectionClosed(), which
  // may install new ones, and let the code below tell whether it did.
  const AbstractMessageIOGatewayRef gateway = session->gateway_;
  const DataIORef dataIO = gateway ? gateway->GetDataIO() : DataIORef();
  session->isConnecting_ = false;
  // Cleared before the hook, so that finding it set afterwards means the session reconnected
  // during the call and its new stream must be left open.
  session->wasReconnected_ = false;
  const bool removing = session->OnConnectionClosed();
  if (removing) {
    AddLameDuckSession(session);
  } else if (!session->wasReconnected_ && session->gateway_ == gateway && dataIO &&
             gateway->GetDataIO() == dataIO) {
    // The session stays but its stream is dead: close it so it leaves the poll set.
    dataIO->CloseStream();
  }
  return removing;
}

// Hands the old session's connection and peer details to the new one, then queues the old one for
// removal. Both are attached for a while, so the new session needs an id of its own or the attach
// is refused.
int32_t ReflectServer::ReplaceSession(const AbstractReflectSessionRef& newSession, AbstractReflectSession* oldSession) {
  if (!newSession || oldSession == nullptr) return -1;
  // Installed before the attach because the new session's start-up hook may already need the
  // connection.
  newSession->InstallGateway(oldSession->gateway_);
  newSession->hostName_ = oldSession->hostName_;
  newSession->acceptPort_ = oldSession->acceptPort_;
  newSession->peerAddress_ = oldSession->peerAddress_;
  newSession->peerPort_ = oldSession->peerPort_;
  if (AttachSession(newSession) == 0) {
    // Taken from the old session before it is queued, so that its final flush and release cannot
    // touch the stream the new session now uses.
    oldSession->InstallGateway(AbstractMessageIOGatewayRef());
    AddLameDuckSession(oldSession);
    return 0;
  }
  newSession->InstallGateway(AbstractMessageIOGatewayRef());
  newSession->hostName_ = String();
  newSession->acceptPort_ = 0;
  newSession->peerAddress_ = 0;
  newSession->peerPort_ = 0;
  return -1;
}

// Undoes what ties a session to the event loop: socket registration, tag, pulses and pending
// events. The id entry and owner_ are left to the caller, which clears them afterwards.
void ReflectServer::LeaveEventLoop(AbstractReflectSession& session) {
  ForgetSessionSocket(session);
  (void)sessionsByTag_.RemoveEntry(session.eventTag_);  // -1 only when it never got in
  if (session.Parent() == &sessionPulses_) (void)sessionPulses_.RemoveChild(&session);  // our child: cannot fail
  session.readyEvents_ = 0;
}

// Must run before LeaveEventLoop() and while owner_ is set. The hook goes first so that output it
// queues is still part of the flush.
void ReflectServer::FinishSessionDetach(AbstractReflectSession& session) {
  session.AboutToDetachFromServer();
  (void)session.WriteToGateway(kNoServerLimit);  // last chance for queued output; errors no longer matter
}

// Releases detached factories, then detaches the queued sessions. The loop runs until the queue is
// empty, so sessions queued by another session's detach hook go in the same call. The result tells
// only whether the server should keep running.
int32_t ReflectServer::ClearLameDucks() {
  while (lameDuckFactories_.HasItems()) {
    ReflectSessionFactoryRef factory;
    (void)lameDuckFactories_.RemoveHeadItem(factory);  // released (maybe destroyed) here
  }
  bool leftCheckList = false;
  while (lameDuckSessions_.HasItems()) {
    AbstractReflectSessionRef session;
    (void)lameDuckSessions_.RemoveHeadItem(session);
    if (!session) continue;
    // Cleared before the detach, so a session that queues itself again from its own hook is
    // accepted once more. That second entry then finds no table entry and is skipped below.
    session->isLameDuck_ = false;
    leftCheckList = leftCheckList || session->checkQueued_;
    const char* id = session->SessionIdText();
    const AbstractReflectSessionRef* entry = sessions_.GetValuePointer(id);
    // The session may have left since it was queued, or another may now hold its id; in both cases
    // there is nothing of this one to detach.
    if (entry == nullptr || entry->GetItem() != session.GetItem()) continue;
    FinishSessionDetach(*session);
    if (doLogging_) {
      (void)WriteLogLine(kLogDebug, "Closed %s (%lu left)\n", session->DescriptionText().Cstr(),
                         static_cast<unsigned long>(sessions_.GetNumItems() - 1));
    }
    LeaveEventLoop(*session);
    session->owner_ = nullptr;
    // Its detach (last output, removed nodes) may have queued it for a check again.
    leftCheckList = leftCheckList || session->checkQueued_;
    RemoveSessionEntry(id);  // present: checked above
    // All ones means that no trim is due. Only the first departure sets the time, so a burst of
    // closing sessions shares one trim and does not keep pushing it back.
    if (heapTrimDueMicros_ == ~uint64_t{0}) heapTrimDueMicros_ = CurrentRunTimeMicros() + kHeapTrimDelayMicros;
  }
  if (leftCheckList) {
    // The list holds references: a removed session must not live on in it (its socket
    // would stay open until some later pass).
    for (uint32_t i = checkList_.GetNumItems(); i-- > 0;) {
      // Sessions still attached here keep their place. Going downwards, a removal shifts only
      // entries that have already been looked at.
      if (checkList_[i]->GetOwner() == this) continue;
      checkList_[i]->checkQueued_ = false;
      (void)checkList_.RemoveItemAt(i);  // in range: i counts down from the end
    }
  }
  return keepRunning_ ? 0 : -1;
}

// Marks the session as active and schedules a sweep if none is due. An existing due time stays, so
// steady traffic cannot postpone the sweep.
void ReflectServer::NoteSessionTransfer(AbstractReflectSession& session) {
  session.movedBytesSinceSweep_ = true;
  if (idleSweepDueMicros_ == ~uint64_t{0}) idleSweepDueMicros_ = CycleStartTime() + idleSweepIntervalMicros_;
}

// Releases the buffers of sessions that moved nothing since the last sweep. A session that did
// move bytes only loses its mark, so its buffers go after one to two quiet intervals. The iterator
// is not registered, so nothing called here may add or remove sessions.
void ReflectServer::SweepIdleSessionBuffers(uint64_t nowMicros) {
  bool anyMoved = false;
  SessionTable::Iterator it = sessions_.MakeIterator(kHashtableIteratorNoRegister);
  const AbstractReflectSessionRef* entry;
  while ((entry = it.NextValue()) != nullptr) {
    AbstractReflectSession& session = **entry;
    if (session.movedBytesSinceSweep_) {
      session.movedBytesSinceSweep_ = false;
      anyMoved = true;  // looked at again next time
    } else if (session.gateway_) {
      session.gateway_->ReleaseIdleBuffers();
    }
  }
  // If no session had moved bytes, sweeping stops until NoteSessionTransfer() schedules it again,
  // so an idle server is not woken for it.
  idleSweepDueMicros_ = anyMoved ? nowMicros + idleSweepIntervalMicros_ : ~uint64_t{0};
  if (heapTrimDueMicros_ == ~uint64_t{0}) heapTrimDueMicros_ = nowMicros + kHeapTrimDelayMicros;
}

void ReflectServer::TrimHeap() {
  heapTrimDueMicros_ = ~uint64_t{0};
#if defined(__GLIBC__)
  (void)malloc_trim(0);  // 1 when memory was released, 0 when there was none to release
#endif
}

// Detaches all sessions and factories. It takes the first session anew each round instead of
// iterating, because detach hooks may themselves change the table.
void ReflectServer::Cleanup() {
  Queue<AbstractReflectSessionRef> released;
  while (sessions_.HasItems()) {
    const AbstractReflectSessionRef session = *sessions_.GetFirstValue();
    const String id(session->SessionIdText());
    FinishSessionDetach(*session);
    LeaveEventLoop(*session);
    session->owner_ = nullptr;
    session->isLameDuck_ = false;
    // Released together below, after every session has left; if the queue cannot grow,
    // this one is released as soon as it leaves the table.
    (void)released.AppendItem(session);
    RemoveSessionEntry(id.Cstr());
  }
  (void)UninstallAcceptFactory(0);
  // The sessions queued here were detached above or earlier, so the entries are just dropped and
  // unmarked, without running the hooks again.
  while (lameDuckSessions_.HasItems()) {
    AbstractReflectSessionRef session;
    (void)lameDuckSessions_.RemoveHeadItem(session);
    if (session) session->isLameDuck_ = false;
  }
  // Runs while `released` still holds the sessions, so the calls made here do not meet destroyed
  // ones.
  RunEndOfPassCalls(false);
  released.RemoveAllItems();
  lameDuckFactories_.RemoveAllItems();
}

// ---------------------------------------------------------------------------------------
// Factories.

ReflectSessionFactoryRef ReflectServer::FindFactoryByPort(uint16_t port) const {
  const ReflectSessionFactoryRef* factory = factories_.GetValuePointer(port);
  return factory != nullptr ? *factory : ReflectSessionFactoryRef();
}

int32_t ReflectServer::InstallAcceptFactory(uint16_t port, const ReflectSessionFactoryRef& factory,
                                            uint32_t localAddress) {
  (void)UninstallAcceptFactory(port);  // -1 only means there was none
  if (!factory) return -1;
  // A factory stores a single owner, port and socket, so it can serve one port at a time.
  // Reinstalling it on the port it already had works, because the uninstall above has cleared its
  // owner.
  if (factory->GetOwner() != nullptr) {
    internal::ReportServerMisuse("InstallAcceptFactory():  the factory is already installed");
    return -1;
  }
  uint16_t boundPort = 0;
  const int32_t socket = CreateListeningSocket(port, listenBacklog_, &boundPort, localAddress);
  if (socket < 0) {
    if (doLogging_) (void)WriteLogLine(kLogError, "Couldn't listen on port %u: %s\n", static_cast<unsigned>(port), strerror(errno));
    return -1;
  }
  // Used when no bound port was reported. The table key and port_ take the bound port, so lookups
  // go by the port actually listened on.
  if (boundPort == 0) boundPort = port;
  // Non-blocking, so a connection that vanishes between poll() and accept() cannot block
  // the loop in accept().
  if (boundPort == 0 || SetSocketBlocking(socket, false) != 0 || factories_.PutValue(boundPort, factory) != 0) {
    // The factory has not been touched yet, so closing the socket is all there is to undo.
    CloseSocketDescriptor(socket);
    return -1;
  }
  factory->owner_ = this;
  factory->acceptSocket_ = socket;
  factory->port_ = boundPort;
  factory->acceptRegistered_ = false;
  factory->acceptReady_ = false;
  // The hook runs with the factory listed and its socket listening. If it refuses, the uninstall
  // below runs the detach hook and closes the socket.
  if (factory->OnAttachedToServer() == 0) return 0;
  (void)UninstallAcceptFactory(boundPort);
  return -1;
}

// Port 0 removes every factory and returns 0 even if there was none; any other port gives -1 when
// nothing is installed on it.
int32_t ReflectServer::UninstallAcceptFactory(uint16_t port) {
  if (port != 0) {
    const ReflectSessionFactoryRef* entry = factories_.GetValuePointer(port);
    if (entry == nullptr) return -1;
    // A copy, because the hook run by DetachFactory() may change the table and invalidate `entry`.
    const ReflectSessionFactoryRef factory = *entry;
    DetachFactory(factory);
    const ReflectSessionFactoryRef* still = factories_.GetValuePointer(port);
    // Looked up again and compared, so that a factory the hook has installed on the same port in
    // the meantime is not removed in place of the old one.
    if (still != nullptr && still->GetItem() == factory.GetItem()) (void)factories_.RemoveEntry(port);
    return 0;
  }
  while (factories_.HasItems()) {
    const uint16_t firstPort = *factories_.GetFirstKey();
    const ReflectSessionFactoryRef factory = *factories_.GetFirstValue();
    DetachFactory(factory);
    const ReflectSessionFactoryRef* still = factories_.GetValuePointer(firstPort);
    if (still != nullptr && still->GetItem() == factory.GetItem()) (void)factories_.RemoveEntry(firstPort);
  }
  return 0;
}

// Does nothing for a factory this server does not own, which makes a second call harmless. The
// hook runs first and still sees the owner, the port and the open socket.
void ReflectServer::DetachFactory(const ReflectSessionFactoryRef& factory) {
  if (!factory || factory->GetOwner() != this) return;
  factory->AboutToDetachFromServer();
  // Unregistered before the close, because the system may give the same descriptor number to the
  // next socket. The tag needs port_ before it is zeroed: port 80 gives 0x8000000000000050.
  if (factory->acceptRegistered_) ForgetSocket(factory->acceptSocket_, kAcceptTagBit | factory->port_);
  CloseSocketDescriptor(factory->acceptSocket_);
  factory->owner_ = nullptr;
  factory->port_ = 0;
  factory->acceptSocket_ = -1;
  factory->acceptRegistered_ = false;
  factory->acceptReady_ = false;
  // Released at the end of the pass; if the queue cannot grow, when the caller lets go.
  (void)lameDuckFactories_.AppendItem(factory);
}

}  // namespace msgkit
