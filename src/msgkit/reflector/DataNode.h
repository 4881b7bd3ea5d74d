// DataNode.h — one node of the storage sessions' shared tree database.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class DataNode;
class StorageReflectSession;

using DataNodeRef = Ref<DataNode>;

/// A named node of the tree database: a payload Message, children in insertion order, an
/// optional ordered index over some of the children, and the count of subscription
/// patterns each session holds that match it. Counted and pooled (`DataNodePool`); the
/// parent holds its children, a child only points back. Every change that subscribers must
/// hear of is reported to the storage session passed in. Loop thread only; operations
/// return 0, or -1 (out of memory is logged) with the node unchanged.
/// Names, index entries and subscriber ids are owned copies, so no key ever points into
/// another object that may go away first.
class DataNode : public RefCountable {
 public:
  using ChildTable = Hashtable<String, DataNodeRef>;
  using SubscriberTable = Hashtable<String, uint32_t>;
  using IndexQueue = Queue<String>;
  /// Node path → node, filled by `InsertIndexedChild` for its caller.
  using AddedNodeTable = Hashtable<String, DataNodeRef>;

  DataNode();
  DataNode(const DataNode&) = delete;
  DataNode& operator=(const DataNode&) = delete;
  ~DataNode() override;

  /// Gives a free node its name and payload; parent, depth and largest child number are
  /// reset, the index name counter keeps its value. -1 when the name cannot be stored.
  [[nodiscard]] int32_t Reinitialize(const String& name, const MessageRef& payload);
  /// The pool's recycle step: drops children, index, subscribers and payload.
  void ClearForReuse();

  [[nodiscard]] MessageRef GetData() const { return payload_; }
  [[nodiscard]] const MessageRef& GetPayload() const { return payload_; }
  /// 0 and the child, or -1 when there is none of that name.
  [[nodiscard]] int32_t GetChild(const String& name, DataNodeRef& out) const;
  /// The child of that name, or null; valid while the child stays in this node.
  [[nodiscard]] DataNode* FindChild(const String& name) const;
  [[nodiscard]] DataNode* FindChild(const char* name, uint32_t length) const;
  /// Iterates the children table (empty when there are no children).
  [[nodiscard]] ChildTable::Iterator GetChildIterator(uint32_t flags = 0) const;
  [[nodiscard]] bool ContainsChild(const String& name) const;
  [[nodiscard]] bool HasAnyChildren() const { return children_ != nullptr && children_->HasItems(); }
  [[nodiscard]] uint32_t CountChildren() const { return children_ ? children_->GetNumItems() : 0; }

  [[nodiscard]] const String& GetNodeName() const { return name_; }
  [[nodiscard]] DataNode* GetParent() const { return parent_; }
  /// Number of ancestors: 0 for the root and for a node outside the tree.
  [[nodiscard]] uint32_t GetDepth() const { return depth_; }
  /// The largest number read from the name of any child attached so far.
  [[nodiscard]] uint32_t GetLargestChildNumber() const { return largestChildNumber_; }
  /// The number the next generated "I<n>" child name is tried with.
  [[nodiscard]] uint32_t GetIndexNameCounter() const { return indexNameCounter_; }
  /// A stamp, unique in the process, taken anew at every change of this node's payload,
  /// children or index or of a child's payload: what is built from one state of the node
  /// may be kept while its address and stamp stay the same.
  [[nodiscard]] uint64_t GetChangeCount() const { return changeCount_; }
  /// Changes whenever any node of the process gains or loses its parent, or a children
  /// table gains, loses or replaces an entry, or a node takes a new name: while it stays
  /// the same, every node still hangs where it hung, under the same names. A node found
  /// at a path may be used again without the walk while the value it was found at holds.
  [[nodiscard]] static uint64_t GetTreeGeneration() { return treeGeneration_.load(std::memory_order_relaxed); }
  /// The ordered index, or null before its first entry.
  [[nodiscard]] const IndexQueue* GetIndex() const { return index_; }
  [[nodiscard]] const SubscriberTable& GetSubscribers() const { return subscribers_; }
  /// Changes whenever any node of the process gains or loses a subscriber, forgets its
  /// subscribers, or is reused or destroyed: while it stays the same, a node at the same
  /// address still has the very subscriber table it had, so what was resolved from that
  /// table may be used again.
  [[nodiscard]] static uint64_t GetSubscriberGeneration() {
    return subscriberGeneration_.load(std::memory_order_relaxed);
  }
  /// The matching-pattern count of session `sessionId`, 0 when it has none.
  [[nodiscard]] uint32_t GetSubscriberCount(const char* sessionId) const;

  /// The node's path: "/" + the names from below the root down to this node when
  /// `startDepth` is 0; from depth d > 0 the ancestor at d comes first, without "/".
  /// The root gives "/" from depth 0 and "" otherwise. -1 on out of memory.
  [[nodiscard]] int32_t BuildNodePath(String& out, uint32_t startDepth = 0) const;
  /// Name of the ancestor at `depth` (the node's own at its own depth), null when
  /// `depth` is deeper than the node.
  [[nodiscard]] const char* AncestorAtDepth(uint32_t depth) const;
  /// The ancestor at `depth` (the node itself at its own depth), null when deeper.
  [[nodiscard]] const DataNode* AncestorNodeAtDepth(uint32_t depth) const;

  /// Replaces the payload (a null reference stores the shared empty Message); `notify`
  /// (may be null) reports the change with the old payload unless `isNew`.
  void SetPayload(const MessageRef& payload, StorageReflectSession* notify, bool isNew);
  /// Records `parent` as this node's parent (null detaches) without touching any children
  /// table; a new parent with `notify` lets every session count its matching patterns.
  void AttachToParent(DataNode* parent, StorageReflectSession* notify);
  /// Puts `child` into the children table under its name (replacing a child of the same
  /// name in place); `changeNotify` reports it as changed, with the replaced child's
  /// payload as old value. -1 for this node itself or one of its ancestors.
  [[nodiscard]] int32_t AdoptChild(const DataNodeRef& child, StorageReflectSession* attachNotify,
                                   StorageReflectSession* changeNotify);
  /// Removes the named child (with its subtree, deepest first, when `recursive`); each
  /// removed node is reported to `notify`, decrements `*nodeCounter` and takes its charged
  /// bytes off `*byteCounter` when given. -1 when there is no such child.
  [[nodiscard]] int32_t DetachChild(const String& name, StorageReflectSession* notify, bool recursive,
                                    uint32_t* nodeCounter, uint64_t* byteCounter = nullptr);
  /// Creates a child holding `payload` (named `childName`, or "I<n>" when null or empty)
  /// and enters it into the ordered index before `beforeName` (or at the end); the new
  /// child goes to `*outChild` when given.
  [[nodiscard]] int32_t InsertIndexedChild(const MessageRef& payload, const char* beforeName,
                                           const char* childName, StorageReflectSession* notify,
                                           StorageReflectSession* changeNotify, AddedNodeTable* addedNodes,
                                           DataNodeRef* outChild = nullptr);
  /// Enters an existing child's name into the index at `position` (the count appends).
  [[nodiscard]] int32_t PutIndexEntryAt(uint32_t position, StorageReflectSession* notify, const char* childName);
  /// Moves `child`'s index entry before `beforeName` (or to the end).
  [[nodiscard]] int32_t MoveIndexEntryBefore(const DataNode& child, const char* beforeName,
                                             StorageReflectSession* notify);
  [[nodiscard]] int32_t DropIndexEntryAt(uint32_t position, StorageReflectSession* notify);
  /// Drops the index entry of `name` (only names beginning with "I" are indexed).
  [[nodiscard]] int32_t DropIndexEntry(const String& name, StorageReflectSession* notify);

  /// Bytes the creating session counts against its stored-bytes limit for this node;
  /// given back when that session removes the node. 0 for a fresh node.
  [[nodiscard]] uint64_t GetChargedBytes() const { return chargedBytes_; }
  void SetChargedBytes(uint64_t bytes) { chargedBytes_ = bytes; }

  /// Adds `delta` to the session's count; a count that would fall to 0 or below removes
  /// the entry.
  void AdjustSubscriberCount(const char* sessionId, int32_t delta);
  /// Forgets every subscriber.
  void ClearSubscribers() {
    subscribers_.Clear();
    NoteSubscribersChanged();
  }

 private:
  void NoteChildNumber(const String& childName);
  void RefreshDepths();
  /// Empties the children table, cutting every child's link to this node first.
  void ReleaseChildren();
  [[nodiscard]] int32_t FindIndexEntry(const String& name) const;
  static void NoteTreeChanged() { treeGeneration_.fetch_add(1, std::memory_order_relaxed); }
  static void NoteSubscribersChanged() { subscriberGeneration_.fetch_add(1, std::memory_order_relaxed); }

  static inline std::atomic<uint64_t> treeGeneration_{1};
  static inline std::atomic<uint64_t> subscriberGeneration_{1};

  DataNode* parent_ = nullptr;
  MessageRef payload_;
  ChildTable* children_ = nullptr;
  IndexQueue* index_ = nullptr;
  uint32_t indexNameCounter_ = 0;
  uint64_t changeCount_ = 0;
  String name_;
  uint32_t depth_ = 0;
  uint32_t largestChildNumber_ = 0;
  uint64_t chargedBytes_ = 0;
  SubscriberTable subscribers_;
};

/// The process-wide node pool (at most 100 spares; `ClearForReuse` on return).
[[nodiscard]] ObjectPool<DataNode>& DataNodePool();
/// A pooled node with the given name and payload; empty on out of memory (logged).
[[nodiscard]] DataNodeRef ObtainDataNode(const String& name, const MessageRef& payload);

}  // namespace msgkit
