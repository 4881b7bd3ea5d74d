// TKControlIOGatewayTest.cpp — the hub link's sysex gateway: 'ssyx' values out as framed sysexes, checksummed console sysexes in.
#include "tkd/TKControlIOGateway.h"

#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

using ControlBytes = std::vector<uint8_t>;

class TKControlIOGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(msgkit::CreateConnectedSocketPair(&near_, &far_, false), 0);
    gateway_->ReplaceDataIO(msgkit::DataIORef(new msgkit::TCPSocketDataIO(near_, false)));
  }
  void TearDown() override {
    gateway_.ReleaseItem();  // closes `near_`
    close(far_);
  }
  ControlBytes WriteAll() {
    for (int i = 0; i < 100 && gateway_->HasPendingOutput(); ++i) EXPECT_GE(gateway_->WriteQueuedMessages(65536), 0);
    ControlBytes out(4096);
    const ssize_t n = read(far_, out.data(), out.size());
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
  }

  int32_t near_ = -1;
  int32_t far_ = -1;
  msgkit::Ref<msgkit::TKControlIOGateway> gateway_{new msgkit::TKControlIOGateway};
};

TEST_F(TKControlIOGatewayTest, EachSysxValueBecomesOneFramedSysexInValueOrder) {
  msgkit::MessageRef message = msgkit::ObtainMessageFromPool(msgkit::kTKSysexWhat);
  const ControlBytes values[] = {{0x1F, 0x7E, 0x32, 0x01},
                                 {0x1F, 0x7E, 0x32, 0x02, 0x05},
                                 {0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0C, 0x00, 0x00}};
  for (const ControlBytes& value : values) {
    ASSERT_EQ(message->AppendTypedData(msgkit::kTKSysexField, value.data(), uint32_t(value.size()), msgkit::kRawTypeCode), 0);
  }
  ASSERT_EQ(gateway_->QueueMessage(message), 0);
  // Checksums worked out by hand: (-sum of the payload) & 0x7F.
  const ControlBytes expected = {0xF0, 0x1F, 0x7E, 0x32, 0x01, 0x30, 0xF7,
                                 0xF0, 0x1F, 0x7E, 0x32, 0x02, 0x05, 0x2A, 0xF7,
                                 0xF0, 0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0C, 0x00, 0x00, 0x68, 0xF7};
  EXPECT_EQ(WriteAll(), expected);
}

TEST_F(TKControlIOGatewayTest, OtherMessagesProduceNoBytes) {
  msgkit::MessageRef message = msgkit::ObtainMessageFromPool(msgkit::MakeTypeCode("!Pc?"));
  const uint8_t value[] = {0x1F, 0x7E, 0x32};
  ASSERT_EQ(message->AppendTypedData(msgkit::kTKSysexField, value, 3, msgkit::kRawTypeCode), 0);
  ASSERT_EQ(gateway_->QueueMessage(message), 0);
  const ControlBytes none;
  EXPECT_EQ(WriteAll(), none);
}

TEST_F(TKControlIOGatewayTest, OnlyChecksummedSysexesReachTheReceiver) {
  const ControlBytes stream = {
      0xF0, 0x1F, 0x7E, 0x32, 0x01, 0x30, 0xF7,              // console sysex, good checksum
      0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x01, 0x02, 0x03, 0x04, 0xF7,  // time code full frame
      0xF1, 0x25,                                            // quarter frame
      0xF0, 0x1F, 0x7E, 0x32, 0x02, 0x05, 0x2A, 0xF7};       // console sysex, good checksum
  ASSERT_EQ(write(far_, stream.data(), stream.size()), ssize_t(stream.size()));
  msgkit::test::CollectingReceiver receiver;
  for (int i = 0; i < 10 && receiver.messages.size() < 2; ++i) ASSERT_GE(gateway_->ReceiveMessages(receiver, 65536), 0);
  ASSERT_EQ(receiver.messages.size(), 2u);
  const ControlBytes firsts[] = {{0x1F, 0x7E, 0x32, 0x01}, {0x1F, 0x7E, 0x32, 0x02, 0x05}};
  for (size_t i = 0; i < 2; ++i) {
    const void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(receiver.messages[i]->what, msgkit::kTKSysexWhat);
    ASSERT_EQ(receiver.messages[i]->LocateItemData(msgkit::kTKSysexField, msgkit::kRawTypeCode, 0, data, &size), 0);
    EXPECT_EQ(ControlBytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size), firsts[i]);
  }
}

}  // namespace
