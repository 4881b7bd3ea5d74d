// MessageTransceiverThread.cpp — runs a server loop on an internal thread and exchanges Messages with its owner.
#include "msgkit/reflector/MessageTransceiverThread.h"

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/SocketHolder.h"
#include "msgkit/reflector/ThreadSupervisorSession.h"
#include "msgkit/reflector/ThreadWorkerSession.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Queue.h"

#include <fcntl.h>
#include <poll.h>

#include <utility>

namespace msgkit {

MessageTransceiverThread::MessageTransceiverThread() = default;

MessageTransceiverThread::~MessageTransceiverThread() {
  // The internal thread uses this object until it ends: never let it outlive it.
  if (IsRunning()) StopThread(true);
  DiscardServer();
  // The batches queued for the owner go back to the pool before it goes.
  DiscardTakenResults();
  Queue<MessageRef> discarded;
  MessageRef item;
  if (Queue<MessageRef>* results = LockReplyQueue(); results != nullptr) {
    while (results->RemoveHeadItem(item) == 0) (void)discarded.AppendItem(std::move(item));  // on failure: released here
    (void)UnlockReplyQueue();  // nothing to undo
  }
}

// ---------------------------------------------------------------------------------------
// Server and lifecycle

int32_t MessageTransceiverThread::EnsureServerExists() {
  // A server whose loop has ended holds nothing any more: a stopped thread starts afresh.
  if (server_ != nullptr && serverHasRun_ && !IsRunning()) DiscardServer();
  if (server_ != nullptr) return 0;

  ReflectServer* server = MakeServer();
  if (server == nullptr) return -1;
  server->SetDoLogging(false);

  const int32_t threadSocket = ThreadWakeSocket();
  // The supervisor's stream gets its own descriptor for the internal end, so the Thread
  // keeps its end valid for wake-ups until the internal thread has been joined: the
  // supervisor closes its copy when the loop ends, before the last result is posted.
  const int32_t supervisorSocket = threadSocket >= 0 ? fcntl(threadSocket, F_DUPFD_CLOEXEC, 0) : -1;
  if (supervisorSocket < 0) {
    CloseWakeSockets();
    delete server;
    return -1;
  }

  ThreadSupervisorSession* supervisor = MakeSupervisorSession();
  if (supervisor == nullptr) {
    CloseSocketDescriptor(supervisorSocket);
    CloseWakeSockets();
    delete server;
    return -1;
  }
  supervisor->SetThread(this);
  supervisor->SetDefaultRoutingPath(defaultRoutingPath_);
  const AbstractReflectSessionRef supervisorRef(supervisor);
  if (server->AddSessionWithSocket(supervisorRef, supervisorSocket) != 0) {  // closed the socket on failure
    server->Cleanup();
    delete server;
    CloseWakeSockets();
    return -1;
  }
  server_ = server;
  serverHasRun_ = false;
  // Without it (out of descriptors) nothing waits on the server's readiness.
  serverEvents_.Reset(server->DuplicateEventSetDescriptor());
  return 0;
}

void MessageTransceiverThread::DiscardServer() {
  serverEvents_.Reset();
  if (server_ == nullptr) return;
  server_->Cleanup();
  delete server_;
  server_ = nullptr;
  serverHasRun_ = false;
}

int32_t MessageTransceiverThread::StartThread() {
  if (IsRunning()) return -1;
  if (EnsureServerExists() != 0) return -1;
  serverHasRun_ = true;
  return Thread::StartThread();
}

void MessageTransceiverThread::RunServer() {
  if (server_ != nullptr) {
    (void)server_->RunEventLoop();  // -1 for a fatal poll error: the loop is over either way
    server_->Cleanup();
  }
  const MessageRef exited = ObtainMessageFromPool(kTransceiverServerExited);
  if (exited && PostReplyToOwner(exited) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
}

void MessageTransceiverThread::Reset() {
  StopThread(true);
  DiscardServer();
  // The supervisor that read the internal end is gone; the next server gets a new pair.
  CloseWakeSockets();

  // Out of the queues under their locks, released outside them: releasing a command may
  // close its socket or run a drain tag's destructor.
  Queue<MessageRef> discarded;
  MessageRef item;
  DiscardTakenResults();
  if (Queue<MessageRef>* commands = LockMessageQueue(); commands != nullptr) {
    while (commands->RemoveHeadItem(item) == 0) (void)discarded.AppendItem(std::move(item));  // on failure: released here
    (void)UnlockMessageQueue();  // nothing to undo
  }
  discarded.RemoveAllItems();
  if (Queue<MessageRef>* results = LockReplyQueue(); results != nullptr) {
    while (results->RemoveHeadItem(item) == 0) (void)discarded.AppendItem(std::move(item));
    (void)UnlockReplyQueue();  // nothing to undo
  }
  discarded.RemoveAllItems();
}

bool MessageTransceiverThread::HasUnservedEvents() const {
  if (!serverEvents_.IsValid()) return false;
  pollfd entry = {serverEvents_.Get(), POLLIN, 0};
  if (poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0) return true;
  // Asked after the poll: input the loop read after it was polled is in that pass now.
  return server_ != nullptr && server_->IsServingReadyEvents();
}

void MessageTransceiverThread::PostResultsToOwner(Queue<MessageRef>& results) {
  bool wasEmpty = false;
  if (Queue<MessageRef>* replies = LockReplyQueue(); replies != nullptr) {
    wasEmpty = replies->IsEmpty();
    if (replies->EnsureCapacity(replies->GetNumItems() + results.GetNumItems()) == 0) {
      MessageRef item;
      while (results.RemoveHeadItem(item) == 0) (void)replies->AppendItem(std::move(item));  // room made
    } else {
      MSGKIT_WARN_OUT_OF_MEMORY;
    }
    (void)UnlockReplyQueue();  // the results are in
  }
  results.RemoveAllItems();  // what could not be queued is lost, as a failed post would be
  if (wasEmpty) WakeOwner();
}

// ---------------------------------------------------------------------------------------
// Hooks

ThreadSupervisorSession* MessageTransceiverThread::MakeSupervisorSession() {
  ThreadSupervisorSession* session = NewObject<ThreadSupervisorSession>();
  if (session == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return session;
}

ThreadWorkerSession* MessageTransceiverThread::MakeWorkerSession() {
  ThreadWorkerSession* session = NewObject<ThreadWorkerSession>();
  if (session == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return session;
}

ThreadWorkerSessionFactory* MessageTransceiverThread::MakeWorkerSessionFactory() {
  ThreadWorkerSessionFactory* factory = NewObject<ThreadWorkerSessionFactory>();
  if (factory == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return factory;
}

ReflectServer* MessageTransceiverThread::MakeServer() { return NewObject<ReflectServer>(); }

// ---------------------------------------------------------------------------------------
// Owner operations

MessageRef MessageTransceiverThread::MakeCommand(uint32_t what, const char* path) {
  MessageRef command = ObtainMessageFromPool(what);
  if (!command) return MessageRef();  // logged by the pool
  if (path != nullptr && command->AppendString(kTransceiverFieldPath, String(path)) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return MessageRef();
  }
  return command;
}

AbstractReflectSessionRef MessageTransceiverThread::SessionOrDefault(const AbstractReflectSessionRef& session) {
  if (session) return session;
  return AbstractReflectSessionRef(MakeWorkerSession());
}

int32_t MessageTransceiverThread::SendMessageToSessions(const MessageRef& msg, const char* path) {
  if (!msg) return -1;
  const MessageRef command = MakeCommand(kTransceiverSendMessage, path);
  if (!command) return -1;
  if (command->AppendMessage(kTransceiverFieldMessage, msg) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return PostToThread(command);
}

int32_t MessageTransceiverThread::AttachSocketSession(int32_t socket, const AbstractReflectSessionRef& session) {
  // From here on the socket is this call's: every failure closes it (the holder does).
  const SocketHolderRef holder(NewObject<SocketHolder>(socket));
  if (!holder) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    CloseSocketDescriptor(socket);
    return -1;
  }
  if (EnsureServerExists() != 0) return -1;
  const AbstractReflectSessionRef chosen = SessionOrDefault(session);
  if (!chosen) return -1;
  if (!IsRunning()) return server_->AddSessionWithSocket(chosen, holder->ReleaseSocket());

  const MessageRef command = MakeCommand(kTransceiverAddSession, nullptr);
  if (!command) return -1;
  if (command->AppendTag(kTransceiverFieldSession, chosen) != 0 ||
      command->AppendTag(kTransceiverFieldSocket, holder) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return PostToThread(command);
}

int32_t MessageTransceiverThread::ConnectByHostName(const char* hostName, uint16_t port,
                                                    const AbstractReflectSessionRef& session, bool expandLocalhost) {
  if (EnsureServerExists() != 0) return -1;
  const AbstractReflectSessionRef chosen = SessionOrDefault(session);
  if (!chosen) return -1;
  if (!IsRunning()) {
    const uint32_t address = ResolveHostName(hostName, expandLocalhost);
    if (address == 0) return -1;
    return server_->AddNewConnectSession(chosen, address, port);
  }

  const MessageRef command = MakeCommand(kTransceiverAddSession, nullptr);
  if (!command) return -1;
  if (command->AppendTag(kTransceiverFieldSession, chosen) != 0 ||
      command->AppendString(kTransceiverFieldHost, String(hostName)) != 0 ||
      (port != 0 && command->AppendInt16(kTransceiverFieldPort, static_cast<int16_t>(port)) != 0) ||
      (expandLocalhost && command->AppendBool(kTransceiverFieldExpandLocalhost, true) != 0)) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return PostToThread(command);
}

int32_t MessageTransceiverThread::ConnectByAddress(uint32_t ip, uint16_t port, const AbstractReflectSessionRef& session) {
  if (EnsureServerExists() != 0) return -1;
  const AbstractReflectSessionRef chosen = SessionOrDefault(session);
  if (!chosen) return -1;
  if (!IsRunning()) return server_->AddNewConnectSession(chosen, ip, port);

  const MessageRef command = MakeCommand(kTransceiverAddSession, nullptr);
  if (!command) return -1;
  if (command->AppendTag(kTransceiverFieldSession, chosen) != 0 ||
      (ip != 0 && command->AppendInt32(kTransceiverFieldAddress, static_cast<int32_t>(ip)) != 0) ||
      (port != 0 && command->AppendInt16(kTransceiverFieldPort, static_cast<int16_t>(port)) != 0)) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return PostToThread(command);
}

int32_t MessageTransceiverThread::ListenOnPort(uint16_t port, const ReflectSessionFactoryRef& factory) {
  if (EnsureServerExists() != 0) return -1;
  const ReflectSessionFactoryRef chosen = factory ? factory : ReflectSessionFactoryRef(MakeWorkerSessionFactory());
  if (!chosen) return -1;
  if (!IsRunning()) return server_->InstallAcceptFactory(port, chosen);

  const MessageRef command = MakeCommand(kTransceiverListen, nullptr);
  if (!command) return -1;
  if (command->AppendTag(kTransceiverFieldFactory, chosen) != 0 ||
      command->AppendInt16(kTransceiverFieldPort, static_cast<int16_t>(port)) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return PostToThread(command);
}

int32_t MessageTransceiverThread::StopListeningOnPort(uint16_t port) {
  if (server_ == nullptr) return 0;
  if (!IsRunning()) return server_->UninstallAcceptFactory(port);
  const MessageRef command = MakeCommand(kTransceiverStopListening, nullptr);
  if (!command) return -1;
  if (command->AppendInt16(kTransceiverFieldPort, static_cast<int16_t>(port)) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return PostToThread(command);
}

int32_t MessageTransceiverThread::SetDefaultRoutingPath(const String& path) {
  if (path == defaultRoutingPath_) return 0;
  if (IsRunning()) {
    const MessageRef command = MakeCommand(kTransceiverSetRoutingPath, path.Cstr());
    if (!command || PostToThread(command) != 0) return -1;
  }
  defaultRoutingPath_ = path;
  return 0;
}

int32_t MessageTransceiverThread::RequestDrainedReply(const MessageRef& reply, const char* path,
                                                      const DrainTagRef& tag) {
  const MessageRef drained = ObtainMessageFromPool(kTransceiverOutputDrained);
  if (!drained) return -1;
  if (reply && drained->AppendMessage(kTransceiverFieldMessage, reply) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  DrainTagRef drainTag = tag;
  if (!drainTag) {
    drainTag.SetItem(NewObject<DrainTag>());
    if (!drainTag) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
  }
  drainTag->SetReply(drained);
  MessageRef command = MakeCommand(kTransceiverRequestDrain, path);
  if (!command || command->AppendTag(kTransceiverFieldDrainTag, drainTag) != 0) {
    if (command) MSGKIT_WARN_OUT_OF_MEMORY;
    if (tag) tag->SetReply(MessageRef());
    return -1;
  }
  // The internal thread takes this side's last references to a tag made here, so the tag
  // goes there, where the reply queues behind the results that thread still holds.
  drainTag.ReleaseItem();
  if (HandToThread(std::move(command)) == 0) return 0;
  MSGKIT_WARN_OUT_OF_MEMORY;
  if (tag) tag->SetReply(MessageRef());
  return -1;
}

int32_t MessageTransceiverThread::PostPolicy(uint32_t what, const AbstractSessionIOPolicyRef& policy, const char* path) {
  const MessageRef command = MakeCommand(what, path);
  if (!command) return -1;
  if (policy && command->AppendTag(kTransceiverFieldPolicy, policy) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return PostToThread(command);
}

int32_t MessageTransceiverThread::SetSessionInputPolicy(const AbstractSessionIOPolicyRef& policy, const char* path) {
  return PostPolicy(kTransceiverSetInputPolicy, policy, path);
}

int32_t MessageTransceiverThread::SetSessionOutputPolicy(const AbstractSessionIOPolicyRef& policy, const char* path) {
  return PostPolicy(kTransceiverSetOutputPolicy, policy, path);
}

int32_t MessageTransceiverThread::EndSessions(const char* path) {
  const MessageRef command = MakeCommand(kTransceiverEndSessions, path);
  return command ? PostToThread(command) : -1;
}

int32_t MessageTransceiverThread::SetSessionEncoding(uint32_t encoding, const char* path) {
  const MessageRef command = MakeCommand(kTransceiverSetEncoding, path);
  if (!command) return -1;
  if (command->AppendInt32(kTransceiverFieldEncoding, static_cast<int32_t>(encoding)) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return PostToThread(command);
}

int32_t MessageTransceiverThread::TakeNextResult(uint32_t& outCode, MessageRef* outMessage, String* outPath,
                                                 uint16_t* outPort) {
  if (outMessage != nullptr) outMessage->ReleaseItem();
  if (outPath != nullptr) *outPath = String();
  if (outPort != nullptr) *outPort = 0;
  TransceiverResultHolder holder;
  int32_t numLeft = 0;
  const TransceiverResult* result = TakeNextResultRecord(holder, &numLeft);
  if (result == nullptr) return -1;
  outCode = result->code;
  if (outMessage != nullptr) *outMessage = result->message;
  if (outPath != nullptr) *outPath = result->sessionPath;
  if (outPort != nullptr) *outPort = result->port;
  return numLeft;
}

const TransceiverResult* MessageTransceiverThread::TakeNextResultRecord(TransceiverResultHolder& holder,
                                                                        int32_t* outNumLeft) {
  for (;;) {
    if (takenBatch_ && takenIndex_ < takenBatch_->GetNumResults()) {
      const TransceiverResult* result = &takenBatch_->GetResult(takenIndex_++);
      --takenLeft_;
      holder.single.message.ReleaseItem();
      // Set only when the batch changes: one count per batch, not per result.
      if (holder.batch.GetItem() != takenBatch_.GetItem()) holder.batch = takenBatch_;
      if (takenIndex_ == takenBatch_->GetNumResults()) takenBatch_.ReleaseItem();  // the holder keeps it
      if (outNumLeft != nullptr) *outNumLeft = static_cast<int32_t>(takenLeft_);
      return result;
    }
    takenBatch_.ReleaseItem();
    if (takenResults_.IsEmpty() && TakeWaitingResults() != 0) return nullptr;

    MessageRef item;
    (void)takenResults_.RemoveHeadItem(item);  // not empty
    if (TransceiverResultBatchRef batch = UnwrapResultBatch(item)) {
      takenBatch_ = std::move(batch);
      takenIndex_ = 0;
      continue;
    }
    --takenLeft_;
    holder.batch.ReleaseItem();
    TransceiverResult& single = holder.single;
    single.code = item ? item->what : 0;
    single.port = 0;
    single.message.ReleaseItem();
    (void)single.sessionPath.AssignChars("", 0);  // emptying cannot fail
    if (item) {
      (void)item->ReadMessage(kTransceiverFieldMessage, single.message);       // absent: stays empty
      (void)item->ReadString(kTransceiverFieldSessionPath, single.sessionPath);  // absent: stays empty
      int16_t port = 0;
      if (item->ReadInt16(kTransceiverFieldPort, port) == 0) single.port = static_cast<uint16_t>(port);
    }
    if (outNumLeft != nullptr) *outNumLeft = static_cast<int32_t>(takenLeft_);
    return &single;
  }
}

int32_t MessageTransceiverThread::TakeWaitingResults() {
  // Everything waiting, under one lock: the rest of this drain takes them lock-free.
  Queue<MessageRef>* results = LockReplyQueue();
  if (results == nullptr) return -1;
  MessageRef item;
  if (results->RemoveHeadItem(item) != 0) {
    (void)UnlockReplyQueue();  // nothing taken
    return -1;
  }
  (void)takenResults_.AppendItem(std::move(item));  // empty before: cannot need more room
  if (takenResults_.EnsureCapacity(results->GetNumItems() + 1) == 0) {
    while (results->RemoveHeadItem(item) == 0) (void)takenResults_.AppendItem(std::move(item));  // room made
  }  // else out of memory: the rest is taken one by one
  (void)UnlockReplyQueue();  // the results are out of the queue
  takenLeft_ = 0;
  for (uint32_t i = 0; i < takenResults_.GetNumItems(); ++i) {
    const TransceiverResultBatchRef batch = UnwrapResultBatch(takenResults_[i]);
    takenLeft_ += batch ? batch->GetNumResults() : 1;
  }
  return 0;
}

void MessageTransceiverThread::DiscardTakenResults() {
  takenResults_.RemoveAllItems();
  takenBatch_.ReleaseItem();
  takenIndex_ = 0;
  takenLeft_ = 0;
}

TransceiverResultBatchRef MessageTransceiverThread::ObtainResultBatch() {
  return TransceiverResultBatchRef(batchPool_.ObtainObject());
}

}  // namespace msgkit
