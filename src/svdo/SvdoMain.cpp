// SvdoMain.cpp — the svdo program: usage, black-box word, and one pass of a server loop that delivers the command.
#include "svdo/SvdoMain.h"

#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "shell/blackbox/BlackBoxCollector.h"
#include "svdo/CommandRelaySessions.h"
#include "svdo/SvdoCommandParser.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace msgkit {

namespace {

constexpr const char* kUsageLines[] = {
    "Usage: svdo (server_ip_address) (command)",
    "Where (command) is one of the following:",
    "  go [cuelistplayer]",
    "  stop [cuelistplayer]",
    "  top [cuelistplayer]",
    "  bottom [cuelistplayer]",
    "  prev [cuelistplayer]",
    "  next [cuelistplayer]",
    "  moveby (count) [cuelistplayer]",
    "  recall (subcue|cue) (id) [cuelistplayer]",
    "  update (subcue|cue) (id)",
    "  create (logentry|subcue|cue|cuelist|panoscape|trajectory|etc) (id=-1) (args...)",
    "  duplicate (subcue|cue|cuelist|panoscape|trajectory|etc) (id)",
    "  delete (subcue|cue|cuelist|panoscape|trajectory) (id)",
    "  set (controlpointaddresses) = (controlpointvalue)",
    "  copyset (controlpointaddresses) = (controlpointaddresses)",
    "  blackbox [shellcommand]",
    "    (reads the frame controller's debug shell, plain text and unauthenticated, into a file;",
    "     with a shell command it echoes that command's answer until stopped)",
    "Exits 0 once the daemon took the command. What the frame makes of a recall or player",
    "command is not told back: one that reaches it before its first project waits there",
    "(10 s, 16 commands at most) and is then dropped with only a line in the project log.",
};

// "svdo <host> blackbox [command words...]": 0 when the collection ran, 1 when it could
// not, 2 for a command that cannot go on one shell line.
int32_t RunBlackBoxWord(int32_t argc, char** argv) {
  String command;
  for (int32_t i = 3; i < argc; i++) {
    if (i > 3) command = command + " ";
    command = command + argv[i];
  }
  if (!IsBlackBoxCommandValid(command.Cstr())) {
    (void)WriteLogLine(kLogError, "The black box command may not hold a line end (CR or LF)\n");
    return kSvdoUsage;
  }
  return RunBlackBox(argv[1], nullptr, command.Length() > 0 ? command.Cstr() : nullptr) == 0 ? kSvdoDelivered
                                                                                               : kSvdoNotDelivered;
}

// Runs one pass of the loop for `command`; true when its payload was written and the
// daemon told that it took effect.
bool DeliverCommand(const MessageRef& command) {
  std::unique_ptr<ReflectServer> server(NewObject<ReflectServer>());
  AcceptCommandSessionRef session(NewObject<AcceptCommandSession>(command));
  if (!server || !session) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return false;
  }
  server->SetDoLogging(false);  // the tool says only what went wrong
  bool carriedOut = false;
  if (server->AddSessionWithSocket(session, -1) == 0 && session->GetRelay()) {
    const ServerRelaySessionRef relay = session->GetRelay();
    (void)server->RunEventLoop();  // ended by the relay session, whatever happened
    carriedOut = relay->Verdict() == 0;
  }
  server->Cleanup();
  return carriedOut;
}

}  // namespace

void PrintSvdoUsage() {
  printf("%s%sv%i.%i.%i %s%s(Build #%s, %s)\n\n", "svdo", " ", 4, 6, 1, "", "", "8819", "Jan  2 2008");
  for (const char* line : kUsageLines) printf("%s\n", line);
  fflush(stdout);
}

int32_t SvdoMain(int32_t argc, char** argv) {
  const CompleteSetupSystem setup(true);
  const Zeb9AddressProtocolTranslator translator;
  SetAddressProtocolTranslator(&translator);

  int32_t result = kSvdoUsage;
  if (argc >= 3 && strcmp(argv[2], "blackbox") == 0) {
    result = RunBlackBoxWord(argc, argv);
  } else {
    bool refused = false;
    const MessageRef command = ParseSvdoCommand(argc, argv, &refused);
    if (refused) {
      result = kSvdoNotDelivered;  // said why
    } else if (!command) {
      PrintSvdoUsage();
    } else {
      result = DeliverCommand(command) ? kSvdoDelivered : kSvdoNotDelivered;
    }
  }
  SetAddressProtocolTranslator(nullptr);
  return result;
}

}  // namespace msgkit
