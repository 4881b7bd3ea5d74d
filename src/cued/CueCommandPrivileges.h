// CueCommandPrivileges.h — which access-policy privileges a cue-server command needs.
#pragma once

#include "msgkit/message/Message.h"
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

}  // namespace msgkit
