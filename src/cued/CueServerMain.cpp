// CueServerMain.cpp — the cue server program: its options, the cycles around the frame link, and what survives them.
#include "cued/CueServerMain.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "cued/CueClientSession.h"
#include "cued/CuePolicyLogin.h"
#include "cued/CueProjectAutosave.h"
#include "cued/CueServer.h"
#include "cued/DefaultProjectBuilder.h"
#include "cued/LemurRebootDetectSession.h"
#include "cued/LogClientSession.h"
#include "cued/MixerMonitorSession.h"
#include "cued/ServerDiscoveryResponder.h"
#include "cued/SysexZeb9CueProjectSession.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/system/RefusedLinkBackoff.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "platform/SignalCatcher.h"
#include "zebcpxd/InstanceReadyMarker.h"
#include "zebcpxd/InstanceToken.h"

#include <poll.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <string>

namespace msgkit {

namespace {

constexpr const char* kSmLinkConnectTitle = "CueServer";
constexpr const char* kSmProjectName = "default";

bool HasOption(const Message& args, const char* name) { return args.LookupFieldArray(name, kAnyTypeCode) != nullptr; }

// Adds the discovery responder on its own UDP socket; a port that cannot be bound loses
// discovery for this cycle, silently.
void AddDiscoveryResponder(CueServer& server, const CueServerSettings& settings) {
  AbstractReflectSessionRef responder(NewObject<ServerDiscoveryResponder>(settings.sharedMemoryKey));
  if (!responder) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  const int32_t socket = OpenUDPSocket();
  if (socket < 0) return;
  if (BindDatagramSocket(socket, settings.discoveryPort, nullptr, 0, false) != 0 ||
      SetSocketBlocking(socket, false) != 0) {
    CloseSocketDescriptor(socket);
    return;
  }
  if (server.AddSessionWithSocket(responder, socket) != 0) {  // the socket is closed by the call
    (void)WriteLogLine(kLogError, "Error adding UDP session!\n");
  }
}

// Adds the helper that checks policy passwords off the loop; without it, policies open
// only by grant.
void AddPolicyVerifier(CueServer& server) {
  CuePolicyVerifierSessionRef verifier(NewObject<CuePolicyVerifierSession>());
  if (!verifier) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  if (verifier->Start() != 0) return;  // logged
  if (server.AddSessionWithSocket(AbstractReflectSessionRef(verifier.GetItem()), verifier->TakeLoopSocket()) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't add the policy password verifier!\n");
  }
}

// Adds the Lemur reboot detector on its own UDP socket (it binds the socket itself); a
// detector that cannot be set up loses Lemur repair for this cycle only.
void AddLemurRebootDetector(CueServer& server, const LemurDetectPorts& ports) {
  AbstractReflectSessionRef detector(NewObject<LemurRebootDetectSession>(ports));
  const int32_t socket = detector ? OpenUDPSocket() : -1;
  if (!detector || socket < 0 || server.AddSessionWithSocket(detector, socket) != 0) {  // closes the socket on failure
    (void)WriteLogLine(kLogError, "Couldn't set up Lemur Reboot Detect session!\n");
  }
}

}  // namespace

void ParseCueServerSettings(const Message& args, CueServerSettings* out) {
  String text;
  if (args.ReadString("shmem", 0, text) == 0) out->sharedMemoryKey = text;
  String host;
  if (ParseHostPortArgument(args, "host", &host, &out->linkPort) == 0 && host.Length() > 0) out->linkHost = host;
  // "mixerd" is the mixer daemon's old name: the same option.
  if ((ParseHostPortArgument(args, "ravozo", &host, &out->mixerPort) == 0 ||
       ParseHostPortArgument(args, "mixerd", &host, &out->mixerPort) == 0) &&
      host.Length() > 0) {
    out->mixerHost = host;
  }
  (void)ParsePortArgument(args, "port", &out->clientPort);  // -1: absent or zero, the default stays
  (void)ParsePortArgument(args, "httpport", &out->httpPort);
  (void)ParsePortArgument(args, "discoveryport", &out->discoveryPort);

  if (HasOption(args, "disableautoproject")) {
    out->options &= ~kCueOptionAutoSendProject;
    (void)WriteLogLine(kLogWarning, "Automatic sending of project disabled.\n");
  }
  if (HasOption(args, "enabledebugexternalsreprocessing")) {
    out->options |= kCueOptionReprocessDebug;
    (void)WriteLogLine(kLogWarning, "Enabled externals reprocessing debug mode.\n");
  }
  if (HasOption(args, "disablebatchsend")) {
    out->options &= ~kCueOptionBatchSendProject;
    (void)WriteLogLine(kLogWarning, "Batch-sending of project disabled.\n");
  } else if (HasOption(args, "disablecompression")) {
    out->options &= ~kCueOptionCompressBatches;
    (void)WriteLogLine(kLogWarning, "LZRW compression of project batch sysexes disabled.\n");
  }
  if (HasOption(args, "disablemodtimes")) {
    out->options &= ~kCueOptionStampModificationTimes;
    (void)WriteLogLine(kLogWarning, "Automatic update of database node modification times disabled.\n");
  }
  if (HasOption(args, "catchsignals")) {
    out->catchSignals = true;
    (void)WriteLogLine(kLogWarning, "Controlled shutdowns (via Control-C) enabled.\n");
  }
  if (HasOption(args, "disablelemurdetect")) out->lemurDetectDisabled = true;
  uint16_t lemurPort = out->lemurPorts.pingPort;
  if (ParseHostPortArgument(args, "lemurping", &host, &lemurPort) == 0 && LooksLikeDottedIPAddress(host.Cstr())) {
    out->lemurPorts.pingAddress = ParseDottedIPAddress(host.Cstr());
    out->lemurPorts.pingPort = lemurPort;
  }
  (void)ParsePortArgument(args, "lemurlistenport", &out->lemurPorts.listenPort);  // absent: the Lemur's own
  (void)ParsePortArgument(args, "lemurprobeport", &out->lemurPorts.probePort);
  if (HasOption(args, "public")) out->openToAll = true;
  (void)args.ReadString("templates", 0, out->templatesFolder);  // absent: beside the executable
  if (args.ReadString("templatelimit", 0, text) == 0) {
    uint32_t seconds = 0;
    const char* end = text.Cstr() + text.Length();
    const std::from_chars_result parsed = std::from_chars(text.Cstr(), end, seconds);
    if (parsed.ec != std::errc() || parsed.ptr != end || seconds == 0 || seconds > 86400) {
      (void)WriteLogLine(kLogError, "templatelimit=%s is no number of seconds from 1 to 86400; the limit stays %" PRIu64
                         " s\n", text.Cstr(), out->templateLimitMicros / 1'000'000);
    } else {
      out->templateLimitMicros = uint64_t{seconds} * 1'000'000;
      (void)WriteLogLine(kLogWarning, "Template calls limited to %u seconds.\n", static_cast<unsigned>(seconds));
    }
  }
}

bool RunCueServerCycle(const CueServerSettings& settings, CueServerState& state, uint64_t* outServedMicros) {
  const int32_t linkSocket = ConnectToHost(settings.linkHost.Cstr(), settings.linkPort, kSmLinkConnectTitle, false,
                                           kCueLinkConnectTimeoutMicros);
  if (linkSocket < 0) return false;

  ReflectSessionFactoryRef logFactory(NewObject<LogClientSessionFactory>(settings.sharedMemoryKey));
  ReflectSessionFactoryRef clientFactory(NewObject<CueClientSessionFactory>(settings.sharedMemoryKey, settings.operatorToken));
  MixerMonitorSessionRef monitor(NewObject<MixerMonitorSession>());
  Ref<SysexZeb9CueProjectSession> project(NewObject<SysexZeb9CueProjectSession>(
      settings.sharedMemoryKey, static_cast<uint32_t>(state.serverId), static_cast<uint32_t>(state.serverId >> 32),
      state.project, state.log, String(kSmProjectName), settings.options));
  CueServer server;
  // A caught Control-C wakes the loop through the signal pipe and ends it.
  server.SetWatchShutdownSignal(settings.catchSignals);
  if (!logFactory || !clientFactory || !monitor || !project) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    CloseSocketDescriptor(linkSocket);
    return false;
  }
  if (settings.lemurDetectDisabled) (void)WriteLogLine(kLogWarning, "Lemur reboot detection disabled.\n");
  // Capture and subcue programming ask the mixer through the monitor's connection.
  project->IControlPointValueSubscriber::SetGateway(&monitor->GetControlPointGateway());
  project->SetAutosave(state.autosave);

  bool served = false;
  if (server.AddSessionWithSocket(AbstractReflectSessionRef(project.GetItem()), linkSocket) != 0) {
    (void)WriteLogLine(kLogCritical, "Couldn't create project session!\n");
  } else if (server.AddNewConnectSession(AbstractReflectSessionRef(monitor.GetItem()),
                                         ResolveHostName(settings.mixerHost.Cstr(), false), settings.mixerPort) != 0) {
    (void)WriteLogLine(kLogCritical, "Couldn't create mixerd session!\n");
  } else if (server.InstallAcceptFactory(settings.clientPort, clientFactory) != 0) {
    (void)WriteLogLine(kLogCritical, "Couldn't create TCP acceptor on port %i!\n", int{settings.clientPort});
  } else {
    if (server.InstallAcceptFactory(settings.httpPort, logFactory) != 0) {
      (void)WriteLogLine(kLogError, "Couldn't install HTTP log generator on port %u.\n", unsigned{settings.httpPort});
    }
    AddDiscoveryResponder(server, settings);
    AddPolicyVerifier(server);
    if (!settings.lemurDetectDisabled) AddLemurRebootDetector(server, settings.lemurPorts);
    served = true;
    if (outServedMicros != nullptr) *outServedMicros = CurrentRunTimeMicros();
    if (server.RunEventLoop() == 0) {
      // A loop that ended with the link is followed by the next cycle: no exit to report.
      if (platform::ShutdownCaught(settings.catchSignals)) (void)WriteLogLine(kLogInfo, "cued exiting.\n");
    } else {
      (void)WriteLogLine(kLogCritical, "cued exiting with an error condition.\n");
    }
  }
  // Every session detaches; the project session stores the project and log in `state`.
  server.Cleanup();
  project->IControlPointValueSubscriber::SetGateway(nullptr);
  return served;
}

int32_t CueServerMain(int32_t argc, char** argv) {
  const CompleteSetupSystem setup(true);  // nested inside the launcher's, it changes nothing there
  MessageRef args = ObtainMessageFromPool(0);
  if (!args || ParseArgumentsIntoMessage(argc, argv, *args) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return 0;
  }
  ApplyStandardArguments(*args);

  CueServerState state;
  state.serverId = CurrentWallTimeMicros(kTimeZoneUtc);
  if (state.serverId == 0) state.serverId = 1;  // 0 would read as "no id" to the clients
  (void)WriteLogLine(kLogInfo, "Server ID is %" PRIu64 "\n", state.serverId);

  CueServerSettings settings;
  ParseCueServerSettings(*args, &settings);
  if (settings.openToAll) SetAdmitAllClientsWithoutTable(true);
  SetTemplateCallLimitMicros(settings.templateLimitMicros);
  if (settings.templatesFolder.Length() > 0) SetTemplatesFolderPath(settings.templatesFolder);
  // Simframe's window and the local tools of the instance log in with it.
  settings.operatorToken = LoadOrCreateInstanceToken(InstanceNumberFromKey(settings.sharedMemoryKey), kOperatorTokenKind);
  // startall waits for this file: it appears once the simulator has confirmed our project.
  const bool isInstance = settings.sharedMemoryKey.StartsWith("Simframe-");
  const String readyMarker =
      isInstance ? InstanceReadyMarkerPath(InstanceNumberFromKey(settings.sharedMemoryKey)) : String();
  RemoveInstanceReadyMarker(readyMarker);  // an earlier run's
  Zeb9CueProjectSession::SetProjectReadyMarker(readyMarker);
  // Grants are keyed by a secret of this instance, not by anything a project save holds;
  // without it no grant is made or accepted (logged by the token code).
  SetPolicyGrantSecret(LoadOrCreateInstanceToken(InstanceNumberFromKey(settings.sharedMemoryKey), kPolicyGrantTokenKind));

  const Zeb9AddressProtocolTranslator translator;
  SetAddressProtocolTranslator(&translator);
  if (BuildDefaultProject(state.serverId, state.project) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't build the default project!\n");
  }
  // The project of the last run, kept after every change, survives even a kill.
  std::unique_ptr<CueProjectAutosave> autosave;
  const std::string autosavePath = CueAutosavePath(InstanceNumberFromKey(settings.sharedMemoryKey));
  if (!autosavePath.empty()) {
    Message kept;
    if (CueProjectAutosave::Load(autosavePath, kept) == 0) {
      state.project = kept;
      (void)WriteLogLine(kLogInfo, "Loaded the project kept in [%s]\n", autosavePath.c_str());
    }
    autosave = std::make_unique<CueProjectAutosave>(autosavePath);
    state.autosave = autosave.get();
    // Simframe's window and stopall stop the server with SIGTERM: ended by the default
    // action it would lose the changes of the last second, not yet handed to the
    // writer. With a kept project the server therefore always ends through its loop,
    // whose last pass hands the newest project over (a second signal still ends it).
    if (!settings.catchSignals) {
      if (platform::InstallShutdownSignalHandlers() == 0) {
        settings.catchSignals = true;
      } else {
        (void)WriteLogLine(kLogWarning, "Couldn't catch SIGTERM (%s): a stop may lose the last second's changes\n",
                           strerror(errno));
      }
    }
  }

  // A hub that does not admit us closes each link at once: said once, retried with growing pauses.
  RefusedLinkBackoff refusedLinks(kCueCyclePauseMicros, kCueRefusedLinkMaxPauseMicros, kCueRefusedLinkMicros);
  while (!platform::ShutdownCaught(settings.catchSignals)) {
    uint64_t servedMicros = 0;
    const bool served = RunCueServerCycle(settings, state, &servedMicros);
    if (served) refusedLinks.LinkMade(servedMicros);
    if (platform::ShutdownCaught(settings.catchSignals)) break;
    if (refusedLinks.LinkEnded(CurrentRunTimeMicros())) {
      (void)WriteLogLine(kLogCritical,
                         "zebtcpcomd at [%s] port %u closed the link as soon as it was made: it does not admit this "
                         "cue server (see its log; its allowed-client table or the instance's private folder). "
                         "Retrying with growing pauses while it does, up to %u s.\n",
                         settings.linkHost.Cstr(), unsigned{settings.linkPort},
                         unsigned(kCueRefusedLinkMaxPauseMicros / 1'000'000));
    } else if (!served || refusedLinks.Refusals() == 0) {
      (void)WriteLogLine(kLogCritical, "No connection to zebtcpcomd!  Will try to reconnect in two seconds.\n");
    }
    const uint64_t pause = refusedLinks.PauseMicros();
    platform::PauseUnlessShutdown(pause > 0 ? pause : kCueCyclePauseMicros, settings.catchSignals);
  }
  SetAddressProtocolTranslator(nullptr);  // the translator goes with this frame
  Zeb9CueProjectSession::SetProjectReadyMarker(String());
  RemoveInstanceReadyMarker(readyMarker);
  return 0;
}

}  // namespace msgkit
