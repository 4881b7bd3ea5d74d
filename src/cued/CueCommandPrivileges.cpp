// CueCommandPrivileges.cpp — which access-policy privileges a cue-server command needs.
#include "cued/CueCommandPrivileges.h"

#include "db/AccessPolicyTable.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace msgkit {

namespace {

struct FolderPrivilege {
  std::string_view folder;  // measured once, not per comparison
  Privilege privilege;
};
constexpr FolderPrivilege kFolderPrivileges[] = {
    {"subcues", Privilege::kEditSubcues},       {"cues", Privilege::kEditCues},
    {"cuelists", Privilege::kEditCueLists},     {"stypes", Privilege::kEditSubcueTypes},
    {"psets", Privilege::kEditControlPointSets}, {"csets", Privilege::kEditIndexSets},
    {"maps", Privilege::kEditPanoscapes},       {"traj", Privilege::kEditTrajectories},
    {"sfiles", Privilege::kEditSupportFiles},   {"policies", Privilege::kEditAccessPolicies},
    {"kmaps", Privilege::kEditKeyMappings},     {"notes", Privilege::kEditProjectNotes},
    {"config", Privilege::kSendConfig},  // the mixer configuration the daemon is given
};

// How a command touches the paths it names.
enum class PathUse { kWrite, kRemove };

int32_t AddPrivilege(Queue<int32_t>& out, Privilege privilege) {
  const int32_t id = static_cast<int32_t>(privilege);
  if (out.LastIndexOfItem(id) >= 0) return 0;
  return out.AppendItem(id);
}

int32_t AddEveryEditPrivilege(Queue<int32_t>& out) {
  for (const FolderPrivilege& entry : kFolderPrivileges) {
    if (AddPrivilege(out, entry.privilege) != 0) return -1;
  }
  return 0;
}

// The first three clauses of a path, as PathClauseString reads them (empty past the last
// one), and how many clauses it has as CountPathClauses gives it, up to 3: a check needs
// no more. Found in place, the text past the third clause unread.
struct PathClauses {
  std::string_view clause[3];
  uint32_t count = 0;  // 3 for three or more
};

PathClauses SplitPrivilegePath(const String& path) {
  PathClauses out;
  const char* text = path.Cstr();
  size_t left = path.Length();
  // A leading "/" ends an empty first clause, which the count skips.
  const uint32_t first = left > 0 && text[0] == '/' ? 1 : 0;
  text += first;
  left -= first;
  for (uint32_t i = 0; i < 3; ++i) {
    const char* slash = static_cast<const char*>(memchr(text, '/', left));
    const size_t length = slash != nullptr ? size_t(slash - text) : left;
    if (i + first < 3) out.clause[i + first] = std::string_view(text, length);
    if (slash == nullptr) {
      out.count += length > 0 ? 1 : 0;  // a last clause that is empty is not counted
      break;
    }
    ++out.count;
    left -= length + 1;
    text = slash + 1;
  }
  return out;
}

bool IsWildcardClause(std::string_view clause) {
  for (size_t i = 0; i < clause.size(); ++i) {
    const char c = clause[i];
    // Letters and digits are never special, and most clauses hold nothing else.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    if (IsPatternSpecialCharacter(c, i == 0)) return true;
  }
  return false;
}

int32_t FolderEditPrivilege(std::string_view folder) {
  for (const FolderPrivilege& entry : kFolderPrivileges) {
    if (folder == entry.folder) return static_cast<int32_t>(entry.privilege);
  }
  return -1;
}

// Adds what writing or removing at `path` (relative to the project session's node) needs.
// Every edit passes here: the clauses are read in place.
int32_t AddPathPrivileges(const String& path, PathUse use, Queue<int32_t>& out) {
  // Nearly every edit writes below the project: its folder is the clause after the prefix.
  static constexpr std::string_view kProjectPrefix = "svproj/default/";
  const std::string_view text(path.Cstr(), path.Length());
  if (text.starts_with(kProjectPrefix)) {
    const std::string_view rest = text.substr(kProjectPrefix.size());
    if (rest.empty()) return AddEveryEditPrivilege(out);  // the project itself
    const std::string_view folder = rest.substr(0, rest.find('/'));
    const int32_t privilege = FolderEditPrivilege(folder);
    if (privilege >= 0) return AddPrivilege(out, static_cast<Privilege>(privilege));
    return IsWildcardClause(folder) ? AddEveryEditPrivilege(out) : 0;
  }
  const PathClauses split = SplitPrivilegePath(path);
  const uint32_t clauses = split.count;
  if (clauses == 0) return 0;
  const std::string_view root = split.clause[0];
  // The names compared first are plain words: no pattern, so no scan for one.
  if (root != "svproj" && !IsWildcardClause(root)) return 0;  // outside the project: nobody's folder
  const Privilege logPrivilege = use == PathUse::kRemove ? Privilege::kClearLog : Privilege::kAddCommentsToLog;
  if (clauses == 1) {
    // All of "svproj": the project, the log and the chat.
    if (AddEveryEditPrivilege(out) != 0 || AddPrivilege(out, Privilege::kChatWithOtherUsers) != 0) return -1;
    return AddPrivilege(out, logPrivilege);
  }
  const std::string_view area = split.clause[1];
  const bool areaIsWild = area != "default" && IsWildcardClause(area);
  if (area == "log" || areaIsWild) {
    if (AddPrivilege(out, logPrivilege) != 0) return -1;
  }
  // Writing a chat line and clearing the chat are both chatting.
  if ((area == "chat" || areaIsWild) && AddPrivilege(out, Privilege::kChatWithOtherUsers) != 0) return -1;
  if (area != "default" && !areaIsWild) return 0;
  if (clauses == 2) return AddEveryEditPrivilege(out);
  const std::string_view folder = split.clause[2];
  const int32_t privilege = FolderEditPrivilege(folder);
  if (privilege >= 0) return AddPrivilege(out, static_cast<Privilege>(privilege));
  return IsWildcardClause(folder) ? AddEveryEditPrivilege(out) : 0;
}

int32_t AddFieldNamePrivileges(const Message& command, uint32_t type, PathUse use, Queue<int32_t>& out) {
  MessageFieldIterator it = command.IterateFieldNames(type, kHashtableIteratorNoRegister);  // read only
  const String* name;
  while ((name = it.NextName()) != nullptr) {
    if (name->StartsWithChar('!')) continue;  // protocol fields name no path
    if (AddPathPrivileges(*name, use, out) != 0) return -1;
  }
  return 0;
}

int32_t AddKeyPrivileges(const Message& command, PathUse use, Queue<int32_t>& out) {
  String key;
  for (uint32_t i = 0; command.ReadString(kFieldKeys, i, key) == 0; ++i) {
    if (AddPathPrivileges(key, use, out) != 0) return -1;
  }
  return 0;
}

// Recalls: subcues need "Recall Subcues", cues and cue lists "Recall Cues"; a wildcard
// folder may reach either.
int32_t AddRecallPrivileges(const Message& command, Queue<int32_t>& out) {
  String key;
  for (uint32_t i = 0; command.ReadString(kFieldKeys, i, key) == 0; ++i) {
    const std::string_view folder = SplitPrivilegePath(key).clause[2];
    const bool wild = IsWildcardClause(folder);
    if ((wild || folder == "subcues") && AddPrivilege(out, Privilege::kRecallSubcues) != 0) return -1;
    if ((wild || folder == "cues" || folder == "cuelists") && AddPrivilege(out, Privilege::kRecallCues) != 0) {
      return -1;
    }
  }
  return 0;
}

}  // namespace

namespace {

// The id an object's node name holds ("12"), or -1 for a name that is no id of the range
// the policies' rules can name.
int32_t ObjectIdOfName(std::string_view name) {
  if (name.empty() || name.size() > 5) return -1;
  int32_t id = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return -1;
    id = id * 10 + (c - '0');
  }
  return id <= INT16_MAX ? id : -1;
}

std::string_view NameOf(const DataNode& node) {
  return std::string_view(node.GetNodeName().Cstr(), node.GetNodeName().Length());
}

int32_t AddObjectPrivilege(Queue<ObjectPrivilege>& out, int32_t privilege, int32_t id) {
  if (privilege < 0 || id < 0) return 0;
  const ObjectPrivilege need{privilege, int16_t(id)};
  // A pattern reaches an object through many of its nodes in a row.
  if (out.HasItems() && out.Tail() == need) return 0;
  return out.AppendItem(need);
}

// Every object of `folder` (a folder node of the project), for removing it whole.
int32_t AddFolderObjects(const DataNode& folder, Queue<ObjectPrivilege>& out) {
  const int32_t privilege = FolderEditPrivilege(NameOf(folder));
  if (privilege < 0) return 0;
  DataNode::ChildTable::Iterator it = folder.GetChildIterator();
  DataNodeRef* child;
  while ((child = it.NextValue()) != nullptr) {
    if (AddObjectPrivilege(out, privilege, ObjectIdOfName(NameOf(**child))) != 0) return -1;
  }
  return 0;
}

int32_t AddProjectObjects(const DataNode& project, Queue<ObjectPrivilege>& out) {
  DataNode::ChildTable::Iterator it = project.GetChildIterator();
  DataNodeRef* folder;
  while ((folder = it.NextValue()) != nullptr) {
    if (AddFolderObjects(**folder, out) != 0) return -1;
  }
  return 0;
}

int32_t AddRecalledObject(const DataNode& folder, const DataNode& object, const DataNode& node,
                          Queue<ObjectPrivilege>& out) {
  const std::string_view kind = NameOf(folder);
  const int32_t id = ObjectIdOfName(NameOf(object));
  if (kind == "subcues") return AddObjectPrivilege(out, int32_t(Privilege::kRecallSubcues), id);
  if (kind == "cues") return AddObjectPrivilege(out, int32_t(Privilege::kRecallCues), id);
  // A cue-list entry ("I<n>") recalls the cue it names; a whole list is no cue.
  if (kind != "cuelists" || &node == &object || !NameOf(node).starts_with('I') || !node.GetPayload()) return 0;
  int32_t cue = -1;
  if (node.GetPayload()->ReadInt32("ce_cueid", 0, cue) != 0 || cue > INT16_MAX) return 0;
  return AddObjectPrivilege(out, int32_t(Privilege::kRecallCues), cue);
}

}  // namespace

int32_t AddNodeObjectPrivileges(const DataNode& node, const DataNode& project, NodeReach reach,
                                Queue<ObjectPrivilege>& out) {
  const uint32_t projectDepth = project.GetDepth();
  if (node.GetDepth() < projectDepth) {
    // Removing an ancestor of the project removes all of it.
    const DataNode* above = &project;
    while (above != nullptr && above->GetDepth() > node.GetDepth()) above = above->GetParent();
    return reach == NodeReach::kRemove && above == &node ? AddProjectObjects(project, out) : 0;
  }
  // The node's ancestors at the folder's and the object's depth, and the project's.
  const DataNode* object = nullptr;
  const DataNode* folder = nullptr;
  const DataNode* at = &node;
  while (at != nullptr && at->GetDepth() > projectDepth) {
    if (at->GetDepth() == projectDepth + 2) object = at;
    if (at->GetDepth() == projectDepth + 1) folder = at;
    at = at->GetParent();
  }
  if (at != &project) return 0;  // another tree
  if (folder == nullptr) return reach == NodeReach::kRemove ? AddProjectObjects(project, out) : 0;
  if (object == nullptr) return reach == NodeReach::kRemove ? AddFolderObjects(*folder, out) : 0;
  if (reach == NodeReach::kRecall) return AddRecalledObject(*folder, *object, node, out);
  return AddObjectPrivilege(out, FolderEditPrivilege(NameOf(*folder)), ObjectIdOfName(NameOf(*object)));
}

PathObjects ReadPathObject(const String& path, const String& projectName, int32_t* privilege, int16_t* objectId) {
  // Clauses as the tree reads them: "/" at the start begins with an empty clause, which
  // names no node of the project.
  std::string_view rest(path.Cstr(), path.Length());
  std::string_view clause[4];
  uint32_t count = 0;
  while (count < 4 && !rest.empty()) {
    const size_t slash = rest.find('/');
    clause[count++] = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  const std::string_view project(projectName.Cstr(), projectName.Length());
  if (count < 2) return count == 1 && IsWildcardClause(clause[0]) ? PathObjects::kTree : PathObjects::kNone;
  if (clause[0] != "svproj" || clause[1] != project) {
    const bool mayMatch = (clause[0] == "svproj" || IsWildcardClause(clause[0])) &&
                          (clause[1] == project || IsWildcardClause(clause[1]));
    return mayMatch ? PathObjects::kTree : PathObjects::kNone;
  }
  if (count == 2 || IsWildcardClause(clause[2])) return PathObjects::kTree;  // the project, or any folder
  const int32_t folderPrivilege = FolderEditPrivilege(clause[2]);
  if (folderPrivilege < 0) return PathObjects::kNone;
  if (count == 3 || IsWildcardClause(clause[3])) return PathObjects::kTree;  // the folder, or any of its objects
  const int32_t id = ObjectIdOfName(clause[3]);
  if (id < 0) return PathObjects::kNone;  // a new object (an id token) or no id the rules name
  *privilege = folderPrivilege;
  *objectId = int16_t(id);
  return PathObjects::kObject;
}

int32_t CollectPathEditPrivileges(const String& path, Queue<int32_t>& out) {
  return AddPathPrivileges(path, PathUse::kWrite, out);
}

int32_t EditPrivilegeOfFolder(const char* folder) { return FolderEditPrivilege(folder); }

int32_t CollectRequiredPrivileges(const Message& command, Queue<int32_t>& out) {
  switch (command.what) {
    case MakeTypeCode("CueB"):  // set payloads: message fields named by path
    case MakeTypeCode("CueI"):  // upload subtrees: the same
      return AddFieldNamePrivileges(command, kMessageTypeCode, PathUse::kWrite, out);
    case MakeTypeCode("CueD"):  // reorder: string fields named by pattern
      return AddFieldNamePrivileges(command, kStringTypeCode, PathUse::kWrite, out);
    case MakeTypeCode("CueC"):  // insert below the "!SnKy" parents
    case MakeTypeCode("CueF"):  // duplicate next to the matches
      return AddKeyPrivileges(command, PathUse::kWrite, out);
    case MakeTypeCode("CueH"):  // remove the matches
    case MakeTypeCode("Cuea"):  // remove the matched cue entries
      return AddKeyPrivileges(command, PathUse::kRemove, out);
    case MakeTypeCode("CueG"):  // recall the named items
      return AddRecallPrivileges(command, out);
    case MakeTypeCode("CueM"):  // new entries in the matched cue lists
      return AddPrivilege(out, Privilege::kEditCueLists);
    case MakeTypeCode("CueX"):  // subcues reprogrammed in place
      return AddPrivilege(out, Privilege::kEditSubcues);
    case MakeTypeCode("CueL"):  // captures: new subcues and the cues' entries
    case MakeTypeCode("CueT"):
    case MakeTypeCode("CueU"):  // updates: subcues, and cue entries moved to changed copies
    case MakeTypeCode("CueY"):
    case MakeTypeCode("Cuen"):  // sharing and individualizing: subcues and cue entries
    case MakeTypeCode("Cueo"):
    case MakeTypeCode("Cuep"):  // batch edits: subcues, and cue entries moved to edited copies
      if (AddPrivilege(out, Privilege::kEditSubcues) != 0) return -1;
      return AddPrivilege(out, Privilege::kEditCues);
    case MakeTypeCode("CueJ"):  // load a project in place of this one
    case MakeTypeCode("Cuee"):  // merge a project into this one
    case MakeTypeCode("Cue["):  // forget the undo history
      return AddPrivilege(out, Privilege::kOpenClearProject);
    case MakeTypeCode("CueK"):  // fetch the project to save it
      return AddPrivilege(out, Privilege::kSaveProject);
    case MakeTypeCode("CueO"):  // clear the project to the factory default
    case 0x4375655C:            // 'Cue\\': open the project stored in the frame's flash
      return AddPrivilege(out, Privilege::kOpenClearProject);
    case MakeTypeCode("Cue]"):  // store the project in the frame's flash, managed
    case MakeTypeCode("Cueg"):  // or unmanaged
      return AddPrivilege(out, Privilege::kSaveProjectToFlash);
    case MakeTypeCode("Cued"):  // store an HTML archive in the frame's flash
      return AddPrivilege(out, Privilege::kUploadHtmlArchive);
    case MakeTypeCode("CueP"):  // pass messages (configurations among them) to the mixer daemon
      return AddPrivilege(out, Privilege::kSendConfig);
    case MakeTypeCode("Cueb"):  // a new subcue from a subcue type
    case MakeTypeCode("Cuef"):  // deck file names rewritten in place
      return AddPrivilege(out, Privilege::kEditSubcues);
    case MakeTypeCode("Cuej"):  // track a cue list from its top
      return AddPrivilege(out, Privilege::kTrackFromTop);
    case MakeTypeCode("Cp2q"): {  // page the windows of another machine; a cancel needs nothing
      bool alert = false;
      (void)command.ReadBool("alertflag", alert);  // absent: a cancel
      return alert ? AddPrivilege(out, Privilege::kSendChatPageRequests) : 0;
    }
    case MakeTypeCode("Cueh"):  // a cue's subcues moved to another playback channel
      if (AddPrivilege(out, Privilege::kEditSubcues) != 0) return -1;
      return AddPrivilege(out, Privilege::kEditCues);
    default:
      return 0;
  }
}

}  // namespace msgkit
