// CueProjectSessionEditing.cpp — the node editing commands of the project session and node duplication.
#include "cued/CueProjectSession.h"

#include "cued/CueProjectPaths.h"
#include "msgkit/message/ReferenceDataArrays.h"
#include "msgkit/reflector/NodePathMatcher.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/ShortCopy.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace msgkit {

namespace {

constexpr const char* kFieldCowKey = "cowkey";
constexpr const char* kFieldNoDirty = "nodirty";
constexpr const char* kFieldCreatedTable = "csirp";
constexpr const char* kFieldAddBefore = "addbefore";
constexpr const char* kFieldSeverity = "le_sev";
constexpr const char* kFieldName = "o_name";
constexpr const char* kFieldPermissions = "o_per";
constexpr const char* kFieldTimes = "o_cdate";
constexpr const char* kFieldEntrySubcue = "se_scid";
constexpr uint32_t kCommandInsertChildrenCode = MakeTypeCode("CueC");
// Severities 1 to 3 (critical, error, warning) light the other hosts' log indicator.
constexpr int8_t kLowestQuietSeverity = 4;

// What a duplication passes to each payload it copies.
struct CopyContext {
  CueProjectSession* session;
  bool rename;
  String siblingPattern;
  int32_t cueId;
};

MessageRef PrepareForCopy(const String& destination, const MessageRef& payload, void* userData) {
  CopyContext& context = *static_cast<CopyContext*>(userData);
  return context.session->PrepareCopiedPayload(destination, payload, context.rename, context.siblingPattern,
                                               context.cueId);
}

// The paths (from the session node) of the nodes a command's "!SnKy"/"!SnFl" select.
void CollectMatchingPaths(StorageReflectSession& session, const Message& command, Queue<String>& out) {
  NodePathMatcher matcher;
  (void)matcher.AddPatternsFromMessage(kFieldKeys, kFieldFilters, command, nullptr);  // refused ones left out
  if (!session.GetSessionNode()) return;
  (void)matcher.VisitMatchingNodes(
      [](StorageReflectSession&, DataNode& node, void* userData) -> int32_t {
        String path;
        if (node.BuildNodePath(path, 3) == 0) (void)static_cast<Queue<String>*>(userData)->AppendItem(path);
        return static_cast<int32_t>(node.GetDepth());
      },
      session, *session.GetSessionNode(), true, &out);
}

// A name that ends in "#" and digits loses that suffix ("Mix #3" gives "Mix").
String WithoutNumberSuffix(const String& name) {
  const int32_t hash = name.LastIndexOfChar('#');
  if (hash < 0 || static_cast<uint32_t>(hash) + 1 >= name.Length()) return name;
  for (uint32_t i = static_cast<uint32_t>(hash) + 1; i < name.Length(); ++i) {
    if (name.Cstr()[i] < '0' || name.Cstr()[i] > '9') return name;
  }
  return name.GetRange(0, static_cast<uint32_t>(hash)).TrimmedCopy();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// 'CueB': set payloads

void CueProjectSession::SetPayloads(const MessageRef& msg) {
  const Message& command = *msg;
  static const String cowKeyField(kFieldCowKey);
  static const String noDirtyField(kFieldNoDirty);
  String cowKey;
  const bool copyOnWrite = command.ReadString(cowKeyField, 0, cowKey) == 0;
  bool noDirty = false;
  (void)command.ReadBool(noDirtyField, 0, noDirty);
  // "svproj/<project>/..." marks the host dirty; compared in place in fixed-size steps,
  // not built per edit.
  const auto inProject = [this](const String& spec) {
    static constexpr std::string_view kRoot = "svproj/";
    const std::string_view text(spec.Cstr(), spec.Length());
    const std::string_view project(projectName_.Cstr(), projectName_.Length());
    return text.size() > kRoot.size() + project.size() && SameShortBytes(text.data(), kRoot.data(), kRoot.size()) &&
           SameShortBytes(text.data() + kRoot.size(), project.data(), project.size()) &&
           text[kRoot.size() + project.size()] == '/';
  };
  // Storing changes the tree, never the command (its children are stored, not it): the
  // fields are walked in place, each payload read from its array, with no name copied
  // or looked up again. The array is held, so a value stays alive while it is stored.
  bool dirty = false;
  for (const MessageField& field : command.Fields()) {
    if (field.type != kMessageTypeCode) continue;
    const String* name = &field.name;
    const AbstractDataArrayRef held = field.array;
    // A message field's array: its values are read in place, without a virtual call each.
    const Queue<MessageRef>& items = static_cast<const MessageDataArray&>(*held).GetItems();
    for (uint32_t v = 0; v < items.GetNumItems(); ++v) {
      const MessageRef value = items[v];
      if (copyOnWrite) CopyOnWriteSubcue(*name, cowKey);
      StoreEdit(*name, value);
      if (!noDirty && inProject(*name)) dirty = true;
    }
  }
  if (dirty) MarkHostDirty(CurrentRequester(), true);
}

void CueProjectSession::CopyOnWriteSubcue(const String& spec, const String& cowKey) {
  const String prefix = String("svproj/") + projectName_ + "/subcues/";
  if (spec.Length() <= prefix.Length() || !spec.StartsWith(prefix)) return;
  const char* digits = spec.Cstr() + prefix.Length();
  char* end = nullptr;
  const long id = strtol(digits, &end, 10);
  if (end == digits || id < 0 || id >= static_cast<long>(kCueProjectIdCount)) return;
  int32_t remaining = GetUseCount("subcues", static_cast<int32_t>(id));
  if (remaining <= 1) return;

  char idText[16];
  snprintf(idText, sizeof(idText), "%li", id);
  const String original = prefix + idText;
  uint32_t copyId = 0;
  // The copy keeps the old content and name for the entries that move to it.
  if (DuplicateNode(original, copyId, false, -1) != 0) return;
  DataNode* node = FindNodeByPath(original);
  if (node != nullptr) {
    // Unique among the subcues, so the two are told apart.
    const MessageRef renamed = PrepareCopiedPayload(String(), node->GetPayload(), true, prefix + "*", -1);
    if (renamed) (void)StoreDataNode(original, renamed, true, false, false, false, nullptr);
  }

  // Every other entry that used the subcue moves to the copy.
  Queue<DataNodeRef> entries;
  NodePathMatcher matcher;
  if (!GetSessionNode() ||
      matcher.AddPathPattern(String("svproj/") + projectName_ + "/cues/*/*", ConstQueryFilterRef()) != 0) {
    return;
  }
  (void)matcher.VisitMatchingNodes(
      [](StorageReflectSession&, DataNode& entry, void* userData) -> int32_t {
        (void)static_cast<Queue<DataNodeRef>*>(userData)->AppendItem(DataNodeRef(&entry));
        return static_cast<int32_t>(entry.GetDepth());
      },
      *this, *GetSessionNode(), false, &entries);
  for (uint32_t i = 0; i < entries.GetNumItems() && remaining >= 2; ++i) {
    DataNode& entry = *entries[i];
    int32_t subcue = -1;
    String path;
    if (!entry.GetPayload() || entry.GetPayload()->ReadInt32(kFieldEntrySubcue, 0, subcue) != 0 || subcue != id ||
        entry.GetParent() == nullptr || entry.BuildNodePath(path, 3) != 0 || path.EndsWith(cowKey)) {
      continue;
    }
    MessageRef moved = ObtainMessageCopyFromPool(*entry.GetPayload());
    if (!moved || moved->OverwriteInt32(false, kFieldEntrySubcue, 0, static_cast<int32_t>(copyId)) != 0) continue;
    if (StoreDataNode(path, moved, true, false, false, false, nullptr) == 0) --remaining;
  }
}

// ---------------------------------------------------------------------------------------
// 'CueC': insert ordered children

void CueProjectSession::InsertChildren(const MessageRef& msg) {
  bool noDirty = false;
  (void)msg->ReadBool(kFieldNoDirty, 0, noDirty);  // absent: the insert marks the project changed
  bool dirty = false;
  String key;
  for (uint32_t i = 0; msg->ReadString(kFieldKeys, i, key) == 0; ++i) {
    if (!ContainsWildcardCharacters(key.Cstr())) {
      (void)StoreDataNode(key, SharedEmptyMessage(), false, true, false, false, nullptr);  // there already: fine
    }
    const char* rest = SkipPathClauses(1, key.Cstr());
    if (!noDirty && (rest == nullptr || !String(rest).StartsWith("log"))) dirty = true;
  }

  DataNode::AddedNodeTable ownTable;
  DataNode::AddedNodeTable* created = &ownTable;
  void* pointer = nullptr;
  // Only an in-process sender can name a table: a pointer field never survives the wire.
  if (msg->ReadPointer(kFieldCreatedTable, 0, pointer) == 0 && pointer != nullptr) {
    created = static_cast<DataNode::AddedNodeTable*>(pointer);
  }
  msg->what = kCommandInsertOrderedData;
  (void)AddOrderedChildren(msg, created);  // -1 only without the session node
  msg->what = kCommandInsertChildrenCode;

  DataNode::AddedNodeTable::Iterator it = created->MakeIterator();
  const String* path;
  while ((path = it.NextKey()) != nullptr) {
    const String below = PathBelowProjectRoot(*path);
    const int32_t slash = below.LastIndexOfChar('/');
    if (slash <= 0) continue;
    const String label = below.GetRange(0, static_cast<uint32_t>(slash));
    const char* name = below.Cstr() + slash + 1;
    if (*name == 'I') ++name;
    (void)lastGeneratedIds_.PutValue(label, static_cast<uint32_t>(strtoul(name, nullptr, 10)));
  }

  if (dirty) {
    MarkHostDirty(CurrentRequester(), true);
  } else {
    RaiseLogIndicators(*msg);
  }
}

void CueProjectSession::RaiseLogIndicators(const Message& msg) {
  MessageRef picked;
  int8_t pickedSeverity = kLowestQuietSeverity;
  MessageFieldIterator it = msg.IterateFieldNames(kMessageTypeCode);
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    MessageRef entry;
    for (uint32_t v = 0; msg.ReadMessage(*name, v, entry) == 0; ++v) {
      int8_t severity = 0;
      // Equal severities: the later entry is the newer news.
      if (entry && entry->ReadInt8(kFieldSeverity, 0, severity) == 0 && (!picked || severity <= pickedSeverity)) {
        picked = entry;
        pickedSeverity = severity;
      }
    }
  }
  if (!picked || pickedSeverity >= kLowestQuietSeverity) return;
  const AbstractReflectSession* requester = CurrentRequester();
  // One indicator per host, however many sessions it has open: a thousand connections
  // from one address must not cost a thousand stores for each log entry.
  Hashtable<String, bool> hostsDone;
  SessionTable::Iterator sessions = GetSessions();
  AbstractReflectSessionRef* next;
  while ((next = sessions.NextValue()) != nullptr) {
    const AbstractReflectSession* session = next->GetItem();
    // The host that wrote the entry has seen it.
    if (session == this || session->PeerHostName().Length() == 0 ||
        (requester != nullptr && session->PeerHostName() == requester->PeerHostName()) ||
        hostsDone.ContainsKey(session->PeerHostName())) {
      continue;
    }
    (void)hostsDone.PutValue(session->PeerHostName(), true);  // out of memory: at worst stored twice
    const String path = String("svproj/logi/") + session->PeerHostName();
    const DataNode* indicator = FindNodeByPath(path);
    int8_t shown = 0;
    if (indicator != nullptr) {
      if (!indicator->GetPayload() || indicator->GetPayload()->ReadInt8(kFieldSeverity, 0, shown) != 0) continue;
      if (shown < pickedSeverity) continue;  // a worse entry is still unseen
    }
    (void)StoreDataNode(path, picked, true, true, false, false, nullptr);
  }
}

// ---------------------------------------------------------------------------------------
// 'CueD', 'CueF', 'CueI', 'CueM'

void CueProjectSession::ReorderIndex(const MessageRef& msg) {
  const uint32_t what = msg->what;
  msg->what = kCommandReorderData;
  CueSession::MessageReceivedFromGateway(msg, nullptr);
  msg->what = what;
  MarkHostDirty(CurrentRequester(), true);
}

void CueProjectSession::DuplicateMatching(const Message& msg) {
  Queue<String> paths;
  CollectMatchingPaths(*this, msg, paths);
  // Last first: copies placed before their originals do not shift the ones still to come.
  for (uint32_t i = paths.GetNumItems(); i-- > 0;) {
    uint32_t newId = 0;
    if (DuplicateNode(paths[i], newId, true, -1) != 0) {
      (void)WriteLogLine(kLogError, "Error duplicating node [%s]!\n", EscapeLogText(paths[i]).Cstr());
    }
  }
  MarkHostDirty(CurrentRequester(), true);
}

void CueProjectSession::UploadSubtrees(const Message& msg) {
  MessageFieldIterator it = msg.IterateFieldNames(kMessageTypeCode);
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    MessageRef tree;
    for (uint32_t v = 0; msg.ReadMessage(*name, v, tree) == 0; ++v) {
      if (tree) StoreSubtreeAtNewPath(*name, *tree);
    }
  }
  MarkHostDirty(CurrentRequester(), true);
}

void CueProjectSession::AddNewCueToCueLists(const Message& msg) {
  String before;
  const bool hasBefore = msg.ReadString(kFieldAddBefore, 0, before) == 0;
  Queue<String> lists;
  CollectMatchingPaths(*this, msg, lists);
  for (uint32_t i = 0; i < lists.GetNumItems(); ++i) AppendCueToCueList(lists[i], hasBefore ? before.Cstr() : nullptr);
  MarkHostDirty(CurrentRequester(), true);
}

// ---------------------------------------------------------------------------------------
// Duplication

int32_t CueProjectSession::DuplicateNode(const String& path, uint32_t& outNewId, bool prepare, int32_t cueId) {
  const DataNodeRef node(FindNodeByPath(path));
  const int32_t slash = path.LastIndexOfChar('/');
  if (!node || slash <= 0 || node->GetParent() == nullptr) return -1;
  const String parentPath = path.GetRange(0, static_cast<uint32_t>(slash));
  uint32_t id = 0;
  if (FindFreeChildID(parentPath, id) != 0) return -1;
  const DataNode::IndexQueue* index = node->GetParent()->GetIndex();
  const bool ordered = index != nullptr && index->HasItems();
  char name[16];
  snprintf(name, sizeof(name), ordered ? "I%lu" : "%lu", static_cast<unsigned long>(id));
  CopyContext context{this, true, parentPath + "/*", cueId};
  const String originalName = node->GetNodeName();
  if (CopySubtreeTo(*node, parentPath + "/" + name, false, true, false, ordered,
                    ordered ? originalName.Cstr() : nullptr, prepare ? PrepareForCopy : nullptr, &context) != 0) {
    return -1;
  }
  outNewId = id;
  return 0;
}

MessageRef CueProjectSession::PrepareCopiedPayload(const String& copyPath, const MessageRef& payload, bool rename,
                                                   const String& siblingPattern, int32_t cueId) {
  if (!payload || (!payload->HasField(kFieldTimes) && !payload->HasField(kFieldPermissions) &&
                   !payload->HasField(kFieldName))) {
    return payload;
  }
  MessageRef copy = ObtainMessageCopyFromPool(*payload);
  if (!copy) return MessageRef();  // logged by the pool; the copy fails
  const bool atSiblingDepth =
      copyPath.Length() == 0 || CountPathClauses(copyPath.Cstr()) == CountPathClauses(siblingPattern.Cstr());
  if (rename && atSiblingDepth) {
    String name;
    (void)payload->ReadString(kFieldName, 0, name);  // none: an empty name made unique
    name = name.TrimmedCopy();
    if (cueId >= 0) {
      char cuePath[64];
      snprintf(cuePath, sizeof(cuePath), "/cues/%li", static_cast<long>(cueId));
      const DataNode* cue = FindNodeByPath(String("svproj/") + projectName_ + cuePath);
      String cueName;
      if (cue != nullptr) {
        const int32_t colon = name.FindText(": ");
        if (colon >= 0) name = name.Substring(static_cast<uint32_t>(colon) + 2);
        if (cue->GetPayload()) (void)cue->GetPayload()->ReadString(kFieldName, 0, cueName);
        name = cueName + ": " + name;
      }
    }
    name = WithoutNumberSuffix(name);
    if (cueId < 0 || IsNameInUse(siblingPattern, name)) MakeUniqueName(siblingPattern, name);
    if (copy->OverwriteString(true, kFieldName, 0, name) != 0) return MessageRef();
  }
  (void)copy->DeleteField(kFieldPermissions);  // -1 when absent
  if (copy->HasField(kFieldTimes, kInt64TypeCode)) {
    const int64_t now = static_cast<int64_t>(CurrentWallTimeMicros(kTimeZoneLocal));
    if (copy->OverwriteInt64(false, kFieldTimes, 0, now) != 0) return MessageRef();
    if (restoreDepth_ == 0 && (options_ & kCueOptionStampModificationTimes) != 0 &&
        copy->OverwriteInt64(true, kFieldTimes, 1, now) != 0) {
      return MessageRef();
    }
  }
  return copy;
}

}  // namespace msgkit
