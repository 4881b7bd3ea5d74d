// RavozoMain.cpp — the mixer daemon's program entry: its options, the frame-link server and the restart loop.
#include "ravozo/RavozoMain.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "platform/SignalCatcher.h"
#include "ravozo/HeldConfigRecord.h"
#include "ravozo/SysexZeb9MixerSession.h"
#include "ravozo/Zeb9MixerSession.h"
#include "zebcpxd/SharedAllowedClientTable.h"

#include <poll.h>

#include <cstdlib>

namespace msgkit {

namespace {

constexpr const char* kLinkConnectTitle = "TCPComConnect";

bool HasOption(const Message& args, const char* name) { return args.LookupFieldArray(name, kAnyTypeCode) != nullptr; }

}  // namespace

void ParseRavozoSettings(const Message& args, RavozoSettings* out) {
  String text;
  if (args.ReadString("shmem", 0, text) == 0) out->sharedMemoryKey = text;
  TKUDPSession::ParseLossOption(args, "udpinputdrop", &out->inputDropFraction);
  TKUDPSession::ParseLossOption(args, "udpoutputdrop", &out->outputDropFraction);
  String host;
  uint16_t linkPort = out->linkPort;
  // An empty host would only make every connect fail: keep the default then.
  if (ParseHostPortArgument(args, "host", &host, &linkPort) == 0 && host.Length() > 0) {
    out->linkHost = host;
    out->linkPort = linkPort;
  }
  (void)ParsePortArgument(args, "port", &out->mixerPort);  // -1: absent or zero, the default stays
  (void)ParsePortArgument(args, "cuedport", &out->cueDaemonPort);
  (void)ParsePortArgument(args, "udpport", &out->consoleUDPPort);
  (void)ParsePortArgument(args, "oscport", &out->oscPort);

  if (HasOption(args, "tkd")) {
    out->options |= kRavozoFlagConsoleModules;
    (void)WriteLogLine(kLogInfo, "ravozo will be handling Tactora traffic directly.\n");
  }
  if (HasOption(args, "fakemodules")) {
    if ((out->options & kRavozoFlagConsoleModules) != 0) {
      (void)args.ReadString("fakemodules", 0, text);
      out->virtualModuleInstance = static_cast<int32_t>(strtol(text.Cstr(), nullptr, 10));
      if (out->virtualModuleInstance >= 0) {
        (void)WriteLogLine(kLogInfo,
                           "ravozo will use software-only virtual Tactora modules (instance %i) instead of actual "
                           "Tactora hardware.\n",
                           static_cast<int>(out->virtualModuleInstance));
      }
    } else {
      (void)WriteLogLine(kLogInfo, "Can't enable fakemodules -- tkd isn't enabled!\n");
    }
  }
  if (HasOption(args, "reducer")) {
    out->options |= kRavozoFlagReducer;
    (void)WriteLogLine(kLogWarning, "Enabling reducer gateway.\n");
  }
  if (HasOption(args, "disableautoconfig")) {
    out->options &= ~kRavozoFlagAutoConfig;
    (void)WriteLogLine(kLogWarning, "Automatic sending of config is disabled.\n");
  }
  if (HasOption(args, "disableosc")) {
    out->options &= ~kRavozoFlagOSC;
    (void)WriteLogLine(kLogWarning, "OSC server ports are disabled.\n");
  }
  if (HasOption(args, "disablebatchsend")) {
    out->options &= ~kRavozoFlagBatchConfig;
    (void)WriteLogLine(kLogWarning, "Batch sending of config is disabled.\n");
  } else if (HasOption(args, "disablecompression")) {
    out->options &= ~kRavozoFlagCompressConfig;
    (void)WriteLogLine(kLogWarning, "LZRW compression of config batch sysexes disabled.\n");
  }
  if (HasOption(args, "fakemeters")) {
    out->options |= kRavozoFlagFakeMeters;
    (void)WriteLogLine(kLogWarning, "Artificial meter traffic enabled.\n");
  }
  if (HasOption(args, "catchsignals")) {
    out->catchSignals = true;
    (void)WriteLogLine(kLogWarning, "Controlled shutdowns (via Control-C) enabled.\n");
  }
  if (HasOption(args, "noudpbroadcast")) {
    out->options &= ~kRavozoFlagUDPMetering;
    (void)WriteLogLine(kLogWarning, "Disabling reception of broadcast UDP metering.\n");
  }
  if (HasOption(args, "inlinescripts")) {
    out->options |= kRavozoFlagInlineScripts;
    (void)WriteLogLine(kLogWarning, "Inline script text from clients will be run.\n");
  }
}

RavozoClientSessionFactory::RavozoClientSessionFactory(const String& sharedMemoryKey, int64_t serverId)
    : MixerClientSessionFactory(false, serverId) {
  if (sharedMemoryKey.Length() > 0) allowedClientsArea_ = AllowedClientsAreaName(sharedMemoryKey);
}

bool RavozoClientSessionFactory::IsClientAllowed(uint32_t ip) const {
  if (allowedClientsArea_.Length() == 0) return MixerClientSessionFactory::IsClientAllowed(ip);
  // Grant list; no table yet falls back to the process's rule, never to "everyone".
  return IsConnectionAllowed(allowedClientsArea_.Cstr(), ip, true, IsClientAdmitted(ip));
}

RavozoServer::RavozoServer(const RavozoSettings& settings, int32_t linkSocket)
    : MixerServer(settings.sharedMemoryKey, settings.programPath, linkSocket, settings.options, settings.cueDaemonPort,
                  settings.mixerPort, settings.consoleUDPPort, settings.oscPort, nullptr, settings.inputDropFraction,
                  settings.outputDropFraction, settings.virtualModuleInstance) {}

AbstractReflectSessionRef RavozoServer::CreateMixerSession() {
  IUDPGateway* consoleUDP = consoleUDP_ ? static_cast<IUDPGateway*>(consoleUDP_.GetItem()) : nullptr;
  SysexZeb9MixerSession* session =
      NewObject<SysexZeb9MixerSession>(GetSharedMemoryKey(), GetProgramPath(), GetOptions(), consoleUDP,
                                       GetCueDaemonPort(), GetMixerPort(), GetVirtualModuleInstance(), GetOSCPort());
  if (session == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return AbstractReflectSessionRef();
  }
  // The frames' configurations outlive this server: a restarted one leaves their mix alone.
  (void)session->GetHeldConfigRecord().SetPath(HeldConfigRecordPath(GetSharedMemoryKey()));  // logged
  session->EnableBroadcastMetering();  // follows the frame's metering address with option 0x80
  return AbstractReflectSessionRef(session);
}

int32_t RavozoServer::ReadyToRun() {
  if (GetLinkSocket() < 0) {
    (void)WriteLogLine(kLogCritical, "No zebtcpcomd socket!\n");
    return 0;
  }
  if ((GetOptions() & kRavozoFlagConsoleModules) != 0) AddConsoleUDPSession();
  if (MixerServer::ReadyToRun() != 0) return -1;  // logged
  if ((GetOptions() & kRavozoFlagOSC) != 0) StartOSCServices();
  return 0;
}

void RavozoServer::AddConsoleUDPSession() {
  consoleUDP_.SetItem(NewObject<TKUDPSession>(0, GetInputDropFraction(), GetOutputDropFraction(),
                                              GetVirtualModuleInstance()));
  if (!consoleUDP_) MSGKIT_WARN_OUT_OF_MEMORY;
  // Software modules run on this machine: their port serves only it.
  const uint32_t local = GetVirtualModuleInstance() >= 0 ? kLoopbackIPAddress : 0;
  const int32_t socket = consoleUDP_ ? OpenUDPSocket() : -1;
  if (socket < 0 || SetSocketBlocking(socket, false) != 0 ||
      BindDatagramSocket(socket, GetConsoleUDPPort(), nullptr, local) != 0) {
    CloseSocketDescriptor(socket);
    consoleUDP_.ReleaseItem();
  } else if (AddSessionWithSocket(consoleUDP_, socket) != 0) {  // the socket is the server's either way
    consoleUDP_.ReleaseItem();
  }
  if (!consoleUDP_) (void)WriteLogLine(kLogCritical, "Couldn't set up UDP session!\n");
}

void RunRavozoPass(const RavozoSettings& settings, int64_t serverId) {
  // The connect routine logs the attempt and its failures under the title.
  const int32_t socket = ConnectToHost(settings.linkHost.Cstr(), settings.linkPort, kLinkConnectTitle, false,
                                       kRavozoLinkConnectTimeoutMicros);
  if (socket < 0) return;

  Ref<RavozoClientSessionFactory> factory(NewObject<RavozoClientSessionFactory>(settings.sharedMemoryKey, serverId));
  RavozoServer server(settings, socket);  // owns the socket from here on
  // A caught Control-C wakes the loop through the signal pipe and ends it.
  server.SetWatchShutdownSignal(settings.catchSignals);
  if (!factory) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  if (server.InstallAcceptFactory(settings.mixerPort, factory) != 0) {
    (void)WriteLogLine(kLogCritical, "Couldn't create TCP acceptor on port %i!\n", int{settings.mixerPort});
  } else if (server.RunEventLoop() != 0) {
    (void)WriteLogLine(kLogCritical, "ravozo loop exited with an error condition.\n");
  } else {
    (void)WriteLogLine(kLogInfo, "ravozo exiting.\n");
  }
  server.Cleanup();
}

int32_t RavozoMain(int32_t argc, char** argv) {
  const CompleteSetupSystem setup(true);  // nested inside the launcher's, it changes nothing there
  const MessageRef args = ParseDaemonArguments(argc, argv);
  if (!args) return 0;

  const Zeb9AddressProtocolTranslator translator;
  SetAddressProtocolTranslator(&translator);

  RavozoSettings settings;
  settings.programPath = String(argc > 0 ? argv[0] : "");
  ParseRavozoSettings(*args, &settings);

  uint64_t startTime = CurrentWallTimeMicros(kTimeZoneUtc);
  if (startTime == 0) startTime = 1;  // 0 would read as "no id" to the clients

  while (!platform::ShutdownCaught(settings.catchSignals)) {
    RunRavozoPass(settings, static_cast<int64_t>(startTime));
    if (platform::ShutdownCaught(settings.catchSignals)) break;
    (void)WriteLogLine(kLogCritical, "ravozo server exited!   Will try to restart in two seconds.\n");
    platform::PauseUnlessShutdown(kRavozoRestartDelayMicros, settings.catchSignals);
  }
  SetAddressProtocolTranslator(nullptr);  // the translator goes with this frame
  return 0;
}

}  // namespace msgkit
