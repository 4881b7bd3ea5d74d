// LemurPacketDecodeTest.cpp — what a real OSC decoder (liblo's oscdump) reads in the Lemur ping and upload packets.
#include "cued/LemurRebootDetectSession.h"
#include "cued/SendSupportFileSession.h"

#include "msgkit/util/ByteBuffer.h"
#include "support/OscDump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit::test {
namespace {

TEST(LemurPacketDecodeTest, OscDumpReadsThePingAndTheUploadMessage) {
  msgkit_test::OscDump dump;
  ASSERT_TRUE(dump.SendUntilPrinted("/ready")) << dump.text;
  // The ping: "/lemur", padded, no type tags.
  dump.Send({'/', 'l', 'e', 'm', 'u', 'r', 0, 0});
  // The upload: after its 4-byte length, one OSC message "/jzml" with a blob.
  const ByteBufferRef packet = BuildLemurProjectPacket(String("(no project sent)"), nullptr, 0, 0);
  ASSERT_TRUE(packet);
  ASSERT_EQ(packet->GetNumBytes(), 96u);
  const uint8_t* bytes = packet->GetBuffer();
  const std::vector<uint8_t> head = {0x00, 0x00, 0x00, 0x5C, 0x2F, 0x6A, 0x7A, 0x6D, 0x6C, 0x00,
                                     0x00, 0x00, 0x2C, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4C};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + head.size()), head);
  dump.Send(std::vector<uint8_t>(bytes + 4, bytes + packet->GetNumBytes()));
  ASSERT_TRUE(dump.SendUntilPrinted("/done")) << dump.text;
  EXPECT_NE(dump.text.find("/lemur"), std::string::npos) << dump.text;
  EXPECT_NE(dump.text.find("/jzml b"), std::string::npos) << dump.text;
}

}  // namespace
}  // namespace msgkit::test
