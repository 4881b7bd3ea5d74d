// ZarudoduvoMain.cpp — the frame engine simulator program: options, start-up, the 40 ms tick (and the idle wait
// that replaces it while nothing is due), routing and the link hello.
#include "zeb9/subsys/ZarudoduvoMain.h"

#include "msgkit/message/Message.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/reflector/ExecutionCheckpoint.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "platform/PrivateFolder.h"
#include "platform/SignalCatcher.h"
#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/Extsub.h"
#include "zeb9/subsys/PortOutputBudget.h"
#include "zeb9/subsys/SV4Subsystem.h"
#include "zeb9/subsys/SystemSubsystems.h"
#include "zebcpxd/InstanceToken.h"
#include "zebcpxd/ZebcpxdMain.h"

#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

namespace msgkit::engine {

namespace {

constexpr int32_t kDisconnectedWaitMillis = 500;
constexpr uint32_t kEmulatedTicksPerMilli = 38000;
constexpr uint8_t kLinkHelloHead[] = {0x1F, 0x7E, 0x30, 0x3F, 0x00, kSimulatorClientType};

// Routing targets of the card's output (frame device bytes).
constexpr int32_t kTargetAllCards = 63;
constexpr int32_t kTargetThisCard = 59;
constexpr int32_t kTargetBoth = 60;

ZarudoduvoEngine*& CurrentEngine() {
  static ZarudoduvoEngine* engine = nullptr;
  return engine;
}

// The 528-byte relay object the cue engine keeps beside the manager.
struct Cubrelay {
  MIDISubSystemManager* manager = nullptr;
  uint8_t area[512] = {};
  int32_t counters[3] = {};
};

Cubrelay& CubrelayObject() {
  static Cubrelay relay;
  return relay;
}

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

void SyncFrameClock(uint32_t frameTicks) {
  if (ZarudoduvoEngine* engine = ZarudoduvoEngine::Current()) engine->Clock().Sync(frameTicks, CurrentRunTimeMicros());
}

// Waits up to `millis` for `fd` (may be -1) or a caught Control-C, without spinning.
void WaitQuietly(int32_t fd, int32_t millis, bool catchSignals) {
  pollfd entries[2] = {{fd, POLLIN, 0}, {catchSignals ? platform::ShutdownSignalFd() : -1, POLLIN, 0}};
  (void)poll(entries, 2, millis);  // woken early or by time; either way the next tick looks again
}

}  // namespace

void ParseZarudoduvoOptions(int32_t argc, const char* const* argv, ZarudoduvoOptions* options) {
  for (int32_t i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (StartsWith(a, "accept")) {
      options->acceptMode = true;
      if (a[6] == '=' && atoi(a + 7) > 0) options->acceptPort = uint16_t(atoi(a + 7));
    } else if (StartsWith(a, "host=")) {
      const char* name = a + 5;
      const char* colon = strchr(name, ':');
      options->host = colon != nullptr ? String(name, uint32_t(colon - name)) : String(name);
      if (colon != nullptr && atoi(colon + 1) > 0) options->connectPort = uint16_t(atoi(colon + 1));
    } else if (StartsWith(a, "id=")) {
      options->dspNumber = atoi(a + 3);
    } else if (StartsWith(a, "fakeid=")) {
      options->fakeId = atoi(a + 7);
    } else if (strcmp(a, "public") == 0) {
      options->isPublic = true;
    } else if (strcmp(a, "catchsignals") == 0) {
      options->catchSignals = true;
    } else if (strcmp(a, "remoteshutdown") == 0) {
      options->remoteShutdown = true;
    } else if (StartsWith(a, "shutdownword=")) {
      options->shutdownWord = a + 13;
    }
  }
  if (options->fakeId < 0) options->fakeId = options->dspNumber - 1;
}

uint32_t ShortMessageLength(uint8_t status) {
  if (status >= 0x80 && status <= 0xBF) return 3;
  if (status >= 0xC0 && status <= 0xDF) return 2;
  if (status >= 0xE0 && status <= 0xEF) return 3;
  switch (status) {
    case 0xF1: return 2;
    case 0xF2: return 3;
    case 0xF3: return 2;
    case 0xF6: case 0xF8: case 0xF9: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: return 1;
    default: return 0;  // F4, F5, F7, FD and data bytes
  }
}

int32_t EmulatorLinkSend(void* link, const MIDISysEx* sysex, const uint8_t* message) {
  auto* driver = static_cast<LinkDriver*>(link);
  if (driver == nullptr) return 0;
  if (message != nullptr && message[0] != 0xF0) {
    const uint32_t length = ShortMessageLength(message[0]);
    return length > 0 ? driver->Send(message, length, -1) : 0;
  }
  if (sysex == nullptr || sysex->Length() == 0) return 0;
  return driver->Send(sysex->Data(), sysex->Length(), -1);
}

int32_t EmulatorRouteMidiOutput(int32_t target, const uint8_t* message, const MIDISysEx* sysex, int32_t sourcePort) {
  ZarudoduvoEngine* engine = ZarudoduvoEngine::Current();
  return engine != nullptr ? engine->RouteMidiOutput(target, message, sysex, sourcePort) : 0;
}

uint32_t EmulatorClockTicks() { return uint32_t((CurrentRunTimeMicros() / 1000) * kEmulatedTicksPerMilli); }

uint32_t EmulatorClockTicksSince(uint32_t start) { return EmulatorClockTicks() - start; }

int32_t OwnDeviceNumber() {
  ZarudoduvoEngine* engine = ZarudoduvoEngine::Current();
  return engine != nullptr ? engine->OwnDevice() : kDefaultDspNumber - 1;
}

ZarudoduvoEngine::ZarudoduvoEngine() { CurrentEngine() = this; }

ZarudoduvoEngine::~ZarudoduvoEngine() {
  if (CurrentEngine() == this) CurrentEngine() = nullptr;
  if (initialized_) ReleaseSystemSubsystems();
}

ZarudoduvoEngine* ZarudoduvoEngine::Current() { return CurrentEngine(); }

const char* ZarudoduvoEngine::Init(const ZarudoduvoOptions& options) {
  options_ = options;
  ownDevice_ = options.dspNumber - 1;
  std::minstd_rand random(uint32_t(time(nullptr)));
  bootId_ = int32_t(random() % 16383 + 1);
  GetEngineCounters().bootId = bootId_;
  initialized_ = true;

  const LinkDriverFactoryTable* table = LinkDriverTable();
  if (table == nullptr) return "create TCP driver";
  LinkDriverParameters parameters;
  (void)table->copyHost(options.acceptMode ? "127.0.0.1" : options.host.Cstr(), &parameters);
  if (options.acceptMode) {
    parameters.port = options.acceptPort;
    link_ = table->openServer(nullptr, parameters, options.isPublic);
    if (!link_) return "bind to accept port";
  } else {
    parameters.port = options.connectPort;
    link_ = table->openClient(nullptr, parameters);
    if (!link_) return "setup zebtcpcomd socket";
  }
  if (!ioPoints_.Init(options.fakeId)) return "create IOPoints";
  CubrelayObject() = Cubrelay();
  CubrelayObject().manager = &manager_;
  manager_.Setup(ownDevice_, link_.get(), &EmulatorLinkSend, &CubrelayObject());
  manager_.SetClockSync(&SyncFrameClock);
  if (options.remoteShutdown || options.shutdownWord.Length() > 0) {
    if (!ConfigureRemoteShutdown(options.remoteShutdown, options.shutdownWord.Cstr())) {
      WriteLogLine(kLogError, "zarudoduvo: the shutdown word must be 6 characters; remote shutdown stays off\n");
    }
  }
  if (!RegisterSyssub(&manager_)) return "initialize MIDISubSystemManager";
  (void)manager_.EnableSubsystem(kClassSyssub, 1);  // no enable handlers: the flag is simply set
  if (!RegisterCasl(&manager_)) return "initialize CASL";
  (void)manager_.EnableSubsystem(16, 1);
  if (!RegisterExtsub(&manager_, &ioPoints_)) return "initialize EXT";
  (void)manager_.EnableSubsystem(37, 1);
  if (!RegisterDspsub(&manager_, &ioPoints_)) return "initialize DSPSub";
  (void)manager_.EnableSubsystem(kClassDspsub, 1);
  if (!InitSV4Subsystem(&manager_)) return "initialize SV4Sub";
  (void)manager_.EnableSubsystem(49, 1);
  if (!options.acceptMode && link_->Connected()) {
    refusedLinks_.LinkMade(CurrentRunTimeMicros());
    SendLinkHello();
  }
  return nullptr;
}

void ZarudoduvoEngine::SendLinkHello() {
  MIDISysEx hello;
  (void)hello.AppendUncounted(0xF0);
  hello.AppendBytes(kLinkHelloHead, sizeof(kLinkHelloHead));
  const uint8_t indexes[2] = {uint8_t(ownDevice_ & 0x7F), 0};
  hello.AppendBytes(indexes, 2);
  (void)hello.AppendUncounted(uint8_t(-hello.Sum() & 0x7F));
  (void)hello.AppendUncounted(0xF7);
  (void)manager_.Output(&hello);
}

int32_t ZarudoduvoEngine::RouteMidiOutput(int32_t target, const uint8_t* message, const MIDISysEx* sysex,
                                          int32_t sourcePort) {
  bool toLink = false;
  bool local = false;
  if (target == 57 || target == 58 || target == 61 || target == kDeviceReply) {
    toLink = true;
  } else if (target == kTargetBoth || target == kTargetAllCards) {
    toLink = local = true;
  } else if (target == kTargetThisCard || target == ownDevice_) {
    local = true;
  }
  int32_t result = 0;
  if (toLink) result = EmulatorLinkSend(link_.get(), sysex, message);
  if (local) (void)manager_.DispatchMidiMessage(sysex, message, sourcePort, kLinkMarkerLocal);
  return result;
}

void ZarudoduvoEngine::ParseLinkInput(const uint8_t* bytes, uint32_t count) {
  inputSinceWork_ = true;
  parser_.ParseBytes(bytes, count, [this](const MIDIMessage& message) {
    (void)manager_.DispatchMidiMessage(&parser_.Sysex(), message.Bytes(), -1, kLinkMarkerLocal);
  });
}

void ZarudoduvoEngine::RunTickWork(uint64_t now) {
  if (workRan_ && now - lastWorkMicros_ < kTickMicros) {
    if (++suppressedTicks_ % kSuppressedTicksPerWarning == 0) {
      LogMessage("&wWarning, INITMAIN_Tick() has been suppressed %lu times!\n",
                 static_cast<unsigned long>(suppressedTicks_));
    }
    return;
  }
  // The ports' backlogs empty at their rates as time passes. Undrained, the link's budget
  // stays full once its first 50 ms worth is sent, and subscribed values stop being reported.
  if (workRan_ && now > lastWorkMicros_) {
    PortOutputBudget::Drain(int32_t(std::min<uint64_t>((now - lastWorkMicros_) / 1000, INT32_MAX)));
  }
  workRan_ = true;
  lastWorkMicros_ = now;
  inputSinceWork_ = false;
  frameTime_ = clock_.Now(now);
  manager_.Tick();
  if (DSPPlugInManager* plugIns = GetPlugInManager()) {
    (void)plugIns->PollReady();
    plugIns->PerformPendingDump();
  }
}

void ZarudoduvoEngine::ReadLinkUntil(uint64_t deadlineMicros) {
  uint8_t chunk[kLinkReadChunkBytes];
  for (uint64_t now = CurrentRunTimeMicros(); now < deadlineMicros && link_->Connected();
       now = CurrentRunTimeMicros()) {
    const uint64_t waitBegan = now;
    // Rounded up: a wait rounded down to 0 ms would spin through the tick's last millisecond.
    if (!link_->WaitReadable(int32_t((deadlineMicros - now + 999) / 1000))) continue;
    // Read what is there without another readiness test per chunk; a receive that finds
    // nothing ends the pass.
    while (CurrentRunTimeMicros() < deadlineMicros) {
      const int32_t got = link_->ReceiveNow(chunk, sizeof(chunk));
      if (got <= 0) break;
      refusedLinks_.DataReceived();
      frameTime_ = clock_.Now(waitBegan);
      // The parser grows its buffer as a message needs it and drops one that outgrows the
      // limit on its own, so a chunk is never refused whole.
      ParseLinkInput(chunk, uint32_t(got));
    }
    link_->Flush();
    if (options_.catchSignals && platform::IsShutdownRequested()) return;
  }
}

bool ZarudoduvoEngine::HasWorkDue() const {
  if (inputSinceWork_ || manager_.HasWorkDue()) return true;
  for (int32_t slot = 0; slot < kBudgetSlots; ++slot) {
    if (PortOutputBudget::Backlog(slot) > 0) return true;
  }
  return false;
}

bool ZarudoduvoEngine::WaitWhileIdle() {
  idleWaits_.fetch_add(1, std::memory_order_release);
  pollfd entries[2] = {{link_->DataSocket(), POLLIN, 0},
                       {options_.catchSignals ? platform::ShutdownSignalFd() : -1, POLLIN, 0}};
  // Input (or a closed link) ends the wait; the next tick's work then runs before the input
  // is read, so what the input starts counts its time from there.
  return poll(entries, 2, options_.idleWaitMillis) == 0;
}

void ZarudoduvoEngine::Tick() {
  const uint64_t now = CurrentRunTimeMicros();
  const uint64_t deadline = now + kTickMicros;
  clock_.BaseIfUnset(now);
  // After a wait that ran out, one tick's work looks at the values; still quiet, the
  // engine waits again without reading for a tick first.
  const bool lookOnly = idleWaitTimedOut_ && workRan_ && now - lastWorkMicros_ >= kTickMicros;
  idleWaitTimedOut_ = false;
  RunTickWork(now);
  if (link_->Connected()) {
    link_->Flush();
    const bool stopping = options_.catchSignals && platform::IsShutdownRequested();
    if (lookOnly && !HasWorkDue() && !stopping) {
      idleWaitTimedOut_ = WaitWhileIdle();
      return;
    }
    ReadLinkUntil(deadline);
    // Work seen after the read counts too: input read at the tick's end is handled by
    // the next tick's work, never waited past.
    quietTicks_ = HasWorkDue() ? 0 : std::min(quietTicks_ + 1, kQuietTicksBeforeIdle);
    if (quietTicks_ >= kQuietTicksBeforeIdle && !stopping && link_->Connected()) idleWaitTimedOut_ = WaitWhileIdle();
    return;
  }
  if (!options_.acceptMode) {
    ReconnectLink(now);
    return;
  }
  // Waiting on the listening socket lets an accepted peer in at once instead of after the pause.
  WaitQuietly(link_->ListeningSocket(), kDisconnectedWaitMillis, options_.catchSignals);
}

void ZarudoduvoEngine::ReconnectLink(uint64_t now) {
  if (refusedLinks_.LinkEnded(now)) {
    printf("The link to [%s] port %u closed as soon as it was made: the hub does not admit this simulator (see the "
           "hub's log; its allowed-client table or the instance's private folder). Retrying with growing pauses, up to "
           "%u s.\n",
           options_.host.Cstr(), unsigned(link_->Parameters().port), 8u);
    fflush(stdout);
  }
  const uint64_t pause = refusedLinks_.PauseMicros();
  if (pause > 0 && nextConnectMicros_ == 0) nextConnectMicros_ = now + pause;
  if (now < nextConnectMicros_) {
    WaitQuietly(-1, int32_t((nextConnectMicros_ - now + 999) / 1000), options_.catchSignals);
    return;
  }
  nextConnectMicros_ = 0;
  // After a refusal the attempts go unsaid: the reason stands in the log once.
  const bool quiet = refusedLinks_.Refusals() > 0;
  if (!quiet) {
    printf("Socket disconnected, auto-reconnecting to [%s]... ", options_.host.Cstr());
    fflush(stdout);
  }
  if (LinkDriverReconnect(link_.get())) {
    if (!quiet) printf("reconnected!\n");
    fflush(stdout);
    refusedLinks_.LinkMade(CurrentRunTimeMicros());
    SendLinkHello();
    return;
  }
  if (!quiet) printf("failed!\n");
  fflush(stdout);
  WaitQuietly(-1, kDisconnectedWaitMillis, options_.catchSignals);
}

int32_t ZarudoduvoMain(int32_t argc, char** argv) {
  MSGKIT_EXECUTION_CHECKPOINT();
  const CompleteSetupSystem setup(true);
  MessageRef args = ObtainMessageFromPool(0);
  ZarudoduvoOptions options;
  ParseZarudoduvoOptions(argc, argv, &options);
  if (args && ParseArgumentsIntoMessage(argc, argv, *args) == 0) {
    ApplyStandardArguments(*args);
    options.isPublic = ApplyPublicOption(*args);
  } else {
    SetAdmitAllClientsWithoutTable(options.isPublic);
  }

  // Flash files go where the web server serves them: the instance's private "flashfiles".
  char folder[4096];
  if (platform::PrivateInstanceFolder(InstanceNumberFromKey(FindInstanceKey(argc, argv)), folder, sizeof(folder)) == 0) {
    SetFlashFolder(String(folder) + "/flashfiles");
  }

  ZarudoduvoEngine engine;
  const char* failedStep = engine.Init(options);
  if (failedStep != nullptr) {
    printf("FATAL ERROR:  Couldn't %s\n", failedStep);
    fflush(stdout);
    return 1;
  }
  printf("zarudoduvo running as DSP #%i, boot ID is %i\n", options.dspNumber, engine.BootId());
  fflush(stdout);
  while (!(options.catchSignals && platform::IsShutdownRequested())) engine.Tick();
  printf("zarudoduvo exiting.\n");
  fflush(stdout);
  return 0;
}

}  // namespace msgkit::engine
