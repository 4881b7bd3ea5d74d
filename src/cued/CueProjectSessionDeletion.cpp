// CueProjectSessionDeletion.cpp — 'CueH': node removal with references checked or removed first.
#include "cued/CueProjectSession.h"

#include "msgkit/reflector/NodePathMatcher.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

constexpr const char* kFieldCheckRefs = "checkrefs";
constexpr const char* kFieldRemoveRefs = "removerefs";
constexpr const char* kFieldNoDirtyMark = "nodirty";
constexpr const char* kFieldObjectCount = "odcnt";
constexpr uint32_t kReplyCheckedReferences = MakeTypeCode("Cres");

// Which nodes refer to the objects of one kind, and through which field.
struct ReferenceKind {
  const char* kind;
  const char* referringPattern;  // below "svproj/<project>/"
  const char* field;
  const char* useCountFolder;
};
constexpr ReferenceKind kReferenceKinds[] = {
    {"cues", "cuelists/*/*", "ce_cueid", "cues"},
    {"subcues", "cues/*/*", "se_scid", "subcues"},
    {"psets", "stypes/*/*", "cps_ps", "psets"},
    {"csets", "stypes/*/*", "cps_cs", "csets"},
};

const ReferenceKind* FindReferenceKind(const String& kind) {
  for (const ReferenceKind& entry : kReferenceKinds) {
    if (kind == entry.kind) return &entry;
  }
  return nullptr;
}

int32_t ObjectIdOfName(const String& name) {
  const char* text = name.Cstr();
  if (*text == 'I') ++text;
  char* end = nullptr;
  const long id = strtol(text, &end, 10);
  return (end != text && *end == '\0' && id >= 0 && id < 0x7FFFFFFF) ? static_cast<int32_t>(id) : -1;
}

// Every id a referring payload names through the kind's field.
void ReadReferencedIds(const ReferenceKind& kind, const Message& payload, Queue<int32_t>& out) {
  int32_t id = 0;
  if (strcmp(kind.field, "cps_cs") != 0) {
    for (uint32_t i = 0; payload.ReadInt32(kind.field, i, id) == 0; ++i) (void)out.AppendItem(id);
    return;
  }
  MessageRef selections;
  for (uint32_t i = 0; payload.ReadMessage(kind.field, i, selections) == 0; ++i) {
    if (!selections) continue;
    MessageFieldIterator it = selections->IterateFieldNames(kMessageTypeCode);
    const String* name;
    while ((name = it.NextName()) != nullptr) {
      MessageRef slot;
      for (uint32_t j = 0; selections->ReadMessage(*name, j, slot) == 0; ++j) {
        bool usesSet = false;
        if (slot && slot->ReadBool("sss_iuh", 0, usesSet) == 0 && usesSet && slot->ReadInt32("sss_id", 0, id) == 0) {
          (void)out.AppendItem(id);
        }
      }
    }
  }
}

// The walk over the referring nodes: for each one that names a referenced id, records it.
struct ReferenceWalk {
  const ReferenceKind* kind;
  Hashtable<int32_t, String>* referenced;  // id → full path of the last referring node
  Queue<String>* referringPaths;           // paths from the session node, once each; may be null
};

int32_t VisitReferringNode(StorageReflectSession&, DataNode& node, void* userData) {
  ReferenceWalk& walk = *static_cast<ReferenceWalk*>(userData);
  if (!node.GetPayload()) return static_cast<int32_t>(node.GetDepth());
  Queue<int32_t> ids;
  ReadReferencedIds(*walk.kind, *node.GetPayload(), ids);
  bool refers = false;
  for (uint32_t i = 0; i < ids.GetNumItems(); ++i) {
    String* holder = walk.referenced->GetValuePointer(ids[i]);
    if (holder == nullptr) continue;
    (void)node.BuildNodePath(*holder, 0);  // out of memory: reported without a path
    refers = true;
  }
  String path;
  if (refers && walk.referringPaths != nullptr && node.BuildNodePath(path, 3) == 0) {
    (void)walk.referringPaths->AppendItem(path);
  }
  return static_cast<int32_t>(node.GetDepth());
}

// Takes the removed objects out of a subcue type's data: removed control-point sets leave
// "cps_ps", and index-set slots that used a removed index set point nowhere (-1). Only the
// field of the kind being removed is touched: the two kinds number their ids apart, so an
// index set 8 says nothing about control-point set 8.
MessageRef WithoutSetReferences(const Message& payload, const Hashtable<int32_t, String>& objects,
                                const ReferenceKind& kind) {
  MessageRef copy = ObtainMessageCopyFromPool(payload);
  if (!copy) return copy;
  int32_t id = 0;
  const bool sets = strcmp(kind.field, "cps_ps") == 0;
  for (uint32_t i = sets ? copy->CountFieldItems("cps_ps", kInt32TypeCode) : 0; i-- > 0;) {
    if (copy->ReadInt32("cps_ps", i, id) == 0 && objects.ContainsKey(id)) (void)copy->DeleteFieldItem("cps_ps", i);
  }
  MessageRef selections;
  for (uint32_t i = 0; !sets && copy->ReadMessage("cps_cs", i, selections) == 0; ++i) {
    if (!selections) continue;
    MessageRef selectionsCopy = ObtainMessageCopyFromPool(*selections);
    if (!selectionsCopy) continue;
    MessageFieldIterator it = selectionsCopy->IterateFieldNames(kMessageTypeCode);
    const String* name;
    while ((name = it.NextName()) != nullptr) {
      MessageRef slot;
      for (uint32_t j = 0; selectionsCopy->ReadMessage(*name, j, slot) == 0; ++j) {
        if (!slot || slot->ReadInt32("sss_id", 0, id) != 0 || !objects.ContainsKey(id)) continue;
        MessageRef slotCopy = ObtainMessageCopyFromPool(*slot);
        if (slotCopy && slotCopy->OverwriteInt32(false, "sss_id", 0, -1) == 0) {
          (void)selectionsCopy->OverwriteMessage(false, *name, j, slotCopy);
        }
      }
    }
    (void)copy->OverwriteMessage(false, "cps_cs", i, selectionsCopy);
  }
  return copy;
}

}  // namespace

void CueProjectSession::RemoveNodes(const MessageRef& msg) {
  const Message& command = *msg;
  String kindName;
  bool removeMode = false;
  if (command.ReadString(kFieldCheckRefs, 0, kindName) != 0) {
    removeMode = command.ReadString(kFieldRemoveRefs, 0, kindName) == 0;
  }
  const ReferenceKind* kind = FindReferenceKind(kindName);
  const String projectPrefix = String("svproj/") + projectName_ + "/";

  Hashtable<int32_t, String> objects;     // id → path from the session node
  Hashtable<int32_t, String> referenced;  // id → full path of a referring node
  if (kind != nullptr && GetSessionNode()) {
    NodePathMatcher matcher;
    (void)matcher.AddPatternsFromMessage(kFieldKeys, kFieldFilters, command, nullptr);  // refused ones left out
    (void)matcher.VisitMatchingNodes(
        [](StorageReflectSession&, DataNode& node, void* userData) -> int32_t {
          String path;
          const int32_t id = ObjectIdOfName(node.GetNodeName());
          if (id >= 0 && node.BuildNodePath(path, 3) == 0) {
            (void)static_cast<Hashtable<int32_t, String>*>(userData)->PutValue(id, path);
          }
          return static_cast<int32_t>(node.GetDepth());
        },
        *this, *GetSessionNode(), true, &objects);
    Hashtable<int32_t, String>::Iterator it = objects.MakeIterator();
    const int32_t* id;
    while ((id = it.NextKey()) != nullptr) {
      if (GetUseCount(kind->useCountFolder, *id) != 0) (void)referenced.PutValue(*id, String());
    }
  }

  if (kind != nullptr && referenced.HasItems()) {
    NodePathMatcher referring;
    if (referring.AddPathPattern(projectPrefix + kind->referringPattern, ConstQueryFilterRef()) != 0) return;
    Queue<String> referringPaths;
    ReferenceWalk walk{kind, &referenced, removeMode ? &referringPaths : nullptr};
    (void)referring.VisitMatchingNodes(VisitReferringNode, *this, *GetSessionNode(), false, &walk);

    if (!removeMode) {
      MessageRef reply = ObtainMessageFromPool(kReplyCheckedReferences);
      MessageRef kindMessage = ObtainMessageFromPool(0);
      if (!reply || !kindMessage || kindMessage->AppendString(kFieldCheckRefs, kindName) != 0 ||
          reply->AppendMessage(kFieldCheckRefs, kindMessage) != 0 ||
          reply->AppendInt32(kFieldObjectCount, static_cast<int32_t>(objects.GetNumItems())) != 0) {
        return;  // nothing sent, nothing removed
      }
      Hashtable<int32_t, String>::Iterator refs = referenced.MakeIterator();
      const int32_t* id;
      String* by;
      while (refs.GetNextKeyAndValue(id, by) == 0) {
        const DataNode* object = FindNodeByPath(*objects.GetValuePointer(*id));
        String objectPath;
        if (object == nullptr || object->BuildNodePath(objectPath, 0) != 0) continue;
        (void)reply->AppendString(objectPath, *by);  // out of memory: the object goes unreported
      }
      if (referenced.GetNumItems() < objects.GetNumItems()) {
        Queue<String> unused;
        Hashtable<int32_t, String>::Iterator all = objects.MakeIterator();
        String* path;
        while (all.GetNextKeyAndValue(id, path) == 0) {
          if (!referenced.ContainsKey(*id)) (void)unused.AppendItem(*path);
        }
        for (uint32_t i = unused.GetNumItems(); i-- > 0;) {
          String pattern = unused[i];
          (void)EscapePatternCharacters(pattern);
          (void)DeleteMatchingNodes(pattern, ConstQueryFilterRef(), false);
        }
        MarkHostDirty(CurrentRequester(), true);
      }
      // The client sees the removals before it reads the answer.
      FlushPendingUpdates();
      SendToRequester(reply);
      return;
    }

    MessageRef removal = ObtainMessageFromPool(kCommandRemoveData);
    if (!removal) return;
    for (uint32_t i = 0; i < referringPaths.GetNumItems(); ++i) (void)removal->AppendString(kFieldKeys, referringPaths[i]);
    // Subcue types stay: only their references to the removed sets go.
    for (uint32_t i = removal->CountFieldItems(kFieldKeys, kStringTypeCode); i-- > 0;) {
      String path;
      if (removal->ReadString(kFieldKeys, i, path) != 0 || path.FindText("/stdata") < 0) continue;
      const DataNode* data = FindNodeByPath(path);
      if (data != nullptr && data->GetPayload()) {
        const MessageRef repaired = WithoutSetReferences(*data->GetPayload(), objects, *kind);
        if (repaired) (void)StoreDataNode(path, repaired, true, true, false, false, nullptr);
      }
      (void)removal->DeleteFieldItem(kFieldKeys, i);
    }
    if (removal->HasField(kFieldKeys)) CueSession::MessageReceivedFromGateway(removal, nullptr);
  }

  const uint32_t what = msg->what;
  msg->what = kCommandRemoveData;
  CueSession::MessageReceivedFromGateway(msg, nullptr);
  msg->what = what;
  bool noDirty = false;
  (void)command.ReadBool(kFieldNoDirtyMark, 0, noDirty);
  if (noDirty) return;
  String key;
  for (uint32_t i = 0; command.ReadString(kFieldKeys, i, key) == 0; ++i) {
    if (key.StartsWith(projectPrefix)) {
      MarkHostDirty(CurrentRequester(), true);
      break;
    }
  }
}

}  // namespace msgkit
