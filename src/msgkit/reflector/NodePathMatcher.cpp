// NodePathMatcher.cpp — a set of node-path patterns that walks the tree database.
#include "msgkit/reflector/NodePathMatcher.h"

#include "msgkit/reflector/DataNode.h"
#include "msgkit/reflector/StorageReflectSession.h"

namespace msgkit {

namespace {

// One walk: the visitor, what it is handed, and a snapshot of the patterns, so a visitor
// that changes the matcher cannot pull an entry out from under the walk.
struct WalkRequest {
  NodeVisitor visitor;
  StorageReflectSession* session;
  bool useFilters;
  void* userData;
  uint32_t rootDepth;
  Queue<PathPatternEntry> patterns;
};

uint32_t ClauseCount(const PathPatternEntry& entry) {
  return entry.clauseMatchers ? entry.clauseMatchers->GetNumItems() : 0;
}

// The matcher of clause `k`; null stands for "*".
const StringMatcher* ClauseAt(const PathPatternEntry& entry, uint32_t k) {
  return (*entry.clauseMatchers)[k].GetItem();
}

bool EntryMatchesNode(const PathPatternEntry& entry, const DataNode& node, const Message* payload,
                      uint32_t rootDepth) {
  const uint32_t clauses = ClauseCount(entry);
  if (clauses == 0 || node.GetDepth() < rootDepth || clauses != node.GetDepth() - rootDepth) return false;
  const DataNode* level = &node;
  for (uint32_t i = clauses; i-- > 0;) {
    if (level == nullptr) return false;
    const StringMatcher* matcher = ClauseAt(entry, i);
    if (matcher != nullptr && !matcher->MatchesText(level->GetNodeName().Cstr())) return false;
    level = level->GetParent();
  }
  if (entry.filter && payload != nullptr) return entry.filter->TestMessage(*payload, &node);
  return true;
}

bool AnyEntryMatchesNode(const Queue<PathPatternEntry>& patterns, const DataNode& node, const Message* payload,
                         uint32_t rootDepth) {
  for (uint32_t i = 0; i < patterns.GetNumItems(); ++i) {
    if (EntryMatchesNode(patterns[i], node, payload, rootDepth)) return true;
  }
  return false;
}

int32_t WalkChildren(WalkRequest& request, DataNode& node, uint32_t nodeDepth);

// Visits one child of a node at depth `depth` (on entry); true when a visitor asked to go
// back further than the child's parent, with that depth left in `depth`. Depths come from
// the walk itself, so a visitor that detaches a node cannot derail it.
bool VisitChild(WalkRequest& request, DataNode& child, int32_t& depth) {
  const uint32_t k = static_cast<uint32_t>(depth) - request.rootDepth;
  const int32_t childDepth = depth + 1;
  const uint32_t numPatterns = request.patterns.GetNumItems();
  bool calledBack = false;
  bool walked = false;
  for (uint32_t i = 0; i < numPatterns; ++i) {
    const PathPatternEntry& entry = request.patterns[i];
    const uint32_t clauses = ClauseCount(entry);
    if (clauses <= k) continue;
    const StringMatcher* clause = ClauseAt(entry, k);
    if (clause != nullptr && !clause->MatchesText(child.GetNodeName().Cstr())) continue;

    if (clauses == k + 1) {
      if (calledBack) continue;
      const Message* payload = request.useFilters ? child.GetPayload().GetItem() : nullptr;
      bool passes;
      if (numPatterns > 1) {
        // Another pattern may have led the walk here: the whole path must match one.
        passes = AnyEntryMatchesNode(request.patterns, child, payload, request.rootDepth);
      } else {
        passes = !(request.useFilters && entry.filter &&
                   !EntryMatchesNode(entry, child, payload, request.rootDepth));
      }
      calledBack = true;
      if (passes) {
        const int32_t result = request.visitor(*request.session, child, request.userData);
        if (result < childDepth - 1) {
          depth = result;
          return true;
        }
      }
      if (walked) break;
    } else {
      if (walked) continue;
      walked = true;
      const int32_t result = WalkChildren(request, child, static_cast<uint32_t>(childDepth));
      if (result < childDepth - 1) {
        depth = result;
        return true;
      }
      if (calledBack) break;
    }
  }
  return false;
}

int32_t WalkChildren(WalkRequest& request, DataNode& node, uint32_t depth) {
  const int32_t nodeDepth = static_cast<int32_t>(depth);
  if (!node.HasAnyChildren()) return nodeDepth;
  const uint32_t d = depth - request.rootDepth;

  bool allChildren = false;
  bool anyPattern = false;
  for (uint32_t i = 0; i < request.patterns.GetNumItems(); ++i) {
    const PathPatternEntry& entry = request.patterns[i];
    if (ClauseCount(entry) <= d) continue;
    anyPattern = true;
    const StringMatcher* clause = ClauseAt(entry, d);
    if (clause == nullptr || !clause->MatchesOnlyItself()) {
      allChildren = true;
      break;
    }
  }
  if (!anyPattern) return nodeDepth;

  if (allChildren) {
    // A registered iterator follows the table when a visitor adds or removes children.
    DataNode::ChildTable::Iterator it = node.GetChildIterator();
    DataNodeRef* next;
    while ((next = it.NextValue()) != nullptr) {
      const DataNodeRef child = *next;  // kept alive while its subtree is visited
      if (!child) continue;
      int32_t depth = nodeDepth;
      if (VisitChild(request, *child, depth)) return depth;
    }
    return nodeDepth;
  }

  // Every pattern names its child: look the names up instead of testing every child.
  Queue<const DataNode*> visited;
  for (uint32_t i = 0; i < request.patterns.GetNumItems(); ++i) {
    const PathPatternEntry& entry = request.patterns[i];
    if (ClauseCount(entry) <= d) continue;
    DataNode* found = node.FindChild(ClauseAt(entry, d)->PatternText());
    if (found == nullptr || visited.LastIndexOfItem(found) >= 0) continue;
    const DataNodeRef child(found);
    (void)visited.AppendItem(found);  // out of memory only risks a second visit
    int32_t depth = nodeDepth;
    if (VisitChild(request, *child, depth)) return depth;
  }
  return nodeDepth;
}

}  // namespace

int32_t NodePathMatcher::VisitMatchingNodes(NodeVisitor visitor, StorageReflectSession& session, DataNode& start,
                                            bool useFilters, void* userData) const {
  WalkRequest request{visitor, &session, useFilters, userData, start.GetDepth(), {}};
  PatternTable::Iterator it = GetPatterns().MakeIterator(kHashtableIteratorNoRegister);
  PathPatternEntry* entry;
  while ((entry = it.NextValue()) != nullptr) {
    if (request.patterns.AppendItem(*entry) != 0) return static_cast<int32_t>(start.GetDepth());  // logged
  }
  if (request.patterns.IsEmpty()) return static_cast<int32_t>(start.GetDepth());
  return WalkChildren(request, start, start.GetDepth());
}

bool NodePathMatcher::MatchesNode(const DataNode& node, const Message* payload, uint32_t rootDepth) const {
  PatternTable::Iterator it = GetPatterns().MakeIterator(kHashtableIteratorNoRegister);
  const PathPatternEntry* entry;
  while ((entry = it.NextValue()) != nullptr) {
    if (EntryMatchesNode(*entry, node, payload, rootDepth)) return true;
  }
  return false;
}

uint32_t NodePathMatcher::CountMatchingPatterns(const DataNode& node, const Message* payload,
                                                uint32_t rootDepth) const {
  uint32_t count = 0;
  PatternTable::Iterator it = GetPatterns().MakeIterator(kHashtableIteratorNoRegister);
  const PathPatternEntry* entry;
  while ((entry = it.NextValue()) != nullptr) {
    if (EntryMatchesNode(*entry, node, payload, rootDepth)) ++count;
  }
  return count;
}

}  // namespace msgkit
