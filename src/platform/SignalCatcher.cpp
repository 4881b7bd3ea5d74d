// SignalCatcher.cpp — SIGINT/SIGTERM turned into a shutdown request that a loop can poll or wait on.
#include "platform/SignalCatcher.h"

#include "platform/MonotonicClock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

// Lock-free atomics only: they are touched from the signal handler.
std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};
std::atomic<bool> requested{false};
std::atomic<bool> installed{false};

void OnShutdownSignal(int signalNumber) {
  const int savedErrno = errno;
  if (requested.exchange(true)) {
    // Nobody acted on the first request: let this one end the process.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
  }
  const int fd = wakeWrite.load();
  if (fd >= 0) {
    const char byte = 'S';
    (void)!write(fd, &byte, 1);  // a full pipe already wakes the reader
  }
  errno = savedErrno;
}

}  // namespace

int32_t InstallShutdownSignalHandlers() {
  if (installed.load()) return 0;
  if (wakeRead.load() < 0) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    wakeRead.store(fds[0]);
    wakeWrite.store(fds[1]);
  }
  struct sigaction action = {};
  action.sa_handler = OnShutdownSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0) {
    const int saved = errno;
    RemoveShutdownSignalHandlers();
    errno = saved;
    return -1;
  }
  installed.store(true);
  return 0;
}

void RemoveShutdownSignalHandlers() {
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  installed.store(false);
}

bool IsShutdownRequested() { return requested.load(); }

void ClearShutdownSignal() {
  requested.store(false);
  const int fd = wakeRead.load();
  if (fd < 0) return;
  char drain[64];
  while (read(fd, drain, sizeof(drain)) > 0) {
  }
  // A signal between the two steps above left its flag set but its byte drained.
  if (requested.load()) {
    const int writeFd = wakeWrite.load();
    const char byte = 'S';
    if (writeFd >= 0) (void)!write(writeFd, &byte, 1);
  }
}

int ShutdownSignalFd() { return wakeRead.load(); }

void PauseUnlessShutdown(uint64_t micros, bool watching) {
  const uint64_t deadline = MonotonicMicros() + micros;
  for (uint64_t now = MonotonicMicros(); now < deadline && !ShutdownCaught(watching); now = MonotonicMicros()) {
    // Rounded up, so the last wait does not spin; woken early by a signal byte.
    const uint64_t millis = (deadline - now + 999) / 1000;
    pollfd entry{watching ? ShutdownSignalFd() : -1, POLLIN, 0};
    (void)poll(&entry, 1, int(millis > 60'000 ? 60'000 : millis));
  }
}

}  // namespace platform
