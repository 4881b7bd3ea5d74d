// PlainTextMessageIOGatewayTest.cpp — text lines out and in: terminators, split CR LF, partial lines, errors.
#include "msgkit/iogateway/PlainTextMessageIOGateway.h"

#include "msgkit/dataio/MemoryBufferDataIO.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/support/CapturedLog.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using Lines = std::vector<std::string>;

// Keeps one inner list per received Message, so a test sees which lines arrived together as well
// as their text.
class TextLineCollector : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef& message, void*) override {
    EXPECT_EQ(message->what, 0x70747874u);  // "ptxt"
    Lines lines;
    String line;
    // Reads items by index until ReadString reports failure, so the number of lines needs no
    // separate query.
    for (uint32_t i = 0; message->ReadString("tl", i, line) == 0; ++i) lines.emplace_back(line.Cstr());
    messages.push_back(lines);
  }
  std::vector<Lines> messages;
};

// An empty list yields a Message with no "tl" field at all, while {""} yields one empty line. The
// check is EXPECT because ASSERT cannot be used in a function that returns a value.
MessageRef LinesMessage(const Lines& lines) {
  MessageRef m = ObtainMessageFromPool(0x1234);
  for (const std::string& line : lines) EXPECT_EQ(m->AppendString("tl", line.c_str()), 0);
  return m;
}

// The gateway on one end of a local stream pair; the test is the device at the other.
class PlainTextPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateConnectedSocketPair(&ours_, &peer_, false), 0);
    gateway_ = Ref<PlainTextMessageIOGateway>(NewObject<PlainTextMessageIOGateway>());
    ASSERT_TRUE(gateway_);
    gateway_->ReplaceDataIO(DataIORef(NewObject<TCPSocketDataIO>(ours_, false)));
  }
  // Closes the device end only; ours_ was handed to the gateway's stream in SetUp.
  void TearDown() override { CloseSocketDescriptor(peer_); }

  // ASSERT here leaves only this helper; the calling test carries on with its next statement.
  void DeviceSends(const std::string& text) {
    ASSERT_EQ(SendSocketData(peer_, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                             false),
              static_cast<int32_t>(text.size()));
  }
  // Drains the peer until a receive yields no more bytes, so it relies on that receive returning
  // rather than waiting when the socket is empty.
  std::string DeviceReads() {
    std::string out;
    uint8_t buffer[8192];
    int32_t n;
    while ((n = ReceiveSocketData(peer_, buffer, sizeof(buffer), false)) > 0) out.append(reinterpret_cast<char*>(buffer), n);
    return out;
  }
  int32_t Read() { return gateway_->ReceiveMessages(collector_, AbstractMessageIOGateway::kNoByteLimit); }

  int32_t ours_ = -1, peer_ = -1;
  Ref<PlainTextMessageIOGateway> gateway_;
  TextLineCollector collector_;
};

TEST_F(PlainTextPairTest, SendsEachLineWithItsTerminator) {
  ASSERT_EQ(gateway_->QueueMessage(LinesMessage({"ls", ""})), 0);
  ASSERT_EQ(gateway_->QueueMessage(LinesMessage({})), 0);  // no "tl": nothing
  ASSERT_EQ(gateway_->QueueMessage(MessageRef()), 0);
  ASSERT_EQ(gateway_->QueueMessage(LinesMessage({"pwd"})), 0);
  // 11 is "ls" plus CR LF (4), an empty line's bare CR LF (2) and "pwd" plus CR LF (5). The
  // Message without lines and the null one add nothing and do not stop the write.
  EXPECT_EQ(gateway_->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 11);
  EXPECT_EQ(DeviceReads(), "ls\r\n\r\npwd\r\n");
  EXPECT_FALSE(gateway_->HasPendingOutput());
}

TEST_F(PlainTextPairTest, TerminatorIsSettable) {
  gateway_->SetLineTerminator("\n");
  ASSERT_EQ(gateway_->QueueMessage(LinesMessage({"a", "b"})), 0);
  EXPECT_EQ(gateway_->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 4);
  EXPECT_EQ(DeviceReads(), "a\nb\n");
}

TEST_F(PlainTextPairTest, LinesEndedInOneReadArriveInOneMessage) {
  // Each string in reads is sent and read on its own, and each inner list in expected is one
  // Message. In the first row "e" stays buffered after the first read and becomes "ef" when the
  // second brings its CR. In the second row CR ends "x" at once, so the LF that opens the next
  // read must be swallowed, not taken as an empty line.
  struct Row {
    const char* name;
    std::vector<std::string> reads;
    std::vector<Lines> expected;
  };
  const Row rows[] = {
      {"CRLFThenLFThenPartial", {"ab\r\ncd\ne", "f\r"}, {{"ab", "cd"}, {"ef"}}},
      {"CRAndLFInDifferentReads", {"x\r", "\ny\n"}, {{"x"}, {"y"}}},
      {"LFThenCREndsTwoLines", {"a\n\rb\n"}, {{"a", "", "b"}}},
      {"ConsecutiveCRsGiveEmptyLines", {"\r\r"}, {{"", ""}}},
      {"ZeroByteEndsTheLineText", {std::string("ab\0cd", 5), std::string("ef\0g\r\nh\n", 8)}, {{"ab", "h"}}},
      {"NoTerminatorNoMessage", {"waiting"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh gateway per row keeps a buffered partial line or a remembered CR from leaking into
    // the next row. The framework's own TearDown then closes the last row's peer.
    TearDown();
    SetUp();
    collector_.messages.clear();
    for (const std::string& read : row.reads) {
      DeviceSends(read);
      // The count covers every byte taken from the stream, including terminators and text still
      // waiting for its line end.
      EXPECT_EQ(Read(), static_cast<int32_t>(read.size()));
    }
    EXPECT_EQ(collector_.messages, row.expected);
  }
}

TEST_F(PlainTextPairTest, ReadErrorDeliversThePartialLine) {
  DeviceSends("xyz");
  EXPECT_EQ(Read(), 3);
  EXPECT_TRUE(collector_.messages.empty());
  CloseSocketDescriptor(peer_);
  // Keeps TearDown from closing the same descriptor number a second time.
  peer_ = -1;
  // The failing call still hands over the buffered "xyz" before it returns -1, even though no
  // terminator ever came.
  EXPECT_EQ(Read(), -1);
  EXPECT_EQ(collector_.messages, std::vector<Lines>({{"xyz"}}));
  EXPECT_FALSE(gateway_->IsInError());
}

TEST_F(PlainTextPairTest, ReadsAtMost2047BytesPerCall) {
  DeviceSends(std::string(5000, 'q'));
  EXPECT_EQ(Read(), 2047);
  EXPECT_EQ(Read(), 2047);
  // 906 is what remains of 5000 after two full reads of 2047.
  EXPECT_EQ(Read(), 906);
  EXPECT_EQ(Read(), 0);
}

TEST_F(PlainTextPairTest, OverlongLineIsRefused) {
  gateway_->SetMaxIncomingLineBytes(10);
  CapturedLog log;
  // Ten bytes exactly fill the limit and are accepted. The limit applies to the line as gathered
  // over several reads, so the single "A" that follows is the eleventh byte and fails.
  DeviceSends("0123456789");
  EXPECT_EQ(Read(), 10);
  DeviceSends("A");
  EXPECT_EQ(Read(), -1);
  EXPECT_TRUE(log.Contains("line longer than 10 bytes"));
}

TEST(PlainTextMessageIOGatewayTest, DiscardMidLineDropsTheRestOfThatMessage) {
  // Zero-filled so that the final std::string(sink) ends right after the last byte written.
  char sink[64] = {};
  Ref<MemoryBufferDataIO> io(NewObject<MemoryBufferDataIO>(nullptr, 0, reinterpret_cast<uint8_t*>(sink), 64));
  Ref<PlainTextMessageIOGateway> gateway(NewObject<PlainTextMessageIOGateway>());
  gateway->ReplaceDataIO(io);
  ASSERT_EQ(gateway->QueueMessage(LinesMessage({"hello", "world"})), 0);
  EXPECT_EQ(gateway->WriteQueuedMessages(3), 3);
  // At this point "hel" is out. The discard drops "lo", its terminator and all of "world", so
  // "next" follows "hel" directly with no line end between them.
  gateway->DiscardQueuedOutput();
  EXPECT_FALSE(gateway->HasPendingOutput());
  ASSERT_EQ(gateway->QueueMessage(LinesMessage({"next"})), 0);
  EXPECT_EQ(gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 6);
  EXPECT_EQ(std::string(sink), "helnext\r\n");
}

TEST(PlainTextMessageIOGatewayTest, StreamThatTakesNothingEndsTheWrite) {
  Ref<PlainTextMessageIOGateway> gateway(NewObject<PlainTextMessageIOGateway>());
  int32_t a = -1, b = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&a, &b, false), 0);
  gateway->ReplaceDataIO(DataIORef(NewObject<TCPSocketDataIO>(a, false)));
  // Far more than the socket buffers hold: writes end with the bytes taken so far.
  const std::string big(1 << 16, 'w');
  // 64 lines of 65536 bytes are queued, about 4 MB, and nobody reads from b.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(gateway->QueueMessage(LinesMessage({big})), 0);
  const int32_t first = gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit);
  EXPECT_GT(first, 0);
  // A full stream gives 0, not an error, and the unsent output stays queued for a later call.
  EXPECT_EQ(gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 0);
  EXPECT_TRUE(gateway->HasPendingOutput());
  // With the peer gone the same pending output now gives -1 instead of 0.
  CloseSocketDescriptor(b);
  EXPECT_EQ(gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), -1);
}

}  // namespace
}  // namespace msgkit
