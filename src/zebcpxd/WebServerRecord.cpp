// WebServerRecord.cpp — where the instance's file web server records itself, so "stopall" can stop it like the daemons.
#include "zebcpxd/WebServerRecord.h"

#include "msgkit/system/SharedMemoryArea.h"
#include "msgkit/util/Log.h"
#include "platform/ProcessIdentity.h"

#include <signal.h>

#include <cerrno>
#include <cstring>

namespace msgkit {

namespace {

struct WebServerRecord {
  uint32_t pid = 0;
  uint32_t spare = 0;
  platform::ProcessIdentity identity;
};
static_assert(sizeof(WebServerRecord) == kWebServerRecordBytes, "the record's layout is fixed");

int32_t OpenRecordArea(SharedMemoryArea& area, const String& key) {
  if (area.Open(WebServerAreaName(key).Cstr(), kWebServerRecordBytes, true) != 0) return -1;
  if (area.IsCreatedHere()) memset(area.AreaPointer(), 0, area.AreaSize());
  return area.AreaSize() >= kWebServerRecordBytes ? 0 : -1;
}

void ClearRecordNaming(const String& key, uint32_t pid) {
  SharedMemoryArea area;
  if (OpenRecordArea(area, key) != 0) return;
  WebServerRecord record;
  memcpy(&record, area.AreaPointer(), sizeof(record));
  if (record.pid != pid) return;  // another web server's now
  // Nobody left to record: the file goes (kept while another process has it open).
  memset(area.AreaPointer(), 0, kWebServerRecordBytes);
  (void)area.DeleteArea();
}

}  // namespace

String WebServerAreaName(const String& key) { return key + "_webpid"; }

int32_t RegisterWebServerProcess(const String& key, pid_t pid) {
  WebServerRecord record;
  record.pid = uint32_t(pid);
  SharedMemoryArea area;
  if (platform::ReadProcessIdentity(pid, &record.identity) != 0 || OpenRecordArea(area, key) != 0) {
    WriteLogLine(kLogWarning, "Couldn't record the web server for [%s] (%s); stopall won't stop it\n", key.Cstr(),
                 strerror(errno));
    return -1;
  }
  memcpy(area.AreaPointer(), &record, sizeof(record));
  return 0;
}

void UnregisterWebServerProcess(const String& key, pid_t pid) { ClearRecordNaming(key, uint32_t(pid)); }

pid_t RunningRegisteredWebServer(const String& key) {
  WebServerRecord record;
  {
    SharedMemoryArea area;
    if (area.Open(WebServerAreaName(key).Cstr(), 0, true) != 0 || area.AreaSize() < kWebServerRecordBytes) return 0;
    memcpy(&record, area.AreaPointer(), sizeof(record));
  }
  platform::VerifiedProcess process;
  if (record.pid == 0 || process.Open(pid_t(record.pid), record.identity) != 0) return 0;
  return pid_t(record.pid);
}

int32_t StopRegisteredWebServer(const String& key, uint64_t graceMicros) {
  WebServerRecord record;
  {
    SharedMemoryArea area;
    if (area.Open(WebServerAreaName(key).Cstr(), 0, true) != 0) return 0;  // never recorded
    if (area.AreaSize() < kWebServerRecordBytes) return 0;
    memcpy(&record, area.AreaPointer(), sizeof(record));
  }  // no lock is held while it ends
  if (record.pid == 0) return 0;
  const pid_t pid = pid_t(record.pid);
  platform::VerifiedProcess process;
  if (process.Open(pid, record.identity) != 0) {
    const int error = errno;
    if (error != ESRCH && error != ESTALE) {
      WriteLogLine(kLogError, "Couldn't check process %d registered as the web server: %s\n", int(pid),
                   strerror(error));
      return -1;
    }
    ClearRecordNaming(key, record.pid);  // ended, or the id belongs to someone else now
    return 0;
  }
  WriteLogLine(kLogInfo, "Stopping filewebserve (process %d)\n", int(pid));
  bool ended = process.Signal(SIGTERM) != 0 || process.WaitForEnd(graceMicros) == 0;
  if (!ended) ended = process.Signal(SIGKILL) != 0 || process.WaitForEnd(graceMicros) == 0;
  if (!ended) {
    WriteLogLine(kLogError, "filewebserve (process %d) would not end\n", int(pid));
    return -1;
  }
  ClearRecordNaming(key, record.pid);
  return 0;
}

}  // namespace msgkit
