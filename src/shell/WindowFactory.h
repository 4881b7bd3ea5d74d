// WindowFactory.h — window-type code to window class, after the permission check.
#pragma once

#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvWindow.h"

#include <cstdint>

namespace msgkit {

/// The window of `typeCode` (owned by the application; it deletes itself on close), or
/// null: a type outside the mask is refused with "Couldn't open window of type [%s],
/// permission denied!", a code that is no type gives null silently.
[[nodiscard]] OrvWindow* CreateWindowOfType(const Queue<String>& args, uint32_t typeCode, uint32_t permissionMask);

}  // namespace msgkit
