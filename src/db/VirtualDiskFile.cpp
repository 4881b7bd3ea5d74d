// VirtualDiskFile.cpp — saving a playback drive's tree as a ".quilDisk" file.
#include "db/VirtualDiskFile.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace msgkit {

namespace {

int32_t WriteAll(int fd, const uint8_t* bytes, uint32_t size) {
  uint32_t done = 0;
  while (done < size) {
    const ssize_t wrote = write(fd, bytes + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return -1;
    done += static_cast<uint32_t>(wrote);
  }
  return 0;
}

// Flattens `drive` into a temporary file beside `fileName` and renames it over the name.
int32_t WriteReplacing(const Message& drive, const String& fileName) {
  const uint32_t size = drive.FlattenedSize();
  const std::unique_ptr<uint8_t[]> bytes(NewArray<uint8_t>(size > 0 ? size : 1));
  if (!bytes) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  drive.Flatten(bytes.get());

  constexpr char kSuffix[] = ".XXXXXX";
  const uint32_t length = fileName.Length();
  const std::unique_ptr<char[]> path(NewArray<char>(size_t(length) + sizeof(kSuffix)));
  if (!path) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  memcpy(path.get(), fileName.Cstr(), length);
  memcpy(path.get() + length, kSuffix, sizeof(kSuffix));
  const int fd = mkostemp(path.get(), O_CLOEXEC);
  if (fd < 0) return -1;
  // mkostemp makes the file private; a saved drive is an ordinary document.
  const mode_t mask = umask(0);
  (void)umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, bytes.get(), size) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(path.get(), fileName.Cstr()) == 0;
  if (!ok) (void)unlink(path.get());
  return ok ? 0 : -1;
}

}  // namespace

int32_t SaveVirtualDiskFile(const Message& driveMessage, const String& fileName) {
  MessageRef drive;
  const int32_t result = driveMessage.ReadMessage("vdrive", drive) == 0 && drive && fileName.Length() > 0
                             ? WriteReplacing(*drive, fileName)
                             : -1;
  if (result == 0) {
    (void)WriteLogLine(kLogInfo, "Saved virtual disk file to [%s]\n", fileName.Cstr());
  } else {
    (void)WriteLogLine(kLogError, "Error saving Virtual Disk file to %s\n", fileName.Cstr());
  }
  return result;
}

}  // namespace msgkit
