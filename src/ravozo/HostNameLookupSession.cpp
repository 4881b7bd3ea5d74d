// HostNameLookupSession.cpp — host names given by clients, resolved on a worker thread and answered on the loop.
#include "ravozo/HostNameLookupSession.h"

#include "msgkit/reflector/SignalMessageIOGateway.h"
#include "msgkit/system/Thread.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <atomic>

namespace msgkit {

namespace {

constexpr uint32_t kLookupCode = MakeTypeCode("hnl0");
constexpr uint32_t kLookupAnswerCode = MakeTypeCode("hnl1");
constexpr const char* kLookupIdField = "id";
constexpr const char* kLookupHostField = "host";
constexpr const char* kLookupAddressField = "ip";

uint32_t ResolveWithSystem(const char* hostName) { return ResolveHostName(hostName); }

std::atomic<HostNameLookupFunction> lookupFunction{nullptr};

}  // namespace

void SetHostNameLookupFunction(HostNameLookupFunction lookup) { lookupFunction.store(lookup); }

/// The thread behind a HostNameLookupSession: takes "hnl0" lookups in order, resolves
/// each with the blocking lookup function and posts an "hnl1" answer. Once told to stop
/// it skips what is still queued, so leaving the server waits for one lookup at most.
class HostNameLookupWorker final : public Thread {
 public:
  explicit HostNameLookupWorker(HostNameLookupFunction lookup) : lookup_(lookup) {}

  void BeginStopping() { stopping_.store(true); }
  /// Moves every answer posted so far into `out`; -1 when the queue cannot be locked.
  [[nodiscard]] int32_t TakeAnswers(Queue<MessageRef>& out) {
    Queue<MessageRef>* answers = LockReplyQueue();
    if (answers == nullptr) return -1;
    int32_t result = 0;
    MessageRef answer;
    while (result == 0 && answers->RemoveHeadItem(answer) == 0) result = out.AppendItem(answer);
    return UnlockReplyQueue() == 0 ? result : -1;
  }

 protected:
  int32_t HandleOwnerMessage(const MessageRef& message, uint32_t numLeft) override {
    (void)numLeft;
    if (!message) return -1;  // the stop request
    if (stopping_.load()) return 0;
    int32_t id = 0;
    const char* host = nullptr;
    if (message->ReadInt32(kLookupIdField, 0, id) != 0 || message->ReadStringPointer(kLookupHostField, 0, host) != 0) {
      return 0;  // the session only posts complete lookups
    }
    const uint32_t address = lookup_(host);
    const MessageRef answer = ObtainMessageFromPool(kLookupAnswerCode);
    if (!answer || answer->AppendInt32(kLookupIdField, id) != 0 ||
        answer->AppendInt32(kLookupAddressField, int32_t(address)) != 0 || PostReplyToOwner(answer) != 0) {
      // The waiting request is then never answered; it stays counted until the session goes.
      MSGKIT_WARN_OUT_OF_MEMORY;
    }
    return 0;
  }

 private:
  HostNameLookupFunction lookup_;
  std::atomic<bool> stopping_{false};
};

HostNameLookupSession::HostNameLookupSession(HostNameLookupFunction lookup)
    : worker_(NewObject<HostNameLookupWorker>(lookup != nullptr ? lookup : &ResolveWithSystem)) {}

HostNameLookupSession::~HostNameLookupSession() {
  if (worker_) worker_->StopThread(true);  // normally done on detaching already
}

HostNameLookupSession* HostNameLookupSession::FindOrAdd(ServerComponent& component) {
  SessionTable::Iterator it = component.GetSessions();
  for (AbstractReflectSessionRef* next = it.NextValue(); next != nullptr; next = it.NextValue()) {
    if (auto* found = dynamic_cast<HostNameLookupSession*>(next->GetItem())) return found;
  }
  auto* made = NewObject<HostNameLookupSession>(lookupFunction.load());
  const AbstractReflectSessionRef session(made);
  if (made == nullptr || !made->worker_) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  const int32_t socket = made->TakeWakeSocket();
  if (socket < 0) return nullptr;
  if (component.AddSessionWithSocket(session, socket) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't add the host name lookup session.\n");
    return nullptr;
  }
  return made;
}

int32_t HostNameLookupSession::TakeWakeSocket() {
  const int32_t socket = worker_->OwnerWakeSocket();
  if (socket < 0) {
    (void)WriteLogLine(kLogError, "Host name lookups: no wake socket for the worker.\n");
    return -1;
  }
  // The server's data I/O owns and closes it from now on.
  worker_->SetCloseOwnerSocket(false);
  return socket;
}

int32_t HostNameLookupSession::OnAttachedToServer() {
  if (AbstractReflectSession::OnAttachedToServer() != 0) return -1;
  if (worker_->StartThread() != 0) return -1;  // logged by the thread
  return 0;
}

void HostNameLookupSession::AboutToDetachFromServer() {
  worker_->BeginStopping();
  // Waits for a lookup already under way; the resolver's own time-outs bound it.
  worker_->StopThread(true);
  pending_.Clear();
  AbstractReflectSession::AboutToDetachFromServer();
}

AbstractMessageIOGateway* HostNameLookupSession::CreateDefaultGateway() {
  auto* gateway = NewObject<SignalMessageIOGateway>();
  if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return gateway;
}

int32_t HostNameLookupSession::StartLookup(const MessageRef& request, AnswerHandler handler) {
  const char* host = nullptr;
  if (!request || handler == nullptr || request->ReadStringPointer(kLookupHostField, 0, host) != 0) return -1;
  const String name(host);
  if (name.Length() == 0 || name.Length() > kMaxHostNameChars) {
    (void)WriteLogLine(kLogError, "Refusing to look up a host name of %u characters (at most %u).\n",
                       unsigned(name.Length()), unsigned(kMaxHostNameChars));
    return -1;
  }
  if (pending_.GetNumItems() >= kMaxPendingLookups) {
    (void)WriteLogLine(kLogError, "Refusing to look up [%s]: %u lookups are waiting already.\n",
                       EscapeLogText(name).Cstr(), unsigned(kMaxPendingLookups));
    return -1;
  }
  const uint32_t id = nextLookupId_++;
  const MessageRef lookup = ObtainMessageFromPool(kLookupCode);
  if (!lookup || lookup->AppendInt32(kLookupIdField, int32_t(id)) != 0 ||
      lookup->AppendString(kLookupHostField, name) != 0 || pending_.PutValue(id, Pending{request, handler}) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  if (worker_->PostToThread(lookup) != 0) {
    (void)pending_.RemoveEntry(id);
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return 0;
}

void HostNameLookupSession::MessageReceivedFromGateway(const MessageRef& msg, void* userData) {
  (void)msg;  // only a wake-up: the answers wait in the worker's queue
  (void)userData;
  Queue<MessageRef> answers;
  if (worker_->TakeAnswers(answers) != 0) return;
  for (uint32_t i = 0; i < answers.GetNumItems(); ++i) {
    int32_t id = 0;
    int32_t address = 0;
    if (answers[i]->ReadInt32(kLookupIdField, 0, id) != 0 ||
        answers[i]->ReadInt32(kLookupAddressField, 0, address) != 0) {
      continue;
    }
    Pending done;
    if (pending_.RemoveEntry(uint32_t(id), &done) != 0) continue;  // dropped meanwhile
    done.handler(*this, *done.request, uint32_t(address));
  }
}

}  // namespace msgkit
