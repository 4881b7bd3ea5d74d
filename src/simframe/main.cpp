// main.cpp — the server program: one executable that runs every daemon, service and window role.
#include "automation/AutomationQueryFilterFactory.h"
#include "cued/CuePolicyPasswordReset.h"
#include "cued/CueServerMain.h"
#include "msgkit/util/Log.h"
#include "platform/TestProgramWatch.h"
#include "ravozo/RavozoMain.h"
#include "simframe/FaketkMain.h"
#include "simframe/PythonRole.h"
#include "simframe/SimframeWindowMain.h"
#include "tkd/TkdMain.h"
#include "zebcpxd/DaemonTable.h"
#include "zebcpxd/FileWebServer.h"
#include "zebcpxd/SimframeRoles.h"
#include "zeb9/casl/CaslSubsystem.h"
#include "zeb9/subsys/SystemSubsystems.h"
#include "zeb9/subsys/ZarudoduvoMain.h"
#include "zebtcpcomd/ZebtcpcomdMain.h"

#include <cstring>

// The role table: each daemon, the web server, the script interpreter and the console
// module register their entry here as they are built into the program (ZebcpxdMain.h,
// SimframeRoles.h). Roles without an entry report that they are not built yet.
namespace {

// A role told to detach ("daemon" or "daemon=<file>" at the end) forks soon after it
// starts: a thread started before that fork could leave the child a lock it never gets
// back, so such a role watches from its detached process (DetachRoleAsDaemon).
bool DetachesAsDaemon(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "daemon", 6) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!DetachesAsDaemon(argc, argv)) platform::EndWithTestProgram();
  // Archived filters of every kind the system uses (control-point filters among them)
  // rebuild in every role.
  if (msgkit::InstallAutomationQueryFilterFactory() != 0) {
    (void)msgkit::WriteLogLine(msgkit::kLogError, "Couldn't install the query filter factory!\n");
  }
  (void)msgkit::RegisterDaemonMain(msgkit::kDaemonKindZebtcpcomd, &msgkit::ZebtcpcomdMain);  // kinds 0 and 1 are in range
  (void)msgkit::RegisterDaemonMain(msgkit::kDaemonKindRavozo, &msgkit::RavozoMain);
  (void)msgkit::RegisterDaemonMain(msgkit::kDaemonKindCued, &msgkit::CueServerMain);
  (void)msgkit::RegisterDaemonMain(msgkit::kDaemonKindTkd, &msgkit::TkdMain);
  (void)msgkit::RegisterDaemonMain(msgkit::kDaemonKindZarudoduvo, &msgkit::engine::ZarudoduvoMain);
  msgkit::engine::SetCaslRegistrar(&msgkit::engine::RegisterCaslSubsystem);
  msgkit::RegisterScriptInterpreterMain(&msgkit::PythonRoleMain);
  msgkit::RegisterWebServerMain(&msgkit::FileWebServeMain);
  msgkit::RegisterServerWindowMain(&msgkit::SimframeWindowMain);
  msgkit::RegisterConsoleModuleMain(&msgkit::FaketkMain);
  // A tool of the cue server's role, run here so it never enters the daemon table.
  if (msgkit::IsPolicyPasswordResetCommand(argc, argv)) return msgkit::ResetPolicyPasswordsMain(argc, argv);
  return msgkit::SimframeMain(argc, argv);
}
