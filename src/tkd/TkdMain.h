// TkdMain.h — the console daemon's program entry: its options, the server of one pass and the restart loop.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

constexpr uint16_t kTkdDefaultLinkPort = 2980;
constexpr uint16_t kTkdDefaultUDPPort = 12304;
constexpr uint16_t kTkdDefaultCueDaemonPort = 14002;
constexpr uint16_t kTkdDefaultMixerPort = 14001;
/// Pause between the end of one server pass and the next.
constexpr uint64_t kTkdRestartDelayMicros = 2'000'000;

/// Everything one run of the daemon reads from its command line.
struct TkdSettings {
  String programPath;                          // argv[0]: launches software modules
  String linkHost = "127.0.0.1";               // "host" (host or host:port)
  uint16_t linkPort = kTkdDefaultLinkPort;
  uint16_t udpPort = kTkdDefaultUDPPort;       // "udpport"
  uint16_t cueDaemonPort = kTkdDefaultCueDaemonPort;  // "cuedport"
  uint16_t mixerPort = kTkdDefaultMixerPort;   // "mixerdport"
  float inputDropFraction = 0.0f;              // "udpinputdrop" percent / 100, 0..1
  float outputDropFraction = 0.0f;             // "udpoutputdrop"
  uint64_t sendSpacingMicros = 0;              // "udpdelay" ms × 1000
  bool udpBroadcastMetering = false;           // "udpbroadcast"
  int32_t softwareModuleInstance = -1;         // "fakemodules"; negative: hardware
  bool catchSignals = false;                   // "catchsignals"
  /// With software modules the UDP port serves only this machine.
  [[nodiscard]] bool BindsLoopbackOnly() const { return softwareModuleInstance >= 0; }
};

/// Reads the daemon's options from parsed arguments (one string field per key; a bare key
/// counts as present) into `*out`, logging the line each option announces. Never fails:
/// bad numbers keep the default or are clamped.
void ParseTkdSettings(const Message& args, TkdSettings* out);

/// The console daemon's server: no listening port, only its own outgoing sessions.
class TKServer : public ReflectServer {
 public:
  [[nodiscard]] const char* ServerName() const override { return "Tactora 2"; }
};

/// One pass: the module UDP socket (or none when its port is taken), the server with its
/// control session, the loop, clean-up. Returns after the pass (without the pause).
void RunTkdPass(const TkdSettings& settings);

/// The console daemon (daemon kind 3): parses its options, then runs passes, each
/// followed by the restart line and a 2 s pause, until a caught SIGINT or SIGTERM
/// ("catchsignals") ends it. Always 0.
[[nodiscard]] int32_t TkdMain(int32_t argc, char** argv);

}  // namespace msgkit
