// ThreadTest.cpp — owner and internal thread exchanging Messages: order, wake bytes, waits, stop.
#include "msgkit/system/Thread.h"

#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace msgkit {
namespace {

// Answers every owner Message with a reply carrying its index and the count left.
class EchoThread : public Thread {
 public:
  // The internal thread calls the override below, so it must have ended before this class's part
  // of the object is destroyed. Passing true waits for that.
  ~EchoThread() override { StopThread(true); }

 protected:
  // Runs on the internal thread once started, which the "internal" field lets a test confirm. An
  // empty message gets no reply, only -1.
  int32_t HandleOwnerMessage(const MessageRef& message, uint32_t numLeft) override {
    if (!message) return -1;
    MessageRef reply = ObtainMessageFromPool(message->what);
    if (!reply || reply->AppendInt32("left", static_cast<int32_t>(numLeft)) != 0) return -1;
    if (CalledFromInternalThread()) (void)reply->AppendBool("internal", true);
    return PostReplyToOwner(reply);
  }
};

MessageRef Numbered(uint32_t n) { return ObtainMessageFromPool(n); }

// Waits (up to a generous deadline) for the next reply.
MessageRef NextReply(Thread& thread) {
  MessageRef reply;
  // The wake-up time is a point on the run-time clock, here ten seconds ahead, not a duration. A
  // time-out gives an empty ref, so callers check the reply before using it.
  if (thread.WaitForThreadReply(reply, CurrentRunTimeMicros() + 10'000'000) < 0) return MessageRef();
  return reply;
}

TEST(ThreadTest, MessagesPostedBeforeStartArriveInOrder) {
  EchoThread thread;
  for (uint32_t i = 1; i <= 3; ++i) ASSERT_EQ(thread.PostToThread(Numbered(i)), 0);
  ASSERT_EQ(thread.StartThread(), 0);
  // All three Messages are queued before the thread starts. numLeft counts those still waiting
  // after the current one is taken: 2, then 1, then 0.
  const int32_t expectedLeft[] = {2, 1, 0};
  for (uint32_t i = 1; i <= 3; ++i) {
    const MessageRef reply = NextReply(thread);
    ASSERT_TRUE(reply) << "no reply " << i;
    EXPECT_EQ(reply->what, i);
    int32_t left = -1;
    EXPECT_EQ(reply->ReadInt32("left", left), 0);
    EXPECT_EQ(left, expectedLeft[i - 1]);
    EXPECT_TRUE(reply->HasField("internal"));
  }
}

TEST(ThreadTest, ManyMessagesKeepTheirOrderBothWays) {
  EchoThread thread;
  ASSERT_EQ(thread.StartThread(), 0);
  // Nothing is read until all 500 are posted, so replies may pile up while the owner is still
  // posting.
  for (uint32_t i = 0; i < 500; ++i) ASSERT_EQ(thread.PostToThread(Numbered(i)), 0);
  for (uint32_t i = 0; i < 500; ++i) {
    const MessageRef reply = NextReply(thread);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->what, i);
  }
}

TEST(ThreadTest, WaitWithPastWakeUpTimeReturnsAtOnce) {
  EchoThread thread;
  ASSERT_EQ(thread.StartThread(), 0);
  MessageRef reply;
  // The thread is running, so its sockets exist and the -1 comes from the time 0 having passed.
  EXPECT_EQ(thread.WaitForThreadReply(reply, 0), -1);
  EXPECT_FALSE(reply);
}

TEST(ThreadTest, WaitWithoutSocketsFails) {
  Thread thread;
  MessageRef reply;
  // Neither StartThread nor OwnerWakeSocket was called, so there is nothing to wait on. With
  // NeverTime, a wait that did not fail at once would hang the test.
  EXPECT_EQ(thread.WaitForThreadReply(reply, NeverTime), -1);
}

TEST(ThreadTest, TwoPostsInARowSendOneWakeByte) {
  Thread thread;  // never started: the wake bytes stay in the socket for the test to read
  // Asking for the owner's socket sets up the pair without starting the thread.
  ASSERT_GE(thread.OwnerWakeSocket(), 0);
  const int32_t threadSide = thread.ThreadWakeSocket();
  ASSERT_EQ(thread.PostToThread(Numbered(1)), 0);
  ASSERT_EQ(thread.PostToThread(Numbered(2)), 0);
  uint8_t bytes[8];
  // One byte stands for two Messages, so a woken reader must empty the queue and not take one
  // Message per byte. The second receive returns 0 because no more bytes are waiting.
  EXPECT_EQ(ReceiveSocketData(threadSide, bytes, sizeof(bytes), false), 1);
  EXPECT_EQ(bytes[0], 'S');
  EXPECT_EQ(ReceiveSocketData(threadSide, bytes, sizeof(bytes), false), 0);
}

TEST(ThreadTest, StartingARunningThreadFails) {
  EchoThread thread;
  ASSERT_EQ(thread.StartThread(), 0);
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_EQ(thread.StartThread(), -1);
  EXPECT_FALSE(thread.CalledFromInternalThread());
}

TEST(ThreadTest, StopWaitsForTheThreadAndAllowsARestart) {
  EchoThread thread;
  ASSERT_EQ(thread.StartThread(), 0);
  thread.StopThread(true);
  EXPECT_FALSE(thread.IsRunning());
  // StopThread(true) has already waited for the exit, so there is no thread left to wait for.
  EXPECT_EQ(thread.WaitForThreadExit(), -1);

  ASSERT_EQ(thread.StartThread(), 0);
  ASSERT_EQ(thread.PostToThread(Numbered(9)), 0);
  const MessageRef reply = NextReply(thread);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->what, 9u);
}

TEST(ThreadTest, ExtraSocketReadinessEndsTheWait) {
  Thread thread;
  ASSERT_GE(thread.OwnerWakeSocket(), 0);
  int32_t a = -1, b = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&a, &b, false), 0);
  Hashtable<int32_t, bool>& readSet = thread.GetOwnerSocketSet(Thread::SocketSet::kRead);
  // The key is the socket to watch and the value is its ready flag, which the wait turns from
  // false to true.
  ASSERT_EQ(readSet.PutValue(a, false), 0);
  ASSERT_EQ(SendSocketData(b, reinterpret_cast<const uint8_t*>("!"), 1, false), 1);
  MessageRef reply;
  EXPECT_EQ(thread.WaitForThreadReply(reply, NeverTime), -1);  // no reply, but a ready socket
  bool ready = false;
  ASSERT_EQ(readSet.ReadValue(a, ready), 0);
  EXPECT_TRUE(ready);
  CloseSocketDescriptor(a);
  CloseSocketDescriptor(b);
}

// A thread whose own loop waits with a time-out: replies still wake the owner at once.
class TickingThread : public Thread {
 public:
  ~TickingThread() override { StopThread(true); }
  // Atomic because the internal thread counts here while the owner may read it.
  std::atomic<int> timeouts{0};

 protected:
  // Replaces the inherited loop, so it must itself return on the empty message that signals a
  // stop; otherwise StopThread(true) in the destructor would wait for ever. A negative result,
  // such as the time-out after 1000 microseconds, only starts another round.
  void ThreadMain() override {
    MessageRef message;
    for (;;) {
      if (WaitForOwnerMessage(message, CurrentRunTimeMicros() + 1000) < 0) {
        ++timeouts;
        continue;
      }
      if (!message) return;
      (void)PostReplyToOwner(message);
    }
  }
};

TEST(ThreadTest, ThreadLoopWithTimeOutsStillAnswers) {
  TickingThread thread;
  ASSERT_EQ(thread.StartThread(), 0);
  ASSERT_EQ(thread.PostToThread(Numbered(5)), 0);
  const MessageRef reply = NextReply(thread);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->what, 5u);
}

}  // namespace
}  // namespace msgkit
