// TKSysexMessageIOGatewayTest.cpp — sysex framing in and out of the gateway over an in-memory stream.
#include "support/TKSysexMessageIOGateway.h"

#include "msgkit/dataio/DataIO.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using msgkit::MessageRef;
using msgkit::SysexBufferRef;

/// Reads hand out the queued chunks one per call (a chunk larger than the request is
/// split); writes go into `written`, at most `writeLimit` bytes per call and `room` bytes
/// in all (then the stream is full and takes nothing).
class ScriptedDataIO : public msgkit::DataIO {
 public:
  int32_t Read(uint8_t* buffer, uint32_t size) override {
    if (failReads) return -1;
    if (chunks.empty()) return 0;
    Bytes& chunk = chunks.front();
    const uint32_t n = chunk.size() < size ? static_cast<uint32_t>(chunk.size()) : size;
    std::copy(chunk.begin(), chunk.begin() + n, buffer);
    chunk.erase(chunk.begin(), chunk.begin() + n);
    if (chunk.empty()) chunks.pop_front();
    return static_cast<int32_t>(n);
  }
  int32_t Write(const uint8_t* buffer, uint32_t size) override {
    if (failWrites) return -1;
    ++writes;
    uint32_t n = size < writeLimit ? size : writeLimit;
    if (n > room) n = room;
    room -= n;
    written.insert(written.end(), buffer, buffer + n);
    return static_cast<int32_t>(n);
  }
  int32_t Seek(int64_t, int32_t) override { return -1; }
  int64_t Position() const override { return -1; }
  void FlushPendingOutput() override { ++flushes; }
  void CloseStream() override {}
  int32_t SelectSocket() const override { return -1; }

  std::deque<Bytes> chunks;
  Bytes written;
  uint32_t writeLimit = 0xFFFFFFFF;
  uint32_t room = 0xFFFFFFFF;
  int writes = 0;
  bool failReads = false;
  bool failWrites = false;
  int flushes = 0;
};

struct Delivery {
  uint32_t kind;
  Bytes payload;
  bool operator==(const Delivery& other) const { return kind == other.kind && payload == other.payload; }
};

/// Records every sysex it is handed; sends the byte strings of a Message's "sx" field as
/// checksummed sysexes (priority ones from "px"); refuses Messages of what-code 'bad!'.
class RecordingGateway : public msgkit::TKSysexMessageIOGateway {
 public:
  int32_t SysexToMessage(msgkit::AbstractGatewayMessageReceiver& receiver, const uint8_t* payload, uint32_t length,
                         uint32_t kind, const uint64_t* receiveTime) override {
    deliveries.push_back(Delivery{kind, Bytes(payload, payload + length)});
    if (receiveTime != nullptr) ++timesGiven;
    if (static_cast<int32_t>(kind) == refuseKind) return -1;
    receiver.DeliverMessage(msgkit::ObtainMessageFromPool(kind));
    return 0;
  }
  int32_t MessageToSysexes(const MessageRef& message) override {
    if (message->what == kRefusedWhat) return -1;
    for (const char* field : {"sx", "px"}) {
      msgkit::String text;
      for (uint32_t i = 0; message->ReadString(field, i, text) == 0; ++i) {
        SysexBufferRef buffer = msgkit::NewSysexBuffer(text.Length(), msgkit::kSysexKindChecksummed);
        if (!buffer) return -1;
        for (uint32_t j = 0; j < text.Length(); ++j) buffer->GetPayload()[j] = static_cast<uint8_t>(text.Cstr()[j]);
        buffer->FinishFraming();
        if (QueueSysex(buffer, field[0] == 'p') != 0) return -1;
      }
    }
    return 0;
  }
  void BeginSysexInput(msgkit::AbstractGatewayMessageReceiver&) override { ++begins; }
  void EndSysexInput(msgkit::AbstractGatewayMessageReceiver&) override { ++ends; }

  static constexpr uint32_t kRefusedWhat = 0x62616421;  // 'bad!'
  std::vector<Delivery> deliveries;
  int32_t refuseKind = -1;
  int begins = 0;
  int ends = 0;
  int timesGiven = 0;
};

class CountingReceiver : public msgkit::AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef&, void*) override { ++messages; }
  int messages = 0;
};

class SysexGatewayFixture : public ::testing::Test {
 protected:
  SysexGatewayFixture() : stream_(new ScriptedDataIO), gateway_(new RecordingGateway) {
    gateway_->ReplaceDataIO(msgkit::DataIORef(stream_));
  }
  // Feeds each chunk with its own read, as a stream would deliver them.
  void Feed(const std::vector<Bytes>& chunks) {
    for (const Bytes& chunk : chunks) {
      stream_->chunks.push_back(chunk);
      while (!stream_->chunks.empty()) {
        ASSERT_GT(gateway_->ReceiveMessages(receiver_, msgkit::AbstractMessageIOGateway::kNoByteLimit), 0);
      }
    }
  }
  SysexBufferRef Framed(const Bytes& payload) {
    SysexBufferRef buffer = msgkit::NewSysexBuffer(static_cast<uint32_t>(payload.size()), msgkit::kSysexKindPlain);
    EXPECT_TRUE(buffer);
    for (size_t i = 0; i < payload.size(); ++i) buffer->GetPayload()[i] = payload[i];
    buffer->FinishFraming();
    return buffer;
  }

  ScriptedDataIO* stream_;  // owned by the gateway
  msgkit::Ref<RecordingGateway> gateway_;
  CountingReceiver receiver_;
};

struct InputCase {
  const char* name;
  std::vector<Bytes> reads;
  std::vector<Delivery> expected;
};

TEST_F(SysexGatewayFixture, CutsTheStreamIntoSysexesOfEachKind) {
  const InputCase kCases[] = {
      {"ChecksummedFrameSysex", {{0xF0, 0x1F, 0x7E, 0x30, 0x33, 0xF7}}, {{0, {0x1F, 0x7E, 0x30}}}},
      {"TwoBodyBytesArePlainAndUnchecked", {{0xF0, 0x1F, 0x7E, 0xF7}}, {{4, {0x1F, 0x7E}}}},
      {"FullFrameTimeCode",
       {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x01, 0x02, 0x03, 0x04, 0xF7}},
       {{1, {0x7F, 0x7F, 0x01, 0x01, 0x01, 0x02, 0x03, 0x04}}}},
      {"EightBytesWithoutTimeCodeMarksArePlain",
       {{0xF0, 0x7F, 0x7F, 0x02, 0x01, 0x01, 0x02, 0x03, 0x04, 0xF7}},
       {{4, {0x7F, 0x7F, 0x02, 0x01, 0x01, 0x02, 0x03, 0x04}}}},
      {"QuarterFrame", {{0xF1, 0x20}}, {{2, {0x20}}}},
      {"QuarterFrameWaitsForItsDataByte", {{0xF1}, {0x20}}, {{2, {0x20}}}},
      {"EmptySysexDeliversNothing", {{0xF0, 0xF7}}, {}},
      {"BytesBeforeTheFirstStartAreIgnored",
       {{0x00, 0x41, 0xF7, 0x90, 0xF0, 0x1F, 0x7E, 0x30, 0x33, 0xF7}},
       {{0, {0x1F, 0x7E, 0x30}}}},
      {"SplitOverTwoReadsIsDeliveredOnce", {{0xF0, 0x1F, 0x7E}, {0x30, 0x33, 0xF7}}, {{0, {0x1F, 0x7E, 0x30}}}},
      {"SplitAfterEveryByte",
       {{0xF0}, {0x1F}, {0x7E}, {0x30}, {0x33}, {0xF7}, {0xF1}, {0x05}},
       {{0, {0x1F, 0x7E, 0x30}}, {2, {0x05}}}},
      {"SeveralInOneRead",
       {{0xF1, 0x20, 0xF0, 0x1F, 0x7E, 0x30, 0x33, 0xF7, 0xF0, 0x05, 0xF7}},
       {{2, {0x20}}, {0, {0x1F, 0x7E, 0x30}}, {4, {0x05}}}},
  };
  for (const InputCase& row : kCases) {
    SCOPED_TRACE(row.name);
    gateway_->DiscardQueuedOutput();
    gateway_->deliveries.clear();
    Feed(row.reads);
    EXPECT_EQ(gateway_->deliveries, row.expected);
  }
  EXPECT_EQ(gateway_->timesGiven, 0);  // no stream reports receive times
}

// Data bytes are 7-bit: a start byte before a sysex's F7 means the sender's sysex was cut
// short (a lost write, a restarted peer). The cut one is dropped, and the next delivered.
TEST_F(SysexGatewayFixture, AStartByteBeforeTheEndDropsTheCutSysexAndTakesUpTheNext) {
  const InputCase kCases[] = {
      {"CutByTheNextSysex",
       {{0xF0, 0x1F, 0x7E, 0x30, 0x01, 0xF0, 0x1F, 0x7E, 0x30, 0x33, 0xF7}},
       {{0, {0x1F, 0x7E, 0x30}}}},
      {"CutInOneReadTheNextInALaterOne",
       {{0xF0, 0x1F, 0x7E, 0x30, 0x01}, {0xF0, 0x1F, 0x7E}, {0x30, 0x33, 0xF7}},
       {{0, {0x1F, 0x7E, 0x30}}}},
      {"CutByAQuarterFrame", {{0xF0, 0x05, 0x06, 0xF1, 0x20}}, {{2, {0x20}}}},
      {"AQuarterFrameCutByASysex", {{0xF1}, {0xF0, 0x05, 0xF7}}, {{4, {0x05}}}},
      {"EveryStartByteOfARunCutsTheOneBefore", {{0xF0, 0x01, 0xF1, 0xF0, 0x02, 0xF7}}, {{4, {0x02}}}},
  };
  for (const InputCase& row : kCases) {
    SCOPED_TRACE(row.name);
    gateway_->DiscardQueuedOutput();
    gateway_->deliveries.clear();
    Feed(row.reads);
    EXPECT_EQ(gateway_->deliveries, row.expected);
  }
  EXPECT_EQ(gateway_->GetNumCutSysexes(), 6u);
}

TEST_F(SysexGatewayFixture, ACutSysexIsLoggedOncePerThousand) {
  msgkit::test::LevelledLog log;
  for (int i = 0; i < 1001; ++i) Feed({{0xF0, 0x1F, 0x7E}});
  Feed({{0xF0, 0x1F, 0x7E, 0x30, 0x33, 0xF7}});
  EXPECT_EQ(gateway_->deliveries, (std::vector<Delivery>{{0, {0x1F, 0x7E, 0x30}}}));
  EXPECT_EQ(log.Count(msgkit::kLogWarning, "SysexGateway:  sysex cut short by the start of the next one, 3 bytes dropped (1 so far)"), 1);
  EXPECT_EQ(log.Count(msgkit::kLogWarning, "SysexGateway:  sysex cut short by the start of the next one, 3 bytes dropped (1001 so far)"), 1);
  int cutLines = 0;
  for (const msgkit::test::LoggedLine& line : log.Lines()) cutLines += line.text.find("sysex cut short") != std::string::npos;
  EXPECT_EQ(cutLines, 2);
}

TEST_F(SysexGatewayFixture, DropsASysexWithABadChecksumAndLogsIt) {
  msgkit::test::LevelledLog log;
  Feed({{0xF0, 0x1F, 0x7E, 0x30, 0x34, 0xF7, 0xF0, 0x1F, 0x7E, 0x30, 0x33, 0xF7}});
  EXPECT_EQ(gateway_->deliveries, (std::vector<Delivery>{{0, {0x1F, 0x7E, 0x30}}}));
  EXPECT_EQ(log.Count(msgkit::kLogError, "Sysex checksum error! (34/33, sysex was 5 bytes long)"), 1);
  EXPECT_EQ(log.Count(msgkit::kLogError, "Bad Sysex was: [F0 1f 7e 30 34 f7]"), 1);
}

TEST_F(SysexGatewayFixture, ShowsAtMost32BytesOfABadSysex) {
  msgkit::test::LevelledLog log;
  Bytes sysex = {0xF0, 0x1F, 0x7E};
  sysex.insert(sysex.end(), 40, 0x01);
  sysex.push_back(0x00);  // wrong checksum
  sysex.push_back(0xF7);
  Feed({sysex});
  std::string expected = "Bad Sysex was: [F0 1f 7e";
  for (int i = 0; i < 30; ++i) expected += " 01";
  expected += " ...]";
  EXPECT_EQ(log.Count(msgkit::kLogError, expected), 1);
}

TEST_F(SysexGatewayFixture, IgnoringChecksumsDeliversABadOneAsKindZero) {
  gateway_->SetIgnoreChecksums(true);
  Feed({{0xF0, 0x1F, 0x7E, 0x30, 0x34, 0xF7}});
  EXPECT_EQ(gateway_->deliveries, (std::vector<Delivery>{{0, {0x1F, 0x7E, 0x30}}}));
  gateway_->DiscardQueuedOutput();
  EXPECT_TRUE(gateway_->GetIgnoreChecksums());  // a reset keeps the setting
}

TEST_F(SysexGatewayFixture, LogsAConversionTheSubclassRefuses) {
  msgkit::test::LevelledLog log;
  gateway_->refuseKind = 4;
  Feed({{0xF0, 0x05, 0x06, 0xF7}});
  gateway_->refuseKind = 2;
  Feed({{0xF1, 0x20}});
  EXPECT_EQ(log.Count(msgkit::kLogError, "Error parsing sysex [05]"), 1);
  EXPECT_EQ(log.Count(msgkit::kLogError, "Error parsing MTC quarter-frame sysex [20]"), 1);
  EXPECT_EQ(receiver_.messages, 0);
}

TEST_F(SysexGatewayFixture, BracketsEachReadThatDeliversWithBeginAndEnd) {
  Feed({{0xF1, 0x20, 0xF0, 0x05, 0xF7}});
  EXPECT_EQ(gateway_->begins, 1);
  EXPECT_EQ(gateway_->ends, 1);
  Feed({{0xF0, 0x05}});  // delivers nothing: no bracket
  EXPECT_EQ(gateway_->begins, 1);
  Feed({{0xF7}});
  EXPECT_EQ(gateway_->begins, 2);
  EXPECT_EQ(gateway_->ends, 2);
}

TEST_F(SysexGatewayFixture, ReportsReadErrorsAndIdleStreams) {
  EXPECT_EQ(gateway_->ReceiveMessages(receiver_, msgkit::AbstractMessageIOGateway::kNoByteLimit), 0);
  stream_->failReads = true;
  EXPECT_EQ(gateway_->ReceiveMessages(receiver_, msgkit::AbstractMessageIOGateway::kNoByteLimit), -1);
}

TEST_F(SysexGatewayFixture, ReadsNoMoreThanTheBudget) {
  stream_->chunks.push_back({0xF0, 0x1F, 0x7E, 0x30, 0x33, 0xF7});
  EXPECT_EQ(gateway_->ReceiveMessages(receiver_, 4), 4);
  EXPECT_TRUE(gateway_->deliveries.empty());
  EXPECT_EQ(gateway_->ReceiveMessages(receiver_, 4), 2);
  EXPECT_EQ(gateway_->deliveries.size(), 1u);
}

TEST_F(SysexGatewayFixture, DropsASysexThatOverflowsTheBufferAndResynchronises) {
  msgkit::test::LevelledLog log;
  ASSERT_EQ(gateway_->QueueSysex(Framed({0x42}), false), 0);
  Bytes oversize = {0xF0};
  oversize.insert(oversize.end(), 20000, 0x01);
  oversize.push_back(0xF7);
  std::vector<Bytes> reads;
  for (size_t at = 0; at < oversize.size(); at += 3000) {
    reads.emplace_back(oversize.begin() + at, oversize.begin() + std::min(oversize.size(), at + 3000));
  }
  reads.push_back({0xF0, 0x1F, 0x7E, 0x30, 0x33, 0xF7});
  Feed(reads);
  EXPECT_EQ(log.Count(msgkit::kLogCritical,
                      "SysexGateway:  receive buffer overflow (16384 bytes), dropping data! "
                      "[f0 01 01 01 01 01 01 01]"),
            1);
  EXPECT_EQ(gateway_->deliveries, (std::vector<Delivery>{{0, {0x1F, 0x7E, 0x30}}}));
  // Garbage from the peer does not cost the peer its queued output.
  EXPECT_TRUE(gateway_->HasPendingOutput());
}

TEST_F(SysexGatewayFixture, CompactsPastNoiseAndStillCompletesTheSysex) {
  Bytes first(13000, 0x00);
  first.insert(first.end(), {0xF0, 0x1F, 0x7E});
  Feed({first, {0x30, 0x33, 0xF7}});
  EXPECT_EQ(gateway_->deliveries, (std::vector<Delivery>{{0, {0x1F, 0x7E, 0x30}}}));
  EXPECT_LT(gateway_->GetReceiveFill(), 4096u);
}

TEST_F(SysexGatewayFixture, ResetForgetsAHalfReadSysexAndAllOutput) {
  Feed({{0xF0, 0x1F, 0x7E}});
  ASSERT_EQ(gateway_->QueueSysex(Framed({0x01}), true), 0);
  ASSERT_EQ(gateway_->QueueMessage(msgkit::ObtainMessageFromPool(1)), 0);
  gateway_->DiscardQueuedOutput();
  EXPECT_FALSE(gateway_->HasPendingOutput());
  Feed({{0x30, 0x33, 0xF7}});
  EXPECT_TRUE(gateway_->deliveries.empty());
}

TEST_F(SysexGatewayFixture, DiscardingOutputLeavesTheInputSide) {
  Feed({{0xF0, 0x1F, 0x7E}});
  ASSERT_EQ(gateway_->QueueSysex(Framed({0x01}), false), 0);
  gateway_->DiscardAllOutput();
  EXPECT_FALSE(gateway_->HasPendingOutput());
  Feed({{0x30, 0x33, 0xF7}});
  EXPECT_EQ(gateway_->deliveries.size(), 1u);
}

TEST_F(SysexGatewayFixture, RefusesANullSysexBuffer) { EXPECT_EQ(gateway_->QueueSysex(SysexBufferRef(), false), -1); }

TEST_F(SysexGatewayFixture, PriorityBufferOvertakesQueuedOnesButNotTheOneBeingWritten) {
  ASSERT_EQ(gateway_->QueueSysex(Framed({0x0A, 0x0A}), false), 0);
  ASSERT_EQ(gateway_->QueueSysex(Framed({0x0B}), false), 0);
  EXPECT_EQ(gateway_->WriteQueuedMessages(2), 2);  // the first normal buffer has started
  ASSERT_EQ(gateway_->QueueSysex(Framed({0x0C}), true), 0);
  EXPECT_EQ(gateway_->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit), 8);
  const Bytes expected = {0xF0, 0x0A, 0x0A, 0xF7, 0xF0, 0x0C, 0xF7, 0xF0, 0x0B, 0xF7};
  EXPECT_EQ(stream_->written, expected);
  EXPECT_FALSE(gateway_->HasPendingOutput());
  EXPECT_EQ(stream_->flushes, 1);
}

TEST_F(SysexGatewayFixture, ConvertsQueuedMessagesOneAtATime) {
  MessageRef first = msgkit::ObtainMessageFromPool(1);
  ASSERT_EQ(first->AppendString("sx", "\x1F\x7E\x30"), 0);
  ASSERT_EQ(first->AppendString("sx", "\x01"), 0);
  MessageRef second = msgkit::ObtainMessageFromPool(1);
  ASSERT_EQ(second->AppendString("px", "\x02"), 0);
  ASSERT_EQ(gateway_->QueueMessage(first), 0);
  ASSERT_EQ(gateway_->QueueMessage(second), 0);
  EXPECT_EQ(gateway_->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit), 14);
  // The second Message's priority sysex cannot cut into the first Message's sysexes.
  const Bytes expected = {0xF0, 0x1F, 0x7E, 0x30, 0x33, 0xF7, 0xF0, 0x01, 0x7F, 0xF7, 0xF0, 0x02, 0x7E, 0xF7};
  EXPECT_EQ(stream_->written, expected);
}

TEST_F(SysexGatewayFixture, LogsAMessageItCannotConvertAndDropsIt) {
  msgkit::test::LevelledLog log;
  ASSERT_EQ(gateway_->QueueMessage(msgkit::ObtainMessageFromPool(RecordingGateway::kRefusedWhat)), 0);
  MessageRef good = msgkit::ObtainMessageFromPool(1);
  ASSERT_EQ(good->AppendString("sx", "\x05"), 0);
  ASSERT_EQ(gateway_->QueueMessage(good), 0);
  EXPECT_EQ(gateway_->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit), 4);
  EXPECT_EQ(log.Count(msgkit::kLogError, "TKSysexIOGateway:  Couldn't convert Message into sysexes???"), 1);
  EXPECT_EQ(log.Count(msgkit::kLogError, "Non-converted Message follows:"), 1);
  EXPECT_FALSE(log.WaitForContaining(msgkit::kLogError, "[Message:").empty());
  EXPECT_FALSE(gateway_->HasPendingOutput());
}

TEST_F(SysexGatewayFixture, AFullStreamStopsTheWriteWithoutLosingBytes) {
  ASSERT_EQ(gateway_->QueueSysex(Framed({0x01, 0x02, 0x03}), false), 0);
  stream_->writeLimit = 0;
  EXPECT_EQ(gateway_->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit), 0);
  EXPECT_TRUE(gateway_->HasPendingOutput());
  stream_->writeLimit = 2;
  EXPECT_EQ(gateway_->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit), 5);
  EXPECT_EQ(stream_->written, (Bytes{0xF0, 0x01, 0x02, 0x03, 0xF7}));
}

TEST_F(SysexGatewayFixture, AWriteErrorIsReported) {
  ASSERT_EQ(gateway_->QueueSysex(Framed({0x01}), false), 0);
  stream_->failWrites = true;
  EXPECT_EQ(gateway_->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit), -1);
}

TEST_F(SysexGatewayFixture, AnUnframedBufferIsReleasedWithoutWriting) {
  ASSERT_EQ(gateway_->QueueSysex(msgkit::NewSysexBuffer(3, msgkit::kSysexKindChecksummed), false), 0);
  gateway_->SetFlushOnEmpty(false);
  EXPECT_EQ(gateway_->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit), 0);
  EXPECT_FALSE(gateway_->HasPendingOutput());
  EXPECT_TRUE(stream_->written.empty());
  EXPECT_EQ(stream_->flushes, 0);
}

// Output batching: many small queued sysexes leave in few writes, with the bytes and
// their order exactly those of one write per sysex.

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// F0, payload, F7 by hand: what `Framed` must put on the wire.
Bytes PlainSysex(const Bytes& payload) { return Concat({{0xF0}, payload, {0xF7}}); }

TEST_F(SysexGatewayFixture, ManySmallQueuedSysexesLeaveInOneWrite) {
  std::vector<Bytes> expected;
  for (uint8_t i = 0; i < 100; ++i) {
    const Bytes payload = {uint8_t(i & 0x7F), 0x11, 0x22};
    ASSERT_EQ(gateway_->QueueSysex(Framed(payload), (i % 10) == 3), 0);
    if (i % 10 != 3) expected.push_back(PlainSysex(payload));
  }
  // The priority lane goes first.
  std::vector<Bytes> priority;
  for (uint8_t i = 3; i < 100; i += 10) priority.push_back(PlainSysex({i, 0x11, 0x22}));
  expected.insert(expected.begin(), priority.begin(), priority.end());

  EXPECT_EQ(gateway_->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit), 500);
  EXPECT_EQ(stream_->written, Concat(expected));
  EXPECT_EQ(stream_->writes, 1);
  EXPECT_FALSE(gateway_->HasPendingOutput());
  EXPECT_EQ(stream_->flushes, 1);
}

TEST_F(SysexGatewayFixture, BatchedOutputKeepsEveryByteInOrder) {
  struct Case {
    const char* name;
    std::vector<uint32_t> payloadSizes;
    uint32_t writeLimit;  // bytes the stream takes per write
    uint32_t budget;      // bytes per WriteQueuedMessages call
    int maxWrites;        // writes the whole output may take
  };
  const Case cases[] = {
      {"more small sysexes than one batch holds", std::vector<uint32_t>(3000, 7), 0xFFFFFFFF, 0xFFFFFFFF, 3},
      {"a large sysex between small ones", {5, 5, 40000, 5, 5}, 0xFFFFFFFF, 0xFFFFFFFF, 3},
      {"the stream takes 7 bytes a write", std::vector<uint32_t>(40, 3), 7, 0xFFFFFFFF, 40 * 5 / 7 + 1},
      {"a budget of 11 bytes a call", std::vector<uint32_t>(40, 3), 0xFFFFFFFF, 11, 40 * 5 / 11 + 1},
      {"an unframed sysex in the middle", {2, 0, 2}, 0xFFFFFFFF, 0xFFFFFFFF, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stream_ = new ScriptedDataIO;
    gateway_ = msgkit::Ref<RecordingGateway>(new RecordingGateway);
    gateway_->ReplaceDataIO(msgkit::DataIORef(stream_));
    stream_->writeLimit = c.writeLimit;

    std::vector<Bytes> expected;
    uint8_t next = 0;
    for (uint32_t size : c.payloadSizes) {
      if (size == 0) {  // sized but never framed: released without a byte written
        ASSERT_EQ(gateway_->QueueSysex(msgkit::NewSysexBuffer(3, msgkit::kSysexKindChecksummed), false), 0);
        continue;
      }
      Bytes payload(size);
      for (uint8_t& b : payload) b = next++ & 0x7F;
      ASSERT_EQ(gateway_->QueueSysex(Framed(payload), false), 0);
      expected.push_back(PlainSysex(payload));
    }
    const Bytes all = Concat(expected);
    int calls = 0;
    while (gateway_->HasPendingOutput() && calls < 100000) {
      const int32_t wrote = gateway_->WriteQueuedMessages(c.budget);
      ASSERT_GT(wrote, 0);
      ASSERT_LE(uint32_t(wrote), c.budget);
      ++calls;
    }
    EXPECT_EQ(stream_->written, all);
    EXPECT_LE(stream_->writes, c.maxWrites);
  }
}

// A write that stops part-way leaves the sysexes behind the one it was writing queued, so
// a priority sysex queued then still overtakes them, as with one write per sysex. (After a
// sysex ends, the next one is taken up before the write that finds the stream full.)
TEST_F(SysexGatewayFixture, APriorityBufferOvertakesWhatAPartialBatchWriteLeftQueued) {
  const Bytes a = {0xF0, 0x0A, 0x0A, 0xF7};
  const Bytes b = {0xF0, 0x0B, 0xF7};
  const Bytes c = {0xF0, 0x0D, 0xF7};
  const Bytes p = {0xF0, 0x0C, 0xF7};
  struct Case {
    uint32_t room;  // bytes the stream takes before it is full
    Bytes expected;
  };
  const Case cases[] = {
      {1, Concat({a, p, b, c})},  // inside the first buffer
      {4, Concat({a, b, p, c})},  // the first done: the second was up next when the stream filled
      {5, Concat({a, b, p, c})},  // one byte into the second
      {7, Concat({a, b, c, p})},  // the second done: the last was up next
      {8, Concat({a, b, c, p})},  // one byte into the last
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("room " + std::to_string(k.room));
    stream_->written.clear();
    stream_->room = k.room;
    ASSERT_EQ(gateway_->QueueSysex(Framed({0x0A, 0x0A}), false), 0);
    ASSERT_EQ(gateway_->QueueSysex(Framed({0x0B}), false), 0);
    ASSERT_EQ(gateway_->QueueSysex(Framed({0x0D}), false), 0);
    EXPECT_EQ(gateway_->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit), int32_t(k.room));
    ASSERT_TRUE(gateway_->HasPendingOutput());
    ASSERT_EQ(gateway_->QueueSysex(Framed({0x0C}), true), 0);
    stream_->room = 0xFFFFFFFF;
    EXPECT_EQ(gateway_->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit),
              int32_t(13 - k.room));
    EXPECT_EQ(stream_->written, k.expected);
    EXPECT_FALSE(gateway_->HasPendingOutput());
  }
}

TEST_F(SysexGatewayFixture, ASpentTimeSliceEndsTheCallAfterOneWrite) {
  // More than one write's worth, so a call that ignores the slice is told apart.
  for (uint32_t i = 0; i < 4000; ++i) ASSERT_EQ(gateway_->QueueSysex(Framed({uint8_t(i & 0x7F), 1, 2}), false), 0);
  const uint32_t total = 4000 * 5;
  gateway_->SetMaxTimeSlice(0);
  gateway_->SetCycleStartTime(0);  // the slice ended long ago
  const int32_t first = gateway_->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit);
  EXPECT_GT(first, 0);
  EXPECT_LT(uint32_t(first), total);
  EXPECT_EQ(stream_->writes, 1);
  EXPECT_TRUE(gateway_->HasPendingOutput());

  gateway_->SetMaxTimeSlice(msgkit::NeverTime);  // no slice: the rest in one call
  EXPECT_EQ(gateway_->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit), int32_t(total - first));
  EXPECT_EQ(stream_->written.size(), total);
  EXPECT_FALSE(gateway_->HasPendingOutput());
}

}  // namespace
