// SocketEventSet.cpp — the sockets a server loop waits on, registered once and waited on with epoll.
#include "msgkit/reflector/SocketEventSet.h"

#include <fcntl.h>

#include <cerrno>

namespace msgkit {

int32_t SocketEventSet::Open() {
  if (IsOpen()) return 0;
  const int fd = epoll_create1(EPOLL_CLOEXEC);
  if (fd < 0) return -1;
  epoll_.Reset(fd);
  return 0;
}

int32_t SocketEventSet::DuplicateDescriptor() {
  if (Open() != 0) return -1;
  return fcntl(epoll_.Get(), F_DUPFD_CLOEXEC, 0);
}

int32_t SocketEventSet::Watch(int32_t socket, uint32_t events, uint64_t tag, bool known) {
  if (socket < 0 || !IsOpen()) {
    errno = EBADF;
    return -1;
  }
  epoll_event entry = {};
  entry.events = events;
  entry.data.u64 = tag;
  // A socket closed behind our back has left the set, and its number may be a new
  // socket's now: whichever way the belief is wrong, the other operation fixes it.
  const int first = known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
  if (epoll_ctl(epoll_.Get(), first, socket, &entry) == 0) return 0;
  if ((known && errno == ENOENT) || (!known && errno == EEXIST)) {
    return epoll_ctl(epoll_.Get(), known ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, socket, &entry) == 0 ? 0 : -1;
  }
  return -1;
}

void SocketEventSet::Forget(int32_t socket) {
  if (socket < 0 || !IsOpen()) return;
  epoll_event unused = {};  // kernels before 2.6.9 wanted one even for a removal
  (void)epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, socket, &unused);  // ENOENT/EBADF: gone already
}

int32_t SocketEventSet::Wait(int32_t timeoutMillis) {
  numReady_ = 0;
  if (Open() != 0) return -1;
  const int result = epoll_wait(epoll_.Get(), ready_, static_cast<int>(kMaxReadyPerWait), timeoutMillis);
  if (result < 0) return errno == EINTR ? 0 : -1;
  numReady_ = static_cast<uint32_t>(result);
  return result;
}

}  // namespace msgkit
