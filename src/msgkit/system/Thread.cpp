// Thread.cpp — a worker thread that exchanges Messages with its owner through locked queues.
#include "msgkit/system/Thread.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <poll.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace msgkit {

namespace {

// The reader discards the value; only the arrival of a byte matters.
constexpr uint8_t kWakeByte = 'S';
constexpr uint32_t kWakeDrainBytes = 256;

short PollEventsFor(Thread::SocketSet which) {
  switch (which) {
    case Thread::SocketSet::kRead: return POLLIN;
    case Thread::SocketSet::kWrite: return POLLOUT;
    default: return POLLPRI;
  }
}

// poll() reports hang-up, error and bad-descriptor conditions without being asked for them. They
// count as ready so that the socket's user meets the failure in its own call. A plain hang-up does
// not mark the exception set.
bool IsReady(Thread::SocketSet which, short revents) {
  switch (which) {
    case Thread::SocketSet::kRead: return (revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    case Thread::SocketSet::kWrite: return (revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL)) != 0;
    default: return (revents & (POLLPRI | POLLERR | POLLNVAL)) != 0;
  }
}

}  // namespace

Thread::Thread() = default;

// By the time this body runs, the overrides of a derived class are already gone, so such a class
// has to stop the thread in its own destructor at the latest.
Thread::~Thread() {
  if (running_.load()) {
    WriteLogLine(kLogCritical, "Thread: destroyed while its internal thread still runs; stop it first\n");
  }
  CloseWakeSockets();
}

int32_t Thread::EnsureWakeSockets() {
  if (socketsMade_.load()) return 0;
  if (signalLock_.Acquire() != 0) return -1;
  int32_t result = 0;
  // Looked at again under the lock: both sides may ask for their socket first at the same moment,
  // and only one pair may be made.
  if (!socketsMade_.load()) {
    int32_t threadEnd = -1, ownerEnd = -1;
    // Non-blocking: a wake byte that does not fit is dropped, the reader is awake anyway.
    if (CreateConnectedSocketPair(&threadEnd, &ownerEnd, false, false) == 0) {
      sides_[kThreadSide].wakeSocket = threadEnd;
      sides_[kOwnerSide].wakeSocket = ownerEnd;
      // Stored last, so whoever sees the flag set also finds both descriptors filled in.
      socketsMade_.store(true);
    } else {
      result = -1;
    }
  }
  (void)signalLock_.Release();  // the pair is made; a failed release changes nothing here
  return result;
}

int32_t Thread::OwnerWakeSocket() {
  return EnsureWakeSockets() == 0 ? sides_[kOwnerSide].wakeSocket : -1;
}

int32_t Thread::ThreadWakeSocket() {
  return EnsureWakeSockets() == 0 ? sides_[kThreadSide].wakeSocket : -1;
}

void Thread::CloseWakeSockets() {
  for (Side& side : sides_) {
    if (side.closeSocket) CloseSocketDescriptor(side.wakeSocket);
    side.wakeSocket = -1;
    // Giving a socket away therefore holds for one pair only; the next pair belongs to the Thread
    // again.
    side.closeSocket = true;
  }
  socketsMade_.store(false);
}

Hashtable<int32_t, bool>& Thread::GetOwnerSocketSet(SocketSet which) {
  return sides_[kOwnerSide].socketSets[static_cast<uint32_t>(which)];
}

Hashtable<int32_t, bool>& Thread::GetThreadSocketSet(SocketSet which) {
  return sides_[kThreadSide].socketSets[static_cast<uint32_t>(which)];
}

int32_t Thread::StartThread() {
  if (running_.load()) return -1;
  if (EnsureWakeSockets() != 0 || sides_[kThreadSide].wakeSocket < 0) return -1;

  uint32_t queued = 0;
  if (sides_[kThreadSide].queueLock.Acquire() == 0) {
    queued = sides_[kThreadSide].messages.GetNumItems();
    (void)sides_[kThreadSide].queueLock.Release();  // only a count was read
  }
  // Set before the thread exists, so that CalledFromInternalThread already answers correctly
  // inside it; taken back when creation fails.
  running_.store(true);
  const int rc = pthread_create(&threadHandle_, nullptr, &Thread::ThreadEntry, this);
  if (rc != 0) {
    running_.store(false);
    WriteLogLine(kLogError, "Thread: cannot start a thread: %s\n", strerror(rc));
    return -1;
  }
  // Messages posted before the sockets existed sent no byte, and later posts to a non-empty queue
  // send none either. This byte makes up for them when a ThreadMain override polls the wake socket
  // before looking at the queue.
  if (queued > 0) WakeThread();
  return 0;
}

void* Thread::ThreadEntry(void* self) {
  Thread* thread = static_cast<Thread*>(self);
  thread->internalId_.store(pthread_self());
  bool repliesWaiting = false;
  if (thread->sides_[kOwnerSide].queueLock.Acquire() == 0) {
    repliesWaiting = thread->sides_[kOwnerSide].messages.GetNumItems() > 0;
    (void)thread->sides_[kOwnerSide].queueLock.Release();  // only a count was read
  }
  // The same catch-up for replies left in the queue: an owner that polls its wake socket would
  // otherwise not hear of them.
  if (repliesWaiting) thread->WakeOwner();
  thread->ThreadMain();
  return nullptr;
}

// The empty reference queues behind earlier Messages, so with the default loop those are handled
// first. Without `wait`, IsRunning stays true until WaitForThreadExit has joined the thread.
void Thread::StopThread(bool wait) {
  if (!running_.load()) return;
  (void)PostToThread(MessageRef());  // a failed post leaves the wait below to the caller's risk
  if (wait) (void)WaitForThreadExit();  // running: cannot fail
}

int32_t Thread::WaitForThreadExit() {
  if (!running_.load()) return -1;
  const int rc = pthread_join(threadHandle_, nullptr);
  if (rc != 0) {
    WriteLogLine(kLogError, "Thread: cannot join the internal thread: %s\n", strerror(rc));
    return -1;
  }
  running_.store(false);
  internalId_.store(pthread_t{});
  // Only after the join, because until then the internal thread may still poll or write to these
  // descriptors.
  CloseWakeSockets();
  return 0;
}

bool Thread::CalledFromInternalThread() const {
  return running_.load() && pthread_equal(pthread_self(), internalId_.load()) != 0;
}

void Thread::SendWakeByte(int32_t socket) {
  if (!socketsMade_.load() || socket < 0) return;
  const uint8_t wake = kWakeByte;
  (void)SendSocketData(socket, &wake, 1, false);  // a full buffer means the reader is awake already
}

// The ends are crossed: a byte written to the owner's end comes out at the thread's end, where the
// internal thread polls.
void Thread::WakeThread() { SendWakeByte(sides_[kOwnerSide].wakeSocket); }

void Thread::WakeOwner() { SendWakeByte(sides_[kThreadSide].wakeSocket); }

int32_t Thread::Post(uint32_t side, MessageRef message) {
  Side& s = sides_[side];
  if (s.queueLock.Acquire() != 0) return -1;
  const int32_t appended = s.messages.AppendItem(std::move(message));
  // Three posts to an empty queue give counts of 1, 2 and 3, so only the first sends a byte.
  const bool becameNonEmpty = (appended == 0 && s.messages.GetNumItems() == 1);
  (void)s.queueLock.Release();  // the append is done; nothing to undo
  // Only the change from empty to not empty is signalled: the waiting side takes every
  // queued Message before it waits again.
  if (becameNonEmpty) {
    if (signalLock_.Acquire() != 0) return appended;
    if (side == kThreadSide) {
      WakeThread();
    } else {
      WakeOwner();
    }
    (void)signalLock_.Release();  // the wake-up has been sent
  }
  return appended == 0 ? 0 : -1;
}

int32_t Thread::PostToThread(const MessageRef& message) { return Post(kThreadSide, message); }

int32_t Thread::PostReplyToOwner(const MessageRef& reply) { return Post(kOwnerSide, reply); }

int32_t Thread::WaitForThreadReply(MessageRef& outReply, uint64_t wakeupTimeMicros) {
  return WaitOnSide(kOwnerSide, outReply, wakeupTimeMicros);
}

int32_t Thread::WaitForOwnerMessage(MessageRef& outMessage, uint64_t wakeupTimeMicros) {
  return WaitOnSide(kThreadSide, outMessage, wakeupTimeMicros);
}

// Each round tries the queue first and polls only when it is empty. A byte left over from a
// Message already taken merely costs one extra round: it is drained, the queue is found empty and
// the wait resumes. The deadline is absolute, so such rounds do not extend it.
int32_t Thread::WaitOnSide(uint32_t side, MessageRef& out, uint64_t wakeupTimeMicros) {
  Side& s = sides_[side];
  std::vector<pollfd> fds;
  std::vector<std::pair<uint32_t, int32_t>> setEntries;  // (set, socket) per poll entry
  for (;;) {
    if (s.queueLock.Acquire() != 0) return -1;
    // -1 stands for an empty queue, since 0 is a valid result: the last Message was taken.
    int32_t left = -1;
    if (s.messages.RemoveHeadItem(out) == 0) left = static_cast<int32_t>(s.messages.GetNumItems());
    (void)s.queueLock.Release();  // the Message is already out of the queue
    if (left >= 0) return left;

    if (s.wakeSocket < 0) return -1;
    int timeoutMillis = -1;
    if (wakeupTimeMicros != NeverTime) {
      const uint64_t now = CurrentRunTimeMicros();
      const uint64_t waitMicros = wakeupTimeMicros > now ? wakeupTimeMicros - now : 0;
      // 1500 µs left gives (1500 + 999) / 1000 = 2 ms; a deadline already past gives 0, which
      // polls without blocking.
      const uint64_t millis = (waitMicros + 999) / 1000;  // rounded up: never wake early and spin
      timeoutMillis = millis > INT_MAX ? INT_MAX : static_cast<int>(millis);
    }

    fds.clear();
    setEntries.clear();
    // The wake socket always takes entry 0, so setEntries[i] belongs to fds[i + 1] below.
    fds.push_back({s.wakeSocket, POLLIN, 0});
    for (uint32_t set = 0; set < 3; ++set) {
      for (auto it = s.socketSets[set].MakeIterator(); it.HasMoreEntries();) {
        const int32_t* socket = it.NextKey();
        if (socket == nullptr) break;
        fds.push_back({*socket, PollEventsFor(static_cast<SocketSet>(set)), 0});
        setEntries.emplace_back(set, *socket);
      }
    }
    int rc;
    do {
      rc = poll(fds.data(), fds.size(), timeoutMillis);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
      WriteLogLine(kLogError, "Thread: poll failed: %s\n", strerror(errno));
      return -1;
    }
    for (size_t i = 0; i < setEntries.size(); ++i) {
      const uint32_t set = setEntries[i].first;
      bool* ready = s.socketSets[set].GetValuePointer(setEntries[i].second);
      // Written after a time-out too, when revents is 0, so no flag stays true from an earlier
      // wait.
      if (ready != nullptr) *ready = IsReady(static_cast<SocketSet>(set), fds[i + 1].revents);
    }
    // Since both cases return -1, the caller tells them apart by the values in its socket sets.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return -1;  // time-out or only extra sockets
    uint8_t drain[kWakeDrainBytes];
    if (ReceiveSocketData(s.wakeSocket, drain, sizeof(drain), false) < 0) return -1;  // the other end is gone
  }
}

// An override must itself return non-zero for the empty reference, or StopThread(true) waits
// forever.
int32_t Thread::HandleOwnerMessage(const MessageRef& message, uint32_t /*numLeft*/) { return message ? 0 : -1; }

void Thread::ThreadMain() {
  MessageRef message;
  for (;;) {
    const int32_t left = WaitForOwnerMessage(message);
    if (left < 0) {
      // Only a broken wake socket gets here (there is no time limit): stop rather than spin.
      WriteLogLine(kLogError, "Thread: waiting for the owner failed; the thread ends\n");
      return;
    }
    // Messages behind this one stay queued, and a later StartThread finds them.
    if (HandleOwnerMessage(message, static_cast<uint32_t>(left)) != 0) return;
  }
}

// After a non-null result the lock stays held until UnlockMessageQueue, and posts and waits on
// this queue need the same lock. Items appended directly send no wake byte.
Queue<MessageRef>* Thread::LockMessageQueue() {
  return sides_[kThreadSide].queueLock.Acquire() == 0 ? &sides_[kThreadSide].messages : nullptr;
}

int32_t Thread::UnlockMessageQueue() { return sides_[kThreadSide].queueLock.Release(); }

// Replies are kept on the owner's side, the side that reads them; pair this with UnlockReplyQueue.
Queue<MessageRef>* Thread::LockReplyQueue() {
  return sides_[kOwnerSide].queueLock.Acquire() == 0 ? &sides_[kOwnerSide].messages : nullptr;
}

int32_t Thread::UnlockReplyQueue() { return sides_[kOwnerSide].queueLock.Release(); }

}  // namespace msgkit
