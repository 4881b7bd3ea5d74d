// Thread.h — a worker thread that exchanges Messages with its owner through locked queues.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/system/ProcessMutex.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <utility>

namespace msgkit {

/// An owner and one internal thread exchange Messages through two locked queues. Each
/// side sleeps in poll() until a Message arrives, a time passes or one of its extra
/// sockets is ready; a side is woken by one byte on a connected local socket pair, sent
/// only when its queue goes from empty to not empty. The owner must stop the thread
/// (`StopThread(true)`) before destroying the object. Failures return -1.
class Thread {
 public:
  /// Which socket set of a side: `GetOwnerSocketSet` / `GetThreadSocketSet`.
  enum class SocketSet : uint32_t { kRead = 0, kWrite = 1, kException = 2 };

  Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  /// Closes the wake sockets and drops the Messages still queued.
  virtual ~Thread();

  // Owner's side.
  /// -1 when running or when the wake sockets or the thread cannot be made.
  [[nodiscard]] virtual int32_t StartThread();
  /// Posts the stop request (an empty reference); with `wait`, waits for the thread to end.
  virtual void StopThread(bool wait = true);
  /// Queues a Message for the internal thread. 0, or -1 when the queue cannot grow.
  [[nodiscard]] virtual int32_t PostToThread(const MessageRef& message);
  /// The next reply, waiting until `wakeupTimeMicros` (run time) at the latest: the
  /// number still queued, or -1 on time-out or failure.
  [[nodiscard]] virtual int32_t WaitForThreadReply(MessageRef& outReply, uint64_t wakeupTimeMicros = NeverTime);
  /// Waits without limit for the internal thread to end, then closes the wake sockets.
  /// -1 when it is not running.
  [[nodiscard]] int32_t WaitForThreadExit();
  /// The socket the owner waits on to learn of replies (made on first use); -1 on failure.
  [[nodiscard]] int32_t OwnerWakeSocket();
  [[nodiscard]] bool CalledFromInternalThread() const;
  [[nodiscard]] bool IsRunning() const { return running_.load(); }

  // Internal thread's side.
  /// Queues a reply for the owner and wakes it when its queue was empty.
  [[nodiscard]] int32_t PostReplyToOwner(const MessageRef& reply);
  /// The socket the internal thread waits on (made on first use); -1 on failure.
  [[nodiscard]] int32_t ThreadWakeSocket();

  /// Whether the Thread closes a side's wake socket itself; cleared by a user that hands
  /// the socket to another owner.
  void SetCloseThreadSocket(bool close) { sides_[kThreadSide].closeSocket = close; }
  void SetCloseOwnerSocket(bool close) { sides_[kOwnerSide].closeSocket = close; }
  /// Closes the wake sockets that the Thread owns and forgets the pair.
  void CloseWakeSockets();

  /// Extra sockets a side also waits on; after a wait each value says whether its socket
  /// is ready. Touch a side's sets only from that side's thread.
  [[nodiscard]] Hashtable<int32_t, bool>& GetOwnerSocketSet(SocketSet which);
  [[nodiscard]] Hashtable<int32_t, bool>& GetThreadSocketSet(SocketSet which);

 protected:
  /// Handles one owner Message; 0 keeps the loop going. The default stops on the empty
  /// reference (the stop request).
  [[nodiscard]] virtual int32_t HandleOwnerMessage(const MessageRef& message, uint32_t numLeft);
  /// The internal thread's body: waits for owner Messages and hands them to
  /// `HandleOwnerMessage` until it returns non-zero.
  virtual void ThreadMain();
  [[nodiscard]] virtual int32_t WaitForOwnerMessage(MessageRef& outMessage, uint64_t wakeupTimeMicros = NeverTime);
  /// Sends one wake byte to the internal thread's socket.
  virtual void WakeThread();
  /// Sends one wake byte to the owner's socket; overrides may notify differently.
  virtual void WakeOwner();

  /// Direct queue access for derived classes: null when the lock fails.
  /// Queues a Message for the internal thread as `PostToThread` does, taking the caller's
  /// reference: when it was the last, what the Message holds is let go on the internal thread.
  [[nodiscard]] int32_t HandToThread(MessageRef message) { return Post(kThreadSide, std::move(message)); }
  [[nodiscard]] Queue<MessageRef>* LockMessageQueue();
  [[nodiscard]] int32_t UnlockMessageQueue();
  [[nodiscard]] Queue<MessageRef>* LockReplyQueue();
  [[nodiscard]] int32_t UnlockReplyQueue();

 private:
  static constexpr uint32_t kThreadSide = 0;
  static constexpr uint32_t kOwnerSide = 1;

  struct Side {
    ProcessMutex queueLock;
    int32_t wakeSocket = -1;
    bool closeSocket = true;
    Queue<MessageRef> messages;
    Hashtable<int32_t, bool> socketSets[3];
  };

  static void* ThreadEntry(void* self);
  int32_t EnsureWakeSockets();
  int32_t Post(uint32_t side, MessageRef message);
  int32_t WaitOnSide(uint32_t side, MessageRef& out, uint64_t wakeupTimeMicros);
  void SendWakeByte(int32_t socket);

  std::atomic<bool> socketsMade_{false};
  Side sides_[2];
  std::atomic<bool> running_{false};
  ProcessMutex signalLock_;
  pthread_t threadHandle_{};  // for joining; owner only
  // Written by the internal thread itself: pthread_create may store the handle only after
  // the new thread has started asking who it is.
  std::atomic<pthread_t> internalId_{};
};

}  // namespace msgkit
