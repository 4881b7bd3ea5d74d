// ControlPointQueryFilter.h — a node filter that passes cues and subcues whose mixer settings touch given control points.
#pragma once

#include "controlpoints/IndexedBlockAddressSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/regex/QueryFilter.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

class DataNode;

constexpr uint32_t kControlPointQueryFilterCode = MakeTypeCode("qsv4");

/// How a pattern is compared with the components of an entry's address pattern. Stored
/// and sent as int32 ("cpq_op"); any other value compares as containing.
constexpr int32_t kControlPointMatchContaining = 0;
constexpr int32_t kControlPointMatchEqualTo = 1;
constexpr int32_t kControlPointMatchStartingWith = 2;
constexpr int32_t kControlPointMatchEndingWith = 3;

/// Archive fields.
constexpr const char* kControlPointQueryModeField = "cpq_op";
constexpr const char* kControlPointQueryPatternsField = "cpq_s";

/// Passes the project nodes that use certain control points: cue-list entries, cues,
/// subcue headers and subcue entries, judged by the mixer-settings data ("scd") of the
/// subcues involved against the filter's address patterns. Each subcue id is judged
/// once per filter object and the verdict kept for the object's life, so a changed
/// subcue is judged anew only by a new filter. The cache makes TestMessage change the
/// object: test one filter from one thread at a time (the server loop that owns the
/// subscription). A node that lacks what it needs simply does not pass; nothing is logged.
class ControlPointQueryFilter : public QueryFilter {
 public:
  explicit ControlPointQueryFilter(int32_t mode = kControlPointMatchContaining) : mode_(mode) {}

  /// What-code "qsv4", "cpq_op" unless the mode is 0, one "csi5" value of "cpq_s" per
  /// pattern; -1 when a field cannot be added.
  [[nodiscard]] int32_t StoreIntoMessage(Message& archive) const override;
  /// -1 for another what-code. Otherwise the mode (0 without "cpq_op") and the patterns
  /// from "cpq_s" up to the first value that is missing or does not read; 0.
  [[nodiscard]] int32_t LoadFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kControlPointQueryFilterCode; }
  /// The verdict for a "dboc", "dbod", "dboe" or "dbof" node; false for every other
  /// what-code and for a null node.
  [[nodiscard]] bool TestMessage(const Message& payload, const DataNode* node) const override;

  /// Judges `data` (a subcue's "scd" message), caches the verdict under `subcueId`
  /// (replacing an older one) and returns it.
  bool RememberMatch(int32_t subcueId, const MessageRef& data) const;
  /// True when some entry of the mixer-settings data matches some pattern. False for
  /// other subcue kinds (what-code neither 0 nor "dbon") and for data that does not
  /// decompress.
  [[nodiscard]] bool ComputeMatch(const MessageRef& data) const;
  /// True when `pattern` matches the entry pattern whose canonical components are `entry`.
  [[nodiscard]] bool PatternMatches(const IndexedBlockAddressSet& pattern, const IndexedBlockAddressSet& entry) const;

  /// Appends a pattern as given; -1 on out of memory.
  [[nodiscard]] int32_t AddPattern(const IndexedBlockAddressSet& pattern) { return patterns_.AppendItem(pattern); }
  [[nodiscard]] const Queue<IndexedBlockAddressSet>& GetPatterns() const { return patterns_; }
  [[nodiscard]] int32_t GetMatchMode() const { return mode_; }
  /// The cached verdict for a subcue: 0 and `out`, or -1 when it was never judged.
  [[nodiscard]] int32_t GetCachedMatch(int32_t subcueId, bool& out) const {
    return matchCache_.ReadValue(subcueId, out);
  }
  [[nodiscard]] uint32_t GetNumCachedMatches() const { return matchCache_.GetNumItems(); }

 private:
  /// TestMessage with the number of links (cue-list entry to cue, cue to its entries)
  /// already followed, so a cue that lists itself cannot recurse without end.
  [[nodiscard]] bool TestNode(const Message& payload, const DataNode* node, uint32_t depth) const;
  [[nodiscard]] bool TestSubcueEntry(const Message& payload, const DataNode* node) const;
  [[nodiscard]] bool TestSubcueHeader(const DataNode* node) const;

  int32_t mode_;
  mutable Hashtable<int32_t, bool> matchCache_;  // subcue id -> verdict; never emptied
  Queue<IndexedBlockAddressSet> patterns_;
};

using ControlPointQueryFilterRef = Ref<ControlPointQueryFilter>;

/// A new filter of `mode` holding the patterns of `text`: patterns separated by ';', each
/// the blank-separated components of an address pattern in its one-based text form
/// ("Input 5 Level;Output *"). Each pattern's neighbouring index components are folded
/// and its ranges merged. Tokens that hold only blanks are skipped (they would otherwise
/// become patterns without components, which match everything). Null on out of memory
/// (logged).
[[nodiscard]] ControlPointQueryFilterRef ParseControlPointQueryFilter(const String& text, int32_t mode);

/// The child named `folderName` of the nearest node named "default" at or above `node`
/// (the project node); null when there is no such ancestor or child.
[[nodiscard]] const DataNode* FindDefaultProjectNode(const DataNode* node, const String& folderName);

}  // namespace msgkit
