// OSCTCPSessionTest.cpp — OSC over a stream beside a frame session: framing both ways, bad lengths, coalesced values.
#include "ravozo/OSCSessionTestSupport.h"

#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleAddressSet.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using TCPBytes = osc_session_test::Bytes;
using osc_session_test::Packet;

// The pong of "/ping ,s abc", framed: length 16, then the packet.
const TCPBytes kFramedPong{0x00, 0x00, 0x00, 0x10, 0x2F, 0x70, 0x6F, 0x6E, 0x67, 0x00, 0x00, 0x00,
                           0x2C, 0x73, 0x00, 0x00, 0x61, 0x62, 0x63, 0x00};

TCPBytes Framed(const TCPBytes& packet) {
  const uint32_t n = uint32_t(packet.size());
  TCPBytes out{uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  out.insert(out.end(), packet.begin(), packet.end());
  return out;
}

class OSCTCPSessionTest : public osc_session_test::OSCSessionTest {
 protected:
  void StartTCP(int sendBufferBytes = 0) {
    ASSERT_NO_FATAL_FAILURE(Start());
    int fds[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    if (sendBufferBytes > 0) {
      ASSERT_EQ(setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof(sendBufferBytes)), 0);
      ASSERT_EQ(setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &sendBufferBytes, sizeof(sendBufferBytes)), 0);
    }
    (void)fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    client_ = fds[1];
    tcp_ = msgkit::NewObject<msgkit::OSCTCPSession>();
    ASSERT_NE(tcp_, nullptr);
    tcpRef_.SetItem(tcp_);
    ASSERT_EQ(server_.AddSessionWithSocket(tcpRef_, fds[0]), 0);
    ASSERT_TRUE(tcp_->IsAttachedToServer());
  }
  void TearDown() override {
    tcp_ = nullptr;
    tcpRef_ = msgkit::AbstractReflectSessionRef();
    if (client_ >= 0) close(client_);
    OSCSessionTest::TearDown();
  }
  std::vector<msgkit::OSCSession*> Sessions() override { return {tcp_}; }

  void Write(const TCPBytes& bytes) {
    ASSERT_EQ(send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    PumpOSC();
  }
  // Everything the session has written, pumping while the client reads.
  TCPBytes ReadAll() {
    TCPBytes out;
    for (int round = 0; round < 10000; ++round) {
      PumpOSC();
      uint8_t buffer[65536];
      const ssize_t got = recv(client_, buffer, sizeof(buffer), 0);
      if (got <= 0 && !tcp_->HasPendingOutput()) break;
      if (got > 0) out.insert(out.end(), buffer, buffer + got);
    }
    return out;
  }
  // Splits a stream into its packets; a short tail fails the test.
  static std::vector<TCPBytes> Unframe(const TCPBytes& stream) {
    std::vector<TCPBytes> packets;
    size_t at = 0;
    while (at + 4 <= stream.size()) {
      const size_t n = (size_t(stream[at]) << 24) | (size_t(stream[at + 1]) << 16) | (size_t(stream[at + 2]) << 8) |
                       stream[at + 3];
      if (at + 4 + n > stream.size()) break;
      packets.emplace_back(stream.begin() + long(at + 4), stream.begin() + long(at + 4 + n));
      at += 4 + n;
    }
    EXPECT_EQ(at, stream.size());
    return packets;
  }

  msgkit::OSCTCPSession* tcp_ = nullptr;  // tcpRef_'s object
  msgkit::AbstractReflectSessionRef tcpRef_;
  int client_ = -1;
};

TEST_F(OSCTCPSessionTest, FramesArriveWholeSplitOrJoinedAndRepliesGoOutFramed) {
  const TCPBytes ping = Framed(Packet("/ping").S("abc").Build());
  TCPBytes joined = ping;
  joined.insert(joined.end(), ping.begin(), ping.end());
  const struct {
    const char* name;
    std::vector<TCPBytes> writes;
    TCPBytes expected;
  } kCases[] = {
      {"whole", {ping}, kFramedPong},
      {"prefix byte by byte, body in pieces",
       {{ping[0]}, {ping[1]}, {ping[2]}, {ping[3]}, TCPBytes(ping.begin() + 4, ping.begin() + 9),
        TCPBytes(ping.begin() + 9, ping.end())},
       kFramedPong},
      {"two frames in one write", {joined}, [] {
         TCPBytes two = kFramedPong;
         two.insert(two.end(), kFramedPong.begin(), kFramedPong.end());
         return two;
       }()},
  };
  ASSERT_NO_FATAL_FAILURE(StartTCP());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const TCPBytes& w : c.writes) ASSERT_NO_FATAL_FAILURE(Write(w));
    EXPECT_EQ(ReadAll(), c.expected);
  }
}

TEST_F(OSCTCPSessionTest, ALengthOutsideOneTo2048EndsTheSession) {
  const struct {
    TCPBytes prefix;
    const char* line;
  } kCases[] = {
      {{0x00, 0x00, 0x08, 0x01}, "OSC/TCP:  Input packet size is too large (2049 > 2048), aborting session"},
      {{0x00, 0x00, 0x00, 0x00}, "OSC/TCP:  Input packet size inconsistency!  0 vs 0"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "OSC/TCP:  Input packet size is too large (4294967295 > 2048), aborting session"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    ASSERT_NO_FATAL_FAILURE(StartTCP());
    ASSERT_NO_FATAL_FAILURE(Write(c.prefix));
    EXPECT_LT(lastRead_, 0);
    EXPECT_EQ(levels_.Count(c.line), 1);
    TearDown();
    levels_.lines.clear();
  }
}

TEST_F(OSCTCPSessionTest, APacketOf2048BytesIsTaken) {
  ASSERT_NO_FATAL_FAILURE(StartTCP());
  // "/log" ",s" and a text that pads the packet to exactly 2,048 bytes.
  const std::string text(2048 - 8 - 4 - 1, 'x');
  const TCPBytes packet = Packet("/log").S(text).Build();
  ASSERT_EQ(packet.size(), 2048u);
  ASSERT_NO_FATAL_FAILURE(Write(Framed(packet)));
  EXPECT_GE(lastRead_, 0);
  EXPECT_EQ(levels_.Count(text), 1);
}

TEST_F(OSCTCPSessionTest, ChangesDuringALongWriteArriveAsOneNewestValue) {
  ASSERT_NO_FATAL_FAILURE(StartTCP(4096));
  ASSERT_NO_FATAL_FAILURE(Write(Framed(Packet("/subscribe").A(osc_session_test::LevelBlob(5)).Build())));
  // Twenty large pongs fill the stream while the values change twenty times.
  TCPBytes bigPing = Packet("/ping").Build();
  bigPing.resize(2000, 0);
  for (int i = 0; i < 20; ++i) {
    const TCPBytes framed = Framed(bigPing);
    ASSERT_EQ(send(client_, framed.data(), framed.size(), MSG_NOSIGNAL), ssize_t(framed.size()));
    PumpOSC();
  }
  ASSERT_TRUE(tcp_->HasPendingOutput());
  const msgkit::SingleAddressSet address(
      msgkit::ControlPointAddress(msgkit::component::kInput, msgkit::component::kLevel, 5));
  for (int i = 1; i <= 20; ++i) {
    const msgkit::ListValueSet values{msgkit::ControlPointValue(int32_t(i))};
    ASSERT_EQ(session_->GetLocalGateway().SetControlPointValues(address, values, nullptr, 0), 0);
  }
  EXPECT_EQ(tcp_->GetNumPendingValues(), 1u);
  const std::vector<TCPBytes> packets = Unframe(ReadAll());
  ASSERT_EQ(packets.size(), 21u);  // every pong whole, then one "/got"
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(osc_session_test::StringAt(packets[i], 0), "/pong");
  const TCPBytes& got = packets.back();
  EXPECT_EQ(osc_session_test::StringAt(got, 0), "/got");
  EXPECT_EQ(osc_session_test::StringAt(got, 8), ",sbi");
  EXPECT_EQ(TCPBytes(got.end() - 4, got.end()), (TCPBytes{0, 0, 0, 20}));
}

// A client that sends but never reads, beside a bystander on its own connection.
class OSCTCPOutputCapTest : public OSCTCPSessionTest {
 protected:
  void StartBoth() {
    ASSERT_NO_FATAL_FAILURE(StartTCP(4096));
    int fds[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    (void)fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    bystanderClient_ = fds[1];
    bystander_ = msgkit::NewObject<msgkit::OSCTCPSession>();
    ASSERT_NE(bystander_, nullptr);
    bystanderRef_.SetItem(bystander_);
    ASSERT_EQ(server_.AddSessionWithSocket(bystanderRef_, fds[0]), 0);
  }
  void TearDown() override {
    bystander_ = nullptr;
    bystanderRef_ = msgkit::AbstractReflectSessionRef();
    if (bystanderClient_ >= 0) close(bystanderClient_);
    OSCTCPSessionTest::TearDown();
  }
  // The bystander first: pumping stops at a session that failed.
  std::vector<msgkit::OSCSession*> Sessions() override { return {bystander_, tcp_}; }

  msgkit::OSCTCPSession* bystander_ = nullptr;  // bystanderRef_'s object
  msgkit::AbstractReflectSessionRef bystanderRef_;
  int bystanderClient_ = -1;
};

TEST_F(OSCTCPOutputCapTest, AClientThatStopsReadingIsDroppedPast32MiBAndOthersAreStillServed) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  const char* const kDropped = "bytes of output waiting (limit 33554432), aborting session";
  // Pings of 2,000 bytes: each queues a pong of 2,004 bytes with its length.
  TCPBytes bigPing = Packet("/ping").Build();
  bigPing.resize(2000, 0);
  const TCPBytes framed = Framed(bigPing);
  TCPBytes burst;
  for (int i = 0; i < 32; ++i) burst.insert(burst.end(), framed.begin(), framed.end());
  const uint64_t cap = msgkit::OSCTCPSession::kDefaultMaxQueuedPacketBytes;
  const uint64_t pongsUnderCap = cap / 2004;
  uint64_t pings = 0;
  while (levels_.Count(kDropped) == 0 && pings < 2 * pongsUnderCap) {
    ASSERT_EQ(send(client_, burst.data(), burst.size(), MSG_NOSIGNAL), ssize_t(burst.size()));
    pings += 32;
    PumpOSC();
  }
  EXPECT_EQ(levels_.Count(kDropped), 1);
  EXPECT_GT(pings, pongsUnderCap);  // not dropped before its output really passed the cap

  // The bystander's ping is still answered.
  const TCPBytes ping = Framed(Packet("/ping").S("abc").Build());
  ASSERT_EQ(send(bystanderClient_, ping.data(), ping.size(), MSG_NOSIGNAL), ssize_t(ping.size()));
  TCPBytes answer;
  for (int round = 0; round < 100 && answer.size() < kFramedPong.size(); ++round) {
    PumpOSC();
    uint8_t buffer[256];
    const ssize_t got = recv(bystanderClient_, buffer, sizeof(buffer), 0);
    if (got > 0) answer.insert(answer.end(), buffer, buffer + got);
  }
  EXPECT_EQ(answer, kFramedPong);
}

}  // namespace
