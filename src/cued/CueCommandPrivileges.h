// CueCommandPrivileges.h — which access-policy privileges a cue-server command needs.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/reflector/DataNode.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// Appends to `out` every privilege id that `command` needs: the Edit privilege of each
/// project folder it writes below "svproj/default/", "Add comments to log" for entries
/// it adds to "svproj/log" and "Clear log" for entries it removes there, "Chat with Other
/// Users" for anything it writes or removes under "svproj/chat", and a page ('Cp2q')
/// "Send Chat Page Requests". A path whose
/// folder clause is a wildcard (or that names the whole project) needs every privilege
/// it could reach. Commands that only read, and paths outside "svproj/", need none.
/// -1 when memory runs out (the caller refuses the command then).
[[nodiscard]] int32_t CollectRequiredPrivileges(const Message& command, Queue<int32_t>& out);

/// Appends the privileges that changing the node at `path` (relative to the project
/// session's node, such as "svproj/default/cues/3") needs, as a write would. -1 when
/// memory runs out.
[[nodiscard]] int32_t CollectPathEditPrivileges(const String& path, Queue<int32_t>& out);

/// The Edit privilege of a project folder ("cues" → 25), -1 for a folder no privilege rules.
[[nodiscard]] int32_t EditPrivilegeOfFolder(const char* folder);

/// A privilege needed for one object of the project: the object's id in its folder, which
/// the policies' rules name as a one-component address.
struct ObjectPrivilege {
  int32_t privilege = -1;
  int16_t objectId = 0;
  [[nodiscard]] bool operator==(const ObjectPrivilege& other) const {
    return privilege == other.privilege && objectId == other.objectId;
  }
};

/// How a command reaches a node of the project tree.
enum class NodeReach : uint8_t { kWrite, kRemove, kRecall };

/// Appends what reaching `node` needs for the objects it touches, where `project` is the
/// project node ("svproj/<name>") of the tree `node` belongs to: the Edit privilege of
/// its folder for the object it lies in; a removal of a folder, of the project or of an
/// ancestor of the project reaches every object below it; a recall needs "Recall Cues"
/// for a cue (or the cue a cue-list entry names) and "Recall Subcues" for a subcue.
/// Nodes outside the project, objects whose names are no ids, and folders no privilege
/// rules need nothing. -1 when memory runs out.
[[nodiscard]] int32_t AddNodeObjectPrivileges(const DataNode& node, const DataNode& project, NodeReach reach,
                                              Queue<ObjectPrivilege>& out);

/// What a path of a command names, read from its text alone (relative to the session
/// node, as "svproj/default/cues/3/1"), for the project named `projectName`.
enum class PathObjects : uint8_t {
  kNone,     // no object of the project: another area, a folder no privilege rules, a new object
  kObject,   // one object: `*privilege` for `*objectId`
  kTree,     // a pattern, or a whole folder or project: only the tree tells which objects
};
[[nodiscard]] PathObjects ReadPathObject(const String& path, const String& projectName, int32_t* privilege,
                                         int16_t* objectId);

}  // namespace msgkit
