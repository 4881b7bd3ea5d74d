// PrivateFolder.cpp — the per-user folder (mode 0700, owner checked) for files other users must not touch.
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A directory we own that no one else can enter, seen without following a symlink.
bool IsTrustedFolder(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// Writes "<a><b>" into out; -1 (ENAMETOOLONG) when it does not fit.
int32_t JoinPath(char* out, size_t outSize, const char* a, const char* b) {
  const int written = snprintf(out, outSize, "%s%s", a, b);
  if (written < 0 || static_cast<size_t>(written) >= outSize) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

// XDG_RUNTIME_DIR is only taken when it is what the standard promises: absolute, ours,
// mode 0700. A stale or shared value (for example after su) falls back to the temp folder.
bool UsableRuntimeFolder(const char* path) {
  if (path == nullptr || path[0] != '/') return false;
  struct stat info;
  if (lstat(path, &info) != 0) return false;
  return IsTrustedFolder(info);
}

}  // namespace

bool IsPlainFileName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  return strchr(name, '/') == nullptr;
}

int32_t EnsurePrivateFolder(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    errno = EINVAL;
    return -1;
  }
  if (mkdir(path, 0700) != 0 && errno != EEXIST) return -1;
  struct stat info;
  if (lstat(path, &info) != 0) return -1;
  if (!IsTrustedFolder(info)) {
    // Someone else made it, it is a symlink, or it is open to others: never use it.
    errno = EACCES;
    return -1;
  }
  return 0;
}

int32_t PrivateUserFolder(char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) {
    errno = EINVAL;
    return -1;
  }
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (UsableRuntimeFolder(runtime)) {
    if (JoinPath(out, outSize, runtime, "/sonavo") != 0) return -1;
  } else {
    const char* temp = getenv("TMPDIR");
    if (temp == nullptr || temp[0] != '/') temp = "/tmp";
    char suffix[32];
    snprintf(suffix, sizeof(suffix), "/sonavo-%lu", static_cast<unsigned long>(geteuid()));
    if (JoinPath(out, outSize, temp, suffix) != 0) return -1;
  }
  return EnsurePrivateFolder(out);
}

int32_t PrivateInstanceFolder(uint32_t instance, char* out, size_t outSize) {
  char userFolder[4096];
  if (PrivateUserFolder(userFolder, sizeof(userFolder)) != 0) return -1;
  char suffix[32];
  snprintf(suffix, sizeof(suffix), "/instance-%lu", static_cast<unsigned long>(instance));
  if (JoinPath(out, outSize, userFolder, suffix) != 0) return -1;
  return EnsurePrivateFolder(out);
}

}  // namespace platform
