// ProjectTreeCheck.h — whether a project Message carries an object tree that a load can restore, checked before anything is cleared.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

/// Deepest nesting of a project's object tree that a load restores (the tree database's
/// command nesting limit).
constexpr uint32_t kMaxProjectTreeLevels = 64;

/// Null when `project` (a project Message: "kids" in the node-tree form of "data",
/// "index" and "kids") holds an object tree that restores: "kids" is a Message with at
/// least one node that carries data, at most `kMaxProjectTreeLevels` deep, with at most
/// `maxNodes` nodes with data (0: no limit). Otherwise the reason, for a log line or a
/// message box ("it holds no object tree"). Reads only; any thread.
[[nodiscard]] const char* FindProjectTreeFault(const Message& project, uint32_t maxNodes);

}  // namespace msgkit
