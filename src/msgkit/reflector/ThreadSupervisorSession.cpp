// ThreadSupervisorSession.cpp — the session inside a transceiver thread that executes the owner's commands.
#include "msgkit/reflector/ThreadSupervisorSession.h"

#include "msgkit/reflector/MessageTransceiverThread.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/SignalMessageIOGateway.h"
#include "msgkit/reflector/SocketHolder.h"
#include "msgkit/reflector/TransceiverConstants.h"
#include "msgkit/system/ProcessMutex.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

// A batch this full goes to the owner before the pass ends when the owner is taking
// results anyway: it starts on it while this thread reads on. An idle owner gets the
// results once a pass brings no more input, so a burst that arrives over several passes
// costs it one wake-up, unless they reach the larger limit, which bounds the Messages
// waiting unreleased in batches (and the delay under a steady flood).
constexpr uint32_t kHandOverResults = 64;
constexpr uint32_t kMaxHeldResults = 1024;

}  // namespace

ThreadSupervisorSession::~ThreadSupervisorSession() = default;

AbstractMessageIOGateway* ThreadSupervisorSession::CreateDefaultGateway() {
  SignalMessageIOGateway* gateway = NewObject<SignalMessageIOGateway>();
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

void ThreadSupervisorSession::AboutToDetachFromServer() {
  EndBurst();
  ProcessMutex& lock = internal::DrainTagLock();
  if (lock.Acquire() == 0) {
    for (auto it = drainTags_.MakeIterator(); it.HasMoreEntries();) {
      DrainTag* const* tag = it.NextKey();
      if (tag == nullptr) break;
      (*tag)->owner_ = nullptr;
    }
    drainTags_.Clear();
    (void)lock.Release();  // nothing to undo
  }
  StorageReflectSession::AboutToDetachFromServer();
}

bool ThreadSupervisorSession::OnConnectionClosed() {
  EndServer();
  return true;
}

void ThreadSupervisorSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg,
                                                         void* userData) {
  if (!msg) return;
  if (&from == this) {
    // The storage handler answering "its client": the signal gateway drops it.
    StorageReflectSession::MessageReceivedFromSession(from, msg, userData);
    return;
  }
  MessageRef result = msg;
  if (!IsReservedTransceiverCode(msg->what)) {
    // Not a fresh result but a Message other sessions may share: tag a copy.
    result = ObtainMessageCopyFromPool(*msg);
    if (!result) return;  // logged by the pool
  }
  if (result->AppendString(kTransceiverFieldSessionPath, from.SessionRootPath()) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  PostToOwner(result);
}

void ThreadSupervisorSession::PostReceivedMessage(AbstractReflectSession& from, const MessageRef& msg) {
  if (!msg || thread_ == nullptr) return;
  if (IsAttachedToServer() && thread_->CalledFromInternalThread()) {
    if (!openBatch_) {
      TransceiverResultBatchRef batch = thread_->ObtainResultBatch();
      const MessageRef carrier = batch ? WrapResultBatch(batch) : MessageRef();
      if (carrier && heldResults_.AppendItem(carrier) == 0) {
        openBatch_ = std::move(batch);
        if (heldResults_.GetNumItems() == 1) StartHolding();
      }
    }
    if (openBatch_ && openBatch_->AppendReceived(msg, from.SessionRootPath()) == 0) {
      heldSinceLastPulse_ = true;
      const uint32_t held = openBatch_->GetNumResults();
      if (held % kHandOverResults == 0 && (held >= kMaxHeldResults || thread_->IsOwnerTakingResults())) {
        HandOverResults();
      }
      return;
    }
    openBatch_.ReleaseItem();  // out of memory: a result of its own, behind the batch
  }
  MessageRef result = ObtainMessageFromPool(kTransceiverMessageReceived);
  if (!result) return;  // logged by the pool
  if (result->AppendMessage(kTransceiverFieldMessage, msg) != 0 ||
      result->AppendString(kTransceiverFieldSessionPath, from.SessionRootPath()) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  PostToOwner(result);
}

void ThreadSupervisorSession::MessageReceivedFromFactory(ReflectSessionFactory& from, const MessageRef& msg,
                                                         void*) {
  if (!msg) return;
  if (msg->AppendInt16(kTransceiverFieldPort, static_cast<int16_t>(from.GetPort())) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  PostToOwner(msg);
}

void ThreadSupervisorSession::PostToOwner(const MessageRef& msg) {
  if (thread_ == nullptr) return;
  // Another thread gets here only with a drain reply whose tag it let go last: the open
  // batch and the held results belong to the internal thread, so it posts directly.
  if (thread_->CalledFromInternalThread()) {
    openBatch_.ReleaseItem();  // what follows this result goes in a new batch
    if (IsAttachedToServer()) {
      if (heldResults_.AppendItem(msg) == 0) {
        heldSinceLastPulse_ = true;
        if (heldResults_.GetNumItems() == 1) StartHolding();
        return;
      }
      HandOverResults();  // out of memory: keep the order, post this one on its own
    } else if (heldResults_.HasItems() || inBurst_) {
      EndBurst();
    }
  }
  if (thread_->PostReplyToOwner(msg) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
}

void ThreadSupervisorSession::HandOverResults() {
  openBatch_.ReleaseItem();
  if (heldResults_.IsEmpty()) return;
  if (thread_ == nullptr) {
    heldResults_.RemoveAllItems();
    return;
  }
  thread_->PostResultsToOwner(heldResults_);
}

void ThreadSupervisorSession::StartHolding() {
  MarkPulseTimeStale();
  if (inBurst_ || thread_ == nullptr) return;
  inBurst_ = true;
  thread_->NoteHoldingResults(true);
}

void ThreadSupervisorSession::EndBurst() {
  HandOverResults();
  if (!inBurst_) return;
  inBurst_ = false;
  if (thread_ != nullptr) thread_->NoteHoldingResults(false);  // after the post: the owner finds them queued
}

uint64_t ThreadSupervisorSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  const uint64_t base = StorageReflectSession::NextPulseTime(nowMicros, previousResultMicros);
  return (heldResults_.HasItems() || inBurst_) && nowMicros < base ? nowMicros : base;
}

void ThreadSupervisorSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  StorageReflectSession::OnPulse(nowMicros, scheduledMicros);
  // Results held since the last pulse mean the peers are still sending: the next pass
  // (which does not wait while a burst lasts) reads on, and the first pass that brings
  // nothing new hands the rest of the burst over and ends it.
  if (!heldSinceLastPulse_) EndBurst();
  heldSinceLastPulse_ = false;
  MarkPulseTimeStale();
}

void ThreadSupervisorSession::MessageReceivedFromGateway(const MessageRef&, void*) {
  if (thread_ == nullptr) return;
  MessageRef command;
  for (;;) {
    command.ReleaseItem();  // the previous command (and its tags) goes here, on this thread
    const int32_t numLeft = thread_->WaitForOwnerMessage(command, 0);
    if (numLeft < 0) return;
    if (!command) {
      // The stop request; later commands wait for the next start.
      EndServer();
      return;
    }
    HandleOwnerCommand(command, static_cast<uint32_t>(numLeft));
  }
}

void ThreadSupervisorSession::HandleOwnerCommand(const MessageRef& msg, uint32_t) {
  if (!msg) return;
  switch (msg->what) {
    case kTransceiverSendMessage:
    case kTransceiverSetInputPolicy:
    case kTransceiverSetOutputPolicy:
    case kTransceiverEndSessions:
    case kTransceiverSetEncoding:
      ForwardToSessions(msg);
      break;
    case kTransceiverAddSession:
      AddSession(*msg);
      break;
    case kTransceiverListen:
      InstallFactory(*msg);
      break;
    case kTransceiverStopListening: {
      int16_t port = 0;
      if (msg->ReadInt16(kTransceiverFieldPort, port) == 0) {
        (void)UninstallAcceptFactory(static_cast<uint16_t>(port));  // -1: nothing listened there
      }
      break;
    }
    case kTransceiverSetRoutingPath: {
      String path;
      (void)msg->ReadString(kTransceiverFieldPath, path);  // absent: the empty path
      defaultRoutingPath_ = path;
      break;
    }
    case kTransceiverRequestDrain:
      RegisterDrainRequest(msg);
      break;
    default:
      if (IsReservedTransceiverCode(msg->what)) break;
      // As if the supervisor's own client had sent it; replies go to the discarding gateway.
      StorageReflectSession::MessageReceivedFromGateway(msg, nullptr);
      StorageReflectSession::AfterMessageReceivedFromGateway(msg, nullptr);
      break;
  }
}

void ThreadSupervisorSession::ForwardToSessions(const MessageRef& msg) {
  String path;
  if (msg->ReadString(kTransceiverFieldPath, path) != 0) path = defaultRoutingPath_;
  // -1 only for a pattern that is refused: then no session is selected.
  (void)SendToSessionsMatchingPath(msg, path, ConstQueryFilterRef(), false);
}

void ThreadSupervisorSession::AddSession(const Message& msg) {
  TagRef tag;
  if (msg.ReadTag(kTransceiverFieldSession, 0, tag) != 0) return;
  const AbstractReflectSessionRef session(tag);
  if (!session) {
    (void)WriteLogLine(kLogError, "ThreadSupervisorSession:  Couldn't get Session!\n");
    return;
  }
  int16_t port = 0;
  (void)msg.ReadInt16(kTransceiverFieldPort, port);  // absent: 0
  bool expand = false;
  (void)msg.ReadBool(kTransceiverFieldExpandLocalhost, expand);  // absent: false

  if (msg.HasField(kTransceiverFieldSocket)) {
    TagRef socketTag;
    SocketHolderRef holder;
    if (msg.ReadTag(kTransceiverFieldSocket, 0, socketTag) == 0) holder = SocketHolderRef(socketTag);
    if (!holder) {
      (void)WriteLogLine(kLogError, "ThreadSupervisorSession: Couldn't get SocketHolder!\n");
      return;
    }
    // The server takes the socket whatever happens: on failure it has closed it already.
    (void)AddSessionWithSocket(session, holder->ReleaseSocket());
    return;
  }

  uint32_t address = 0;
  int32_t addressField = 0;
  String host;
  if (msg.ReadInt32(kTransceiverFieldAddress, addressField) == 0) {
    address = static_cast<uint32_t>(addressField);
  } else if (msg.ReadString(kTransceiverFieldHost, host) == 0) {
    address = ResolveHostName(host.Cstr(), expand);
  } else {
    return;  // neither socket, address nor host name
  }
  ConnectOrReportFailure(session, address, static_cast<uint16_t>(port));
}

void ThreadSupervisorSession::ConnectOrReportFailure(const AbstractReflectSessionRef& session, uint32_t address,
                                                     uint16_t port) {
  if (address != 0 && AddNewConnectSession(session, address, port) == 0) return;
  const MessageRef failed = ObtainMessageFromPool(kTransceiverSessionDisconnected);
  if (failed) MessageReceivedFromSession(*session, failed, nullptr);
}

void ThreadSupervisorSession::InstallFactory(const Message& msg) {
  TagRef tag;
  if (msg.ReadTag(kTransceiverFieldFactory, 0, tag) != 0) return;
  const ReflectSessionFactoryRef factory(tag);
  if (!factory) {
    (void)WriteLogLine(kLogError, "ThreadSupervisorSession:  Couldn't get ReflectSessionFactory!\n");
    return;
  }
  int16_t port = 0;
  (void)msg.ReadInt16(kTransceiverFieldPort, port);  // absent: any free port
  (void)InstallAcceptFactory(static_cast<uint16_t>(port), factory);  // success shows as "mcr6"
}

void ThreadSupervisorSession::RegisterDrainRequest(const MessageRef& msg) {
  TagRef tag;
  if (msg->ReadTag(kTransceiverFieldDrainTag, 0, tag) != 0) return;
  DrainTagRef drainTag(tag);
  tag.ReleaseItem();
  if (!drainTag) return;

  ProcessMutex& lock = internal::DrainTagLock();
  if (lock.Acquire() != 0) return;
  const bool registered = drainTags_.PutValue(drainTag.GetItem(), true) == 0;
  if (registered) drainTag->owner_ = this;
  (void)lock.Release();  // nothing to undo
  if (!registered) return;

  ForwardToSessions(msg);
  String path;
  const MessageRef& reply = drainTag->GetReply();
  if (reply && !reply->HasField(kTransceiverFieldSessionPath) && msg->ReadString(kTransceiverFieldPath, path) == 0) {
    if (reply->AppendString(kTransceiverFieldSessionPath, path) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
  }
  // The command still holds the tag; the reply goes out when it and every worker let go.
}

void ThreadSupervisorSession::DrainTagReleased(DrainTag* tag) {
  // The caller holds the drain-tag lock.
  if (drainTags_.RemoveEntry(tag) != 0) return;  // not (or no longer) registered here
  const MessageRef& reply = tag->GetReply();
  if (reply) PostToOwner(reply);
}

}  // namespace msgkit
