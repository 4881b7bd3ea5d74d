// NodePathMatcher.h — a set of node-path patterns that walks the tree database.
#pragma once

#include "msgkit/regex/PathMatcher.h"

#include <cstdint>

namespace msgkit {

class DataNode;
class StorageReflectSession;

/// Called for each node a walk finds. Returns the depth at which the walk goes on: the
/// node's depth (or its depth minus 1) to continue, a smaller depth d to skip the rest of
/// the branch below the node's ancestor at depth d + 1, -1 to stop the whole walk.
using NodeVisitor = int32_t (*)(StorageReflectSession& session, DataNode& node, void* userData);

/// A `PathMatcher` that walks the node tree: patterns count their clauses from the node a
/// walk starts at. A walk is depth first in children-table order, calls the visitor at
/// most once per node and descends into a node at most once; where every pattern's next
/// clause is a plain name it looks the children up by name. The walk keeps the node it
/// stands on alive, so visitors may send results, end sessions or change the tree (nodes
/// they remove are simply not visited again). Loop thread only.
class NodePathMatcher : public PathMatcher {
 public:
  /// A pattern may name the deepest node a client can store: the host and session
  /// clauses above the client's own path are not counted in the clause limit.
  NodePathMatcher() : PathMatcher(2) {}

  /// Walks the subtree of `start` and calls `visitor` for each matching node; with
  /// `useFilters` a node's payload must pass its pattern's filter too. Returns the start
  /// node's depth, or the smaller depth a visitor asked to go back to.
  int32_t VisitMatchingNodes(NodeVisitor visitor, StorageReflectSession& session, DataNode& start,
                             bool useFilters, void* userData) const;

  /// True when a pattern has as many clauses as `node` lies below `rootDepth`, each
  /// clause matches the name at its level, and its filter (when it has one and `payload`
  /// is given) accepts `payload`.
  [[nodiscard]] bool MatchesNode(const DataNode& node, const Message* payload, uint32_t rootDepth) const;
  /// How many patterns `MatchesNode` would accept.
  [[nodiscard]] uint32_t CountMatchingPatterns(const DataNode& node, const Message* payload,
                                               uint32_t rootDepth) const;
};

}  // namespace msgkit
