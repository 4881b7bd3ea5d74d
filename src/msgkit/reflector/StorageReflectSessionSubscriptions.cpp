// StorageReflectSessionSubscriptions.cpp — subscriptions, change notifications and the pending "!Pr2"/"!Pr4" results.
#include "msgkit/reflector/StorageReflectSession.h"

#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/StorageReflectSessionInternal.h"
#include "msgkit/regex/QueryFilterFactory.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

namespace msgkit {

namespace {

constexpr int32_t kLinePendingUpdate = 359;
constexpr int32_t kLinePendingIndexUpdate = 380;

constexpr int32_t kRemoveSubscriber = -2147483647;

// The filters of one re-subscription: which nodes leave and which enter the client's view.
struct FilterChange {
  ConstQueryFilterRef oldFilter;
  ConstQueryFilterRef newFilter;
};

bool FilterAccepts(const ConstQueryFilterRef& filter, const DataNode& node) {
  const Message* payload = node.GetPayload().GetItem();
  return !filter || payload == nullptr || filter->TestMessage(*payload, &node);
}

// The path of `node` for its "!Pr2" entry: built again only for another node, or once a
// node anywhere has moved. Null when memory ran out (logged where it failed).
const String* ReportedPathOf(StorageSharedData& data, const DataNode& node) {
  const uint64_t generation = DataNode::GetTreeGeneration();
  if (data.notifyPathNode != &node || data.notifyPathGeneration != generation) {
    if (node.BuildNodePath(data.notifyPath, 0) != 0) {
      data.notifyPathNode = nullptr;
      return nullptr;
    }
    data.notifyPathNode = &node;
    data.notifyPathGeneration = generation;
    data.notifyPathHash = data.notifyPath.HashCode();
  }
  return &data.notifyPath;
}

using SubscriberCache = StorageSharedData::SubscriberCache;

// Fills `cache` with the subscribers of `node` as `server` resolves them now, to be kept
// while both generations stay; -1 (cache left empty) when memory ran out, logged where
// it failed.
[[gnu::noinline]] int32_t ResolveSubscribers(SubscriberCache& cache, const ReflectServer& server,
                                             const DataNode& node, uint64_t subscriberGeneration,
                                             uint64_t sessionGeneration) {
  cache.node = nullptr;
  cache.entries.RemoveAllItems();
  DataNode::SubscriberTable::Iterator it = node.GetSubscribers().MakeIterator();
  const String* id;
  while ((id = it.NextKey()) != nullptr) {
    StorageSharedData::ResolvedSubscriber entry;
    if (entry.id.AssignChars(id->Cstr()) != 0) return -1;
    // Uncounted: the server's table holds the session while the session generation stays.
    AbstractReflectSession* found = server.FindAttachedSession(id->Cstr());
    entry.session = found != nullptr ? found->AsStorageSession() : nullptr;
    if (cache.entries.AppendItem(std::move(entry)) != 0) {
      cache.entries.RemoveAllItems();
      return -1;
    }
  }
  cache.node = &node;
  cache.subscriberGeneration = subscriberGeneration;
  cache.sessionGeneration = sessionGeneration;
  return 0;
}

// Brings `cache` to the subscribers of `node`: as kept, unless another node was announced
// last or a generation moved since.
inline int32_t RefreshSubscriberCache(SubscriberCache& cache, const ReflectServer& server, const DataNode& node) {
  const uint64_t subscriberGeneration = DataNode::GetSubscriberGeneration();
  const uint64_t sessionGeneration = server.GetSessionTableGeneration();
  if (cache.node == &node && cache.subscriberGeneration == subscriberGeneration &&
      cache.sessionGeneration == sessionGeneration) {
    return 0;
  }
  return ResolveSubscribers(cache, server, node, subscriberGeneration, sessionGeneration);
}

// Calls `visit` with each storage session subscribed to `node`, in the order of the
// node's table, as a look-up by id would find them; through the shared data's cache when
// it still holds. A nested announcement (a subclass that edits while queueing) finds the
// cache in use and looks its subscribers up one by one.
template <class Visit>
void VisitSubscribers(StorageSharedData* data, const ReflectServer& server, const DataNode& node, Visit visit) {
  if (data == nullptr || data->subscribersInUse || RefreshSubscriberCache(data->subscribers, server, node) != 0) {
    DataNode::SubscriberTable::Iterator it = node.GetSubscribers().MakeIterator();
    const String* id;
    while ((id = it.NextKey()) != nullptr) {
      AbstractReflectSession* found = server.FindAttachedSession(id->Cstr());
      StorageReflectSession* session = found != nullptr ? found->AsStorageSession() : nullptr;
      if (session != nullptr) visit(*session);  // null: gone since it subscribed
    }
    return;
  }
  const SubscriberCache& cache = data->subscribers;
  data->subscribersInUse = true;
  for (uint32_t i = 0; i < cache.entries.GetNumItems(); ++i) {
    const StorageSharedData::ResolvedSubscriber& entry = cache.entries[i];
    StorageReflectSession* session = entry.session;
    if (server.GetSessionTableGeneration() != cache.sessionGeneration) {
      // A session came or went while this ran: the kept pointer proves nothing now.
      AbstractReflectSession* found = server.FindAttachedSession(entry.id.Cstr());
      session = found != nullptr ? found->AsStorageSession() : nullptr;
    }
    if (session != nullptr) visit(*session);
  }
  data->subscribersInUse = false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Subscribing

void StorageReflectSession::Subscribe(const String& pattern, const Message& command, const String& fieldName,
                                      bool quiet, MessageRef& initialDataRequest) {
  MessageRef filterMessage;
  ConstQueryFilterRef filter;
  if (command.ReadMessage(fieldName, 0, filterMessage) == 0 && filterMessage) {
    filter = CurrentQueryFilterFactory()->FilterFromMessage(*filterMessage);
  }
  String normalized = pattern;
  if (NormalizeNodePath(normalized, "*/*") != 0) return;
  DataNode* root = GetRootNode();

  const PathPatternEntry* existing = subscriptions_.GetPatterns().GetValuePointer(normalized);
  if (existing != nullptr) {
    // A re-subscription: only the filter changes. Nodes that leave or enter the
    // client's filtered view are reported after the command.
    if (subscriptionsEnabled_ && (existing->filter || filter) && root != nullptr) {
      NodePathMatcher single;
      if (single.AddPathPattern(normalized, ConstQueryFilterRef()) == 0) {
        FilterChange change{existing->filter, filter};
        (void)single.VisitMatchingNodes(
            [](StorageReflectSession& session, DataNode& node, void* userData) -> int32_t {
              const FilterChange& filters = *static_cast<const FilterChange*>(userData);
              const bool oldAccepts = FilterAccepts(filters.oldFilter, node);
              const bool newAccepts = FilterAccepts(filters.newFilter, node);
              if (oldAccepts && !newAccepts) session.AddToPendingUpdate(node, true);
              if (!oldAccepts && newAccepts) session.AddToPendingUpdate(node, false);
              return static_cast<int32_t>(node.GetDepth());
            },
            *this, *root, false, &change);
      }
    }
    (void)subscriptions_.AddPathPattern(normalized, filter);  // replaces the entry in place
  } else {
    NodePathMatcher single;
    if (single.AddPathPattern(normalized, ConstQueryFilterRef()) != 0 ||
        subscriptions_.AddPathPattern(normalized, filter) != 0) {
      return;
    }
    // Without its place in the index the pattern would miss the nodes made later.
    if (sharedData_ != nullptr && CountPatternsOfDepth(normalized.CountCharacter('/') + 1, 1) != 0) {
      (void)subscriptions_.RemovePathPattern(normalized);  // present: added above
      return;
    }
    if (root != nullptr) {
      (void)single.VisitMatchingNodes(
          [](StorageReflectSession& session, DataNode& node, void*) -> int32_t {
            node.AdjustSubscriberCount(session.SessionIdText(), 1);
            return static_cast<int32_t>(node.GetDepth());
          },
          *this, *root, true, nullptr);
    }
  }

  if (quiet) return;
  if (!initialDataRequest) {
    initialDataRequest = ObtainMessageFromPool(kCommandGetData);
    if (!initialDataRequest) return;  // logged by the pool
  }
  // The pattern as the client wrote it; its filter travels at the same index.
  if (initialDataRequest->AppendString(kFieldKeys, pattern) == 0) {
    (void)initialDataRequest->AppendMessage(kFieldFilters, filterMessage ? filterMessage : SharedEmptyMessage());
  }
}

void StorageReflectSession::Unsubscribe(const String& pattern) {
  String normalized = pattern;
  if (NormalizeNodePath(normalized, "*/*") != 0) return;
  if (subscriptions_.RemovePathPattern(normalized) != 0) return;
  if (sharedData_ != nullptr) (void)CountPatternsOfDepth(normalized.CountCharacter('/') + 1, -1);  // only frees
  DataNode* root = GetRootNode();
  NodePathMatcher single;
  if (root == nullptr || single.AddPathPattern(normalized, ConstQueryFilterRef()) != 0) return;
  (void)single.VisitMatchingNodes(
      [](StorageReflectSession& session, DataNode& node, void*) -> int32_t {
        node.AdjustSubscriberCount(session.SessionIdText(), -1);
        return static_cast<int32_t>(node.GetDepth());
      },
      *this, *root, false, nullptr);
}

void StorageReflectSession::WithdrawSubscriptions() {
  DataNode* root = GetRootNode();
  if (root == nullptr || subscriptions_.GetNumPatterns() == 0) return;
  (void)subscriptions_.VisitMatchingNodes(
      [](StorageReflectSession& session, DataNode& node, void*) -> int32_t {
        node.AdjustSubscriberCount(session.SessionIdText(), kRemoveSubscriber);
        return static_cast<int32_t>(node.GetDepth());
      },
      *this, *root, false, nullptr);
}

void StorageReflectSession::SubscribeSessionsToNode(DataNode& node) {
  if (!IsAttachedToServer() || sharedData_ == nullptr) return;
  const Ref<StorageSharedData::PatternHolders>* holders = sharedData_->patternHolders.GetValuePointer(node.GetDepth());
  if (holders == nullptr) return;
  // Counting changes no table: the walk needs no registration.
  auto it = (*holders)->sessions.MakeIterator(kHashtableIteratorNoRegister);
  StorageReflectSession* const* session;
  while ((session = it.NextKey()) != nullptr) {
    const uint32_t count = (*session)->subscriptions_.CountMatchingPatterns(node, nullptr, 0);
    if (count > 0) node.AdjustSubscriberCount((*session)->SessionIdText(), static_cast<int32_t>(count));
  }
}

int32_t StorageReflectSession::CountPatternsOfDepth(uint32_t clauses, int32_t delta) {
  Hashtable<uint32_t, Ref<StorageSharedData::PatternHolders>>& table = sharedData_->patternHolders;
  Ref<StorageSharedData::PatternHolders>* holders = table.GetValuePointer(clauses);
  if (delta < 0) {
    uint32_t* count = holders != nullptr ? (*holders)->sessions.GetValuePointer(this) : nullptr;
    if (count == nullptr) return 0;
    const uint32_t removed = static_cast<uint32_t>(-int64_t{delta});
    if (*count > removed) {
      *count -= removed;
      return 0;
    }
    (void)(*holders)->sessions.RemoveEntry(this);  // present: found above
    if ((*holders)->sessions.IsEmpty()) (void)table.RemoveEntry(clauses);
    return 0;
  }
  if (holders == nullptr) {
    Ref<StorageSharedData::PatternHolders> created(NewObject<StorageSharedData::PatternHolders>());
    if (!created || table.PutValue(clauses, created) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    holders = table.GetValuePointer(clauses);
  }
  uint32_t* count = (*holders)->sessions.GetOrPut(this, 0);
  if (count == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    if ((*holders)->sessions.IsEmpty()) (void)table.RemoveEntry(clauses);
    return -1;
  }
  *count += static_cast<uint32_t>(delta);
  return 0;
}

int32_t StorageReflectSession::IndexSubscriptions(bool add) {
  auto it = subscriptions_.GetPatterns().MakeIterator(kHashtableIteratorNoRegister);
  const String* pattern;
  uint32_t indexed = 0;
  while ((pattern = it.NextKey()) != nullptr) {
    if (CountPatternsOfDepth(pattern->CountCharacter('/') + 1, add ? 1 : -1) != 0) {
      // Out of memory while adding: take out again what went in.
      auto undo = subscriptions_.GetPatterns().MakeIterator(kHashtableIteratorNoRegister);
      for (uint32_t i = 0; i < indexed && (pattern = undo.NextKey()) != nullptr; ++i) {
        (void)CountPatternsOfDepth(pattern->CountCharacter('/') + 1, -1);
      }
      return -1;
    }
    ++indexed;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Change notifications

void StorageReflectSession::NotifySubscribersNodeChanged(DataNode& node, const MessageRef& oldPayload,
                                                         bool isBeingRemoved) {
  if (!IsAttachedToServer()) return;
  // Subscribers that hear of the change with nothing else pending all get the same
  // "!Pr2": it is built once, not once per subscriber. A change announced from inside
  // this one (a subclass that edits while queueing) gets its own.
  StorageSharedData* data = sharedData_;
  const DataNode* outerNode = data != nullptr ? data->notifyNode : nullptr;
  MessageRef outerUpdate;
  bool outerShared = false;
  if (data != nullptr) {
    outerUpdate = std::move(data->notifyUpdate);
    outerShared = data->notifyUpdateShared;
    data->notifyUpdateShared = false;
    data->notifyNode = isBeingRemoved ? nullptr : &node;
  }
  VisitSubscribers(data, *GetOwner(), node, [&](StorageReflectSession& session) {
    if (&session != this || GetReflectToSelf()) session.QueueNodeUpdate(node, oldPayload, isBeingRemoved);
  });
  if (data != nullptr) {
    data->notifyNode = outerNode;
    data->notifyUpdate = std::move(outerUpdate);
    data->notifyUpdateShared = outerShared;
  }
}

void StorageReflectSession::NotifySubscribersIndexChanged(DataNode& node, char op, uint32_t position,
                                                          const char* childName) {
  if (!IsAttachedToServer()) return;
  VisitSubscribers(sharedData_, *GetOwner(), node, [&](StorageReflectSession& session) {
    session.QueueIndexUpdate(node, op, position, childName);
  });
}

void StorageReflectSession::QueueNodeUpdate(DataNode& node, const MessageRef& oldPayload, bool isBeingRemoved) {
  if (!subscriptionsEnabled_) return;
  if (subscriptions_.FilterCount() > 0) {
    const Message* current = node.GetPayload().GetItem();
    if (isBeingRemoved) {
      if (!subscriptions_.MatchesNode(node, oldPayload.GetItem(), 0)) return;
    } else if (oldPayload) {
      if (!subscriptions_.MatchesNode(node, current, 0)) {
        // The node left the client's filtered view: to the client it is gone.
        if (!subscriptions_.MatchesNode(node, oldPayload.GetItem(), 0)) return;
        isBeingRemoved = true;
      }
    } else if (!subscriptions_.MatchesNode(node, current, 0)) {
      return;
    }
  }
  AddToPendingUpdate(node, isBeingRemoved);
}

void StorageReflectSession::AddToPendingUpdate(DataNode& node, bool isBeingRemoved) {
  if (!pendingUpdate_ && !isBeingRemoved && sharedData_ != nullptr && sharedData_->notifyNode == &node &&
      AdoptSharedUpdate(node) == 0) {
    return;
  }
  if (pendingUpdate_ && pendingUpdate_->GetRefCount() == 2 && sharedData_ != nullptr) {
    // Held for reuse as well (by a latest slot most likely): let that go instead of copying.
    StorageSharedData& data = *sharedData_;
    for (uint32_t age = 1; age <= StorageSharedData::kSpareUpdates; ++age) {
      MessageRef& spare = data.spareUpdates[(data.nextSpareUpdate + StorageSharedData::kSpareUpdates - age) %
                                            StorageSharedData::kSpareUpdates];
      if (spare == pendingUpdate_) {
        spare.ReleaseItem();
        break;
      }
    }
  }
  if (pendingUpdate_ && pendingUpdate_->GetRefCount() > 1) {
    // Shared with other subscribers (or already handed on): add to a copy of our own.
    MessageRef own = ObtainMessageCopyFromPool(*pendingUpdate_);
    if (!own) return;  // logged by the pool
    pendingUpdate_ = own;
  }
  if (!pendingUpdate_) {
    pendingUpdate_ = ObtainMessageFromPool(kResultDataItems);
    if (!pendingUpdate_) {
      LogOutOfMemory(storage_internal::kStorageSourceText, kLinePendingUpdate);
      return;
    }
  }
  MarkResultsWaiting();
  String path;
  if (node.BuildNodePath(path, 0) != 0) return;

  if (!isBeingRemoved) {
    (void)pendingUpdate_->AppendMessage(path, node.GetPayload() ? node.GetPayload() : SharedEmptyMessage());
  } else if (pendingUpdate_->HasField(path, kMessageTypeCode)) {
    // The client must see the earlier change before the removal: send what is pending,
    // then report the removal in a fresh result.
    SendAllPendingNow();
    AddToPendingUpdate(node, true);
    return;
  } else {
    (void)pendingUpdate_->AppendString(kFieldRemovedData, path);
  }
  if (pendingUpdate_ && pendingUpdate_->GetNumFields() >= maxUpdateItems_) SendAllPendingNow();
}

int32_t StorageReflectSession::AdoptSharedUpdate(DataNode& node) {
  StorageSharedData& data = *sharedData_;
  if (!data.notifyUpdate) {
    const String* path = ReportedPathOf(data, node);
    if (path == nullptr) return -1;  // logged where it failed; this subscriber builds its own
    const MessageRef& payload = node.GetPayload() ? node.GetPayload() : SharedEmptyMessage();
    MessageRef& spare = data.spareUpdates[data.nextSpareUpdate];
    data.nextSpareUpdate = (data.nextSpareUpdate + 1) % StorageSharedData::kSpareUpdates;
    const bool small = payload->FlattenedSize() <= StorageSharedData::kSpareUpdateValueBytes;
    // Held by nobody else, so no queue, mark or receiver sees it change.
    if (small && spare && spare->GetRefCount() == 1 && spare->what == kResultDataItems &&
        spare->ReplaceSoleMessage(*path, payload) == 0) {
      data.notifyUpdate = spare;
    } else {
      MessageRef update = ObtainMessageFromPool(kResultDataItems);
      if (!update || update->AppendMessage(*path, data.notifyPathHash, payload) != 0) return -1;  // as above
      spare = small ? update : MessageRef();
      data.notifyUpdate = std::move(update);
    }
    data.notifyUpdateShared = false;
  } else if (!data.notifyUpdateShared) {
    // A second subscriber takes it: from here on it is copied before any edit, so the
    // gateways may write it from one flattened body. Named once for all the others. No
    // mark holds it: it came from the pool or from a spare slot alone in this change.
    ShareUnmarkedFlattenedBody(data.notifyUpdate);
    data.notifyUpdateShared = true;
  }
  pendingUpdate_ = data.notifyUpdate;
  MarkResultsWaiting();
  if (pendingUpdate_->GetNumFields() >= maxUpdateItems_) SendAllPendingNow();
  return 0;
}

void StorageReflectSession::QueueIndexUpdate(DataNode& node, char op, uint32_t position, const char* childName) {
  if (!subscriptionsEnabled_) return;
  if (!pendingIndexUpdate_) {
    pendingIndexUpdate_ = ObtainMessageFromPool(kResultIndexUpdated);
    if (!pendingIndexUpdate_) {
      LogOutOfMemory(storage_internal::kStorageSourceText, kLinePendingIndexUpdate);
      return;
    }
  }
  String path;
  if (node.BuildNodePath(path, 0) != 0) {
    LogOutOfMemory(storage_internal::kStorageSourceText, kLinePendingIndexUpdate);
    return;
  }
  MarkResultsWaiting();
  char prefix[32];
  snprintf(prefix, sizeof(prefix), "%c%" PRIu32 ":", op, position);
  String entry(prefix);
  if (entry.AppendChars(childName != nullptr ? childName : "") != 0) return;  // logged by the String
  (void)pendingIndexUpdate_->AppendString(path, entry);
}

// ---------------------------------------------------------------------------------------
// Sending

void StorageReflectSession::SendPendingResults() {
  while (pendingUpdate_) {
    const MessageRef result = std::move(pendingUpdate_);  // none pending from here on
    SendResult(result);
  }
  while (pendingIndexUpdate_) {
    const MessageRef result = std::move(pendingIndexUpdate_);
    SendResult(result);
  }
}

void StorageReflectSession::SendAllPendingNow() {
  if (sharedData_ != nullptr && !sharedData_->isFlushing) FlushPendingUpdates();
  // Inside a running flush (or when this session was not reached) send our own now; the
  // running flush picks up everyone else's.
  if (pendingUpdate_ || pendingIndexUpdate_) SendPendingResults();
}

void StorageReflectSession::MarkResultsWaiting() {
  StorageSharedData* data = sharedData_;
  if (data == nullptr) return;
  data->subscriptionsDirty = true;
  if (waitingListed_) return;
  nextWaiting_ = nullptr;
  (data->lastWaiting != nullptr ? data->lastWaiting->nextWaiting_ : data->firstWaiting) = this;
  data->lastWaiting = this;
  waitingListed_ = true;
}

void StorageReflectSession::LeaveWaitingList(StorageSharedData& data) {
  if (!waitingListed_) return;
  StorageReflectSession* previous = nullptr;
  for (StorageReflectSession* session = data.firstWaiting; session != nullptr; session = session->nextWaiting_) {
    if (session == this) {
      (previous != nullptr ? previous->nextWaiting_ : data.firstWaiting) = nextWaiting_;
      if (data.lastWaiting == this) data.lastWaiting = previous;
      break;
    }
    previous = session;
  }
  nextWaiting_ = nullptr;
  waitingListed_ = false;
}

void StorageReflectSession::FlushPendingUpdates() {
  StorageSharedData* data = sharedData_;
  if (data == nullptr || data->isFlushing || !data->subscriptionsDirty || !IsAttachedToServer()) return;
  data->isFlushing = true;
  // Sending may cause further changes (a subclass that edits nodes while handling a
  // result): they go out in this same flush.
  while (data->subscriptionsDirty) {
    data->subscriptionsDirty = false;
    // Sessions listed while this runs are reached in this same walk.
    while (StorageReflectSession* session = data->firstWaiting) {
      data->firstWaiting = session->nextWaiting_;
      if (data->firstWaiting == nullptr) data->lastWaiting = nullptr;
      session->nextWaiting_ = nullptr;
      session->waitingListed_ = false;
      const AbstractReflectSessionRef held(session);  // held while it sends
      session->SendPendingResults();
    }
  }
  data->isFlushing = false;
}

// ---------------------------------------------------------------------------------------
// Editing the outgoing queue

void StorageReflectSession::DiscardWaitingUpdates(const NodePathMatcher* matcher) {
  const AbstractMessageIOGatewayRef gateway = GetGateway();
  if (!gateway) return;
  Queue<MessageRef>& queue = gateway->GetOutgoingMessageQueue();
  for (uint32_t i = queue.GetNumItems(); i-- > 0;) {
    if (!queue[i] || queue[i]->what != kResultDataItems) continue;
    if (queue[i]->GetRefCount() > 1) {
      // Shared with other queues (a client may route its own "!Pr2"): edit a copy.
      MessageRef copy = ObtainMessageCopyFromPool(*queue[i]);
      if (!copy) continue;  // logged by the pool
      queue[i] = copy;
    }
    Message& result = *queue[i];
    if (matcher == nullptr) {
      result.ClearFields();
    } else {
      const char* path;
      for (uint32_t j = result.CountFieldItems(kFieldRemovedData, kStringTypeCode); j-- > 0;) {
        if (result.ReadStringPointer(kFieldRemovedData, j, path) == 0 && matcher->TestPath(path, nullptr, nullptr)) {
          (void)result.DeleteFieldItem(kFieldRemovedData, j);
        }
      }
      Queue<String> names;
      MessageFieldIterator it = result.IterateFieldNames(kMessageTypeCode);
      const String* name;
      while ((name = it.NextName()) != nullptr) {
        if (names.AppendItem(*name) != 0) break;  // logged by the queue
      }
      for (uint32_t n = 0; n < names.GetNumItems(); ++n) {
        const String& nodePath = names[n];
        if (matcher->FilterCount() == 0) {
          if (matcher->TestPath(nodePath.Cstr(), nullptr, nullptr)) (void)result.DeleteField(nodePath);
          continue;
        }
        MessageRef payload;
        for (uint32_t v = result.CountFieldItems(nodePath, kMessageTypeCode); v-- > 0;) {
          if (result.ReadMessage(nodePath, v, payload) == 0 &&
              matcher->TestPath(nodePath.Cstr(), payload.GetItem(), nullptr)) {
            (void)result.DeleteFieldItem(nodePath, v);
          }
        }
      }
    }
    if (result.GetNumFields() == 0) (void)queue.RemoveItemAt(i);
  }
}

void StorageReflectSession::DiscardWaitingResults(const Message& command) {
  if (!command.HasField(kFieldKeys, kStringTypeCode)) {
    DiscardWaitingUpdates(nullptr);
    return;
  }
  NodePathMatcher matcher;
  AddClientPatterns(matcher, command, "*/*");
  DiscardWaitingUpdates(&matcher);
}

void StorageReflectSession::CancelDataTrees(const Message& command) {
  const AbstractMessageIOGatewayRef gateway = GetGateway();
  if (!gateway) return;
  Queue<MessageRef>& queue = gateway->GetOutgoingMessageQueue();
  if (!command.HasField(kFieldTreeRequestId, kStringTypeCode)) {
    for (uint32_t i = queue.GetNumItems(); i-- > 0;) {
      if (queue[i] && queue[i]->what == kResultDataTrees && !queue[i]->HasField(kFieldTreeRequestId)) {
        (void)queue.RemoveItemAt(i);
      }
    }
    return;
  }
  String pattern;
  // Every id pattern is tested against the whole outgoing queue: the count must stay bounded.
  const uint32_t offered = command.CountFieldItems(kFieldTreeRequestId, kStringTypeCode);
  const uint32_t count = TooManyPatterns(offered, "request id patterns") ? GetMaxPatternsPerMessage() : offered;
  for (uint32_t j = 0; j < count && command.ReadString(kFieldTreeRequestId, j, pattern) == 0; ++j) {
    StringMatcher matcher;
    if (matcher.CompilePattern(pattern, true) != 0) continue;  // a refused pattern cancels nothing
    for (uint32_t i = queue.GetNumItems(); i-- > 0;) {
      const char* id;
      if (queue[i] && queue[i]->what == kResultDataTrees &&
          queue[i]->ReadStringPointer(kFieldTreeRequestId, 0, id) == 0 && matcher.MatchesText(id)) {
        (void)queue.RemoveItemAt(i);
      }
    }
  }
}

}  // namespace msgkit
