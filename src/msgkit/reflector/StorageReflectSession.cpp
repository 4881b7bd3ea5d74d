// StorageReflectSession.cpp — attach and detach, the command handler, parameters and routing of the storage session.
#include "msgkit/reflector/StorageReflectSession.h"

#include "msgkit/reflector/StorageReflectSessionInternal.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <cinttypes>
#include <cstdio>

namespace msgkit {

namespace {

// Out-of-memory lines of the storage session name this source and the failing step.
constexpr int32_t kLineCreateSession = 35;
constexpr int32_t kLineSharedData = 95;
constexpr int32_t kLineAdoptHost = 126;
constexpr int32_t kLineCreateHost = 128;
constexpr int32_t kLineAdoptSession = 166;
constexpr int32_t kLineCreateSessionNode = 179;
constexpr int32_t kLineParameters = 709;

bool IsSubscribeParameter(const String& name) { return name.StartsWith(kParamSubscribePrefix); }

// The central-state field that points at the shared tree. Its name does not fit a String's
// inline buffer, so it is made once: a temporary copy that failed would read as an absent
// record (a second tree) or leave a dangling pointer behind on removal. Empty only when
// memory ran out at the first use; attaching then fails.
const String& SharedDataFieldName() {
  static const String name(kCentralStateSharedData);
  return name;
}

}  // namespace

// The parameter Message carries the reply code from the start, so GetParametersCommand can send a
// copy of it as the answer without changing the code.
StorageReflectSession::StorageReflectSession() : parameters_(kResultParameters) {}

StorageReflectSession::~StorageReflectSession() = default;

// ---------------------------------------------------------------------------------------
// Attach and detach

int32_t StorageReflectSession::OnAttachedToServer() {
  // The base class attaches first; AboutToDetachFromServer undoes the two parts in the opposite
  // order.
  if (DumbReflectSession::OnAttachedToServer() != 0) return -1;
  if (AttachNodes() != 0) {
    DetachNodes();  // also run again (as a no-op) by the server's abort path
    return -1;
  }
  return 0;
}

// Joins or creates the shared tree, then puts this session at /host/id in it. A failure returns
// from the middle and leaves what was done so far in place; OnAttachedToServer then calls
// DetachNodes, which copes with any of these partial states.
int32_t StorageReflectSession::AttachNodes() {
  Message& state = GetCentralState();
  const String& sharedFieldName = SharedDataFieldName();
  if (sharedFieldName.Length() == 0) {
    LogOutOfMemory(storage_internal::kStorageSourceText, kLineSharedData);
    return -1;
  }
  void* shared = nullptr;
  // Storage sessions find one another's data through this central-state pointer: the first to
  // attach creates the record, later ones pick it up.
  if (state.ReadPointer(sharedFieldName, 0, shared) == 0 && shared != nullptr) {
    sharedData_ = static_cast<StorageSharedData*>(shared);
  } else {
    StorageSharedData* data = NewObject<StorageSharedData>();
    if (data != nullptr) data->root = ObtainDataNode(String(), SharedEmptyMessage());
    // The pointer is published last, once the record has a root. On failure central state holds
    // nothing, so the record can be deleted here and sharedData_ stays null.
    if (data == nullptr || !data->root || state.AppendPointer(sharedFieldName, data) != 0) {
      LogOutOfMemory(storage_internal::kStorageSourceText, kLineSharedData);
      delete data;  // its root goes back to the pool
      return -1;
    }
    sharedData_ = data;
  }
  // Counted as soon as sharedData_ is set, with no return in between. DetachNodes relies on this:
  // a non-null sharedData_ means there is exactly one count to give back.
  ++sharedData_->sessions;
  // Patterns subscribed before the attach see the host and session nodes made below.
  if (IndexSubscriptions(true) != 0) return -1;
  DataNode* root = sharedData_->root.GetItem();

  // Without an address the server names the peer by the default; a nameless host node
  // would give paths with an empty clause.
  String hostName = PeerHostName();
  if (hostName.Length() == 0) hostName = DefaultHostName();

  DataNodeRef host;
  // Sessions from the same host share one host node, so it is created only when the root has no
  // child of that name.
  if (root->GetChild(hostName, host) != 0) {
    host = ObtainDataNode(hostName, SharedEmptyMessage());
    if (!host) {
      LogOutOfMemory(storage_internal::kStorageSourceText, kLineCreateHost);
      return -1;
    }
    if (root->AdoptChild(host, this, this) != 0) {
      LogOutOfMemory(storage_internal::kStorageSourceText, kLineAdoptHost);
      return -1;
    }
  }

  const String id(SessionIdText());
  // A clash is only logged; the attach goes on with the same id.
  if (host->ContainsChild(id)) {
    (void)WriteLogLine(kLogWarning, "WARNING:  Non-unique session id [%s] being overwritten!\n", id.Cstr());
  }
  String rootPath("/");
  // For host "alpha" and id "7" this builds "/alpha/7".
  if (rootPath.AppendString(hostName) != 0 || rootPath.AppendChar('/') != 0 || rootPath.AppendString(id) != 0) {
    LogOutOfMemory(storage_internal::kStorageSourceText, kLineCreateSessionNode);
    return -1;
  }
  SetSessionRootPath(rootPath);

  DataNodeRef node = ObtainDataNode(id, SharedEmptyMessage());
  if (!node) {
    LogOutOfMemory(storage_internal::kStorageSourceText, kLineCreateSessionNode);
    return -1;
  }

  // Zero means that no pattern matched, and then no privilege field is written.
  const int32_t privileges = ComputePrivileges();
  if (privileges != 0) {
    (void)parameters_.DeleteField(kParamPrivileges);
    // The old field was deleted first because an append would add a second value behind it, and
    // HoldsPrivilege reads the value at index 0.
    if (parameters_.AppendInt32(kParamPrivileges, privileges) != 0) {
      LogOutOfMemory(storage_internal::kStorageSourceText, kLineAdoptSession);
      return -1;
    }
  }

  // Set before the adoption, since DetachNodes finds the host through this node's parent when it
  // has to clean up.
  sessionNode_ = node;
  if (host->AdoptChild(node, this, this) != 0) {
    LogOutOfMemory(storage_internal::kStorageSourceText, kLineAdoptSession);
    return -1;
  }
  FlushPendingUpdates();  // subscribers of host and session nodes hear of the newcomer now

  int32_t maxNodes = 0;
  // Without this field in central state the session keeps the node limit it already had.
  if (state.ReadInt32(kCentralStateMaxNodeCount, 0, maxNodes) == 0) maxNodeCount_ = static_cast<uint32_t>(maxNodes);
  return 0;
}

// Builds a bit mask from the host patterns in fields "priv0" to "priv3". A host matched under
// "priv0" and "priv2" gets 1 | 4 = 5; one matched under "priv3" gets -1, all bits set.
int32_t StorageReflectSession::ComputePrivileges() const {
  Message& state = GetCentralState();
  const char* host = PeerHostName().Cstr();
  int32_t mask = 0;
  for (int32_t i = 0; i < kPrivilegeCount; ++i) {
    char fieldName[16];
    snprintf(fieldName, sizeof(fieldName), kCentralStatePrivilegeFormat, static_cast<int>(i));
    String pattern;
    // Reads the patterns of one privilege until an index is missing; an absent field ends the loop
    // at once.
    for (uint32_t j = 0; state.ReadString(fieldName, j, pattern) == 0; ++j) {
      StringMatcher matcher;
      // A pattern that does not compile grants nothing and does not stop the later ones from being
      // tried.
      if (matcher.CompilePattern(pattern, true) != 0 || !matcher.MatchesText(host)) continue;
      // One match is enough for a privilege. The all-privileges index is the last one tried, so
      // its -1 is not narrowed by a later step.
      mask = (i == kPrivilegeAll) ? -1 : (mask | (1 << i));
      break;
    }
  }
  return mask;
}

// The tree nodes go before the base class detaches, because removing them still notifies
// subscribers and uses central state.
void StorageReflectSession::AboutToDetachFromServer() {
  DetachNodes();
  DumbReflectSession::AboutToDetachFromServer();
}

// Undoes AttachNodes, whole or partial. It may run twice: the first run nulls sharedData_, so the
// second skips the tree and the session count and merely clears members that are already empty.
void StorageReflectSession::DetachNodes() {
  StorageSharedData* data = sharedData_;
  if (data != nullptr) {
    // A counted reference of its own, so the root node outlives the deletion of the shared record
    // further down this block.
    const DataNodeRef root = data->root;
    DataNode* host = sessionNode_ ? sessionNode_->GetParent() : nullptr;
    // A session node that was never adopted has no parent, and a host node that is no longer under
    // the root has nothing left to remove; both cases skip the removal.
    if (host != nullptr && host->GetParent() == root.GetItem()) {
      // Keeps the host node alive while it is being taken out of the root.
      const DataNodeRef hostRef(host);
      // Only our own node: an id reused after the counter wrapped belongs to another session.
      if (host->FindChild(sessionNode_->GetNodeName()) == sessionNode_.GetItem()) {
        (void)host->DetachChild(sessionNode_->GetNodeName(), this, true, nullptr);
      }
      // The host node lasts as long as it has children, so the last session of a host removes it
      // too.
      if (!host->HasAnyChildren()) {
        const String hostName = host->GetNodeName();
        (void)root->DetachChild(hostName, this, true, nullptr);
      }
    }
    // Sent while sharedData_ is still set and this session still counted, so that the remaining
    // subscribers hear of the removed nodes.
    FlushPendingUpdates();

    // Gives back the count taken in AttachNodes. With three sessions attached, the first two to
    // leave take this branch and the third deletes the record.
    if (--data->sessions > 0) {
      (void)IndexSubscriptions(false);  // only frees
      WithdrawSubscriptions();
      LeaveWaitingList(*data);  // a flush must not reach it once it is gone
    } else {
      // The last storage session of the server takes the shared tree with it. No flush
      // can be running: the session running one is still counted.
      (void)GetCentralState().DeleteField(SharedDataFieldName());
      delete data;
    }
  }
  // From here on GetRootNode returns null, and another call of this method finds no shared data to
  // release.
  sharedData_ = nullptr;
  waitingListed_ = false;  // the list went with the shared data
  nextWaiting_ = nullptr;
  sessionNode_.ReleaseItem();
  pendingUpdate_.ReleaseItem();
  pendingIndexUpdate_.ReleaseItem();
}

DataNode* StorageReflectSession::GetRootNode() const {
  return sharedData_ != nullptr ? sharedData_->root.GetItem() : nullptr;
}

// ---------------------------------------------------------------------------------------
// The command handler

void StorageReflectSession::MessageReceivedFromGateway(const MessageRef& msg, void*) {
  if (!msg) return;
  // The test covers the whole code range, not just the known commands: "!PcB" has no case in
  // HandleCommand but still goes there and is answered as unsupported, instead of being routed to
  // other clients as a user Message.
  if (msg->what >= kCommandFirst && msg->what <= kCommandLast) {
    HandleCommand(msg);
  } else {
    RouteUserMessage(msg);
  }
}

void StorageReflectSession::AfterMessageReceivedFromGateway(const MessageRef& msg, void* userData) {
  DumbReflectSession::AfterMessageReceivedFromGateway(msg, userData);
  // Changes made while a Message was handled are collected and go out here, after the base class
  // has finished with it.
  FlushPendingUpdates();
}

// Handlers that may have to send the command back or pass it on get the counted reference; the
// others get the plain Message.
void StorageReflectSession::HandleCommand(const MessageRef& msg) {
  const Message& command = *msg;
  switch (command.what) {
    case kCommandSetParameters:
      SetParameters(command);
      break;
    case kCommandGetParameters:
      GetParametersCommand(command);
      break;
    case kCommandRemoveParameters:
      RemoveParameters(command);
      break;
    case kCommandSetData:
      SetData(msg);
      break;
    case kCommandGetData:
      // Without a session node, before the attach or after the detach, the query is dropped
      // without an answer.
      if (sessionNode_) AnswerQuery(command);
      break;
    case kCommandRemoveData:
      RemoveData(command);
      break;
    case kCommandDiscardWaitingResults:
      DiscardWaitingResults(command);
      break;
    case kCommandInsertOrderedData:
      InsertOrderedData(msg);
      break;
    case kCommandPing:
      Ping(command);
      break;
    case kCommandKick:
      if (HoldsPrivilege(kPrivilegeKick)) {
        Kick(command);
      } else {
        RejectMessage(kResultNoPrivilege, msg);
      }
      break;
    case kCommandAddBans:
    case kCommandAddRequires:
      // Bans and requires share one privilege bit, for adding here and for removing below.
      if (HoldsPrivilege(kPrivilegeAddBans)) {
        PassToFactory(msg);
      } else {
        RejectMessage(kResultNoPrivilege, msg);
      }
      break;
    case kCommandRemoveBans:
    case kCommandRemoveRequires:
      if (HoldsPrivilege(kPrivilegeRemoveBans)) {
        PassToFactory(msg);
      } else {
        RejectMessage(kResultNoPrivilege, msg);
      }
      break;
    case kCommandBatch:
      Batch(command);
      break;
    // Accepted without any effect or answer, unlike an unknown code.
    case kCommandNoOp:
      break;
    case kCommandReorderData:
      ReorderData(command);
      break;
    case kCommandGetDataTrees:
      GetDataTrees(command);
      break;
    case kCommandCancelDataTrees:
      CancelDataTrees(command);
      break;
    // Reached by codes inside the range that have no case, the two range ends "!Pc0" and "!PcQ"
    // among them.
    default:
      RejectMessage(kResultUnsupported, msg);
      break;
  }
}

void StorageReflectSession::SendResult(const MessageRef& msg) {
  // Results take the path of a Message from a session, with this session as its own sender. Once
  // it is no longer attached, they are dropped.
  if (msg && IsAttachedToServer()) MessageReceivedFromSession(*this, msg, nullptr);
}

// Answers with a result of code `what` that holds the refused command in "!Rjct", so the client
// can tell what was refused.
void StorageReflectSession::RejectMessage(uint32_t what, const MessageRef& command) {
  MessageRef reply = ObtainMessageFromPool(what);
  if (!reply || !command) return;  // logged by the pool
  // In "!Rjct" the command lies one level deeper than it came: one that arrived at the
  // nesting limit would make a result no reader accepts, so it goes back as its code alone.
  MessageRef rejected = command;
  // One level goes to the reply itself. With a limit of 10 the budget is 9: a command nesting 9
  // deep is returned whole, one nesting 10 deep as its code alone.
  const uint32_t budget = MaxMessageNestingDepth() > 0 ? MaxMessageNestingDepth() - 1 : 0;
  // The zero limit needs its own test: the budget is 0 there as well, and a flat command would
  // pass the comparison.
  if (MaxMessageNestingDepth() == 0 || storage_internal::NestingBelow(*command, budget) > budget) {
    (void)WriteLogLine(kLogWarning, "%s: refused command nests too deep to be returned whole; sent back empty\n",
                       DescriptionText().Cstr());
    // Keeps the command code and drops the fields, so the client still learns which command was
    // refused.
    rejected = ObtainMessageFromPool(command->what);
    if (!rejected) return;  // logged by the pool
  }
  if (reply->AppendMessage(kFieldRejected, rejected) == 0) SendResult(reply);
}

void StorageReflectSession::InsertOrderedData(const MessageRef& msg) {
  // Opens the collection that EndStoreRefusals closes. Refusals noted in between are counted, not
  // logged one by one.
  BeginStoreRefusals();
  (void)AddOrderedChildren(msg, nullptr);  // -1 only without session node
  EndStoreRefusals(msg);
}

// ---------------------------------------------------------------------------------------
// Limits of stores and patterns

void StorageReflectSession::BeginStoreRefusals() { storeRefusals_ = StoreRefusals{true, 0, StoreLimit::kNone, 0}; }

void StorageReflectSession::NoteRefusedStore(StoreLimit limit, uint64_t value) {
  if (!storeRefusals_.collecting) {
    LogRefusedStore(limit, value, 1, 0);  // a caller of our own, not a client's command
    return;
  }
  // The limit and value of the first refusal are kept; later ones just raise the count.
  if (storeRefusals_.count++ == 0) {
    storeRefusals_.first = limit;
    storeRefusals_.value = value;
  }
}

void StorageReflectSession::EndStoreRefusals(const MessageRef& command) {
  // Copied and reset before anything is logged or sent, so a refusal noted after this point is
  // treated as one outside a command.
  const StoreRefusals refusals = storeRefusals_;
  storeRefusals_ = StoreRefusals{};
  if (refusals.count == 0 || !command) return;
  // One line and one answer per command, however many of its stores were refused.
  LogRefusedStore(refusals.first, refusals.value, refusals.count, command->what);
  RejectMessage(kResultLimitReached, command);
}

// `value` depends on the limit: stored bytes for kBytes, path clauses for kDepth, unused for
// kNodes. A `what` of 0 means that no client command was behind the store, and the line then says
// just "store".
void StorageReflectSession::LogRefusedStore(StoreLimit limit, uint64_t value, uint32_t count, uint32_t what) const {
  char command[16] = "store";
  if (what != 0) {
    // Takes the code apart from its highest byte down, so kCommandSetData prints as "!Pc4" in
    // quotes.
    const char code[5] = {static_cast<char>(what >> 24), static_cast<char>(what >> 16), static_cast<char>(what >> 8),
                          static_cast<char>(what), '\0'};
    snprintf(command, sizeof(command), "\"%s\"", code);
  }
  switch (limit) {
    case StoreLimit::kNodes:
      (void)WriteLogLine(kLogError, "%s: %" PRIu32 " stores of %s refused: node limit of %" PRIu32 " reached\n",
                         DescriptionText().Cstr(), count, command, maxNodeCount_);
      break;
    case StoreLimit::kBytes:
      (void)WriteLogLine(kLogError,
                         "%s: %" PRIu32 " stores of %s refused: %" PRIu64 " stored bytes would pass the limit of %"
                         PRIu64 "\n", DescriptionText().Cstr(), count, command, value, maxStoredBytes_);
      break;
    case StoreLimit::kDepth:
    case StoreLimit::kNone:
      (void)WriteLogLine(kLogError,
                         "%s: %" PRIu32 " stores of %s refused: a path of %" PRIu64
                         " clauses, past the limit of %" PRIu32 "\n",
                         DescriptionText().Cstr(), count, command, value, MaxPathPatternClauses());
      break;
  }
}

// Tests and logs, but cuts nothing: callers must apply the limit themselves. With a limit of 1024,
// a count of 1024 passes, while 1030 returns true and logs 6 as refused.
bool StorageReflectSession::TooManyPatterns(uint32_t count, const char* what) const {
  if (count <= maxPatternsPerMessage_) return false;
  (void)WriteLogLine(kLogError, "%s: %" PRIu32 " %s in one message; %" PRIu32 " past the limit of %" PRIu32
                     " refused\n", DescriptionText().Cstr(), count, what, count - maxPatternsPerMessage_,
                     maxPatternsPerMessage_);
  return true;
}

// Adds to whatever the matcher already holds; a caller that wants a fresh set empties it first, as
// RebuildDefaultRoute does.
void StorageReflectSession::AddClientPatterns(NodePathMatcher& matcher, const Message& msg, const char* prefix) const {
  (void)TooManyPatterns(msg.CountFieldItems(kFieldKeys, kStringTypeCode), "patterns");
  // Patterns that do not compile, and those past the limit, are left out; the rest still act.
  (void)matcher.AddPatternsFromMessage(kFieldKeys, kFieldFilters, msg, prefix, maxPatternsPerMessage_);
}

bool StorageReflectSession::HoldsPrivilege(int32_t privilege) const {
  int32_t mask = 0;
  // The range check comes before the shift, which is undefined for 32 or more. An absent field
  // means no privileges.
  if (privilege < 0 || privilege > 31 || parameters_.ReadInt32(kParamPrivileges, 0, mask) != 0) return false;
  // Shifted as unsigned so that a mask of -1 grants every bit. With a mask of 5, privileges 0 and
  // 2 are held and 1 is not.
  return ((static_cast<uint32_t>(mask) >> privilege) & 1u) != 0;
}

void StorageReflectSession::Ping(const Message& command) {
  // Works on a copy, so that changing the code leaves the received Message alone; the client's own
  // fields come back with the pong.
  MessageRef reply = ObtainMessageCopyFromPool(command);
  if (!reply) return;  // logged by the pool
  reply->what = kResultPong;
  SendResult(reply);
}

void StorageReflectSession::PassToFactory(const MessageRef& msg) {
  if (AcceptPort() == 0) return;  // not accepted: no factory to ask
  // The factory is looked up by port for each command; if none is found, the command is dropped
  // without an answer.
  const ReflectSessionFactoryRef factory = FindFactoryByPort(AcceptPort());
  if (factory) factory->MessageReceivedFromSession(*this, msg, nullptr);
}

void StorageReflectSession::Batch(const Message& command) {
  // The depth is that of batches being executed right now, one inside the other. At 64 running
  // levels, a further batch is refused whole, while its siblings and the outer batches go on.
  if (commandNestingDepth_ >= kMaxCommandNestingDepth) {
    (void)WriteLogLine(kLogError, "%s: batch nested deeper than %" PRIu32 " levels refused\n",
                       DescriptionText().Cstr(), kMaxCommandNestingDepth);
    return;
  }
  ++commandNestingDepth_;
  MessageRef contained;
  for (uint32_t i = 0; command.ReadMessage(kFieldKeys, i, contained) == 0; ++i) {
    // As if it had arrived on its own: its results are flushed right after it.
    if (contained) DeliverMessage(contained, nullptr);
  }
  // Must be reached on every way out after the increment: a return added inside the loop would use
  // up a level for good.
  --commandNestingDepth_;
}

// ---------------------------------------------------------------------------------------
// Parameters

void StorageReflectSession::SetParameters(const Message& command) {
  const bool quiet = command.HasField(kFieldQuietSubscribe);
  // Subscribe may gather requests for initial data here, so that all new subscriptions are
  // answered by one query after the loop.
  MessageRef initialDataRequest;
  bool routeChanged = false;
  uint32_t refused = 0;
  uint32_t subscriptions = 0;
  uint32_t subscriptionsRefused = 0;

  MessageFieldIterator it = command.IterateFieldNames();
  const String* next;
  while ((next = it.NextName()) != nullptr) {
    const String name = *next;
    // Skipping the privilege field keeps clients from granting themselves privileges through this
    // command.
    if (name == kFieldQuietSubscribe || name == kParamPrivileges) continue;  // never applied nor kept
    // The limit applies to new names only; a parameter that is already held can be replaced even
    // when the set is full. A refused one gets neither stored nor applied.
    if (!parameters_.HasField(name) && parameters_.GetNumFields() >= maxParameters_) {
      ++refused;
      continue;
    }
    if (IsSubscribeParameter(name)) {
      // Each compiles a pattern and walks the tree: as many as a query may hold, no more.
      if (subscriptions++ >= maxPatternsPerMessage_) {
        ++subscriptionsRefused;
        continue;
      }
      Subscribe(String(name, kParamSubscribePrefixLength), command, name, quiet, initialDataRequest);
    } else if (name == kParamReflectToSelf) {
      // Here, as for disabling subscriptions, the presence of the field is what counts; its value
      // is not read.
      EnableReflectToSelf(true);
    } else if (name == kParamDisableSubscriptions) {
      subscriptionsEnabled_ = false;
    } else if (name == kParamMaxUpdateItems) {
      int32_t items = 0;
      // Zero and negative values become 1. A field that is not an int32 leaves the current limit
      // unchanged.
      if (command.ReadInt32(name, 0, items) == 0) maxUpdateItems_ = items > 0 ? static_cast<uint32_t>(items) : 1;
    } else if (name == kParamEncoding) {
      MessageIOGateway* gateway = dynamic_cast<MessageIOGateway*>(GetGateway().GetItem());
      if (gateway != nullptr) {
        int32_t encoding = 0;
        // A value that cannot be read as an int32 selects the plain encoding instead of keeping
        // the one in use.
        gateway->SetOutgoingEncoding(command.ReadInt32(name, 0, encoding) == 0 ? static_cast<uint32_t>(encoding)
                                                                               : MessageIOGateway::kEncodingPlain);
      }
    } else if (name == kFieldKeys || name == kFieldFilters) {
      // Patterns and filters belong together but come as two fields in either order, so the route
      // is rebuilt once after the loop, when both are in.
      if (command.CopyFieldTo(name, defaultRouteMessage_) == 0) routeChanged = true;
    }
    (void)command.CopyFieldTo(name, parameters_);  // out of memory only: the effect stays
  }
  if (refused > 0) {
    (void)WriteLogLine(kLogWarning, "%s: %" PRIu32 " parameters refused, limit of %" PRIu32 " reached\n",
                       DescriptionText().Cstr(), refused, maxParameters_);
  }
  if (subscriptionsRefused > 0) (void)TooManyPatterns(subscriptions, "subscriptions");
  if (routeChanged) RebuildDefaultRoute();
  // Answered last, when the other parameters of the same command, such as the update limit and the
  // encoding, are already in effect.
  if (initialDataRequest && initialDataRequest->HasField(kFieldKeys)) AnswerQuery(*initialDataRequest);
}

void StorageReflectSession::GetParametersCommand(const Message&) {
  if (!sessionNode_) return;
  MessageRef reply = ObtainMessageCopyFromPool(parameters_);
  String rootPath;
  if (!reply || sessionNode_->BuildNodePath(rootPath, 0) != 0) {
    LogOutOfMemory(storage_internal::kStorageSourceText, kLineParameters);
    return;
  }
  const char* replaced[] = {kParamRootPath,   kParamServerVersion, kParamAvailableMemory, kParamUsedMemory,
                            kParamMaxMemory,  kParamServerUptime,  kParamMaxNodeCount,    kParamMaxStoredBytes};
  // A client may have stored parameters under these names. Left in the copy, its value would stay
  // at index 0 with the server's appended behind it.
  for (const char* name : replaced) (void)reply->DeleteField(name);  // -1 when absent
  // Stops at the first append that fails; an incomplete reply is discarded below, not sent.
  const bool added = reply->AppendString(kParamRootPath, rootPath) == 0 &&
                     reply->AppendString(kParamServerVersion, kServerVersionText) == 0 &&
                     reply->AppendInt64(kParamAvailableMemory, GetNumAvailableBytes()) == 0 &&
                     reply->AppendInt64(kParamUsedMemory, GetNumUsedBytes()) == 0 &&
                     reply->AppendInt64(kParamMaxMemory, GetMaxNumBytes()) == 0 &&
                     reply->AppendInt64(kParamServerUptime, static_cast<int64_t>(GetServerUptime())) == 0 &&
                     reply->AppendInt64(kParamMaxNodeCount, maxNodeCount_) == 0 &&
                     reply->AppendInt64(kParamMaxStoredBytes, static_cast<int64_t>(maxStoredBytes_)) == 0;
  if (!added) {
    LogOutOfMemory(storage_internal::kStorageSourceText, kLineParameters);
    return;
  }
  SendResult(reply);
}

// Works in two steps, first collecting the matching names and then deleting them, so parameters_
// does not change while it is being iterated.
void StorageReflectSession::RemoveParameters(const Message& command) {
  Queue<String> names;
  String pattern;
  // Every pattern is tested against every parameter: the count must stay bounded.
  const uint32_t offered = command.CountFieldItems(kFieldKeys, kStringTypeCode);
  // Patterns past the limit are ignored, but those before it still act.
  const uint32_t count = TooManyPatterns(offered, "parameter patterns") ? maxPatternsPerMessage_ : offered;
  for (uint32_t i = 0; i < count && command.ReadString(kFieldKeys, i, pattern) == 0; ++i) {
    StringMatcher matcher;
    if (matcher.CompilePattern(pattern, true) != 0) {
      (void)WriteLogLine(kLogError, "PR_COMMAND_REMOVEPARAMETERS:  Error, StringMatcher couldn't match on [%s]\n",
                         pattern.Cstr());
      continue;
    }
    MessageFieldIterator it = parameters_.IterateFieldNames();
    const String* name;
    while ((name = it.NextName()) != nullptr) {
      // Leaves just the inner loop when memory runs out; names collected up to then are still
      // removed.
      if (matcher.MatchesText(name->Cstr()) && names.AppendItem(*name) != 0) break;  // logged by the queue
    }
  }
  // A name matched by two patterns is removed, and undone, once.
  for (uint32_t i = names.GetNumItems(); i-- > 0;) {
    if (parameters_.DeleteField(names[i]) == 0) UndoParameter(names[i]);
  }
}

// The counterpart of the effects in SetParameters, called after the field has left parameters_.
// Names without an effect fall through.
void StorageReflectSession::UndoParameter(const String& name) {
  if (IsSubscribeParameter(name)) {
    Unsubscribe(String(name, kParamSubscribePrefixLength));
  } else if (name == kParamReflectToSelf) {
    EnableReflectToSelf(false);
  } else if (name == kParamDisableSubscriptions) {
    subscriptionsEnabled_ = true;
  } else if (name == kParamMaxUpdateItems) {
    // Goes back to the built-in default, not to a value set earlier.
    maxUpdateItems_ = kDefaultMaxUpdateItems;
  } else if (name == kParamEncoding) {
    MessageIOGateway* gateway = dynamic_cast<MessageIOGateway*>(GetGateway().GetItem());
    if (gateway != nullptr) gateway->SetOutgoingEncoding(MessageIOGateway::kEncodingPlain);
  } else if (name == kFieldKeys || name == kFieldFilters) {
    (void)defaultRouteMessage_.DeleteField(name);
    RebuildDefaultRoute();
  }
}

void StorageReflectSession::RebuildDefaultRoute() {
  // Emptied first because AddClientPatterns only adds; patterns that were removed would otherwise
  // go on routing.
  defaultRoute_.RemoveAllPatterns();
  // A refused pattern is left out; the others still route.
  AddClientPatterns(defaultRoute_, defaultRouteMessage_, "*/*");
}

// ---------------------------------------------------------------------------------------
// Routing of user Messages

void StorageReflectSession::RouteUserMessage(const MessageRef& msg) {
  // A client cannot speak for another session.
  if (msg->HasField(kFieldSession, kStringTypeCode)) {
    (void)msg->OverwriteString(false, kFieldSession, 0, String(SessionIdText()));
  }
  // The Message's own patterns come first, then the session's default route, then the base class.
  // Own patterns that all fail to compile do not bring the default route back in.
  if (msg->HasField(kFieldKeys, kStringTypeCode)) {
    NodePathMatcher matcher;
    AddClientPatterns(matcher, *msg, "*/*");
    RouteWithMatcher(matcher, msg, GetReflectToSelf());
  } else if (parameters_.HasField(kFieldKeys, kStringTypeCode)) {
    // Uses the matcher compiled when the parameters were set, so no pattern is compiled per
    // Message here.
    RouteWithMatcher(defaultRoute_, msg, GetReflectToSelf());
  } else {
    DumbReflectSession::MessageReceivedFromGateway(msg, nullptr);
  }
}

// ---------------------------------------------------------------------------------------
// Factory

AbstractReflectSession* StorageReflectSessionFactory::CreateSession(const String&) {
  StorageReflectSession* session = NewObject<StorageReflectSession>();
  if (session == nullptr) {
    LogOutOfMemory(storage_internal::kStorageSourceText, kLineCreateSession);
    return nullptr;
  }
  // A session that cannot be given its limits is not handed out at all.
  if (ConfigureSession(*session) != 0) {
    delete session;  // never referenced: the server has not seen it
    return nullptr;
  }
  return session;
}

int32_t StorageReflectSessionFactory::ConfigureSession(StorageReflectSession& session) const {
  // In this and the next two settings, 0 means that the session keeps its own default.
  if (maxQueuedOutputBytes_ != 0) session.SetMaxQueuedOutputBytes(maxQueuedOutputBytes_);
  if (maxStoredBytesPerSession_ != 0) session.SetMaxStoredBytes(maxStoredBytesPerSession_);
  if (maxPatternsPerMessage_ != 0) session.SetMaxPatternsPerMessage(maxPatternsPerMessage_);
  // This value stands for no incoming limit, so the gateway is left alone and none is created
  // early. Note that 0 is passed on as a real limit.
  if (maxIncomingMessageSize_ == 0xFFFFFFFF) return 0;
  // The incoming limit is kept by the gateway, so one has to exist by now; a gateway the session
  // already has is used as it is.
  if (!session.GetGateway()) {
    AbstractMessageIOGateway* gateway = session.CreateDefaultGateway();
    if (gateway == nullptr) {
      LogOutOfMemory(storage_internal::kStorageSourceText, kLineCreateSession);
      return -1;
    }
    session.InstallGateway(AbstractMessageIOGatewayRef(gateway));
  }
  MessageIOGateway* messageGateway = dynamic_cast<MessageIOGateway*>(session.GetGateway().GetItem());
  // A gateway of another type cannot take the limit, and the session is then refused instead of
  // running without it.
  if (messageGateway == nullptr) {
    LogOutOfMemory(storage_internal::kStorageSourceText, kLineCreateSession);
    return -1;
  }
  messageGateway->SetMaxIncomingMessageSize(maxIncomingMessageSize_);
  return 0;
}

}  // namespace msgkit
