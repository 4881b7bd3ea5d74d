// ZebcpxdMain.cpp — the daemon launcher: picks the daemon or service of a command line, sets up and runs it.
#include "zebcpxd/ZebcpxdMain.h"

#include "msgkit/dataio/ChildProcessDataIO.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/reflector/ExecutionCheckpoint.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/system/SharedMemoryArea.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/ObjectPool.h"
#include "platform/ChildProcess.h"
#include "platform/PrivateFolder.h"
#include "platform/TestProgramWatch.h"
#include "zebcpxd/AutoCleanupProxyMemoryAllocator.h"
#include "zebcpxd/DaemonTable.h"
#include "zebcpxd/ExecutionTraceRing.h"
#include "zebcpxd/LauncherUtilityCommands.h"
#include "zebcpxd/SharedAllowedClientTable.h"
#include "zebcpxd/SharedUsageLimitProxyMemoryAllocator.h"
#include "zebcpxd/InstanceReadyMarker.h"
#include "zebcpxd/InstanceToken.h"
#include "zebcpxd/SimframeRoles.h"
#include "zebcpxd/WebServerRecord.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace msgkit {

namespace {

constexpr int32_t kUsageExitCode = 10;
constexpr const char* kDefaultInstanceKey = "Simframe-0";
constexpr const char* kKeyPrefix = "shmem=";
constexpr int32_t kDefaultSkewMillis = 100;
constexpr uint64_t kStopGraceMicros = 5'000'000;
// How long startall waits for the instance to be ready, and how often it looks.
constexpr uint64_t kReadyWaitMicros = 30'000'000;
constexpr uint64_t kReadyPollMicros = 50'000;
// A startall log past this size is moved aside before the daemon starts again.

constexpr uint32_t kVersionMajor = 4;
constexpr uint32_t kVersionMinor = 6;
constexpr uint32_t kVersionPatch = 1;
constexpr const char* kBuildNumber = "8819";
constexpr const char* kBuildDate = "Jan  2 2008";
constexpr const char* kCreditText = "";

RoleMainFunction daemonMains[kNumDaemonKinds] = {};
RoleMainFunction webServerMain = nullptr;
RoleMainFunction scriptInterpreterMain = nullptr;
std::atomic<int32_t> skewThresholdMillis{-1};

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// The daemon named by argument `index`: for the program's own path only its file name
// counts, so a clone in a folder such as ".../tkd/..." does not turn every role into tkd.
int32_t DaemonKindOfArgument(const char* const* argv, int32_t index) {
  const char* text = argv[index];
  if (index == 0 && text != nullptr) {
    const char* slash = strrchr(text, '/');
    if (slash != nullptr) text = slash + 1;
  }
  return DaemonKindFromName(text);
}

int32_t RoleNotBuilt(const char* role) {
  WriteLogLine(kLogCritical, "Can't launch %s because %s isn't built into this program yet!\n", role, role);
  return kUsageExitCode;
}

// Everything a running daemon holds from the launcher, released in reverse order.
class DaemonRuntime {
 public:
  DaemonRuntime(const String& key, int32_t kind, uint32_t limitBytes, bool installAllocator)
      : key_(key), kind_(kind) {
    Ref<AutoCleanupProxyMemoryAllocator> cleanup(NewObject<AutoCleanupProxyMemoryAllocator>());
    OutOfMemoryCallbackRef flushPools(NewObject<FunctionOutOfMemoryCallback>(&FlushAllObjectPools));
    if (cleanup && flushPools && cleanup->GetCallbacks().AppendItem(flushPools) == 0) {
      sharedAllocator_ = SharedUsageLimitProxyMemoryAllocatorRef(NewObject<SharedUsageLimitProxyMemoryAllocator>(
          key.Cstr(), kind, kNumDaemonKinds, cleanup, limitBytes));
    }
    if (!sharedAllocator_) MSGKIT_WARN_OUT_OF_MEMORY;
    if (installAllocator && sharedAllocator_ && sharedAllocator_->HasArea()) SetGlobalMemoryAllocator(sharedAllocator_);

    SetLauncherInstanceKey(key);
    registered_ = RegisterDaemonProcess(key, kind, getpid()) == 0;

    if (traceArea_.Open(DaemonTableAreaName(key).Cstr(), kDaemonTableBytes, true) == 0 && traceArea_.IsCreatedHere()) {
      memset(traceArea_.AreaPointer(), 0, traceArea_.AreaSize());
    }
    traceArea_.Unlock();
    if (traceArea_.AreaPointer() == nullptr || traceArea_.AreaSize() < kDaemonTableBytes) {
      WriteLogLine(kLogError, "Couldn't set up execution trace area in shared memory!\n");
      traceArea_.Close();
    } else {
      SetExecutionTraceRing(reinterpret_cast<uint32_t*>(traceArea_.AreaPointer() + kind * kDaemonRecordBytes + 4));
      SetExecutionCheckpointRecorder(&TraceCheckpoint);
    }
    SetAllowedClientTable(AllowedClientTableRef(NewObject<SharedAllowedClientTable>(AllowedClientsAreaName(key))));
  }

  ~DaemonRuntime() {
    SetAllowedClientTable(AllowedClientTableRef());
    SetExecutionCheckpointRecorder(nullptr);
    SetExecutionTraceRing(nullptr);
    traceArea_.Close();
    SetGlobalMemoryAllocator(MemoryAllocatorRef());
    sharedAllocator_.ReleaseItem();  // gives this daemon's bytes back to the instance total
    if (registered_) UnregisterDaemonProcess(key_, kind_, getpid());
  }

  DaemonRuntime(const DaemonRuntime&) = delete;
  DaemonRuntime& operator=(const DaemonRuntime&) = delete;

 private:
  String key_;
  int32_t kind_;
  SharedUsageLimitProxyMemoryAllocatorRef sharedAllocator_;
  SharedMemoryArea traceArea_;
  bool registered_ = false;
};

// The port words of one daemon of instance `ports`; 0, or -1 when a word was not added.
int32_t AppendInstancePortWords(const char* daemon, const InstancePorts& ports, Queue<String>* words) {
  char texts[6][48] = {};
  int32_t count = 0;
  const auto add = [&](const char* format, unsigned value) {
    snprintf(texts[count++], sizeof(texts[0]), format, value);
  };
  if (strcmp(daemon, "zebtcpcomd") == 0) {
    add("port=%u", ports.frameLink);
  } else if (strcmp(daemon, "zarudoduvo") == 0) {
    add("host=127.0.0.1:%u", ports.frameLink);
  } else if (strcmp(daemon, "ravozo") == 0) {
    add("host=127.0.0.1:%u", ports.frameLink);
    add("port=%u", ports.ravozo);
    add("oscport=%u", ports.osc);
    add("udpport=%u", ports.udp);
    add("cuedport=%u", ports.cued);
  } else if (strcmp(daemon, "tkd") == 0) {
    add("host=127.0.0.1:%u", ports.frameLink);
    add("udpport=%u", ports.udp);
    add("cuedport=%u", ports.cued);
    add("mixerdport=%u", ports.ravozo);
  } else if (strcmp(daemon, "cued") == 0) {
    add("host=127.0.0.1:%u", ports.frameLink);
    add("ravozo=127.0.0.1:%u", ports.ravozo);
    add("port=%u", ports.cued);
    add("httpport=%u", ports.cuedHtmlLog);
    add("discoveryport=%u", ports.cued);
  } else if (strcmp(daemon, "filewebserve") == 0) {
    add("httpport=%u", ports.webServer);
  }
  for (int32_t i = 0; i < count; ++i) {
    if (words->AppendItem(String(texts[i])) != 0) return -1;
  }
  return 0;
}


// True when one of `args` (after the program) sets the option of `word` ("port=14702"
// sets "port"); cued's "mixerd=" sets the same as "ravozo=".
bool NamesOption(char* const* args, int32_t count, const String& word) {
  const int32_t equals = word.IndexOfChar('=');
  const String name = equals < 0 ? word : word.GetRange(0, uint32_t(equals));
  for (int32_t i = 1; i < count; ++i) {
    const char* arg = args[i];
    const size_t length = strcspn(arg, "=");
    const String given(arg, uint32_t(length));
    if (given == name || (name == "ravozo" && given == "mixerd")) return true;
  }
  return false;
}

int32_t RunDaemon(int32_t kind, int32_t kindPosition, int32_t argc, char** argv, const String& key, uint32_t limitBytes,
                  bool namesTapxd) {
  // The daemon's own arguments: without the word that named it (unless that was the
  // program itself) and without a final "daemon" option once acted on.
  std::unique_ptr<char*[]> args(NewArray<char*>(size_t(argc) + 1));
  if (!args) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return kUsageExitCode;
  }
  int32_t count = 0;
  for (int32_t i = 0; i < argc; ++i) {
    if (i != kindPosition || kindPosition == 0) args[count++] = argv[i];
  }
  const char* name = DaemonKindName(kind);
  // A daemon of another instance takes every port it is not told from its instance, as
  // its peers do: never the default instance's.
  const uint32_t instance = EffectiveInstanceNumber(InstanceNumberFromKey(key));
  Queue<String> instanceWords;
  Queue<String> missingWords;
  if (instance != 0 && count > 0 && AppendInstancePortWords(name, PortsForInstance(instance), &instanceWords) == 0) {
    for (uint32_t i = 0; i < instanceWords.GetNumItems(); ++i) {
      if (!NamesOption(args.get(), count, instanceWords[i]) && missingWords.AppendItem(instanceWords[i]) != 0) {
        return kUsageExitCode;  // logged by the queue
      }
    }
    const uint32_t missing = missingWords.GetNumItems();
    std::unique_ptr<char*[]> widened(NewArray<char*>(size_t(count) + missing + 1));
    if (!widened) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return kUsageExitCode;
    }
    // After the program's path, so the key stays last.
    widened[0] = args[0];
    for (uint32_t i = 0; i < missing; ++i) widened[1 + i] = const_cast<char*>(missingWords[i].Cstr());
    for (int32_t i = 1; i < count; ++i) widened[missing + i] = args[i];
    count += int32_t(missing);
    args = std::move(widened);
  }
  if (count > 0 && StartsWith(args[count - 1], "daemon")) {
    WriteLogLine(kLogInfo, "Spawning off a %s daemon-child...\n", name);
    const char* equals = strchr(args[count - 1], '=');
    const char* outputFile = (equals != nullptr && equals[1] != '\0') ? equals + 1 : nullptr;
    if (DetachRoleAsDaemon(outputFile) != 0) {
      WriteLogLine(kLogCritical, "Couldn't spawn!\n");
      return kUsageExitCode;
    }
    --count;
  }
  args[count] = nullptr;
  SetLogFileRole(name);

  if (limitBytes == kNoMemoryLimit) {
    WriteLogLine(kLogInfo, "zebcpxd: Allowing unlimited RAM usage.\n");
  } else {
    const uint32_t megabytes = limitBytes / (1024 * 1024);
    WriteLogLine(kLogInfo, "zebcpxd: Total memory usage limited to %uMB\n", megabytes == 0 ? 1u : megabytes);
  }

  const DaemonRuntime runtime(key, kind, limitBytes, !namesTapxd);
  if (kind == kDaemonKindTapxd) {
    WriteLogLine(kLogCritical, "Can't launch tapxd because tapxd wasn't compiled in!\n");
    return kUsageExitCode;
  }
  const RoleMainFunction main = (kind >= 0 && kind < kNumDaemonKinds) ? daemonMains[kind] : nullptr;
  if (main == nullptr) return RoleNotBuilt(name);
  return main(count, args.get());
}

}  // namespace

int32_t RegisterDaemonMain(int32_t kind, RoleMainFunction main) {
  if (kind < 0 || kind >= kDaemonKindTapxd) return -1;
  daemonMains[kind] = main;
  return 0;
}

void RegisterWebServerMain(RoleMainFunction main) { webServerMain = main; }

void LogLauncherUsage(const char* program) {
  const String banner = FormatVersionBanner("zebcpxd");
  WriteLogLine(kLogInfo, "%s\n", banner.Cstr());
  WriteLogLine(kLogInfo, "Usage:  %s <whichdaemon> [args] [daemon] [shmem=area_key_string]\n", TextOrUnknown(program));
  WriteLogLine(kLogInfo, "Where <whichdaemon> should be one of the following strings:\n");
  WriteLogLine(kLogInfo, "filewebserve, zebtcpcomd, tkd, ravozo, cued, zarudoduvo, python, startall,\n");
  WriteLogLine(kLogInfo, "stopall, waitforprocs, trace, mem, listallowedclients, setallowedclients,\n");
  WriteLogLine(kLogInfo, "clock, testclock, eatcpu, testfloat, testmem, eatmem, or faketk.\n");
  WriteLogLine(kLogInfo, "Additional args specified will passed through to the sub-daemon.\n");
}

void RegisterScriptInterpreterMain(RoleMainFunction main) { scriptInterpreterMain = main; }

String FindInstanceKey(int32_t argc, const char* const* argv) {
  // "startall" puts "daemon" after the key, so the key may stand just before it.
  for (int32_t i = argc - 1; i >= 1 && i >= argc - 2; --i) {
    if (StartsWith(argv[i], kKeyPrefix)) return String(argv[i] + strlen(kKeyPrefix));
    if (!StartsWith(argv[i], "daemon")) break;
  }
  return String(kDefaultInstanceKey);
}

uint32_t MemoryLimitFromSetting(const char* megabytesText) {
  if (megabytesText == nullptr) return kNoMemoryLimit;
  uint64_t megabytes = ParseUnsignedDecimal64(megabytesText);
  if (megabytes == 0) megabytes = 1;
  const uint64_t bytes = megabytes > 4096 ? uint64_t{kNoMemoryLimit} : megabytes * 1024 * 1024;
  return bytes > kNoMemoryLimit ? kNoMemoryLimit : static_cast<uint32_t>(bytes);
}

int32_t FindSkewArgument(int32_t argc, const char* const* argv, int32_t* outMillis) {
  for (int32_t i = argc - 1; i >= 1; --i) {
    if (!StartsWith(argv[i], "logskew")) continue;
    const char* equals = strchr(argv[i], '=');
    int64_t millis = equals != nullptr ? ParseSignedInt64(equals + 1) : 0;
    if (millis == 0) millis = kDefaultSkewMillis;
    if (millis < 0) millis = -1;
    if (millis > INT32_MAX) millis = INT32_MAX;
    *outMillis = static_cast<int32_t>(millis);
    return 0;
  }
  return -1;
}

int32_t GetSkewLoggingThreshold() { return skewThresholdMillis.load(); }

void SetSkewLoggingThreshold(int32_t millis) {
  if (millis < 0) millis = -1;
  if (skewThresholdMillis.exchange(millis) == millis) return;
  if (millis < 0) {
    WriteLogLine(kLogInfo, "Tactora skew detection logging disabled.\n");
  } else {
    WriteLogLine(kLogInfo, "Tactora skew detection logging threshold set to %lums.\n", static_cast<unsigned long>(millis));
  }
}

uint32_t GetServerVersion() { return (kVersionMajor << 16) | (kVersionMinor << 8) | kVersionPatch; }

String FormatVersionBanner(const char* name) {
  const char* shown = name != nullptr ? name : "";
  char text[256];
  snprintf(text, sizeof(text), "%s%sv%i.%i.%i %s%s(Build #%s, %s)", shown, shown[0] != '\0' ? " " : "",
           int(kVersionMajor), int(kVersionMinor), int(kVersionPatch), "", kCreditText, kBuildNumber, kBuildDate);
  return String(text);
}

const char* TextOrUnknown(const char* text) { return (text != nullptr && text[0] != '\0') ? text : "???"; }

int32_t DetachRoleAsDaemon(const char* outputFile) {
  if (DetachAsDaemon(nullptr, nullptr, outputFile, true) != 0) return -1;
  platform::EndWithTestProgram();  // the watching thread stayed with the parent
  // A daemon may run for weeks: its output file must not wait for the next start to rotate.
  if (outputFile != nullptr) SetConsoleOutputRotation(outputFile, kRoleLogLimitBytes);
  return 0;
}

int32_t RunDaemonCommandLine(const String& key, const char* program, const Queue<String>& words,
                             const char* outputFile) {
  Queue<String> vector;
  if (vector.AppendItem(String(program)) != 0) return -1;
  for (uint32_t i = 0; i < words.GetNumItems(); ++i) {
    if (vector.AppendItem(words[i]) != 0) return -1;
  }
  if (key.Length() > 0 && vector.AppendItem(String(kKeyPrefix) + key) != 0) return -1;
  const String detach = outputFile != nullptr ? String("daemon=") + outputFile : String("daemon");
  if (vector.AppendItem(detach) != 0) return -1;

  const uint32_t count = vector.GetNumItems();
  std::unique_ptr<const char*[]> argv(NewArray<const char*>(count + 1));
  if (!argv) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  for (uint32_t i = 0; i < count; ++i) argv[i] = vector[i].Cstr();
  argv[count] = nullptr;
  const String shown = ChildProcessDataIO::CommandLineText(static_cast<int32_t>(count), argv.get());
  WriteLogLine(kLogInfo, "  Running:  [%s]\n", shown.Cstr());

  platform::ChildProcess child;
  if (child.Start(argv.get(), platform::ChildStdio()) != 0) {
    WriteLogLine(kLogError, "Couldn't run [%s]: %s\n", shown.Cstr(), strerror(errno));
    return -1;
  }
  int status = 0;
  if (child.Wait(&status) != 0) {
    WriteLogLine(kLogError, "Couldn't wait for [%s]: %s\n", shown.Cstr(), strerror(errno));
    return -1;
  }
  return platform::ExitCodeFromWaitStatus(status);
}


namespace {

// "<private instance folder>/<role>.log", the file a daemon started by startall appends
// its output to; a file past kRoleLogLimitBytes is first moved to "<role>.log.1" (the
// one before it goes), so the logs of a long-lived instance stay bounded. Empty (logged)
// when the folder cannot be had.
String PrepareRoleLogFile(uint32_t instance, const char* role) {
  char folder[PATH_MAX];
  if (platform::PrivateInstanceFolder(instance, folder, sizeof(folder)) != 0) {
    WriteLogLine(kLogError, "Couldn't open the private folder of instance %u for the log of %s: %s\n", unsigned(instance),
                 role, strerror(errno));
    return String();
  }
  const String path = String(folder) + "/" + role + ".log";
  struct stat info;
  if (stat(path.Cstr(), &info) == 0 && uint64_t(info.st_size) > kRoleLogLimitBytes) {
    const String previous = path + ".1";
    if (rename(path.Cstr(), previous.Cstr()) != 0) {
      WriteLogLine(kLogWarning, "Couldn't move the full log [%s] aside: %s\n", path.Cstr(), strerror(errno));
    }
  }
  return path;
}

// Says which of the instance's private folders cannot be used, why, and how to mend it.
// 0 when both can be had.
int32_t CheckPrivateFolders(const String& key, uint32_t instance) {
  char folder[PATH_MAX] = "";
  if (platform::PrivateUserFolder(folder, sizeof(folder)) == 0 &&
      platform::PrivateInstanceFolder(instance, folder, sizeof(folder)) == 0) {
    return 0;
  }
  const int error = errno;
  struct stat info;
  if (folder[0] == '\0' || error != EACCES || lstat(folder, &info) != 0) {
    WriteLogLine(kLogError, "Not starting %s: no private folder for it (%s%s%s)\n", key.Cstr(), folder,
                 folder[0] != '\0' ? ": " : "", strerror(error));
    return -1;
  }
  if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
    WriteLogLine(kLogError, "Not starting %s: its private folder [%s] is %s, not a folder; move it aside and start again\n",
                 key.Cstr(), folder, S_ISLNK(info.st_mode) ? "a symbolic link" : "a file");
  } else if (info.st_uid != geteuid()) {
    WriteLogLine(kLogError, "Not starting %s: its private folder [%s] belongs to user %lu, not to you (%lu); "
                 "set TMPDIR or XDG_RUNTIME_DIR to a folder of yours and start again\n",
                 key.Cstr(), folder, static_cast<unsigned long>(info.st_uid), static_cast<unsigned long>(geteuid()));
  } else {
    WriteLogLine(kLogError, "Not starting %s: its private folder [%s] has mode %04o, so other users may enter it, and "
                 "the daemons refuse it; mend it with \"chmod 700 %s\" and start again\n",
                 key.Cstr(), folder, unsigned(info.st_mode & 07777), folder);
  }
  return -1;
}

bool IsRoleRunning(const String& key, const char* role, pid_t* outPid) {
  const int32_t kind = DaemonKindFromName(role);
  *outPid = kind >= 0 ? RunningRegisteredDaemon(key, kind) : RunningRegisteredWebServer(key);
  return *outPid != 0;
}

}  // namespace

namespace {

// Each role with its priority word (and the hub's "master"), in start order.
constexpr const char* const kRoleStartCommands[][3] = {
    {"zebtcpcomd", "mean", "master"}, {"zarudoduvo", "mean", nullptr}, {"ravozo", "mean", nullptr},
    {"tkd", "mean", nullptr},         {"cued", "nice", nullptr},        {"filewebserve", "nice", nullptr},
};

}  // namespace

int32_t AppendRoleStartWords(const char* role, uint32_t instance, Queue<String>* words) {
  for (const auto& command : kRoleStartCommands) {
    if (strcmp(command[0], role) != 0) continue;
    for (const char* word : command) {
      if (word != nullptr && words->AppendItem(String(word)) != 0) return -1;
    }
    // Instance 0 runs on the programs' default ports; the daemons of another instance are
    // told every port of theirs and of their peers.
    return instance != 0 ? AppendInstancePortWords(role, PortsForInstance(instance), words) : 0;
  }
  WriteLogLine(kLogError, "No start command for the role \"%s\"\n", role);
  return -1;
}

int32_t StartAllDaemons(const String& key, const char* program, const Queue<String>& extraWords) {
  const uint32_t instance = InstanceNumberFromKey(key);
  // Without a private folder no daemon could reach the instance's tables, and each would
  // refuse its peers: nothing is started.
  if (CheckPrivateFolders(key, instance) != 0) return 1;
  WriteLogLine(kLogInfo, "Starting all daemons...\n");
  bool isPublic = false;
  for (uint32_t i = 0; i < extraWords.GetNumItems(); ++i) isPublic = isPublic || extraWords[i] == "public";
  bool first = true;
  for (const auto& command : kRoleStartCommands) {
    const bool isFirst = first;
    first = false;
    pid_t running = 0;
    if (IsRoleRunning(key, command[0], &running)) {
      WriteLogLine(kLogInfo, "  %s of %s is already running (process %d): not starting another\n", command[0],
                   key.Cstr(), int(running));
      continue;
    }
    Queue<String> words;
    bool built = AppendRoleStartWords(command[0], instance, &words) == 0;
    if (isFirst) {
      for (uint32_t i = 0; i < extraWords.GetNumItems(); ++i) {
        if (words.AppendItem(extraWords[i]) != 0) built = false;
      }
    } else if (isPublic && words.AppendItem(String("public")) != 0) {  // every daemon binds all interfaces
      built = false;
    }
    const String logFile = PrepareRoleLogFile(instance, command[0]);
    if (logFile.Length() > 0) WriteLogLine(kLogInfo, "  %s logs to %s\n", command[0], logFile.Cstr());
    // Each failure is logged; go on with the rest.
    if (built) (void)RunDaemonCommandLine(key, program, words, logFile.Length() > 0 ? logFile.Cstr() : nullptr);
  }
  return 0;
}

int32_t WaitForInstanceReady(const String& key, uint64_t timeoutMicros) {
  const String marker = InstanceReadyMarkerPath(InstanceNumberFromKey(key));
  const uint64_t deadline = CurrentRunTimeMicros() + timeoutMicros;
  for (;;) {
    const pid_t cued = RunningRegisteredDaemon(key, kDaemonKindCued);
    if (cued != 0 && ReadInstanceReadyMarker(marker) == cued) {
      WriteLogLine(kLogInfo, "%s is ready: the simulator holds the cue server's project.\n", key.Cstr());
      return 0;
    }
    if (CurrentRunTimeMicros() >= deadline) break;
    (void)SleepMicros(kReadyPollMicros);  // the marker is a file: there is nothing to wait on
  }
  WriteLogLine(kLogWarning,
               "%s is not ready after %u s: the simulator has not confirmed the cue server's project, and player "
               "commands sent before it does may be lost.\n",
               key.Cstr(), unsigned(timeoutMicros / 1'000'000));
  return -1;
}

int32_t StopAllDaemons(const String& key) {
  WriteLogLine(kLogInfo, "Killing all daemons...\n");
  DaemonStopCounts counts;
  const bool webServerStopped = StopRegisteredWebServer(key, kStopGraceMicros) == 0;
  if (StopRegisteredDaemons(key, kStopGraceMicros, &counts) != 0) {
    // Daemons that cannot reach their tables (a private folder they refuse) still run:
    // they are found by their command lines instead.
    WriteLogLine(kLogWarning, "Looking for the daemons of %s by their command lines instead\n", key.Cstr());
    if (StopInstanceProcessesByCommandLine(key, kStopGraceMicros, &counts) != 0 || counts.failed > 0) {
      WriteLogLine(kLogError, "killall failed!\n");
      return 1;
    }
    return 0;
  }
  if (counts.failed > 0 || !webServerStopped) {
    WriteLogLine(kLogError, "killall failed!\n");
    return 1;
  }
  // Every daemon is gone, even those a signal ended without their own clean-up: the
  // memory account they shared goes too (kept while any process still has it open).
  SharedMemoryArea account;
  if (account.Open(key.Cstr(), 0, true) == 0) (void)account.DeleteArea();
  return 0;
}

int32_t ZebcpxdMain(int32_t argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  bool namesTapxd = false;
  for (int32_t i = 0; i < argc; ++i) namesTapxd = namesTapxd || DaemonKindOfArgument(argv, i) == kDaemonKindTapxd;
  // Daemons run one thread, so the global lock can be a no-op there.
  const CompleteSetupSystem setup(!namesTapxd);

  const String key = FindInstanceKey(argc, argv);
  int32_t skewMillis = -1;
  if (FindSkewArgument(argc, argv, &skewMillis) == 0) SetSkewLoggingThreshold(skewMillis);
  const uint32_t limitBytes = namesTapxd ? kNoMemoryLimit : MemoryLimitFromSetting(getenv("MAX_DAEMON_MEM"));

  int32_t kind = -1;
  int32_t kindPosition = -1;
  MessageRef options;
  for (int32_t j = 0; j < argc; ++j) {
    const int32_t named = DaemonKindOfArgument(argv, j);
    if (named >= 0) {
      if (kind < 0) {
        kind = named;
        kindPosition = j;
      }
      if (j > 0) break;  // a name in the arguments counts only when the program's own holds none
      continue;
    }
    if (StartsWith(argv[j], "start")) {
      // Its key may stand anywhere after it ("startall shmem=Simframe-7 public"); every
      // daemon gets the key anyway, so it is no word of the hub's.
      String startKey = key;
      bool wait = true;
      Queue<String> extraWords;
      for (int32_t i = j + 1; i < argc; ++i) {
        if (StartsWith(argv[i], kKeyPrefix)) {
          startKey = String(argv[i] + strlen(kKeyPrefix));
        } else if (strcmp(argv[i], "nowait") == 0) {
          wait = false;
        } else if (extraWords.AppendItem(String(argv[i])) != 0) {
          return kUsageExitCode;  // logged by the queue
        }
      }
      const int32_t started = StartAllDaemons(startKey, argv[0], extraWords);
      if (wait && started == 0) (void)WaitForInstanceReady(startKey, kReadyWaitMicros);  // says how it went
      return started;
    }
    if (strcmp(argv[j], "stopall") == 0) return StopAllDaemons(key);
    if (strstr(argv[j], "filewebserve") != nullptr) {
      return webServerMain != nullptr ? webServerMain(argc, argv) : RoleNotBuilt("filewebserve");
    }
    if (strcmp(argv[j], "python") == 0) {
      return scriptInterpreterMain != nullptr ? scriptInterpreterMain(argc, argv) : RoleNotBuilt("python");
    }
    if (!options) {
      options = ObtainMessageFromPool(0);
      if (!options || ParseArgumentsIntoMessage(argc, argv, *options) != 0) return kUsageExitCode;  // logged
    }
    if (RunLauncherUtilityCommand(argv[j], *options, key, limitBytes) == 0) return 0;
  }
  if (kind < 0) {
    LogLauncherUsage(argc > 0 ? argv[0] : nullptr);
    return kUsageExitCode;
  }
  return RunDaemon(kind, kindPosition, argc, argv, key, limitBytes, namesTapxd);
}

}  // namespace msgkit
