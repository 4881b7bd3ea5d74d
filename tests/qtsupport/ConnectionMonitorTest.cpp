// ConnectionMonitorTest.cpp — activity bits at each threshold (injected times) and transfer progress over framed byte streams.
#include "FrameBytes.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "qtsupport/NetworkActivityTracker.h"
#include "qtsupport/TransferProgressTracker.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FrameOf;
using msgkit_test::LargeMessage;
using msgkit_test::ProgressPing;

constexpr uint64_t kSecond = 1000000;

TEST(NetworkActivityTrackerTest, BitsAndNextCheckFollowTheTimeSinceTraffic) {
  struct Case {
    uint64_t sinceConnect;
    uint32_t bits;
    uint64_t nextCheck;  // relative to the connection
  };
  const uint64_t kT0 = 50 * kSecond;
  const Case cases[] = {
      {0, 3, 200000},
      {199999, 3, 200000},
      {200000, 0, 4 * kSecond + 1},
      {4 * kSecond, 0, 4 * kSecond + 1},
      {5 * kSecond, 12, 10 * kSecond + 1},
      {10 * kSecond, 12, 10 * kSecond + 1},
      {11 * kSecond, 60, NetworkActivityTracker::kNever},
  };
  for (const Case& c : cases) {
    NetworkActivityTracker tracker;
    tracker.NoteConnected(kT0);
    EXPECT_EQ(tracker.Update(kT0 + c.sinceConnect), c.bits) << c.sinceConnect;
    const uint64_t expected = c.nextCheck == NetworkActivityTracker::kNever ? c.nextCheck : kT0 + c.nextCheck;
    EXPECT_EQ(tracker.NextCheckMicros(), expected) << c.sinceConnect;
  }
}

TEST(NetworkActivityTrackerTest, EachDirectionCountsAloneAndANeverUsedOneGivesNothing) {
  NetworkActivityTracker tracker;
  EXPECT_EQ(tracker.Update(kSecond), 0u);
  EXPECT_EQ(tracker.NextCheckMicros(), NetworkActivityTracker::kNever);

  tracker.NoteReceived(kSecond);
  EXPECT_EQ(tracker.Update(kSecond + 1000), kActivityReceivedRecently);
  EXPECT_EQ(tracker.Update(6 * kSecond), kActivityReceiveIdle);

  // A message every second: recent bits for 0.2 s after each, nothing in between.
  for (uint64_t t = 20 * kSecond; t < 25 * kSecond; t += kSecond) {
    tracker.NoteSent(t);
    tracker.NoteReceived(t);
    EXPECT_EQ(tracker.Update(t + 100000), kActivitySentRecently | kActivityReceivedRecently);
    EXPECT_EQ(tracker.Update(t + 500000), 0u);
  }
  // The earlier of the two directions' next changes is the next check.
  tracker.NoteSent(40 * kSecond);
  EXPECT_EQ(tracker.Update(40 * kSecond), kActivitySentRecently | kActivityReceiveIdle | kActivityReceiveStale);
  EXPECT_EQ(tracker.NextCheckMicros(), 40 * kSecond + 200000);
}

class TransferProgressTrackerTest : public ::testing::Test {
 protected:
  std::shared_ptr<TransferProgressTable> table_ = std::make_shared<TransferProgressTable>();
  TransferProgressTracker tracker_{table_};

  // Queues the messages (the gateway flattens them in order) and returns their bytes.
  std::vector<uint8_t> Send(const std::vector<Message>& messages) {
    std::vector<uint8_t> bytes;
    for (const Message& m : messages) {
      tracker_.MessageTakenForSending(m);
      const std::vector<uint8_t> frame = FrameOf(m);
      bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
  }
};

TEST_F(TransferProgressTrackerTest, ALargeMessageAfterTheBeginMarkerRisesToOne) {
  const Message big = LargeMessage(100000);
  const std::vector<uint8_t> bytes = Send({ProgressPing(kProgressBeginField, 7), big, ProgressPing(kProgressEndField, 7)});
  const size_t pingBytes = FrameOf(ProgressPing(kProgressBeginField, 7)).size();
  const size_t bigBytes = FrameOf(big).size();

  tracker_.BytesWritten(bytes.data(), uint32_t(pingBytes));
  EXPECT_EQ(table_->Get(7, false), 0.0f);  // the marker itself is not part of the operation
  float last = 0.0f;
  for (size_t off = pingBytes; off < pingBytes + bigBytes; off += 10000) {
    const size_t n = std::min<size_t>(10000, pingBytes + bigBytes - off);
    tracker_.BytesWritten(bytes.data() + off, uint32_t(n));
    const float now = table_->Get(7, false);
    EXPECT_GE(now, last);
    last = now;
  }
  EXPECT_EQ(last, 1.0f);
  EXPECT_EQ(table_->Get(7, true), 0.0f);  // the other direction knows nothing of it
}

TEST_F(TransferProgressTrackerTest, ANewBeginBeforeTheEndMarkerFinishesTheOldOperation) {
  const Message big = LargeMessage(50000);
  std::vector<uint8_t> bytes = Send({ProgressPing(kProgressBeginField, 1), big, ProgressPing(kProgressBeginField, 2), big});
  const size_t firstPart = FrameOf(ProgressPing(kProgressBeginField, 1)).size() + 100;
  tracker_.BytesWritten(bytes.data(), uint32_t(firstPart));
  EXPECT_LT(table_->Get(1, false), 0.1f);
  // Its remaining bytes left together with the next operation's start.
  tracker_.BytesWritten(bytes.data() + firstPart, uint32_t(bytes.size() - firstPart - 1000));
  EXPECT_EQ(table_->Get(1, false), 1.0f);
  EXPECT_GT(table_->Get(2, false), 0.9f);
  EXPECT_LT(table_->Get(2, false), 1.0f);
}

TEST_F(TransferProgressTrackerTest, OnlyTheNewest30OperationsAreKept) {
  for (int32_t op = 0; op <= 30; ++op) table_->Record(false, op, 0.5f);
  EXPECT_EQ(table_->Get(0, false), 0.0f);
  EXPECT_EQ(table_->Get(1, false), 0.5f);
  EXPECT_EQ(table_->Get(30, false), 0.5f);
  table_->Record(false, 1, 1.0f);  // known ids keep their place
  table_->Record(false, 31, 0.5f);
  EXPECT_EQ(table_->Get(1, false), 0.0f);
}

TEST_F(TransferProgressTrackerTest, ReceivedBytesCountOnceTheirOperationIsKnown) {
  const Message begin = ProgressPing(kProgressBeginField, 9);
  const Message big = LargeMessage(80000);
  const Message end = ProgressPing(kProgressEndField, 9);
  std::vector<uint8_t> bytes;
  for (const Message* m : {&begin, &big, &end}) {
    const std::vector<uint8_t> f = FrameOf(*m);
    bytes.insert(bytes.end(), f.begin(), f.end());
  }
  const size_t beginBytes = FrameOf(begin).size();
  const size_t bigBytes = FrameOf(big).size();

  // One read holds the marker and the start of the large frame: until the marker is
  // delivered those bytes belong to no known operation.
  tracker_.BytesRead(bytes.data(), uint32_t(beginBytes + 40000));
  EXPECT_EQ(table_->Get(9, true), 0.0f);
  tracker_.MessageReceived(begin);
  const float afterMarker = table_->Get(9, true);
  EXPECT_GT(afterMarker, 0.4f);
  EXPECT_LT(afterMarker, 0.6f);

  tracker_.BytesRead(bytes.data() + beginBytes + 40000, uint32_t(bigBytes - 40000));
  EXPECT_EQ(table_->Get(9, true), 1.0f);
  tracker_.MessageReceived(big);
  tracker_.BytesRead(bytes.data() + beginBytes + bigBytes, uint32_t(bytes.size() - beginBytes - bigBytes));
  tracker_.MessageReceived(end);

  // After the end marker nothing more counts for it.
  const Message after = LargeMessage(1000);
  const std::vector<uint8_t> f = FrameOf(after);
  tracker_.BytesRead(f.data(), 20);
  EXPECT_EQ(table_->Get(9, true), 1.0f);
}

// Reads that cut the stream at every kind of place: inside a header, right after one,
// between frames. Small frames before the marker take no part in the operation; the
// large one after it counts from the moment the marker is delivered.
TEST_F(TransferProgressTrackerTest, ReadsOfManyWholeFramesAroundTheMarkerCountOnlyTheOperation) {
  const Message small = LargeMessage(10);
  const Message begin = ProgressPing(kProgressBeginField, 4);
  const Message big = LargeMessage(40000);
  std::vector<uint8_t> bytes;
  std::vector<size_t> frameEnds;
  for (const Message* m : {&small, &small, &small, &begin, &big}) {
    const std::vector<uint8_t> f = FrameOf(*m);
    bytes.insert(bytes.end(), f.begin(), f.end());
    frameEnds.push_back(bytes.size());
  }
  const size_t bigStart = frameEnds[3];
  struct Cut {
    const char* name;
    size_t firstRead;
  };
  const Cut cuts[] = {
      {"InsideTheMarkersHeader", frameEnds[2] + 3},
      {"RightAfterTheMarkersHeader", frameEnds[2] + 8},
      {"BetweenSmallFrames", frameEnds[1]},
      {"InsideTheLargeFramesHeader", bigStart + 5},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    auto table = std::make_shared<TransferProgressTable>();
    TransferProgressTracker tracker(table);
    const size_t halfBig = bigStart + (bytes.size() - bigStart) / 2;
    tracker.BytesRead(bytes.data(), uint32_t(cut.firstRead));
    tracker.BytesRead(bytes.data() + cut.firstRead, uint32_t(halfBig - cut.firstRead));
    for (const Message* m : {&small, &small, &small}) tracker.MessageReceived(*m);
    EXPECT_EQ(table->Get(4, true), 0.0f);  // no operation known yet
    tracker.MessageReceived(begin);
    EXPECT_GT(table->Get(4, true), 0.45f);  // half the large frame is in
    EXPECT_LT(table->Get(4, true), 0.55f);
    tracker.BytesRead(bytes.data() + halfBig, uint32_t(bytes.size() - halfBig));
    EXPECT_EQ(table->Get(4, true), 1.0f);
  }
}

}  // namespace
}  // namespace msgkit
