// InstanceReadyMarker.cpp — the file by which the cue server says that the simulator holds its project, so startall can wait for it.
#include "zebcpxd/InstanceReadyMarker.h"

#include "msgkit/util/Log.h"
#include "platform/PrivateFolder.h"
#include "platform/UniqueDescriptor.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

String InstanceReadyMarkerPath(uint32_t instance) {
  char folder[PATH_MAX];
  if (platform::PrivateInstanceFolder(instance, folder, sizeof(folder)) != 0) {
    (void)WriteLogLine(kLogError, "No private folder for instance %u: %s\n", unsigned(instance), strerror(errno));
    return String();
  }
  return String(folder) + "/cued.ready";
}

int32_t WriteInstanceReadyMarker(const String& path, pid_t pid) {
  if (path.Length() == 0) return -1;
  // Written aside and renamed, so a reader never sees half a number.
  const String temporary = path + ".new";
  platform::UniqueDescriptor fd(open(temporary.Cstr(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  char text[32];
  const int length = snprintf(text, sizeof(text), "%d\n", int(pid));
  if (fd.Get() < 0 || write(fd.Get(), text, size_t(length)) != length || rename(temporary.Cstr(), path.Cstr()) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't write [%s]: %s\n", path.Cstr(), strerror(errno));
    (void)unlink(temporary.Cstr());
    return -1;
  }
  return 0;
}

void RemoveInstanceReadyMarker(const String& path) {
  if (path.Length() > 0) (void)unlink(path.Cstr());  // absent: nothing to remove
}

pid_t ReadInstanceReadyMarker(const String& path) {
  if (path.Length() == 0) return 0;
  platform::UniqueDescriptor fd(open(path.Cstr(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  char text[32] = {};
  if (fd.Get() < 0 || read(fd.Get(), text, sizeof(text) - 1) <= 0) return 0;
  const long pid = strtol(text, nullptr, 10);
  return pid > 0 && pid <= INT32_MAX ? pid_t(pid) : 0;
}

}  // namespace msgkit
