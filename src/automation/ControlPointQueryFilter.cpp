// ControlPointQueryFilter.cpp — archive, text form and node verdicts of the control-point query filter.
#include "automation/ControlPointQueryFilter.h"

#include "db/MixerParameterSubcueData.h"
#include "db/OrvDBObject.h"
#include "msgkit/reflector/DataNode.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/StringTokenizer.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <charconv>
#include <cstdio>

namespace msgkit {

namespace {

constexpr const char* kCueIdField = "ce_cueid";
constexpr const char* kSubcueIdField = "se_scid";
constexpr const char* kSubcueDataNodeName = "scd";
constexpr const char* kProjectNodeName = "default";

// A cue-list entry leads to a cue (1), the cue to its subcue entries (2). Anything
// deeper is a damaged tree, such as a cue whose children list the cue again.
constexpr uint32_t kMaxLinkDepth = 2;

const String& CuesFolder() {
  static const String name("cues");
  return name;
}
const String& SubcuesFolder() {
  static const String name("subcues");
  return name;
}
const String& SubcueDataName() {
  static const String name(kSubcueDataNodeName);
  return name;
}

// The child of `folder` named by `id` in decimal; null when absent.
const DataNode* ChildById(const DataNode* folder, int32_t id) {
  if (folder == nullptr) return nullptr;
  char name[16];
  const int length = std::snprintf(name, sizeof(name), "%li", static_cast<long>(id));
  if (length <= 0) return nullptr;
  return folder->FindChild(name, uint32_t(length));
}

// A node name that is a whole non-negative decimal int32; -1 otherwise, so a stray
// name never shares the cache entry of a real subcue.
int32_t SubcueIdFromName(const String& name) {
  int32_t id = -1;
  const char* begin = name.Cstr();
  const char* end = begin + name.Length();
  const auto [stop, error] = std::from_chars(begin, end, id);
  if (error != std::errc() || stop != end || begin == end) return -1;
  return id;
}

// An empty pattern component stands for every value; otherwise some range of the one
// must overlap some range of the other. The none marker overlaps nothing, and a range
// that ends before it starts holds no value.
bool ComponentMatches(const IndexRangeSet& pattern, const IndexRangeSet& entry) {
  if (pattern.IsEmpty()) return true;
  const Queue<IndexRange>& mine = pattern.GetRanges();
  const Queue<IndexRange>& theirs = entry.GetRanges();
  for (uint32_t a = 0; a < mine.GetNumItems(); ++a) {
    if (mine[a].GetLast() < mine[a].GetFirst()) continue;
    for (uint32_t b = 0; b < theirs.GetNumItems(); ++b) {
      if (theirs[b].GetLast() < theirs[b].GetFirst()) continue;
      if (mine[a].Overlaps(theirs[b])) return true;
    }
  }
  return false;
}

// Pattern components [0, k) against entry components starting at `start`.
bool RunMatches(const Queue<IndexRangeSet>& f, const Queue<IndexRangeSet>& d, uint32_t start) {
  for (uint32_t i = 0; i < f.GetNumItems(); ++i) {
    if (!ComponentMatches(f[i], d[start + i])) return false;
  }
  return true;
}

}  // namespace

int32_t ControlPointQueryFilter::StoreIntoMessage(Message& archive) const {
  if (QueryFilter::StoreIntoMessage(archive) != 0) return -1;
  if (mode_ != kControlPointMatchContaining && archive.AppendInt32(kControlPointQueryModeField, mode_) != 0) {
    return -1;
  }
  for (uint32_t i = 0; i < patterns_.GetNumItems(); ++i) {
    if (archive.AppendFlattened(kControlPointQueryPatternsField, patterns_[i]) != 0) return -1;
  }
  return 0;
}

int32_t ControlPointQueryFilter::LoadFromMessage(const Message& archive) {
  if (QueryFilter::LoadFromMessage(archive) != 0) return -1;
  int32_t mode = kControlPointMatchContaining;
  (void)archive.ReadInt32(kControlPointQueryModeField, 0, mode);  // absent: containing
  mode_ = mode;
  patterns_.RemoveAllItems();
  for (uint32_t i = 0;; ++i) {
    IndexedBlockAddressSet pattern;
    if (archive.ReadFlatObject(kControlPointQueryPatternsField, i, pattern) != 0) break;
    if (patterns_.AppendItem(pattern) != 0) break;  // logged by the queue; keep what fitted
  }
  return 0;
}

bool ControlPointQueryFilter::TestMessage(const Message& payload, const DataNode* node) const {
  return TestNode(payload, node, 0);
}

bool ControlPointQueryFilter::TestNode(const Message& payload, const DataNode* node, uint32_t depth) const {
  if (node == nullptr) return false;
  switch (payload.what) {
    case kOrvCueEntryTypeCode: {
      int32_t cueId = -1;
      if (payload.ReadInt32(kCueIdField, 0, cueId) != 0 || cueId < 0 || depth >= kMaxLinkDepth) return false;
      const DataNode* cue = ChildById(FindDefaultProjectNode(node, CuesFolder()), cueId);
      if (cue == nullptr || !cue->GetPayload()) return false;
      return TestNode(*cue->GetPayload(), cue, depth + 1);
    }
    case kOrvCueTypeCode: {
      if (depth >= kMaxLinkDepth) return false;
      DataNode::ChildTable::Iterator it = node->GetChildIterator();
      for (DataNodeRef* child = it.NextValue(); child != nullptr; child = it.NextValue()) {
        if (*child && (*child)->GetPayload() && TestNode(*(*child)->GetPayload(), child->GetItem(), depth + 1)) {
          return true;
        }
      }
      return false;
    }
    case kOrvSubcueHeaderTypeCode: return TestSubcueHeader(node);
    case kOrvSubcueEntryTypeCode: return TestSubcueEntry(payload, node);
    default: return false;
  }
}

bool ControlPointQueryFilter::TestSubcueHeader(const DataNode* node) const {
  const int32_t id = SubcueIdFromName(node->GetNodeName());
  if (id < 0) return false;
  bool cached = false;
  if (matchCache_.ReadValue(id, cached) == 0) return cached;
  const DataNode* data = node->FindChild(SubcueDataName());
  if (data == nullptr) return false;  // not cached: the data may still arrive
  return RememberMatch(id, data->GetPayload());
}

bool ControlPointQueryFilter::TestSubcueEntry(const Message& payload, const DataNode* node) const {
  int32_t id = -1;
  if (payload.ReadInt32(kSubcueIdField, 0, id) != 0 || id < 0) return false;
  bool cached = false;
  if (matchCache_.ReadValue(id, cached) == 0) return cached;
  const DataNode* subcue = ChildById(FindDefaultProjectNode(node, SubcuesFolder()), id);
  if (subcue == nullptr) return false;
  const DataNode* data = subcue->FindChild(SubcueDataName());
  if (data == nullptr) return false;
  return RememberMatch(id, data->GetPayload());
}

bool ControlPointQueryFilter::RememberMatch(int32_t subcueId, const MessageRef& data) const {
  const bool verdict = ComputeMatch(data);
  // Out of memory only costs the next test a recomputation; the table has logged it.
  (void)matchCache_.PutValue(subcueId, verdict);
  return verdict;
}

bool ControlPointQueryFilter::ComputeMatch(const MessageRef& data) const {
  if (!data) return false;
  if (data->what != 0 && data->what != kMixerParameterSubcueDataTypeCode) return false;
  const MessageRef plain = DecompressMessage(data);
  if (!plain) return false;
  MixerParameterSubcueData settings;
  if (settings.SetFromMessage(*plain) != 0) return false;
  const MixerParameterEntryQueue& entries = settings.GetEntries();
  for (uint32_t e = 0; e < entries.GetNumItems(); ++e) {
    if (!entries[e]) continue;
    IndexedBlockAddressSet canonical;
    if (entries[e]->GetAddresses().GetCanonicalOrder(canonical) != 0) continue;  // out of memory: no verdict
    for (uint32_t p = 0; p < patterns_.GetNumItems(); ++p) {
      if (PatternMatches(patterns_[p], canonical)) return true;
    }
  }
  return false;
}

bool ControlPointQueryFilter::PatternMatches(const IndexedBlockAddressSet& pattern,
                                             const IndexedBlockAddressSet& entry) const {
  const Queue<IndexRangeSet>& f = pattern.GetComponents();
  const Queue<IndexRangeSet>& d = entry.GetComponents();
  const uint32_t k = f.GetNumItems();
  const uint32_t j = d.GetNumItems();
  if (j < k) return false;
  if (k == 0) return mode_ != kControlPointMatchEqualTo || j == 0;
  switch (mode_) {
    case kControlPointMatchEqualTo: return j == k && RunMatches(f, d, 0);
    case kControlPointMatchStartingWith: return RunMatches(f, d, 0);
    case kControlPointMatchEndingWith: return RunMatches(f, d, j - k);
    default:
      // Every start position is tried: "Input 5 Aux 5 Level" contains "5 Level" even
      // though its first 5 is followed by Aux.
      for (uint32_t start = 0; start + k <= j; ++start) {
        if (RunMatches(f, d, start)) return true;
      }
      return false;
  }
}

ControlPointQueryFilterRef ParseControlPointQueryFilter(const String& text, int32_t mode) {
  ControlPointQueryFilter* created = NewObject<ControlPointQueryFilter>(mode);
  if (created == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return ControlPointQueryFilterRef();
  }
  ControlPointQueryFilterRef filter(created);
  const String trimmed = text.TrimmedCopy();
  StringTokenizer tokenizer(trimmed.Cstr(), ";");
  for (const char* token = tokenizer.GetNextToken(); token != nullptr; token = tokenizer.GetNextToken()) {
    const String patternText = String(token).TrimmedCopy();
    if (patternText.Length() == 0) continue;
    IndexedBlockAddressSet pattern;
    if (pattern.SetFromString(patternText, true) != 0) continue;
    if (pattern.FoldAdjacentIndexComponents(false) != 0) continue;
    pattern.MergeOverlappingRanges();
    if (filter->AddPattern(pattern) != 0) continue;  // logged by the queue
  }
  return filter;
}

const DataNode* FindDefaultProjectNode(const DataNode* node, const String& folderName) {
  for (const DataNode* at = node; at != nullptr; at = at->GetParent()) {
    if (at->GetNodeName() == kProjectNodeName) return at->FindChild(folderName);
  }
  return nullptr;
}

}  // namespace msgkit
