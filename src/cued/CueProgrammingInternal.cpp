// CueProgrammingInternal.cpp — helpers shared by the capture, programming-request and subcue-sharing files of the project session.
#include "cued/CueProgrammingInternal.h"

#include "db/MixerParameterSubcueData.h"
#include "db/ReelixDeckData.h"
#include "db/SyncMapData.h"
#include "db/SysexSubcueData.h"
#include "msgkit/reflector/NodePathMatcher.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace msgkit::cueprog {

String IdText(int64_t id) {
  char text[24];
  snprintf(text, sizeof(text), "%lli", static_cast<long long>(id));
  return String(text);
}

int32_t NodeId(const DataNode& node) {
  const char* name = node.GetNodeName().Cstr();
  char* end = nullptr;
  const long id = strtol(name, &end, 10);
  return (end != name && *end == '\0' && id >= 0 && id < 0x7FFFFFFF) ? static_cast<int32_t>(id) : -1;
}

void SelectNodes(StorageReflectSession& session, const Message& command, Queue<DataNodeRef>& out) {
  NodePathMatcher matcher;
  (void)matcher.AddPatternsFromMessage(kFieldKeys, kFieldFilters, command, nullptr);  // refused ones left out
  if (!session.GetSessionNode()) return;
  (void)matcher.VisitMatchingNodes(
      [](StorageReflectSession&, DataNode& node, void* userData) -> int32_t {
        (void)static_cast<Queue<DataNodeRef>*>(userData)->AppendItem(DataNodeRef(&node));
        return static_cast<int32_t>(node.GetDepth());
      },
      session, *session.GetSessionNode(), true, &out);
}

bool ReadSubcueHeader(const DataNode* node, OrvSubcueHeader& out) {
  return node != nullptr && node->GetPayload() && out.SetFromMessage(*node->GetPayload()) == 0;
}

int32_t SubcueTypeOfData(uint32_t what) {
  if (what == 0 || what == kMixerParameterSubcueDataTypeCode) return kSubcueTypeMixerSettings;
  if (what == 1 || what == kSysexSubcueDataTypeCode) return kSubcueTypeExternals;
  if (what == 2 || what == kSyncMapDataTypeCode) return kSubcueTypeSyncMap;
  if (what == 3 || what == kReelixDeckDataTypeCode) return kSubcueTypePlaybackDeck;
  return -1;
}

bool IsInstanceField(const String& name, bool topLevel) {
  if (name == "sss_iuh") return true;
  return topLevel && (name == "o_cdate" || name == "o_uc" || name == "o_per" || name == "sth_dow" || name == "__as" ||
                      name == "__wf");
}

void StripInstanceFields(Message& msg, bool topLevel, uint32_t depth) {
  Queue<String> names;
  MessageFieldIterator it = msg.IterateFieldNames();
  const String* name;
  while ((name = it.NextName()) != nullptr) (void)names.AppendItem(*name);
  for (uint32_t i = 0; i < names.GetNumItems(); ++i) {
    if (IsInstanceField(names[i], topLevel)) {
      (void)msg.DeleteField(names[i]);
      continue;
    }
    if (depth == 0 || !msg.HasField(names[i], kMessageTypeCode)) continue;
    MessageRef sub;
    for (uint32_t v = 0; msg.ReadMessage(names[i], v, sub) == 0; ++v) {
      if (!sub) continue;
      MessageRef copy = ObtainMessageCopyFromPool(*sub);
      if (!copy) continue;
      StripInstanceFields(*copy, false, depth - 1);
      (void)msg.OverwriteMessage(false, names[i], v, copy);
    }
  }
}

namespace {

// Subcue data nests no deeper than a batch.
constexpr uint32_t kSubcueDataDepth = 64;

// The flattened bytes of the data once inflated and without its instance fields: the
// upload to the frame engine simulator adds "__wf" and "__as" to the stored data, and
// equal captures must still meet. Empty (false) when it does not inflate.
bool InflatedBytes(const MessageRef& data, std::unique_ptr<uint8_t[]>& bytes, uint32_t& size) {
  if (!data) return false;
  MessageRef plain = data->HasField(kZlibFieldName) ? DecompressMessage(data) : data;
  if (!plain) return false;
  if (plain.GetItem() == data.GetItem()) plain = ObtainMessageCopyFromPool(*data);  // stripped below, not in place
  if (!plain) return false;
  StripInstanceFields(*plain, true, kSubcueDataDepth);
  size = plain->FlattenedSize();
  bytes.reset(NewArray<uint8_t>(size > 0 ? size : 1));
  if (!bytes) return false;  // logged by the allocator
  plain->Flatten(bytes.get());
  return true;
}

}  // namespace

bool DigestSubcueData(const MessageRef& data, uint64_t& out) {
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size = 0;
  if (!InflatedBytes(data, bytes, size)) return false;
  // FNV-1a: a digest only picks candidates; equal data is still confirmed byte by byte.
  uint64_t hash = 14695981039346656037ull;
  for (uint32_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  out = hash;
  return true;
}

bool SameSubcueData(const MessageRef& a, const MessageRef& b) {
  std::unique_ptr<uint8_t[]> left;
  std::unique_ptr<uint8_t[]> right;
  uint32_t leftSize = 0;
  uint32_t rightSize = 0;
  if (!InflatedBytes(a, left, leftSize) || !InflatedBytes(b, right, rightSize)) return false;
  return leftSize == rightSize && memcmp(left.get(), right.get(), leftSize) == 0;
}

void SubcueSelection::AddCue(int32_t cue) {
  if (cue >= 0 && cues.LastIndexOfItem(cue) < 0) (void)cues.AppendItem(cue);
}

void SubcueSelection::AddSubcue(int32_t subcue) {
  if (subcue >= 0 && !subcueSet.ContainsKey(subcue) && subcueSet.PutValue(subcue, true) == 0) {
    (void)subcues.AppendItem(subcue);
  }
}

void SubcueSelection::AddUse(int32_t cue, int32_t entry, int32_t subcue) {
  // Entry numbers and cue ids both stay below 16383, so a pair is one key.
  if (cue < 0 || entry < 0 || subcue < 0) return;
  const uint32_t key = (static_cast<uint32_t>(cue) << 16) | (static_cast<uint32_t>(entry) & 0xFFFFu);
  if (cue > 0xFFFF || useKeys.ContainsKey(key) || useKeys.PutValue(key, true) != 0) return;
  (void)uses.AppendItem(SubcueUse{cue, entry, subcue});
}

namespace {

bool IsFolderObject(const DataNode& node, const String& projectPath, const char* folder) {
  const DataNode* parent = node.GetParent();
  if (parent == nullptr || !(parent->GetNodeName() == folder) || parent->GetParent() == nullptr) return false;
  String path;
  return parent->GetParent()->BuildNodePath(path, 3) == 0 && path == projectPath;
}

int32_t EntryNumber(const DataNode& entry) { return NodeId(entry); }

void AddCueEntries(const DataNode& cue, int32_t cueId, const Hashtable<int32_t, bool>* onlySubcues,
                   SubcueSelection& out) {
  DataNode::ChildTable::Iterator it = cue.GetChildIterator();
  DataNodeRef* child;
  while ((child = it.NextValue()) != nullptr) {
    int32_t subcue = -1;
    if (!(*child)->GetPayload() || (*child)->GetPayload()->ReadInt32(kEntrySubcueField, 0, subcue) != 0) continue;
    if (onlySubcues != nullptr && !onlySubcues->ContainsKey(subcue)) continue;
    out.AddUse(cueId, EntryNumber(**child), subcue);
  }
}

}  // namespace

void CollectSelection(StorageReflectSession& session, const Message& command, const String& projectPath,
                      SubcueSelection& out) {
  Queue<DataNodeRef> nodes;
  SelectNodes(session, command, nodes);
  for (uint32_t i = 0; i < nodes.GetNumItems(); ++i) {
    const DataNode& node = *nodes[i];
    if (IsFolderObject(node, projectPath, "subcues")) {
      out.AddSubcue(NodeId(node));
      continue;
    }
    if (IsFolderObject(node, projectPath, "cues")) {
      out.AddCue(NodeId(node));
      continue;
    }
    const DataNode* object = node.GetParent();
    if (object == nullptr || !node.GetPayload()) continue;
    int32_t reference = -1;
    if (node.GetPayload()->ReadInt32(kEntrySubcueField, 0, reference) == 0 && reference >= 0) {
      out.AddUse(NodeId(*object), EntryNumber(node), reference);
    } else if (node.GetPayload()->ReadInt32(kCueListCueField, 0, reference) == 0 && reference >= 0) {
      out.AddCue(reference);
    }
  }
}

void ExpandSelection(StorageReflectSession& session, const String& projectPath, bool subcueUses,
                     SubcueSelection& selection) {
  const DataNode* cues = session.FindNodeByPath(projectPath + "/cues");
  if (cues == nullptr) return;
  for (uint32_t i = 0; i < selection.cues.GetNumItems(); ++i) {
    const DataNode* cue = cues->FindChild(IdText(selection.cues[i]));
    if (cue != nullptr) AddCueEntries(*cue, selection.cues[i], nullptr, selection);
  }
  if (!subcueUses || selection.subcues.IsEmpty()) return;
  DataNode::ChildTable::Iterator it = cues->GetChildIterator();
  DataNodeRef* cue;
  while ((cue = it.NextValue()) != nullptr) AddCueEntries(**cue, NodeId(**cue), &selection.subcueSet, selection);
}

}  // namespace msgkit::cueprog
