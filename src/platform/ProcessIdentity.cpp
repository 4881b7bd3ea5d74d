// ProcessIdentity.cpp — who a process id stands for, and signals sent only to the process recorded.
#include "platform/ProcessIdentity.h"

#include "platform/MonotonicClock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Reads the whole of a small /proc file; -1 (errno) when it cannot be read.
int32_t ReadSmallFile(const char* path, char* buffer, size_t size) {
  const UniqueDescriptor fd(open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.IsValid()) return -1;
  size_t used = 0;
  while (used + 1 < size) {
    const ssize_t got = read(fd.Get(), buffer + used, size - 1 - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    used += size_t(got);
  }
  buffer[used] = '\0';
  return 0;
}

// The state letter and start time of "/proc/<pid>/stat". The command name in
// parentheses may itself hold blanks and ")", so fields are counted from the last ")".
int32_t ReadStatFields(pid_t pid, char* outState, uint64_t* outStartTicks) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
  char text[1024];
  if (ReadSmallFile(path, text, sizeof(text)) != 0) {
    if (errno == ENOENT) errno = ESRCH;
    return -1;
  }
  const char* cursor = strrchr(text, ')');
  if (cursor == nullptr) {
    errno = EPROTO;
    return -1;
  }
  ++cursor;
  // Field 3 is the state; field 22 the start time.
  for (int field = 3; field <= 22; ++field) {
    while (*cursor == ' ') ++cursor;
    if (*cursor == '\0') {
      errno = EPROTO;
      return -1;
    }
    if (field == 3) *outState = *cursor;
    if (field == 22) {
      uint64_t value = 0;
      for (; *cursor >= '0' && *cursor <= '9'; ++cursor) value = value * 10 + uint64_t(*cursor - '0');
      *outStartTicks = value;
      return 0;
    }
    while (*cursor != ' ' && *cursor != '\0') ++cursor;
  }
  errno = EPROTO;
  return -1;
}

int SendThroughDescriptor(int handle, int signal) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0));
#else
  (void)handle;
  (void)signal;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

int OpenProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

int32_t ReadProcessIdentity(pid_t pid, ProcessIdentity* outIdentity) {
  if (pid <= 0) {
    errno = ESRCH;
    return -1;
  }
  char state = '?';
  uint64_t startTicks = 0;
  if (ReadStatFields(pid, &state, &startTicks) != 0) return -1;
  // A process that has ended but is not yet reaped runs nothing any more.
  if (state == 'Z' || state == 'X' || state == 'x') {
    errno = ESRCH;
    return -1;
  }
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/exe", static_cast<int>(pid));
  struct stat info;
  if (stat(path, &info) != 0) return -1;
  outIdentity->startTicks = startTicks;
  outIdentity->executableDevice = static_cast<uint64_t>(info.st_dev);
  outIdentity->executableInode = static_cast<uint64_t>(info.st_ino);
  return 0;
}

int32_t VerifiedProcess::Open(pid_t pid, const ProcessIdentity& expected) {
  handle_.Reset();
  pid_ = 0;
  if (pid <= 0) {
    errno = ESRCH;
    return -1;
  }
  if (!expected.IsKnown()) {
    errno = ESTALE;
    return -1;
  }
  // Take the handle first, then compare: if the id was reused before the handle was
  // taken, the comparison sees the newcomer and refuses it; if it is reused afterwards,
  // the handle still names the old process and signals go nowhere.
  UniqueDescriptor handle(OpenProcessDescriptor(pid));
  if (!handle.IsValid() && errno != ENOSYS) return -1;
  ProcessIdentity actual;
  if (ReadProcessIdentity(pid, &actual) != 0) return -1;
  if (!(actual == expected)) {
    errno = ESTALE;
    return -1;
  }
  handle_ = static_cast<UniqueDescriptor&&>(handle);
  identity_ = expected;
  pid_ = pid;
  return 0;
}

int32_t VerifiedProcess::Signal(int signal) {
  if (pid_ <= 0) {
    errno = ESRCH;
    return -1;
  }
  if (handle_.IsValid()) return SendThroughDescriptor(handle_.Get(), signal) == 0 ? 0 : -1;
  // Without process descriptors, narrow the window as far as we can: check again first.
  ProcessIdentity actual;
  if (ReadProcessIdentity(pid_, &actual) != 0) return -1;
  if (!(actual == identity_)) {
    errno = ESRCH;
    return -1;
  }
  return kill(pid_, signal) == 0 ? 0 : -1;
}

int32_t VerifiedProcess::WaitForEnd(uint64_t timeoutMicros) {
  if (pid_ <= 0) return 0;
  const uint64_t deadline = MonotonicMicros() + timeoutMicros;
  for (;;) {
    if (handle_.IsValid()) {
      pollfd entry{handle_.Get(), POLLIN, 0};
      const uint64_t now = MonotonicMicros();
      const uint64_t left = deadline > now ? deadline - now : 0;
      const int millis = static_cast<int>(left / 1000 + 1 > 60'000 ? 60'000 : left / 1000 + 1);
      const int ready = poll(&entry, 1, millis);
      if (ready > 0) return 0;
    } else {
      char state = '?';
      uint64_t ticks = 0;
      if (ReadStatFields(pid_, &state, &ticks) != 0 || state == 'Z' || state == 'X') return 0;
      const timespec pause{0, 5'000'000};
      nanosleep(&pause, nullptr);
    }
    if (MonotonicMicros() >= deadline) {
      errno = ETIMEDOUT;
      return -1;
    }
  }
}

}  // namespace platform
