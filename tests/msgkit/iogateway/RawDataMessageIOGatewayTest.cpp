// RawDataMessageIOGatewayTest.cpp — raw bytes out of "rd" items and into immediate and chunk Messages.
#include "msgkit/iogateway/RawDataMessageIOGateway.h"

#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/dataio/UDPSocketDataIO.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"
#include "support/CheckpointCapture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// A stream whose reads hand out prepared arrivals (never more than asked) and whose
// writes are recorded one call at a time; either side can be made to fail.
class ScriptedStream : public DataIO {
 public:
  // The requested size is recorded before any failure or empty result, so askedSizes counts every
  // call. A read serves the front arrival only and never joins two, which lets tests control where
  // reads split.
  int32_t Read(uint8_t* buffer, uint32_t size) override {
    askedSizes.push_back(size);
    if (readFails) return -1;
    if (arrivals.empty()) return 0;
    std::string& front = arrivals.front();
    const uint32_t n = size < front.size() ? size : uint32_t(front.size());
    memcpy(buffer, front.data(), n);
    // Whatever did not fit stays at the front for the next read, so a 10-byte arrival read 4 bytes
    // at a time comes out as 4, 4 and 2.
    front.erase(0, n);
    if (front.empty()) arrivals.pop_front();
    return int32_t(n);
  }
  // Accepts the whole buffer or fails; there are no short writes here, so any split seen in writes
  // was made by the gateway.
  int32_t Write(const uint8_t* buffer, uint32_t size) override {
    if (writeFails) return -1;
    writes.emplace_back(reinterpret_cast<const char*>(buffer), size);
    return int32_t(size);
  }
  int32_t Seek(int64_t, int32_t) override { return -1; }
  int64_t Position() const override { return -1; }
  void FlushPendingOutput() override {}
  void CloseStream() override {}
  int32_t SelectSocket() const override { return -1; }

  std::deque<std::string> arrivals;
  std::vector<uint32_t> askedSizes;
  std::vector<std::string> writes;
  bool readFails = false;
  bool writeFails = false;

  // Joins the writes for tests that care about the byte sequence only; the writes vector itself
  // keeps the call boundaries.
  std::string Written() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
};

struct ReceivedChunk {
  uint32_t what;
  std::string bytes;
};

class RawCollector : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef& message, void*) override {
    const void* data = nullptr;
    uint32_t size = 0;
    std::string bytes;
    // If no raw "rd" item is found, bytes stays empty; the count check below tells that case apart
    // from an item that is really empty.
    if (message->LocateItemData("rd", kRawTypeCode, 0, data, &size) == 0) {
      bytes.assign(static_cast<const char*>(data), size);
    }
    EXPECT_EQ(message->CountFieldItems("rd"), 1u);
    messages.push_back({message->what, bytes});
  }
  std::vector<ReceivedChunk> messages;
};

// Makes one "rd" item per string, in order, so the gateway's item boundaries match the strings
// given.
MessageRef RawMessage(const std::vector<std::string>& items) {
  MessageRef m = ObtainMessageFromPool(0x72617721);
  for (const std::string& item : items) {
    // An empty item is an empty buffer in the field.
    ByteBufferRef buffer = ObtainByteBufferFromPool(uint32_t(item.size()), reinterpret_cast<const uint8_t*>(item.data()));
    EXPECT_TRUE(buffer);
    EXPECT_EQ(m->AddReferenceItem("rd", buffer, kRawTypeCode, false), 0);
  }
  return m;
}

class RawDataGatewayTest : public ::testing::Test {
 protected:
  // A minimum of 0 selects immediate mode, one Message per read; a nonzero minimum selects chunks
  // of that size. Calling it again replaces both gateway and stream, so arrivals and failure flags
  // must be set afterwards. The collector is not cleared.
  void Use(uint32_t minChunk, uint32_t maxChunk) {
    gateway_ = Ref<RawDataMessageIOGateway>(NewObject<RawDataMessageIOGateway>(minChunk, maxChunk));
    ASSERT_TRUE(gateway_);
    // The plain pointer is kept for scripting the stream and is usable only while the current
    // gateway holds it.
    stream_ = NewObject<ScriptedStream>();
    ASSERT_NE(stream_, nullptr);
    gateway_->ReplaceDataIO(DataIORef(stream_));
  }
  void SetUp() override { Use(0, 0xFFFFFFFFu); }
  int32_t Read(uint32_t budget = AbstractMessageIOGateway::kNoByteLimit) {
    return gateway_->ReceiveMessages(collector_, budget);
  }
  int32_t Write(uint32_t budget = AbstractMessageIOGateway::kNoByteLimit) {
    return gateway_->WriteQueuedMessages(budget);
  }

  Ref<RawDataMessageIOGateway> gateway_;
  ScriptedStream* stream_ = nullptr;  // owned by the gateway
  RawCollector collector_;
};

TEST_F(RawDataGatewayTest, WritesEveryRdItemBackToBackAndThenTheNextMessage) {
  ASSERT_EQ(gateway_->QueueMessage(RawMessage({"abc", "de", "f"})), 0);
  ASSERT_EQ(gateway_->QueueMessage(MessageRef()), 0);
  ASSERT_EQ(gateway_->QueueMessage(RawMessage({"gh"})), 0);
  EXPECT_EQ(Write(), 8);
  EXPECT_EQ(stream_->Written(), "abcdefgh");
  // One write per item, with no separators or joining; the null Message between the two is skipped
  // without ending the call.
  EXPECT_EQ(stream_->writes, (std::vector<std::string>{"abc", "de", "f", "gh"}));
  EXPECT_FALSE(gateway_->HasPendingOutput());
}

TEST_F(RawDataGatewayTest, ContinuesAnItemLongerThanTheBudgetAtItsOffset) {
  ASSERT_EQ(gateway_->QueueMessage(RawMessage({"0123456789", "ab"})), 0);
  // The budget cuts the first item after "0123", and the gateway must remember offset 4 for the
  // next call.
  EXPECT_EQ(Write(4), 4);
  EXPECT_TRUE(gateway_->HasPendingOutput());
  EXPECT_EQ(Write(4), 4);
  // The last two bytes of the first item leave 2 of the budget of 4, which the same call spends on
  // the next item.
  EXPECT_EQ(Write(4), 4);  // "89" then "ab"
  EXPECT_EQ(stream_->writes, (std::vector<std::string>{"0123", "4567", "89", "ab"}));
  EXPECT_FALSE(gateway_->HasPendingOutput());
}

TEST_F(RawDataGatewayTest, AnEmptyItemCostsOneCallThatWritesNothing) {
  ASSERT_EQ(gateway_->QueueMessage(RawMessage({"", "cd"})), 0);
  // A return of 0 does not mean the queue is drained: the empty item uses up this call, and "cd"
  // goes out on the next one. HasPendingOutput is what tells the two cases apart.
  EXPECT_EQ(Write(), 0);
  EXPECT_TRUE(stream_->writes.empty());
  EXPECT_TRUE(gateway_->HasPendingOutput());
  EXPECT_EQ(Write(), 2);
  EXPECT_EQ(stream_->Written(), "cd");
}

TEST_F(RawDataGatewayTest, WritesRdItemsOfAnyTypeAndDropsMessagesWithoutThem) {
  MessageRef noRaw = ObtainMessageFromPool(1);
  ASSERT_EQ(noRaw->AppendString("text", "not sent"), 0);
  MessageRef numbers = ObtainMessageFromPool(2);
  // The field holds an int32 rather than raw data, yet its four bytes are sent as they are, lowest
  // byte first.
  ASSERT_EQ(numbers->AppendInt32("rd", 0x04030201), 0);
  ASSERT_EQ(gateway_->QueueMessage(noRaw), 0);
  ASSERT_EQ(gateway_->QueueMessage(numbers), 0);
  // The Message without "rd" is dropped within the same call, so the 4 bytes counted here all come
  // from the second one.
  EXPECT_EQ(Write(), 4);
  EXPECT_EQ(stream_->Written(), std::string("\x01\x02\x03\x04", 4));
}

TEST_F(RawDataGatewayTest, WriteAndReadErrorsReturnMinusOne) {
  ASSERT_EQ(gateway_->QueueMessage(RawMessage({"x"})), 0);
  stream_->writeFails = true;
  EXPECT_EQ(Write(), -1);
  stream_->readFails = true;
  EXPECT_EQ(Read(), -1);
  // Repeats the read failure in chunk mode. The new stream starts with its flags cleared, so
  // readFails has to be set again.
  Use(4, 4);
  stream_->readFails = true;
  EXPECT_EQ(Read(), -1);
}

// The expected request is the smallest of the maximum chunk, 8192 and the budget: 20000 gives
// 8192, while 100 with a budget of 7 gives 7.
TEST_F(RawDataGatewayTest, ImmediateModeReadsAtMostTheMaximumChunkCappedAt8192) {
  struct Row {
    const char* name;
    uint32_t maxChunk;
    uint32_t budget;
    uint32_t expectedAsk;
  };
  const Row rows[] = {
      {"MaximumOf100", 100, AbstractMessageIOGateway::kNoByteLimit, 100},
      {"MaximumOf20000IsCapped", 20000, AbstractMessageIOGateway::kNoByteLimit, 8192},
      {"LargestMaximumIsCapped", 0xFFFFFFFFu, AbstractMessageIOGateway::kNoByteLimit, 8192},
      {"BudgetBelowTheMaximum", 100, 7, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Use(0, row.maxChunk);
    // Larger than any request in the table, so the returned count is limited by the request and
    // not by the data.
    stream_->arrivals.push_back(std::string(30000, 'q'));
    EXPECT_EQ(Read(row.budget), int32_t(row.expectedAsk));
    ASSERT_EQ(stream_->askedSizes.size(), 1u);  // one read per call
    EXPECT_EQ(stream_->askedSizes[0], row.expectedAsk);
  }
}

TEST_F(RawDataGatewayTest, ImmediateModeMakesOneMessageWithWhatCodeZeroPerRead) {
  stream_->arrivals = {"hello", "world!"};
  // Both arrivals are already waiting, but each call makes a single read, so they stay separate
  // Messages. The third call finds nothing and delivers no Message.
  EXPECT_EQ(Read(), 5);
  EXPECT_EQ(Read(), 6);
  EXPECT_EQ(Read(), 0);  // nothing there
  ASSERT_EQ(collector_.messages.size(), 2u);
  EXPECT_EQ(collector_.messages[0].what, 0u);
  EXPECT_EQ(collector_.messages[0].bytes, "hello");
  EXPECT_EQ(collector_.messages[1].bytes, "world!");
}

TEST_F(RawDataGatewayTest, ChunkModeDeliversWholeChunksAndKeepsThePartialOne) {
  Use(4, 0xFFFFFFFFu);
  stream_->arrivals = {"0123456789"};
  // All 10 bytes are consumed and counted, though only 8 are delivered as two chunks; "89" waits
  // in the partly filled chunk.
  EXPECT_EQ(Read(), 10);
  ASSERT_EQ(collector_.messages.size(), 2u);
  EXPECT_EQ(collector_.messages[0].what, 0x72646463u);  // "rddc"
  EXPECT_EQ(collector_.messages[0].bytes, "0123");
  EXPECT_EQ(collector_.messages[1].bytes, "4567");
  stream_->arrivals = {"ab"};
  // Only the 2 new bytes are counted, but they complete the waiting chunk as "89ab".
  EXPECT_EQ(Read(), 2);
  ASSERT_EQ(collector_.messages.size(), 3u);
  EXPECT_EQ(collector_.messages[2].bytes, "89ab");
}

TEST_F(RawDataGatewayTest, ChunkModeStopsAfterAFullChunkOnceTheTimeSliceIsSpent) {
  Use(4, 0xFFFFFFFFu);
  // With a slice of 0 starting now, the time is already used up when the first chunk is full. The
  // call stops after 4 bytes and leaves the other 6 in the stream.
  gateway_->SetMaxTimeSlice(0);
  gateway_->SetCycleStartTime(CurrentRunTimeMicros());
  stream_->arrivals = {"0123456789"};
  EXPECT_EQ(Read(), 4);
  EXPECT_EQ(collector_.messages.size(), 1u);
}

TEST_F(RawDataGatewayTest, ResetDropsTheHalfWrittenMessageAndTheHalfFilledChunk) {
  Use(4, 0xFFFFFFFFu);
  ASSERT_EQ(gateway_->QueueMessage(RawMessage({"0123456789"})), 0);
  // Leaves the gateway halfway in both directions: 3 of 10 bytes written here, then 2 of the 4
  // bytes of a chunk read below.
  EXPECT_EQ(Write(3), 3);
  stream_->arrivals = {"xy"};
  EXPECT_EQ(Read(), 2);
  // Clears input state too, despite its name: the partial chunk "xy" goes along with the unsent
  // "3456789".
  gateway_->DiscardQueuedOutput();
  EXPECT_FALSE(gateway_->HasPendingOutput());
  EXPECT_EQ(Write(), 0);
  stream_->arrivals = {"abcd"};
  EXPECT_EQ(Read(), 4);
  ASSERT_EQ(collector_.messages.size(), 1u);
  // Had "xy" survived, the first chunk would have been "xyab".
  EXPECT_EQ(collector_.messages[0].bytes, "abcd");
}

TEST_F(RawDataGatewayTest, LogsAndFailsWhenTheReadBufferCannotBeMade) {
  msgkit_test::LogCapture log;
  stream_->arrivals = {"data"};
  {
    // The guard lives only in this block, so the failure is over before the last Read.
    msgkit_test::FailureGuard fail(1);
    EXPECT_EQ(Read(), -1);
  }
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("ERROR--OUT OF MEMORY!"), std::string::npos);
  // Getting all 4 bytes shows that the failed call took nothing from the stream.
  EXPECT_EQ(Read(), 4);  // the next call tries again
}

TEST(RawDataGatewaySocketTest, EachDatagramBecomesOneMessage) {
  const int32_t receiver = OpenUDPSocket();
  const int32_t sender = OpenUDPSocket();
  ASSERT_GE(receiver, 0);
  ASSERT_GE(sender, 0);
  uint16_t port = 0;
  // Binding to port 0 lets the system pick a free port, which comes back in port for the sends
  // below.
  ASSERT_EQ(BindDatagramSocket(receiver, 0, &port, kLoopbackIPAddress), 0);
  Ref<RawDataMessageIOGateway> gateway(NewObject<RawDataMessageIOGateway>());
  ASSERT_TRUE(gateway);
  gateway->ReplaceDataIO(DataIORef(NewObject<UDPSocketDataIO>(receiver, false)));
  const std::string first = "abc";
  const std::string second = "defgh";
  ASSERT_EQ(SendUDPData(sender, reinterpret_cast<const uint8_t*>(first.data()), 3, true, kLoopbackIPAddress, port), 3);
  ASSERT_EQ(SendUDPData(sender, reinterpret_cast<const uint8_t*>(second.data()), 5, true, kLoopbackIPAddress, port), 5);
  RawCollector collector;
  // A datagram may not be readable the moment it is sent, so the loop polls and accepts reads of
  // 0. The 10-second deadline turns a lost datagram into a failed size check instead of an endless
  // loop.
  const uint64_t deadline = CurrentRunTimeMicros() + 10'000'000;
  while (collector.messages.size() < 2 && CurrentRunTimeMicros() < deadline) {
    ASSERT_GE(gateway->ReceiveMessages(collector, AbstractMessageIOGateway::kNoByteLimit), 0);
  }
  ASSERT_EQ(collector.messages.size(), 2u);
  EXPECT_EQ(collector.messages[0].bytes, "abc");
  EXPECT_EQ(collector.messages[1].bytes, "defgh");
  // Only the sender is closed here; the receiver was handed to the gateway's stream.
  CloseSocketDescriptor(sender);
}

// A daemon's trace ring shows the raw-data gateway's output, input and reset steps.
TEST_F(RawDataGatewayTest, OutputInputAndResetEachRecordACheckpointFromTheirOwnBody) {
  // The gateway's own source text is needed to match captured checkpoints with the functions that
  // contain them.
  const std::vector<std::string> source = checkpointtest::SourceLines("src/msgkit/iogateway/RawDataMessageIOGateway.cpp");
  // Stops early if the source did not load, since the function lookup below depends on it.
  ASSERT_GT(source.size(), 50u);
  ASSERT_EQ(gateway_->QueueMessage(RawMessage({"abc"})), 0);
  stream_->arrivals.push_back("xyz");
  // The rows run in order on one gateway: Output sends the queued "abc", Input takes "xyz", and
  // Reset then runs with nothing left to send. The Input row expects ReadIncomingMessages although
  // the test calls ReceiveMessages, so the checkpoint must sit in the inner method.
  const struct {
    const char* name;
    std::function<void()> step;
    std::string function;
  } kRows[] = {
      {"Output", [this] { EXPECT_EQ(Write(), 3); }, "WriteQueuedMessages"},
      {"Input", [this] { EXPECT_EQ(Read(), 3); }, "ReadIncomingMessages"},
      {"Reset", [this] { gateway_->DiscardQueuedOutput(); }, "DiscardQueuedOutput"},
  };
  checkpointtest::CheckpointCapture capture;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    // Drops what the previous row recorded, so the set below belongs to this step alone.
    capture.Clear();
    row.step();
    // Comparing whole sets also fails if a step records a checkpoint from any other function;
    // repeats from the same function collapse into one entry.
    EXPECT_EQ(checkpointtest::CheckpointedFunctions(capture.Taken(), source), std::set<std::string>{row.function});
  }
}

TEST(RawDataGatewaySocketTest, WritesToAStreamPeerUnchanged) {
  int32_t ours = -1;
  int32_t peer = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&ours, &peer, false), 0);
  Ref<RawDataMessageIOGateway> gateway(NewObject<RawDataMessageIOGateway>());
  ASSERT_TRUE(gateway);
  gateway->ReplaceDataIO(DataIORef(NewObject<TCPSocketDataIO>(ours, false)));
  // The explicit length 3 is needed because the bytes include a zero, where a plain C string would
  // end. The second item adds one byte, making 4 in all.
  ASSERT_EQ(gateway->QueueMessage(RawMessage({std::string("\xF0\x1F\x00", 3), "\xF7"})), 0);
  EXPECT_EQ(gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 4);
  uint8_t buffer[16];
  EXPECT_EQ(ReceiveSocketData(peer, buffer, sizeof(buffer), true), 4);
  // Both items arrive as one run of bytes, with the zero kept and nothing added at the item
  // boundary.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), std::string("\xF0\x1F\x00\xF7", 4));
  CloseSocketDescriptor(peer);
}

}  // namespace
}  // namespace msgkit
