// MessageIOGatewayTest.cpp — stream framing: frame bytes, compression, batches, bad frames, partial I/O.
#include "msgkit/iogateway/MessageIOGateway.h"

#include "msgkit/dataio/MemoryBufferDataIO.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/support/CapturedLog.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWhatTest = 0x74657374;  // "test"
const Bytes kEnc0 = {0x30, 0x63, 0x6E, 0x45};

Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes Encoding(uint32_t level) { return {uint8_t(0x30 + level), 0x63, 0x6E, 0x45}; }

Bytes JoinedBytes(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Flat(const MessageRef& message) {
  Bytes out(message->FlattenedSize());
  message->Flatten(out.data());
  return out;
}

MessageRef TextMessage(const std::string& text, uint32_t what = kWhatTest) {
  MessageRef m = ObtainMessageFromPool(what);
  EXPECT_TRUE(m);
  EXPECT_EQ(m->AppendString("text", text.c_str()), 0);
  return m;
}

// Records deliveries and batch edges in order.
class RecordingReceiver : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef& message, void*) override {
    messages.push_back(message);
    events.push_back('M');
  }
  void BeginReceiveBatch() override { events.push_back('['); }
  void EndReceiveBatch() override { events.push_back(']'); }

  std::vector<MessageRef> messages;
  std::string events;
};

// A gateway on one end of a local stream pair; the test writes and reads raw bytes at
// the other end, as a peer would.
class GatewayPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateConnectedSocketPair(&ours_, &peer_, false), 0);
    gateway_ = MessageIOGatewayRef(NewObject<MessageIOGateway>());
    ASSERT_TRUE(gateway_);
    gateway_->ReplaceDataIO(DataIORef(NewObject<TCPSocketDataIO>(ours_, false)));
  }
  void TearDown() override { CloseSocketDescriptor(peer_); }

  void PeerWrites(const Bytes& bytes) {
    ASSERT_EQ(SendSocketData(peer_, bytes.data(), static_cast<uint32_t>(bytes.size()), false),
              static_cast<int32_t>(bytes.size()));
  }
  // Everything the gateway has written so far.
  Bytes PeerReads() {
    Bytes out;
    uint8_t buffer[65536];
    for (;;) {
      const int32_t n = ReceiveSocketData(peer_, buffer, sizeof(buffer), false);
      if (n <= 0) break;
      out.insert(out.end(), buffer, buffer + n);
    }
    return out;
  }
  Bytes SendAll() {
    while (gateway_->HasPendingOutput()) {
      if (gateway_->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit) < 0) break;
    }
    return PeerReads();
  }

  int32_t ours_ = -1, peer_ = -1;
  MessageIOGatewayRef gateway_;
  RecordingReceiver receiver_;
};

TEST_F(GatewayPairTest, SmallMessageGoesOutPlainWhateverTheEncoding) {
  gateway_->SetOutgoingEncoding(MessageIOGateway::kEncodingPlain + 5);
  const MessageRef m = ObtainMessageFromPool(kWhatTest);  // 12 flattened bytes
  ASSERT_LT(m->FlattenedSize(), 32u);
  ASSERT_EQ(gateway_->QueueMessage(m), 0);
  EXPECT_EQ(SendAll(), JoinedBytes({Le32(m->FlattenedSize()), kEnc0, Flat(m)}));
}

TEST_F(GatewayPairTest, ThirtyTwoByteMessageGoesOutAsContinuingZlibBlock) {
  gateway_->SetOutgoingEncoding(MessageIOGateway::kEncodingPlain + 5);
  MessageRef m = ObtainMessageFromPool(kWhatTest);
  ASSERT_EQ(m->AppendInt32("abc", 7), 0);
  ASSERT_EQ(m->FlattenedSize(), 32u) << "test message must flatten to exactly 32 bytes";
  ASSERT_EQ(gateway_->QueueMessage(m), 0);
  const Bytes wire = SendAll();
  ASSERT_GT(wire.size(), 16u);
  EXPECT_EQ(Bytes(wire.begin() + 4, wire.begin() + 8), Encoding(5));
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 4), Le32(static_cast<uint32_t>(wire.size() - 8)));
  EXPECT_EQ(Bytes(wire.begin() + 8, wire.begin() + 16), JoinedBytes({{'b', 'i', 'l', 'z'}, Le32(32)}));

  // Plain zlib, as any peer would use it, gives back the flattened Message.
  z_stream inf{};
  ASSERT_EQ(inflateInit(&inf), Z_OK);
  Bytes out(64);
  inf.next_in = const_cast<Bytef*>(wire.data() + 16);
  inf.avail_in = static_cast<uInt>(wire.size() - 16);
  inf.next_out = out.data();
  inf.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&inf, Z_SYNC_FLUSH), Z_OK);
  out.resize(out.size() - inf.avail_out);
  inflateEnd(&inf);
  EXPECT_EQ(out, Flat(m));
}

TEST_F(GatewayPairTest, EncodingOutsideOneToNineSendsPlain) {
  gateway_->SetOutgoingEncoding(MessageIOGateway::kEncodingPlain + 12);
  const MessageRef m = TextMessage(std::string(200, 'p'));
  ASSERT_EQ(gateway_->QueueMessage(m), 0);
  EXPECT_EQ(SendAll(), JoinedBytes({Le32(m->FlattenedSize()), kEnc0, Flat(m)}));
}

TEST_F(GatewayPairTest, NullReferenceInTheQueueIsSkipped) {
  const MessageRef m = TextMessage("only me");
  ASSERT_EQ(gateway_->QueueMessage(MessageRef()), 0);
  ASSERT_EQ(gateway_->QueueMessage(m), 0);
  EXPECT_EQ(SendAll(), JoinedBytes({Le32(m->FlattenedSize()), kEnc0, Flat(m)}));
}

TEST_F(GatewayPairTest, ReadsHandWrittenPlainFrames) {
  const MessageRef a = TextMessage("alpha"), b = TextMessage("beta", 42);
  PeerWrites(JoinedBytes({Le32(a->FlattenedSize()), kEnc0, Flat(a), Le32(b->FlattenedSize()), kEnc0, Flat(b)}));
  EXPECT_GT(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), 0);
  ASSERT_EQ(receiver_.messages.size(), 2u);
  EXPECT_TRUE(*receiver_.messages[0] == *a);
  EXPECT_TRUE(*receiver_.messages[1] == *b);
}

// A burst read at once and released at once is taken again from spares, not rebuilt:
// the received-message pool keeps more than a burst, where the general pool keeps 100.
TEST_F(GatewayPairTest, ABurstOfReadMessagesReturnsWholeToItsPool) {
  constexpr uint32_t kBurst = 600;
  ASSERT_EQ(GetReceivedMessagePool().DrainPool(), 0);
  const MessageRef m = TextMessage(std::string(80, 'm'));
  Bytes frame = JoinedBytes({Le32(m->FlattenedSize()), kEnc0, Flat(m)});
  Bytes wire;
  for (uint32_t i = 0; i < kBurst; ++i) wire.insert(wire.end(), frame.begin(), frame.end());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    PeerWrites(wire);
    while (receiver_.messages.size() < kBurst) {
      ASSERT_GT(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), 0);
    }
    for (const MessageRef& read : receiver_.messages) {
      ASSERT_EQ(read->GetManager(), &GetReceivedMessagePool());
      ASSERT_TRUE(*read == *m);  // a spare read again holds only what it read
    }
    receiver_.messages.clear();
    EXPECT_EQ(GetReceivedMessagePool().GetNumCachedObjects(), kBurst);
  }
}

// What a receiver does with each delivered Message before the next frame is read.
enum class Handling : uint8_t { kLetGo, kEditThenLetGo, kKeepMessage, kKeepSubMessage };

// A command of the shape a client sends again and again: a path holding a payload, and a number.
MessageRef EditCommand(const char* path, const char* text, int32_t number) {
  MessageRef payload = TextMessage(text);
  MessageRef command = ObtainMessageFromPool(kWhatTest);
  EXPECT_EQ(command->AppendMessage(path, payload), 0);
  EXPECT_EQ(command->AppendInt32("n", number), 0);
  return command;
}

// The gateway reads a frame over the Message of the frame before when the receiver kept
// nothing of it: whatever the receiver did to it, the next Message holds exactly the next
// frame, and what the receiver kept (the Message or a sub-message) stays as it was read.
TEST_F(GatewayPairTest, NextFrameIsReadOverOnlyAMessageNobodyKept) {
  struct Case {
    const char* name;
    Handling handling;
    bool reused;  // the second frame arrives in the first one's Message
  };
  const Case cases[] = {
      {"let go", Handling::kLetGo, true},
      {"renamed, added to, then let go", Handling::kEditThenLetGo, true},
      {"message kept", Handling::kKeepMessage, false},
      {"sub-message kept", Handling::kKeepSubMessage, true},
  };
  const MessageRef frames[] = {EditCommand("cues/1", "first", 1), EditCommand("cues/1", "second", 2),
                               TextMessage("another shape")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    class HandlingReceiver : public AbstractGatewayMessageReceiver {
     public:
      explicit HandlingReceiver(Handling handling) : handling_(handling) {}
      void MessageReceivedFromGateway(const MessageRef& message, void*) override {
        seen.push_back(message.GetItem());
        read.push_back(Flat(message));
        switch (handling_) {
          case Handling::kLetGo:
            break;
          case Handling::kEditThenLetGo:
            EXPECT_GE(message->PrefixFieldNames(kMessageTypeCode, "svproj/"), 0);
            EXPECT_EQ(message->AppendString("added", "by the receiver"), 0);
            EXPECT_EQ(message->AppendInt32("n", 99), 0);
            break;
          case Handling::kKeepMessage:
            kept.push_back(message);
            break;
          case Handling::kKeepSubMessage: {
            MessageRef payload;
            if (message->ReadMessage("cues/1", payload) == 0) kept.push_back(payload);
            break;
          }
        }
      }
      std::vector<const Message*> seen;
      std::vector<Bytes> read;
      std::vector<MessageRef> kept;

     private:
      Handling handling_;
    } receiver(c.handling);
    Bytes wire;
    for (const MessageRef& frame : frames) wire = JoinedBytes({wire, Le32(frame->FlattenedSize()), kEnc0, Flat(frame)});
    PeerWrites(wire);
    while (receiver.read.size() < std::size(frames)) {
      ASSERT_GT(gateway_->ReceiveMessages(receiver, AbstractMessageIOGateway::kNoByteLimit), 0);
    }
    for (size_t i = 0; i < std::size(frames); ++i) EXPECT_EQ(receiver.read[i], Flat(frames[i])) << "frame " << i;
    EXPECT_EQ(receiver.seen[1] == receiver.seen[0], c.reused);
    // What was kept still holds what it was read as.
    for (size_t i = 0; i < receiver.kept.size(); ++i) {
      MessageRef expected = frames[i];
      if (c.handling == Handling::kKeepSubMessage) ASSERT_EQ(frames[i]->ReadMessage("cues/1", expected), 0);
      EXPECT_TRUE(*receiver.kept[i] == *expected) << "kept " << i;
    }
    gateway_->ReleaseIdleBuffers();  // the next case starts from a pooled Message
  }
}

TEST_F(GatewayPairTest, FramesOfOnePassFormOneBatch) {
  Bytes wire;
  for (const char* text : {"one", "two", "three"}) {
    const MessageRef m = TextMessage(text);
    wire = JoinedBytes({wire, Le32(m->FlattenedSize()), kEnc0, Flat(m)});
  }
  PeerWrites(wire);
  EXPECT_EQ(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit),
            static_cast<int32_t>(wire.size()));
  EXPECT_EQ(receiver_.events, "[MMM]");
  // A pass that delivers nothing opens no batch.
  EXPECT_EQ(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), 0);
  EXPECT_EQ(receiver_.events, "[MMM]");
}

TEST_F(GatewayPairTest, FrameArrivingByteByByteIsDeliveredOnceAfterItsLastByte) {
  const MessageRef m = TextMessage("dribbled in");
  const Bytes wire = JoinedBytes({Le32(m->FlattenedSize()), kEnc0, Flat(m)});
  for (size_t i = 0; i < wire.size(); ++i) {
    EXPECT_TRUE(receiver_.messages.empty()) << "delivered early, at byte " << i;
    PeerWrites({wire[i]});
    EXPECT_EQ(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), 1);
  }
  ASSERT_EQ(receiver_.messages.size(), 1u);
  EXPECT_TRUE(*receiver_.messages[0] == *m);
}

TEST_F(GatewayPairTest, SmallBudgetsReadAcrossFrameBoundaries) {
  Bytes wire;
  std::vector<MessageRef> sent;
  for (int i = 0; i < 5; ++i) {
    sent.push_back(TextMessage(std::string(10 + i * 7, char('a' + i))));
    wire = JoinedBytes({wire, Le32(sent.back()->FlattenedSize()), kEnc0, Flat(sent.back())});
  }
  PeerWrites(wire);
  int32_t total = 0;
  while (total < static_cast<int32_t>(wire.size())) {
    const int32_t n = gateway_->ReceiveMessages(receiver_, 5);
    ASSERT_GT(n, 0);
    ASSERT_LE(n, 5);
    total += n;
  }
  ASSERT_EQ(receiver_.messages.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(*receiver_.messages[i] == *sent[i]);
}

TEST_F(GatewayPairTest, SpentTimeSliceEndsTheReadPassAfterOneStep) {
  Bytes wire;
  for (int i = 0; i < 3; ++i) {
    const MessageRef m = TextMessage("slice");
    wire = JoinedBytes({wire, Le32(m->FlattenedSize()), kEnc0, Flat(m)});
  }
  PeerWrites(wire);
  gateway_->SetCycleStartTime(CurrentRunTimeMicros());
  gateway_->SetMaxTimeSlice(0);
  for (size_t expected = 1; expected <= 3; ++expected) {
    EXPECT_GT(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), 0);
    EXPECT_EQ(receiver_.messages.size(), expected);
  }
}

struct BadFrame {
  const char* name;
  Bytes bytes;
};

// Counts the reads the gateway makes on its socket.
class ReadCountingSocketIO : public TCPSocketDataIO {
 public:
  explicit ReadCountingSocketIO(int32_t socket) : TCPSocketDataIO(socket, false) {}
  int32_t Read(uint8_t* buffer, uint32_t size) override {
    ++reads;
    return TCPSocketDataIO::Read(buffer, size);
  }
  int reads = 0;
};

Bytes Frame(const MessageRef& m) { return JoinedBytes({Le32(m->FlattenedSize()), kEnc0, Flat(m)}); }

// The gateway reads a fresh connected pair through a stream that counts its reads.
void ReplaceWithReadCountingStream(MessageIOGateway& gateway, int32_t& peerSocket, Ref<ReadCountingSocketIO>& io) {
  int32_t ours = -1, peer = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&ours, &peer, false), 0);
  io = Ref<ReadCountingSocketIO>(NewObject<ReadCountingSocketIO>(ours));
  gateway.ReplaceDataIO(io);  // closes the old stream
  CloseSocketDescriptor(peerSocket);
  peerSocket = peer;
}

TEST_F(GatewayPairTest, BurstOfFramesInOneSegmentTakesOneRead) {
  Ref<ReadCountingSocketIO> io;
  ASSERT_NO_FATAL_FAILURE(ReplaceWithReadCountingStream(*gateway_, peer_, io));
  Bytes wire;
  std::vector<MessageRef> sent;
  for (int i = 0; i < 20; ++i) {
    sent.push_back(TextMessage("value " + std::to_string(i)));
    wire = JoinedBytes({wire, Frame(sent.back())});
  }
  PeerWrites(wire);
  EXPECT_EQ(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit),
            static_cast<int32_t>(wire.size()));
  EXPECT_EQ(io->reads, 1);  // not two system calls per frame
  ASSERT_EQ(receiver_.messages.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(*receiver_.messages[i] == *sent[i]);
  EXPECT_EQ(receiver_.events, "[" + std::string(20, 'M') + "]");
  EXPECT_FALSE(gateway_->HasBufferedInput());
}

// A peer that sends one frame larger than the small read-ahead at a time: the first pass
// finds its size in two reads, every later pass reads the frame in one; a pass of a
// smaller frame sizes the next for that one, and every frame arrives whole.
TEST_F(GatewayPairTest, FramesOfOneLargeSizeTakeOneReadAfterTheFirst) {
  Ref<ReadCountingSocketIO> io;
  ASSERT_NO_FATAL_FAILURE(ReplaceWithReadCountingStream(*gateway_, peer_, io));
  struct Pass {
    size_t textBytes;
    int reads;
  };
  const Pass passes[] = {{20000, 2}, {20000, 1}, {20000, 1}, {300, 1}, {20000, 2}, {20000, 1}, {40000, 2}, {40000, 1}};
  for (size_t i = 0; i < std::size(passes); ++i) {
    SCOPED_TRACE(i);
    const MessageRef m = TextMessage(std::string(passes[i].textBytes, char('a' + i)));
    PeerWrites(Frame(m));
    io->reads = 0;
    receiver_.messages.clear();
    EXPECT_EQ(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit),
              static_cast<int32_t>(Frame(m).size()));
    EXPECT_EQ(io->reads, passes[i].reads);
    ASSERT_EQ(receiver_.messages.size(), 1u);
    EXPECT_TRUE(*receiver_.messages[0] == *m);
    // What stays between passes holds one such frame, never the 64 KiB a pass may grow to.
    EXPECT_LE(gateway_->GetWorkingBufferBytes(), Frame(m).size() + MessageIOGateway::kReadAheadSmallBytes);
  }
  gateway_->ReleaseIdleBuffers();
  EXPECT_EQ(gateway_->GetWorkingBufferBytes(), 0u);
}

TEST_F(GatewayPairTest, FrameSplitAcrossSegmentsWaitsForItsLastByte) {
  const MessageRef first = TextMessage("first"), second = TextMessage("second, split"), third = TextMessage("third");
  const Bytes secondFrame = Frame(second);
  struct Split {
    const char* name;
    size_t at;  // bytes of the second frame in the first segment
  };
  const Split rows[] = {{"InsideTheHeader", 3}, {"AfterTheHeader", 8}, {"InsideTheBody", secondFrame.size() - 5}};
  for (const Split& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    receiver_.messages.clear();
    PeerWrites(JoinedBytes({Frame(first), Bytes(secondFrame.begin(), secondFrame.begin() + row.at)}));
    EXPECT_GT(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), 0);
    ASSERT_EQ(receiver_.messages.size(), 1u);
    EXPECT_FALSE(gateway_->HasBufferedInput());  // half a frame: the socket must bring the rest
    PeerWrites(JoinedBytes({Bytes(secondFrame.begin() + row.at, secondFrame.end()), Frame(third)}));
    EXPECT_GT(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), 0);
    ASSERT_EQ(receiver_.messages.size(), 3u);
    EXPECT_TRUE(*receiver_.messages[1] == *second);
    EXPECT_TRUE(*receiver_.messages[2] == *third);
  }
}

TEST_F(GatewayPairTest, LimitHoldsForFramesAlreadyReadAhead) {
  const MessageRef good = TextMessage("fine");
  const MessageRef big = TextMessage(std::string(200, 'b'));  // body above the 100-byte limit
  const BadFrame rows[] = {
      {"ClaimAboveTheLimitBehindAGoodFrame", JoinedBytes({Frame(good), Le32(101), kEnc0})},
      {"WholeBodyAboveTheLimitInTheSameSegment", JoinedBytes({Frame(good), Frame(big)})},
      {"BadEncodingBehindAGoodFrame", JoinedBytes({Frame(good), Le32(12), Encoding(10), Bytes(12, 0)})},
  };
  for (const BadFrame& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    receiver_.messages.clear();
    gateway_->SetMaxIncomingMessageSize(100);
    CapturedLog log;
    PeerWrites(row.bytes);
    EXPECT_EQ(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), -1);
    ASSERT_EQ(receiver_.messages.size(), 1u);  // the frame before the bad one was delivered
    EXPECT_TRUE(*receiver_.messages[0] == *good);
    EXPECT_TRUE(gateway_->IsInError());
    EXPECT_FALSE(log.Lines().empty());
  }
}

TEST_F(GatewayPairTest, FramesLeftByASpentSliceAreReportedAndCountedOnce) {
  Bytes wire;
  for (int i = 0; i < 3; ++i) wire = JoinedBytes({wire, Frame(TextMessage("slice " + std::to_string(i)))});
  PeerWrites(wire);
  gateway_->SetCycleStartTime(CurrentRunTimeMicros());
  gateway_->SetMaxTimeSlice(0);
  int32_t total = 0;
  for (size_t expected = 1; expected <= 3; ++expected) {
    const int32_t n = gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit);
    ASSERT_GT(n, 0);
    total += n;
    EXPECT_EQ(receiver_.messages.size(), expected);
    // Whole frames wait in the gateway: the socket will not announce them again.
    EXPECT_EQ(gateway_->HasBufferedInput(), expected < 3);
  }
  EXPECT_EQ(total, static_cast<int32_t>(wire.size()));  // each byte counted once, for budgets
}


TEST_F(GatewayPairTest, RefusesEachBadHeader) {
  const BadFrame rows[] = {
      {"EncodingAboveEnc9", JoinedBytes({Le32(12), Encoding(10), Bytes(12, 0)})},
      {"EncodingBelowEnc0", JoinedBytes({Le32(12), {0x2F, 0x63, 0x6E, 0x45}, Bytes(12, 0)})},
      {"SizeWithTopBitSet", JoinedBytes({Le32(0x80000000u), kEnc0})},
      {"SizeAllOnes", JoinedBytes({Le32(0xFFFFFFFFu), kEnc0})},
      {"SizeAboveDefaultLimit", JoinedBytes({Le32(64u * 1024 * 1024 + 1), kEnc0})},
      {"EmptyBody", JoinedBytes({Le32(0), kEnc0})},
      {"BodyNotAMessage", JoinedBytes({Le32(12), kEnc0, Bytes(12, 0x5A)})},
      {"CompressedBodyNotABlock", JoinedBytes({Le32(12), Encoding(3), Bytes(12, 0x5A)})},
  };
  for (const BadFrame& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    receiver_.messages.clear();
    CapturedLog log;
    PeerWrites(row.bytes);
    EXPECT_EQ(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), -1);
    EXPECT_TRUE(gateway_->IsInError());
    EXPECT_TRUE(receiver_.messages.empty());
    EXPECT_FALSE(log.Lines().empty());  // the refusal is logged
    EXPECT_EQ(gateway_->QueueMessage(TextMessage("refused")), -1);
    EXPECT_FALSE(gateway_->HasPendingOutput());
  }
}

TEST_F(GatewayPairTest, IncomingLimitIsSettable) {
  gateway_->SetMaxIncomingMessageSize(100);
  PeerWrites(JoinedBytes({Le32(101), kEnc0}));
  EXPECT_EQ(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), -1);
}

TEST_F(GatewayPairTest, DecompressionBombIsRefused) {
  // 16 MiB of zeros claimed as 1 KiB, then an honest claim above the 1 MiB limit.
  z_stream def{};
  ASSERT_EQ(deflateInit(&def, 9), Z_OK);
  const Bytes zeros(16u << 20, 0);
  Bytes packed(64 * 1024);
  def.next_in = const_cast<Bytef*>(zeros.data());
  def.avail_in = static_cast<uInt>(zeros.size());
  def.next_out = packed.data();
  def.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&def, Z_SYNC_FLUSH), Z_OK);
  packed.resize(packed.size() - def.avail_out);
  deflateEnd(&def);

  const BadFrame rows[] = {
      {"ClaimsLessThanItExpandsTo", JoinedBytes({{'c', 'i', 'l', 'z'}, Le32(1024), packed})},
      {"ClaimsMoreThanTheLimit", JoinedBytes({{'c', 'i', 'l', 'z'}, Le32(16u << 20), packed})},
  };
  for (const BadFrame& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    gateway_->SetMaxIncomingMessageSize(1u << 20);
    CapturedLog log;
    PeerWrites(JoinedBytes({Le32(static_cast<uint32_t>(row.bytes.size())), Encoding(9), row.bytes}));
    int32_t rc = 0;
    while (rc >= 0 && !gateway_->IsInError()) rc = gateway_->ReceiveMessages(receiver_, 65536);
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(receiver_.messages.empty());
    EXPECT_FALSE(log.Lines().empty());
  }
}

TEST_F(GatewayPairTest, PeerClosingInsideAFrameIsALoggedError) {
  const MessageRef m = TextMessage("cut short");
  const Bytes wire = JoinedBytes({Le32(m->FlattenedSize()), kEnc0, Flat(m)});
  PeerWrites(Bytes(wire.begin(), wire.begin() + 12));
  EXPECT_EQ(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), 12);
  CapturedLog log;
  CloseSocketDescriptor(peer_);
  peer_ = -1;
  EXPECT_EQ(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), -1);
  EXPECT_TRUE(receiver_.messages.empty());
  EXPECT_TRUE(log.Contains("stream ended inside a frame"));
}

TEST_F(GatewayPairTest, DiscardClearsTheErrorAndForgetsTheHalfFrame) {
  PeerWrites(JoinedBytes({Le32(12), Encoding(10)}));
  EXPECT_EQ(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), -1);
  gateway_->DiscardQueuedOutput();
  EXPECT_FALSE(gateway_->IsInError());
  const MessageRef m = TextMessage("after the storm");
  PeerWrites(JoinedBytes({Le32(m->FlattenedSize()), kEnc0, Flat(m)}));
  EXPECT_GT(gateway_->ReceiveMessages(receiver_, AbstractMessageIOGateway::kNoByteLimit), 0);
  ASSERT_EQ(receiver_.messages.size(), 1u);
}

// Two gateways over one stream pair: what one writes, the other reads.
class GatewayToGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int32_t a = -1, b = -1;
    ASSERT_EQ(CreateConnectedSocketPair(&a, &b, false), 0);
    sender_ = MessageIOGatewayRef(NewObject<MessageIOGateway>());
    receiver_ = MessageIOGatewayRef(NewObject<MessageIOGateway>());
    sender_->ReplaceDataIO(DataIORef(NewObject<TCPSocketDataIO>(a, false)));
    receiver_->ReplaceDataIO(DataIORef(NewObject<TCPSocketDataIO>(b, false)));
    tap_ = b;
  }
  // Sends everything queued with writes of at most `chunk` bytes, reading as it goes.
  void Pump(uint32_t chunk = AbstractMessageIOGateway::kNoByteLimit) {
    const uint64_t deadline = CurrentRunTimeMicros() + 10'000'000;
    while (sender_->HasPendingOutput() && CurrentRunTimeMicros() < deadline) {
      ASSERT_GE(sender_->WriteQueuedMessages(chunk), 0);
      ASSERT_GE(receiver_->ReceiveMessages(got_, AbstractMessageIOGateway::kNoByteLimit), 0);
    }
    while (receiver_->ReceiveMessages(got_, AbstractMessageIOGateway::kNoByteLimit) > 0) {
    }
    ASSERT_FALSE(receiver_->IsInError());
  }
  MessageIOGatewayRef sender_, receiver_;
  RecordingReceiver got_;
  int32_t tap_ = -1;
};

TEST_F(GatewayToGatewayTest, LevelChangesAndPlainFramesKeepBothStreamsInStep) {
  struct Step {
    uint32_t level;  // 0 = plain
    std::string text;
  };
  const Step steps[] = {{5, std::string(300, 'a')}, {5, std::string(300, 'a')}, {5, "tiny"},
                        {0, std::string(100, 'b')}, {5, std::string(280, 'a')}, {9, std::string(500, 'c')},
                        {1, std::string(40, 'd')},  {9, std::string(500, 'c')}};
  std::vector<MessageRef> sent;
  for (const Step& step : steps) {
    sender_->SetOutgoingEncoding(MessageIOGateway::kEncodingPlain + step.level);
    sent.push_back(TextMessage(step.text));
    ASSERT_EQ(sender_->QueueMessage(sent.back()), 0);
    Pump();
  }
  ASSERT_EQ(got_.messages.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(*got_.messages[i] == *sent[i]) << i;
}

TEST_F(GatewayToGatewayTest, TinyWriteBudgetsNeverInterleaveFrames) {
  std::vector<MessageRef> sent;
  sender_->SetOutgoingEncoding(MessageIOGateway::kEncodingPlain + 6);
  for (int i = 0; i < 20; ++i) {
    sent.push_back(TextMessage(std::string(i * 13, char('A' + i))));
    ASSERT_EQ(sender_->QueueMessage(sent.back()), 0);
  }
  Pump(3);
  ASSERT_EQ(got_.messages.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(*got_.messages[i] == *sent[i]) << i;
}

TEST_F(GatewayToGatewayTest, LongBacklogArrivesInOrderWhateverTheEncodingAndBudget) {
  // Far more Messages than the gateway keeps as Messages: the rest wait as plain frames
  // behind the compressed ones, and the receiver must see one stream in queue order.
  struct Case {
    const char* name;
    uint32_t level;
    uint32_t chunk;
  };
  const Case kCases[] = {{"PlainWholeWrites", 0, AbstractMessageIOGateway::kNoByteLimit},
                         {"CompressedWholeWrites", 9, AbstractMessageIOGateway::kNoByteLimit},
                         {"CompressedTinyWrites", 6, 7}};
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    got_.messages.clear();
    sender_->SetOutgoingEncoding(MessageIOGateway::kEncodingPlain + row.level);
    std::vector<MessageRef> sent;
    for (int i = 0; i < 300; ++i) {
      sent.push_back(TextMessage(std::string(40 + (i * 37) % 900, char('a' + i % 26)), static_cast<uint32_t>(i)));
      ASSERT_EQ(sender_->QueueMessage(sent.back()), 0);
    }
    Pump(row.chunk);
    ASSERT_EQ(got_.messages.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(*got_.messages[i] == *sent[i]) << i;
  }
}

TEST_F(GatewayPairTest, EditingTheQueueReachesEveryWaitingMessage) {
  // 200 waiting Messages of about 600 bytes, far more than are kept as Messages (and more
  // than one send takes). The first 64 and the start of the 65th are written; then every
  // odd Message still waiting is taken out.
  std::vector<MessageRef> queued;
  uint32_t firstFramesBytes = 0;
  for (uint32_t i = 0; i < 200; ++i) {
    queued.push_back(TextMessage(std::string(600, 'e') + std::to_string(i), i));
    ASSERT_EQ(gateway_->QueueMessage(queued.back()), 0);
    if (i < 64) firstFramesBytes += 8 + queued.back()->FlattenedSize();
  }
  ASSERT_EQ(gateway_->WriteQueuedMessages(firstFramesBytes + 5), static_cast<int32_t>(firstFramesBytes + 5));
  Queue<MessageRef>& waiting = gateway_->GetOutgoingMessageQueue();
  ASSERT_EQ(waiting.GetNumItems(), 135u);  // 65..199: the 65th is on its way already
  for (uint32_t i = waiting.GetNumItems(); i-- > 0;) {
    if (waiting[i]->what % 2 == 1) {
      ASSERT_EQ(waiting.RemoveItemAt(i), 0);
    }
  }
  Bytes expected;
  for (uint32_t i = 0; i < 200; ++i) {
    if (i > 64 && i % 2 == 1) continue;
    expected = JoinedBytes({expected, Le32(queued[i]->FlattenedSize()), kEnc0, Flat(queued[i])});
  }
  EXPECT_EQ(SendAll(), expected);
}

TEST_F(GatewayToGatewayTest, DiscardRestartsTheCompressionStream) {
  sender_->SetOutgoingEncoding(MessageIOGateway::kEncodingPlain + 4);
  ASSERT_EQ(sender_->QueueMessage(TextMessage(std::string(400, 'z'))), 0);
  Pump();
  // Both sides start over: the next block must begin a new zlib stream (its header 0x78).
  sender_->DiscardQueuedOutput();
  receiver_->DiscardQueuedOutput();
  const MessageRef m = TextMessage(std::string(400, 'z'));
  ASSERT_EQ(sender_->QueueMessage(m), 0);
  while (sender_->HasPendingOutput()) ASSERT_GE(sender_->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 0);
  uint8_t head[17];
  ASSERT_EQ(recv(tap_, head, sizeof(head), MSG_PEEK), 17);
  EXPECT_EQ(head[16], 0x78);
  Pump();
  ASSERT_EQ(got_.messages.size(), 2u);
  EXPECT_TRUE(*got_.messages[1] == *m);
}

TEST_F(GatewayToGatewayTest, FramesLargerThanTheReadAheadArriveIntactBetweenSmallOnes) {
  std::vector<MessageRef> sent = {TextMessage("before"), TextMessage(std::string(200 * 1024, 'L')),
                                  TextMessage("between"), TextMessage(std::string(64 * 1024 - 30, 'E')),
                                  TextMessage("after")};
  for (const MessageRef& m : sent) ASSERT_EQ(sender_->QueueMessage(m), 0);
  ASSERT_NO_FATAL_FAILURE(Pump(10'000));  // odd-sized writes: frames straddle every read
  ASSERT_EQ(got_.messages.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(*got_.messages[i] == *sent[i]) << "frame " << i;
}

// A stream that counts flushes: the only observable sign of flush-on-empty.
class CountingDataIO : public MemoryBufferDataIO {
 public:
  CountingDataIO(uint8_t* sink, uint32_t size) : MemoryBufferDataIO(nullptr, 0, sink, size) {}
  void FlushPendingOutput() override { ++flushes; }
  int32_t Write(const uint8_t* buffer, uint32_t size) override {
    ++writes;
    return MemoryBufferDataIO::Write(buffer, size);
  }
  int flushes = 0;
  int writes = 0;
};

TEST(MessageIOGatewayTest, QueuedFramesLeaveInOneWrite) {
  Bytes sink(64 * 1024);
  Ref<CountingDataIO> io(NewObject<CountingDataIO>(sink.data(), static_cast<uint32_t>(sink.size())));
  MessageIOGatewayRef gateway(NewObject<MessageIOGateway>());
  gateway->ReplaceDataIO(io);
  Bytes expected;
  for (int i = 0; i < 100; ++i) {
    const MessageRef m = TextMessage("value " + std::to_string(i));
    ASSERT_EQ(gateway->QueueMessage(m), 0);
    expected = JoinedBytes({expected, Le32(m->FlattenedSize()), kEnc0, Flat(m)});
  }
  EXPECT_EQ(gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(io->writes, 1);  // not one (or two) system calls per Message
  EXPECT_EQ(io->flushes, 1);
  EXPECT_EQ(Bytes(sink.begin(), sink.begin() + io->WritePosition()), expected);
}

TEST(MessageIOGatewayTest, FlushesOnceWhenTheQueueRunsEmptyAfterWriting) {
  Bytes sink(4096);
  Ref<CountingDataIO> io(NewObject<CountingDataIO>(sink.data(), 4096));
  MessageIOGatewayRef gateway(NewObject<MessageIOGateway>());
  gateway->ReplaceDataIO(io);
  ASSERT_EQ(gateway->QueueMessage(TextMessage("a")), 0);
  ASSERT_EQ(gateway->QueueMessage(TextMessage("b")), 0);
  EXPECT_GT(gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 0);
  EXPECT_EQ(io->flushes, 1);
  EXPECT_EQ(gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 0);
  EXPECT_EQ(io->flushes, 1);  // nothing written: no flush

  gateway->SetFlushOnEmpty(false);
  ASSERT_EQ(gateway->QueueMessage(TextMessage("c")), 0);
  EXPECT_GT(gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 0);
  EXPECT_EQ(io->flushes, 1);
}

// Everything one fresh gateway of `encoding` writes for `messages`, queued in order.
Bytes WrittenByAGateway(const std::vector<MessageRef>& messages, uint32_t encoding) {
  Bytes sink(256 * 1024);
  Ref<CountingDataIO> io(NewObject<CountingDataIO>(sink.data(), static_cast<uint32_t>(sink.size())));
  MessageIOGatewayRef gateway(NewObject<MessageIOGateway>());
  gateway->ReplaceDataIO(io);
  gateway->SetOutgoingEncoding(encoding);
  for (const MessageRef& m : messages) EXPECT_EQ(gateway->QueueMessage(m), 0);
  while (gateway->HasPendingOutput()) {
    if (gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit) <= 0) break;
  }
  return Bytes(sink.begin(), sink.begin() + io->WritePosition());
}

// A message shared by several gateways is flattened once; every gateway still writes
// exactly the frames it writes for that message unshared, whatever its encoding and
// size, and the shared body never stands in for another message.
TEST(MessageIOGatewayTest, SharedMessageGoesOutAsEachGatewayWouldWriteIt) {
  struct Case {
    const char* label;
    size_t textBytes;
    uint32_t encoding;
  };
  const Case cases[] = {
      {"small plain", 10, MessageIOGateway::kEncodingPlain},
      {"compressed", 2000, MessageIOGateway::kEncodingPlain + 5},
      {"large plain, its own send", 40 * 1024, MessageIOGateway::kEncodingPlain},
      {"large compressed", 40 * 1024, MessageIOGateway::kEncodingPlain + 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const MessageRef shared = TextMessage(std::string(c.textBytes, 's'));
    const MessageRef other = TextMessage(std::string(c.textBytes, 'o'));
    ShareFlattenedBody(MessageRef());
    const Bytes sharedAlone = WrittenByAGateway({shared}, c.encoding);
    const Bytes both = WrittenByAGateway({shared, other, shared}, c.encoding);
    ShareFlattenedBody(shared);
    EXPECT_EQ(FlattenedSizeOf(*shared), shared->FlattenedSize());
    EXPECT_EQ(FlattenedSizeOf(*other), other->FlattenedSize());
    for (int gateway = 0; gateway < 3; ++gateway) {
      EXPECT_EQ(WrittenByAGateway({shared}, c.encoding), sharedAlone) << "gateway " << gateway;
    }
    EXPECT_EQ(WrittenByAGateway({shared, other, shared}, c.encoding), both);
    ShareFlattenedBody(other);  // a second mark beside the first
    EXPECT_EQ(WrittenByAGateway({shared, other, shared}, c.encoding), both);
  }
  ShareFlattenedBody(MessageRef());
}

// A mark number names one marking: a Message marked again after it was forgotten, or a
// new Message where a freed one lived, never answers to a number seen before.
TEST(MessageIOGatewayTest, SharedBodyMarksAreNeverReused) {
  ShareFlattenedBody(MessageRef());
  MessageRef first = TextMessage("first");
  EXPECT_EQ(SharedBodyMark(first.GetItem()), 0u);
  EXPECT_EQ(SharedBodyMark(nullptr), 0u);
  ShareFlattenedBody(first);
  const uint64_t seen = SharedBodyMark(first.GetItem());
  EXPECT_NE(seen, 0u);
  ShareFlattenedBody(first);  // marked already: the same mark
  EXPECT_EQ(SharedBodyMark(first.GetItem()), seen);

  ShareFlattenedBody(MessageRef());
  EXPECT_EQ(SharedBodyMark(first.GetItem()), 0u);
  ShareFlattenedBody(first);
  EXPECT_NE(SharedBodyMark(first.GetItem()), seen);
  EXPECT_NE(SharedBodyMark(first.GetItem()), 0u);

  // Several marks asked for in any order each answer with their own number.
  std::vector<MessageRef> several;
  std::vector<uint64_t> marks;
  for (int i = 0; i < 5; ++i) {
    several.push_back(TextMessage("several " + std::to_string(i)));
    ShareFlattenedBody(several.back());
    marks.push_back(SharedBodyMark(several.back().GetItem()));
  }
  for (const int i : {0, 1, 2, 3, 4, 4, 2, 0, 3, 1, 1}) {
    EXPECT_EQ(SharedBodyMark(several[size_t(i)].GetItem()), marks[size_t(i)]) << i;
    EXPECT_EQ(FlattenedSizeOf(*several[size_t(i)]), several[size_t(i)]->FlattenedSize()) << i;
  }
  EXPECT_EQ(SharedBodyMark(TextMessage("never marked").GetItem()), 0u);

  // Pushed out by newer marks: gone, and its number with it.
  for (int i = 0; i < 40; ++i) ShareFlattenedBody(TextMessage("newer " + std::to_string(i)));
  EXPECT_EQ(SharedBodyMark(first.GetItem()), 0u);
  const Message* const address = first.GetItem();
  first.ReleaseItem();
  ShareFlattenedBody(MessageRef());
  const MessageRef second = TextMessage("second");  // the pool may hand out the same object
  ShareFlattenedBody(second);
  EXPECT_GT(SharedBodyMark(second.GetItem()), seen) << (second.GetItem() == address ? "same address" : "");
  ShareFlattenedBody(MessageRef());
}

// A stream that takes at most the next of `limits` bytes per call (the last repeats; 0
// moves nothing), in one call for all runs of a gathered write, as a socket does.
class ChoppyStream : public DataIO {
 public:
  explicit ChoppyStream(std::vector<uint32_t> limits) : limits_(std::move(limits)) {}
  int32_t Read(uint8_t*, uint32_t) override { return 0; }
  int32_t Write(const uint8_t* buffer, uint32_t size) override {
    const ByteRun run{buffer, size};
    return Take(&run, 1);
  }
  int32_t WriteGathered(const ByteRun* runs, uint32_t count) override {
    ++gatheredCalls;
    runsSeen += count;
    return Take(runs, count);
  }
  int32_t Seek(int64_t, int32_t) override { return -1; }
  int64_t Position() const override { return -1; }
  void FlushPendingOutput() override {}
  void CloseStream() override {}
  int32_t SelectSocket() const override { return -1; }

  Bytes sink;
  int calls = 0;
  int gatheredCalls = 0;
  uint32_t runsSeen = 0;

 private:
  int32_t Take(const ByteRun* runs, uint32_t count) {
    uint32_t limit = limits_.empty() ? UINT32_MAX : limits_[next_ < limits_.size() ? next_ : limits_.size() - 1];
    ++next_;
    ++calls;
    int32_t taken = 0;
    for (uint32_t i = 0; i < count && limit > 0; ++i) {
      const uint32_t part = runs[i].size < limit ? runs[i].size : limit;
      sink.insert(sink.end(), runs[i].data, runs[i].data + part);
      limit -= part;
      taken += static_cast<int32_t>(part);
    }
    return taken;
  }
  std::vector<uint32_t> limits_;
  size_t next_ = 0;
};

// Writes everything `gateway` holds through `stream`, calling again after a call that
// moved nothing, up to `rounds` calls.
void Drain(MessageIOGateway& gateway, int rounds = 1000) {
  for (int i = 0; i < rounds && gateway.HasPendingOutput(); ++i) {
    ASSERT_GE(gateway.WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 0);
  }
  EXPECT_FALSE(gateway.HasPendingOutput());
}

// A shared body goes out from the shared buffer: whatever the stream takes per call, a
// cut before, inside or after it, every gateway writes the bytes it writes unshared, the
// frames around it in order, and nothing changes when the mark is forgotten while a
// gateway is halfway through it.
TEST(MessageIOGatewayTest, SharedBodyCutByShortWritesKeepsEveryStreamsBytes) {
  const MessageRef before = TextMessage("before");
  const MessageRef shared = TextMessage(std::string(6000, 's'));
  const MessageRef after = TextMessage("after");
  const std::vector<MessageRef> queued = {before, shared, after, shared};
  ShareFlattenedBody(MessageRef());
  const Bytes expected = WrittenByAGateway(queued, MessageIOGateway::kEncodingPlain);
  const uint32_t firstFrame = 8 + before->FlattenedSize();
  struct Case {
    const char* label;
    std::vector<uint32_t> limits;
  };
  const Case cases[] = {
      {"whole", {}},
      {"inside the shared frame's header", {firstFrame + 3, 0, 100000}},
      {"at the shared body's start", {firstFrame + 8, 100000}},
      {"inside the shared body", {firstFrame + 8 + 2500, 0, 0, 100000}},
      {"one byte before its end", {firstFrame + 8 + shared->FlattenedSize() - 1, 1, 100000}},
      {"odd pieces throughout", {977}},
      {"one byte at a time", {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ShareFlattenedBody(shared);
    std::vector<Ref<ChoppyStream>> streams;
    std::vector<MessageIOGatewayRef> gateways;
    for (int i = 0; i < 3; ++i) {
      // The first gateway is cut as the case says, the others write whole.
      streams.emplace_back(NewObject<ChoppyStream>(i == 0 ? c.limits : std::vector<uint32_t>{}));
      gateways.emplace_back(NewObject<MessageIOGateway>());
      gateways.back()->ReplaceDataIO(streams.back());
      for (const MessageRef& m : queued) ASSERT_EQ(gateways.back()->QueueMessage(m), 0);
    }
    ASSERT_GE(gateways[0]->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 0);
    ShareFlattenedBody(MessageRef());  // the slot lets go; the gateways' sends keep theirs
    for (const MessageIOGatewayRef& gateway : gateways) ASSERT_NO_FATAL_FAILURE(Drain(*gateway, 200000));
    for (size_t i = 0; i < streams.size(); ++i) EXPECT_EQ(streams[i]->sink, expected) << "gateway " << i;
  }
}

// The frames around a shared body and the body itself leave in one call; a stream that
// sends runs one by one gets the same bytes.
TEST(MessageIOGatewayTest, SharedBodyLeavesInOneCallWithItsNeighbours) {
  const MessageRef shared = TextMessage(std::string(5000, 'b'));
  const std::vector<MessageRef> queued = {TextMessage("one"), shared, TextMessage("two"), shared, TextMessage("three")};
  ShareFlattenedBody(MessageRef());
  const Bytes expected = WrittenByAGateway(queued, MessageIOGateway::kEncodingPlain);
  ShareFlattenedBody(shared);
  Ref<ChoppyStream> stream(NewObject<ChoppyStream>(std::vector<uint32_t>{}));
  MessageIOGatewayRef gateway(NewObject<MessageIOGateway>());
  gateway->ReplaceDataIO(stream);
  for (const MessageRef& m : queued) ASSERT_EQ(gateway->QueueMessage(m), 0);
  EXPECT_EQ(gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(stream->calls, 1);
  EXPECT_EQ(stream->runsSeen, 5u);  // three gathered stretches and the body twice
  EXPECT_EQ(stream->sink, expected);
  EXPECT_EQ(WrittenByAGateway(queued, MessageIOGateway::kEncodingPlain), expected);  // one Write per run
  ShareFlattenedBody(MessageRef());
}

// A gateway dropped or discarding its output halfway through a shared body lets go of
// its share alone: the others still write theirs, and the body is freed with the last.
TEST(MessageIOGatewayTest, GatewayLeavingHalfwayThroughASharedBodyLeavesTheOthersTheirs) {
  const MessageRef shared = TextMessage(std::string(9000, 'q'));
  ShareFlattenedBody(MessageRef());
  const Bytes expected = WrittenByAGateway({shared}, MessageIOGateway::kEncodingPlain);
  ShareFlattenedBody(shared);
  std::vector<Ref<ChoppyStream>> streams;
  std::vector<MessageIOGatewayRef> gateways;
  for (int i = 0; i < 3; ++i) {
    streams.emplace_back(NewObject<ChoppyStream>(std::vector<uint32_t>{4000, 0, 100000}));
    gateways.emplace_back(NewObject<MessageIOGateway>());
    gateways.back()->ReplaceDataIO(streams.back());
    ASSERT_EQ(gateways.back()->QueueMessage(shared), 0);
    ASSERT_EQ(gateways.back()->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 4000);
  }
  ShareFlattenedBody(MessageRef());
  gateways[0].ReleaseItem();
  gateways[1]->DiscardQueuedOutput();
  EXPECT_FALSE(gateways[1]->HasPendingOutput());
  ASSERT_NO_FATAL_FAILURE(Drain(*gateways[2]));
  EXPECT_EQ(streams[2]->sink, expected);
  EXPECT_EQ(Bytes(streams[1]->sink), Bytes(expected.begin(), expected.begin() + 4000));
}

TEST(MessageIOGatewayTest, PlainBlocksGrowKeepingTheirStartAndLargeOnesAreFreed) {
  uint8_t* block = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(AbstractMessageIOGateway::EnsureBufferSize(&block, &size, 4, 0), 0);
  ASSERT_EQ(size, 4u);
  memcpy(block, "abcd", 4);
  uint8_t* const first = block;
  ASSERT_EQ(AbstractMessageIOGateway::EnsureBufferSize(&block, &size, 3, 0), 0);
  EXPECT_EQ(block, first);  // big enough already
  ASSERT_EQ(AbstractMessageIOGateway::EnsureBufferSize(&block, &size, 20000, 3), 0);
  EXPECT_EQ(size, 20000u);
  EXPECT_EQ(memcmp(block, "abc", 3), 0);

  SetAllocationFailureCountdown(1);
  EXPECT_EQ(AbstractMessageIOGateway::EnsureBufferSize(&block, &size, 30000, 3), -1);
  EXPECT_EQ(size, 20000u);  // the old block stays

  AbstractMessageIOGateway::FreeLargeBuffer(&block, &size);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(size, 0u);
  ASSERT_EQ(AbstractMessageIOGateway::EnsureBufferSize(&block, &size, 10240, 0), 0);
  AbstractMessageIOGateway::FreeLargeBuffer(&block, &size);
  EXPECT_NE(block, nullptr);  // 10240 bytes is not large
  delete[] block;
}

TEST(MessageIOGatewayTest, StallLimitComesFromTheStream) {
  MessageIOGatewayRef gateway(NewObject<MessageIOGateway>());
  EXPECT_EQ(gateway->OutputStallLimit(), NeverTime);
  int32_t a = -1, b = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&a, &b), 0);
  gateway->ReplaceDataIO(DataIORef(NewObject<TCPSocketDataIO>(a, false)));
  EXPECT_EQ(gateway->OutputStallLimit(), 180'000'000u);
  CloseSocketDescriptor(b);
}

}  // namespace
}  // namespace msgkit
