// SocketPollSet.cpp — the descriptor set one server loop pass waits on with poll().
#include "msgkit/reflector/SocketPollSet.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace msgkit {

namespace {
// Capacity starts here and doubles when full: 64, 128, 256 and so on.
constexpr uint32_t kInitialCapacity = 64;
// poll() reports these in revents even though they were not asked for, so the tests below accept
// them next to the requested event.
constexpr int16_t kTroubleEvents = POLLERR | POLLHUP | POLLNVAL;
}  // namespace

SocketPollSet::~SocketPollSet() { delete[] fds_; }

int32_t SocketPollSet::Add(int32_t socket, int16_t events) {
  if (count_ == capacity_) {
    // Doubled in 64 bits so that the product cannot wrap; a size past INT32_MAX is refused below,
    // which keeps every index representable in the int32_t returned.
    const uint64_t wanted = capacity_ == 0 ? kInitialCapacity : uint64_t{capacity_} * 2;
    pollfd* grown = wanted <= INT32_MAX ? NewArray<pollfd>(static_cast<size_t>(wanted)) : nullptr;
    if (grown == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    // The old entries are copied before their array is freed. On a failed allocation above, the
    // set stays as it was.
    if (count_ > 0) memcpy(grown, fds_, count_ * sizeof(pollfd));
    delete[] fds_;
    fds_ = grown;
    capacity_ = static_cast<uint32_t>(wanted);
  }
  pollfd& entry = fds_[count_];
  entry.fd = socket;
  entry.events = events;
  // Cleared because storage is reused between passes: an old result would otherwise show before
  // the next wait.
  entry.revents = 0;
  return static_cast<int32_t>(count_++);
}

int32_t SocketPollSet::SocketAt(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= count_) return -1;
  return fds_[index].fd;
}

int32_t SocketPollSet::Wait(int32_t timeoutMillis) {
  const int result = poll(count_ > 0 ? fds_ : nullptr, count_, timeoutMillis);
  if (result < 0) {
    if (errno == EINTR) {
      // An interrupted poll() need not have written revents, so results of an earlier wait are
      // wiped to agree with the 0 returned.
      for (uint32_t i = 0; i < count_; ++i) fds_[i].revents = 0;
      return 0;
    }
    return -1;
  }
  return result;
}

int16_t SocketPollSet::ReturnedEvents(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= count_) return 0;
  return fds_[index].revents;
}

bool SocketPollSet::IsReadable(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= count_) return false;
  const pollfd& entry = fds_[index];
  // Trouble counts only for an entry that asked to read, so a write-only entry that hangs up is
  // not reported readable.
  return (entry.events & POLLIN) != 0 && (entry.revents & (POLLIN | kTroubleEvents)) != 0;
}

bool SocketPollSet::IsWritable(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= count_) return false;
  const pollfd& entry = fds_[index];
  return (entry.events & POLLOUT) != 0 && (entry.revents & (POLLOUT | kTroubleEvents)) != 0;
}

bool SocketPollSet::HasConnectFailed(int32_t index) const {
  const int16_t revents = ReturnedEvents(index);
  if ((revents & (POLLERR | POLLNVAL)) != 0) return true;
  return (revents & POLLHUP) != 0 && (revents & POLLOUT) == 0;
}

int32_t PollTimeoutMillis(uint64_t nowMicros, uint64_t wakeUpMicros) {
  if (wakeUpMicros == NeverTime) return -1;
  if (wakeUpMicros <= nowMicros) return 0;
  const uint64_t millis = SleepMillisForMicros(wakeUpMicros - nowMicros);
  // Anything beyond about 24.8 days is cut to INT32_MAX milliseconds; the wait then ends early and
  // the time-out has to be computed again.
  return millis > INT32_MAX ? INT32_MAX : static_cast<int32_t>(millis);
}

}  // namespace msgkit
