// PipeWrite.h — writing to a child's standard input that may have closed: a failed write, not SIGPIPE.
#pragma once

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>

namespace msgkit_test {

/// Writes all `size` bytes to `fd`; false when the reader is gone (EPIPE), without the
/// SIGPIPE that would end the whole test program. SIGPIPE is blocked on this thread for
/// the write and a pending one is taken back.
inline bool WriteToChild(int fd, const void* data, size_t size) {
  sigset_t pipeSignal;
  sigset_t previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  if (pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous) != 0) return false;
  const ssize_t written = fd >= 0 ? write(fd, data, size) : -1;
  if (written < 0 && errno == EPIPE) {
    const timespec none{0, 0};
    (void)sigtimedwait(&pipeSignal, nullptr, &none);
  }
  (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written == static_cast<ssize_t>(size);
}

}  // namespace msgkit_test
