// BasicAutomationUpdateGateway.cpp — subscriptions, reconnect replay, notification fan-out and reply routing.
#include "automation/BasicAutomationUpdateGateway.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "util/OrvUtilityFunctions.h"

namespace msgkit {

namespace {

/// The matcher's form of a path: one leading '/' dropped.
String PatternOf(const String& path) { return path.StartsWithChar('/') ? path.Substring(1) : path; }

}  // namespace

BasicAutomationUpdateGateway::BasicAutomationUpdateGateway(const IAccessPolicyProvider* accessPolicyProvider,
                                                           IAutomationUpdateGateway* target)
    : ProxyAutomationUpdateGateway(target, -1), accessPolicyProvider_(accessPolicyProvider) {}

// Only local state is dropped here; no unsubscription is sent to the target. The subscriptions go
// first, so the callbacks below run against empty tables.
BasicAutomationUpdateGateway::~BasicAutomationUpdateGateway() {
  ClearSubscriptions();
  treeRequests_.Clear();
  // A subscriber outliving its gateway would otherwise unregister from freed memory.
  for (auto it = subscribers_.MakeIterator(); it.HasMoreEntries();) {
    // Each subscriber leaves the table before its callback, so an UnregisterSubscriber call made
    // from there finds nothing left to undo.
    IAutomationSubscriber* subscriber = *it.NextKey();
    (void)subscribers_.RemoveEntry(subscriber);
    subscriber->GatewayDetached();
  }
}

// Without a policy provider every action is permitted.
bool BasicAutomationUpdateGateway::IsActionPermitted(int32_t action, const ControlPointAddress* address) const {
  return accessPolicyProvider_ != nullptr ? accessPolicyProvider_->IsActionPermitted(action, address) : true;
}

// A new subscriber starts with a null matcher, which means no subscriptions; the first
// SubscribeToNodes creates it. Registering twice is ignored, since a second put would replace the
// matcher in use. If the put fails, the subscriber stays unregistered and its later subscriptions
// return -1.
void BasicAutomationUpdateGateway::RegisterSubscriber(IAutomationSubscriber* subscriber) {
  if (subscriber == nullptr || subscribers_.ContainsKey(subscriber)) return;
  if (subscribers_.PutValue(subscriber, PathMatcherRef()) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
}

// The table check also keeps null away from UnsubscribeFromAllNodes, where null would clear the
// subscriptions of every subscriber. Leaving notified_ means that a subscriber which goes in the
// middle of a burst gets no NodeUpdatesDone.
void BasicAutomationUpdateGateway::UnregisterSubscriber(IAutomationSubscriber* subscriber) {
  if (subscribers_.ContainsKey(subscriber)) {
    (void)UnsubscribeFromAllNodes(subscriber);  // always 0
    (void)subscribers_.RemoveEntry(subscriber);
    (void)notified_.RemoveEntry(subscriber);
    (void)subscriptions_.RemoveEntry(subscriber);
  }
  // Tree requests need no registration: forget them too, or a late reply would reach a
  // subscriber that is about to be destroyed.
  (void)treeRequests_.RemoveEntry(subscriber);
}

// Takes back one filter that SubscribeToNodes appended. Filters are compared by object, not by
// content, and the search runs from the newest entry. An emptied list must go too:
// UpdateConnectedState would otherwise replay the path, and CombineFilters turns an empty list
// into "no filter", which asks for every node.
void BasicAutomationUpdateGateway::RemovePathFilterEntry(const String& path, const ConstQueryFilterRef& filter) {
  FilterList* filters = pathFilters_.GetValuePointer(path);
  if (filters == nullptr) return;
  for (uint32_t n = filters->GetNumItems(); n > 0; --n) {
    if ((*filters)[n - 1].GetItem() != filter.GetItem()) continue;
    (void)filters->RemoveItemAt(n - 1);
    break;
  }
  if (filters->IsEmpty()) (void)pathFilters_.RemoveEntry(path);
}

// Removes one record of the subscriber and brings its matcher into line with what remains. The
// path's entry in pathFilters_ is the caller's part.
void BasicAutomationUpdateGateway::ForgetSubscription(IAutomationSubscriber* subscriber, const String& path,
                                                      const ConstQueryFilterRef& filter) {
  Queue<Subscription>* own = subscriptions_.GetValuePointer(subscriber);
  if (own != nullptr) {
    for (uint32_t i = 0; i < own->GetNumItems(); ++i) {
      const Subscription& record = (*own)[i];
      if (record.path == path && record.filter.GetItem() == filter.GetItem()) {
        (void)own->RemoveItemAt(i);
        break;
      }
    }
    if (own->IsEmpty()) {
      (void)subscriptions_.RemoveEntry(subscriber);
      own = nullptr;
    }
  }

  PathMatcherRef* matcher = subscribers_.GetValuePointer(subscriber);
  if (matcher == nullptr || !*matcher) return;
  const String pattern = PatternOf(path);
  // The matcher holds one filter per pattern, but several subscriptions can share a pattern. With
  // "/x/y" under filter A and "x/y" under filter B, both have the pattern "x/y"; dropping the
  // first must leave the pattern in place with B.
  const Subscription* sibling = nullptr;  // another subscription of this subscriber on the pattern
  for (uint32_t i = 0; own != nullptr && i < own->GetNumItems() && sibling == nullptr; ++i) {
    if (PatternOf((*own)[i].path) == pattern) sibling = &(*own)[i];
  }
  if (sibling != nullptr) {
    (void)(*matcher)->AddPathPattern(pattern, sibling->filter);  // replaces in place
  } else {
    (void)(*matcher)->RemovePathPattern(pattern);  // -1: the pattern was gone already
  }
  // An empty matcher goes back to null, the state of a subscriber without subscriptions. Its next
  // subscription then creates a new matcher and, while connected, reports the connection state
  // again.
  if ((*matcher)->GetNumPatterns() == 0) matcher->ReleaseItem();
}

// Records the subscription in the path's filter list, the subscriber's own list and its matcher,
// then passes it to the target. While disconnected the local records are enough for success,
// because UpdateConnectedState sends the path at the next connect. On failure the steps already
// taken are undone and the result is -1.
int32_t BasicAutomationUpdateGateway::SubscribeToNodes(const String& path, const ConstQueryFilterRef& filter,
                                                       IAutomationSubscriber* subscriber, bool quiet) {
  if (subscriber == nullptr || !subscribers_.ContainsKey(subscriber)) return -1;

  FilterList* filters = pathFilters_.GetOrPut(path);
  if (filters == nullptr || filters->AppendItem(filter) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    // GetOrPut may have just created this list; an empty one must not stay behind.
    if (filters != nullptr && filters->IsEmpty()) (void)pathFilters_.RemoveEntry(path);
    return -1;
  }

  PathMatcherRef* matcher = subscribers_.GetValuePointer(subscriber);
  if (!*matcher) {
    PathMatcherRef created(NewObject<PathMatcher>());
    if (!created) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      RemovePathFilterEntry(path, filter);
      return -1;
    }
    *matcher = created;
    if (connected_) {
      // The subscriber learns the state of a connection it now depends on. It may call
      // back into this gateway, so everything is looked up again afterwards.
      subscriber->GatewayConnectionChanged();
      matcher = subscribers_.GetValuePointer(subscriber);
      // The subscriber unregistered itself during the callback. This subscription is not in its
      // own list yet, so that clean-up could not find it and the path's filter is taken back here.
      if (matcher == nullptr) {
        RemovePathFilterEntry(path, filter);
        return -1;
      }
      // Nested calls can subscribe and unsubscribe again, which releases the matcher; the one
      // created above is then put back.
      if (!*matcher) *matcher = created;
    }
  }

  // A failed subscription must not leave the subscriber receiving the path's updates:
  // remember what the pattern held before, to put it back.
  const String pattern = PatternOf(path);
  // This points into the matcher's table, so the filter is copied to a ref before AddPathPattern
  // replaces the entry.
  const PathPatternEntry* previous = (*matcher)->GetPatterns().GetValuePointer(pattern);
  const bool hadPattern = previous != nullptr;
  const ConstQueryFilterRef previousFilter = hadPattern ? previous->filter : ConstQueryFilterRef();

  Queue<Subscription>* own = subscriptions_.GetOrPut(subscriber);
  int32_t result = own != nullptr ? own->AppendItem(Subscription{path, filter}) : -1;
  if (result != 0) MSGKIT_WARN_OUT_OF_MEMORY;
  // These two flags tell the rollback which steps took effect, so that it undoes only those.
  const bool recorded = result == 0;
  if (result == 0) result = (*matcher)->AddPathPattern(pattern, filter);
  const bool added = result == 0;
  if (result == 0 && connected_) {
    IAutomationUpdateGateway* target = GetTarget();
    result = target != nullptr ? target->SubscribeToNodes(path, filter, this, quiet) : -1;
  }
  if (result == 0) return 0;

  // The target call ran in between, so the list is looked up again instead of using the old
  // pointer.
  own = subscriptions_.GetValuePointer(subscriber);
  if (own != nullptr) {
    // Without the recorded test, a failed append would remove an older subscription with the same
    // path and filter.
    for (uint32_t n = own->GetNumItems(); recorded && n > 0; --n) {
      const Subscription& record = (*own)[n - 1];
      if (record.path == path && record.filter.GetItem() == filter.GetItem()) {
        (void)own->RemoveItemAt(n - 1);
        break;
      }
    }
    if (own->IsEmpty()) (void)subscriptions_.RemoveEntry(subscriber);
  }
  matcher = subscribers_.GetValuePointer(subscriber);
  if (matcher != nullptr && *matcher) {
    if (added && hadPattern) {
      (void)(*matcher)->AddPathPattern(pattern, previousFilter);  // replaces in place
    } else if (added) {
      (void)(*matcher)->RemovePathPattern(pattern);
    }
    if ((*matcher)->GetNumPatterns() == 0) matcher->ReleaseItem();
  }
  RemovePathFilterEntry(path, filter);
  return -1;
}

// Returns 0 when the path has no subscriptions at all, and -1 when it has some but none with this
// filter object. The target hears of it only when the path's last filter goes: with three
// subscriptions on a path, the first two removals stay local.
int32_t BasicAutomationUpdateGateway::UnsubscribeFromNodes(const String& path, const ConstQueryFilterRef& filter,
                                                           IAutomationSubscriber* subscriber) {
  FilterList* filters = pathFilters_.GetValuePointer(path);
  if (filters == nullptr) return 0;
  int32_t found = -1;
  for (uint32_t i = 0; i < filters->GetNumItems(); ++i) {
    if ((*filters)[i].GetItem() == filter.GetItem()) {
      found = int32_t(i);
      break;
    }
  }
  if (found < 0) return -1;
  (void)filters->RemoveItemAt(uint32_t(found));

  if (filters->IsEmpty()) {
    (void)pathFilters_.RemoveEntry(path);
    if (connected_) {
      if (IAutomationUpdateGateway* target = GetTarget()) {
        // Local bookkeeping is already undone; the server forgets the path with the
        // connection at the latest.
        (void)target->UnsubscribeFromNodes(path, filter, this);
      }
    }
  }
  ForgetSubscription(subscriber, path, filter);
  return 0;
}

// Null stands for everyone: the target is told once and all subscriptions are cleared. For a
// single subscriber the subscriptions are undone one by one, newest first, inside a batch.
// Registrations stay in both cases.
int32_t BasicAutomationUpdateGateway::UnsubscribeFromAllNodes(IAutomationSubscriber* subscriber) {
  if (subscriber == nullptr) {
    if (connected_) {
      if (IAutomationUpdateGateway* target = GetTarget()) (void)target->UnsubscribeFromAllNodes(this);
    }
    ClearSubscriptions();
    return 0;
  }

  BeginBatch(nullptr);
  const Queue<Subscription>* own = subscriptions_.GetValuePointer(subscriber);
  if (own != nullptr) {
    const Queue<Subscription> copy(*own);  // each unsubscription changes the list
    for (uint32_t n = copy.GetNumItems(); n > 0; --n) {
      (void)UnsubscribeFromNodes(copy[n - 1].path, copy[n - 1].filter, subscriber);  // -1: already gone
    }
  }
  (void)subscriptions_.RemoveEntry(subscriber);
  // Releases the matcher but keeps the table entry, so the subscriber still hears of connection
  // and policy changes.
  if (PathMatcherRef* matcher = subscribers_.GetValuePointer(subscriber)) matcher->ReleaseItem();
  (void)EndBatch();  // the batch's output status belongs to the layers below
  return 0;
}

// Empties the matchers but keeps the subscribers registered. The target is not told, and pending
// tree requests stay; callers that need either see to it themselves.
void BasicAutomationUpdateGateway::ClearSubscriptions() {
  auto it = subscribers_.MakeIterator(kHashtableIteratorNoRegister);
  for (PathMatcherRef* matcher = it.NextValue(); matcher != nullptr; matcher = it.NextValue()) matcher->ReleaseItem();
  notified_.Clear();
  pathFilters_.Clear();
  subscriptions_.Clear();
}

// Paths are compared as written, so "/a" and "a" are counted apart although they share a matcher
// pattern.
uint32_t BasicAutomationUpdateGateway::CountPathSubscriptions(const String& path) const {
  const FilterList* filters = pathFilters_.GetValuePointer(path);
  return filters != nullptr ? filters->GetNumItems() : 0;
}

// Notes the id under the subscriber, then sends it with the subscriber's tag, which
// NodeTreeReceived uses to find the way back. The id is noted before sending, so a reply that
// arrives during the call is still recognised. Asking twice with one id keeps two entries, and
// each reply uses up one.
int32_t BasicAutomationUpdateGateway::RequestNodeTree(const Queue<String>& paths,
                                                      const Queue<ConstQueryFilterRef>& filters, const String& treeId,
                                                      int32_t maxDepth, IAutomationSubscriber* subscriber) {
  IAutomationUpdateGateway* target = GetTarget();
  if (subscriber == nullptr || !connected_ || target == nullptr) return -1;
  Queue<String>* ids = treeRequests_.GetOrPut(subscriber);
  if (ids == nullptr || ids->AppendItem(treeId) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    if (ids != nullptr && ids->IsEmpty()) (void)treeRequests_.RemoveEntry(subscriber);
    return -1;
  }
  const String tagged = PrefixSubscriberTag(subscriber, treeId);
  if (tagged.Length() != 0 && target->RequestNodeTree(paths, filters, tagged, maxDepth, this) == 0) return 0;

  // The failed call may have changed the table, so both the list and the id are looked up again.
  // The last match is the one added above.
  ids = treeRequests_.GetValuePointer(subscriber);
  if (ids != nullptr) {
    const int32_t index = ids->LastIndexOfItem(treeId);
    if (index >= 0) (void)ids->RemoveItemAt(uint32_t(index));
    if (ids->IsEmpty()) (void)treeRequests_.RemoveEntry(subscriber);
  }
  return -1;
}

// Fails with -1 when no such request is pending. The id is dropped before the target is asked, so
// a reply already on its way finds no matching entry, whatever the target returns.
int32_t BasicAutomationUpdateGateway::CancelNodeTreeReplies(const String& treeId, IAutomationSubscriber* subscriber) {
  IAutomationUpdateGateway* target = GetTarget();
  if (subscriber == nullptr || !connected_ || target == nullptr) return -1;
  Queue<String>* ids = treeRequests_.GetValuePointer(subscriber);
  if (ids == nullptr || ids->RemoveFirstEqualItem(treeId) != 0) return -1;
  const String tagged = PrefixSubscriberTag(subscriber, treeId);
  if (tagged.Length() == 0) return -1;
  return target->CancelNodeTreeReplies(tagged, this);
}

// Nothing is recorded for a ping. The reply finds its subscriber by the tag alone, and only among
// the registered ones.
int32_t BasicAutomationUpdateGateway::PingServer(const String& tag, IAutomationSubscriber* subscriber) {
  IAutomationUpdateGateway* target = GetTarget();
  if (!connected_ || target == nullptr) return -1;
  const String tagged = PrefixSubscriberTag(subscriber, tag);
  if (tagged.Length() == 0) return -1;
  return target->PingServer(tagged, this);
}

// The tag is appended to the caller's own message and stays there even if sending fails. With a
// null subscriber the message goes out without a tag from this gateway.
int32_t BasicAutomationUpdateGateway::SendMessageToServer(const MessageRef& message,
                                                          IUpdateGatewaySubscriber* subscriber) {
  IAutomationUpdateGateway* target = GetTarget();
  if (!connected_ || target == nullptr || !message) return -1;
  if (subscriber != nullptr) {
    const String letters = EncodeUint32AsLetters(SubscriberIdentity(subscriber));
    if (letters.Length() != 8 || message->AppendString(kPingTagField, letters) != 0) return -1;
  }
  return target->SendMessageToServer(message, this);
}

// The qualified name bypasses virtual dispatch, so an override in a derived class is not run.
void BasicAutomationUpdateGateway::DetachAllSubscribers() { BasicAutomationUpdateGateway::GatewayDetached(); }

// Enabling alone does not connect: UpdateConnectedState also needs the gateway to be reachable and
// the target connected. Repeating the current value has no effect unless another of these
// conditions has changed.
void BasicAutomationUpdateGateway::SetEnabled(bool enabled) {
  enabled_ = enabled;
  UpdateConnectedState();
}

void BasicAutomationUpdateGateway::SetConnected(bool connected) {
  reachable_ = connected;
  UpdateConnectedState();
}

void BasicAutomationUpdateGateway::NotifyAccessPoliciesChanged() {
  for (auto it = subscribers_.MakeIterator(); it.HasMoreEntries();) {
    IAutomationSubscriber* subscriber = *it.NextKey();
    subscriber->AccessPoliciesChanged();
  }
}

// Builds the one filter that stands for all subscriptions of a path; a null result means every
// node. A single filter is returned as it is. For A, B and C the walk starts at C, makes an any-of
// filter from C and B, then adds A to it.
ConstQueryFilterRef BasicAutomationUpdateGateway::CombineFilters(const FilterList& filters) {
  ConstQueryFilterRef combined;
  Ref<AndOrQueryFilter> anyOf;
  for (uint32_t n = filters.GetNumItems(); n > 0; --n) {
    const ConstQueryFilterRef& filter = filters[n - 1];
    // One subscription without a filter wants every node of the path.
    if (!filter) return ConstQueryFilterRef();
    if (!combined) {
      combined = filter;
      continue;
    }
    // From the third filter on, combined already points to this same object, so adding a child is
    // enough.
    if (anyOf) {
      if (anyOf->AddChild(filter) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
      continue;
    }
    anyOf.SetItem(NewObject<AndOrQueryFilter>(combined, filter, false));
    if (!anyOf) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      continue;
    }
    combined = anyOf;
  }
  return combined;
}

// Acts only when the combined state flips. On connect each path is sent once with its merged
// filter, however many subscriptions it has. On disconnect the path filters and matchers stay,
// since the next connect replays from them.
void BasicAutomationUpdateGateway::UpdateConnectedState() {
  IAutomationUpdateGateway* target = GetTarget();
  const bool connected = enabled_ && reachable_ && target != nullptr && target->IsConnected();
  if (connected == connected_) return;
  // Set before any call goes out, so a subscription made from a callback below is passed straight
  // to the target.
  connected_ = connected;

  // One burst below: the reducer collects the replayed subscriptions.
  BeginBatch(nullptr);
  if (connected) {
    for (auto it = pathFilters_.MakeIterator(); it.HasMoreEntries();) {
      const String path = *it.NextKey();
      const FilterList* filters = pathFilters_.GetValuePointer(path);
      // Failures surface to nobody here: the path is replayed again at the next connect.
      (void)target->SubscribeToNodes(path, CombineFilters(*filters), this, false);
    }
  } else {
    if (target != nullptr) (void)target->UnsubscribeFromAllNodes(this);
    // Replies still in transit belong to a connection that is gone.
    treeRequests_.Clear();
  }
  // Subscribers are told last, when the known paths have already been replayed or withdrawn.
  for (auto it = subscribers_.MakeIterator(); it.HasMoreEntries();) {
    IAutomationSubscriber* subscriber = *it.NextKey();
    subscriber->GatewayConnectionChanged();
  }
  (void)EndBatch();  // the batch's output status belongs to the layers below
}

// If two subscribers share an identity the result is null: a reply is dropped rather than handed
// to the wrong one.
IAutomationSubscriber* BasicAutomationUpdateGateway::FindRegisteredSubscriber(uint32_t identity) const {
  IAutomationSubscriber* found = nullptr;
  for (auto it = subscribers_.MakeIterator(kHashtableIteratorNoRegister); it.HasMoreEntries();) {
    IAutomationSubscriber* subscriber = *it.NextKey();
    if (SubscriberIdentity(subscriber) != identity) continue;
    if (found != nullptr) return nullptr;
    found = subscriber;
  }
  return found;
}

// Calls notify for each subscriber whose matcher accepts the path. Its first update of a burst is
// preceded by NodeUpdatesBegin, and notified_ remembers that until NodeUpdatesDone. Three matching
// updates thus give one begin, three updates and one done.
template <class Notify>
void BasicAutomationUpdateGateway::FanOut(const String& path, Notify notify) {
  // A registered iterator: a subscriber may unregister itself, or another, meanwhile.
  for (auto it = subscribers_.MakeIterator(); it.HasMoreEntries();) {
    IAutomationSubscriber* subscriber = *it.NextKey();
    // The ref copy keeps the matcher alive for the test. The lookup needs no null check because
    // the key comes from the same table.
    const PathMatcherRef matcher = *subscribers_.GetValuePointer(subscriber);
    // Filters are the server's business: the path alone decides here.
    if (!matcher || !matcher->TestPath(path.Cstr(), nullptr, nullptr)) continue;
    if (!notified_.ContainsKey(subscriber)) {
      if (notified_.PutValue(subscriber, true) != 0) {
        // Without a place in the set its bracket could never be closed.
        MSGKIT_WARN_OUT_OF_MEMORY;
        continue;
      }
      subscriber->NodeUpdatesBegin();
      // The subscriber may have unregistered inside NodeUpdatesBegin and even be destroyed, so its
      // pointer must not be used again.
      if (!subscribers_.ContainsKey(subscriber)) continue;
    }
    notify(subscriber);
  }
}

void BasicAutomationUpdateGateway::NodeDataUpdated(const String& path, const MessageRef& data) {
  FanOut(path, [&](IAutomationSubscriber* s) { s->NodeDataUpdated(path, data); });
}

void BasicAutomationUpdateGateway::IndexCleared(const String& path) {
  FanOut(path, [&](IAutomationSubscriber* s) { s->IndexCleared(path); });
}

void BasicAutomationUpdateGateway::IndexEntryInserted(const String& path, int32_t position, const String& entryId) {
  FanOut(path, [&](IAutomationSubscriber* s) { s->IndexEntryInserted(path, position, entryId); });
}

void BasicAutomationUpdateGateway::IndexEntryRemoved(const String& path, int32_t position, const String& entryId) {
  FanOut(path, [&](IAutomationSubscriber* s) { s->IndexEntryRemoved(path, position, entryId); });
}

// Closes the burst only for subscribers that FanOut opened it for. Each entry is removed before
// the call, so an update triggered from inside it opens a new bracket.
void BasicAutomationUpdateGateway::NodeUpdatesDone() {
  for (auto it = notified_.MakeIterator(); it.HasMoreEntries();) {
    IAutomationSubscriber* subscriber = *it.NextKey();
    (void)notified_.RemoveEntry(subscriber);
    subscriber->NodeUpdatesDone();
  }
}

// A reply without a tag is ignored. The identity alone does not decide: the candidate must also
// have this id pending, so replies to cancelled requests or from an ended connection are dropped.
void BasicAutomationUpdateGateway::NodeTreeReceived(const String& treeId, const MessageRef& tree) {
  if (treeId.IndexOfChar(':') < 0) return;
  String id = treeId;
  const uint32_t identity = StripSubscriberTag(id);
  IAutomationSubscriber* subscriber = nullptr;
  for (auto it = treeRequests_.MakeIterator(kHashtableIteratorNoRegister); it.HasMoreEntries();) {
    IAutomationSubscriber* candidate = *it.NextKey();
    if (SubscriberIdentity(candidate) != identity) continue;
    Queue<String>* ids = treeRequests_.GetValuePointer(candidate);
    // The id is used up before the subscriber is called, so it can ask for the same id again from
    // its callback.
    if (ids->RemoveFirstEqualItem(id) == 0) {
      subscriber = candidate;
      break;
    }
  }
  if (subscriber == nullptr) return;
  subscriber->NodeTreeReceived(id, tree);
  // Looked up again: the subscriber may have asked for more trees, or gone.
  const Queue<String>* ids = treeRequests_.GetValuePointer(subscriber);
  if (ids != nullptr && ids->IsEmpty()) (void)treeRequests_.RemoveEntry(subscriber);
}

void BasicAutomationUpdateGateway::PingReplyReceived(const String& tag) {
  if (tag.IndexOfChar(':') < 0) return;
  String text = tag;
  // StripSubscriberTag also shortens text, so the subscriber gets back the tag it passed to
  // PingServer.
  IAutomationSubscriber* subscriber = FindRegisteredSubscriber(StripSubscriberTag(text));
  if (subscriber != nullptr) subscriber->PingReplyReceived(text);
}

// Takes off this gateway's tag before passing the reply on. If the subscriber is itself such a
// gateway, its own tag is then the last: tags [X, Y] become [X] here, and the next gateway reads
// X. A reply without a tag or a matching subscriber gives -1.
int32_t BasicAutomationUpdateGateway::HandleServerReply(const MessageRef& reply) {
  if (!reply) return -1;
  const uint32_t count = reply->CountFieldItems(kPingTagField, kStringTypeCode);
  if (count == 0) return -1;
  // Each gateway that tagged the message appended its tag: the last one is ours.
  String letters;
  if (reply->ReadString(kPingTagField, count - 1, letters) != 0) return -1;
  (void)reply->DeleteFieldItem(kPingTagField, count - 1);  // the item was just read: it exists
  IAutomationSubscriber* subscriber = FindRegisteredSubscriber(DecodeUint32FromLetters(letters));
  return subscriber != nullptr ? subscriber->HandleServerReply(reply) : -1;
}

void BasicAutomationUpdateGateway::GatewayConnectionChanged() { UpdateConnectedState(); }

// Subscribers are told while still in the table; the registered iterator lets them unregister from
// the callback. Whoever is left is dropped afterwards, and the link to the target is cut last.
void BasicAutomationUpdateGateway::GatewayDetached() {
  for (auto it = subscribers_.MakeIterator(); it.HasMoreEntries();) {
    IAutomationSubscriber* subscriber = *it.NextKey();
    subscriber->GatewayDetached();
  }
  subscribers_.Clear();
  notified_.Clear();
  pathFilters_.Clear();
  treeRequests_.Clear();
  SetGateway(nullptr);
}

}  // namespace msgkit
