// TKModuleIOGatewayTest.cpp — the module packet gateway against hand-written packets: input, coalescing, routes and limits.
#include "tkd/TKModuleIOGateway.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "support/LogCapture.h"
#include "tkd/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using msgkit::TKModuleIOGateway;
using tkd_test::Bytes;
using tkd_test::BuiltPacket;
using tkd_test::RawPacket;
using tkd_test::RecordingMaster;
using tkd_test::RecordingUDPGateway;
using tkd_test::SocketPairStream;
using tkd_test::WithoutClock;

constexpr uint32_t kModuleAddress = 0x0A000105;  // 10.0.1.5: a key only, nothing is sent there
constexpr uint32_t kNoLimit = msgkit::AbstractMessageIOGateway::kNoByteLimit;

// A gateway on a socket pair with a recording master; optionally a recording UDP route.
class ModuleGatewayTest : public ::testing::Test {
 protected:
  // SetUp calls this without UDP, and tests that need the UDP route call it again, which replaces
  // both the gateway and its stream. Sequence numbers, pending commands and remembered values
  // therefore start afresh.
  void Make(bool withUDP) {
    gateway_ = msgkit::Ref<TKModuleIOGateway>(new TKModuleIOGateway(&master_, kModuleAddress, withUDP ? &udp_ : nullptr));
    stream_ = std::make_unique<SocketPairStream>(*gateway_);
  }
  void SetUp() override { Make(false); }
  // The maximum is a process-wide setting, so a test that lowers it to 64 would otherwise change
  // how later tests split their packets.
  void TearDown() override { msgkit::SetMaximumOutgoingMessageSize(msgkit::kModulePacketMaxBytes); }

  int32_t Read() {
    return gateway_->ReadIncomingMessages(receiver_, kNoLimit);
  }
  // Writes packets until the gateway has nothing more for TCP; every packet written.
  std::vector<Bytes> Flush() {
    Bytes stream;
    // The limit of 100 ends the loop even if HasPendingOutput stays true, as it can when the
    // master keeps announcing output. A write error also ends it and yields what was read so far,
    // so tests of failing writes call WriteQueuedMessages directly.
    for (int i = 0; i < 100 && gateway_->HasPendingOutput(); ++i) {
      if (gateway_->WriteQueuedMessages(kNoLimit) < 0) break;
      const Bytes more = stream_->ReadAvailable();
      stream.insert(stream.end(), more.begin(), more.end());
    }
    std::vector<Bytes> packets;
    // Packets are split after joining the bytes of all writes, so the result does not depend on
    // how the writes were divided. The clock bytes are zeroed because they differ from run to run;
    // the sequence number stays and is compared.
    for (const Bytes& p : tkd_test::SplitPackets(stream)) packets.push_back(WithoutClock(p));
    return packets;
  }
  std::vector<Bytes> DrainUDP() {
    std::vector<Bytes> packets;
    uint8_t buffer[msgkit::kUDPPacketBytes];
    for (int i = 0; i < 100; ++i) {
      // A length of 0 means that there is nothing to send by UDP.
      const uint32_t length = gateway_->BuildUDPPacket(buffer);
      if (length == 0) break;
      packets.push_back(WithoutClock(Bytes(buffer, buffer + length)));
    }
    return packets;
  }
  int32_t Queue(uint8_t code, uint16_t id, const Bytes& data, uint8_t sub = 0, bool stateOnly = false) {
    // The sub-index comes after the data here but before it in QueueCommand. The size is narrowed
    // to eight bits, so test data must stay below 256 bytes.
    return gateway_->QueueCommand(code, id, sub, data.data(), uint8_t(data.size()), stateOnly);
  }

  struct NullReceiver : msgkit::AbstractGatewayMessageReceiver {
    void MessageReceivedFromGateway(const msgkit::MessageRef&, void*) override { ++messages; }
    int messages = 0;
  };

  // The gateway gets raw pointers to master_ and udp_. Both are declared before it so that they
  // are destroyed after it; udp_ is still needed then, because the gateway unregisters from it on
  // destruction.
  RecordingMaster master_;
  RecordingUDPGateway udp_;
  msgkit::Ref<TKModuleIOGateway> gateway_;
  std::unique_ptr<SocketPairStream> stream_;
  NullReceiver receiver_;
};


// ---------------------------------------------------------------------------------
// TCP input

struct InputRow {
  const char* name;
  Bytes bytes;
  // The number of bytes consumed, or -1 when the stream is refused.
  int32_t result;                   // of the read
  std::vector<std::string> events;  // what the master heard
};

// 254 empty records fill 1,016 bytes; the two bytes left over are ignored.
Bytes FullSizePacket() {
  // Each empty record is a bare 4-byte head: code, data length and a 16-bit control number. With
  // the 6-byte header and the two spare bytes the packet comes to 6 + 1,016 + 2 = 1,024 bytes.
  std::vector<tkd_test::Record> records(254, tkd_test::Record{4, 9, {}});
  Bytes packet = RawPacket(records);
  packet.push_back(0xAA);
  packet.push_back(0xBB);
  // RawPacket did not count the two bytes appended above, so the payload length is patched, low
  // byte first: 1018 is 0x03FA and is stored as FA 03.
  packet[4] = uint8_t(1018 & 0xFF);
  packet[5] = uint8_t(1018 >> 8);
  return packet;
}

TEST_F(ModuleGatewayTest, ReadsEachPacketAndRefusesBadHeaders) {
  // Data is shown as hex in wire order, and a dash stands for a record without data. The packet
  // for these events takes 6 header bytes, 6 for the first record and 4 for the second, hence the
  // result of 16 below.
  const std::vector<std::string> kTwoCommands{"begin tcp", "cmd 2 5 e803", "cmd 3 7 -", "end", "done"};
  const InputRow kRows[] = {
      {"EmptyPayloadStillBracketsInput", {0xEF, 0xBE, 0x01, 0x00, 0x00, 0x00}, 6, {"begin tcp", "end", "done"}},
      {"TwoRecords", RawPacket({{2, 5, {0xE8, 0x03}}, {3, 7, {}}}), 16, kTwoCommands},
      {"FlagIsNotLookedAt", {0xEF, 0xBE, 0x07, 0x09, 0x04, 0x00, 0x03, 0x00, 0x07, 0x00}, 10,
       {"begin tcp", "cmd 3 7 -", "end", "done"}},
      // Bytes swapped: a stream out of step; nothing after it is trusted.
      {"SwappedMagic", {0xBE, 0xEF, 0x01, 0x00, 0x00, 0x00}, -1, {}},
      // 1019 payload bytes make a 1,025-byte packet: refused before its body is read.
      {"PayloadOneAboveLimit", {0xEF, 0xBE, 0x01, 0x00, 0xFB, 0x03}, -1, {}},
      // The record before the bad one has been delivered already.
      {"RecordRunsPastEnd",
       {0xEF, 0xBE, 0x01, 0x00, 0x0A, 0x00, 0x03, 0x01, 0x01, 0x00, 0x01, 0x02, 0x05, 0x01, 0x00, 0xAA},
       -1,
       {"begin tcp", "cmd 3 1 01", "end", "done"}},
  };
  for (const InputRow& row : kRows) {
    SCOPED_TRACE(row.name);
    // A refused row leaves its gateway in the middle of a broken stream, so the next row gets a
    // new gateway and socket pair.
    Make(false);
    master_.events.clear();
    ASSERT_TRUE(stream_->Write(row.bytes));
    EXPECT_EQ(Read(), row.result);
    EXPECT_EQ(master_.events, row.events);
  }
}

TEST_F(ModuleGatewayTest, LogsARecordThatRunsPastItsPacket) {
  msgkit_test::LogCapture log(msgkit::kLogError);
  // Code 2, control 1, 5 data bytes claimed, 1 left.
  ASSERT_TRUE(stream_->Write({0xEF, 0xBE, 0x01, 0x00, 0x05, 0x00, 0x02, 0x05, 0x01, 0x00, 0xAA}));
  EXPECT_EQ(Read(), -1);
  ASSERT_EQ(log.lines.size(), 1u);
  // The first pair is code/control, the second is claimed/remaining data bytes.
  EXPECT_EQ(log.lines[0], "TKModuleIOGateway:  Command 2/1 data length was too long! (5/1)");
}

TEST_F(ModuleGatewayTest, AcceptsTheLargestPacket) {
  ASSERT_TRUE(stream_->Write(FullSizePacket()));
  int32_t total = 0;
  // One read may return less than the whole packet, so the counts are added up. The limit of ten
  // keeps a stalled stream from hanging the test.
  for (int i = 0; i < 10 && total < 1024; ++i) {
    const int32_t got = Read();
    ASSERT_GE(got, 0);
    total += got;
  }
  EXPECT_EQ(total, 1024);
  // 254 commands plus the begin, end and done events around them. The two spare bytes produce
  // neither a command nor an error.
  ASSERT_EQ(master_.events.size(), 254u + 3u);
  EXPECT_EQ(master_.events[1], "cmd 4 9 -");
}

TEST_F(ModuleGatewayTest, CompletesAPacketSplitOverReads) {
  const Bytes packet = RawPacket({{2, 5, {0xE8, 0x03}}});
  // The cut falls inside the 6-byte header, just before the length field, so the gateway has to
  // keep a partial header between reads. Even the begin event must wait until the packet is
  // complete.
  ASSERT_TRUE(stream_->Write(Bytes(packet.begin(), packet.begin() + 4)));
  EXPECT_EQ(Read(), 4);
  EXPECT_TRUE(master_.events.empty());
  ASSERT_TRUE(stream_->Write(Bytes(packet.begin() + 4, packet.end())));
  EXPECT_EQ(Read(), int32_t(packet.size() - 4));
  EXPECT_EQ(master_.events, (std::vector<std::string>{"begin tcp", "cmd 2 5 e803", "end", "done"}));
}

TEST_F(ModuleGatewayTest, ReadsNoFurtherThanItsBudget) {
  const Bytes packet = RawPacket({{2, 5, {0xE8, 0x03}}});
  ASSERT_TRUE(stream_->Write(packet));
  // The budget of 3 bytes also ends inside the header. The following read returns the other 9 of
  // 12 bytes, which shows that the limit neither lost nor reread input.
  EXPECT_EQ(gateway_->ReadIncomingMessages(receiver_, 3), 3);
  EXPECT_TRUE(master_.events.empty());
  EXPECT_EQ(Read(), int32_t(packet.size() - 3));
  EXPECT_EQ(master_.events.size(), 4u);
  EXPECT_EQ(receiver_.messages, 0);  // commands go to the master, never as Messages
}

// ---------------------------------------------------------------------------------
// UDP input

TEST_F(ModuleGatewayTest, DatagramsGoToTheMasterAndShortOnesDeliverNothing) {
  struct Row {
    const char* name;
    Bytes datagram;
    std::vector<std::string> events;
  };
  // The 6-byte header is skipped without checks, as the zeroed one in the third row shows. Nine
  // bytes leave 3 after it, too few for a 4-byte record head. In the last row the second record
  // claims 9 data bytes with 1 left, so parsing stops after the first has been delivered.
  const Row kRows[] = {
      {"NineBytes", {0xEF, 0xBE, 0x01, 0x00, 0x03, 0x00, 0x03, 0x00, 0x07}, {}},
      {"OneEmptyRecord", RawPacket({{3, 7, {}}}), {"cmd 3 7 -"}},
      // The header's length field is not trusted: the datagram's size bounds the parse.
      {"LengthFieldIgnored", {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x01, 0x07, 0x00, 0x01}, {"cmd 3 7 01"}},
      {"BadRecordDropsTheRest", {0xEF, 0xBE, 0x01, 0x00, 0x09, 0x00, 0x03, 0x00, 0x01, 0x00, 0x02, 0x09, 0x01, 0x00, 0x00},
       {"cmd 3 1 -"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    master_.events.clear();
    gateway_->UDPPacketReceived(row.datagram.data(), uint32_t(row.datagram.size()));
    EXPECT_EQ(master_.events, row.events);
  }
  // UDPPacketReceived sends no brackets of its own, as the rows above show, so the caller puts
  // them around its datagrams. Unlike TCP input, no done event follows the end.
  gateway_->BeginUDPInput();
  gateway_->EndUDPInput();
  EXPECT_EQ(master_.events.back(), "end");
  EXPECT_EQ(master_.events[master_.events.size() - 2], "begin udp");
}

// ---------------------------------------------------------------------------------
// Queueing and coalescing (TCP only: no UDP gateway)

TEST_F(ModuleGatewayTest, SendsAValueEqualToTheLastQueuedOnlyOnce) {
  ASSERT_EQ(Queue(11, 3, {0x10, 0x02}), 0);
  // The first value is still waiting here, while the third call below comes after it was sent.
  // Both are compared with the last queued value, so being sent does not make a value new again.
  ASSERT_EQ(Queue(11, 3, {0x10, 0x02}), 0);
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{11, 3, {0x10, 0x02}}})}));
  ASSERT_EQ(Queue(11, 3, {0x10, 0x02}), 0);  // still the last value: dropped
  EXPECT_FALSE(gateway_->HasPendingOutput());
  EXPECT_TRUE(Flush().empty());
}

TEST_F(ModuleGatewayTest, DropsDuplicatesBeforeAnyAllocation) {
  ASSERT_EQ(Queue(3, 1, {0x21}), 0);
  ASSERT_EQ(msgkit::GetModuleBufferPool().DrainPool(), 0);  // the next buffer must be a new one
  // The next allocation fails. If the duplicate asked for a buffer it would use up this failure
  // and return -1, so its result of 0 shows that the comparison comes first.
  msgkit_test::FailureGuard failNext(1);
  EXPECT_EQ(Queue(3, 1, {0x21}), 0);   // a duplicate needs nothing
  EXPECT_EQ(Queue(3, 2, {0x22}), -1);  // a new key needs a buffer, which fails
}

TEST_F(ModuleGatewayTest, ANewValueIsNotSentUntilItGoesOut) {
  ASSERT_EQ(Queue(11, 1, {0x01, 0x00}), 0);
  ASSERT_EQ(Flush().size(), 1u);
  // The last argument asks for a count without requeueing, and time 0 takes in values sent at any
  // time. Fader 1 has one sent value, hence 1.
  EXPECT_EQ(gateway_->ResendCommands(msgkit::kAllModuleCommands, 0, false), 1u);
  ASSERT_EQ(Queue(11, 1, {0x02, 0x00}), 0);  // replaces the sent value; waits
  // The count drops to 0 because the waiting value has replaced the one that was sent; resending
  // now would repeat an outdated position.
  EXPECT_EQ(gateway_->ResendCommands(msgkit::kAllModuleCommands, 0, false), 0u);
  ASSERT_EQ(Queue(11, 1, {0x03, 0x00}), 0);
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(1, {{11, 1, {0x03, 0x00}}})}));
  EXPECT_EQ(gateway_->ResendCommands(msgkit::kAllModuleCommands, 0, false), 1u);
}

// Code 1 is exempt from the comparison with the last sent value, since an identical keep-alive
// must go out again. Two that wait together still merge, because they share one key in the pending
// queue.
TEST_F(ModuleGatewayTest, KeepAliveIsSentEveryTimeButOncePerBuild) {
  ASSERT_EQ(Queue(1, 1, {}), 0);
  ASSERT_EQ(Queue(1, 1, {}), 0);
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{1, 1, {}}})}));
  ASSERT_EQ(Queue(1, 1, {}), 0);
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(1, {{1, 1, {}}})}));
}

TEST_F(ModuleGatewayTest, ANewerValueTakesTheOlderOnesPlace) {
  ASSERT_EQ(Queue(11, 1, {0x01, 0x00}), 0);  // A for fader 1
  ASSERT_EQ(Queue(3, 9, {0x33}), 0);
  ASSERT_EQ(Queue(11, 1, {0x02, 0x00}), 0);  // B replaces A, first in line
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{11, 1, {0x02, 0x00}}, {3, 9, {0x33}}})}));
}

TEST_F(ModuleGatewayTest, ANewValueKeepsItsKeysPlaceAfterAStateOnlyRecord) {
  ASSERT_EQ(Queue(11, 1, {0x01, 0x00}), 0);        // waits first in line
  ASSERT_EQ(Queue(3, 9, {0x33}), 0);
  ASSERT_EQ(Queue(11, 1, {0x05, 0x00}, 0, true), 0);  // the module reports 5 meanwhile
  // The state-only record took over the key's value but not its place in line. The new value 7
  // differs from the reported 5, so it is queued and still precedes the record for control 9.
  ASSERT_EQ(Queue(11, 1, {0x07, 0x00}), 0);        // a fresh buffer, still first in line
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{11, 1, {0x07, 0x00}}, {3, 9, {0x33}}})}));
  ASSERT_EQ(Queue(11, 1, {0x07, 0x00}), 0);        // equal to the last queued: dropped
  EXPECT_TRUE(Flush().empty());
}

TEST_F(ModuleGatewayTest, SubIndexesAreSeparateValuesOnTheSameControl) {
  ASSERT_EQ(Queue(10, 4, {'a'}, 0), 0);
  ASSERT_EQ(Queue(10, 4, {'b'}, 1), 0);
  // Replaces the waiting 'b' of sub-index 1. The sub-index belongs to the key but is not written
  // to the packet, so the two records sent look identical.
  ASSERT_EQ(Queue(10, 4, {'a'}, 1), 0);  // not a duplicate of sub-index 0
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{10, 4, {'a'}}, {10, 4, {'a'}}})}));
}

TEST_F(ModuleGatewayTest, StateOnlyValuesSuppressButAreNotSentUntilForgotten) {
  // The bytes F4 01 are 0x01F4, which is 500, low byte first. Recording what the module reported
  // keeps the same value from being echoed back to it.
  ASSERT_EQ(Queue(11, 2, {0xF4, 0x01}, 0, true), 0);  // the module itself reported 500
  EXPECT_TRUE(Flush().empty());
  ASSERT_EQ(Queue(11, 2, {0xF4, 0x01}), 0);
  EXPECT_TRUE(Flush().empty());
  // With the remembered value gone there is nothing to compare with, so the next identical value
  // counts as new and is sent.
  gateway_->ForgetCommand(11, 2, 0);
  ASSERT_EQ(Queue(11, 2, {0xF4, 0x01}), 0);
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{11, 2, {0xF4, 0x01}}})}));
}

TEST_F(ModuleGatewayTest, RefusesDataOverTwentyEightBytes) {
  msgkit_test::LogCapture log(msgkit::kLogError);
  const Bytes largest(28, 0x41);
  const Bytes tooLarge(29, 0x41);
  EXPECT_EQ(Queue(10, 1, tooLarge), -1);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("29 data bytes"), std::string::npos) << log.lines[0];
  // The refusal comes before the value is remembered. Otherwise a later value could be compared
  // with one that was not sent.
  EXPECT_EQ(gateway_->GetNumStateEntries(), 0u);
  ASSERT_EQ(Queue(10, 1, largest), 0);
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{10, 1, largest}})}));
}

TEST_F(ModuleGatewayTest, RefusesCodesNoRouteCanCarry) {
  msgkit_test::LogCapture log(msgkit::kLogError);
  // Routes are chosen through a 32-bit mask with one bit per code, so 31 is the highest code that
  // has a bit.
  EXPECT_EQ(Queue(32, 1, {1}), -1);
  EXPECT_EQ(Queue(255, 1, {1}), -1);
  EXPECT_EQ(log.lines.size(), 2u);
  EXPECT_FALSE(gateway_->HasPendingOutput());
  ASSERT_EQ(Queue(31, 1, {1}), 0);
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{31, 1, {1}}})}));
}

TEST_F(ModuleGatewayTest, SplitsCommandsOverPacketsOfTheMaximumSize) {
  msgkit::SetMaximumOutgoingMessageSize(64);
  // 14 bytes of start, then 10-byte records: five fit in 64, the sixth goes next.
  for (uint16_t id = 1; id <= 6; ++id) ASSERT_EQ(Queue(10, id, {1, 2, 3, 4, 5, 6}), 0);
  const std::vector<Bytes> packets = Flush();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].size(), 64u);
  EXPECT_EQ(packets[0], BuiltPacket(0, {{10, 1, {1, 2, 3, 4, 5, 6}},
                                        {10, 2, {1, 2, 3, 4, 5, 6}},
                                        {10, 3, {1, 2, 3, 4, 5, 6}},
                                        {10, 4, {1, 2, 3, 4, 5, 6}},
                                        {10, 5, {1, 2, 3, 4, 5, 6}}}));
  EXPECT_EQ(packets[1], BuiltPacket(1, {{10, 6, {1, 2, 3, 4, 5, 6}}}));
}

TEST_F(ModuleGatewayTest, MaximumOutgoingSizeIsHeldWithinItsRangeAndLogged) {
  struct Row {
    const char* name;
    uint32_t asked;
    uint32_t stored;
  };
  // Requests are held between 64 and 1,024 bytes: 10 becomes 64, 5000 becomes 1024 and 300 stays.
  // The log line reports the stored size, not the one asked for.
  const Row kRows[] = {{"BelowMinimum", 10, 64}, {"AboveMaximum", 5000, 1024}, {"InRange", 300, 300}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    msgkit_test::LogCapture log(msgkit::kLogInfo);
    msgkit::SetMaximumOutgoingMessageSize(row.asked);
    EXPECT_EQ(msgkit::GetMaximumOutgoingMessageSize(), row.stored);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Set maximum Tactora outgoing message size to " + std::to_string(row.stored) + " bytes.");
  }
}

TEST_F(ModuleGatewayTest, LargeCommandsShareNoSmallPacket) {
  msgkit::SetMaximumOutgoingMessageSize(64);
  const Bytes data(28, 7);  // 14 + 4 + 28 = 46; a second one would need 78
  ASSERT_EQ(Queue(10, 1, data), 0);
  ASSERT_EQ(Queue(10, 2, data), 0);
  const std::vector<Bytes> packets = Flush();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].size(), 46u);
  EXPECT_EQ(packets[1], BuiltPacket(1, {{10, 2, data}}));
}

TEST_F(ModuleGatewayTest, PacketClockIsTheWallTimeInUnitsOf64Microseconds) {
  const auto sixtyFours = [] {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    // Keeping 16 bits makes the count wrap after 65,536 steps of 64 microseconds, about 4.2
    // seconds.
    return uint16_t(micros / 64);
  };
  const uint16_t before = sixtyFours();
  ASSERT_EQ(Queue(3, 1, {1}), 0);
  // 14 bytes of packet start, 4 of record head and 1 of data.
  ASSERT_EQ(gateway_->WriteQueuedMessages(kNoLimit), 19);
  const uint16_t after = sixtyFours();
  const Bytes packet = stream_->ReadAvailable();
  ASSERT_EQ(packet.size(), 19u);
  const uint16_t clock = uint16_t(packet[10] | packet[11] << 8);
  // The 16-bit differences stay correct when the clock wraps during the test. With before 65530,
  // clock 2 and after 5 they are 8 and 11, while a plain comparison of the values would fail.
  EXPECT_LE(uint16_t(clock - before), uint16_t(after - before));
}

TEST_F(ModuleGatewayTest, TheSequenceWrapsAfter65535) {
  int16_t sequence = -2;  // 0xFFFE
  uint8_t out[msgkit::kModulePacketMaxBytes];
  uint32_t length = 0;
  // The counter is raised before it is written: 0xFFFE goes out as 0xFFFF, and the next call gives
  // 0. A counter at -1 therefore gives the first packet number 0.
  msgkit::WriteModulePacketStart(out, &sequence, &length);
  EXPECT_EQ(length, 14u);
  EXPECT_EQ(Bytes(out + 12, out + 14), (Bytes{0xFF, 0xFF}));
  msgkit::WriteModulePacketStart(out, &sequence, &length);
  EXPECT_EQ(Bytes(out + 12, out + 14), (Bytes{0x00, 0x00}));
  // The start is the 6-byte header followed by a record with code 18, control 1 and 4 data bytes,
  // which hold the clock and then the sequence. The payload length in bytes 4 and 5 is still 0 at
  // this point and depends on what is added later.
  EXPECT_EQ(WithoutClock(Bytes(out, out + 14)), (Bytes{0xEF, 0xBE, 0x01, 0x00, 0x00, 0x00, 0x12, 0x04, 0x01, 0x00, 0, 0, 0, 0}));
  // The code fills the top byte, the sub-index the next one and the control number the low 16
  // bits, so sorting by key groups values by code.
  EXPECT_EQ(msgkit::MakeModuleCommandKey(10, 0x1234, 2), 0x0A021234u);
}

TEST_F(ModuleGatewayTest, AskingTheMasterComesBeforeEveryBuild) {
  master_.hasOutput = true;
  EXPECT_TRUE(gateway_->HasPendingOutput());  // the logic may have commands to queue
  // The master is asked once but queues nothing, so the result is 0 bytes: TCP does not send a
  // packet start without commands.
  EXPECT_EQ(gateway_->WriteQueuedMessages(kNoLimit), 0);
  EXPECT_EQ(master_.prepares, 1);
}

TEST_F(ModuleGatewayTest, AWriteErrorFailsAndTheValuesCanBeResent) {
  ASSERT_EQ(Queue(3, 1, {1}), 0);
  stream_->Close();
  EXPECT_EQ(gateway_->WriteQueuedMessages(kNoLimit), -1);
  // The value counts as sent although the write failed, so a resend after reconnecting can find
  // it.
  EXPECT_EQ(gateway_->ResendCommands(msgkit::kAllModuleCommands, 0, false), 1u);
}

TEST_F(ModuleGatewayTest, DiscardingForgetsTheTablesButNotTheSequence) {
  ASSERT_EQ(Queue(3, 1, {1}), 0);
  ASSERT_EQ(Flush().size(), 1u);
  ASSERT_EQ(Queue(3, 2, {1}), 0);
  // The waiting command for control 2 is dropped along with the remembered value of control 1. The
  // sequence goes on, so the next packet carries number 1 and not 0.
  gateway_->DiscardQueuedOutput();
  EXPECT_EQ(gateway_->GetNumPendingCommands(), 0u);
  EXPECT_EQ(gateway_->GetNumStateEntries(), 0u);
  ASSERT_EQ(Queue(3, 1, {1}), 0);  // no longer a duplicate
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(1, {{3, 1, {1}}})}));
}

// ---------------------------------------------------------------------------------
// Routes

TEST_F(ModuleGatewayTest, WithoutAUDPGatewayEverythingGoesByTCP) {
  ASSERT_EQ(Queue(3, 1, {0x21}), 0);
  ASSERT_EQ(Queue(1, 1, {}), 0);
  // Code 3 belongs to the UDP codes when a UDP gateway exists. Without one it shares a TCP packet
  // with the keep-alive, in the order of queueing.
  EXPECT_FALSE(gateway_->IsUDPCommand(3));
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{3, 1, {0x21}}, {1, 1, {}}})}));
}

TEST_F(ModuleGatewayTest, UDPMaskCommandsGoByUDPAndTheRestByTCP) {
  Make(true);
  // The gateway registers itself while it is being built, before a command is queued.
  ASSERT_EQ(udp_.registered, gateway_.GetItem());
  const struct {
    uint8_t code;
    bool udp;
  } kRoutes[] = {{1, false}, {2, false}, {3, true}, {5, true}, {7, true}, {8, true}, {10, true},
                 {11, true}, {17, true}, {18, false}, {19, false}, {4, false}};
  for (const auto& route : kRoutes) EXPECT_EQ(gateway_->IsUDPCommand(route.code), route.udp) << int(route.code);
  ASSERT_EQ(Queue(3, 1, {0x21}), 0);
  // Queueing a UDP command does not send it; it asks the UDP gateway for a turn, and the packet is
  // built when that gateway calls back.
  EXPECT_EQ(udp_.requests, 1);
  ASSERT_EQ(Queue(1, 1, {}), 0);
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{1, 1, {}}})}));
  EXPECT_EQ(DrainUDP(), (std::vector<Bytes>{BuiltPacket(0, {{3, 1, {0x21}}})}));
}

TEST_F(ModuleGatewayTest, TCPAndUDPCountTheirOwnSequences) {
  Make(true);
  ASSERT_EQ(Queue(3, 1, {1}), 0);
  ASSERT_EQ(DrainUDP().size(), 1u);
  ASSERT_EQ(Queue(3, 1, {2}), 0);
  ASSERT_EQ(Queue(2, 1, {3}), 0);
  EXPECT_EQ(DrainUDP(), (std::vector<Bytes>{BuiltPacket(1, {{3, 1, {2}}})}));
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{2, 1, {3}}})}));
  // Both counters restart, so the next packet on either route carries number 0. The TCP packet
  // below also holds the upstream command with value 20, which the test did not queue itself.
  gateway_->ResetSequence();
  ASSERT_EQ(Queue(3, 1, {4}), 0);
  EXPECT_EQ(DrainUDP(), (std::vector<Bytes>{BuiltPacket(0, {{3, 1, {4}}})}));
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{19, 1, {20, 0, 0, 0}}})}));
}

TEST_F(ModuleGatewayTest, AClockRequestWithNothingPendingSendsTheStartAlone) {
  Make(true);
  const int before = udp_.requests;
  gateway_->RequestClockPacket();
  EXPECT_EQ(udp_.requests, before + 1);
  const std::vector<Bytes> packets = DrainUDP();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].size(), 14u);
  // The length is 8, a 4-byte record head plus clock and sequence. One request yields one packet:
  // the second build in DrainUDP returned 0.
  EXPECT_EQ(packets[0], (Bytes{0xEF, 0xBE, 0x01, 0x00, 0x08, 0x00, 0x12, 0x04, 0x01, 0x00, 0, 0, 0x00, 0x00}));
}

TEST_F(ModuleGatewayTest, UpstreamModeTellsTheModuleHowToReport) {
  Make(true);
  // A new gateway with a UDP route already has upstream UDP switched on. Switching it off sends
  // the value 0 and switching it on again sends 20.
  gateway_->SetUpstreamUDP(true);  // unchanged: nothing queued
  EXPECT_TRUE(Flush().empty());
  gateway_->SetUpstreamUDP(false);
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{19, 1, {0, 0, 0, 0}}})}));
  gateway_->SetUpstreamUDP(true);
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(1, {{19, 1, {20, 0, 0, 0}}})}));
  // The value travels as four bytes, low byte first, so 0x01020304 is sent as 4, 3, 2, 1.
  gateway_->SetUpstreamValue(0x01020304);
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(2, {{19, 1, {4, 3, 2, 1}}})}));
}

TEST_F(ModuleGatewayTest, SwitchingDownstreamResendsWhatWasSentOnItsNewRoute) {
  Make(true);
  ASSERT_EQ(Queue(3, 1, {0x21}), 0);
  ASSERT_EQ(Queue(11, 2, {0x10, 0x00}), 0);
  ASSERT_EQ(Queue(10, 3, {'x'}, 0, true), 0);  // never sent: not resent
  ASSERT_EQ(DrainUDP().size(), 1u);
  // The switch queues the sent values of codes 3 and 11 again, now for TCP, because what went out
  // by UDP may have been lost. The packet is number 0, the first on the TCP counter, and the
  // state-only value for code 10 stays out.
  gateway_->SetDownstreamUDP(false);
  EXPECT_TRUE(DrainUDP().empty());
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{3, 1, {0x21}}, {11, 2, {0x10, 0x00}}})}));
}

TEST_F(ModuleGatewayTest, ResendCountsOrRequeuesInCodeOrderAfterTheGivenTime) {
  Make(true);
  ASSERT_EQ(Queue(11, 2, {0x10, 0x00}), 0);
  ASSERT_EQ(Queue(3, 1, {0x21}), 0);
  ASSERT_EQ(Queue(2, 1, {0x01}), 0);  // TCP
  ASSERT_EQ(DrainUDP().size(), 1u);
  ASSERT_EQ(Flush().size(), 1u);
  const uint64_t afterSends = msgkit::CurrentRunTimeMicros();
  const uint32_t udpMask = gateway_->GetUDPCommandMask();
  // A value counts when its send time is strictly later than the given time. This time was taken
  // after both sends, so nothing qualifies.
  EXPECT_EQ(gateway_->ResendCommands(udpMask, afterSends, false), 0u);  // equal or earlier: not later
  // The mask selects codes 3 and 11; code 2 went by TCP and is left out.
  EXPECT_EQ(gateway_->ResendCommands(udpMask, 0, false), 2u);
  EXPECT_EQ(gateway_->GetNumPendingCommands(), 0u);  // counting queues nothing
  EXPECT_EQ(gateway_->ResendCommands(udpMask, 0, true), 2u);
  // Code 3 comes first although 11 was queued first: requeueing follows the codes, not the
  // original order.
  EXPECT_EQ(DrainUDP(), (std::vector<Bytes>{BuiltPacket(1, {{3, 1, {0x21}}, {11, 2, {0x10, 0x00}}})}));
  EXPECT_EQ(gateway_->ResendCommands(1u << 2, 0, true), 1u);
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(1, {{2, 1, {0x01}}})}));
}

TEST_F(ModuleGatewayTest, ChangingTheUDPMaskMovesCommandsToTCP) {
  Make(true);
  // The UDP gateway is still attached, but no code has its bit set any more, so the route is
  // decided by the mask at the time of queueing.
  gateway_->SetUDPCommandMask(0);
  ASSERT_EQ(Queue(3, 1, {0x21}), 0);
  EXPECT_EQ(Flush(), (std::vector<Bytes>{BuiltPacket(0, {{3, 1, {0x21}}})}));
  EXPECT_TRUE(DrainUDP().empty());
}

TEST_F(ModuleGatewayTest, TheGatewayLeavesItsUDPRouteWhenDestroyed) {
  Make(true);
  ASSERT_NE(udp_.registered, nullptr);
  // The stream was built on the gateway, so it goes first; releasing the reference after that
  // destroys the gateway, which must clear the raw pointer held by the UDP side.
  stream_.reset();
  gateway_.ReleaseItem();
  EXPECT_EQ(udp_.registered, nullptr);
}

}  // namespace
