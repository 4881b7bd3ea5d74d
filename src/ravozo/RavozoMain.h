// RavozoMain.h — the mixer daemon's program entry: its options, the frame-link server and the restart loop.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "ravozo/MixerClientSession.h"
#include "ravozo/MixerServer.h"
#include "ravozo/SysexZeb9MixerSession.h"
#include "support/TKUDPSession.h"

#include <cstdint>

namespace msgkit {

constexpr uint16_t kRavozoDefaultFrameLinkPort = 2980;
constexpr uint16_t kRavozoDefaultMixerPort = 14001;
constexpr uint16_t kRavozoDefaultCueDaemonPort = 14002;
constexpr uint16_t kRavozoDefaultConsoleUDPPort = 12304;
constexpr uint16_t kRavozoDefaultOSCPort = 14005;
/// Connect time-out towards the frame link hub.
constexpr uint64_t kRavozoLinkConnectTimeoutMicros = 5'000'000;
/// Pause between the end of one server pass and the next.
constexpr uint64_t kRavozoRestartDelayMicros = 2'000'000;

/// Everything one run of the daemon reads from its command line.
struct RavozoSettings {
  String sharedMemoryKey;                      // "shmem"; empty: no allowed-client table of its own
  String programPath;                          // argv[0]
  String linkHost = "127.0.0.1";               // "host" (host or host:port)
  uint16_t linkPort = kRavozoDefaultFrameLinkPort;
  uint16_t mixerPort = kRavozoDefaultMixerPort;          // "port"
  uint16_t cueDaemonPort = kRavozoDefaultCueDaemonPort;  // "cuedport"
  uint16_t consoleUDPPort = kRavozoDefaultConsoleUDPPort;  // "udpport"
  uint16_t oscPort = kRavozoDefaultOSCPort;    // "oscport"
  float inputDropFraction = 0.0f;              // "udpinputdrop" percent / 100, 0..1
  float outputDropFraction = 0.0f;             // "udpoutputdrop"
  int32_t virtualModuleInstance = -1;          // "fakemodules" (only with "tkd")
  bool catchSignals = false;                   // "catchsignals"
  uint32_t options = kRavozoDefaultOptions;    // the option word (kRavozoFlag... bits)
};

/// Reads the daemon's own options from parsed arguments (one string field per key; a bare
/// key counts as present) into `*out`, logging the line each option announces. Never
/// fails: bad numbers keep the default or are clamped.
void ParseRavozoSettings(const Message& args, RavozoSettings* out);

/// The client factory of the mixer port. With an allowed-client table name it admits a
/// peer when that table lists it; without the table (or without a name) the process's
/// own rule holds (loopback peers only unless opened to all).
class RavozoClientSessionFactory : public MixerClientSessionFactory {
 public:
  RavozoClientSessionFactory(const String& sharedMemoryKey, int64_t serverId);
  [[nodiscard]] bool IsClientAllowed(uint32_t ip) const override;

 private:
  String allowedClientsArea_;
};

/// The mixer daemon's server of one pass: ReadyToRun opens the console modules' UDP
/// session (with "tkd"), adds the frame session on the link socket, then the OSC services.
class RavozoServer : public MixerServer {
 public:
  RavozoServer(const RavozoSettings& settings, int32_t linkSocket);
  /// Without a link socket: logged, 0 and no session. Otherwise the frame session or -1.
  [[nodiscard]] int32_t ReadyToRun() override;
  /// The frame session on this server's settings (SysexZeb9MixerSession).
  [[nodiscard]] AbstractReflectSessionRef CreateMixerSession() override;

 private:
  /// The OSC UDP session and the OSC TCP factory on the OSC port (RavozoOSCServices.cpp);
  /// a failure is logged and the daemon runs on without that service.
  void StartOSCServices();
  // Opens the console modules' UDP session; logged and left out on any failure.
  void AddConsoleUDPSession();

  Ref<TKUDPSession> consoleUDP_;  // empty without "tkd" or when it could not be set up
};

/// One pass: connect to the hub, build the server and its client factory, run the loop,
/// clean up. Returns after the pass (without the restart pause).
void RunRavozoPass(const RavozoSettings& settings, int64_t serverId);

/// The mixer daemon (daemon kind 1): parses its options, then runs passes, each followed
/// by the restart line and a 2 s pause, until a caught SIGINT or SIGTERM ("catchsignals")
/// ends it. Always 0.
[[nodiscard]] int32_t RavozoMain(int32_t argc, char** argv);

}  // namespace msgkit
