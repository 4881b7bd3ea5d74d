// CueProjectSessionSubcueIndex.cpp — indexes of the subcue folder (data digests, names, the lowest free id) that spare captures a walk over every subcue.
#include "cued/CueProjectSession.h"

#include "cued/CueProgrammingInternal.h"
#include "cued/CueProjectPaths.h"
#include "msgkit/reflector/NodePathMatcher.h"
#include "msgkit/regex/StringMatcher.h"

#include <cstdio>
#include <cstdlib>

namespace msgkit {

namespace {

// The first position of `sorted` whose text does not sort before `text`.
uint32_t LowerBound(const Queue<String>& sorted, const String& text) {
  uint32_t low = 0;
  uint32_t high = sorted.GetNumItems();
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (sorted[middle] < text) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// The id of a child name of the subcue folder, plain or "I"-prefixed; -1 for other names.
int32_t ChildNumber(const String& name) {
  const char* text = name.Cstr();
  if (*text == 'I') ++text;
  char* end = nullptr;
  const long id = strtol(text, &end, 10);
  return (end != text && *end == '\0' && id >= 0 && id < static_cast<long>(kCueProjectIdCount)) ? static_cast<int32_t>(id)
                                                                                                : -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Data digests

void CueProjectSession::IndexSubcueData(const DataNode& node, bool isBeingRemoved) {
  const DataNode* subcue = node.GetParent();
  const int32_t id = subcue != nullptr ? cueprog::NodeId(*subcue) : -1;
  if (id < 0) return;
  uint64_t old = 0;
  if (subcueDataDigests_.ReadValue(id, old) == 0) {
    Queue<int32_t>* ids = subcuesByDigest_.GetValuePointer(old);
    if (ids != nullptr) {
      const int32_t at = ids->LastIndexOfItem(id);
      if (at >= 0) (void)ids->RemoveItemAt(static_cast<uint32_t>(at));
      if (ids->IsEmpty()) (void)subcuesByDigest_.RemoveEntry(old);
    }
    (void)subcueDataDigests_.RemoveEntry(id);
  }
  uint64_t digest = 0;
  if (isBeingRemoved || !cueprog::DigestSubcueData(node.GetPayload(), digest)) return;
  Queue<int32_t>* ids = subcuesByDigest_.GetOrPut(digest);
  // Out of memory leaves the subcue out of the index: it is then only never reused.
  if (ids == nullptr || ids->AppendItem(id) != 0) return;
  (void)subcueDataDigests_.PutValue(id, digest);
}

void CueProjectSession::RebuildSubcueIndexes() {
  subcueDataDigests_.Clear();
  subcuesByDigest_.Clear();
  subcueNames_.Clear();
  sortedSubcueNames_.RemoveAllItems();
  lowestFreeSubcueId_ = 0;
  const DataNode* subcues = FindNodeByPath(String("svproj/") + projectName_ + "/subcues");
  if (subcues == nullptr) return;
  DataNode::ChildTable::Iterator it = subcues->GetChildIterator();
  for (DataNodeRef* child = it.NextValue(); child != nullptr; child = it.NextValue()) {
    if (!*child) continue;
    IndexSubcueObject(**child, false);
    const DataNode* data = (*child)->FindChild(String(cueprog::kSubcueDataName));
    if (data != nullptr) IndexSubcueData(*data, false);
  }
}

int32_t CueProjectSession::FindSubcueWithData(const String& dataPattern, const MessageRef& data,
                                              const String& typeText) {
  const String folderPath = String("svproj/") + projectName_ + "/subcues/";
  const String suffix = String("/") + cueprog::kSubcueDataName;
  const DataNode* subcues = FindNodeByPath(folderPath.GetRange(0, folderPath.Length() - 1));
  uint64_t digest = 0;
  if (subcues == nullptr || !data || !cueprog::DigestSubcueData(data, digest)) return -1;
  if (!dataPattern.StartsWith(folderPath) || !dataPattern.EndsWith(suffix)) return -1;
  const String clause =
      dataPattern.GetRange(folderPath.Length(), dataPattern.Length() - suffix.Length());
  if (clause.IndexOfChar('/') >= 0) return -1;
  // Only the subcues whose data has the same digest are looked at: neither every subcue
  // nor its data is visited.
  StringMatcher matcher;
  if (!(clause == "*") && matcher.CompilePattern(clause, true) != 0) return -1;
  const Queue<int32_t>* candidates = subcuesByDigest_.GetValuePointer(digest);
  for (uint32_t i = 0; candidates != nullptr && i < candidates->GetNumItems(); ++i) {
    const String idText = cueprog::IdText((*candidates)[i]);
    if (!(clause == "*") && !matcher.MatchesText(idText.Cstr())) continue;
    const DataNode* subcue = subcues->FindChild(idText);
    const DataNode* stored = subcue != nullptr ? subcue->FindChild(String(cueprog::kSubcueDataName)) : nullptr;
    if (stored == nullptr) continue;
    String storedType;
    if (subcue->GetPayload() && subcue->GetPayload()->ReadString("sc_tstr", 0, storedType) == 0 &&
        !(storedType == typeText)) {
      continue;
    }
    if (AreSubcueDataIdentical(stored->GetPayload(), data) || cueprog::SameSubcueData(stored->GetPayload(), data)) {
      return (*candidates)[i];
    }
  }
  return -1;
}

// ---------------------------------------------------------------------------------------
// Names and free ids

void CueProjectSession::IndexSubcueObject(const DataNode& node, bool isBeingRemoved) {
  const String& key = node.GetNodeName();
  String name;
  const bool named = !isBeingRemoved && node.GetPayload() &&
                     node.GetPayload()->ReadString(cueprog::kObjectNameField, 0, name) == 0;
  String old;
  const bool known = subcueNames_.ReadValue(key, old) == 0;
  // Use counts and stamps rewrite the payload often; the name seldom changes with them.
  if (known && named && old == name) return;
  if (known) {
    const uint32_t at = LowerBound(sortedSubcueNames_, old);
    if (at < sortedSubcueNames_.GetNumItems() && sortedSubcueNames_[at] == old) {
      (void)sortedSubcueNames_.RemoveItemAt(at);
    }
    (void)subcueNames_.RemoveEntry(key);
  }
  if (isBeingRemoved) {
    const int32_t id = ChildNumber(key);
    if (id >= 0 && static_cast<uint32_t>(id) < lowestFreeSubcueId_) lowestFreeSubcueId_ = static_cast<uint32_t>(id);
    return;
  }
  if (!named) return;
  // Out of memory leaves the name out: a later name may then repeat it, never worse.
  if (sortedSubcueNames_.PutItemAt(LowerBound(sortedSubcueNames_, name), name) != 0) return;
  if (subcueNames_.PutValue(key, name) != 0) {
    const uint32_t at = LowerBound(sortedSubcueNames_, name);
    (void)sortedSubcueNames_.RemoveItemAt(at);
  }
}

String CueProjectSession::NextNumberedSubcueName(const String& base) const {
  bool any = false;
  uint64_t highest = 0;
  // Every name that starts with `base` sorts at or after it, before any that does not.
  for (uint32_t i = LowerBound(sortedSubcueNames_, base);
       i < sortedSubcueNames_.GetNumItems() && sortedSubcueNames_[i].StartsWith(base); ++i) {
    const uint64_t number = TrailingNumberOf(sortedSubcueNames_[i], 1);
    if (!any || number > highest) highest = number;
    any = true;
  }
  if (!any) return base;
  char number[24];
  snprintf(number, sizeof(number), " %llu", static_cast<unsigned long long>(highest + 1));
  return base + number;
}

String CueProjectSession::UniqueSubcueName(const String& name) const {
  String stem;
  uint64_t next = 0;
  FirstUniqueNameCandidate(name, stem, next);
  char number[24];
  for (uint32_t tries = 0; tries <= kCueProjectIdCount; ++tries, ++next) {
    snprintf(number, sizeof(number), "%llu", static_cast<unsigned long long>(next));
    const String candidate = stem + number;
    const uint32_t at = LowerBound(sortedSubcueNames_, candidate);
    const bool taken = at < sortedSubcueNames_.GetNumItems() && sortedSubcueNames_[at] == candidate;
    if (!taken || tries == kCueProjectIdCount) return candidate;
  }
  return name;  // not reached: the loop returns at its last try
}

int32_t CueProjectSession::NextFreeSubcueId() {
  const DataNode* folder = FindNodeByPath(String("svproj/") + projectName_ + "/subcues");
  // FindFreeChildID starts at the folder's counter: only from 0 is the lowest free id its answer.
  if (folder == nullptr || folder->GetIndexNameCounter() % kCueProjectIdCount != 0) return -1;
  char plain[16];
  char indexed[16];
  for (uint32_t id = lowestFreeSubcueId_; id < kCueProjectIdCount; ++id) {
    snprintf(plain, sizeof(plain), "%lu", static_cast<unsigned long>(id));
    snprintf(indexed, sizeof(indexed), "I%lu", static_cast<unsigned long>(id));
    if (folder->ContainsChild(String(plain)) || folder->ContainsChild(String(indexed))) continue;
    lowestFreeSubcueId_ = id;
    return static_cast<int32_t>(id);
  }
  return -1;
}

}  // namespace msgkit
