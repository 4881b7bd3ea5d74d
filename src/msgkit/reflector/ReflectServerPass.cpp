// ReflectServerPass.cpp — one pass of the server loop: what to wait for, the wait, and serving what is ready.
#include "msgkit/reflector/ReflectServer.h"

#include "msgkit/dataio/DataIO.h"
#include "msgkit/reflector/ExecutionCheckpoint.h"
#include "msgkit/reflector/MemoryAllocator.h"
#include "msgkit/reflector/SocketPollSet.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "platform/SignalCatcher.h"

#include <cerrno>
#include <cstring>

namespace msgkit {

namespace {
constexpr uint32_t kUnlimitedBudget = 0xFFFFFFFF;
// Event tags: the signal pipe, factories (by port, with the top bit) and sessions (from 16).
constexpr uint64_t kSignalPipeTag = 1;
constexpr uint64_t kFactoryTagBit = uint64_t{1} << 63;

uint64_t AddMicrosSaturating(uint64_t a, uint64_t b) { return a > NeverTime - b ? NeverTime : a + b; }
}  // namespace

// One pass: 0 when another pass follows, 1 when the server must stop, -1 on a fatal error.
int32_t ReflectServer::RunOnePass() {
  MSGKIT_EXECUTION_CHECKPOINT();
  ++passNumber_;
  passSessions_.RemoveAllItems();
  serveSessions_.RemoveAllItems();
  passFactories_.RemoveAllItems();
  if (eventSet_.Open() != 0) {
    if (doLogging_) (void)WriteLogLine(kLogCritical, "epoll_create1() failed (%s), aborting!\n", strerror(errno));
    (void)ClearLameDucks();
    return -1;
  }
  uint64_t wakeUpMicros = NeverTime;
  uint64_t nowMicros = CurrentRunTimeMicros();
  PrepareFactories(nowMicros, wakeUpMicros);
  if (watchShutdownSignal_) {
    if (platform::IsShutdownRequested()) {
      OnShutdownSignal();
    } else if (watchedSignalSocket_ < 0) {
      const int32_t signalSocket = platform::ShutdownSignalFd();
      if (signalSocket >= 0 && WatchSocket(signalSocket, SocketEventSet::kRead, kSignalPipeTag) == 0) {
        watchedSignalSocket_ = signalSocket;
      }
    }
  }

  // Sessions to look at: provisional budgets from the policies.
  MSGKIT_EXECUTION_CHECKPOINT();
  TakeCheckList();
  for (uint32_t i = 0; i < passSessions_.GetNumItems(); ++i) PrepareSession(*passSessions_[i], nowMicros);

  // Real budgets, now that every policy knows how many holders it has in this pass.
  if (passPolicies_.HasItems()) {
    for (uint32_t i = 0; i < passSessions_.GetNumItems(); ++i) {
      AbstractReflectSession& session = *passSessions_[i];
      if (session.inputPolicy_ && session.inputBudget_ > 0) {
        session.inputBudget_ = session.inputPolicy_->GetMaxTransferChunkSize(PolicyHolder{&session, true});
      }
      if (session.outputPolicy_ && session.outputBudget_ > 0) {
        session.outputBudget_ = session.outputPolicy_->GetMaxTransferChunkSize(PolicyHolder{&session, false});
      }
    }
    for (uint32_t i = 0; i < passPolicies_.GetNumItems(); ++i) {
      (void)passPolicies_[i]->RecomputePulseTimes(nowMicros, &wakeUpMicros);
    }
  }

  // A failed allocation from outside the sessions (the last pass's end, the program) is
  // judged before any session's flush can be blamed for it.
  CheckForOutOfMemory(nullptr);
  // New output leaves now, and what is left decides what each socket waits for. A budget
  // of 0 keeps a socket out of the wait, or a ready socket that may not be served would
  // end the wait at once, pass after pass.
  for (uint32_t i = 0; i < passSessions_.GetNumItems(); ++i) RegisterSession(*passSessions_[i], nowMicros, wakeUpMicros);
  // After the flushes, which may have scheduled pulses (a paced sender's next packet).
  // Only the subtrees marked stale are visited: idle sessions cost nothing here.
  (void)sessionPulses_.RecomputePulseTimes(nowMicros, &wakeUpMicros);
  (void)RecomputePulseTimes(nowMicros, &wakeUpMicros);
  if (heapTrimDueMicros_ < wakeUpMicros) wakeUpMicros = heapTrimDueMicros_;
  if (idleSweepDueMicros_ < wakeUpMicros) wakeUpMicros = idleSweepDueMicros_;

  // Wait. Output queued meanwhile (by a policy, a failed flush) is not left waiting, nor
  // is a session or factory ended before the wait (removed only after it), nor the end.
  MSGKIT_EXECUTION_CHECKPOINT();
  const bool noWait = checkUrgent_ || !keepRunning_ || lameDuckSessions_.HasItems() || lameDuckFactories_.HasItems();
  const int32_t timeoutMillis = noWait ? 0 : PollTimeoutMillis(CurrentRunTimeMicros(), wakeUpMicros);
  const int32_t numReady = eventSet_.Wait(timeoutMillis);
  if (numReady < 0) {
    if (doLogging_) (void)WriteLogLine(kLogCritical, "select() failed, aborting!\n");
    (void)ClearLameDucks();
    return -1;
  }
  // Before any socket is read: from here the event set may show nothing while the input
  // it showed is still on its way through the sessions.
  if (numReady > 0) servingReadyEvents_.store(true);

  MSGKIT_EXECUTION_CHECKPOINT();
  nowMicros = CurrentRunTimeMicros();
  if (nowMicros >= idleSweepDueMicros_) SweepIdleSessionBuffers(nowMicros);
  if (nowMicros >= heapTrimDueMicros_) TrimHeap();
  SetCycleStartTime(nowMicros);
  CheckForOutOfMemory(nullptr);
  DispatchReadyEvents();
  RunDueSessionPulses(nowMicros);
  // Sessions waiting to write are served even without an event (their stall is judged),
  // and so are those whose gateway holds input already read.
  for (uint32_t i = 0; i < passSessions_.GetNumItems(); ++i) {
    AbstractReflectSession& session = *passSessions_[i];
    if (session.lastOutputMicros_ != 0 || session.isConnecting_ || session.bufferedInput_) QueueServe(session);
  }
  for (uint32_t i = 0; i < serveSessions_.GetNumItems(); ++i) {
    const AbstractReflectSessionRef session = serveSessions_[i];  // held for the whole step
    ServeSession(session);
    session->readyEvents_ = 0;
    session->serveQueued_ = false;
  }

  MSGKIT_EXECUTION_CHECKPOINT();
  EndPolicyPass();
  nowMicros = CurrentRunTimeMicros();
  if (SubtreePulseTime() <= nowMicros) RunDuePulses(nowMicros);

  if (!WasSignalCaught()) {
    MSGKIT_EXECUTION_CHECKPOINT();
    for (uint32_t i = 0; i < passFactories_.GetNumItems(); ++i) {
      const ReflectSessionFactoryRef factory = passFactories_[i];
      if (factory->GetOwner() != this) continue;  // removed during this pass
      nowMicros = CurrentRunTimeMicros();
      factory->SetCycleStartTime(nowMicros);
      if (factory->SubtreePulseTime() <= nowMicros) factory->RunDuePulses(nowMicros);
      if (factory->acceptReady_) AcceptWaitingConnections(factory);
      factory->acceptReady_ = false;
    }
  }

  MSGKIT_EXECUTION_CHECKPOINT();
  passSessions_.RemoveAllItems();
  serveSessions_.RemoveAllItems();
  passFactories_.RemoveAllItems();
  const int32_t status = ClearLameDucks() == 0 ? 0 : 1;
  RunEndOfPassCalls(status == 0);  // a server that stops only lets go of them
  servingReadyEvents_.store(false);  // what the pass made of its input has been handed on
  return status;
}

void ReflectServer::PrepareFactories(uint64_t nowMicros, uint64_t& wakeUpMicros) {
  // A registered walk, because pulse-time hooks are user code that may change the table.
  // While a signal is being handled no connection is accepted, so none is waited for.
  const bool accepting = !WasSignalCaught();
  FactoryTable::Iterator it = factories_.MakeIterator();
  ReflectSessionFactoryRef* next;
  while ((next = it.NextValue()) != nullptr) {
    const ReflectSessionFactoryRef factory = *next;
    if (!factory) continue;
    factory->acceptReady_ = false;
    if (passFactories_.AppendItem(factory) != 0) continue;  // logged by the queue; not served now
    const uint64_t tag = kFactoryTagBit | factory->port_;
    if (factory->acceptSocket_ >= 0 && accepting != factory->acceptRegistered_) {
      if (accepting) {
        factory->acceptRegistered_ = WatchSocket(factory->acceptSocket_, SocketEventSet::kRead, tag) == 0;
      } else {
        ForgetSocket(factory->acceptSocket_, tag);
        factory->acceptRegistered_ = false;
      }
    }
    (void)factory->RecomputePulseTimes(nowMicros, &wakeUpMicros);
  }
}

void ReflectServer::TakeCheckList() {
  checkUrgent_ = false;
  if (checkEverySession_) {
    checkEverySession_ = false;
    SessionTable::Iterator it = sessions_.MakeIterator();
    AbstractReflectSessionRef* next;
    while ((next = it.NextValue()) != nullptr) {
      if (*next && passSessions_.AppendItem(*next) != 0) {
        checkEverySession_ = true;  // logged by the queue; try the whole table again next pass
        break;
      }
    }
  } else {
    for (uint32_t i = 0; i < checkList_.GetNumItems(); ++i) {
      if (passSessions_.AppendItem(checkList_[i]) != 0) {
        checkEverySession_ = true;
        break;
      }
    }
  }
  for (uint32_t i = 0; i < checkList_.GetNumItems(); ++i) checkList_[i]->checkQueued_ = false;
  checkList_.RemoveAllItems();
}

void ReflectServer::QueueSessionCheck(AbstractReflectSession& session, bool urgent) {
  if (urgent) checkUrgent_ = true;
  if (session.checkQueued_ || session.GetOwner() != this) return;
  if (checkList_.AppendItem(AbstractReflectSessionRef(&session)) != 0) {
    checkEverySession_ = true;  // logged by the queue
    return;
  }
  session.checkQueued_ = true;
}

void ReflectServer::QueueServe(AbstractReflectSession& session) {
  if (session.serveQueued_ || session.GetOwner() != this) return;
  if (serveSessions_.AppendItem(AbstractReflectSessionRef(&session)) != 0) {
    QueueSessionCheck(session, true);  // logged by the queue; served in the next pass
    return;
  }
  session.serveQueued_ = true;
}

void ReflectServer::QueueEndOfPassCall(AbstractReflectSession& session) {
  if (session.endOfPassQueued_ || session.GetOwner() != this) return;
  if (endOfPassCalls_.AppendItem(AbstractReflectSessionRef(&session)) != 0) return;  // logged by the queue
  session.endOfPassQueued_ = true;
}

void ReflectServer::RunEndOfPassCalls(bool call) {
  // Only the calls asked for so far: one asked for meanwhile waits for the next pass.
  const uint32_t count = endOfPassCalls_.GetNumItems();
  for (uint32_t i = 0; i < count; ++i) {
    const AbstractReflectSessionRef session = endOfPassCalls_[i];  // held for the call
    session->endOfPassQueued_ = false;
    if (!call || session->GetOwner() != this) continue;  // left the server since it asked
    if (allocator_ != nullptr) allocator_->SetAllocationHasFailed(false);
    session->OnEndOfPass();
    CheckForOutOfMemory(session.GetItem());
  }
  for (uint32_t i = 0; i < count; ++i) (void)endOfPassCalls_.RemoveFirstItem();  // present: counted above
}

void ReflectServer::PrepareSession(AbstractReflectSession& session, uint64_t nowMicros) {
  session.inputBudget_ = 0;
  session.outputBudget_ = 0;
  if (session.GetOwner() != this || !session.gateway_) return;
  if (session.SocketDescriptor() >= 0 && !session.isConnecting_) {
    const PolicyHolder inputHolder{session.WantsInput() ? &session : nullptr, true};
    const PolicyHolder outputHolder{session.HasPendingOutput() ? &session : nullptr, false};
    session.inputBudget_ = CheckPolicy(session.inputPolicy_, inputHolder, nowMicros);
    session.outputBudget_ = CheckPolicy(session.outputPolicy_, outputHolder, nowMicros);
  }
}

uint32_t ReflectServer::CheckPolicy(const AbstractSessionIOPolicyRef& policy, PolicyHolder holder,
                                    uint64_t nowMicros) {
  if (!policy) return holder.session != nullptr ? kUnlimitedBudget : 0;
  if (!policy->inPassTable_) {
    // A policy that cannot be registered would never get its EndIO: move nothing this pass.
    if (passPolicies_.AppendItem(policy) != 0) return 0;
    policy->inPassTable_ = true;
  }
  if (holder.session == nullptr) return 0;
  if (!policy->hasBegun_) {
    policy->SetCycleStartTime(nowMicros);
    policy->BeginIO(nowMicros);
    policy->hasBegun_ = true;
  }
  return policy->OkayToTransfer(holder) ? kUnlimitedBudget : 0;
}

void ReflectServer::RegisterSession(AbstractReflectSession& session, uint64_t nowMicros, uint64_t& wakeUpMicros) {
  if (session.GetOwner() != this || session.isLameDuck_) {
    if (session.GetOwner() == this) ForgetSessionSocket(session);  // leaves at the end of this pass
    return;
  }
  int32_t socket = session.SocketDescriptor();
  // Output that appeared since the last pass is written now, without waiting to be told
  // that the socket can take it (it nearly always can). A socket already waiting to
  // become writable is left to the wait, and a policy's budget to its own step.
  const bool flushNow = socket >= 0 && !session.isConnecting_ && !session.outputPolicy_ &&
                        session.outputBudget_ > 0 && (session.registeredEvents_ & SocketEventSet::kWrite) == 0;
  if (flushNow) {
    if (allocator_ != nullptr) allocator_->SetAllocationHasFailed(false);
    // What the flush leaves is judged below, before the wait.
    session.judgingAfterFlush_ = true;
    const int32_t bytesWritten = FlushSession(session);
    session.judgingAfterFlush_ = false;
    if (bytesWritten < 0) {
      if (!DisconnectSession(&session) && doLogging_) {
        (void)WriteLogLine(kLogDebug, "Connection for %s was severed.\n", session.DescriptionText().Cstr());
      }
    } else {
      NoteWriteResult(session, bytesWritten);
    }
    CheckForOutOfMemory(&session);
    if (session.isLameDuck_) {
      ForgetSessionSocket(session);
      return;
    }
    socket = session.SocketDescriptor();
  }

  bool wantsRead = false;
  bool wantsWrite = false;
  session.bufferedInput_ = false;
  if (socket >= 0) {
    if (session.isConnecting_) {
      wantsWrite = true;  // writability reports both completion and failure of the connect
    } else {
      wantsRead = session.inputBudget_ > 0;
      // Input already read (a read pass that ran out of time) is not announced by the
      // socket: serve it in this pass, without waiting.
      session.bufferedInput_ = wantsRead && session.gateway_->HasBufferedInput();
      const DataIORef& dataIO = session.gateway_->GetDataIO();
      wantsWrite = (session.outputBudget_ > 0 && session.HasPendingOutput()) || (dataIO && dataIO->HasHeldOutput());
    }
  }
  if (wantsWrite) {
    if (session.lastOutputMicros_ == 0) session.lastOutputMicros_ = nowMicros;
    if (session.outputStallLimitMicros_ != NeverTime) {
      const uint64_t deadline = AddMicrosSaturating(session.lastOutputMicros_, session.outputStallLimitMicros_);
      if (deadline < wakeUpMicros) wakeUpMicros = deadline;
    }
  } else {
    session.lastOutputMicros_ = 0;  // output is not being watched
  }
  const uint32_t events = (wantsRead ? SocketEventSet::kRead : 0) | (wantsWrite ? SocketEventSet::kWrite : 0);
  WatchSessionSocket(session, socket, events);
  session.registeredConnecting_ = session.isConnecting_;

  // An idle reader is left alone until an event, a pulse or new output concerns it;
  // everything else is looked at again next pass.
  const bool idle = socket >= 0 ? (wantsRead && !wantsWrite && !session.isConnecting_) : true;
  if (session.bufferedInput_) {
    QueueSessionCheck(session, true);  // urgent: this pass must not wait
  } else if (!idle || session.inputPolicy_ || session.outputPolicy_) {
    QueueSessionCheck(session, false);
  }
}

void ReflectServer::WatchSessionSocket(AbstractReflectSession& session, int32_t socket, uint32_t events) {
  if (session.registeredSocket_ >= 0 && (session.registeredSocket_ != socket || events == 0)) {
    ForgetSessionSocket(session);
  }
  if (socket < 0 || events == 0) return;
  if (session.registeredSocket_ == socket && session.registeredEvents_ == events) return;
  if (WatchSocket(socket, events, session.eventTag_) != 0) {
    if (doLogging_) {
      (void)WriteLogLine(kLogError, "Couldn't wait on socket %i of %s: %s\n", static_cast<int>(socket),
                         session.DescriptionText().Cstr(), strerror(errno));
    }
    session.registeredSocket_ = -1;
    session.registeredEvents_ = 0;
    return;
  }
  session.registeredSocket_ = socket;
  session.registeredEvents_ = events;
}

void ReflectServer::ForgetSessionSocket(AbstractReflectSession& session) {
  if (session.registeredSocket_ >= 0) ForgetSocket(session.registeredSocket_, session.eventTag_);
  session.registeredSocket_ = -1;
  session.registeredEvents_ = 0;
}

int32_t ReflectServer::WatchSocket(int32_t socket, uint32_t events, uint64_t tag) {
  const bool known = socketTags_.ContainsKey(socket);
  if (eventSet_.Watch(socket, events, tag, known) != 0) return -1;
  if (socketTags_.PutValue(socket, tag) != 0) {
    eventSet_.Forget(socket);  // logged by the table; unknown registrations are not kept
    return -1;
  }
  return 0;
}

void ReflectServer::ForgetSocket(int32_t socket, uint64_t tag) {
  const uint64_t* owner = socketTags_.GetValuePointer(socket);
  // A socket number that now belongs to someone else stays registered for them.
  if (owner == nullptr || *owner != tag) return;
  eventSet_.Forget(socket);
  (void)socketTags_.RemoveEntry(socket);  // present: found above
}

void ReflectServer::DispatchReadyEvents() {
  bool signalReady = false;
  for (uint32_t i = 0; i < eventSet_.NumReady(); ++i) {
    const uint64_t tag = eventSet_.ReadyTag(i);
    if (tag == kSignalPipeTag) {
      signalReady = true;
    } else if ((tag & kFactoryTagBit) != 0) {
      const ReflectSessionFactoryRef* factory = factories_.GetValuePointer(static_cast<uint16_t>(tag));
      if (factory != nullptr && *factory) (*factory)->acceptReady_ = true;
    } else {
      AbstractReflectSession* const* session = sessionsByTag_.GetValuePointer(tag);
      if (session == nullptr) continue;  // left the server since it registered
      (*session)->readyEvents_ |= eventSet_.ReadyEvents(i);
      QueueServe(**session);
    }
  }
  if (signalReady && watchShutdownSignal_) OnShutdownSignal();
}

void ReflectServer::RunDueSessionPulses(uint64_t nowMicros) {
  PulseNode* next;
  while ((next = sessionPulses_.EarliestScheduledChild()) != nullptr && next->SubtreePulseTime() <= nowMicros) {
    // Only sessions are adopted into this node.
    const AbstractReflectSessionRef session(static_cast<AbstractReflectSession*>(next));  // a pulse may end it
    if (allocator_ != nullptr) allocator_->SetAllocationHasFailed(false);
    session->SetCycleStartTime(nowMicros);
    if (session->gateway_) session->gateway_->SetCycleStartTime(nowMicros);
    session->RunDuePulses(nowMicros);  // leaves the scheduled list until recomputed
    CheckForOutOfMemory(session.GetItem());
    QueueSessionCheck(*session, false);
    if (sessionPulses_.EarliestScheduledChild() == next) break;  // cannot happen; never spin
  }
}

int32_t ReflectServer::FlushSession(AbstractReflectSession& session) {
  session.flushPass_ = passNumber_;
  const AbstractMessageIOGatewayRef gateway = session.gateway_;
  if (!gateway) return 0;
  const DataIORef dataIO = gateway->GetDataIO();
  if (dataIO) dataIO->WriteHeldOutput();
  const int32_t bytesWritten = session.WriteToGateway(session.outputBudget_);
  if (bytesWritten > 0) NoteSessionTransfer(session);
  if (session.outputPolicy_ && bytesWritten >= 0) {
    session.outputPolicy_->BytesTransferred(PolicyHolder{&session, false}, static_cast<uint32_t>(bytesWritten));
  }
  return bytesWritten;
}

void ReflectServer::NoteWriteResult(AbstractReflectSession& session, int32_t bytesWritten) {
  if (session.lastOutputMicros_ != 0) {
    const uint64_t nowMicros = CurrentRunTimeMicros();
    if (bytesWritten == 0 && session.outputBudget_ != 0) {
      const uint64_t stalledMicros = nowMicros > session.lastOutputMicros_ ? nowMicros - session.lastOutputMicros_ : 0;
      if (stalledMicros > session.outputStallLimitMicros_) {
        if (doLogging_) {
          (void)WriteLogLine(kLogWarning,
                             "Connection for %s timed out (output stall, no data movement for %llu seconds).\n",
                             session.DescriptionText().Cstr(),
                             static_cast<unsigned long long>(session.outputStallLimitMicros_ / kMicrosPerSecond));
        }
        (void)DisconnectSession(&session);  // removed, or kept by the session's own choice
      }
    } else {
      session.lastOutputMicros_ = nowMicros;
    }
  }
  session.NoteOutputProgress();
}

void ReflectServer::ServeSession(const AbstractReflectSessionRef& sessionRef) {
  AbstractReflectSession& session = *sessionRef;
  if (session.GetOwner() != this) return;  // left the server during this pass
  if (allocator_ != nullptr) allocator_->SetAllocationHasFailed(false);

  const uint64_t nowMicros = CurrentRunTimeMicros();
  session.SetCycleStartTime(nowMicros);
  if (session.gateway_) session.gateway_->SetCycleStartTime(nowMicros);
  if (session.SubtreePulseTime() <= nowMicros) session.RunDuePulses(nowMicros);

  const int32_t socket = session.SocketDescriptor();
  if (socket >= 0) {
    // A pulse may have swapped the gateway or stream since the socket was registered.
    const uint32_t events = session.registeredSocket_ == socket ? session.readyEvents_ : 0;
    const bool wasPolledConnecting = session.registeredConnecting_ && session.isConnecting_;

    int32_t bytesRead = 0;
    const bool buffered = session.bufferedInput_ && session.gateway_ && session.gateway_->HasBufferedInput();
    session.bufferedInput_ = false;
    if ((session.registeredEvents_ & SocketEventSet::kRead) != 0 && (SocketEventSet::IsReadable(events) || buffered)) {
      // The budget may be passes old for an idle reader; ask again before reading.
      if (session.inputPolicy_ || session.WantsInput()) {
        bytesRead = session.ReadFromGateway(session, session.inputBudget_);
        if (bytesRead > 0) NoteSessionTransfer(session);
        if (session.inputPolicy_ && bytesRead >= 0) {
          session.inputPolicy_->BytesTransferred(PolicyHolder{&session, true}, static_cast<uint32_t>(bytesRead));
        }
      }
    }

    int32_t bytesWritten = 0;
    bool wrote = false;
    if ((session.registeredEvents_ & SocketEventSet::kWrite) != 0 && SocketEventSet::IsWritable(events)) {
      if (wasPolledConnecting) {
        if (FinishAsyncConnect(socket) == 0) {
          session.isConnecting_ = false;
          session.OnAsyncConnectCompleted();
        } else {
          bytesWritten = -1;
        }
      } else if (session.flushPass_ != passNumber_) {  // at most one write per pass
        bytesWritten = FlushSession(session);
        wrote = true;
      }
    }
    if (wasPolledConnecting && SocketEventSet::HasConnectFailed(events)) bytesWritten = -1;

    if (bytesRead < 0 || bytesWritten < 0) {
      const bool wasConnecting = session.isConnecting_;
      if (!DisconnectSession(&session) && doLogging_) {
        (void)WriteLogLine(kLogDebug, "Connection for %s %s.\n", session.DescriptionText().Cstr(),
                           wasConnecting ? "failed" : "was severed");
      }
    } else if (wrote || session.flushPass_ != passNumber_) {
      NoteWriteResult(session, bytesWritten);  // a flush earlier in this pass judged the stall itself
    }
  }
  CheckForOutOfMemory(&session);
  QueueSessionCheck(session, false);  // what it waits for may have changed
}

void ReflectServer::EndPolicyPass() {
  if (passPolicies_.IsEmpty()) return;
  uint64_t nowMicros = CurrentRunTimeMicros();
  for (uint32_t i = 0; i < passPolicies_.GetNumItems(); ++i) {
    AbstractSessionIOPolicy& policy = *passPolicies_[i];
    if (policy.hasBegun_) {
      policy.EndIO(nowMicros);
      policy.hasBegun_ = false;
    }
  }
  nowMicros = CurrentRunTimeMicros();
  for (uint32_t i = 0; i < passPolicies_.GetNumItems(); ++i) {
    AbstractSessionIOPolicy& policy = *passPolicies_[i];
    policy.inPassTable_ = false;
    if (policy.SubtreePulseTime() <= nowMicros) {
      policy.SetCycleStartTime(nowMicros);
      policy.RunDuePulses(nowMicros);
    }
  }
  passPolicies_.RemoveAllItems();
}

// ---------------------------------------------------------------------------------------
// Accepting and the shutdown signal.

void ReflectServer::AcceptWaitingConnections(const ReflectSessionFactoryRef& factory) {
  // Everything waiting in the backlog, up to a bound: a crowd connecting at once is taken
  // in a few passes instead of one per pass, and served sessions still get their turn.
  for (uint32_t i = 0; i < kMaxAcceptsPerPass; ++i) {
    if (factory->GetOwner() != this || factory->acceptSocket_ < 0) return;
    if (DoAccept(factory->port_, factory->acceptSocket_, factory) > 0) return;  // none left
  }
}

// 0 when a connection was taken (or refused), 1 when none was waiting, -1 on failure.
int32_t ReflectServer::DoAccept(uint16_t port, int32_t acceptSocket, const ReflectSessionFactoryRef& factory) {
  const int32_t socket = AcceptConnection(acceptSocket);
  if (socket < 0) {
    if (WouldBlockOrInterrupted(errno) || errno == ECONNABORTED) return 1;
    if (doLogging_) {
      (void)WriteLogLine(kLogError, "Accept() failed on port %u (socket %i)\n", static_cast<unsigned>(port),
                         static_cast<int>(acceptSocket));
    }
    return -1;
  }
  // The admission rule judges the real peer; the shown address has 127.0.0.1 replaced.
  // Log lines name the real peer, with its own port.
  const uint32_t peerIp = PeerIPAddress(socket, false);
  const uint16_t peerPort = PeerPortNumber(socket);
  if (peerIp == 0) {
    if (doLogging_) (void)WriteLogLine(kLogError, "Couldn't get peer IP address for new accept session!\n");
    CloseSocketDescriptor(socket);
    return -1;
  }
  uint32_t shownIp = peerIp;
  if (peerIp == kLoopbackIPAddress) {
    const uint32_t localIp = LocalhostAddressOverride() != 0 ? LocalhostAddressOverride() : LocalIPAddressAt(0);
    if (localIp != 0) shownIp = localIp;
  }
  const String addressText = FormatIPAddressString(shownIp);
  // A peer that is not an allowed client is worth a warning (rate-limited per address: a
  // scanner must not flood the log); the debug line is the same for both refusals.
  const bool allowed = factory->IsClientAllowed(peerIp);
  if (!allowed && doLogging_) (void)refusedPeers_.NoteRefused(peerIp, port, CurrentRunTimeMicros());
  AbstractReflectSessionRef session;
  if (allowed) session.SetItem(factory->CreateSession(addressText));
  if (!session) {
    if (doLogging_) {
      char peerText[16];
      FormatDottedIPAddress(peerIp, peerText);
      (void)WriteLogLine(kLogDebug, "Session creation denied for [%s] on port %u.\n", peerText,
                         static_cast<unsigned>(port));
    }
    CloseSocketDescriptor(socket);
    return 0;
  }
  session->acceptPort_ = port;
  session->peerAddress_ = peerIp;
  session->peerPort_ = peerPort;
  if (session->hostName_.Length() == 0) {
    const String* mapped = addressNames_.GetValuePointer(shownIp);
    session->hostName_ = mapped != nullptr ? *mapped : addressText;
  }
  return AddSessionWithSocket(session, socket) == 0 ? 0 : -1;  // the socket is the call's from here on
}

void ReflectServer::SetWatchShutdownSignal(bool watch) {
  watchShutdownSignal_ = watch;
  if (!watch && watchedSignalSocket_ >= 0) {
    ForgetSocket(watchedSignalSocket_, kSignalPipeTag);
    watchedSignalSocket_ = -1;
  }
}

void ReflectServer::OnShutdownSignal() {
  // Once: the request stays pending (the program's own loop may look at it afterwards),
  // and a pipe that stays readable must not end every later wait at once.
  SetWatchShutdownSignal(false);
  (void)WriteLogLine(kLogInfo, "SignalHandler:  Signal caught, shutting down server!\n");
  EndServer();
}

}  // namespace msgkit
