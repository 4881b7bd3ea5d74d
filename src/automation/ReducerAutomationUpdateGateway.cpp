// ReducerAutomationUpdateGateway.cpp — the batch queue of subscription changes and the tagged pass-through.
#include "automation/ReducerAutomationUpdateGateway.h"

#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

// Queues node subscription changes while a batch is open and passes them straight to the target
// otherwise. The other node, message and ping requests first empty that queue, so the target sees
// them after the changes made earlier. Subscriptions, tree requests and pings go down with this
// object as the subscriber, so answers come back through its own subscriber face. Tree ids and
// ping tags are prefixed on the way down, then checked and stripped on the way up, which drops
// answers meant for a subscriber since replaced. The batch depth decides between queueing and
// direct sending.
ReducerAutomationUpdateGateway::ReducerAutomationUpdateGateway(IAutomationUpdateGateway* target)
    : ProxyAutomationSubscriber(target, nullptr) {}

ReducerAutomationUpdateGateway::~ReducerAutomationUpdateGateway() {
  // The subscriber above would otherwise unregister from freed memory later.
  IAutomationSubscriber* subscriber = GetTargetSubscriber();
  // Cleared before the call below, so a subscriber that unregisters from inside GatewayDetached
  // fails the ownership test and nothing more happens.
  SetTargetSubscriber(nullptr);
  if (subscriber != nullptr) subscriber->GatewayDetached();
}

void ReducerAutomationUpdateGateway::BeginBatch(const char* undoTitle) {
  // Tests the depth before raising it: 0 to 1 reaches the target, while a nested 1 to 2 stops here
  // and its title is dropped.
  if (batchDepth_++ != 0) return;
  if (IAutomationUpdateGateway* target = GetGateway()) target->BeginBatch(undoTitle);
}

int32_t ReducerAutomationUpdateGateway::EndBatch() {
  // With two begins, the first end takes the depth from 2 to 1 and returns 0 with the queue
  // untouched; the second reaches 0 and sends. A 0 from an inner end therefore says nothing about
  // how the queued changes fare.
  if (--batchDepth_ != 0) return 0;
  // Sent while the target's own batch is still open, so the changes belong to it.
  const int32_t flushed = FlushSubscriptionEntries();
  IAutomationUpdateGateway* target = GetGateway();
  // Runs even after a failed flush, because the target's BeginBatch needs its matching end.
  const int32_t ended = target != nullptr ? target->EndBatch() : 0;
  return flushed != 0 ? flushed : ended;
}

int32_t ReducerAutomationUpdateGateway::FlushSubscriptionEntries() {
  int32_t result = 0;
  // Each entry leaves the queue before it is sent: a call below may come back here and
  // queue more, which then goes out in the same pass, in order.
  SubscriptionEntry entry;
  while (pending_.RemoveHeadItem(entry) == 0) {
    // Fetched anew for each entry, since the previous send may have led to a detach. Without a
    // target the remaining entries are still taken out, and each counts as failed.
    IAutomationUpdateGateway* target = GetGateway();
    // Stays -1 when there is no target or the kind is unknown, so an entry that was not sent is
    // reported as a failure.
    int32_t status = -1;
    if (target != nullptr) {
      switch (entry.kind) {
        case kSubscribe:
          status = target->SubscribeToNodes(entry.path, entry.filter, this, entry.quiet);
          break;
        case kUnsubscribe:
          status = target->UnsubscribeFromNodes(entry.path, entry.filter, this);
          break;
        case kUnsubscribeAll:
          status = target->UnsubscribeFromAllNodes(this);
          break;
        default:
          break;
      }
    }
    // A later success does not hide an earlier failure: statuses -1, 0 give -1.
    if (status != 0) result = status;
  }
  return result;
}

int32_t ReducerAutomationUpdateGateway::SendMessageToServer(const MessageRef& message,
                                                            IUpdateGatewaySubscriber* subscriber) {
  // A failed change holds the message back. The queue is empty by then and failed entries are not
  // put back, so the next request is not stopped by them again.
  if (FlushSubscriptionEntries() != 0) return -1;
  IAutomationUpdateGateway* target = GetGateway();
  return target != nullptr ? target->SendMessageToServer(message, subscriber) : -1;
}

void ReducerAutomationUpdateGateway::DetachAllSubscribers() {
  // The target goes first, so requests the subscriber makes from inside GatewayDetached find none
  // and return -1.
  SetGateway(nullptr);
  IAutomationSubscriber* subscriber = GetTargetSubscriber();
  if (subscriber == nullptr) return;
  subscriber->GatewayDetached();
  SetTargetSubscriber(nullptr);
}

bool ReducerAutomationUpdateGateway::IsConnected() const {
  const IAutomationUpdateGateway* target = GetGateway();
  return target != nullptr && target->IsConnected();
}

int32_t ReducerAutomationUpdateGateway::SubscribeToNodes(const String& path, const ConstQueryFilterRef& filter,
                                                         IAutomationSubscriber* subscriber, bool quiet) {
  if (!IsOwnSubscriber(subscriber)) return -1;
  if (batchDepth_ <= 0) {
    IAutomationUpdateGateway* target = GetGateway();
    return target != nullptr ? target->SubscribeToNodes(path, filter, this, quiet) : -1;
  }
  // Merging looks back only over the trailing run of subscribes, so the order of
  // subscribes, unsubscribes and unsubscribe-alls reaches the target unchanged.
  for (uint32_t n = pending_.GetNumItems(); n > 0; --n) {
    // With subscribe A, unsubscribe B, subscribe C queued, a new subscribe A passes C, stops at
    // the unsubscribe and is appended as a fourth entry.
    SubscriptionEntry& entry = pending_[n - 1];
    if (entry.kind != kSubscribe) break;
    // Filters are compared by identity, so two separate objects with equal contents give two
    // entries.
    if (entry.path == path && entry.filter.GetItem() == filter.GetItem()) {
      // The merged entry stays quiet only if every request merged into it was quiet.
      if (!quiet) entry.quiet = false;
      return 0;
    }
  }
  if (pending_.AppendItem(SubscriptionEntry{path, filter, kSubscribe, quiet}) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return 0;
}

int32_t ReducerAutomationUpdateGateway::UnsubscribeFromNodes(const String& path, const ConstQueryFilterRef& filter,
                                                             IAutomationSubscriber* subscriber) {
  if (!IsOwnSubscriber(subscriber)) return -1;
  if (batchDepth_ <= 0) {
    IAutomationUpdateGateway* target = GetGateway();
    return target != nullptr ? target->UnsubscribeFromNodes(path, filter, this) : -1;
  }
  // Does not cancel a queued subscribe of the same path: both are sent, in order. This entry also
  // ends the run that later subscribes may merge into. The false is a filler, as the flush reads
  // quiet for subscribes only.
  if (pending_.AppendItem(SubscriptionEntry{path, filter, kUnsubscribe, false}) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return 0;
}

int32_t ReducerAutomationUpdateGateway::UnsubscribeFromAllNodes(IAutomationSubscriber* subscriber) {
  if (subscriber != nullptr && !IsOwnSubscriber(subscriber)) return -1;
  if (batchDepth_ <= 0) {
    IAutomationUpdateGateway* target = GetGateway();
    return target != nullptr ? target->UnsubscribeFromAllNodes(this) : -1;
  }
  // Everything queued so far would be undone by this anyway.
  pending_.RemoveAllItems();
  // Still needed after the queue is emptied, because the target may hold subscriptions made before
  // the batch or flushed in the middle of it. The flush reads neither path nor filter for this
  // kind.
  if (pending_.AppendItem(SubscriptionEntry{String(), ConstQueryFilterRef(), kUnsubscribeAll, false}) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return 0;
}

int32_t ReducerAutomationUpdateGateway::RequestNodeData(const String& path, const ConstQueryFilterRef& filter) {
  if (FlushSubscriptionEntries() != 0) return -1;
  IAutomationUpdateGateway* target = GetGateway();
  return target != nullptr ? target->RequestNodeData(path, filter) : -1;
}

int32_t ReducerAutomationUpdateGateway::RequestNodeTree(const Queue<String>& paths,
                                                        const Queue<ConstQueryFilterRef>& filters,
                                                        const String& treeId, int32_t maxDepth,
                                                        IAutomationSubscriber* subscriber) {
  if (!IsOwnSubscriber(subscriber)) return -1;
  if (FlushSubscriptionEntries() != 0) return -1;
  IAutomationUpdateGateway* target = GetGateway();
  // The tag travels inside the id, and NodeTreeReceived uses it to tell whose answer has come
  // back.
  const String tagged = PrefixSubscriberTag(subscriber, treeId);
  if (target == nullptr || tagged.Length() == 0) return -1;
  return target->RequestNodeTree(paths, filters, tagged, maxDepth, this);
}

int32_t ReducerAutomationUpdateGateway::CancelNodeTreeReplies(const String& treeId,
                                                              IAutomationSubscriber* subscriber) {
  if (!IsOwnSubscriber(subscriber)) return -1;
  if (FlushSubscriptionEntries() != 0) return -1;
  IAutomationUpdateGateway* target = GetGateway();
  // Tagged just as in RequestNodeTree, since the target knows the request by its tagged id and not
  // by the caller's.
  const String tagged = PrefixSubscriberTag(subscriber, treeId);
  if (target == nullptr || tagged.Length() == 0) return -1;
  return target->CancelNodeTreeReplies(tagged, this);
}

int32_t ReducerAutomationUpdateGateway::UploadNodeData(const String& fieldName, const MessageRef& data) {
  if (FlushSubscriptionEntries() != 0) return -1;
  IAutomationUpdateGateway* target = GetGateway();
  return target != nullptr ? target->UploadNodeData(fieldName, data) : -1;
}

int32_t ReducerAutomationUpdateGateway::SetNodeData(const String& path, const MessageRef& data, uint32_t flags,
                                                    const char* position, const char* ownerKey) {
  if (FlushSubscriptionEntries() != 0) return -1;
  IAutomationUpdateGateway* target = GetGateway();
  return target != nullptr ? target->SetNodeData(path, data, flags, position, ownerKey) : -1;
}

int32_t ReducerAutomationUpdateGateway::SendToSubscribedNodes(const MessageRef& message) {
  if (FlushSubscriptionEntries() != 0) return -1;
  IAutomationUpdateGateway* target = GetGateway();
  return target != nullptr ? target->SendToSubscribedNodes(message) : -1;
}

int32_t ReducerAutomationUpdateGateway::SendPathTextCommand(const String& path, const char* text) {
  if (FlushSubscriptionEntries() != 0) return -1;
  IAutomationUpdateGateway* target = GetGateway();
  return target != nullptr ? target->SendPathTextCommand(path, text) : -1;
}

int32_t ReducerAutomationUpdateGateway::PingServer(const String& tag, IAutomationSubscriber* subscriber) {
  if (!IsOwnSubscriber(subscriber)) return -1;
  if (FlushSubscriptionEntries() != 0) return -1;
  IAutomationUpdateGateway* target = GetGateway();
  const String tagged = PrefixSubscriberTag(subscriber, tag);
  if (target == nullptr || tagged.Length() == 0) return -1;
  return target->PingServer(tagged, this);
}

void ReducerAutomationUpdateGateway::RegisterSubscriber(IAutomationSubscriber* subscriber) {
  IAutomationSubscriber* previous = GetTargetSubscriber();
  // Registering the current subscriber again changes nothing and keeps its subscriptions.
  if (subscriber == previous) return;
  // Must come before the replacement, because only the currently registered subscriber passes the
  // ownership test. A null newcomer just removes the previous one.
  if (previous != nullptr) UnregisterSubscriber(previous);
  SetTargetSubscriber(subscriber);
}

void ReducerAutomationUpdateGateway::UnregisterSubscriber(IAutomationSubscriber* subscriber) {
  if (!IsOwnSubscriber(subscriber)) return;
  (void)UnsubscribeFromAllNodes(subscriber);  // -1 only without a target: nothing to undo then
  // Comes last, as the call above still needs the registration. An unsubscribe-all queued in a
  // batch outlives it, because the flush sends it in this object's name.
  SetTargetSubscriber(nullptr);
}

bool ReducerAutomationUpdateGateway::StripOwnTag(String& text) const {
  const IAutomationSubscriber* subscriber = GetTargetSubscriber();
  // Text without a colon carries no tag and is refused before any stripping.
  if (subscriber == nullptr || text.IndexOfChar(':') < 0) return false;
  // Stripping alters the text even when the identity then differs, so callers pass a copy and use
  // it only on true. If B has replaced A, a late answer tagged for A fails here.
  return StripSubscriberTag(text) == SubscriberIdentity(subscriber);
}

void ReducerAutomationUpdateGateway::NodeTreeReceived(const String& treeId, const MessageRef& tree) {
  String id = treeId;
  if (StripOwnTag(id)) ProxyAutomationSubscriber::NodeTreeReceived(id, tree);
}

void ReducerAutomationUpdateGateway::PingReplyReceived(const String& tag) {
  String text = tag;
  if (StripOwnTag(text)) ProxyAutomationSubscriber::PingReplyReceived(text);
}

}  // namespace msgkit
