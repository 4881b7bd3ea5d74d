// SocketPollSetTest.cpp — poll time-outs from wake-up times, and readiness of real sockets.
#include "msgkit/reflector/SocketPollSet.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>

#include <climits>

namespace msgkit {
namespace {

struct TimeoutCase {
  const char* name;
  uint64_t nowMicros;
  uint64_t wakeUpMicros;
  int32_t expectedMillis;
};

// Rounded up, so the loop never wakes before the pulse is due and spins.
const TimeoutCase kTimeoutCases[] = {
    {"NeverWaitsWithoutEnd", 5, NeverTime, -1},
    {"PastIsZero", 5000, 4000, 0},
    {"NowIsZero", 5000, 5000, 0},
    {"OneMicroIsOneMilli", 5000, 5001, 1},
    {"WholeMilli", 5000, 6000, 1},
    {"JustOverAMilli", 5000, 6001, 2},
    {"TenSeconds", 0, 10'000'000, 10000},
    {"FarFutureIsCapped", 0, NeverTime - 1, INT_MAX},
};

TEST(SocketPollSetTest, TimeoutRoundsUpToWholeMilliseconds) {
  for (const TimeoutCase& row : kTimeoutCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(PollTimeoutMillis(row.nowMicros, row.wakeUpMicros), row.expectedMillis);
  }
}

TEST(SocketPollSetTest, ReportsReadableAndWritableSockets) {
  int32_t a = -1;
  int32_t b = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&a, &b), 0);
  SocketPollSet set;
  const int32_t readIndex = set.Add(a, SocketPollSet::kRead);
  const int32_t writeIndex = set.Add(b, SocketPollSet::kWrite);
  ASSERT_EQ(set.Wait(0), 1);  // b can write; nothing to read on a yet
  EXPECT_FALSE(set.IsReadable(readIndex));
  EXPECT_TRUE(set.IsWritable(writeIndex));

  const uint8_t byte = 'x';
  ASSERT_EQ(SendSocketData(b, &byte, 1, false), 1);
  set.Clear();
  const int32_t again = set.Add(a, SocketPollSet::kRead);
  ASSERT_EQ(set.Wait(10000), 1);
  EXPECT_TRUE(set.IsReadable(again));
  EXPECT_FALSE(set.IsWritable(again));  // not asked for
  EXPECT_FALSE(set.IsReadable(-1));
  CloseSocketDescriptor(a);
  CloseSocketDescriptor(b);
}

TEST(SocketPollSetTest, RefusedConnectCountsAsFailed) {
  uint16_t port = 0;
  const int32_t listener = CreateListeningSocket(0, 1, &port, kLoopbackIPAddress);
  ASSERT_GE(listener, 0);
  CloseSocketDescriptor(listener);  // nothing listens there now
  bool connectedNow = false;
  const int32_t socket = StartAsyncConnect(kLoopbackIPAddress, port, &connectedNow);
  if (socket < 0) GTEST_SKIP() << "the refusal came at once, before any poll";
  ASSERT_FALSE(connectedNow);
  SocketPollSet set;
  const int32_t index = set.Add(socket, SocketPollSet::kWrite);
  ASSERT_EQ(set.Wait(10000), 1);
  EXPECT_TRUE(set.HasConnectFailed(index));
  CloseSocketDescriptor(socket);
}

}  // namespace
}  // namespace msgkit
