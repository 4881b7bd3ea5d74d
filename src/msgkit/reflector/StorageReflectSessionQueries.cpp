// StorageReflectSessionQueries.cpp — storing, removing and ordering nodes, queries, data trees and session look-ups.
#include "msgkit/reflector/StorageReflectSession.h"

#include "msgkit/reflector/StorageReflectSessionInternal.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <cinttypes>
#include <cstdio>
#include <utility>
#include <cstring>

namespace msgkit {

namespace {

using storage_internal::NestingBelow;

constexpr int32_t kLineStoreNode = 424;
constexpr int32_t kLineQueryData = 1261;
constexpr int32_t kLineQueryIndex = 1290;

// Back to the ancestor at depth 3: a session's node has been dealt with, skip the rest
// of its branch.
constexpr int32_t kSkipSessionBranch = 2;
constexpr int32_t kStopWalk = -1;
constexpr uint32_t kNoDepthLimit = 0xFFFFFFFF;

int32_t DepthOf(const DataNode& node) { return static_cast<int32_t>(node.GetDepth()); }

// What a node counts against its session's stored bytes: its name and its payload as
// it goes over the wire.
uint64_t ChargeFor(uint32_t nameLength, const Message* payload) {
  const Message& stored = payload != nullptr ? *payload : *SharedEmptyMessage();
  return uint64_t{nameLength} + stored.FlattenedSize();
}

// `base` + "/" + `name`, or `name` alone when `base` is empty.
int32_t JoinPath(const String& base, const String& name, String& out) {
  out = base;
  if (base.Length() > 0 && out.AppendChar('/') != 0) return -1;
  return out.AppendString(name);
}

int32_t AppendIndexEntry(Message& reply, const String& path, uint32_t position, const String& name) {
  char prefix[32];
  snprintf(prefix, sizeof(prefix), "i%" PRIu32 ":", position);
  String entry(prefix);
  if (entry.AppendString(name) != 0) return -1;
  return reply.AppendString(path, entry);
}

}  // namespace

// What a query walk collects before it is sent.
struct StorageReflectSession::QueryReplies {
  MessageRef data;   // "!Pr2"
  MessageRef index;  // "!Pr4"
};

// ---------------------------------------------------------------------------------------
// Finding nodes and owners

DataNode* StorageReflectSession::FindNodeByPath(const String& path) const {
  if (path.Length() == 0) return sessionNode_.GetItem();
  const char* p = path.Cstr();
  DataNode* node = sessionNode_.GetItem();
  if (*p == '/') {
    node = GetRootNode();
    ++p;
  }
  while (node != nullptr && *p != '\0') {
    const char* slash = strchr(p, '/');
    const uint32_t length = slash != nullptr ? static_cast<uint32_t>(slash - p) : static_cast<uint32_t>(strlen(p));
    if (length > 0) node = node->FindChild(p, length);
    p += length;
    if (*p == '/') ++p;
  }
  return node;
}

AbstractReflectSessionRef StorageReflectSession::OwnerOfNode(const DataNode& node) const {
  if (node.GetDepth() < 2 || !IsAttachedToServer()) return AbstractReflectSessionRef();
  return FindSessionById(node.AncestorAtDepth(2));
}

bool StorageReflectSession::IsOwnNode(const DataNode& node) const {
  return sessionNode_ && node.GetDepth() >= 2 && node.AncestorNodeAtDepth(2) == sessionNode_.GetItem();
}

// ---------------------------------------------------------------------------------------
// Storing and removing

int32_t StorageReflectSession::AdmitStore(uint64_t depth, const Message* payload, uint64_t addedBytes,
                                          uint64_t releasedBytes, bool isNewNode) {
  // The clause limit is on the client's own path, below its session node (depth 2).
  // Data trees deeper than a reader accepts are cut where they are sent, not refused here.
  (void)payload;
  const uint64_t clauses = depth > 2 ? depth - 2 : 0;
  if (clauses > MaxPathPatternClauses()) {
    NoteRefusedStore(StoreLimit::kDepth, clauses);
    return -1;
  }
  if (isNewNode && nodeCount_ >= maxNodeCount_) {
    NoteRefusedStore(StoreLimit::kNodes, uint64_t{nodeCount_} + 1);
    return -1;
  }
  // Only growth is checked: a store that frees as much as it takes always passes.
  const uint64_t kept = storedBytes_ - (releasedBytes < storedBytes_ ? releasedBytes : storedBytes_);
  if (addedBytes > releasedBytes && (addedBytes > maxStoredBytes_ || kept > maxStoredBytes_ - addedBytes)) {
    NoteRefusedStore(StoreLimit::kBytes, kept + addedBytes);
    return -1;
  }
  return 0;
}

int32_t StorageReflectSession::StoreDataNode(const String& path, const MessageRef& payload, bool overwrite,
                                             bool create, bool quiet, bool addToIndex, const char* insertBefore) {
  if (!sessionNode_) return -1;
  if (path.Length() == 0 || path.StartsWithChar('/')) return 0;  // only below the client's own node
  StorageReflectSession* notify = quiet ? nullptr : this;
  // The path the last store walked to its end (one client's edits of one object, one
  // after the other) finds the same node while no node anywhere has moved since.
  DataNode* const stored = lastStore_.node != nullptr && lastStore_.generation == DataNode::GetTreeGeneration() &&
                                   lastStore_.start == sessionNode_.GetItem() && path == lastStore_.path
                               ? lastStore_.node
                               : nullptr;
  // Checked before anything is created: the deepest node and its payload decide whether
  // any of the path fits; the nodes on the way hold empty payloads, higher up.
  // An overwrite of the node found admits its depth first thing, the same way.
  if (stored != nullptr && overwrite && !addToIndex) return StoreIntoExisting(*stored, payload, overwrite, false, notify);
  const uint64_t leafDepth = stored != nullptr ? uint64_t{stored->GetDepth()}
                                               : uint64_t{sessionNode_->GetDepth()} + path.CountCharacter('/') + 1;
  if (AdmitStore(leafDepth, payload.GetItem(), 0, 0, false) != 0) return -1;
  if (stored != nullptr) return StoreIntoExisting(*stored, payload, overwrite, addToIndex, notify);

  DataNodeRef node = sessionNode_;
  const char* p = path.Cstr();
  while (true) {
    const char* slash = strchr(p, '/');
    const bool isLast = slash == nullptr;
    const uint32_t length = isLast ? static_cast<uint32_t>(strlen(p)) : static_cast<uint32_t>(slash - p);
    const String clause(p, length);
    const uint64_t depth = uint64_t{node->GetDepth()} + 1;

    DataNode* existing = node->FindChild(clause);
    if (existing != nullptr) {
      if (isLast) {
        // Out of memory for the path: nothing kept, the next store walks again.
        lastStore_.node = lastStore_.path.AssignChars(path.Cstr(), path.Length()) == 0 ? existing : nullptr;
        lastStore_.start = sessionNode_.GetItem();
        lastStore_.generation = DataNode::GetTreeGeneration();
        return StoreIntoExisting(*existing, payload, overwrite, addToIndex, notify);
      }
      node = DataNodeRef(existing);
    } else {
      if (!create) return -1;
      const uint64_t charge = ChargeFor(length, isLast ? payload.GetItem() : nullptr);
      if (AdmitStore(depth, nullptr, charge, 0, true) != 0) return -1;
      if (isLast && addToIndex) {
        DataNodeRef inserted;
        if (node->InsertIndexedChild(payload, insertBefore, length > 0 ? clause.Cstr() : nullptr, this, notify,
                                     nullptr, &inserted) != 0) {
          return -1;
        }
        ++nodeCount_;
        indexingUsed_ = true;
        if (inserted && inserted->GetParent() != nullptr) {
          // A generated name is longer than the empty clause that asked for it.
          const uint64_t actual = ChargeFor(inserted->GetNodeName().Length(), payload.GetItem());
          inserted->SetChargedBytes(actual);
          storedBytes_ += actual;
        }
        return 0;
      }
      DataNodeRef created = ObtainDataNode(clause, isLast ? payload : SharedEmptyMessage());
      if (!created) {
        LogOutOfMemory(storage_internal::kStorageSourceText, kLineStoreNode);
        return -1;
      }
      if (node->AdoptChild(created, this, isLast ? nullptr : notify) != 0) return -1;
      ++nodeCount_;
      created->SetChargedBytes(charge);
      storedBytes_ += charge;
      if (isLast) {
        created->SetPayload(payload, notify, true);
        return 0;
      }
      node = created;
    }
    p = slash + 1;
  }
}

int32_t StorageReflectSession::StoreIntoExisting(DataNode& existing, const MessageRef& payload, bool overwrite,
                                                 bool addToIndex, StorageReflectSession* notify) {
  if (addToIndex) return 0;  // already there: nothing changes
  if (!overwrite) return -1;
  const uint64_t charge = ChargeFor(existing.GetNodeName().Length(), payload.GetItem());
  if (AdmitStore(existing.GetDepth(), nullptr, charge, existing.GetChargedBytes(), false) != 0) return -1;
  storedBytes_ -= existing.GetChargedBytes() < storedBytes_ ? existing.GetChargedBytes() : storedBytes_;
  storedBytes_ += charge;
  existing.SetChargedBytes(charge);
  existing.SetPayload(payload, notify, false);
  return 0;
}

int32_t StorageReflectSession::DeleteMatchingNodes(const String& pattern, const ConstQueryFilterRef& filter,
                                                   bool quiet) {
  if (!sessionNode_) return 0;
  NodePathMatcher matcher;
  if (matcher.AddPathPattern(pattern, filter) != 0) return -1;
  RemoveMatchingNodes(matcher, quiet);
  return 0;
}

void StorageReflectSession::RemoveData(const Message& command) {
  if (!sessionNode_) return;
  NodePathMatcher matcher;
  AddClientPatterns(matcher, command, nullptr);
  RemoveMatchingNodes(matcher, command.HasField(kFieldQuietRemoveData));
}

void StorageReflectSession::RemoveMatchingNodes(const NodePathMatcher& matcher, bool quiet) {
  if (!sessionNode_) return;
  // Collected first and removed after the walk, deepest (collected last) first, so the
  // walk never stands on a node that is gone.
  Queue<DataNodeRef> collected;
  const uint32_t sessionDepth = sessionNode_->GetDepth();
  struct Collect {
    Queue<DataNodeRef>* nodes;
    uint32_t sessionDepth;
  } collect{&collected, sessionDepth};
  (void)matcher.VisitMatchingNodes(
      [](StorageReflectSession&, DataNode& node, void* userData) -> int32_t {
        Collect& c = *static_cast<Collect*>(userData);
        if (node.GetDepth() > c.sessionDepth) (void)c.nodes->AppendItem(DataNodeRef(&node));  // logged on failure
        return DepthOf(node) - 1;
      },
      *this, *sessionNode_, true, &collect);

  for (uint32_t i = collected.GetNumItems(); i-- > 0;) {
    const DataNodeRef node = collected[i];
    DataNode* parent = node->GetParent();
    if (parent == nullptr) continue;  // already gone with an ancestor
    const String name = node->GetNodeName();
    (void)parent->DetachChild(name, quiet ? nullptr : this, true, &nodeCount_, &storedBytes_);
  }
}

void StorageReflectSession::SetData(const MessageRef& msg) {
  if (!sessionNode_) return;
  const Message& command = *msg;
  const bool quiet = command.HasField(kFieldQuietSetData);
  Queue<String> paths;
  MessageFieldIterator it = command.IterateFieldNames(kMessageTypeCode);
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    if (paths.AppendItem(*name) != 0) break;  // logged by the queue
  }
  BeginStoreRefusals();
  for (uint32_t i = 0; i < paths.GetNumItems(); ++i) {
    MessageRef payload;
    for (uint32_t v = 0; command.ReadMessage(paths[i], v, payload) == 0; ++v) {
      (void)StoreDataNode(paths[i], payload, true, true, quiet, false, nullptr);  // each store on its own
    }
  }
  EndStoreRefusals(msg);
}

// ---------------------------------------------------------------------------------------
// Ordered indexes

int32_t StorageReflectSession::AddOrderedChildren(const MessageRef& command, DataNode::AddedNodeTable* addedNodes) {
  if (!sessionNode_ || !command) return -1;
  NodePathMatcher matcher;
  AddClientPatterns(matcher, *command, nullptr);

  struct Insert {
    const Message* command;
    Queue<String> fields;
    DataNode::AddedNodeTable* addedNodes;
  } insert{command.GetItem(), {}, addedNodes};
  MessageFieldIterator it = command->IterateFieldNames(kMessageTypeCode);
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    if (insert.fields.AppendItem(*name) != 0) break;  // logged by the queue
  }

  (void)matcher.VisitMatchingNodes(
      [](StorageReflectSession& session, DataNode& node, void* userData) -> int32_t {
        Insert& ins = *static_cast<Insert*>(userData);
        for (uint32_t f = 0; f < ins.fields.GetNumItems(); ++f) {
          const String& before = ins.fields[f];
          MessageRef value;
          for (uint32_t v = 0; ins.command->ReadMessage(before, v, value) == 0; ++v) {
            // Generated names ("I" and a 32-bit number) are charged at their longest beforehand.
            constexpr uint32_t kLongestGeneratedName = 11;
            if (session.AdmitStore(uint64_t{node.GetDepth()} + 1, value.GetItem(),
                                   ChargeFor(kLongestGeneratedName, value.GetItem()), 0, true) != 0) {
              continue;
            }
            DataNodeRef inserted;
            if (node.InsertIndexedChild(value, before.Cstr(), nullptr, &session, &session, ins.addedNodes,
                                        &inserted) == 0) {
              ++session.nodeCount_;
              session.indexingUsed_ = true;
              if (inserted && inserted->GetParent() != nullptr) {
                const uint64_t charge = ChargeFor(inserted->GetNodeName().Length(), value.GetItem());
                inserted->SetChargedBytes(charge);
                session.storedBytes_ += charge;
              }
            }
          }
        }
        return DepthOf(node);
      },
      *this, *sessionNode_, true, &insert);
  return 0;
}

void StorageReflectSession::ReorderData(const Message& command) {
  if (!sessionNode_) return;
  Queue<String> patterns;
  MessageFieldIterator it = command.IterateFieldNames(kStringTypeCode);
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    if (patterns.AppendItem(*name) != 0) break;  // logged by the queue
  }
  const uint32_t count = TooManyPatterns(patterns.GetNumItems(), "reorder paths") ? maxPatternsPerMessage_
                                                                                  : patterns.GetNumItems();
  for (uint32_t i = 0; i < count; ++i) {
    String before;
    if (command.ReadString(patterns[i], 0, before) != 0) continue;
    NodePathMatcher matcher;
    if (matcher.AddPathPattern(patterns[i], ConstQueryFilterRef(), nullptr) != 0) continue;
    (void)matcher.VisitMatchingNodes(
        [](StorageReflectSession& session, DataNode& node, void* userData) -> int32_t {
          DataNode* parent = node.GetParent();
          if (parent != nullptr) {
            (void)parent->MoveIndexEntryBefore(node, static_cast<const String*>(userData)->Cstr(), &session);
          }
          return DepthOf(node);
        },
        *this, *sessionNode_, true, &before);
  }
}

// ---------------------------------------------------------------------------------------
// Queries

void StorageReflectSession::AnswerQuery(const Message& request) {
  DataNode* root = GetRootNode();
  if (root == nullptr) return;
  NodePathMatcher matcher;
  AddClientPatterns(matcher, request, "*/*");
  QueryReplies replies;
  (void)matcher.VisitMatchingNodes(
      [](StorageReflectSession& session, DataNode& node, void* userData) -> int32_t {
        QueryReplies& out = *static_cast<QueryReplies*>(userData);
        // A client knows its own data, unless it reflects to itself or keeps indexes.
        if (!session.GetReflectToSelf() && !session.indexingUsed_ && session.IsOwnNode(node)) {
          return kSkipSessionBranch;
        }
        String path;
        if (!out.data) out.data = ObtainMessageFromPool(kResultDataItems);
        if (!out.data || node.BuildNodePath(path, 0) != 0 ||
            out.data->AppendMessage(path, node.GetPayload() ? node.GetPayload() : SharedEmptyMessage()) != 0) {
          LogOutOfMemory(storage_internal::kStorageSourceText, kLineQueryData);
          return 0;
        }
        if (out.data->GetNumFields() >= session.maxUpdateItems_) {
          const MessageRef full = std::move(out.data);  // the following nodes start a new reply
          session.SendResult(full);
        }

        const DataNode::IndexQueue* index = node.GetIndex();
        if (index != nullptr && index->HasItems()) {
          if (!out.index) out.index = ObtainMessageFromPool(kResultIndexUpdated);
          if (!out.index || out.index->AppendString(path, String("c")) != 0) {
            LogOutOfMemory(storage_internal::kStorageSourceText, kLineQueryIndex);
            return 0;
          }
          for (uint32_t i = 0; i < index->GetNumItems(); ++i) {
            if (AppendIndexEntry(*out.index, path, i, (*index)[i]) != 0) {
              LogOutOfMemory(storage_internal::kStorageSourceText, kLineQueryIndex);
              return 0;
            }
          }
          if (out.index->GetNumFields() >= session.maxUpdateItems_) {
            const MessageRef full = std::move(out.index);
            session.SendResult(full);
          }
        }
        return DepthOf(node);
      },
      *this, *root, true, &replies);
  if (replies.data) SendResult(replies.data);
  if (replies.index) SendResult(replies.index);
}

// ---------------------------------------------------------------------------------------
// Data trees

void StorageReflectSession::GetDataTrees(const Message& command) {
  MessageRef reply = ObtainMessageFromPool(kResultDataTrees);
  if (!reply) return;  // logged by the pool
  String requestId;
  if (command.ReadString(kFieldTreeRequestId, 0, requestId) == 0 &&
      reply->AppendString(kFieldTreeRequestId, requestId) != 0) {
    return;
  }
  DataNode* root = GetRootNode();
  if (root != nullptr && command.HasField(kFieldKeys, kStringTypeCode)) {
    int32_t maxDepth = -1;
    (void)command.ReadInt32(kFieldMaxDepth, 0, maxDepth);  // absent: no limit
    NodePathMatcher matcher;
    AddClientPatterns(matcher, command, "*/*");
    struct Trees {
      Message* reply;
      uint32_t depthLimit;
      uint32_t cutNodes;
    } trees{reply.GetItem(), maxDepth < 0 ? kNoDepthLimit : static_cast<uint32_t>(maxDepth), 0};
    (void)matcher.VisitMatchingNodes(
        [](StorageReflectSession& session, DataNode& node, void* userData) -> int32_t {
          Trees& t = *static_cast<Trees*>(userData);
          if (!session.GetReflectToSelf() && !session.indexingUsed_ && session.IsOwnNode(node)) {
            return kSkipSessionBranch;
          }
          MessageRef tree = ObtainMessageFromPool(0);
          String path;
          // The tree lies one level below the reply.
          if (!tree || node.BuildNodePath(path, 0) != 0 || t.reply->AppendMessage(path, tree) != 0 ||
              session.SaveTreeLevel(*tree, node, String(), true, t.depthLimit, 1, &t.cutNodes) != 0) {
            return 0;  // the reply keeps the trees made so far
          }
          return DepthOf(node);
        },
        *this, *root, true, &trees);
    if (trees.cutNodes > 0) {
      (void)WriteLogLine(kLogWarning, "%s: data trees cut at %" PRIu32 " nodes: they would nest past %" PRIu32
                         " levels\n", DescriptionText().Cstr(), trees.cutNodes, MaxMessageNestingDepth());
    }
  }
  SendResult(reply);
}

int32_t StorageReflectSession::SaveTreeToMessage(Message& out, const DataNode& node, const String& path,
                                                 bool includeData, uint32_t depthLimit) const {
  return SaveTreeLevel(out, node, path, includeData, depthLimit, 0, nullptr);
}

int32_t StorageReflectSession::SaveTreeLevel(Message& out, const DataNode& node, const String& path,
                                             bool includeData, uint32_t depthLimit, uint32_t outLevel,
                                             uint32_t* cutNodes) const {
  // A tree that would nest past what a reader accepts is refused whole (saves), or, with
  // `cutNodes`, sent without the data or children that do not fit (each counted).
  const uint32_t maxNesting = MaxMessageNestingDepth();
  const MessageRef& payload = node.GetPayload() ? node.GetPayload() : SharedEmptyMessage();
  if (includeData) {
    const uint32_t budget = outLevel < maxNesting ? maxNesting - outLevel - 1 : 0;
    if (outLevel >= maxNesting || NestingBelow(*payload, budget) > budget) {
      if (cutNodes == nullptr) {
        (void)WriteLogLine(kLogError, "%s: data tree of [%s] not sent: it would nest past %" PRIu32 " levels\n",
                           DescriptionText().Cstr(), node.GetNodeName().Cstr(), maxNesting);
        return -1;
      }
      ++*cutNodes;
    } else if (out.AppendMessage(kTreeFieldData, payload) != 0) {
      return -1;
    }
  }
  if (!node.HasAnyChildren() || depthLimit == 0) return 0;
  if (uint64_t{outLevel} + 2 > maxNesting) {
    if (cutNodes != nullptr) {
      ++*cutNodes;
      return 0;
    }
    (void)WriteLogLine(kLogError, "%s: data tree of [%s] not sent: its children would nest past %" PRIu32
                       " levels\n", DescriptionText().Cstr(), node.GetNodeName().Cstr(), maxNesting);
    return -1;
  }

  const DataNode::IndexQueue* index = node.GetIndex();
  if (index != nullptr && index->HasItems()) {
    MessageRef indexMessage = ObtainMessageFromPool(0);
    if (!indexMessage || out.AppendMessage(kTreeFieldIndex, indexMessage) != 0) return -1;
    for (uint32_t i = 0; i < index->GetNumItems(); ++i) {
      if (indexMessage->AppendString(kFieldKeys, (*index)[i]) != 0) return -1;
    }
  }
  MessageRef kids = ObtainMessageFromPool(0);
  if (!kids || out.AppendMessage(kTreeFieldKids, kids) != 0) return -1;
  const uint32_t childLimit = depthLimit == kNoDepthLimit ? kNoDepthLimit : depthLimit - 1;
  DataNode::ChildTable::Iterator it = node.GetChildIterator();
  DataNodeRef* next;
  while ((next = it.NextValue()) != nullptr) {
    const DataNodeRef child = *next;
    String childPath;
    MessageRef childTree = ObtainMessageFromPool(0);
    if (!child || !childTree || JoinPath(path, child->GetNodeName(), childPath) != 0 ||
        kids->AppendMessage(child->GetNodeName(), childTree) != 0 ||
        SaveTreeLevel(*childTree, *child, childPath, includeData, childLimit, outLevel + 2, cutNodes) != 0) {
      return -1;
    }
  }
  return 0;
}

int32_t StorageReflectSession::RestoreTreeFromMessage(const Message& tree, const String& path, bool loadData,
                                                      bool addToIndex, int32_t depthLimit) {
  return RestoreTreeLevel(tree, path, loadData, addToIndex, depthLimit, 0);
}

int32_t StorageReflectSession::RestoreTreeLevel(const Message& tree, const String& path, bool loadData,
                                                bool addToIndex, int32_t depthLimit, uint32_t level) {
  if (level > kMaxCommandNestingDepth) {
    (void)WriteLogLine(kLogError, "%s: data tree nested deeper than %" PRIu32 " levels refused\n",
                       DescriptionText().Cstr(), kMaxCommandNestingDepth);
    return -1;
  }
  MessageRef data;
  if (loadData && tree.ReadMessage(kTreeFieldData, 0, data) == 0 &&
      StoreDataNode(path, data, true, true, false, addToIndex, nullptr) != 0) {
    return -1;
  }
  MessageRef kids;
  if (depthLimit == 0 || tree.ReadMessage(kTreeFieldKids, 0, kids) != 0 || !kids) return 0;
  const int32_t childLimit = depthLimit < 0 ? -1 : depthLimit - 1;

  // Indexed children first, in their index order, so their index entries come back.
  Hashtable<String, bool> restored;
  MessageRef index;
  if (tree.ReadMessage(kTreeFieldIndex, 0, index) == 0 && index) {
    String name;
    for (uint32_t i = 0; index->ReadString(kFieldKeys, i, name) == 0; ++i) {
      MessageRef child;
      String childPath;
      if (kids->ReadMessage(name, 0, child) != 0 || !child) continue;
      if (JoinPath(path, name, childPath) != 0 ||
          RestoreTreeLevel(*child, childPath, loadData, true, childLimit, level + 1) != 0 ||
          restored.PutValue(name, true) != 0) {
        return -1;
      }
    }
  }
  Queue<String> names;
  MessageFieldIterator it = kids->IterateFieldNames(kMessageTypeCode);
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    if (!restored.ContainsKey(*name) && names.AppendItem(*name) != 0) return -1;
  }
  for (uint32_t i = 0; i < names.GetNumItems(); ++i) {
    MessageRef child;
    String childPath;
    if (kids->ReadMessage(names[i], 0, child) != 0 || !child) continue;
    if (JoinPath(path, names[i], childPath) != 0 ||
        RestoreTreeLevel(*child, childPath, loadData, false, childLimit, level + 1) != 0) {
      return -1;
    }
  }
  return 0;
}

int32_t StorageReflectSession::CopySubtreeTo(const DataNode& node, const String& destination, bool overwrite,
                                             bool create, bool quiet, bool addToIndex, const char* insertBefore,
                                             PayloadTransform transform, void* transformUserData) {
  return CopySubtreeLevel(node, destination, overwrite, create, quiet, addToIndex, insertBefore, transform,
                          transformUserData, 0);
}

int32_t StorageReflectSession::CopySubtreeLevel(const DataNode& node, const String& destination, bool overwrite,
                                                bool create, bool quiet, bool addToIndex, const char* insertBefore,
                                                PayloadTransform transform, void* transformUserData,
                                                uint32_t level) {
  // A copy into its own subtree grows as it goes; the depth limit of stores ends it, this
  // guard keeps the recursion bounded whatever the limit.
  if (level > MaxMessageNestingDepth()) return -1;
  MessageRef payload = node.GetPayload();
  if (transform != nullptr) payload = transform(destination, payload, transformUserData);
  if (!payload || StoreDataNode(destination, payload, overwrite, create, quiet, addToIndex, insertBefore) != 0) {
    return -1;
  }
  DataNode::ChildTable::Iterator it = node.GetChildIterator();
  DataNodeRef* next;
  while ((next = it.NextValue()) != nullptr) {
    const DataNodeRef child = *next;
    String childPath;
    if (!child || JoinPath(destination, child->GetNodeName(), childPath) != 0 ||
        CopySubtreeLevel(*child, childPath, false, true, quiet, false, nullptr, transform, transformUserData,
                         level + 1) != 0) {
      return -1;
    }
  }
  const DataNode::IndexQueue* index = node.GetIndex();
  if (index != nullptr && index->HasItems()) {
    DataNode* target = FindNodeByPath(destination);
    if (target == nullptr) return -1;
    for (uint32_t i = 0; i < index->GetNumItems(); ++i) {
      if (target->PutIndexEntryAt(i, this, (*index)[i].Cstr()) != 0) return -1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Sessions owning matching nodes

int32_t StorageReflectSession::FindSessionsMatchingPath(const String& pattern, const ConstQueryFilterRef& filter,
                                                        SessionRefTable& out, bool includeSelf, uint32_t maxCount) {
  if (!IsAttachedToServer()) return -1;
  int32_t result = 0;
  if (pattern.Length() == 0) {
    SessionTable::Iterator it = GetSessions();
    const char* const* id;
    AbstractReflectSessionRef* session;
    while (it.GetNextKeyAndValue(id, session) == 0) {
      if (out.PutValue(String(*id), *session) != 0) result = -1;
    }
  } else {
    String normalized = pattern;
    NodePathMatcher matcher;
    DataNode* root = GetRootNode();
    if (NormalizeNodePath(normalized, "*/*") != 0 || matcher.AddPathPattern(normalized, filter) != 0) return -1;
    struct Find {
      SessionRefTable* out;
      uint32_t maxCount;
      int32_t result;
    } find{&out, maxCount, 0};
    if (root != nullptr) {
      (void)matcher.VisitMatchingNodes(
          [](StorageReflectSession& session, DataNode& node, void* userData) -> int32_t {
            Find& f = *static_cast<Find*>(userData);
            const AbstractReflectSessionRef owner = session.OwnerOfNode(node);
            if (owner) {
              if (f.out->PutValue(String(owner->SessionIdText()), owner) != 0) {
                f.result = -1;
                return kStopWalk;
              }
              if (f.out->GetNumItems() >= f.maxCount) return kStopWalk;
            }
            return kSkipSessionBranch;
          },
          *this, *root, true, &find);
    }
    result = find.result;
  }
  if (!includeSelf) (void)out.RemoveEntry(String(SessionIdText()));  // -1 when absent
  return result;
}

AbstractReflectSessionRef StorageReflectSession::FindFirstMatchingSession(const String& pattern,
                                                                          const ConstQueryFilterRef& filter,
                                                                          bool includeSelf) {
  SessionRefTable found;
  (void)FindSessionsMatchingPath(pattern, filter, found, includeSelf, 1);  // what was found counts
  const AbstractReflectSessionRef* first = found.GetFirstValue();
  return first != nullptr ? *first : AbstractReflectSessionRef();
}

int32_t StorageReflectSession::SendToSessionsMatchingPath(const MessageRef& msg, const String& pattern,
                                                          const ConstQueryFilterRef& filter, bool includeSelf) {
  if (!IsAttachedToServer()) return -1;
  if (pattern.Length() == 0) {
    SendToAllSessions(msg, nullptr, includeSelf);
    return 0;
  }
  String normalized = pattern;
  NodePathMatcher matcher;
  if (NormalizeNodePath(normalized, "*/*") != 0 || matcher.AddPathPattern(normalized, filter) != 0) return -1;
  RouteWithMatcher(matcher, msg, includeSelf);
  return 0;
}

void StorageReflectSession::RouteWithMatcher(const NodePathMatcher& matcher, const MessageRef& msg,
                                             bool includeSelf) {
  DataNode* root = GetRootNode();
  if (root == nullptr) return;
  struct Route {
    const MessageRef* msg;
    bool includeSelf;
  } route{&msg, includeSelf};
  (void)matcher.VisitMatchingNodes(
      [](StorageReflectSession& session, DataNode& node, void* userData) -> int32_t {
        const Route& r = *static_cast<const Route*>(userData);
        const AbstractReflectSessionRef owner = session.OwnerOfNode(node);
        if (owner && (owner.GetItem() != &session || r.includeSelf)) {
          owner->MessageReceivedFromSession(session, *r.msg, &node);
        }
        return kSkipSessionBranch;
      },
      *this, *root, true, &route);
}

void StorageReflectSession::Kick(const Message& command) {
  DataNode* root = GetRootNode();
  if (root == nullptr || !command.HasField(kFieldKeys, kStringTypeCode)) return;
  NodePathMatcher matcher;
  AddClientPatterns(matcher, command, "*/*");
  (void)matcher.VisitMatchingNodes(
      [](StorageReflectSession& session, DataNode& node, void*) -> int32_t {
        const AbstractReflectSessionRef owner = session.OwnerOfNode(node);
        if (owner && owner.GetItem() != &session) {
          (void)WriteLogLine(kLogDebug, "Session [%s/%s] is kicking session [%s/%s] off the server.\n",
                             session.PeerHostName().Cstr(), session.SessionIdText(), owner->PeerHostName().Cstr(),
                             owner->SessionIdText());
          owner->EndSession();
        }
        return kSkipSessionBranch;
      },
      *this, *root, true, nullptr);
}

}  // namespace msgkit
