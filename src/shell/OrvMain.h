// OrvMain.h — Sonavo's main routine: modes, start-up windows and the event loop.
#pragma once

#include "msgkit/message/Message.h"
#include "qtsupport/WindowTypes.h"

#include <cstdint>

namespace msgkit {

/// Exit codes of the program besides the event loop's own result.
constexpr int32_t kExitHelp = 5;
constexpr int32_t kExitStartupError = 10;

/// Runs Sonavo in the mode the arguments choose: "help" (usage, 5), "hostd" as the last
/// argument (the host daemon in this process), "stdin" as the last argument (a window
/// child reading its start-up message), or the normal start (host daemon check, layout
/// files, the default layout, the default window). Returns the process exit code.
[[nodiscard]] int32_t OrvMain(int argc, char** argv);

/// The state of the window opened when nothing else opened: the permitted default type,
/// else the stored "defaultwintype", else the mixer configuration; its stored
/// "wintype_<code>" state without "ctitle" and "desktop"; the stored default server when
/// the state names none; "connected" when it names a server.
void MakeDefaultWindowState(const WindowPermissions& permissions, Message& out);

}  // namespace msgkit
