// ZebtcpcomdMain.cpp — the frame link daemon's program entry: options, upstream links and the restart loop.
#include "zebtcpcomd/ZebtcpcomdMain.h"

#include "msgkit/dataio/RS232DataIO.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/reflector/ExecutionCheckpoint.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "platform/SignalCatcher.h"
#include "zebtcpcomd/FailoverDataIO.h"
#include "zebtcpcomd/ZebTCPComServer.h"
#include "zebtcpcomd/ZebTCPComSession.h"
#include "zebtcpcomd/ZebTCPComSessionFactory.h"
#include "zebtcpcomd/ZebTCPComSettings.h"

#include <poll.h>

namespace msgkit {

namespace {

// Runs the frame link daemon as a series of server cycles. Options are parsed once into the
// process settings and an options object; each cycle then builds a new server, opens the upstream
// links afresh, wraps them in one session and runs the event loop until it returns.
// OpenUpstreamLinks records the link type in the shared settings and MakeUpstreamSession reads it
// there, so the links must be opened first. A cycle that fails to start ends like one that ran: it
// is cleaned up, and the daemon pauses and tries again unless a shutdown was caught.
constexpr int32_t kOptionsFailedExitCode = 10;
// The upstream session: what the frame sends carries tag 3 (to the clients), it hears tag 2.
constexpr int32_t kUpstreamInTag = 2;
constexpr int32_t kUpstreamOutTag = 3;
constexpr uint8_t kUpstreamClientType = 5;
constexpr const char* kUpstreamConnectLabel = "FakeHSB";
// Given to LogOutOfMemory with the line number, as the place where the allocation failed.
constexpr const char* kSourceName = "zebtcpcomd\\zebtcpcomd";

DataIORef OpenSerialLink(const UpstreamLinkSpec& entry) {
  RS232DataIO* serial = NewObject<RS232DataIO>(entry.host.Cstr(), kFrameLinkBaudRate, false);
  if (serial == nullptr) {
    LogOutOfMemory(kSourceName, __LINE__);
    return DataIORef();
  }
  // The reference takes the device before it is checked, so the early return below also releases a
  // device that did not open.
  DataIORef link(serial);
  // An open port is not enough: the cycle later hands SelectSocket() to the server, so a
  // descriptor is needed too.
  if (!serial->IsPortOpen() || serial->SelectSocket() < 0) {
    WriteLogLine(kLogError, "Couldn't open serial device [%s]\n", entry.host.Cstr());
    return DataIORef();
  }
  WriteLogLine(kLogInfo, "Opened serial device [%s]\n", entry.host.Cstr());
  return link;
}

DataIORef OpenTCPLink(const UpstreamLinkSpec& entry) {
  // The connect routine logs its own failure lines.
  const int32_t socket = ConnectToHost(entry.host.Cstr(), entry.port, kUpstreamConnectLabel, false, kUpstreamConnectTimeoutMicros);
  if (socket < 0) return DataIORef();
  TCPSocketDataIO* tcp = NewObject<TCPSocketDataIO>(socket, false);
  if (tcp == nullptr) {
    LogOutOfMemory(kSourceName, __LINE__);
    // No object owns the socket yet, so it must be closed by hand here or it would leak on every
    // cycle.
    CloseSocketDescriptor(socket);
    return DataIORef();
  }
  return DataIORef(tcp);
}

// The upstream session over `combined`, its gateway already holding the link, so adding
// it to the server never hands the link's socket to anyone else.
ZebTCPComSessionRef MakeUpstreamSession(const DataIORef& combined) {
  ZebTCPComSessionRef upstream(NewObject<ZebTCPComSession>(kUpstreamInTag, kUpstreamOutTag));
  if (!upstream) {
    LogOutOfMemory(kSourceName, __LINE__);
    return ZebTCPComSessionRef();
  }
  upstream->SetClientType(kUpstreamClientType, 0, 0);
  upstream->SetUpstream(true);
  // Reads what OpenUpstreamLinks stored for this cycle's links.
  upstream->SetSerialLink(GetZebTCPComSettings().linkType == kLinkTypeSerial);
  AbstractMessageIOGatewayRef gateway(upstream->CreateDefaultGateway());
  if (!gateway) return ZebTCPComSessionRef();  // logged by the session
  gateway->ReplaceDataIO(combined);
  upstream->InstallGateway(gateway);
  return upstream;
}

// Failure is only logged and nothing is returned, so the cycle goes on without UDP input, for
// instance when the port is taken.
void AddUDPSession(ZebTCPComServer& server, uint16_t port) {
  ZebTCPComSessionRef udp(NewObject<ZebUDPComSession>(port));
  if (!udp) {
    LogOutOfMemory(kSourceName, __LINE__);
    return;
  }
  const int32_t socket = OpenUDPSocket();
  // A failed add has closed the socket already.
  if (socket < 0 || server.AddSessionWithSocket(udp, socket) != 0) {
    WriteLogLine(kLogError, "Couldn't set up UDP session on port %u (port already in use?)\n", unsigned{port});
  }
}

}  // namespace

DataIORef OpenUpstreamLinks(const Queue<UpstreamLinkSpec>& links) {
  MSGKIT_EXECUTION_CHECKPOINT();
  ZebTCPComSettings& settings = GetZebTCPComSettings();
  DataIORef combined;
  for (uint32_t i = 0; i < links.GetNumItems(); ++i) {
    const UpstreamLinkSpec& entry = links[i];
    DataIORef link;
    if (entry.isSerial) {
      link = OpenSerialLink(entry);
      // Serial sets the type only once the device is open, while TCP sets it before trying to
      // connect. A dead TCP host followed by a working serial device ends as serial; a working
      // serial device followed by TCP stays serial, because combined is then set.
      if (link && !combined) settings.linkType = kLinkTypeSerial;
    } else {
      if (!combined) settings.linkType = kLinkTypeTCP;
      link = OpenTCPLink(entry);
    }
    // The link is null here when opening failed. Entries are added in command-line order, which is
    // also the failover order.
    AddUpstreamLink(link, combined);
  }
  return combined;
}

void RunZebtcpcomdCycle(const ZebtcpcomdOptions& options, const String& programPath) {
  MSGKIT_EXECUTION_CHECKPOINT();
  ZebTCPComServer server(options.sharedMemoryName, programPath);
  server.SetWatchShutdownSignal(options.catchSignals);
  ReflectSessionFactoryRef factory(NewObject<ZebTCPComSessionFactory>(options.sharedMemoryName));
  // A null factory does not end the cycle here; it makes listening false below, which leads to the
  // same clean-up.
  if (!factory) LogOutOfMemory(kSourceName, __LINE__);

  DataIORef combined;
  ZebTCPComSessionRef upstream;
  bool ready = true;
  if (options.links.GetNumItems() > 0) {
    combined = OpenUpstreamLinks(options.links);
    if (combined) upstream = MakeUpstreamSession(combined);
    // With links configured, at least one must open and get its session, otherwise the server is
    // not started. With none configured, ready stays true and the hub runs without an upstream.
    ready = static_cast<bool>(upstream);
  }
  if (ready) {
    if (!options.noUDP) AddUDPSession(server, options.port);
    if (upstream) upstream->SetAnnounceVersion(true);
    // The null test comes first, so a missing factory is never installed. The upstream session is
    // added only after the acceptor is in place.
    bool listening = factory && server.InstallAcceptFactory(options.port, factory) == 0;
    if (!listening) {
      WriteLogLine(kLogCritical, "Couldn't create TCP acceptor on port %i!\n", int{options.port});
    } else if (upstream && server.AddSessionWithSocket(upstream, combined->SelectSocket()) != 0) {
      WriteLogLine(kLogCritical, "Couldn't add the upstream session!\n");
      // Keeps the event loop from starting without the upstream that was asked for.
      listening = false;
    }
    if (listening) {
      if (server.RunEventLoop() != 0) {
        WriteLogLine(kLogCritical, "ZebTCPComServer exiting with an error condition.\n");
      } else {
        WriteLogLine(kLogInfo, "ZebTCPComServer exiting.\n");
      }
    }
  }
  // Runs on every path, also when the event loop was never entered.
  server.Cleanup();
  // This cycle still holds its own reference, so the link is closed even if the upstream session
  // was never added to the server. The next cycle opens the links anew.
  if (combined) combined->CloseStream();
}

int32_t ZebtcpcomdMain(int32_t argc, char** argv) {
  MSGKIT_EXECUTION_CHECKPOINT();
  const CompleteSetupSystem setup(true);  // nested inside the launcher's, it changes nothing there
  const MessageRef args = ParseDaemonArguments(argc, argv);
  if (!args) return kOptionsFailedExitCode;  // logged

  // Done once per program entry and not per cycle, so values from an earlier run in the same
  // process do not carry over.
  ResetZebTCPComSettings();
  ZebTCPComSettings& settings = GetZebTCPComSettings();
  settings.ownDeviceId = kZebTCPComOwnDeviceId;
  ZebtcpcomdOptions options;
  if (ParseZebtcpcomdOptions(*args, &options) != 0) return kOptionsFailedExitCode;  // logged
  settings.maxCustomPrefixNodes = options.maxCustomPrefixNodes;
  if (options.master) {
    WriteLogLine(kLogInfo, "Master Daemon mode activated.\n");
    settings.masterMode = true;
  }
  if (options.catchSignals) WriteLogLine(kLogWarning, "Controlled shutdowns (via Control-C) enabled.\n");
  const String programPath(argc > 0 ? argv[0] : "");

  while (!platform::ShutdownCaught(options.catchSignals)) {
    RunZebtcpcomdCycle(options, programPath);
    // Checked again so that a shutdown during the cycle skips the restart message and the pause.
    // One that arrives during the pause is seen by the loop condition.
    if (platform::ShutdownCaught(options.catchSignals)) break;
    WriteLogLine(kLogCritical, "zebtcpcomd will restart in two seconds...\n");
    platform::PauseUnlessShutdown(kZebtcpcomdRestartDelayMicros, options.catchSignals);
  }
  return 0;
}

}  // namespace msgkit
