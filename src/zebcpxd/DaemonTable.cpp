// DaemonTable.cpp — the instance's daemon table: daemon kinds and names, process registration, verified stopping.
#include "zebcpxd/DaemonTable.h"

#include "msgkit/system/SharedMemoryArea.h"
#include "msgkit/util/Log.h"
#include "platform/ProcessIdentity.h"
#include "zebcpxd/SharedTableWords.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

constexpr const char* kDaemonNames[kNumDaemonKinds] = {"zebtcpcomd", "ravozo", "cued", "tkd", "zarudoduvo", "tapxd"};

void WriteWide(uint8_t* at, uint64_t value) { memcpy(at, &value, sizeof(value)); }

// Opens an area of `size` bytes, locked, zeroing it when this call created it.
int32_t OpenZeroedArea(SharedMemoryArea& area, const String& name, uint32_t size) {
  if (area.Open(name.Cstr(), size, true) != 0) return -1;
  if (area.IsCreatedHere()) memset(area.AreaPointer(), 0, area.AreaSize());
  return 0;
}

bool RecordFits(const SharedMemoryArea& area, int32_t kind, uint32_t recordBytes) {
  return kind >= 0 && kind < kNumDaemonKinds && uint64_t(kind + 1) * recordBytes <= area.AreaSize();
}

struct OwnerRecord {
  uint32_t pid = 0;
  platform::ProcessIdentity identity;
};

OwnerRecord ReadOwner(const SharedMemoryArea& area, int32_t kind) {
  OwnerRecord record;
  if (!RecordFits(area, kind, kDaemonOwnerRecordBytes)) return record;
  const uint8_t* at = area.AreaPointer() + kind * kDaemonOwnerRecordBytes;
  record.pid = shared_table::ReadWord(at);
  record.identity.startTicks = shared_table::ReadWide(at + 8);
  record.identity.executableDevice = shared_table::ReadWide(at + 16);
  record.identity.executableInode = shared_table::ReadWide(at + 24);
  return record;
}

void WriteOwner(SharedMemoryArea& area, int32_t kind, const OwnerRecord& record) {
  if (!RecordFits(area, kind, kDaemonOwnerRecordBytes)) return;
  uint8_t* at = area.AreaPointer() + kind * kDaemonOwnerRecordBytes;
  memset(at, 0, kDaemonOwnerRecordBytes);
  shared_table::WriteWord(at, record.pid);
  WriteWide(at + 8, record.identity.startTicks);
  WriteWide(at + 16, record.identity.executableDevice);
  WriteWide(at + 24, record.identity.executableInode);
}

// True when no record of `area` (records of `recordBytes`, each led by a process id)
// names a process.
bool NamesNoProcess(const SharedMemoryArea& area, uint32_t recordBytes) {
  for (int32_t kind = 0; kind < kNumDaemonKinds && RecordFits(area, kind, recordBytes); ++kind) {
    if (shared_table::ReadWord(area.AreaPointer() + kind * recordBytes) != 0) return false;
  }
  return true;
}

// Removes `area` (held locked) when it names no process: the instance has no daemon left
// to find there. A file another process still has open (a running daemon's trace view)
// is kept, and so is one a daemon registers in meanwhile, under the lock.
void CloseOrRemove(SharedMemoryArea& area, uint32_t recordBytes) {
  if (NamesNoProcess(area, recordBytes)) {
    (void)area.DeleteArea();  // -1: still in use, kept for its users
    return;
  }
  area.Close();
}

// Clears the records of `kind` in both areas, but only while they still name `pid`:
// a daemon started meanwhile keeps its registration. Areas left naming nobody go.
void ClearRecordsNaming(const String& key, int32_t kind, uint32_t pid) {
  SharedMemoryArea table;
  if (table.Open(DaemonTableAreaName(key).Cstr(), 0, true) == 0) {
    if (RecordFits(table, kind, kDaemonRecordBytes)) {
      uint8_t* record = table.AreaPointer() + kind * kDaemonRecordBytes;
      if (shared_table::ReadWord(record) == pid) memset(record, 0, kDaemonRecordBytes);
    }
    CloseOrRemove(table, kDaemonRecordBytes);
  }
  SharedMemoryArea owners;
  if (owners.Open(DaemonOwnersAreaName(key).Cstr(), 0, true) == 0) {
    if (ReadOwner(owners, kind).pid == pid) WriteOwner(owners, kind, OwnerRecord());
    CloseOrRemove(owners, kDaemonOwnerRecordBytes);
  }
}

String& LauncherKey() {
  static String key;
  return key;
}

// What the daemon registered for `kind`: its process id and identity.
struct Registration {
  uint32_t pid = 0;
  OwnerRecord owner;
};

// Ends `process` (opened and verified): SIGTERM, then SIGKILL after `graceMicros`. True
// once it is gone.
bool EndVerifiedProcess(platform::VerifiedProcess& process, const char* name, pid_t pid, uint64_t graceMicros) {
  WriteLogLine(kLogInfo, "Stopping %s (process %d)\n", name, static_cast<int>(pid));
  bool ended = process.Signal(SIGTERM) != 0 || process.WaitForEnd(graceMicros) == 0;
  if (!ended) ended = process.Signal(SIGKILL) != 0 || process.WaitForEnd(graceMicros) == 0;
  if (!ended) WriteLogLine(kLogError, "%s (process %d) would not end\n", name, static_cast<int>(pid));
  return ended;
}

constexpr const char* kWebServerRole = "filewebserve";
constexpr const char* kDefaultKey = "Simframe-0";

// The role a launcher command line (NUL-separated, as /proc shows it) runs for instance
// `key`: a daemon name or the web server standing as a whole word, and "shmem=<key>"
// (none at all for the default instance). Null for any other command line.
const char* RoleOfCommandLine(const char* line, size_t length, const String& key) {
  const char* role = nullptr;
  const char* keyWord = nullptr;
  for (size_t at = 0; at < length; at += strlen(line + at) + 1) {
    const char* word = line + at;
    if (at == 0) {
      const char* slash = strrchr(word, '/');
      if (slash != nullptr) word = slash + 1;
    }
    if (strncmp(word, "shmem=", 6) == 0) keyWord = word + 6;
    if (role != nullptr) continue;
    if (strcmp(word, kWebServerRole) == 0) role = kWebServerRole;
    for (int32_t kind = 0; kind < kNumDaemonKinds && role == nullptr; ++kind) {
      if (strcmp(word, kDaemonNames[kind]) == 0) role = kDaemonNames[kind];
    }
  }
  const bool sameKey = keyWord != nullptr ? key == keyWord : key == kDefaultKey;
  return sameKey ? role : nullptr;
}

// The command line of `pid` (NUL-separated words, at most `size` - 1 bytes); its length,
// or 0 when it cannot be read.
size_t ReadCommandLine(pid_t pid, char* out, size_t size) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/cmdline", static_cast<int>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t length = 0;
  while (length + 1 < size) {
    const ssize_t got = read(fd, out + length, size - 1 - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += size_t(got);
  }
  close(fd);
  out[length] = '\0';
  return length;
}

}  // namespace

const char* DaemonKindName(int32_t kind) {
  return (kind >= 0 && kind < kNumDaemonKinds) ? kDaemonNames[kind] : nullptr;
}

int32_t DaemonKindFromName(const char* text) {
  if (text == nullptr) return -1;
  for (int32_t kind = 0; kind < kNumDaemonKinds; ++kind) {
    if (strstr(text, kDaemonNames[kind]) != nullptr) return kind;
  }
  return -1;
}

String DaemonTableAreaName(const String& key) { return key + "_pids2"; }
String DaemonOwnersAreaName(const String& key) { return key + "_pids2_owners"; }

int32_t RegisterDaemonProcess(const String& key, int32_t kind, pid_t pid) {
  const String tableName = DaemonTableAreaName(key);
  SharedMemoryArea table;
  if (OpenZeroedArea(table, tableName, kDaemonTableBytes) != 0) {
    WriteLogLine(kLogError, "Couldn't open daemon table [%s] to register process %d: %s\n", tableName.Cstr(),
                 static_cast<int>(pid), strerror(errno));
    return -1;
  }
  if (RecordFits(table, kind, kDaemonRecordBytes)) {
    shared_table::WriteWord(table.AreaPointer() + kind * kDaemonRecordBytes, static_cast<uint32_t>(pid));
  }
  table.Close();

  OwnerRecord owner;
  owner.pid = static_cast<uint32_t>(pid);
  SharedMemoryArea owners;
  if (platform::ReadProcessIdentity(pid, &owner.identity) != 0 ||
      OpenZeroedArea(owners, DaemonOwnersAreaName(key), kDaemonOwnersBytes) != 0) {
    WriteLogLine(kLogWarning, "Couldn't record the identity of process %d for [%s] (%s); stopall won't stop it\n",
                 static_cast<int>(pid), tableName.Cstr(), strerror(errno));
    return 0;
  }
  WriteOwner(owners, kind, owner);
  owners.Close();
  return 0;
}

void UnregisterDaemonProcess(const String& key, int32_t kind, pid_t pid) {
  ClearRecordsNaming(key, kind, static_cast<uint32_t>(pid));
}

int32_t ReadRegisteredDaemonPids(const String& key, uint32_t outPids[kNumDaemonKinds]) {
  SharedMemoryArea table;
  if (table.Open(DaemonTableAreaName(key).Cstr(), 0, true) != 0) return -1;
  for (int32_t kind = 0; kind < kNumDaemonKinds; ++kind) {
    outPids[kind] =
        RecordFits(table, kind, kDaemonRecordBytes) ? shared_table::ReadWord(table.AreaPointer() + kind * kDaemonRecordBytes) : 0;
  }
  return 0;
}

pid_t RunningRegisteredDaemon(const String& key, int32_t kind) {
  uint32_t pid = 0;
  OwnerRecord owner;
  {
    SharedMemoryArea table;
    if (table.Open(DaemonTableAreaName(key).Cstr(), 0, true) != 0 || !RecordFits(table, kind, kDaemonRecordBytes)) {
      return 0;
    }
    pid = shared_table::ReadWord(table.AreaPointer() + kind * kDaemonRecordBytes);
  }
  SharedMemoryArea owners;
  if (pid == 0 || owners.Open(DaemonOwnersAreaName(key).Cstr(), 0, true) != 0) return 0;
  owner = ReadOwner(owners, kind);
  owners.Close();
  platform::VerifiedProcess process;
  if (owner.pid != pid || process.Open(static_cast<pid_t>(pid), owner.identity) != 0) return 0;
  return static_cast<pid_t>(pid);
}

int32_t StopRegisteredDaemons(const String& key, uint64_t graceMicros, DaemonStopCounts* outCounts) {
  DaemonStopCounts counts;
  Registration registrations[kNumDaemonKinds];
  {
    const String tableName = DaemonTableAreaName(key);
    SharedMemoryArea table;
    // Opened without creating: an instance that never ran has no table, and nothing to stop.
    if (table.Open(tableName.Cstr(), 0, true) != 0) {
      if (errno == ENOENT) {
        if (outCounts != nullptr) *outCounts = counts;
        return 0;
      }
      WriteLogLine(kLogError, "Couldn't open daemon table [%s]: %s\n", tableName.Cstr(), strerror(errno));
      return -1;
    }
    SharedMemoryArea owners;
    const bool haveOwners = owners.Open(DaemonOwnersAreaName(key).Cstr(), 0, true) == 0;
    for (int32_t kind = 0; kind < kNumDaemonKinds; ++kind) {
      if (RecordFits(table, kind, kDaemonRecordBytes)) {
        registrations[kind].pid = shared_table::ReadWord(table.AreaPointer() + kind * kDaemonRecordBytes);
      }
      if (haveOwners) registrations[kind].owner = ReadOwner(owners, kind);
    }
  }  // no lock is held while we wait for daemons to end

  for (int32_t kind = 0; kind < kNumDaemonKinds; ++kind) {
    const Registration& registration = registrations[kind];
    if (registration.pid == 0) continue;
    const char* name = DaemonKindName(kind);
    const pid_t pid = static_cast<pid_t>(registration.pid);
    platform::VerifiedProcess process;
    const bool identityRecorded = registration.owner.pid == registration.pid;
    if (!identityRecorded || process.Open(pid, registration.owner.identity) != 0) {
      const int error = identityRecorded ? errno : ESTALE;
      if (error != ESRCH && error != ESTALE) {
        WriteLogLine(kLogError, "Couldn't check process %d registered as %s: %s\n", static_cast<int>(pid), name,
                     strerror(error));
        ++counts.failed;
        continue;
      }
      if (error == ESTALE) {
        WriteLogLine(kLogWarning, "Process %d is not the %s that registered; leaving it alone\n",
                     static_cast<int>(pid), name);
      }
      ++counts.stale;
      ClearRecordsNaming(key, kind, registration.pid);
      continue;
    }
    if (!EndVerifiedProcess(process, name, pid, graceMicros)) {
      ++counts.failed;
      continue;
    }
    ++counts.stopped;
    ClearRecordsNaming(key, kind, registration.pid);
  }
  if (outCounts != nullptr) *outCounts = counts;
  return 0;
}

int32_t StopInstanceProcessesByCommandLine(const String& key, uint64_t graceMicros, DaemonStopCounts* outCounts) {
  DaemonStopCounts counts;
  platform::ProcessIdentity own;
  if (platform::ReadProcessIdentity(getpid(), &own) != 0) {
    WriteLogLine(kLogError, "Couldn't read this program's own identity: %s\n", strerror(errno));
    return -1;
  }
  DIR* processes = opendir("/proc");
  if (processes == nullptr) {
    WriteLogLine(kLogError, "Couldn't list the processes in /proc: %s\n", strerror(errno));
    return -1;
  }
  // Collected first: the listing is not read while processes end.
  pid_t candidates[4096];
  uint32_t numCandidates = 0;
  while (const dirent* entry = readdir(processes)) {
    char* end = nullptr;
    const long pid = strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0 || pid == getpid()) continue;
    struct stat info;
    char path[64];
    snprintf(path, sizeof(path), "/proc/%ld", pid);
    if (stat(path, &info) != 0 || info.st_uid != geteuid()) continue;
    if (numCandidates < sizeof(candidates) / sizeof(candidates[0])) candidates[numCandidates++] = pid_t(pid);
  }
  closedir(processes);

  for (uint32_t i = 0; i < numCandidates; ++i) {
    const pid_t pid = candidates[i];
    platform::ProcessIdentity identity;
    if (platform::ReadProcessIdentity(pid, &identity) != 0 || identity.executableDevice != own.executableDevice ||
        identity.executableInode != own.executableInode) {
      continue;  // ended meanwhile, or another program
    }
    // Held before the command line is read: signals reach this process or nobody.
    platform::VerifiedProcess process;
    if (process.Open(pid, identity) != 0) continue;
    char line[4096];
    const char* role = RoleOfCommandLine(line, ReadCommandLine(pid, line, sizeof(line)), key);
    if (role == nullptr) continue;
    if (EndVerifiedProcess(process, role, pid, graceMicros)) {
      ++counts.stopped;
    } else {
      ++counts.failed;
    }
  }
  if (outCounts != nullptr) *outCounts = counts;
  return 0;
}

void SetLauncherInstanceKey(const String& key) { LauncherKey() = key; }

uint32_t KillLocalMasterDaemons() {
  const String key = LauncherKey();
  if (key.Length() == 0) return 0;
  SharedMemoryArea table;
  if (OpenZeroedArea(table, DaemonTableAreaName(key), kDaemonTableBytes) != 0) return 0;
  SharedMemoryArea owners;
  const bool haveOwners = owners.Open(DaemonOwnersAreaName(key).Cstr(), 0, true) == 0;
  uint32_t count = 0;
  const int32_t kinds[] = {kDaemonKindRavozo, kDaemonKindCued, kDaemonKindTkd, kDaemonKindZarudoduvo};
  for (const int32_t kind : kinds) {
    if (!RecordFits(table, kind, kDaemonRecordBytes)) continue;
    uint8_t* record = table.AreaPointer() + kind * kDaemonRecordBytes;
    const uint32_t pid = shared_table::ReadWord(record);
    if (pid == 0) continue;
    const OwnerRecord owner = haveOwners ? ReadOwner(owners, kind) : OwnerRecord();
    platform::VerifiedProcess process;
    if (owner.pid == pid && process.Open(static_cast<pid_t>(pid), owner.identity) == 0 &&
        process.Signal(SIGKILL) == 0) {
      ++count;
    }
    // Cleared whether or not the process was ours: the record is done with either way.
    shared_table::WriteWord(record, 0);
    if (haveOwners) WriteOwner(owners, kind, OwnerRecord());
  }
  return count;
}

}  // namespace msgkit
