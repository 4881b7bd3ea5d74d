// SvdoMain.cpp — the svdo program: usage, black-box word, and one pass of a server loop that delivers the command.
#include "svdo/SvdoMain.h"

#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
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
};

// Runs one pass of the loop for `command`; true when its payload was written.
bool DeliverCommand(const MessageRef& command) {
  std::unique_ptr<ReflectServer> server(NewObject<ReflectServer>());
  AcceptCommandSessionRef session(NewObject<AcceptCommandSession>(command));
  if (!server || !session) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return false;
  }
  server->SetDoLogging(false);  // the tool says only what went wrong
  bool delivered = false;
  if (server->AddSessionWithSocket(session, -1) == 0 && session->GetRelay()) {
    const ServerRelaySessionRef relay = session->GetRelay();
    (void)server->RunEventLoop();  // ended by the relay session, whatever happened
    delivered = relay->HasDelivered();
  }
  server->Cleanup();
  return delivered;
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
    WriteLogLine(kLogCritical, "The black-box collector isn't built into svdo yet!\n");
    result = kSvdoNotDelivered;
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
