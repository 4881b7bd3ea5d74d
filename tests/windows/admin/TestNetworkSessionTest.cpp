// TestNetworkSessionTest.cpp — reply accounting, rates and a whole test against a scripted UDP responder.
#include "windows/admin/TestNetworkSession.h"

#include "msgkit/message/Message.h"
#include "msgkit/reflector/MessageTransceiverThread.h"
#include "msgkit/reflector/TransceiverConstants.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

enum : uint32_t { kNetLost = 4, kNetCorrupted = 5, kNetReordered = 6 };

std::vector<uint8_t> NetTestPong(const TestNetworkSession& session, uint32_t sequence) {
  std::vector<uint8_t> pong(session.GetPacketBuffer(), session.GetPacketBuffer() + session.GetPacketSize());
  std::memcpy(pong.data(), "/pong", 5);
  pong[16] = static_cast<uint8_t>(sequence >> 24);
  pong[17] = static_cast<uint8_t>(sequence >> 16);
  pong[18] = static_cast<uint8_t>(sequence >> 8);
  pong[19] = static_cast<uint8_t>(sequence);
  return pong;
}

struct NetOrderCase {
  const char* name;
  std::vector<uint32_t> sequences;
  uint64_t good, lost, reordered;
};

TEST(TestNetworkSessionTest, CountsGapsAsLostAndTakesLateRepliesBackFromLost) {
  const NetOrderCase cases[] = {
      {"in order", {1, 2, 3}, 3, 0, 0},
      {"late reply fills its gap", {1, 2, 4, 3, 5}, 5, 0, 1},
      {"gap never filled", {1, 2, 5}, 3, 2, 0},
      {"two late replies", {3, 1, 2, 4}, 4, 0, 2},
      {"repeat without a gap", {1, 2, 2}, 3, 0, 1},
      {"late reply after the mark moved on", {1, 4, 5, 2}, 4, 1, 1},
  };
  for (const NetOrderCase& c : cases) {
    TestNetworkSession session(0x7F000001, 14005, 992, 100);
    for (uint32_t s : c.sequences) {
      const std::vector<uint8_t> pong = NetTestPong(session, s);
      session.TakeReply(pong.data(), static_cast<uint32_t>(pong.size()));
    }
    const auto& v = session.GetCurrentInterval().values;
    EXPECT_EQ(v[3], c.good) << c.name;
    EXPECT_EQ(v[kNetLost], c.lost) << c.name;
    EXPECT_EQ(v[kNetReordered], c.reordered) << c.name;
    EXPECT_EQ(v[kNetCorrupted], 0u) << c.name;
  }
}

TEST(TestNetworkSessionTest, CountsDamagedRepliesAsCorrupted) {
  struct Case {
    const char* name;
    uint32_t offset;  // byte changed; the length is cut by `cut`
    uint32_t cut;
    bool touchesSequence;
  };
  const Case cases[] = {
      {"one filler byte off", 500, 0, true},
      {"last filler byte off", 991, 0, true},
      {"one byte short", 0, 1, false},
      {"address not /pong", 1, 0, false},
      {"type tag not a blob", 9, 0, false},
      {"blob size wrong", 15, 0, false},
  };
  for (const Case& c : cases) {
    TestNetworkSession session(0x7F000001, 14005, 992, 100);
    std::vector<uint8_t> pong = NetTestPong(session, 3);
    if (c.cut == 0) pong[c.offset] ^= 0x01;
    session.TakeReply(pong.data(), static_cast<uint32_t>(pong.size() - c.cut));
    const auto& v = session.GetCurrentInterval().values;
    EXPECT_EQ(v[3], 0u) << c.name;
    EXPECT_EQ(v[kNetCorrupted], 1u) << c.name;
    EXPECT_EQ(v[8], pong.size() - c.cut) << c.name;
    // Only a reply with a sound header moves the sequence mark (3: two lost before it).
    EXPECT_EQ(v[kNetLost], c.touchesSequence ? 2u : 0u) << c.name;
  }
}

// The mixer daemon's "/got unsubscribed" notice after a pinger's first /pong is no reply.
TEST(TestNetworkSessionTest, LeavesTheServersGotNoticesOut) {
  TestNetworkSession session(0x7F000001, 14005, 992, 100);
  const uint8_t got[] = {'/', 'g', 'o', 't', 0, 0, 0, 0, ',', 's', 0, 0, 'u', 'n', 's', 'u', 'b', 's', 'c', 'r',
                         'i', 'b', 'e', 'd', 0, 0, 0, 0};
  session.TakeReply(got, sizeof(got));
  const std::vector<uint8_t> pong = NetTestPong(session, 1);
  session.TakeReply(pong.data(), static_cast<uint32_t>(pong.size()));
  const auto& v = session.GetCurrentInterval().values;
  EXPECT_EQ(v[kNetCorrupted], 0u);
  EXPECT_EQ(v[3], 1u);
  EXPECT_EQ(v[8], 992u);
}

TEST(TestNetworkSessionTest, PreparesPingsOfTheChosenSize) {
  struct Case {
    uint32_t asked, size;
  };
  for (const Case c : {Case{992, 992}, Case{32, 32}, Case{100, 96}, Case{4000, 992}, Case{0, 32}}) {
    TestNetworkSession session(0x7F000001, 14005, c.asked, 100);
    ASSERT_EQ(session.GetPacketSize(), c.size) << c.asked;
    const uint8_t* p = session.GetPacketBuffer();
    EXPECT_EQ(std::memcmp(p, "/ping\0\0\0,b\0\0", 12), 0);
    const uint32_t blob = (uint32_t{p[12]} << 24) | (uint32_t{p[13]} << 16) | (uint32_t{p[14]} << 8) | p[15];
    EXPECT_EQ(blob, c.size - 16) << c.asked;
    for (uint32_t i = 20; i < c.size; ++i) ASSERT_EQ(p[i], i % 256) << "byte " << i;
  }
  EXPECT_EQ(TestNetworkSession(0, 1, 992, 3000).GetSendIntervalMicros(), 333u);
}

TEST(TestNetworkSessionTest, ComputesRatesAndLossOverASpan) {
  struct Case {
    const char* name;
    uint64_t sent, good, lost, bytesSent, span;
    uint64_t loss, sentRate, lostRate, bytesRate;
  };
  const Case cases[] = {
      {"90 of 100 answered", 100, 90, 10, 99'200, 1'000'000, 1000, 100, 10, 99'200},
      {"nothing sent", 0, 0, 0, 0, 1'000'000, 0, 0, 0, 0},
      {"no replies", 50, 0, 0, 0, 500'000, 10'000, 100, 0, 0},
      {"more replies than pings", 2, 3, 0, 0, 1'000'000, 0, 2, 0, 0},
      {"half a second", 150, 150, 0, 148'800, 500'000, 0, 300, 0, 297'600},
      {"lost taken below zero reads 0", 10, 10, ~uint64_t{0}, 0, 1'000'000, 0, 10, 0, 0},
  };
  for (const Case& c : cases) {
    NetTestCounters sum;
    sum.values = {123, 0, c.sent, c.good, c.lost, 0, 0, c.bytesSent, 0};
    const NetTestCounters r = TestNetworkSession::ComputeRates(sum, c.span);
    EXPECT_EQ(r.values[0], c.span) << c.name;
    EXPECT_EQ(r.values[1], c.loss) << c.name;
    EXPECT_EQ(r.values[2], c.sentRate) << c.name;
    EXPECT_EQ(r.values[kNetLost], c.lostRate) << c.name;
    EXPECT_EQ(r.values[7], c.bytesRate) << c.name;
  }
}

// Answers pings 1 to 10 as "/pong": 3 comes after 4, 6 has one filler byte changed; the
// rest are only counted. Records the first ping as it arrived.
class NetTestResponder {
 public:
  NetTestResponder() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    (void)::getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~NetTestResponder() {
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }
  [[nodiscard]] uint16_t Port() const { return port_; }
  std::vector<uint8_t> firstPing;
  std::atomic<uint32_t> lastSequenceSeen{0};
  std::atomic<bool> outOfOrderSequence{false};

 private:
  void Run() {
    std::vector<uint8_t> held;
    while (!stop_) {
      pollfd entry{socket_, POLLIN, 0};
      if (::poll(&entry, 1, 50) <= 0) continue;
      uint8_t buf[2048];
      sockaddr_in from{};
      socklen_t len = sizeof(from);
      const ssize_t n = ::recvfrom(socket_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 20) continue;
      const uint32_t seq = (uint32_t{buf[16]} << 24) | (uint32_t{buf[17]} << 16) | (uint32_t{buf[18]} << 8) | buf[19];
      if (firstPing.empty()) firstPing.assign(buf, buf + n);
      if (seq != lastSequenceSeen + 1) outOfOrderSequence = true;
      lastSequenceSeen = seq;
      if (seq > 10) continue;
      std::vector<uint8_t> pong(buf, buf + n);
      std::memcpy(pong.data(), "/pong", 5);
      if (seq == 6) pong[100] ^= 0xFF;
      auto send = [&](const std::vector<uint8_t>& p) {
        (void)::sendto(socket_, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      };
      if (seq == 3) {
        held = pong;
        continue;
      }
      send(pong);
      if (seq == 4) send(held);
    }
  }
  int socket_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(TestNetworkSessionTest, RunsATestAgainstAResponderAndReportsTheThreeStatistics) {
  NetTestResponder responder;
  const int32_t socket = OpenUDPSocket();
  ASSERT_GE(socket, 0);
  ASSERT_EQ(BindDatagramSocket(socket, 0), 0);
  ASSERT_EQ(SetSocketBlocking(socket, false), 0);
  MessageTransceiverThread thread;
  AbstractReflectSessionRef session(new TestNetworkSession(0x7F000001, responder.Port(), 992, 500));
  ASSERT_EQ(thread.AttachSocketSession(socket, session), 0);
  ASSERT_EQ(thread.StartThread(), 0);

  bool seen[3] = {false, false, false};
  int64_t totals[9] = {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    uint32_t code = 0;
    MessageRef stats;
    if (thread.TakeNextResult(code, &stats) < 0) {
      pollfd entry{thread.OwnerWakeSocket(), POLLIN, 0};
      (void)::poll(&entry, 1, 50);
      uint8_t drain[64];
      (void)::recv(thread.OwnerWakeSocket(), drain, sizeof(drain), MSG_DONTWAIT);
      continue;
    }
    if (code != kTransceiverMessageReceived || !stats) continue;
    if (stats->what < kNetTestRunningAverage || stats->what > kNetTestTotals) continue;
    seen[stats->what - kNetTestRunningAverage] = true;
    int64_t value = 0;
    ASSERT_EQ(stats->ReadInt64("stats", 8, value), 0);
    EXPECT_NE(stats->ReadInt64("stats", 9, value), 0);
    if (stats->what != kNetTestTotals) continue;
    for (uint32_t i = 0; i < 9; ++i) ASSERT_EQ(stats->ReadInt64("stats", i, totals[i]), 0);
    if (totals[3] + totals[5] >= 10 && seen[0] && seen[1]) break;
  }
  thread.Reset();

  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
  EXPECT_EQ(totals[3], 9);              // 1..10 but the corrupted 6
  EXPECT_EQ(totals[5], 1);              // 6
  EXPECT_EQ(totals[kNetReordered], 1);  // 3 after 4
  EXPECT_EQ(totals[kNetLost], 0);
  EXPECT_GE(totals[2], 10);
  EXPECT_EQ(totals[7], totals[2] * 992);
  EXPECT_GT(totals[0], 0);
  ASSERT_EQ(responder.firstPing.size(), 992u);
  const uint8_t head[20] = {'/', 'p', 'i', 'n', 'g', 0, 0, 0, ',', 'b', 0, 0, 0x00, 0x00, 0x03, 0xD0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(responder.firstPing.data(), head, sizeof(head)), 0);
  EXPECT_FALSE(responder.outOfOrderSequence.load());
}

}  // namespace
}  // namespace msgkit
