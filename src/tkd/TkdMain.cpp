// TkdMain.cpp — the console daemon's program entry: its options, the server of one pass and the restart loop.
#include "tkd/TkdMain.h"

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
#include "support/TKUDPSession.h"
#include "tkd/ModulePacket.h"
#include "tkd/TKControlSession.h"
#include "tkd/TKEditorModuleLogic.h"
#include "tkd/TKFaderModuleLogic.h"
#include "tkd/TKMeterModuleLogic.h"
#include "tkd/TKTransporterModuleLogic.h"

#include <poll.h>

#include <cstdlib>

namespace msgkit {

namespace {

// Looks only at whether the field exists, under any type code; its value is not read, so a flag
// option given with the value 0 is switched on as well.
bool HasTkdOption(const Message& args, const char* name) { return args.LookupFieldArray(name, kAnyTypeCode) != nullptr; }

// The module UDP socket, bound and non-blocking; -1 (logged) when it cannot be had.
int32_t OpenModuleUDPSocket(const TkdSettings& settings) {
  const int32_t socket = OpenUDPSocket();
  const uint32_t local = settings.BindsLoopbackOnly() ? kLoopbackIPAddress : 0;
  // The tests run left to right and stop at the first failure, so a descriptor that was never
  // opened is neither configured nor bound. All three failures meet in one branch, which gives the
  // descriptor back before -1 is returned.
  if (socket < 0 || SetSocketBlocking(socket, false) != 0 ||
      BindDatagramSocket(socket, settings.udpPort, nullptr, local) != 0) {
    CloseSocketDescriptor(socket);
    (void)WriteLogLine(kLogError, "Error setting up UDP session!\n");
    return -1;
  }
  return socket;
}

}  // namespace

// Expects `*out` to hold the defaults already, because an absent option leaves its field as it
// came in. The message size limit is the one option that is not stored in `*out`: it is applied at
// once through its setter.
void ParseTkdSettings(const Message& args, TkdSettings* out) {
  String host;
  uint16_t linkPort = out->linkPort;
  // An empty host would only make every connect fail: keep the default then.
  if (ParseHostPortArgument(args, "host", &host, &linkPort) == 0 && host.Length() > 0) {
    // Host and port are taken over together. Both were parsed into locals, the port seeded with
    // the current one, so a refused argument changes neither and a host given alone keeps the port
    // in force.
    out->linkHost = host;
    out->linkPort = linkPort;
  }
  (void)ParsePortArgument(args, "udpport", &out->udpPort);  // -1: absent or zero, the default stays
  (void)ParsePortArgument(args, "cuedport", &out->cueDaemonPort);
  (void)ParsePortArgument(args, "mixerdport", &out->mixerPort);
  TKUDPSession::ParseLossOption(args, "udpinputdrop", &out->inputDropFraction);
  TKUDPSession::ParseLossOption(args, "udpoutputdrop", &out->outputDropFraction);
  String text;
  if (args.ReadString("udpdelay", 0, text) == 0) {
    const long millis = strtol(text.Cstr(), nullptr, 10);
    // strtol gives 0 for text without digits, so unreadable text and negative numbers both end as
    // no spacing.
    const unsigned long spacing = millis > 0 ? static_cast<unsigned long>(millis) : 0;
    // Widened to 64 bits before the multiplication, so a large delay cannot overflow where long
    // has 32 bits; 5 ms becomes 5000.
    out->sendSpacingMicros = uint64_t{spacing} * 1000;
    (void)WriteLogLine(kLogInfo, "Limiting UDP send-rate to 1 UDP packet every %lums.\n", spacing);
  }
  if (HasTkdOption(args, "udpbroadcast")) {
    out->udpBroadcastMetering = true;
    (void)WriteLogLine(kLogWarning, "Enabling reception of broadcast UDP metering.\n");
  }
  if (args.ReadString("fakemodules", 0, text) == 0) {
    const long instance = strtol(text.Cstr(), nullptr, 10);
    // Text without digits reads as 0 and therefore selects software instance 0, while a negative
    // number or one above INT32_MAX selects hardware.
    out->softwareModuleInstance = instance >= 0 && instance <= INT32_MAX ? static_cast<int32_t>(instance) : -1;
  }
  if (args.ReadString("maxmessagesize", 0, text) == 0) {
    const long bytes = strtol(text.Cstr(), nullptr, 10);
    // The range is checked before the narrowing cast: with a 64-bit long, 4294967297 would
    // otherwise wrap to a limit of 1 byte. Values out of range are passed on as 0.
    SetMaximumOutgoingMessageSize(bytes > 0 && bytes <= INT32_MAX ? static_cast<uint32_t>(bytes) : 0);
  }
  if (HasTkdOption(args, "catchsignals")) {
    out->catchSignals = true;
    (void)WriteLogLine(kLogWarning, "Controlled shutdowns (via Control-C) enabled.\n");
  }
}

// Everything a pass needs is built here as a local, so a restart begins with new sessions, a new
// socket and a new server. Failures are only logged or end the pass early; the caller restarts
// after each of them alike.
void RunTkdPass(const TkdSettings& settings) {
  Ref<TKUDPSession> udpSession(NewObject<TKUDPSession>(settings.sendSpacingMicros, settings.inputDropFraction,
                                                       settings.outputDropFraction, settings.softwareModuleInstance));
  if (!udpSession) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  // A negative result does not end the pass: the control session then gets no gateway, the UDP
  // session is not added, and the server runs with the hub connection alone.
  const int32_t udpSocket = OpenModuleUDPSocket(settings);
  TKServer server;
  // A caught Control-C wakes the loop through the signal pipe and ends it.
  server.SetWatchShutdownSignal(settings.catchSignals);
  // The gateway is passed as a bare pointer into the UDP session. That session's handle is
  // declared before the server and this one, so this frame releases it last.
  AbstractReflectSessionRef control(NewObject<TKControlSession>(
      settings.programPath, udpSocket >= 0 ? static_cast<IUDPGateway*>(udpSession.GetItem()) : nullptr,
      settings.cueDaemonPort, settings.mixerPort, settings.udpBroadcastMetering, settings.softwareModuleInstance));
  if (!control) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    // The descriptor has not been handed to the server yet, so this early return has to close it.
    CloseSocketDescriptor(udpSocket);
    return;
  }
  // The server owns the UDP socket once the session is added (also when adding fails).
  const bool udpAdded = udpSocket < 0 || server.AddSessionWithSocket(udpSession, udpSocket) == 0;
  const uint32_t hubAddress = ResolveHostName(settings.linkHost.Cstr(), false);
  // The server needs both steps: a failed UDP add or an unresolved host (address 0) skips the
  // connect session, and the loop is then not entered.
  const bool controlAdded =
      udpAdded && hubAddress != 0 && server.AddNewConnectSession(control, hubAddress, settings.linkPort) == 0;
  if (!controlAdded) {
    (void)WriteLogLine(kLogCritical, "Couldn't add control session to tkd!\n");
  } else if (server.RunEventLoop() != 0) {
    (void)WriteLogLine(kLogCritical, "tkd loop exited with an error condition.\n");
  } else {
    (void)WriteLogLine(kLogInfo, "tkd exiting.\n");
  }
  // Reached from all three branches, so sessions are also released when only some were added or
  // the loop never ran.
  server.Cleanup();
}

int32_t TkdMain(int32_t argc, char** argv) {
  const CompleteSetupSystem setup(true);  // nested inside the launcher's, it changes nothing there
  const MessageRef args = ParseDaemonArguments(argc, argv);
  if (!args) return 0;

  TkdSettings settings;
  settings.programPath = String(argc > 0 ? argv[0] : "");
  ParseTkdSettings(*args, &settings);

  // Registered by address, so this object has to outlive every pass; the registration is cleared
  // before the function returns.
  const Zeb9AddressProtocolTranslator translator;
  SetAddressProtocolTranslator(&translator);
  SetTKModuleLogicMaker(kTKModuleTypeFader, &MakeTKFaderModuleLogic);
  SetTKModuleLogicMaker(kTKModuleTypeMeter, &MakeTKMeterModuleLogic);
  SetTKModuleLogicMaker(kTKModuleTypeTransporter, &MakeTKTransporterModuleLogic);
  SetTKModuleLogicMaker(kTKModuleTypeEditor, &MakeTKEditorModuleLogic);
  // Shutdown is checked twice per round: here for a signal that arrives during the pause, and
  // after the pass so that neither the restart line nor the pause follows a requested end.
  while (!platform::ShutdownCaught(settings.catchSignals)) {
    RunTkdPass(settings);
    if (platform::ShutdownCaught(settings.catchSignals)) break;
    (void)WriteLogLine(kLogCritical, "tkd server exited!   Will try to restart in two seconds.\n");
    platform::PauseUnlessShutdown(kTkdRestartDelayMicros, settings.catchSignals);
  }
  SetAddressProtocolTranslator(nullptr);  // the translator goes with this frame
  return 0;
}

}  // namespace msgkit
