// AbstractReflectSession.cpp — base of every session: one TCP connection inside a ReflectServer.
#include "msgkit/reflector/AbstractReflectSession.h"

#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/system/ProcessMutex.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <cinttypes>
#include <cstdio>

namespace msgkit {

namespace {
constexpr uint32_t kNoBudgetLimit = 0xFFFFFFFF;
// Out-of-memory lines of sessions name this source, as every log reader expects.
constexpr const char* kSessionSourceText = "AbstractReflectSession";

uint32_t sessionIdCounter = 0;  // guarded by the global lock
}  // namespace

AbstractReflectSession::AbstractReflectSession() {
  ProcessMutex* lock = GlobalMutex();
  if (lock == nullptr) {
    internal::ReportServerMisuse(
        "Please instantiate a CompleteSetupSystem object on the stack before creating any session objects (at "
        "beginning of main() is preferred)");
  }
  const bool locked = lock != nullptr && lock->Acquire() == 0;
  if (lock != nullptr && !locked) (void)WriteLogLine(kLogError, "Couldn't lock counter lock for new session!!?!\n");
  const uint32_t id = sessionIdCounter++;
  if (locked) (void)lock->Release();  // nothing to do about a failed release
  snprintf(idText_, sizeof(idText_), "%" PRIu32, id);
}

AbstractReflectSession::~AbstractReflectSession() {
  if (gateway_ && gateway_->GetStateListener() == this) gateway_->SetStateListener(nullptr);
  // Every policy must see the removal of each holder it was told about.
  InstallInputPolicy(AbstractSessionIOPolicyRef());
  InstallOutputPolicy(AbstractSessionIOPolicyRef());
}

bool AbstractReflectSession::HasPendingOutput() const { return gateway_ ? gateway_->HasPendingOutput() : false; }

bool AbstractReflectSession::WantsInput() const { return gateway_ ? gateway_->WantsInput() : false; }

int32_t AbstractReflectSession::ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) {
  // A receiver may replace or drop this session's gateway while it delivers: keep it alive.
  // (The server holds the session itself for the whole step.)
  const AbstractMessageIOGatewayRef gateway = gateway_;
  if (!gateway) return 0;
  return gateway->ReceiveMessages(receiver, maxBytes);
}

int32_t AbstractReflectSession::WriteToGateway(uint32_t maxBytes) {
  const AbstractMessageIOGatewayRef gateway = gateway_;
  if (!gateway) return 0;
  return gateway->WriteQueuedMessages(maxBytes);
}

AbstractMessageIOGateway* AbstractReflectSession::CreateDefaultGateway() {
  AbstractMessageIOGateway* gateway = NewObject<MessageIOGateway>();
  if (gateway == nullptr) LogOutOfMemory(kSessionSourceText, __LINE__);
  return gateway;
}

DataIO* AbstractReflectSession::CreateDefaultDataIO(int32_t socket) {
  TCPSocketDataIO* dataIO = NewObject<TCPSocketDataIO>(socket, false);
  if (dataIO == nullptr) {
    LogOutOfMemory(kSessionSourceText, __LINE__);
    return nullptr;
  }
  // The gateway writes a drained queue in one gathered send, so Nagle has nothing left to
  // coalesce and would only hold the last frame back: off once here, and flushing the
  // stream needs no system calls afterwards. A local stream socket has no such option.
  (void)dataIO->SetNagleEnabled(false);
  return dataIO;
}

String AbstractReflectSession::DefaultHostName() const { return String("<unknown>"); }

void AbstractReflectSession::SetPeerHostName(const String& name) {
  hostName_ = name;
  // What was kept about the server's sessions may name the old host.
  if (ReflectServer* server = GetOwner()) {
    ++server->sessionTableGeneration_;
    PeerHostNameChanged();
  }
}

int32_t AbstractReflectSession::AddOutgoingMessage(const MessageRef& msg) {
  if (!CheckAttached("AddOutgoingMessage()")) return -1;
  if (!gateway_) return -1;
  // Refused at once: walking a dropped session's queue again for every Message that is
  // still addressed to it in this pass would stall the whole loop.
  if (droppedForOutputCap_) return -1;
  const uint64_t msgBytes = msg ? FlattenedSizeOf(*msg) : 0;  // one walk for a shared result
  if (!gateway_->HasPendingOutput()) {
    // Nothing waits: this Message is the next one written, so the cap (which counts what
    // waits behind it) cannot refuse it. Only a body no peer would read is judged.
    queuedOutputEstimate_ = 0;
    queuedOutputCheckAt_ = maxQueuedOutputBytes_;
    if (msgBytes <= MessageIOGateway::kDefaultMaxIncomingBodyBytes) return gateway_->QueueMessage(msg);
  }
  queuedOutputEstimate_ += msgBytes;
  if (queuedOutputEstimate_ > queuedOutputCheckAt_) {
    // The running count only grows between empty queues; take the exact backlog before judging.
    const uint64_t exact = CountQueuedOutputBytes() + msgBytes;
    if (exact > maxQueuedOutputBytes_) {
      DropForOutputCap(exact);
      return -1;
    }
    queuedOutputEstimate_ = exact;
    // Near the cap, summing on every Message would cost the whole queue each time; check
    // again only after another sixteenth of the cap has been queued.
    const uint64_t step = maxQueuedOutputBytes_ / 16;
    queuedOutputCheckAt_ = exact + step > maxQueuedOutputBytes_ ? exact + step : maxQueuedOutputBytes_;
  }
  return gateway_->QueueMessage(msg);
}

void AbstractReflectSession::DropForOutputCap(uint64_t queuedBytes) {
  droppedForOutputCap_ = true;
  if (!isLameDuck_ && GetOwner()->GetDoLogging()) {
    (void)WriteLogLine(kLogError,
                       "Dropping %s: %" PRIu64 " bytes of output queued, more than the limit of %" PRIu64 ".\n",
                       DescriptionText().Cstr(), queuedBytes, maxQueuedOutputBytes_);
  }
  EndSession();
}

uint64_t AbstractReflectSession::CountQueuedOutputBytes() const {
  if (!gateway_) return 0;
  // Read through the const gateway: the editing accessor would first turn every frame the
  // gateway holds as bytes back into Messages, many times their flattened size.
  const AbstractMessageIOGateway& gateway = *gateway_;
  const Queue<MessageRef>& queue = gateway.GetOutgoingMessageQueue();
  uint64_t total = gateway.FlattenedOutputBytes();
  for (uint32_t i = 1; i < queue.GetNumItems(); ++i) {  // the first is the next one written
    const MessageRef& queued = queue[i];
    if (queued) total += queued->FlattenedSize();
  }
  return total;
}

uint64_t AbstractReflectSession::QueuedOutputBytesBound() const {
  return gateway_ && gateway_->HasPendingOutput() ? queuedOutputEstimate_ : 0;
}

void AbstractReflectSession::NoteOutputProgress() {
  if (gateway_ && gateway_->HasPendingOutput()) return;
  queuedOutputEstimate_ = 0;
  queuedOutputCheckAt_ = maxQueuedOutputBytes_;
}

void AbstractReflectSession::GatewayStateChanged(bool streamReplaced) {
  ReflectServer* server = GetOwner();
  if (server == nullptr) return;
  // The old socket may be closed and its number reused: register from scratch.
  if (streamReplaced) {
    server->ForgetSessionSocket(*this);
  } else if (judgingAfterFlush_) {
    // Output queued while its own flush writes (a reply made from waiting values) is
    // written by that flush or waited for by what the server registers right after it:
    // a check of its own would cost a pass that finds nothing to do.
    return;
  } else if (checkQueued_) {
    // Listed already (every result queued in a pass after the first): only the urgency.
    server->checkUrgent_ = true;
    return;
  }
  server->QueueSessionCheck(*this, true);
}

void AbstractReflectSession::RequestIOCheck() {
  ReflectServer* server = GetOwner();
  if (server != nullptr) server->QueueSessionCheck(*this, true);
}

void AbstractReflectSession::RequestEndOfPassCall() {
  ReflectServer* server = GetOwner();
  if (server != nullptr) server->QueueEndOfPassCall(*this);
}

void AbstractReflectSession::EndSession() {
  if (!CheckAttached("EndSession()")) return;
  GetOwner()->AddLameDuckSession(this);
}

bool AbstractReflectSession::DisconnectSession() {
  if (!CheckAttached("DisconnectSession()")) return false;
  return GetOwner()->DisconnectSession(this);
}

int32_t AbstractReflectSession::ReplaceSession(const AbstractReflectSessionRef& newSession) {
  if (!CheckAttached("ReplaceSession()")) return -1;
  return GetOwner()->ReplaceSession(newSession, this);
}

int32_t AbstractReflectSession::ConnectAgain() {
  if (connectAddress_ == 0 || !gateway_) return -1;
  // The old socket is shut down and closed when its last reference goes.
  gateway_->ReplaceDataIO(DataIORef());
  gateway_->DiscardQueuedOutput();
  queuedOutputEstimate_ = 0;
  queuedOutputCheckAt_ = maxQueuedOutputBytes_;
  isConnecting_ = false;
  bool connectedNow = false;
  const int32_t socket = StartAsyncConnect(connectAddress_, connectPort_, &connectedNow);
  if (socket < 0) return -1;
  DataIO* dataIO = CreateDefaultDataIO(socket);
  if (dataIO == nullptr) {
    CloseSocketDescriptor(socket);
    return -1;
  }
  gateway_->ReplaceDataIO(DataIORef(dataIO));
  if (connectedNow) {
    OnAsyncConnectCompleted();
  } else {
    isConnecting_ = true;  // the server finishes the connect once the socket is writable
  }
  wasReconnected_ = true;
  return 0;
}

void AbstractReflectSession::SendToAllSessions(const MessageRef& msg, void* userData, bool includeSelf) {
  ReflectServer* server = GetOwner();
  if (server == nullptr) return;
  SessionTable::Iterator it = server->GetSessions();
  AbstractReflectSessionRef* next;
  while ((next = it.NextValue()) != nullptr) {
    const AbstractReflectSessionRef session = *next;  // a receiver may end it meanwhile
    if (session && (includeSelf || session.GetItem() != this)) {
      session->MessageReceivedFromSession(*this, msg, userData);
    }
  }
}

void AbstractReflectSession::SendToAllFactories(const MessageRef& msg, void* userData) {
  ReflectServer* server = GetOwner();
  if (server == nullptr) return;
  FactoryTable::Iterator it = server->GetFactories();
  ReflectSessionFactoryRef* next;
  while ((next = it.NextValue()) != nullptr) {
    const ReflectSessionFactoryRef factory = *next;
    if (factory) factory->MessageReceivedFromSession(*this, msg, userData);
  }
}

void AbstractReflectSession::InstallPolicy(AbstractSessionIOPolicyRef& slot, uint32_t& budget,
                                           const AbstractSessionIOPolicyRef& policy, bool isInput) {
  if (slot.GetItem() == policy.GetItem()) return;
  const PolicyHolder holder{this, isInput};
  if (slot) slot->PolicyHolderRemoved(holder);
  slot = policy;
  budget = slot ? 0 : kNoBudgetLimit;  // the server works out the real budget next pass
  if (slot) slot->PolicyHolderAdded(holder);
}

void AbstractReflectSession::InstallInputPolicy(const AbstractSessionIOPolicyRef& policy) {
  InstallPolicy(inputPolicy_, inputBudget_, policy, true);
}

void AbstractReflectSession::InstallOutputPolicy(const AbstractSessionIOPolicyRef& policy) {
  InstallPolicy(outputPolicy_, outputBudget_, policy, false);
}

void AbstractReflectSession::InstallGateway(const AbstractMessageIOGatewayRef& gateway) {
  if (gateway_.GetItem() != gateway.GetItem()) {
    if (GetOwner() != nullptr) GetOwner()->ForgetSessionSocket(*this);
    if (gateway_ && gateway_->GetStateListener() == this) gateway_->SetStateListener(nullptr);
    if (gateway_ && gateway_->Parent() == this) (void)RemoveChild(gateway_.GetItem());  // our child: cannot fail
    gateway_ = gateway;
    if (gateway_) {
      gateway_->SetStateListener(this);
      // Its pulses run with the session's, found through the server's pulse tree.
      (void)AdoptChild(gateway_.GetItem());  // always 0
    }
  }
  outputStallLimitMicros_ = gateway_ ? gateway_->OutputStallLimit() : ~uint64_t{0};
  RequestIOCheck();
}

int32_t AbstractReflectSession::SocketDescriptor() const {
  if (!gateway_) return -1;
  const DataIORef& dataIO = gateway_->GetDataIO();
  return dataIO ? dataIO->SelectSocket() : -1;
}

String AbstractReflectSession::PeerEndpointText() const {
  char buffer[32];
  if (acceptPort_ != 0 && peerAddress_ != 0) {
    FormatDottedIPAddress(peerAddress_, buffer);
    String text(buffer);
    snprintf(buffer, sizeof(buffer), ":%u", static_cast<unsigned>(peerPort_));
    (void)text.AppendChars(buffer);
    return text;
  }
  String text(hostName_);
  snprintf(buffer, sizeof(buffer), ":%u", static_cast<unsigned>(acceptPort_ != 0 ? acceptPort_ : connectPort_));
  (void)text.AppendChars(buffer);
  return text;
}

String AbstractReflectSession::DescriptionText() const {
  String text(TypeName());
  (void)text.AppendChar(' ');
  (void)text.AppendChars(SessionIdText());
  (void)text.AppendChars(acceptPort_ != 0 ? " from [" : " to [");
  (void)text.AppendString(PeerEndpointText());
  (void)text.AppendChar(']');
  return text;
}

}  // namespace msgkit
