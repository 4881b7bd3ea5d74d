// StorageReflectSession.h — the session that offers the tree database protocol, and its factory.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/reflector/DataNode.h"
#include "msgkit/reflector/DumbReflectSession.h"
#include "msgkit/reflector/NodePathMatcher.h"
#include "msgkit/reflector/ReflectSessionFactory.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/regex/QueryFilter.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class StorageReflectSession;

/// What all storage sessions of one server share: the root of the node tree and the
/// flag that some session has results waiting. Created by the first storage session that
/// attaches, deleted by the last one that leaves (counted, not judged by the tree: the
/// tree is empty already while the last one announces its own removal, and a session
/// that starts and fails meanwhile must not take the data from under that announcement);
/// the server's central state points at it ("srs_shared").
struct StorageSharedData {
  DataNodeRef root;
  uint32_t sessions = 0;  // storage sessions that hold this data
  bool subscriptionsDirty = false;
  bool isFlushing = false;  // a flush is running: nested requests only mark the flag
  // The sessions with results waiting, each once, in the order they got them, linked
  // through the sessions (listing one takes no memory and no counted handle): a flush
  // visits these, not every session of the server. A session leaves it when it detaches.
  StorageReflectSession* firstWaiting = nullptr;
  StorageReflectSession* lastWaiting = nullptr;
  // The change being announced, and its "!Pr2" as a subscriber with nothing pending gets
  // it: built once on first use and shared by every such subscriber (copied before one
  // of them adds to it).
  const DataNode* notifyNode = nullptr;
  MessageRef notifyUpdate;
  bool notifyUpdateShared = false;  // handed to ShareFlattenedBody already
  // The latest "!Pr2"s built, held for reuse: one that nobody else holds any more (its
  // gateways wrote it) is taken back for a later change of the same node, which then
  // only swaps its value instead of filling a pooled message and emptying it again.
  // The oldest comes back first, as a burst of edits queues every result before any is
  // written. More are held than the 32 that the gateways mark as shared bodies (each
  // mark holds its result), so that the oldest is free again when results go to many
  // subscribers. A held value stays alive until its result is reused, so only results
  // of small values are held: what stays alive that way is bounded.
  static constexpr uint32_t kSpareUpdates = 40;
  static constexpr uint32_t kSpareUpdateValueBytes = 4 * 1024;
  MessageRef spareUpdates[kSpareUpdates];
  uint32_t nextSpareUpdate = 0;  // the oldest
  // The path of the node last reported, built while the tree generation was
  // `notifyPathGeneration`: edits of one node in a row report it without a walk.
  const DataNode* notifyPathNode = nullptr;
  uint64_t notifyPathGeneration = 0;
  String notifyPath;
  uint32_t notifyPathHash = 0;  // notifyPath.HashCode(), for the field it names
  // The subscribers of the node last announced, in its table's order, each with the
  // storage session its id named (null for none) while the node's subscriber generation
  // and the server's session-table generation were the two kept here: edits of one node
  // in a row reach its subscribers without a look-up by id text each.
  struct ResolvedSubscriber {
    StorageReflectSession* session = nullptr;
    String id;
  };
  struct SubscriberCache {
    const DataNode* node = nullptr;
    uint64_t subscriberGeneration = 0;
    uint64_t sessionGeneration = 0;
    Queue<ResolvedSubscriber> entries;
  };
  SubscriberCache subscribers;
  bool subscribersInUse = false;  // an announcement walks `subscribers` now
  // The attached storage sessions with subscription patterns, by the patterns' clause
  // count, each with its number of such patterns: a node that gets a parent is offered
  // only to the sessions with patterns of its depth, not to every session of the server.
  struct PatternHolders : public RefCountable {
    Hashtable<StorageReflectSession*, uint32_t> sessions;
  };
  Hashtable<uint32_t, Ref<PatternHolders>> patternHolders;
};

/// Session id text → session, as `FindSessionsMatchingPath` fills it.
using SessionRefTable = Hashtable<String, AbstractReflectSessionRef>;

/// Turns a payload on its way to a copy's destination (`CopySubtreeTo`): returns the
/// payload to store, or an empty reference to fail the copy.
using PayloadTransform = MessageRef (*)(const String& destinationPath, const MessageRef& payload, void* userData);

/// One client of the tree database. All storage sessions of a server share one tree of
/// `DataNode`s; this one's nodes lie below "/<host>/<session id>". Its client stores,
/// reads, removes and orders nodes, subscribes to path patterns and hears of every change
/// ("!Pr2", "!Pr4") right after the Message that caused it has been handled; Messages
/// that are no command are routed to the sessions owning matching nodes. Counted, loop
/// thread only. Malformed commands do less or nothing; refused commands are answered
/// ("!Pr3", "!Pr6", and "!Pr8" for stores a limit refused); outside input is held to the
/// node, stored-bytes, parameter, pattern and nesting limits, so that every result built
/// from it reads back within the Message nesting limit.
class StorageReflectSession : public DumbReflectSession {
 public:
  StorageReflectSession();
  ~StorageReflectSession() override;

  [[nodiscard]] StorageReflectSession* AsStorageSession() override { return this; }

  /// Creates the host and session nodes (and the shared tree for the first session).
  [[nodiscard]] int32_t OnAttachedToServer() override;
  /// Removes this session's nodes (subscribers hear of each) and its subscriptions.
  void AboutToDetachFromServer() override;
  /// The command handler: "!Pc0" to "!PcQ" are commands, everything else is routed.
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
  /// Sends every session's pending results after each Message from the client.
  void AfterMessageReceivedFromGateway(const MessageRef& msg, void* userData) override;

  /// Stores `payload` at `path` below the session node, creating missing nodes when
  /// `create`. An empty path or one beginning with "/" does nothing (0). -1 without a
  /// session node, for a missing node without `create`, for an existing node without
  /// `overwrite`, on out of memory, and when a limit refuses it: the node limit, the
  /// stored-bytes limit, or a path of more clauses below the session node than the
  /// pattern clause limit (64 by default). Limit refusals are logged here, or once per
  /// command by the command handlers.
  [[nodiscard]] virtual int32_t StoreDataNode(const String& path, const MessageRef& payload, bool overwrite,
                                              bool create, bool quiet, bool addToIndex, const char* insertBefore);
  /// Removes the nodes below the session node that match `pattern` (taken unchanged,
  /// counted from the session node) and `filter`, with their subtrees. -1 when the
  /// pattern is refused.
  [[nodiscard]] virtual int32_t DeleteMatchingNodes(const String& pattern, const ConstQueryFilterRef& filter,
                                                    bool quiet);
  /// The "!Pc8" command: every Message value becomes a new indexed child of every node
  /// that "!SnKy" matches. -1 without session node or command.
  [[nodiscard]] virtual int32_t AddOrderedChildren(const MessageRef& command, DataNode::AddedNodeTable* addedNodes);
  /// True when the int32 parameter "!Priv" has bit `privilege` set.
  [[nodiscard]] virtual bool HoldsPrivilege(int32_t privilege) const;
  /// A node changed, appeared (`oldPayload` null) or is being removed: every subscribed
  /// session but this one (unless reflecting to itself) queues it.
  virtual void NotifySubscribersNodeChanged(DataNode& node, const MessageRef& oldPayload, bool isBeingRemoved);
  /// A node's ordered index changed ('i' inserted, 'r' removed): every subscribed session
  /// queues it, this one included.
  virtual void NotifySubscribersIndexChanged(DataNode& node, char op, uint32_t position, const char* childName);
  /// Decides whether this session's client hears of a node change (its filters) and
  /// adds it to the pending "!Pr2".
  virtual void QueueNodeUpdate(DataNode& node, const MessageRef& oldPayload, bool isBeingRemoved);
  /// Adds an index change to the pending "!Pr4".
  virtual void QueueIndexUpdate(DataNode& node, char op, uint32_t position, const char* childName);

  /// Adds the node (its payload, or its path under "!SnRd") to the pending "!Pr2"; a
  /// removal of a node whose data is still pending goes into a fresh "!Pr2".
  void AddToPendingUpdate(DataNode& node, bool isBeingRemoved);
  /// Makes the change being announced (`node`, built into a "!Pr2" on first use) this
  /// session's pending "!Pr2", shared with the other subscribers. -1 when it cannot be built.
  [[nodiscard]] int32_t AdoptSharedUpdate(DataNode& node);
  /// A node got a parent: every storage session with patterns of the node's depth adds
  /// its number of matching patterns to the node's subscriber table.
  void SubscribeSessionsToNode(DataNode& node);
  /// Sends the pending "!Pr2" and "!Pr4" of every storage session of the server, when
  /// any session has some.
  void FlushPendingUpdates();
  /// Notes that this session has results waiting for the next flush.
  void MarkResultsWaiting();
  /// The "!Pc7" command: removes matching entries (all without `matcher`) from the "!Pr2"
  /// results still waiting in this session's outgoing queue.
  void DiscardWaitingUpdates(const NodePathMatcher* matcher);

  /// The node at `path`: "" is the session node, "/..." is followed from the root, any
  /// other path from the session node. Null when a clause is missing.
  [[nodiscard]] DataNode* FindNodeByPath(const String& path) const;
  /// Writes `node`'s data tree ("data", "index", "kids") into `out`, `depthLimit` levels
  /// of children deep (0xFFFFFFFF: all). -1 (logged) when a part would nest deeper below
  /// `out` than a reader accepts.
  [[nodiscard]] int32_t SaveTreeToMessage(Message& out, const DataNode& node, const String& path, bool includeData,
                                          uint32_t depthLimit) const;
  /// Stores a data tree at `path` (relative to the session node), indexed children in
  /// their index order first. A negative `depthLimit` means no limit (trees nest at most
  /// 64 levels).
  [[nodiscard]] int32_t RestoreTreeFromMessage(const Message& tree, const String& path, bool loadData,
                                               bool addToIndex, int32_t depthLimit);
  /// Copies `node` and its subtree to `destination` (relative, not empty), through
  /// `transform` when given.
  [[nodiscard]] int32_t CopySubtreeTo(const DataNode& node, const String& destination, bool overwrite, bool create,
                                      bool quiet, bool addToIndex, const char* insertBefore,
                                      PayloadTransform transform, void* transformUserData);
  /// Puts the sessions owning nodes that match `pattern` (relative patterns below every
  /// session node; empty: every session) into `out`, at most `maxCount` found by the walk.
  [[nodiscard]] int32_t FindSessionsMatchingPath(const String& pattern, const ConstQueryFilterRef& filter,
                                                 SessionRefTable& out, bool includeSelf, uint32_t maxCount);
  /// The owner of the first matching node, or empty (also when that owner is this
  /// session and `includeSelf` is off).
  [[nodiscard]] AbstractReflectSessionRef FindFirstMatchingSession(const String& pattern,
                                                                   const ConstQueryFilterRef& filter, bool includeSelf);
  /// Hands `msg` to the owner of every matching node (`MessageReceivedFromSession`, the
  /// node as user data); an empty pattern reaches every session.
  [[nodiscard]] int32_t SendToSessionsMatchingPath(const MessageRef& msg, const String& pattern,
                                                   const ConstQueryFilterRef& filter, bool includeSelf);
  /// Answers `command` with a Message of `what` holding it in "!Rjct".
  void RejectMessage(uint32_t what, const MessageRef& command);

  /// The client's parameters ("!Pr1").
  [[nodiscard]] const Message& GetParameters() const { return parameters_; }
  [[nodiscard]] const DataNodeRef& GetSessionNode() const { return sessionNode_; }
  /// The shared tree's root; null while detached.
  [[nodiscard]] DataNode* GetRootNode() const;
  [[nodiscard]] const NodePathMatcher& GetSubscriptions() const { return subscriptions_; }
  [[nodiscard]] bool AreSubscriptionsEnabled() const { return subscriptionsEnabled_; }
  [[nodiscard]] uint32_t GetMaxUpdateItems() const { return maxUpdateItems_; }
  [[nodiscard]] bool IsIndexingUsed() const { return indexingUsed_; }
  /// Nodes this session created and has not removed itself.
  [[nodiscard]] uint32_t GetNodeCount() const { return nodeCount_; }
  [[nodiscard]] uint32_t GetMaxNodeCount() const { return maxNodeCount_; }
  /// Bytes this session stores (names plus flattened payloads of the nodes it created
  /// and has not removed itself).
  [[nodiscard]] uint64_t GetStoredBytes() const { return storedBytes_; }
  /// Stores that would take the stored bytes past this are refused.
  void SetMaxStoredBytes(uint64_t maxBytes) { maxStoredBytes_ = maxBytes; }
  [[nodiscard]] uint64_t GetMaxStoredBytes() const { return maxStoredBytes_; }
  /// Most path patterns (or parameter and request-id patterns) compiled from one Message;
  /// the excess is refused and logged.
  void SetMaxPatternsPerMessage(uint32_t maxPatterns) { maxPatternsPerMessage_ = maxPatterns; }
  [[nodiscard]] uint32_t GetMaxPatternsPerMessage() const { return maxPatternsPerMessage_; }
  /// Most parameters (subscriptions included) the client may hold; new names beyond it
  /// are refused.
  void SetMaxParameters(uint32_t maxParameters) { maxParameters_ = maxParameters; }
  [[nodiscard]] uint32_t GetMaxParameters() const { return maxParameters_; }

 protected:
  /// The owner of `node`: the session whose session node is the node or its ancestor at
  /// depth 2; empty for the root, host nodes and nodes outside the tree.
  [[nodiscard]] AbstractReflectSessionRef OwnerOfNode(const DataNode& node) const;
  /// True when `node` lies in this session's own subtree (its session node included).
  [[nodiscard]] bool IsOwnNode(const DataNode& node) const;
  /// Answers a "!Pc5"-style request (its "!SnKy" and "!SnFl") with "!Pr2" and "!Pr4".
  void AnswerQuery(const Message& request);
  /// Passes `msg` through this session's own `MessageReceivedFromSession` (the result path).
  void SendResult(const MessageRef& msg);
  /// Adds the "!SnKy" patterns and "!SnFl" filters of a client's Message to `matcher`, at
  /// most the per-Message pattern limit of them (the excess is refused, logged once).
  void AddClientPatterns(NodePathMatcher& matcher, const Message& msg, const char* prefix) const;
  /// True (logged once) when `count` patterns of one Message pass the limit; `what`
  /// names them in the log line.
  [[nodiscard]] bool TooManyPatterns(uint32_t count, const char* what) const;

 private:
  struct QueryReplies;

  /// The limits that can refuse a store, for the command's one log line and "!Pr8".
  enum class StoreLimit : uint8_t { kNone, kNodes, kBytes, kDepth };
  /// The first store a limit refused while a command collects refusals.
  struct StoreRefusals {
    bool collecting = false;
    uint32_t count = 0;
    StoreLimit first = StoreLimit::kNone;
    uint64_t value = 0;  // what the store would have made of the limited quantity
  };

  // Command handlers.
  void HandleCommand(const MessageRef& msg);
  void SetParameters(const Message& command);
  void GetParametersCommand(const Message& command);
  void RemoveParameters(const Message& command);
  void SetData(const MessageRef& msg);
  void InsertOrderedData(const MessageRef& msg);
  void RemoveData(const Message& command);
  void DiscardWaitingResults(const Message& command);
  void Ping(const Message& command);
  void Kick(const Message& command);
  void PassToFactory(const MessageRef& msg);
  void Batch(const Message& command);
  void ReorderData(const Message& command);
  void GetDataTrees(const Message& command);
  void CancelDataTrees(const Message& command);
  void RouteUserMessage(const MessageRef& msg);
  void RouteWithMatcher(const NodePathMatcher& matcher, const MessageRef& msg, bool includeSelf);
  void RemoveMatchingNodes(const NodePathMatcher& matcher, bool quiet);

  // Subscriptions.
  void Subscribe(const String& pattern, const Message& command, const String& fieldName, bool quiet,
                 MessageRef& initialDataRequest);
  void Unsubscribe(const String& pattern);
  void UndoParameter(const String& name);
  void RebuildDefaultRoute();
  void SendPendingResults();
  /// Sends the pending results at once: all sessions' when no flush is running, else this one's.
  void SendAllPendingNow();
  void WithdrawSubscriptions();

  // Attach and detach.
  [[nodiscard]] int32_t AttachNodes();
  void DetachNodes();
  // Takes this session out of `data`'s list of waiting sessions when it is listed.
  void LeaveWaitingList(StorageSharedData& data);
  [[nodiscard]] int32_t ComputePrivileges() const;

  // Limits of stores.
  /// 0 when a node at `depth` may hold `payload` and the stored bytes may go from
  /// `releasedBytes` to `addedBytes` more; else -1 with the refusal noted (or logged).
  [[nodiscard]] int32_t AdmitStore(uint64_t depth, const Message* payload, uint64_t addedBytes,
                                   uint64_t releasedBytes, bool isNewNode);
  /// The end of StoreDataNode for the node already at the path.
  [[nodiscard]] int32_t StoreIntoExisting(DataNode& existing, const MessageRef& payload, bool overwrite,
                                          bool addToIndex, StorageReflectSession* notify);
  void NoteRefusedStore(StoreLimit limit, uint64_t value);
  void LogRefusedStore(StoreLimit limit, uint64_t value, uint32_t count, uint32_t what) const;
  /// Starts collecting the refusals of one data command.
  void BeginStoreRefusals();
  /// Ends collecting; answers `command` with "!Pr8" and logs once when any store was refused.
  void EndStoreRefusals(const MessageRef& command);
  /// `outLevel`: how many levels below the Message to be sent `out` lies. With `cutNodes`,
  /// parts too deep to read back are left out and counted instead of failing the tree.
  [[nodiscard]] int32_t SaveTreeLevel(Message& out, const DataNode& node, const String& path, bool includeData,
                                      uint32_t depthLimit, uint32_t outLevel, uint32_t* cutNodes) const;
  [[nodiscard]] int32_t RestoreTreeLevel(const Message& tree, const String& path, bool loadData, bool addToIndex,
                                         int32_t depthLimit, uint32_t level);
  [[nodiscard]] int32_t CopySubtreeLevel(const DataNode& node, const String& destination, bool overwrite,
                                         bool create, bool quiet, bool addToIndex, const char* insertBefore,
                                         PayloadTransform transform, void* transformUserData, uint32_t level);

  [[nodiscard]] StorageSharedData* SharedData() const { return sharedData_; }
  /// Counts `delta` subscription patterns of `clauses` clauses for this session in the
  /// shared data's index of pattern holders. -1 on out of memory (logged), index unchanged.
  [[nodiscard]] int32_t CountPatternsOfDepth(uint32_t clauses, int32_t delta);
  /// Puts all of this session's subscription patterns into the index (`add`) or takes them
  /// out. -1 on out of memory (logged), with none of them put in.
  [[nodiscard]] int32_t IndexSubscriptions(bool add);

  Message parameters_;
  MessageRef pendingUpdate_;
  MessageRef pendingIndexUpdate_;
  bool waitingListed_ = false;  // in the shared data's list of waiting sessions
  StorageReflectSession* nextWaiting_ = nullptr;  // the one listed after this one
  StorageSharedData* sharedData_ = nullptr;
  DataNodeRef sessionNode_;
  NodePathMatcher subscriptions_;
  NodePathMatcher defaultRoute_;
  Message defaultRouteMessage_;
  bool subscriptionsEnabled_ = true;
  uint32_t maxUpdateItems_ = kDefaultMaxUpdateItems;
  bool indexingUsed_ = false;
  uint32_t nodeCount_ = 0;
  uint32_t maxNodeCount_ = kDefaultMaxNodesPerSession;
  uint64_t storedBytes_ = 0;
  // Where the last store's walk ended: `node` at `path` below `start`, found while the
  // tree generation was `generation` (only compared, never followed, once it changed).
  struct LastStore {
    String path;
    const DataNode* start = nullptr;
    DataNode* node = nullptr;
    uint64_t generation = 0;
  };
  LastStore lastStore_;
  uint64_t maxStoredBytes_ = kDefaultMaxStoredBytesPerSession;
  StoreRefusals storeRefusals_;
  uint32_t maxParameters_ = kDefaultMaxSessionParameters;
  uint32_t maxPatternsPerMessage_ = kDefaultMaxPatternsPerMessage;
  uint32_t commandNestingDepth_ = 0;  // "!Pc=" batches being handled
};

using StorageReflectSessionRef = Ref<StorageReflectSession>;

/// Makes a `StorageReflectSession` for every accepted connection, optionally with a
/// limit on incoming Message size and on queued output. Null (logged) when memory runs
/// out. Loop thread only.
class StorageReflectSessionFactory : public ReflectSessionFactory {
 public:
  StorageReflectSessionFactory() = default;

  [[nodiscard]] AbstractReflectSession* CreateSession(const String& clientAddressText) override;

  /// Largest Message body the sessions accept (0xFFFFFFFF: the gateway's default).
  void SetMaxIncomingMessageSize(uint32_t maxBytes) { maxIncomingMessageSize_ = maxBytes; }
  [[nodiscard]] uint32_t GetMaxIncomingMessageSize() const { return maxIncomingMessageSize_; }
  /// Cap on each session's queued output (0: the session's default).
  void SetMaxQueuedOutputBytes(uint64_t maxBytes) { maxQueuedOutputBytes_ = maxBytes; }
  [[nodiscard]] uint64_t GetMaxQueuedOutputBytes() const { return maxQueuedOutputBytes_; }
  /// Cap on the bytes each session may store (0: the session's default, 256 MiB).
  void SetMaxStoredBytesPerSession(uint64_t maxBytes) { maxStoredBytesPerSession_ = maxBytes; }
  [[nodiscard]] uint64_t GetMaxStoredBytesPerSession() const { return maxStoredBytesPerSession_; }
  /// Cap on the patterns each session compiles from one Message (0: the default, 1,024).
  void SetMaxPatternsPerMessage(uint32_t maxPatterns) { maxPatternsPerMessage_ = maxPatterns; }
  [[nodiscard]] uint32_t GetMaxPatternsPerMessage() const { return maxPatternsPerMessage_; }

 protected:
  /// Applies the factory's settings to a new session; -1 (logged) when its gateway
  /// cannot be made or is no message gateway.
  [[nodiscard]] int32_t ConfigureSession(StorageReflectSession& session) const;

 private:
  uint32_t maxIncomingMessageSize_ = 0xFFFFFFFF;
  uint64_t maxQueuedOutputBytes_ = 0;
  uint64_t maxStoredBytesPerSession_ = 0;
  uint32_t maxPatternsPerMessage_ = 0;
};

}  // namespace msgkit
