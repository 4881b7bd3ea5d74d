// TKUDPBroadcastSessionTest.cpp — metering datagrams on loopback: sender filter, decode calls and the socket object's hold.
#include "support/TKUDPBroadcastSession.h"

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "support/UDPTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

using msgkit_test::Bytes;
using msgkit_test::LoopbackAddress;
using msgkit_test::UDPPeer;

/// Keeps every packet it is handed; counts the decode calls (empty references).
class RecordingSink : public msgkit::IMeteringPacketSink {
 public:
  void HandleMeteringPacket(const msgkit::ByteBufferRef& packet) override {
    if (!packet) {
      ++decodes;
      return;
    }
    packets.emplace_back(packet->GetBuffer(), packet->GetBuffer() + packet->GetNumBytes());
    kept.push_back(packet);
  }
  std::vector<Bytes> packets;
  std::vector<msgkit::ByteBufferRef> kept;
  int decodes = 0;
};

/// A metering session for a loopback sender whose metering port is free here.
struct MeteringFixture : public ::testing::Test {
  void SetUp() override {
    // 127.0.x.y with x.y above 1, so that 127.0.0.1 is always "another sender". The
    // metering socket shares its port (address reuse), so a port is taken only when a
    // plain bind proves nobody holds it; starting at a per-process offset keeps test
    // programs running side by side apart.
    const uint32_t offset = static_cast<uint32_t>(getpid()) % 1000;
    for (uint32_t i = 0; i < 1022; ++i) {
      const uint32_t low = 2 + (offset + i) % 1022;
      if (!UDPPeer(0, msgkit::GetMeteringUDPPort(LoopbackAddress(low))).IsOpen()) continue;
      socket = msgkit::CreateMeteringSession(&sink, LoopbackAddress(low), session, object);
      if (socket >= 0) {
        sender = LoopbackAddress(low);
        return;
      }
    }
    GTEST_SKIP() << "no free metering port on this machine";
  }
  // Wires the session to its socket as a server would.
  void WireDirectly() {
    msgkit::AbstractMessageIOGatewayRef gateway(session->CreateDefaultGateway());
    gateway->ReplaceDataIO(msgkit::DataIORef(session->CreateDefaultDataIO(socket)));
    session->InstallGateway(gateway);
  }
  int32_t Read() {
    EXPECT_TRUE(msgkit_test::WaitReadable(session->SocketDescriptor()));
    return session->ReadFromGateway(*session, msgkit::AbstractMessageIOGateway::kNoByteLimit);
  }

  RecordingSink sink;
  msgkit::TKUDPBroadcastSessionRef session;
  msgkit::TKMeteringSocketObjectRef object;
  int32_t socket = -1;
  uint32_t sender = 0;
};

TEST(TKUDPBroadcastSessionPortTest, MeteringPortFollowsTheLowTenBitsOfTheSender) {
  EXPECT_EQ(msgkit::GetMeteringUDPPort(msgkit::ParseDottedIPAddress("10.1.2.3")), 24000 + 515);
  EXPECT_EQ(msgkit::GetMeteringUDPPort(msgkit::ParseDottedIPAddress("192.168.3.255")), 24000 + 1023);
}

TEST_F(MeteringFixture, HandsOnlyTheExpectedSendersPacketsToTheSink) {
  WireDirectly();
  UDPPeer meterServer(sender);
  UDPPeer other(LoopbackAddress(1));
  ASSERT_TRUE(meterServer.IsOpen() && other.IsOpen());
  const uint16_t port = msgkit::GetMeteringUDPPort(sender);
  ASSERT_TRUE(other.SendTo(port, {'M', 'T', 0, 0, 9}));
  ASSERT_TRUE(meterServer.SendTo(port, {'M', 'T', 0, 0, 1}));
  ASSERT_TRUE(meterServer.SendTo(port, {'M', 'T', 0, 0, 2, 3}));
  int32_t taken = 0;
  while (sink.packets.size() < 2) {
    const int32_t got = Read();
    ASSERT_GT(got, 0);
    taken += got;
  }
  EXPECT_EQ(sink.packets, (std::vector<Bytes>{{'M', 'T', 0, 0, 1}, {'M', 'T', 0, 0, 2, 3}}));
  EXPECT_GE(taken, 11);
  EXPECT_GE(sink.decodes, 1);  // once per read pass that handed something over
  EXPECT_LE(sink.decodes, 2);
}

TEST_F(MeteringFixture, APassWithoutExpectedPacketsAsksForNoDecode) {
  WireDirectly();
  UDPPeer other(LoopbackAddress(1));
  ASSERT_TRUE(other.SendTo(msgkit::GetMeteringUDPPort(sender), {'M', 'T'}));
  EXPECT_GT(Read(), 0);
  EXPECT_TRUE(sink.packets.empty());
  EXPECT_EQ(sink.decodes, 0);
  EXPECT_EQ(session->ReadFromGateway(*session, 0), 0);
  EXPECT_FALSE(session->HasPendingOutput());
}

TEST_F(MeteringFixture, KeptPacketsOutliveTheSession) {
  WireDirectly();
  UDPPeer meterServer(sender);
  ASSERT_TRUE(meterServer.SendTo(msgkit::GetMeteringUDPPort(sender), {'M', 'T', 7}));
  while (sink.packets.empty()) ASSERT_GT(Read(), 0);
  object.ReleaseItem();
  session.ReleaseItem();
  ASSERT_EQ(sink.kept.size(), 1u);
  EXPECT_EQ(sink.kept[0]->GetNumBytes(), 3u);
  sink.kept.clear();  // returns to the process-wide pool, not to a dead one
}

TEST_F(MeteringFixture, DroppingTheSocketObjectStopsTheFeedAndEndsTheSession) {
  msgkit::ReflectServer server;
  msgkit::test::LoopThread loop(server);
  ASSERT_EQ(server.AddSessionWithSocket(session, socket), 0);
  loop.Start();
  ASSERT_TRUE(loop.RunOnLoop([&] { EXPECT_NE(session->FindNodeByPath("udpbroad"), nullptr); }));
  UDPPeer meterServer(sender);
  ASSERT_TRUE(meterServer.SendTo(msgkit::GetMeteringUDPPort(sender), {'M', 'T', 1}));
  ASSERT_TRUE(loop.WaitOnLoop([&] { return sink.packets.size() == 1; }));
  ASSERT_TRUE(loop.RunOnLoop([&] { object.ReleaseItem(); }));
  EXPECT_EQ(session->GetMeteringSink(), nullptr);
  ASSERT_TRUE(loop.WaitOnLoop([&] { return !session->IsAttachedToServer(); }));
  EXPECT_EQ(loop.Stop(), 0);
  server.Cleanup();
}

TEST(TKUDPBroadcastSessionCreateTest, ATakenPortYieldsNothing) {
  // Held without address reuse, the port cannot be shared.
  for (uint32_t low = 2; low < 1024; ++low) {
    UDPPeer holder(0, msgkit::GetMeteringUDPPort(LoopbackAddress(low)));
    if (!holder.IsOpen()) continue;
    RecordingSink sink;
    msgkit::TKUDPBroadcastSessionRef session;
    msgkit::TKMeteringSocketObjectRef object;
    EXPECT_EQ(msgkit::CreateMeteringSession(&sink, LoopbackAddress(low), session, object), -1);
    EXPECT_FALSE(session);
    EXPECT_FALSE(object);
    return;
  }
  GTEST_SKIP() << "no free metering port on this machine";
}

}  // namespace
