// SimframeRoles.h — how the server program picks its role, and the instance number, ports and key of its window.
#pragma once

#include "msgkit/util/String.h"
#include "zebcpxd/ZebcpxdMain.h"

#include <cstdint>

namespace msgkit {

enum class SimframeRole : uint8_t {
  kDaemonDispatcher = 0,  // a service word or a daemon name: `ZebcpxdMain`
  kConsoleModule = 1,     // "faketk": one software console module
  kServerWindow = 2,      // anything else, or no argument
};

/// The role a command line asks for, from its first argument: exactly one of the service
/// words ("python", "trace", "startall", "stopall", "waitforprocs", "filewebserve",
/// "setallowedclients", "listallowedclients", "mem") or any text containing a daemon name goes
/// to the dispatcher; exactly "faketk" opens a console module; the rest opens the window.
[[nodiscard]] SimframeRole ChooseSimframeRole(int32_t argc, const char* const* argv);

/// The instance number as the ports use it: taken modulo 65536, then at most 100.
[[nodiscard]] uint32_t EffectiveInstanceNumber(uint32_t instance);

/// Every port of an instance: each base + 100 x the effective instance number.
struct InstancePorts {
  uint16_t frameLink = 0;    // 2980, zebtcpcomd
  uint16_t ravozo = 0;       // 14001
  uint16_t cued = 0;         // 14002
  uint16_t udp = 0;          // 12304, the UDP port of ravozo and tkd
  uint16_t cuedHtmlLog = 0;  // 8000
  uint16_t osc = 0;          // 14005
  uint16_t webServer = 0;    // 8080
};
[[nodiscard]] InstancePorts PortsForInstance(uint32_t instance);

/// "Simframe-<n>", with the instance number itself (not the effective one).
[[nodiscard]] String InstanceKey(uint32_t instance);

/// The window's instance number and display name.
struct InstanceChoice {
  uint32_t instance = 0;
  String displayName;
};
/// From the option "id" (`idOption`, null when absent) or else from the number after
/// "_ID" in the program's file name. The display name is that file name cut before
/// ".exe", with " ID=<n>" added when the number came from a non-zero "id".
[[nodiscard]] InstanceChoice ChooseInstance(const char* programPath, const char* idOption);

/// Deletes the memory-total area of `key`, so the next start of the instance begins at
/// zero. 0 when it is gone (or never existed), -1 when another process still holds it.
[[nodiscard]] int32_t RemoveInstanceMemoryArea(const String& key);

/// The console module entry ("faketk"), registered by the program when it is built in.
void RegisterConsoleModuleMain(RoleMainFunction main);
/// The server window's entry, registered by the program when it is built in.
void RegisterServerWindowMain(RoleMainFunction main);

/// The whole server program: runs the role of the command line and returns the exit
/// code. A role that is not built yet (the window, the console module) logs so and
/// returns 10.
[[nodiscard]] int32_t SimframeMain(int32_t argc, char** argv);

}  // namespace msgkit
