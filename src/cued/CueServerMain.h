// CueServerMain.h — the cue server program: its options, the cycles around the frame link, and what survives them.
#pragma once

#include "cued/LemurRebootDetectSession.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

constexpr uint16_t kCueDefaultFrameLinkPort = 2980;
constexpr uint16_t kCueDefaultMixerPort = 14001;
constexpr uint16_t kCueDefaultClientPort = 14002;
constexpr uint16_t kCueDefaultHttpPort = 8000;
/// Discovery pings arrive here whatever the client port is.
constexpr uint16_t kCueDefaultDiscoveryPort = 14002;
/// Every option bit but externals reprocessing debug.
constexpr uint32_t kCueDefaultOptions = 0xFFFFFFF7;
constexpr uint64_t kCueLinkConnectTimeoutMicros = 5'000'000;
/// Pause between the end of one cycle and the next.
constexpr uint64_t kCueCyclePauseMicros = 2'000'000;
/// A link that the hub closes this soon after the loop began serving it was refused: a
/// refusing hub closes at once, while a client of an admitting one takes longer than this
/// to arrive, however loaded the machine.
constexpr uint64_t kCueRefusedLinkMicros = 250'000;
/// The longest pause between links that the hub closes as soon as they are made.
constexpr uint64_t kCueRefusedLinkMaxPauseMicros = 32'000'000;

/// Everything the cue server reads from its command line.
struct CueServerSettings {
  String sharedMemoryKey;                         // "shmem"
  String linkHost = "127.0.0.1";                  // "host" (host or host:port)
  uint16_t linkPort = kCueDefaultFrameLinkPort;
  String mixerHost = "127.0.0.1";                 // "ravozo" or "mixerd"
  uint16_t mixerPort = kCueDefaultMixerPort;
  uint16_t clientPort = kCueDefaultClientPort;    // "port"
  uint16_t httpPort = kCueDefaultHttpPort;        // "httpport"
  uint16_t discoveryPort = kCueDefaultDiscoveryPort;  // "discoveryport" (several instances on one host)
  uint32_t options = kCueDefaultOptions;
  bool catchSignals = false;                      // "catchsignals"
  bool lemurDetectDisabled = false;               // "disablelemurdetect"
  /// "lemurping" (address:port), "lemurlistenport", "lemurprobeport": where the Lemur
  /// reboot detector pings, listens and probes (loopback and free ports in tests).
  LemurDetectPorts lemurPorts;
  bool openToAll = false;                         // "public"
  /// "templatelimit" (seconds, at least 1): the longest a template call may run.
  uint64_t templateLimitMicros = 10'000'000;
  String templatesFolder;                         // "templates" (empty: beside the executable)
  /// The instance's operator token, loaded at start (never from the command line, never
  /// logged); empty: no operator login.
  String operatorToken;
};

/// Reads the options from parsed arguments (one string field per key; a bare word counts
/// when a field of that name exists), logging each option's line at the warning level.
/// Never fails: unusable values keep the defaults.
void ParseCueServerSettings(const Message& args, CueServerSettings* out);

class CueProjectAutosave;

/// What lives across cycles: the server id, the project and its log, and the writer
/// that keeps the project on disk (borrowed; null: not kept).
struct CueServerState {
  uint64_t serverId = 1;
  Message project;
  Message log;
  CueProjectAutosave* autosave = nullptr;
};

/// One cycle: connects to the hub (giving up after 5 s), builds the sessions and
/// acceptors, runs the loop until the link goes (or a caught signal), and tears it all
/// down again; the project and log go back into `state`. True when the loop served the
/// link (from the time put in `outServedMicros`, when given); false when no link was made
/// or the sessions could not be set up.
[[nodiscard]] bool RunCueServerCycle(const CueServerSettings& settings, CueServerState& state,
                                     uint64_t* outServedMicros = nullptr);

/// The cue server (daemon kind 2): options, server id, the project kept in the
/// instance's private folder (else the default project), then cycles
/// each followed by the reconnect line and a 2 s pause, until a caught SIGINT or SIGTERM
/// ("catchsignals") ends it. Always 0.
[[nodiscard]] int32_t CueServerMain(int32_t argc, char** argv);

}  // namespace msgkit
