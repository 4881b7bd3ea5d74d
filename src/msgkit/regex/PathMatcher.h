// PathMatcher.h — sets of node-path patterns with optional payload filters, and path clause helpers.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/regex/QueryFilter.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class DataNode;

/// Most clauses a path pattern may have by default (a `PathMatcher` may allow a few more
/// on top, see its constructor); a database path never has more, so a longer pattern
/// could match nothing and is refused before its clauses are compiled.
constexpr uint32_t kDefaultMaxPathPatternClauses = 64;
/// Sets the process-wide clause limit; 0 restores the default.
void SetMaxPathPatternClauses(uint32_t clauses);
[[nodiscard]] uint32_t MaxPathPatternClauses();
/// `AddPatternsFromMessage` without a cap on the patterns it takes from one message.
constexpr uint32_t kNoPatternLimit = 0xFFFFFFFF;

/// The matchers of one path pattern, one per clause; a null entry stands for a clause
/// that is exactly "*". Pooled (`ObtainStringMatcherQueue`); emptied when recycled.
class StringMatcherQueue : public Queue<StringMatcherRef>, public RefCountable {
 public:
  StringMatcherQueue() = default;
};

using StringMatcherQueueRef = Ref<StringMatcherQueue>;

/// The process-wide pool of clause queues (at most 100 kept).
ObjectPool<StringMatcherQueue>& SharedStringMatcherQueuePool();
/// An empty queue from the shared pool; empty reference on out of memory (logged).
[[nodiscard]] StringMatcherQueueRef ObtainStringMatcherQueue();

/// One pattern of a `PathMatcher`: its clause matchers and its payload filter (may be
/// null). Copies share both.
struct PathPatternEntry {
  StringMatcherQueueRef clauseMatchers;
  ConstQueryFilterRef filter;
};

/// A set of node-path patterns ("svproj/*/cues"), each clause a simple wildcard pattern,
/// each pattern with an optional filter that a matching node's payload must pass too.
/// Belongs to one thread; no lock. Adding refuses (-1, table unchanged) an empty
/// pattern, one with too many clauses, a clause that does not compile, and running out
/// of memory.
class PathMatcher : public RefCountable {
 public:
  using PatternTable = Hashtable<String, PathPatternEntry>;

  /// `uncountedClauses`: leading clauses of every pattern that the clause limit leaves
  /// out (the levels above the paths the limit is about).
  explicit PathMatcher(uint32_t uncountedClauses = 0);
  ~PathMatcher() override;

  /// Adds `pattern` (normalised: no leading '/'); a pattern already present is replaced
  /// in place, keeping its position.
  [[nodiscard]] int32_t AddPathPattern(const String& pattern, const ConstQueryFilterRef& filter);
  /// The same after `NormalizeNodePath` with `prefix` (may be null).
  [[nodiscard]] int32_t AddPathPattern(const String& pattern, const ConstQueryFilterRef& filter,
                                       const char* prefix);
  /// Adds the strings of `pathFieldName`, at most the first `maxPatterns` of them; the
  /// filter of pattern i is restored from sub-message i of `filterFieldName` (may be
  /// null) through the current factory, and a pattern without a sub-message of its own
  /// takes the one before it. Goes on after a refused pattern and returns -1 at the end
  /// then; strings past `maxPatterns` are not even compiled, and also give -1 (the caller,
  /// who knows the peer, logs them).
  [[nodiscard]] int32_t AddPatternsFromMessage(const String& pathFieldName,
                                               const char* filterFieldName, const Message& message,
                                               const char* prefix, uint32_t maxPatterns = kNoPatternLimit);
  /// Puts every entry of `other` into this matcher in its order, sharing matchers and
  /// filters; -1 at the first failed put (the entries put so far stay).
  [[nodiscard]] int32_t AddPatternsFromMatcher(const PathMatcher& other);
  /// Removes the entry whose text is exactly `pattern`; -1 when there is none.
  [[nodiscard]] int32_t RemovePathPattern(const String& pattern);
  void RemoveAllPatterns();

  /// True when some pattern has as many clauses as `path` and each clause matches, and
  /// its filter (when it has one and a payload is given) passes `payload`.
  [[nodiscard]] bool TestPath(const char* path, const Message* payload, const DataNode* node) const;

  /// Number of entries with a filter: 0 means no test ever needs the payload.
  [[nodiscard]] uint32_t FilterCount() const { return filterCount_; }
  [[nodiscard]] uint32_t GetNumPatterns() const { return patterns_.GetNumItems(); }
  /// The entries in the order their texts were first added.
  [[nodiscard]] const PatternTable& GetPatterns() const { return patterns_; }

 private:
  [[nodiscard]] int32_t PutEntry(const String& pattern, const PathPatternEntry& entry);

  PatternTable patterns_;
  uint32_t filterCount_ = 0;
  uint32_t uncountedClauses_;
};

using PathMatcherRef = Ref<PathMatcher>;

/// Clauses of `path` after one leading '/': every '/'-separated piece counts except an
/// empty last one ("" and "/" give 0, "a/b/" 2, "a//b" 3).
[[nodiscard]] uint32_t CountPathClauses(const char* path);
/// The text after the n-th '/' of `path` (a leading '/' counts), or null when there are
/// fewer; n = 0 gives `path` itself.
[[nodiscard]] const char* SkipPathClauses(uint32_t n, const char* path);
/// The clause that SkipPathClauses(n, path) starts with, up to its next '/'; empty when
/// there is none.
[[nodiscard]] String PathClauseString(uint32_t n, const char* path);
/// An absolute path ("/a/b") loses its leading '/'; a relative one is put below `prefix`
/// ("x" with "*/*" gives "*/*/x") when a non-empty prefix is given. An empty path stays
/// empty. 0, or -1 on out of memory (path unchanged).
[[nodiscard]] int32_t NormalizeNodePath(String& path, const char* prefix);

}  // namespace msgkit
