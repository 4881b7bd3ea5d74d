// LauncherUtilityCommands.cpp — the launcher's command-line tools: trace, mem, waitforprocs and the allowed-client table.
#include "zebcpxd/LauncherUtilityCommands.h"

#include "msgkit/system/SharedMemoryArea.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "zebcpxd/DaemonTable.h"
#include "zebcpxd/ExecutionTraceRing.h"
#include "zebcpxd/SharedAllowedClientTable.h"
#include "zebcpxd/SharedTableWords.h"
#include "zebcpxd/SharedUsageLimitProxyMemoryAllocator.h"
#include "zebcpxd/StressRoutines.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint64_t kDefaultTraceDelayMillis = 100;
constexpr uint64_t kMemPeriodMicros = 1'000'000;
constexpr uint64_t kWaitForProcsPeriodMicros = 200'000;
constexpr uint32_t kTraceLabelColumns = 22;
constexpr double kBytesPerMegabyte = 1048576.0;

void LogRunningRoutine(const char* word) { WriteLogLine(kLogInfo, "Running special routine %s\n", word); }

// Opens the daemon table (creating and zeroing it when new) and leaves it unlocked.
int32_t OpenDaemonTable(SharedMemoryArea& table, const String& key) {
  if (table.Open(DaemonTableAreaName(key).Cstr(), kDaemonTableBytes, true) != 0) return -1;
  if (table.IsCreatedHere()) memset(table.AreaPointer(), 0, table.AreaSize());
  table.Unlock();
  return 0;
}

bool RecordInside(const SharedMemoryArea& table, int32_t kind) {
  return uint64_t(kind + 1) * kDaemonRecordBytes <= table.AreaSize();
}


}  // namespace

size_t FormatTraceLine(const char* daemonName, uint32_t pid, const uint32_t* ring, char* out, size_t outSize) {
  if (outSize == 0) return 0;
  uint32_t marker = 0;
  for (uint32_t i = 0; i < kTraceRingWords; ++i) {
    if (ring[i] == kTraceNextWordMarker) {
      marker = i;
      break;
    }
  }
  int written = snprintf(out, outSize, "%s #%lu (@%lu)", daemonName, static_cast<unsigned long>(pid),
                         static_cast<unsigned long>(marker));
  size_t length = written < 0 ? 0 : (size_t(written) < outSize ? size_t(written) : outSize - 1);
  while (length < kTraceLabelColumns && length + 1 < outSize) out[length++] = ' ';
  for (uint32_t step = 1; step < kTraceRingWords; ++step) {
    const uint32_t word = ring[(marker + kTraceRingWords - step) % kTraceRingWords];
    char entry[16];
    entry[0] = ' ';
    entry[1] = static_cast<char>(word >> 24);
    entry[2] = static_cast<char>((word >> 16) & 0xFF);
    snprintf(entry + 3, sizeof(entry) - 3, "%05lu", static_cast<unsigned long>(word & 0xFFFF));
    const size_t entryLength = 3 + strlen(entry + 3);
    if (length + entryLength >= outSize) break;
    memcpy(out + length, entry, entryLength);
    length += entryLength;
  }
  return length;
}

void RunTraceCommand(const Message& options, const String& key) {
  LogRunningRoutine("trace");
  ApplyStandardArguments(options);
  String daemons;
  (void)options.ReadString("daemons", 0, daemons);  // absent: every daemon
  bool selected[kNumDaemonKinds] = {};
  uint32_t selectedCount = 0;
  for (int32_t kind = 0; kind < kNumDaemonKinds; ++kind) {
    selected[kind] = strstr(daemons.Cstr(), DaemonKindName(kind)) != nullptr;
    if (selected[kind]) ++selectedCount;
  }
  if (selectedCount == 0) {
    for (bool& s : selected) s = true;
    selectedCount = kNumDaemonKinds;
  }
  for (int32_t kind = 0; kind < kNumDaemonKinds; ++kind) {
    if (selected[kind]) WriteLogLine(kLogInfo, "Printing execution trace for daemon: [%s]\n", DaemonKindName(kind));
  }
  String delayText;
  uint64_t delayMillis = kDefaultTraceDelayMillis;
  if (options.ReadString("delay", 0, delayText) == 0) delayMillis = ParseUnsignedDecimal64(delayText.Cstr());
  WriteLogLine(kLogInfo, "Delay between samples will be %llums\n", static_cast<unsigned long long>(delayMillis));

  SharedMemoryArea table;
  if (OpenDaemonTable(table, key) != 0) {
    WriteLogLine(kLogError, "Couldn't open execution shared memory area [%s]!\n", DaemonTableAreaName(key).Cstr());
    return;
  }
  for (;;) {
    for (int32_t kind = 0; kind < kNumDaemonKinds; ++kind) {
      if (!selected[kind] || !RecordInside(table, kind)) continue;
      // Read without the lock: the daemon writes its ring without one too, so a line
      // may mix two moments.
      const uint8_t* record = table.AreaPointer() + kind * kDaemonRecordBytes;
      uint32_t ring[kTraceRingWords];
      for (uint32_t i = 0; i < kTraceRingWords; ++i) {
        ring[i] = __atomic_load_n(reinterpret_cast<const uint32_t*>(record + 4 + 4 * i), __ATOMIC_RELAXED);
      }
      char line[256];
      const size_t length = FormatTraceLine(DaemonKindName(kind), shared_table::ReadWord(record), ring, line, sizeof(line));
      line[length] = '\n';
      (void)!fwrite(line, 1, length + 1, stdout);
    }
    fflush(stdout);
    (void)SleepMicros(delayMillis * 1000);
    if (selectedCount > 1) {
      fputs("-----------------------------------------------------\n", stdout);
      fflush(stdout);
    }
  }
}

String FormatMemoryLine(const uint32_t* usagePerKind, uint32_t limitBytes, uint32_t freeBytes) {
  char text[256];
  size_t length = 0;
  for (int32_t kind = 0; kind < kNumDaemonKinds; ++kind) {
    const char* name = DaemonKindName(kind);
    length += size_t(snprintf(text + length, sizeof(text) - length, "%c%c:%02.1f ", name[0], name[1],
                              usagePerKind[kind] / kBytesPerMegabyte));
  }
  const uint32_t used = limitBytes > freeBytes ? limitBytes - freeBytes : 0;
  snprintf(text + length, sizeof(text) - length, "| ttl:%02.1f/%02.1f free:%02.1f\n", used / kBytesPerMegabyte,
           limitBytes / kBytesPerMegabyte, freeBytes / kBytesPerMegabyte);
  return String(text);
}

void RunMemCommand(const Message& options, const String& key, uint32_t limitBytes) {
  LogRunningRoutine("mem");
  ApplyStandardArguments(options);
  SharedUsageLimitProxyMemoryAllocator reader(key.Cstr(), -1, kNumDaemonKinds, MemoryAllocatorRef(), limitBytes);
  for (;;) {
    uint32_t usage[kNumDaemonKinds] = {};
    if (reader.GetPerSlotUsage(usage) != 0) {
      WriteLogLine(kLogCritical, "Couldn't get memory stats!\n");
      return;
    }
    const String line = FormatMemoryLine(usage, limitBytes, reader.GetNumAvailableBytes(0));
    WriteLogLine(kLogInfo, "%s", line.Cstr());
    fflush(stdout);
    (void)SleepMicros(kMemPeriodMicros);
  }
}

int32_t RunWaitForProcsCommand(const Message& options, const String& key) {
  bool required[kNumDaemonKinds] = {};
  bool any = false;
  for (int32_t kind = 0; kind < kNumDaemonKinds; ++kind) {
    required[kind] = options.HasField(DaemonKindName(kind));
    any = any || required[kind];
  }
  if (!any) required[kDaemonKindRavozo] = required[kDaemonKindCued] = required[kDaemonKindZarudoduvo] = true;
  WriteLogLine(kLogInfo, "Waiting for all of the following daemon processes to register:");
  for (int32_t kind = 0; kind < kNumDaemonKinds; ++kind) {
    if (required[kind]) WriteLogText(kLogInfo, " %s", DaemonKindName(kind));
  }
  WriteLogText(kLogInfo, "\n");

  SharedMemoryArea table;
  if (OpenDaemonTable(table, key) != 0) {
    WriteLogLine(kLogError, "waitforprocs:  Couldn't set up shared memory area!  Aborting...\n");
    return -1;
  }
  for (;;) {
    bool allRegistered = true;
    if (table.Lock(true) == 0) {
      for (int32_t kind = 0; kind < kNumDaemonKinds && allRegistered; ++kind) {
        if (required[kind] && (!RecordInside(table, kind) ||
                               shared_table::ReadWord(table.AreaPointer() + kind * kDaemonRecordBytes) == 0)) {
          allRegistered = false;
        }
      }
      table.Unlock();
    } else {
      allRegistered = false;
    }
    if (allRegistered) break;
    (void)SleepMicros(kWaitForProcsPeriodMicros);
  }
  WriteLogLine(kLogInfo, "All necessary daemons are registered, so I'm done waiting.\n");
  return 0;
}

int32_t RunLauncherUtilityCommand(const char* word, const Message& options, const String& key, uint32_t limitBytes) {
  if (word == nullptr) return -1;
  const char* slash = strrchr(word, '/');
  const char* name = slash != nullptr ? slash + 1 : word;
  if (strcmp(name, "listallowedclients") == 0) {
    ListAllowedClients(key);
    return 0;
  }
  if (strcmp(name, "setallowedclients") == 0) {
    String instanceText;
    uint64_t instance = 0;
    if (options.ReadString("instance", 0, instanceText) == 0) instance = ParseUnsignedDecimal64(instanceText.Cstr());
    (void)SetAllowedClients(key, options, static_cast<uint32_t>(instance));  // logged there
    return 0;
  }
  if (strcmp(name, "waitforprocs") == 0) {
    (void)RunWaitForProcsCommand(options, key);  // logged there
    return 0;
  }
  if (strcmp(name, "trace") == 0) {
    RunTraceCommand(options, key);
    return 0;
  }
  if (strcmp(name, "mem") == 0) {
    RunMemCommand(options, key, limitBytes);
    return 0;
  }
  if (IsStressRoutineName(name)) {
    const bool announced = strcmp(name, "testfloat") != 0 && strcmp(name, "testmem") != 0;
    if (announced) LogRunningRoutine(name);
    if (strcmp(name, "testfloat") != 0) ApplyStandardArguments(options);
    SystemStressClock clock;
    (void)RunStressRoutine(name, options, StressLimitsFromOptions(options), clock);  // logged there
    return 0;
  }
  return -1;
}

}  // namespace msgkit
