// NetworkAutomationUpdateGateway.cpp — automation requests as storage or cue-server messages, and replies as notifications.
#include "automation/NetworkAutomationUpdateGateway.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "msgkit/regex/PathMatcher.h"
#include "msgkit/regex/StringMatcher.h"

#include <cstring>

namespace msgkit {

namespace {

// Field names of the storage commands and of the cue server's commands.
constexpr const char* kKeysField = "!SnKy";
constexpr const char* kFiltersField = "!SnFl";
constexpr const char* kQuietSubscribeField = "!SnQs";
constexpr const char* kQuietSetField = "!SnQ2";
constexpr const char* kQuietRemoveField = "!SnQ3";
constexpr const char* kRemovedNodesField = "!SnRd";
constexpr const char* kMaxDepthField = "!MDep";
constexpr const char* kTreeIdField = "!TRid";
constexpr const char* kUndoTitleField = "undotitle";
constexpr const char* kMarkerField = "_natbt";
constexpr const char* kSuppressReplyField = "suppressreply";
constexpr const char* kOwnerKeyField = "cowkey";
constexpr const char* kNoDirtyField = "nodirty";
// A subscription is a server parameter whose name is this prefix plus the mapped path. Subscribing
// and both ways of unsubscribing must build that name alike.
constexpr const char* kSubscribePrefix = "SUBSCRIBE:";
constexpr const char* kAppendText = "append";
constexpr const char* kProjectRoot = "svproj";
// Must equal the length of kProjectRoot: MapIncomingPath compares this many characters and then
// expects the slash right after them.
constexpr uint32_t kProjectRootLength = 6;

// Clauses of a server node path before the project root: host and session id.
constexpr uint32_t kSessionClauses = 2;

}  // namespace

NetworkAutomationUpdateGateway::NetworkAutomationUpdateGateway(bool plainDialect, bool makeMarker,
                                                               INetworkTransmitter* transmitter, int32_t connectionId)
    : plainDialect_(plainDialect), transmitter_(transmitter), connectionId_(connectionId) {
  if (!makeMarker) return;
  // One message serves as every marker: it is never changed after this.
  MessageRef marker = ObtainMessageFromPool(kStoragePingCode);
  // When the field cannot be added, marker_ stays empty and EndBatch sends batches without
  // tracking their titles.
  if (marker && marker->AppendBool(kMarkerField, true) == 0) marker_ = marker;
}

// Detaching runs while the members are still intact, so a subscriber can call back into this
// gateway from GatewayDetached.
NetworkAutomationUpdateGateway::~NetworkAutomationUpdateGateway() { DetachAllSubscribers(); }

// ---------------------------------------------------------------------------------
// Batches and sending

void NetworkAutomationUpdateGateway::BeginBatch(const char* undoTitle) {
  // Only the outermost title counts: begin "A", begin "B", end, end yields one batch titled "A". A
  // null title becomes an empty one, which leaves the batch untitled.
  if (batchDepth_ == 0) undoTitle_ = undoTitle != nullptr ? undoTitle : "";
  ++batchDepth_;
}

int32_t NetworkAutomationUpdateGateway::EndBatch() {
  if (batchDepth_ <= 0) return 0;  // unbalanced end: nothing is open
  // Inner ends only lower the depth. An outermost end with nothing gathered sends no message,
  // because the batch message is created by the first request.
  if (--batchDepth_ > 0 || !batchMessage_) return 0;
  // Batch and title move to locals and the members are cleared before sending, so the next batch
  // starts empty whether or not this one gets through.
  const MessageRef batch = batchMessage_;
  const String title = undoTitle_;
  batchMessage_.ReleaseItem();
  undoTitle_ = String();
  // A batch that lost its title would not become one undo step: send none rather than that.
  if (title.Length() > 0 && batch->AppendString(kUndoTitleField, title) != 0) return -1;
  const int32_t status = Transmit(batch);
  // Only a titled batch that was sent gets a marker. Failing to send or record the marker does not
  // change the result, since the batch itself has gone out.
  if (status != 0 || !marker_ || title.Length() == 0) return status;
  // The server answers in order, so the marker's echo means the batch was executed.
  if (Transmit(marker_) != 0 || pendingTitles_.AppendItem(title) != 0) return status;
  // The transmitter hears only changes of the oldest title. Sending "A" and then "B" reports "A"
  // once; the first echo reports "B" and the second an empty title.
  if (pendingTitles_.GetNumItems() == 1 && transmitter_ != nullptr) transmitter_->PendingBatchesChanged(title);
  return status;
}

int32_t NetworkAutomationUpdateGateway::Transmit(const MessageRef& message) {
  if (transmitter_ == nullptr || !message) return -1;
  return transmitter_->SendMessageToConnection(message, connectionId_);
}

int32_t NetworkAutomationUpdateGateway::SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber*) {
  if (!message) return -1;
  // Outside a batch the message goes out at once. Inside one it is only gathered, so 0 then means
  // queued, and a failed send shows up in the result of the outermost EndBatch.
  if (batchDepth_ == 0) return Transmit(message);
  if (!batchMessage_) {
    batchMessage_ = ObtainMessageFromPool(kStorageBatchCode);
    if (!batchMessage_) return -1;
  }
  return batchMessage_->AppendMessage(kKeysField, message);
}

int32_t NetworkAutomationUpdateGateway::SendRequest(const MessageRef& request) {
  // Requests go through SendMessageToServer rather than Transmit so that those made between
  // BeginBatch and EndBatch join the batch.
  return request ? SendMessageToServer(request, nullptr) : -1;
}

// ---------------------------------------------------------------------------------
// Paths

String NetworkAutomationUpdateGateway::MapOutgoingPath(const String& path) const {
  // In the plain dialect paths pass unchanged; otherwise "cues/1" becomes "svproj/cues/1".
  // MapIncomingPath is the counterpart for replies.
  if (plainDialect_) return path;
  String mapped(kProjectRoot);
  (void)mapped.AppendChar('/');  // out of memory shortens the path; the String has logged it
  (void)mapped.AppendString(path);
  return mapped;
}

int32_t NetworkAutomationUpdateGateway::MapIncomingPath(const char* serverPath, String& out) const {
  if (serverPath == nullptr) return -1;
  if (plainDialect_) {
    out = serverPath;
    return 0;
  }
  // Three clauses or fewer (host, session id, root) name no node below the project root. For
  // example "/h/12/svproj" is refused, while "/h/12/svproj/cues/1" yields "cues/1". On each
  // refusal `out` keeps its old value.
  if (CountPathClauses(serverPath) <= kSessionClauses + 1) return -1;
  const char* root = SkipPathClauses(kSessionClauses + 1, serverPath);
  // The clause must be the project root itself, not merely begin with its name.
  if (root == nullptr || std::strncmp(root, kProjectRoot, kProjectRootLength) != 0 ||
      root[kProjectRootLength] != '/') {
    return -1;
  }
  // Skips the root and its slash, seven characters. Reading the character after the root above
  // stays within the string, because the comparison has already matched six characters.
  out = root + kProjectRootLength + 1;
  return 0;
}

// ---------------------------------------------------------------------------------
// Requests

int32_t NetworkAutomationUpdateGateway::SubscribeToNodes(const String& path, const ConstQueryFilterRef& filter,
                                                         IAutomationSubscriber* subscriber, bool quiet) {
  if (!IsOwnSubscriber(subscriber)) return -1;
  const MessageRef request = ObtainMessageFromPool(kStorageSetParametersCode);
  if (!request) return -1;
  const String name = String(kSubscribePrefix) + MapOutgoingPath(path);
  if (filter) {
    const MessageRef archive = ObtainMessageFromPool();
    // Any failure abandons the request. Sending it without its filter would subscribe to more
    // nodes than the caller asked for.
    if (!archive || filter->StoreIntoMessage(*archive) != 0 || request->AppendMessage(name, archive) != 0) return -1;
  } else if (request->AppendBool(name, true) != 0) {
    return -1;
  }
  if (quiet && request->AppendBool(kQuietSubscribeField, true) != 0) return -1;
  return SendRequest(request);
}

int32_t NetworkAutomationUpdateGateway::UnsubscribeFromNodes(const String& path, const ConstQueryFilterRef&,
                                                             IAutomationSubscriber* subscriber) {
  if (!IsOwnSubscriber(subscriber)) return -1;
  // The server takes "!SnKy" as a pattern over parameter names: escaped, the path
  // removes only its own subscription, not every one its wildcards would match.
  String escaped = path;
  // A failed escape must stop the request, since an unescaped pattern could remove other
  // subscriptions too. The root is put in front afterwards and holds no pattern characters.
  if (EscapePatternCharacters(escaped) != 0) return -1;
  const MessageRef request = ObtainMessageFromPool(kStorageRemoveParametersCode);
  if (!request || request->AppendString(kKeysField, String(kSubscribePrefix) + MapOutgoingPath(escaped)) != 0) {
    return -1;
  }
  return SendRequest(request);
}

int32_t NetworkAutomationUpdateGateway::UnsubscribeFromAllNodes(IAutomationSubscriber* subscriber) {
  if (!IsOwnSubscriber(subscriber)) return -1;
  const MessageRef request = ObtainMessageFromPool(kStorageRemoveParametersCode);
  if (!request || request->AppendString(kKeysField, String(kSubscribePrefix) + MapOutgoingPath(String("*"))) != 0) {
    return -1;
  }
  return SendRequest(request);
}

int32_t NetworkAutomationUpdateGateway::RequestNodeData(const String& path, const ConstQueryFilterRef& filter) {
  const MessageRef request = ObtainMessageFromPool(kStorageGetDataCode);
  if (!request || request->AppendString(kKeysField, MapOutgoingPath(path)) != 0) return -1;
  if (filter) {
    const MessageRef archive = ObtainMessageFromPool();
    // The single filter is value 0 of its field, next to the single path at value 0 of "!SnKy".
    if (!archive || filter->StoreIntoMessage(*archive) != 0 || request->AppendMessage(kFiltersField, archive) != 0) {
      return -1;
    }
  }
  return SendRequest(request);
}

int32_t NetworkAutomationUpdateGateway::RequestNodeTree(const Queue<String>& paths,
                                                        const Queue<ConstQueryFilterRef>& filters,
                                                        const String& treeId, int32_t maxDepth,
                                                        IAutomationSubscriber* subscriber) {
  if (!IsOwnSubscriber(subscriber)) return -1;
  const MessageRef request = ObtainMessageFromPool(kStorageGetDataTreesCode);
  if (!request) return -1;
  for (uint32_t i = 0; i < paths.GetNumItems(); ++i) {
    if (request->AppendString(kKeysField, MapOutgoingPath(paths[i])) != 0) return -1;
    // The filter list may be shorter than the path list: three paths with one filter send three
    // keys and one archive. Surplus filters are ignored.
    if (i >= filters.GetNumItems()) continue;
    // An empty archive keeps "!SnFl" value i next to "!SnKy" value i for the paths after it.
    const MessageRef archive = ObtainMessageFromPool();
    if (!archive || (filters[i] && filters[i]->StoreIntoMessage(*archive) != 0) ||
        request->AppendMessage(kFiltersField, archive) != 0) {
      return -1;
    }
  }
  // -1 stands for no depth given, so the field is left out. Other values are sent as they are, 0
  // included.
  if (maxDepth != -1 && request->AppendInt32(kMaxDepthField, maxDepth) != 0) return -1;
  // The id travels with the subscriber's tag in front, and HandleDataTrees uses that tag to
  // recognise the answer and restore the plain id. An empty result cannot be matched later, so the
  // request is not sent.
  const String tagged = PrefixSubscriberTag(subscriber, treeId);
  if (tagged.Length() == 0 || request->AppendString(kTreeIdField, tagged) != 0) return -1;
  return SendRequest(request);
}

int32_t NetworkAutomationUpdateGateway::CancelNodeTreeReplies(const String& treeId, IAutomationSubscriber* subscriber) {
  if (!IsOwnSubscriber(subscriber)) return -1;
  // The tag must be built exactly as in RequestNodeTree, or the id sent here would differ from the
  // one the server was given.
  const String tagged = PrefixSubscriberTag(subscriber, treeId);
  const MessageRef request = ObtainMessageFromPool(kStorageCancelDataTreesCode);
  if (!request || tagged.Length() == 0 || request->AppendString(kTreeIdField, tagged) != 0) return -1;
  return SendRequest(request);
}

int32_t NetworkAutomationUpdateGateway::PingServer(const String& tag, IAutomationSubscriber* subscriber) {
  if (!IsOwnSubscriber(subscriber)) return -1;
  // HandlePong takes this tag off again, so the subscriber gets back the text it passed in.
  const String tagged = PrefixSubscriberTag(subscriber, tag);
  const MessageRef request = ObtainMessageFromPool(kStoragePingCode);
  if (!request || tagged.Length() == 0 || request->AppendString(kPingTagField, tagged) != 0) return -1;
  return SendRequest(request);
}

int32_t NetworkAutomationUpdateGateway::UploadNodeData(const String& fieldName, const MessageRef& data) {
  const MessageRef request = ObtainMessageFromPool(kCueUploadNodesCode);
  // The field name is sent as given, without MapOutgoingPath.
  if (!request || request->AppendMessage(fieldName, data) != 0) return -1;
  return SendRequest(request);
}

int32_t NetworkAutomationUpdateGateway::SetNodeData(const String& path, const MessageRef& data, uint32_t flags,
                                                    const char* position, const char* ownerKey) {
  const bool quiet = (flags & kSetNodeDataFlagQuiet) != 0;
  // Inserting needs data, the flag and a trailing slash together. With the flag but a path such as
  // "cues/1", the call falls through to an ordinary set.
  const bool insert = data && (flags & kSetNodeDataFlagInsert) != 0 && path.EndsWithCharacter('/');
  MessageRef request;
  // Node paths stay project-relative: the cue daemon puts them under its project root.
  if (!data) {
    // Null data means removal, so the insert flag and `position` play no part here.
    request = ObtainMessageFromPool(plainDialect_ ? kStorageRemoveDataCode : kCueRemoveNodesCode);
    if (!request || request->AppendString(kKeysField, path) != 0) return -1;
    if (quiet && request->AppendBool(plainDialect_ ? kQuietRemoveField : kSuppressReplyField, true) != 0) return -1;
  } else if (insert) {
    request = ObtainMessageFromPool(plainDialect_ ? kStorageInsertOrderedDataCode : kCueInsertNodeCode);
    // The trailing slash only marks the parent, so "cues/" is sent as "cues". The data's field
    // name carries the position, or "append" when none is given.
    if (!request || request->AppendString(kKeysField, path.GetRange(0, path.Length() - 1)) != 0 ||
        request->AppendMessage(position != nullptr ? position : kAppendText, data) != 0) {
      return -1;
    }
    if (quiet && request->AppendBool(plainDialect_ ? kQuietSetField : kSuppressReplyField, true) != 0) return -1;
  } else {
    request = ObtainMessageFromPool(plainDialect_ ? kStorageSetDataCode : kCueSetNodesCode);
    if (!request || request->AppendMessage(path, data) != 0) return -1;
    if (quiet && request->AppendBool(plainDialect_ ? kQuietSetField : kSuppressReplyField, true) != 0) return -1;
  }
  // Unlike the node path, the owner key does go through MapOutgoingPath, so outside the plain
  // dialect it starts with the project root.
  if (ownerKey != nullptr && request->AppendString(kOwnerKeyField, MapOutgoingPath(String(ownerKey))) != 0) {
    return -1;
  }
  if ((flags & kSetNodeDataFlagKeepClean) != 0 && request->AppendBool(kNoDirtyField, true) != 0) return -1;
  return SendRequest(request);
}

int32_t NetworkAutomationUpdateGateway::SendToSubscribedNodes(const MessageRef& message) {
  if (plainDialect_) return -1;  // the host daemon has no such command
  const MessageRef request = ObtainMessageFromPool(kCueSetSubscribedNodesCode);
  if (!request || request->AppendMessage(kKeysField, message) != 0) return -1;
  return SendRequest(request);
}

int32_t NetworkAutomationUpdateGateway::SendPathTextCommand(const String& path, const char* text) {
  const MessageRef request = ObtainMessageFromPool(plainDialect_ ? kStorageReorderDataCode : kCueReorderNodeCode);
  // The mapped path is the field name and the text its value; null text means "append".
  // SetNodeData, in contrast, sends its paths unmapped.
  if (!request || request->AppendString(MapOutgoingPath(path), String(text != nullptr ? text : kAppendText)) != 0) {
    return -1;
  }
  return SendRequest(request);
}

// ---------------------------------------------------------------------------------
// Subscriber

void NetworkAutomationUpdateGateway::RegisterSubscriber(IAutomationSubscriber* subscriber) {
  // A new subscriber gets its own NodeUpdatesBegin for a burst already under way.
  if (subscriber != subscriber_) notifying_ = false;
  // Replaces the previous subscriber without telling it; GatewayDetached comes only from
  // DetachAllSubscribers.
  subscriber_ = subscriber;
}

void NetworkAutomationUpdateGateway::UnregisterSubscriber(IAutomationSubscriber* subscriber) {
  // A late call from a subscriber that has already been replaced must not remove its successor.
  if (subscriber == nullptr || subscriber != subscriber_) return;
  subscriber_ = nullptr;
  notifying_ = false;
}

void NetworkAutomationUpdateGateway::DetachAllSubscribers() {
  IAutomationSubscriber* subscriber = subscriber_;
  if (subscriber == nullptr) return;
  // Told while still registered: the chain above may unsubscribe at the server from
  // inside GatewayDetached, which needs this gateway to know it.
  subscriber->GatewayDetached();
  // The callback may have unregistered the subscriber or registered another one, and a new one
  // must be kept.
  if (subscriber_ == subscriber) {
    subscriber_ = nullptr;
    notifying_ = false;
  }
}

// ---------------------------------------------------------------------------------
// Receiving

void NetworkAutomationUpdateGateway::BeginIncomingBatch(int32_t) {}

void NetworkAutomationUpdateGateway::EndIncomingBatch(int32_t) {
  // NodeUpdatesDone is sent only when NodeUpdatesBegin was, so a batch that notified nobody stays
  // silent. The flag is cleared before the call, so a notification made from inside it opens a new
  // burst.
  if (subscriber_ == nullptr || !notifying_) return;
  notifying_ = false;
  subscriber_->NodeUpdatesDone();
}

void NetworkAutomationUpdateGateway::NetworkConnected(int32_t) {
  // Set before the call, so a subscriber that asks from inside the notification sees the new
  // state.
  connected_ = true;
  if (subscriber_ != nullptr) subscriber_->GatewayConnectionChanged();
}

void NetworkAutomationUpdateGateway::NetworkDisconnected(int32_t) {
  // Echoes are matched to titles by order alone. Titles left from a lost connection would be
  // retired by echoes of later batches, putting the list out of step.
  if (pendingTitles_.HasItems()) {
    pendingTitles_.RemoveAllItems();
    if (transmitter_ != nullptr) transmitter_->PendingBatchesChanged(String());
  }
  connected_ = false;
  if (subscriber_ != nullptr) subscriber_->GatewayConnectionChanged();
}

void NetworkAutomationUpdateGateway::BeginNotifying() {
  // Opens the burst at the first real notification; later calls do nothing until EndIncomingBatch.
  // The subscriber may unregister inside NodeUpdatesBegin, so callers must check subscriber_ again
  // before using it.
  if (notifying_ || subscriber_ == nullptr) return;
  notifying_ = true;
  subscriber_->NodeUpdatesBegin();
}

bool NetworkAutomationUpdateGateway::StripOwnTag(String& tagged) const {
  // Text without a colon carries no tag. StripSubscriberTag changes its argument, so after a false
  // result the caller must not rely on `tagged`.
  if (subscriber_ == nullptr || tagged.IndexOfChar(':') < 0) return false;
  return StripSubscriberTag(tagged) == SubscriberIdentity(subscriber_);
}

int32_t NetworkAutomationUpdateGateway::NetworkMessageReceived(const MessageRef& message, int32_t) {
  if (!message || subscriber_ == nullptr) return -1;
  const MessageRef hold = message;  // a subscriber may drop the sender's reference while we read
  switch (hold->what) {
    case kStorageDataItemsReply: HandleDataItems(*hold); return 0;
    case kStorageIndexUpdatedReply: HandleIndexUpdates(*hold); return 0;
    case kStoragePongReply: HandlePong(*hold); return 0;
    case kStorageDataTreesReply: HandleDataTrees(*hold); return 0;
    default:
      // Other replies count only when they carry a ping tag as a string. They are passed on whole,
      // with the tag still in place.
      if (!hold->HasField(kPingTagField, kStringTypeCode)) return -1;
      BeginNotifying();
      return subscriber_ != nullptr ? subscriber_->HandleServerReply(hold) : -1;
  }
}

void NetworkAutomationUpdateGateway::HandleDataItems(const Message& reply) {
  const char* removed = nullptr;
  String path;
  // Removals are reported before the data below, so a node that is both removed and set in one
  // reply ends up with its new data. An empty message reference tells the subscriber that the node
  // is gone.
  for (uint32_t i = 0; reply.ReadStringPointer(kRemovedNodesField, i, removed) == 0; ++i) {
    if (MapIncomingPath(removed, path) != 0) continue;
    BeginNotifying();
    if (subscriber_ == nullptr) return;  // unregistered from inside a notification
    subscriber_->NodeDataUpdated(path, MessageRef());
  }
  MessageFieldIterator it = reply.IterateFieldNames(kMessageTypeCode);
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
    if (MapIncomingPath(name->Cstr(), path) != 0) continue;
    MessageRef data;
    // One node can have several values in a reply; they are delivered in field order, so the last
    // one stands.
    for (uint32_t i = 0; reply.ReadMessage(*name, i, data) == 0; ++i) {
      BeginNotifying();
      if (subscriber_ == nullptr) return;
      subscriber_->NodeDataUpdated(path, data);
    }
  }
}

void NetworkAutomationUpdateGateway::HandleIndexUpdates(const Message& reply) {
  MessageFieldIterator it = reply.IterateFieldNames(kStringTypeCode);
  String path;
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
    if (MapIncomingPath(name->Cstr(), path) != 0) continue;
    const char* change = nullptr;
    for (uint32_t i = 0; reply.ReadStringPointer(*name, i, change) == 0; ++i) {
      BeginNotifying();
      if (subscriber_ == nullptr) return;
      // Change texts begin with a letter: "c" clears the index, "i3:abc" inserts entry "abc" at
      // position 3, and "r3:abc" removes it there. Other letters are skipped.
      if (change[0] == 'c') {
        subscriber_->IndexCleared(path);
        continue;
      }
      if (change[0] != 'i' && change[0] != 'r') continue;
      const int32_t position = ParseLeadingDecimal(change + 1);
      const char* colon = std::strchr(change, ':');
      // Without a colon the entry id is empty, and the change is still reported with its position.
      const String entryId(colon != nullptr ? colon + 1 : "");
      if (change[0] == 'i') {
        subscriber_->IndexEntryInserted(path, position, entryId);
      } else {
        subscriber_->IndexEntryRemoved(path, position, entryId);
      }
    }
  }
}

void NetworkAutomationUpdateGateway::HandlePong(const Message& reply) {
  String tag;
  // A batch marker has no ping tag, so it fails this test and reaches the marker check below.
  if (reply.ReadString(kPingTagField, 0, tag) == 0 && StripOwnTag(tag)) {
    BeginNotifying();
    if (subscriber_ != nullptr) subscriber_->PingReplyReceived(tag);
    return;
  }
  if (reply.HasField(kMarkerField)) RetireOldestTitle();
}

void NetworkAutomationUpdateGateway::RetireOldestTitle() {
  if (pendingTitles_.RemoveFirstItem() != 0) return;  // nothing pending: a stale answer
  if (transmitter_ == nullptr) return;
  // Called after the removal, so it reports the next title still waiting, or an empty one when
  // that was the last.
  transmitter_->PendingBatchesChanged(pendingTitles_.HasItems() ? pendingTitles_.Head() : String());
}

void NetworkAutomationUpdateGateway::HandleDataTrees(const Message& reply) {
  String treeId;
  // Answers tagged for someone else are dropped. From here on treeId is the id the subscriber
  // passed to RequestNodeTree.
  if (reply.ReadString(kTreeIdField, 0, treeId) != 0 || !StripOwnTag(treeId)) return;
  // The reply is rebuilt under the same code because its field names are server paths, while the
  // subscriber expects project-relative ones.
  const MessageRef tree = ObtainMessageFromPool(reply.what);
  if (!tree) return;
  MessageFieldIterator it = reply.IterateFieldNames(kMessageTypeCode);
  String path;
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
    if (MapIncomingPath(name->Cstr(), path) != 0) continue;
    // The subtrees are shared, not copied: they can be large.
    MessageRef subtree;
    for (uint32_t i = 0; reply.ReadMessage(*name, i, subtree) == 0; ++i) {
      if (tree->AppendMessage(path, subtree) != 0) return;  // out of memory: no partial tree
    }
  }
  // A tree is delivered even when no path matched, so the requester still learns that its answer
  // came.
  BeginNotifying();
  if (subscriber_ != nullptr) subscriber_->NodeTreeReceived(treeId, tree);
}

}  // namespace msgkit
