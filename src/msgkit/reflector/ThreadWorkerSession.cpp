// ThreadWorkerSession.cpp — one connection of a transceiver thread, reporting its events to the owner; and its factory.
#include "msgkit/reflector/ThreadWorkerSession.h"

#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ThreadSupervisorSession.h"
#include "msgkit/reflector/TransceiverConstants.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

// ---------------------------------------------------------------------------------------
// Session

int32_t ThreadWorkerSession::OnAttachedToServer() {
  if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
  if (accepted_) {
    accepted_ = false;
    SendResultToOwner(kTransceiverSessionAccepted);
  }
  SendResultToOwner(kTransceiverSessionAttached);
  return 0;
}

void ThreadWorkerSession::AboutToDetachFromServer() {
  SendResultToOwner(kTransceiverSessionDetached);
  DropDrainTags();
  supervisor_.ReleaseItem();
  StorageReflectSession::AboutToDetachFromServer();
}

bool ThreadWorkerSession::OnConnectionClosed() {
  SendResultToOwner(kTransceiverSessionDisconnected);
  DropDrainTags();
  return true;
}

void ThreadWorkerSession::OnAsyncConnectCompleted() {
  StorageReflectSession::OnAsyncConnectCompleted();
  SendResultToOwner(kTransceiverSessionConnected);
}

int32_t ThreadWorkerSession::WriteToGateway(uint32_t maxBytes) {
  const int32_t result = StorageReflectSession::WriteToGateway(maxBytes);
  // A failed write is left to the disconnect that follows, which drops the tags after
  // reporting "mcr4": the owner hears of the loss before the drain reply.
  if (result >= 0 && drainTags_.HasItems()) {
    const AbstractMessageIOGatewayRef& gateway = GetGateway();
    if (!gateway || !gateway->HasPendingOutput()) DropDrainTags();
  }
  return result;
}

void ThreadWorkerSession::MessageReceivedFromGateway(const MessageRef& msg, void* userData) {
  if (!msg) return;
  // The other sessions ignore results: the busiest one goes straight to the supervisor.
  ThreadSupervisorSession* supervisor = Supervisor();
  if (supervisor == nullptr) {
    SendResultToOwner(kTransceiverMessageReceived, msg, userData);
    return;
  }
  supervisor->PostReceivedMessage(*this, msg);
}

ThreadSupervisorSession* ThreadWorkerSession::Supervisor() {
  if (!IsAttachedToServer()) return nullptr;
  if (supervisor_ && supervisor_->IsAttachedToServer()) return static_cast<ThreadSupervisorSession*>(supervisor_.GetItem());
  supervisor_.ReleaseItem();
  const ReflectServer* server = GetOwner();
  if (server == nullptr) return nullptr;
  SessionTable::Iterator it = server->GetSessions();
  AbstractReflectSessionRef* next;
  while ((next = it.NextValue()) != nullptr) {
    if (dynamic_cast<ThreadSupervisorSession*>(next->GetItem()) != nullptr) {
      supervisor_ = *next;
      break;
    }
  }
  return static_cast<ThreadSupervisorSession*>(supervisor_.GetItem());
}

void ThreadWorkerSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg,
                                                     void* userData) {
  if (!msg) return;
  switch (msg->what) {
    case kTransceiverSendMessage: {
      MessageRef payload;
      // A full or failed queue drops the Message for this client only.
      if (msg->ReadMessage(kTransceiverFieldMessage, payload) == 0 && payload) (void)AddOutgoingMessage(payload);
      return;
    }
    case kTransceiverRequestDrain: {
      TagRef tag;
      if (msg->ReadTag(kTransceiverFieldDrainTag, 0, tag) != 0) return;
      const DrainTagRef drainTag(tag);
      if (!drainTag) return;
      const MessageRef& reply = drainTag->GetReply();
      // Out of memory leaves this session out of the list; the drain itself still works.
      if (reply) (void)reply->AppendString(kTransceiverFieldSessionPath, SessionRootPath());
      const AbstractMessageIOGatewayRef& gateway = GetGateway();
      if (gateway && gateway->HasPendingOutput()) {
        // If the queue cannot grow the tag is not held: the reply comes early, never late.
        (void)drainTags_.AppendItem(drainTag);
      }
      return;
    }
    case kTransceiverSetInputPolicy:
    case kTransceiverSetOutputPolicy: {
      TagRef tag;
      AbstractSessionIOPolicyRef policy;
      if (msg->ReadTag(kTransceiverFieldPolicy, 0, tag) == 0) policy = AbstractSessionIOPolicyRef(tag);
      if (msg->what == kTransceiverSetInputPolicy) {
        InstallInputPolicy(policy);
      } else {
        InstallOutputPolicy(policy);
      }
      return;
    }
    case kTransceiverEndSessions:
      EndSession();
      return;
    case kTransceiverSetEncoding: {
      int32_t encoding = 0;
      if (msg->ReadInt32(kTransceiverFieldEncoding, encoding) != 0) return;
      const uint32_t code = static_cast<uint32_t>(encoding);
      if (code < MessageIOGateway::kEncodingPlain || code > MessageIOGateway::kEncodingZlibLast) return;
      MessageIOGateway* gateway = dynamic_cast<MessageIOGateway*>(GetGateway().GetItem());
      if (gateway != nullptr) gateway->SetOutgoingEncoding(code);
      return;
    }
    default:
      if (IsReservedTransceiverCode(msg->what)) return;  // other workers' results, unknown commands
      StorageReflectSession::MessageReceivedFromSession(from, msg, userData);
      return;
  }
}

void ThreadWorkerSession::SendResultToOwner(uint32_t what, const MessageRef& payload, void* userData) {
  if (!IsAttachedToServer()) return;
  MessageRef result = ObtainMessageFromPool(what);
  if (!result) return;  // logged by the pool
  if (payload && result->AppendMessage(kTransceiverFieldMessage, payload) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  SendToAllSessions(result, userData, true);
}

void ThreadWorkerSession::DropDrainTags() {
  DrainTagRef tag;
  while (drainTags_.RemoveHeadItem(tag) == 0) tag.ReleaseItem();  // oldest first
}

// ---------------------------------------------------------------------------------------
// Factory

int32_t ThreadWorkerSessionFactory::OnAttachedToServer() {
  if (StorageReflectSessionFactory::OnAttachedToServer() != 0) return -1;
  SendResultToOwner(kTransceiverFactoryAttached);
  return 0;
}

void ThreadWorkerSessionFactory::AboutToDetachFromServer() {
  SendResultToOwner(kTransceiverFactoryDetached);
  StorageReflectSessionFactory::AboutToDetachFromServer();
}

AbstractReflectSession* ThreadWorkerSessionFactory::CreateSession(const String&) {
  ThreadWorkerSession* session = CreateWorkerSession();
  if (session == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  if (ConfigureSession(*session) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    const ThreadWorkerSessionRef release(session);  // never seen by the server: goes with this handle
    return nullptr;
  }
  session->SetAccepted(true);
  return session;
}

ThreadWorkerSession* ThreadWorkerSessionFactory::CreateWorkerSession() {
  ThreadWorkerSession* session = NewObject<ThreadWorkerSession>();
  if (session == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return session;
}

void ThreadWorkerSessionFactory::SendResultToOwner(uint32_t what) {
  if (!IsAttachedToServer()) return;
  const MessageRef result = ObtainMessageFromPool(what);
  if (result) SendToAllSessions(result, nullptr);
}

}  // namespace msgkit
