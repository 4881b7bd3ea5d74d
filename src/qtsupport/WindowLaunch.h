// WindowLaunch.h — creating windows by type or from a saved state, and opening layouts.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class OrvWindow;

/// Makes the window class of a type code after the permission check, or null. The
/// program installs its factory (the window classes live in higher folders).
using WindowFactoryFunction = OrvWindow* (*)(const Queue<String>& args, uint32_t typeCode, uint32_t permissionMask);
void SetWindowFactory(WindowFactoryFunction factory);

/// Null for an empty argument list, a code that is no window type, or when no factory is
/// installed or it refuses; makes the application object when none exists, gives the
/// window the application icon and calls InitializeWindow.
[[nodiscard]] OrvWindow* CreateWindowOfTypeWithIcon(const Queue<String>& args, uint32_t typeCode, uint32_t permissionMask);
/// A window of the state's what-code, restored from it and shown in its mode (with
/// `forceVisible`, never hidden or minimised). Null, logged, when it cannot be restored.
[[nodiscard]] OrvWindow* CreateWindowFromMessage(const Queue<String>& args, const Message& state, uint32_t permissionMask,
                                                 bool forceVisible);
/// Opens the windows of a layout ('qgui' with window states and nested layouts in
/// "_subs"): in this process, or each in a child process of its own that receives its
/// state on standard input. The first message that takes it gets the project-request file
/// name as "uploadproject". Returns the number of windows opened or children started.
[[nodiscard]] uint32_t OpenLayoutWindows(bool multiProcess, const Queue<String>& args, const Message& layout,
                                         const char* projectRequestFile, bool quitWhenDone, bool forceVisible,
                                         uint32_t permissionMask);

}  // namespace msgkit
