// ZebTCPComIOGatewayTest.cpp — the hub's sysex gateway: what it hands to sessions and what it writes.
#include "zebtcpcomd/ZebTCPComIOGateway.h"

#include "msgkit/dataio/MemoryBufferDataIO.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/TypeCodes.h"
#include "zebtcpcomd/ZebTCPComSession.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using msgkit::DataIORef;
using msgkit::MemoryBufferDataIO;
using msgkit::MessageRef;
using msgkit::SysexLinkItem;
using msgkit::ZebTCPComIOGateway;
using Bytes = std::vector<uint8_t>;

struct SeenItem {
  int32_t mmt;
  uint32_t what;
  Bytes data;
  bool hasData;
  bool hasBuffer;
  bool hasSender;
};

// Keeps a copy of every item the gateway hands over (the item dies with the call).
class RecordingReceiver : public msgkit::AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef& message, void* userData) override {
    EXPECT_FALSE(message) << "items come without a Message";
    const SysexLinkItem* item = static_cast<const SysexLinkItem*>(userData);
    ASSERT_NE(item, nullptr);
    SeenItem seen{item->mmt, item->what, {}, item->data != nullptr, bool(item->buffer), item->ss != nullptr};
    if (item->data != nullptr) seen.data.assign(item->data, item->data + item->numBytes);
    items.push_back(seen);
  }
  std::vector<SeenItem> items;
};

// Feeds `wire` to a fresh gateway in one read.
std::vector<SeenItem> Parse(const Bytes& wire) {
  ZebTCPComIOGateway gateway;
  gateway.ReplaceDataIO(DataIORef(msgkit::NewObject<MemoryBufferDataIO>(wire.data(), uint32_t(wire.size()), nullptr, 0)));
  RecordingReceiver receiver;
  EXPECT_EQ(gateway.ReceiveMessages(receiver, 0xFFFFFFFF), int32_t(wire.size()));
  return receiver.items;
}

struct ParseCase {
  const char* name;
  Bytes wire;
  int32_t mmt;
  uint32_t what;
  Bytes data;
  bool hasData;
};

// Each row: a byte stream a peer sends, and the one item the session must get.
const ParseCase kParseCases[] = {
    {"LinkCommand", {0xF0, 0x1F, 0x7E, 0x30, 0x38, 0x0C, 0x6F, 0xF7}, 0, 1,
     {0x1F, 0x7E, 0x30, 0x38, 0x0C}, true},
    {"OtherClassPassesThrough", {0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x70, 0xF7}, 0, 0,
     {0x1F, 0x7E, 0x31, 0x3F, 0x03}, true},
    {"ClassThirtyTooShortForACommand", {0xF0, 0x1F, 0x7E, 0x30, 0x38, 0x7B, 0xF7}, 0, 0,
     {0x1F, 0x7E, 0x30, 0x38}, true},
    // Device bit 0x40 marks a sysex sent without a checksum, which the frame does not test either.
    {"UncheckedDeviceMarkSkipsTheTest", {0xF0, 0x1F, 0x7E, 0x30, 0x7F, 0x14, 0x00, 0xF7}, 0, 1,
     {0x1F, 0x7E, 0x30, 0x7F, 0x14}, true},
    {"FullFrameGivesPackedTimeCode", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7}, 1, 4,
     {0x21, 0x02, 0x03, 0x04}, true},
    {"QuarterFrameCarriesItsByteInTheWord", {0xF1, 0x76}, 2, 0x80000076u, {}, false},
    {"ForeignSysexWithoutChecksum", {0xF0, 0x43, 0x10, 0x4C, 0xF7}, 4, 0, {0x43, 0x10, 0x4C}, true},
};

TEST(ZebTCPComIOGatewayTest, DeliversEachSysexKindAsALinkItem) {
  for (const ParseCase& row : kParseCases) {
    SCOPED_TRACE(row.name);
    const std::vector<SeenItem> items = Parse(row.wire);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].mmt, row.mmt);
    EXPECT_EQ(items[0].what, row.what);
    EXPECT_EQ(items[0].hasData, row.hasData);
    EXPECT_EQ(items[0].data, row.data);
    EXPECT_FALSE(items[0].hasBuffer);
    EXPECT_FALSE(items[0].hasSender);
  }
}

// What the hub relays goes out re-framed with a fresh checksum, so a corrupt sysex must
// be stopped here: it is dropped, logged and counted, and the sysexes around it still go.
TEST(ZebTCPComIOGatewayTest, DropsAndCountsSysexWithAWrongChecksum) {
  const struct {
    const char* name;
    Bytes wire;
  } kCorrupt[] = {
      // 0x4B where 1F+7E+30+38+0C = 0x111 asks for 0x6F.
      {"LinkCommand", {0xF0, 0x1F, 0x7E, 0x30, 0x38, 0x0C, 0x4B, 0xF7}},
      // A report whose value byte was hit on the way: 0x6A was right for the value 0x02.
      {"ValueReport", {0xF0, 0x1F, 0x7E, 0x31, 0x3E, 0x38, 0x50, 0x03, 0x6A, 0xF7}},
  };
  const Bytes good = {0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x70, 0xF7};
  for (const auto& row : kCorrupt) {
    SCOPED_TRACE(row.name);
    Bytes wire = good;
    wire.insert(wire.end(), row.wire.begin(), row.wire.end());
    wire.insert(wire.end(), good.begin(), good.end());
    ZebTCPComIOGateway gateway;
    gateway.ReplaceDataIO(
        DataIORef(msgkit::NewObject<MemoryBufferDataIO>(wire.data(), uint32_t(wire.size()), nullptr, 0)));
    RecordingReceiver receiver;
    msgkit_test::LogCapture log(msgkit::kLogError);
    EXPECT_EQ(gateway.ReceiveMessages(receiver, 0xFFFFFFFF), int32_t(wire.size()));
    ASSERT_EQ(receiver.items.size(), 2u) << "only the two good ones";
    EXPECT_EQ(receiver.items[0].data, (Bytes{0x1F, 0x7E, 0x31, 0x3F, 0x03}));
    EXPECT_EQ(receiver.items[1].data, (Bytes{0x1F, 0x7E, 0x31, 0x3F, 0x03}));
    EXPECT_EQ(gateway.GetNumBadChecksums(), 1u);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0].rfind("Sysex checksum error!", 0), 0u);
  }
}

TEST(ZebTCPComIOGatewayTest, DeliversSeveralSysexesOfOneReadInOrder) {
  const std::vector<SeenItem> items =
      Parse({0xF1, 0x04, 0xF0, 0x1F, 0x7E, 0x30, 0x3F, 0x0C, 0x68, 0xF7, 0xF1, 0x10});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].what, 0x80000004u);
  EXPECT_EQ(items[1].what, 1u);
  EXPECT_EQ(items[2].what, 0x80000010u);
}

// Writes what the gateway queued for `message` and returns the wire bytes.
Bytes Write(ZebTCPComIOGateway& gateway, const MessageRef& message) {
  std::vector<uint8_t> out(256, 0);
  MemoryBufferDataIO* sink = msgkit::NewObject<MemoryBufferDataIO>(nullptr, 0, out.data(), uint32_t(out.size()));
  gateway.ReplaceDataIO(DataIORef(sink));
  EXPECT_EQ(gateway.QueueMessage(message), 0);
  const int32_t wrote = gateway.WriteQueuedMessages(0xFFFFFFFF);
  EXPECT_GE(wrote, 0);
  out.resize(wrote < 0 ? 0 : size_t(wrote));
  return out;
}

TEST(ZebTCPComIOGatewayTest, SendsEachSysexItemAsOneChecksummedFrame) {
  MessageRef message = msgkit::ObtainMessageFromPool(2);
  ASSERT_TRUE(message);
  const uint8_t first[] = {0x1F, 0x7E, 0x30, 0x3F, 0x0D};
  const uint8_t second[] = {0x1F, 0x7E, 0x30, 0x3E, 0x00, 0x00, 0x03};
  ASSERT_EQ(message->AppendTypedData("sysex", first, sizeof(first), msgkit::kRawTypeCode), 0);
  ASSERT_EQ(message->AppendTypedData("sysex", second, sizeof(second), msgkit::kRawTypeCode), 0);
  ZebTCPComIOGateway gateway;
  // Checksums by hand: 0x1F+0x7E+0x30+0x3F+0x0D = 0x119 -> 0x67; 0x1F+0x7E+0x30+0x3E+0x03 = 0x10E -> 0x72.
  const Bytes expected = {0xF0, 0x1F, 0x7E, 0x30, 0x3F, 0x0D, 0x67, 0xF7,
                          0xF0, 0x1F, 0x7E, 0x30, 0x3E, 0x00, 0x00, 0x03, 0x72, 0xF7};
  EXPECT_EQ(Write(gateway, message), expected);
  EXPECT_EQ(gateway.GetQueuedSysexBytes(), 0u);
}

TEST(ZebTCPComIOGatewayTest, MessageWithoutSysexSendsNothing) {
  ZebTCPComIOGateway gateway;
  MessageRef message = msgkit::ObtainMessageFromPool(0);
  ASSERT_TRUE(message);
  ASSERT_EQ(message->AppendInt32("sysex", 5), 0);  // not raw bytes: nothing to frame
  EXPECT_TRUE(Write(gateway, message).empty());
  EXPECT_EQ(gateway.MessageToSysexes(message), 0);
  EXPECT_EQ(gateway.MessageToSysexes(MessageRef()), -1);
}

TEST(ZebTCPComIOGatewayTest, CountsQueuedBytesUntilWritten) {
  ZebTCPComIOGateway gateway;
  const msgkit::SysexBufferRef buffer = msgkit::NewSysexBuffer(5, msgkit::kSysexKindChecksummed);
  ASSERT_TRUE(buffer);
  buffer->FinishFraming();
  ASSERT_EQ(gateway.QueueSysex(buffer, true), 0);
  ASSERT_EQ(gateway.QueueSysex(buffer, false), 0);
  EXPECT_EQ(gateway.GetQueuedSysexBytes(), 16u);
  gateway.DiscardAllQueuedOutput();
  EXPECT_EQ(gateway.GetQueuedSysexBytes(), 0u);
  EXPECT_FALSE(gateway.HasPendingOutput());
}

}  // namespace
