// CueProjectSessionObjectPrivileges.cpp — the objects of the project a command reaches, for privileges whose rules name single objects.
#include "cued/CueProjectSession.h"

#include "cued/CueCommandPrivileges.h"
#include "db/AccessPolicyTable.h"
#include "msgkit/reflector/NodePathMatcher.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"

#include <cinttypes>

namespace msgkit {

namespace {

// Commands that name the objects they change or recall in "!SnKy" (patterns, with the
// filters of "!SnFl"), and how they reach them.
struct KeyedCommand {
  uint32_t what;
  NodeReach reach;
};
constexpr KeyedCommand kKeyedCommands[] = {
    {MakeTypeCode("CueF"), NodeReach::kWrite},   // duplicates: entries inside an object change it
    {MakeTypeCode("CueH"), NodeReach::kRemove},  // removals
    {MakeTypeCode("Cuea"), NodeReach::kRemove},  // removals of typed entries from the matched cues
    {MakeTypeCode("CueG"), NodeReach::kRecall},  // recalls
    {MakeTypeCode("CueM"), NodeReach::kWrite},   // new entries in the matched cue lists
    {MakeTypeCode("CueL"), NodeReach::kWrite},   // captures into the matched cues
    {MakeTypeCode("CueT"), NodeReach::kWrite},
    {MakeTypeCode("CueU"), NodeReach::kWrite},   // updates of the matched cues and subcues
    {MakeTypeCode("CueX"), NodeReach::kWrite},   // subcues reprogrammed in place
    {MakeTypeCode("CueY"), NodeReach::kWrite},
    {MakeTypeCode("Cuen"), NodeReach::kWrite},   // sharing and individualizing
    {MakeTypeCode("Cueo"), NodeReach::kWrite},
    {MakeTypeCode("Cuep"), NodeReach::kWrite},   // batch edits
};

constexpr uint32_t kSetPayloads = MakeTypeCode("CueB");
constexpr uint32_t kUploadSubtrees = MakeTypeCode("CueI");
constexpr uint32_t kReorderIndex = MakeTypeCode("CueD");
constexpr uint32_t kInsertChildren = MakeTypeCode("CueC");
constexpr uint32_t kSubcueFromType = MakeTypeCode("Cueb");
constexpr uint32_t kMovePlaybackChannel = MakeTypeCode("Cueh");
// A duplicate of a whole object is a new object: only what lies inside one changes it.
constexpr uint32_t kDuplicate = MakeTypeCode("CueF");

struct VisitContext {
  const DataNode* project;
  NodeReach reach;
  bool duplicate;
  Queue<ObjectPrivilege>* out;
  int32_t status;
};

int32_t VisitReachedNode(StorageReflectSession&, DataNode& node, void* userData) {
  VisitContext& context = *static_cast<VisitContext*>(userData);
  const bool wholeObject = node.GetDepth() == context.project->GetDepth() + 2;
  if (!(context.duplicate && wholeObject) &&
      AddNodeObjectPrivileges(node, *context.project, context.reach, *context.out) != 0) {
    context.status = -1;
    return -1;
  }
  return int32_t(node.GetDepth());
}

int32_t AddIntObject(const Message& command, const char* field, Privilege privilege, Queue<ObjectPrivilege>& out) {
  int32_t id = -1;
  if (command.ReadInt32(field, 0, id) != 0 || id < 0 || id > INT16_MAX) return 0;
  return out.AppendItem(ObjectPrivilege{int32_t(privilege), int16_t(id)});
}

}  // namespace

int32_t CueProjectSession::AddMatchedObjects(const NodePathMatcher& matcher, bool useFilters, NodeReach reach,
                                             bool duplicate, Queue<ObjectPrivilege>& out) {
  objectsLookedUp_ = true;
  const DataNode* project = FindNodeByPath(String("svproj/") + projectName_);
  if (project == nullptr || !GetSessionNode()) return 0;  // no project: nothing to reach
  VisitContext context{project, reach, duplicate, &out, 0};
  (void)matcher.VisitMatchingNodes(VisitReachedNode, *this, *GetSessionNode(), useFilters, &context);
  return context.status;
}

int32_t CueProjectSession::AddPathObjects(const String& path, NodeReach reach, Queue<ObjectPrivilege>& out) {
  int32_t privilege = -1;
  int16_t id = 0;
  switch (ReadPathObject(path, projectName_, &privilege, &id)) {
    case PathObjects::kNone:
      return 0;
    case PathObjects::kObject:
      return out.AppendItem(ObjectPrivilege{privilege, id});
    case PathObjects::kTree:
      break;
  }
  NodePathMatcher matcher;
  if (matcher.AddPathPattern(path, ConstQueryFilterRef()) != 0) return 0;  // a pattern no walk takes reaches nothing
  return AddMatchedObjects(matcher, false, reach, false, out);
}

int32_t CueProjectSession::CollectObjectPrivileges(const Message& command, Queue<ObjectPrivilege>& out) {
  const uint32_t what = command.what;
  if (what == kSetPayloads || what == kUploadSubtrees || what == kReorderIndex) {
    // Paths as field names: Messages to store or subtrees to upload, strings naming the
    // indexes to reorder.
    const uint32_t type = what == kReorderIndex ? kStringTypeCode : kMessageTypeCode;
    MessageFieldIterator it = command.IterateFieldNames(type, kHashtableIteratorNoRegister);  // read only
    const String* name;
    while ((name = it.NextName()) != nullptr) {
      if (name->StartsWithChar('!')) continue;  // protocol fields name no path
      if (AddPathObjects(*name, NodeReach::kWrite, out) != 0) return -1;
      if (what != kUploadSubtrees) continue;
      // A subtree uploaded at a folder (or the project) brings objects of its own.
      MessageRef subtree;
      MessageRef kids;
      if (command.ReadMessage(*name, 0, subtree) != 0 || !subtree || subtree->ReadMessage("kids", 0, kids) != 0 ||
          !kids) {
        continue;
      }
      MessageFieldIterator kid = kids->IterateFieldNames(kMessageTypeCode, kHashtableIteratorNoRegister);
      const String* kidName;
      while ((kidName = kid.NextName()) != nullptr) {
        const String inside = *name + "/" + *kidName;
        int32_t privilege = -1;
        int16_t id = 0;
        if (ReadPathObject(inside, projectName_, &privilege, &id) == PathObjects::kObject) {
          if (out.AppendItem(ObjectPrivilege{privilege, id}) != 0) return -1;
          continue;
        }
        MessageRef folder;
        MessageRef objects;
        if (kids->ReadMessage(*kidName, 0, folder) != 0 || !folder || folder->ReadMessage("kids", 0, objects) != 0 ||
            !objects) {
          continue;
        }
        MessageFieldIterator object = objects->IterateFieldNames(kMessageTypeCode, kHashtableIteratorNoRegister);
        const String* objectName;
        while ((objectName = object.NextName()) != nullptr) {
          if (ReadPathObject(inside + "/" + *objectName, projectName_, &privilege, &id) == PathObjects::kObject &&
              out.AppendItem(ObjectPrivilege{privilege, id}) != 0) {
            return -1;
          }
        }
      }
    }
    return 0;
  }
  if (what == kInsertChildren) {
    // Inserted below each parent: an object's index changes that object.
    String key;
    for (uint32_t i = 0; command.ReadString(kFieldKeys, i, key) == 0; ++i) {
      if (AddPathObjects(key, NodeReach::kWrite, out) != 0) return -1;
    }
    return 0;
  }
  if (what == kSubcueFromType) return AddIntObject(command, "subcueid", Privilege::kEditSubcues, out);
  if (what == kMovePlaybackChannel) return AddIntObject(command, "cueid", Privilege::kEditCues, out);
  for (const KeyedCommand& keyed : kKeyedCommands) {
    if (keyed.what != what) continue;
    // The nodes the command itself will match, with its filters.
    NodePathMatcher matcher;
    (void)matcher.AddPatternsFromMessage(kFieldKeys, kFieldFilters, command, nullptr);  // refused ones match nothing
    if (matcher.GetNumPatterns() == 0) return 0;
    return AddMatchedObjects(matcher, true, keyed.reach, what == kDuplicate, out);
  }
  return 0;
}

bool CueProjectSession::CueSessionHoldsObjects(const CueSession& requester, const Queue<ObjectPrivilege>& objects,
                                               uint32_t what) {
  const int32_t refused = requester.FindRefusedObject(objects);
  if (refused < 0) return true;
  const ObjectPrivilege& need = objects[uint32_t(refused)];
  const char* name = GetPrivilegeText(need.privilege);
  (void)WriteLogLine(kLogWarning,
                     "CueProjectSession: %s lacks privilege %" PRIi32 " (%s) for object %i of '%c%c%c%c'; refused\n",
                     requester.DescriptionText().Cstr(), need.privilege, name != nullptr ? name : "?",
                     int(need.objectId), static_cast<char>(what >> 24), static_cast<char>(what >> 16),
                     static_cast<char>(what >> 8), static_cast<char>(what));
  return false;
}

}  // namespace msgkit
