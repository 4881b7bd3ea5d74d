// SimframeRoles.cpp — how the server program picks its role, and the instance number, ports and key of its window.
#include "zebcpxd/SimframeRoles.h"

#include "msgkit/system/SetupSystem.h"
#include "msgkit/system/SharedMemoryArea.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "zebcpxd/DaemonTable.h"
#include "zebcpxd/SharedUsageLimitProxyMemoryAllocator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

constexpr int32_t kRoleNotBuiltExitCode = 10;
// "mem" joins the designed words so the memory read-out works from the command line too,
// and "help" so that the launcher's usage comes without the window's.
constexpr const char* const kServiceWords[] = {"python",       "trace",        "startall",          "stopall",
                                               "waitforprocs", "filewebserve", "setallowedclients", "listallowedclients",
                                               "mem",          "help"};

RoleMainFunction consoleModuleMain = nullptr;
RoleMainFunction serverWindowMain = nullptr;

uint16_t InstancePort(uint16_t base, uint32_t instance) {
  return static_cast<uint16_t>(base + 100 * EffectiveInstanceNumber(instance));
}

uint32_t ParseInstanceNumber(const char* text) {
  const uint64_t value = ParseUnsignedDecimal64(text);
  return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

}  // namespace

SimframeRole ChooseSimframeRole(int32_t argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return SimframeRole::kServerWindow;
  const char* first = argv[1];
  for (const char* word : kServiceWords) {
    if (strcmp(first, word) == 0) return SimframeRole::kDaemonDispatcher;
  }
  if (DaemonKindFromName(first) >= 0) return SimframeRole::kDaemonDispatcher;
  if (strcmp(first, "faketk") == 0) return SimframeRole::kConsoleModule;
  return SimframeRole::kServerWindow;
}

uint32_t EffectiveInstanceNumber(uint32_t instance) {
  const uint32_t wrapped = instance % 65536;
  return wrapped > 100 ? 100 : wrapped;
}

InstancePorts PortsForInstance(uint32_t instance) {
  InstancePorts ports;
  ports.frameLink = InstancePort(2980, instance);
  ports.ravozo = InstancePort(14001, instance);
  ports.cued = InstancePort(14002, instance);
  ports.udp = InstancePort(12304, instance);
  ports.cuedHtmlLog = InstancePort(8000, instance);
  ports.osc = InstancePort(14005, instance);
  ports.webServer = InstancePort(8080, instance);
  return ports;
}

String InstanceKey(uint32_t instance) {
  char text[32];
  snprintf(text, sizeof(text), "Simframe-%lu", static_cast<unsigned long>(instance));
  return String(text);
}

InstanceChoice ChooseInstance(const char* programPath, const char* idOption) {
  InstanceChoice choice;
  const char* path = programPath != nullptr ? programPath : "";
  const char* slash = strrchr(path, '/');
  String name(slash != nullptr ? slash + 1 : path);
  const int32_t exe = name.FindText(".exe");
  if (exe >= 0) name = name.GetRange(0, static_cast<uint32_t>(exe));

  if (idOption != nullptr && idOption[0] != '\0') {
    choice.instance = ParseInstanceNumber(idOption);
    if (choice.instance != 0) {
      char suffix[32];
      snprintf(suffix, sizeof(suffix), " ID=%lu", static_cast<unsigned long>(choice.instance));
      name = name + suffix;
    }
  } else {
    const int32_t marker = name.FindText("_ID");
    if (marker >= 0) choice.instance = ParseInstanceNumber(name.Cstr() + marker + 3);
  }
  choice.displayName = name;
  return choice;
}

int32_t RemoveInstanceMemoryArea(const String& key) {
  // A daemon stopped while it opens or removes the area would hold its lock: the wait is
  // bounded, and the area then stays for the next start.
  constexpr uint64_t kWaitMicros = SharedUsageLimitProxyMemoryAllocator::kLockWaitMicros;
  SharedMemoryArea area;
  if (area.Open(key.Cstr(), 0, false, kWaitMicros) != 0) return errno == ENOENT ? 0 : -1;
  return area.DeleteArea(kWaitMicros);
}

void RegisterConsoleModuleMain(RoleMainFunction main) { consoleModuleMain = main; }

void RegisterServerWindowMain(RoleMainFunction main) { serverWindowMain = main; }

int32_t SimframeMain(int32_t argc, char** argv) {
  switch (ChooseSimframeRole(argc, argv)) {
    case SimframeRole::kDaemonDispatcher:
      return ZebcpxdMain(argc, argv);
    case SimframeRole::kConsoleModule:
      if (consoleModuleMain != nullptr) return consoleModuleMain(argc, argv);
      break;
    case SimframeRole::kServerWindow:
      if (serverWindowMain != nullptr) return serverWindowMain(argc, argv);
      break;
  }
  const CompleteSetupSystem setup;
  const bool module = ChooseSimframeRole(argc, argv) == SimframeRole::kConsoleModule;
  WriteLogLine(kLogCritical, "The %s isn't built into this program yet.\n",
               module ? "software console module (faketk)" : "server window");
  LogLauncherUsage(argc > 0 ? argv[0] : nullptr);
  return kRoleNotBuiltExitCode;
}

}  // namespace msgkit
