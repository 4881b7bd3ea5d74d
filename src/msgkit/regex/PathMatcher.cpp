// PathMatcher.cpp — compiling path patterns clause by clause and testing node paths against them.
#include "msgkit/regex/PathMatcher.h"

#include "msgkit/regex/QueryFilterFactory.h"
#include "msgkit/util/Log.h"

#include <atomic>
#include <cinttypes>
#include <cstring>

namespace msgkit {

namespace {

// Relaxed access is enough, because the number stands alone and no other data is published through
// it.
std::atomic<uint32_t> maxPathPatternClauses{kDefaultMaxPathPatternClauses};

// Dropping the items releases the queue's references to its matchers, so a pooled queue does not
// keep them in use.
void ClearStringMatcherQueue(StringMatcherQueue* queue, void*) { queue->RemoveAllItems(); }

}  // namespace

// The limit is read when a pattern is added, so a change leaves patterns that are already in a
// matcher alone.
void SetMaxPathPatternClauses(uint32_t clauses) {
  maxPathPatternClauses.store(clauses == 0 ? kDefaultMaxPathPatternClauses : clauses,
                              std::memory_order_relaxed);
}

uint32_t MaxPathPatternClauses() { return maxPathPatternClauses.load(std::memory_order_relaxed); }

ObjectPool<StringMatcherQueue>& SharedStringMatcherQueuePool() {
  // Emptied on return, so a queue in the pool holds no matchers.
  static ObjectPool<StringMatcherQueue> pool(100, ClearStringMatcherQueue);
  return pool;
}

// The returned reference can be empty, so callers test it before use, as AddPathPattern does.
StringMatcherQueueRef ObtainStringMatcherQueue() {
  return StringMatcherQueueRef(SharedStringMatcherQueuePool().ObtainObject());
}

PathMatcher::PathMatcher(uint32_t uncountedClauses) : patterns_(7), uncountedClauses_(uncountedClauses) {}

PathMatcher::~PathMatcher() = default;

// Compiles all clauses into a new queue and touches the table only in the final PutEntry. Every
// earlier return therefore leaves the stored patterns as they were.
int32_t PathMatcher::AddPathPattern(const String& pattern, const ConstQueryFilterRef& filter) {
  if (pattern.Length() == 0) return -1;
  const uint32_t clauseCount = pattern.CountCharacter('/') + 1;
  // The sum is made in 64 bits, so a clause limit near the 32-bit maximum cannot wrap to a small
  // one. With the default of 64 and two uncounted clauses, 66 are allowed.
  const uint64_t limit = uint64_t{MaxPathPatternClauses()} + uncountedClauses_;
  if (clauseCount > limit) {
    WriteLogLine(kLogError, "PathMatcher: refused a pattern of %u clauses (limit %" PRIu64 ")\n",
                 clauseCount, limit);
    return -1;
  }
  StringMatcherQueueRef queue = ObtainStringMatcherQueue();
  if (!queue) return -1;

  const char* text = pattern.Cstr();
  String clause;
  uint32_t begin = 0;
  while (true) {
    const char* slash = strchr(text + begin, '/');
    const uint32_t end = slash != nullptr ? uint32_t(slash - text) : pattern.Length();
    StringMatcherRef matcher;  // null: the clause is "*" and accepts any name
    // Just the one-character clause takes this shortcut; "**" or "a*" is compiled like other text.
    if (!(end - begin == 1 && text[begin] == '*')) {
      if (clause.AssignSubstring(pattern, begin, end) != 0) return -1;
      matcher = ObtainStringMatcher();
      if (!matcher || matcher->CompilePattern(clause, true) != 0) return -1;
    }
    // The null matcher of a "*" clause is appended too. TestPath compares the queue's length with
    // the path's clause count and pairs the two by index.
    if (queue->AppendItem(matcher) != 0) return -1;
    if (slash == nullptr) break;
    begin = end + 1;
  }
  return PutEntry(pattern, PathPatternEntry{queue, filter});
}

int32_t PathMatcher::AddPathPattern(const String& pattern, const ConstQueryFilterRef& filter,
                                    const char* prefix) {
  String normalized(pattern);
  if (normalized.Length() != pattern.Length()) return -1;  // the copy ran out of memory
  // Normalising may leave nothing, as for "/", and the call below then refuses the empty pattern.
  if (NormalizeNodePath(normalized, prefix) != 0) return -1;
  return AddPathPattern(normalized, filter);
}

// Both ways of adding entries end here, which keeps filterCount_ equal to the number of entries
// with a filter. Replacing a filtered entry by an unfiltered one lowers it by one; replacing it by
// another filtered one subtracts and adds one.
int32_t PathMatcher::PutEntry(const String& pattern, const PathPatternEntry& entry) {
  PathPatternEntry replaced;
  bool wasPresent = false;
  // On failure the counter has not been touched yet.
  if (patterns_.PutValue(pattern, entry, &replaced, &wasPresent) != 0) return -1;
  if (wasPresent && replaced.filter) --filterCount_;
  if (entry.filter) ++filterCount_;
  return 0;
}

int32_t PathMatcher::AddPatternsFromMessage(const String& pathFieldName,
                                            const char* filterFieldName, const Message& message,
                                            const char* prefix, uint32_t maxPatterns) {
  int32_t result = 0;
  // Declared outside the loop because it carries over from pattern to pattern: with three paths
  // and one sub-message, all three get the filter of sub-message 0.
  ConstQueryFilterRef filter;
  const String filterField(filterFieldName);
  QueryFilterFactoryRef factory = CurrentQueryFilterFactory();
  const char* path = nullptr;
  for (uint32_t i = 0; message.ReadStringPointer(pathFieldName, i, path) == 0; ++i) {
    // Each pattern compiles a matcher per clause: one message must not buy unbounded
    // work and memory.
    if (i >= maxPatterns) return -1;
    MessageRef archive;
    if (filterFieldName != nullptr && message.ReadMessage(filterField, i, archive) == 0) {
      // A filter that cannot be built leaves this pattern (and those that inherit it)
      // without one.
      filter = archive ? ConstQueryFilterRef(factory->FilterFromMessage(*archive))
                       : ConstQueryFilterRef();
    }
    // A refused pattern is remembered in the result, and the loop goes on with the next one.
    if (AddPathPattern(String(path), filter, prefix) != 0) result = -1;
  }
  return result;
}

int32_t PathMatcher::AddPatternsFromMatcher(const PathMatcher& other) {
  // Without this test the loop would put entries into the very table it is walking.
  if (&other == this) return 0;
  auto iterator = other.patterns_.MakeIterator(kHashtableIteratorNoRegister);
  const String* key = nullptr;
  PathPatternEntry* entry = nullptr;
  while (iterator.GetNextKeyAndValue(key, entry) == 0) {
    if (PutEntry(*key, *entry) != 0) return -1;
  }
  return 0;
}

// The text is compared as stored, without normalising: a pattern added as "/a/b" through the
// prefix overload is kept as "a/b" and has to be removed under that text.
int32_t PathMatcher::RemovePathPattern(const String& pattern) {
  PathPatternEntry removed;
  if (patterns_.RemoveEntry(pattern, &removed) != 0) return -1;
  if (removed.filter) --filterCount_;
  return 0;
}

void PathMatcher::RemoveAllPatterns() {
  patterns_.Clear();
  // The table is emptied without going through the per-entry bookkeeping, so the count is reset by
  // hand.
  filterCount_ = 0;
}

// The entries are alternatives: the first one whose clauses and filter both accept ends the
// search. With no patterns the answer is false.
bool PathMatcher::TestPath(const char* path, const Message* payload, const DataNode* node) const {
  if (path == nullptr) return false;
  // Counted once for all entries, so a pattern of another length is dismissed before its matchers
  // run.
  const uint32_t clauseCount = CountPathClauses(path);
  auto iterator = patterns_.MakeIterator(kHashtableIteratorNoRegister);
  for (const PathPatternEntry* entry = iterator.NextValue(); entry != nullptr;
       entry = iterator.NextValue()) {
    const StringMatcherQueue* matchers = entry->clauseMatchers.GetItem();
    if (matchers == nullptr || matchers->GetNumItems() != clauseCount) continue;
    const char* piece = path[0] == '/' ? path + 1 : path;
    bool accepted = true;
    for (uint32_t i = 0; i < clauseCount; ++i) {
      while (*piece == '/') ++piece;  // separators in a row yield no empty piece
      if (*piece == '\0') {
        accepted = false;
        break;
      }
      const char* slash = strchr(piece, '/');
      const uint32_t length = slash != nullptr ? uint32_t(slash - piece) : uint32_t(strlen(piece));
      const StringMatcherRef& matcher = (*matchers)[i];
      // The length is passed because the piece is not zero-terminated; the rest of the path
      // follows it.
      if (matcher && !matcher->MatchesText(piece, length)) {
        accepted = false;
        break;
      }
      // Leaves piece on the separator or on the final zero, both of which the start of the next
      // round handles.
      piece += length;
    }
    if (!accepted) continue;
    // Without a payload the path alone decides, even for an entry with a filter. A filter that
    // says no just moves the search on to the next entry.
    if (!entry->filter || payload == nullptr || entry->filter->TestMessage(*payload, node)) {
      return true;
    }
  }
  return false;
}

uint32_t CountPathClauses(const char* path) {
  if (path == nullptr) return 0;
  const char* p = path[0] == '/' ? path + 1 : path;
  uint32_t count = 0;
  while (true) {
    // Tests whether anything is left, not whether the piece has text. For "a/b/" it counts at
    // "a/b/" and "b/" but not at the final empty string, giving 2.
    if (*p != '\0') ++count;
    const char* slash = strchr(p, '/');
    if (slash == nullptr) return count;
    p = slash + 1;
  }
}

// For "/a/b", n = 1 gives "a/b", n = 2 gives "b" and n = 3 gives null. For "a/b", n = 1 already
// gives "b".
const char* SkipPathClauses(uint32_t n, const char* path) {
  if (path == nullptr) return nullptr;
  const char* p = path;
  for (uint32_t i = 0; i < n; ++i) {
    const char* slash = strchr(p, '/');
    if (slash == nullptr) return nullptr;
    p = slash + 1;
  }
  return p;
}

String PathClauseString(uint32_t n, const char* path) {
  const char* clause = SkipPathClauses(n, path);
  if (clause == nullptr) return String();
  // For "/a/b" and n = 1 the text is "a/b" and the result "a". With n = 0 the slash comes first
  // and the result is empty.
  const char* slash = strchr(clause, '/');
  return String(clause, slash != nullptr ? uint32_t(slash - clause) : String::kUnlimited);
}

int32_t NormalizeNodePath(String& path, const char* prefix) {
  if (path.Length() == 0) return 0;
  // One slash is removed, so "//a" becomes "/a". The prefix is not applied to absolute paths.
  if (path.Cstr()[0] == '/') return path.AssignSubstring(path, 1);
  if (prefix == nullptr || prefix[0] == '\0') return 0;
  // Built aside and swapped in at the end, so that a failed append leaves the caller's path
  // intact.
  String result;
  if (result.AssignChars(prefix) != 0 || result.AppendChar('/') != 0 ||
      result.AppendString(path) != 0) {
    return -1;
  }
  path.SwapContents(result);
  return 0;
}

}  // namespace msgkit
