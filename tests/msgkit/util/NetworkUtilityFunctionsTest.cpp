// NetworkUtilityFunctionsTest.cpp — address text, loopback connects, transfers and socket options.
#include "msgkit/util/NetworkUtilityFunctions.h"

#include "msgkit/support/CapturedLog.h"
#include "msgkit/system/TimeUtility.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

namespace msgkit {
namespace {

TEST(NetworkUtilityFunctionsTest, DottedAddressShapeIsChecked) {
  struct Row {
    const char* text;
    bool accepted;
  };
  const Row rows[] = {
      {"192.168.0.1", true},   {"0.0.0.0", true},       {"1.2.3.", true},  // a trailing third dot counts
      {"192.168.0.256", false}, {"1..2.3", false},      {"1.2.3.4.5", false},
      {"1234.1.1.1", false},    {"", false},            {".1.2.3", false},
      {"1.2.3", false},         {"1.2.3.a", false},     {"1.2.3.-4", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(LooksLikeDottedIPAddress(row.text), row.accepted);
  }
}

TEST(NetworkUtilityFunctionsTest, ParsesDottedNumbersIntoBytes) {
  struct Row {
    const char* text;
    uint32_t address;
  };
  const Row rows[] = {
      {"192.168.0.1", 0xC0A80001}, {"10.1", 0x0A010000},       {"300.1.2.3", 0x2C010203},
      {"1.2.3.4.5", 0x01020304},   {"", 0},                      {" 7.8.9.10", 0x0708090A},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseDottedIPAddress(row.text), row.address);
  }
}

TEST(NetworkUtilityFunctionsTest, FormatsMostSignificantByteFirst) {
  char buffer[16];
  FormatDottedIPAddress(0xC0A80001, buffer);
  EXPECT_STREQ(buffer, "192.168.0.1");
  EXPECT_STREQ(FormatIPAddressString(0xFFFFFFFF).Cstr(), "255.255.255.255");
}

TEST(NetworkUtilityFunctionsTest, LocalhostOverrideReplacesLoopbackOnlyWhenExpanding) {
  SetLocalhostAddressOverride(0x0A000005);  // 10.0.0.5: never contacted, only compared
  EXPECT_EQ(ResolveHostName("127.0.0.1", true), 0x0A000005u);
  EXPECT_EQ(ResolveHostName("127.0.0.1", false), kLoopbackIPAddress);
  SetLocalhostAddressOverride(0);
  EXPECT_EQ(ResolveHostName("localhost", false), kLoopbackIPAddress);
}

TEST(NetworkUtilityFunctionsTest, NegativeSocketFailsEverywhere) {
  uint8_t b = 0;
  EXPECT_EQ(ReceiveSocketData(-1, &b, 1, true), -1);
  EXPECT_EQ(SendSocketData(-1, &b, 1, true), -1);
  EXPECT_EQ(ReceiveUDPData(-1, &b, 1, true), -1);
  EXPECT_EQ(SendUDPData(-1, &b, 1, true), -1);
  EXPECT_EQ(SetSocketBlocking(-1, true), -1);
  EXPECT_EQ(SetSocketNagleEnabled(-1, true), -1);
  EXPECT_EQ(ShutDownSocketDirections(-1, true, true), -1);
  EXPECT_EQ(AcceptConnection(-1), -1);
  EXPECT_EQ(FinishAsyncConnect(-1), -1);
  EXPECT_EQ(PeerIPAddress(-1), 0u);
  EXPECT_EQ(BindDatagramSocket(-1, 0), -1);
}

// A listener on 127.0.0.1 and port 0, closed afterwards.
class LoopbackListener {
 public:
  explicit LoopbackListener(uint32_t backlog = 20) {
    socket_ = CreateListeningSocket(0, backlog, &port_, kLoopbackIPAddress);
  }
  ~LoopbackListener() { CloseSocketDescriptor(socket_); }
  int32_t Socket() const { return socket_; }
  uint16_t Port() const { return port_; }

 private:
  int32_t socket_ = -1;
  uint16_t port_ = 0;
};

// A port that refuses connections: bound, never listening.
uint16_t RefusingPort(int32_t* holder) {
  *holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(kLoopbackIPAddress);
  if (bind(*holder, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) return 0;
  socklen_t len = sizeof(sa);
  if (getsockname(*holder, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

bool IsBlocking(int32_t socket) { return (fcntl(socket, F_GETFL, 0) & O_NONBLOCK) == 0; }

TEST(NetworkUtilityFunctionsTest, ConnectWithTimeoutReachesListenerAndComesBackBlocking) {
  LoopbackListener listener;
  ASSERT_GE(listener.Socket(), 0);
  ASSERT_NE(listener.Port(), 0);
  CapturedLog log;
  const int32_t s = ConnectToAddress(kLoopbackIPAddress, listener.Port(), nullptr, "probe", false, 5'000'000);
  ASSERT_GE(s, 0);
  const int32_t accepted = AcceptConnection(listener.Socket());
  ASSERT_GE(accepted, 0);
  EXPECT_EQ(PeerIPAddress(accepted), kLoopbackIPAddress);
  // The flush after the first part hands the unfinished line to the sinks on its own.
  EXPECT_TRUE(log.Contains("probe: Connecting to [127.0.0.1:" + std::to_string(listener.Port()) + "]: "));
  EXPECT_TRUE(log.Contains("Connected!"));
  CloseSocketDescriptor(accepted);
  CloseSocketDescriptor(s);
}

TEST(NetworkUtilityFunctionsTest, RefusedConnectFailsWithItsLogLines) {
  int32_t holder = -1;
  const uint16_t port = RefusingPort(&holder);
  ASSERT_NE(port, 0);
  struct Row {
    const char* name;
    uint64_t timeoutMicros;
    bool errorsOnly;
    std::string expected;
    std::string completion;
  };
  const std::string target = "[127.0.0.1:" + std::to_string(port) + "]";
  const Row rows[] = {
      {"WithTimeout", 5'000'000, false, "t: Connecting to " + target + ": ", "Connection failed!"},
      {"Blocking", NeverTime, false, "t: Connecting to " + target + ": ", "Connection failed!"},
      {"ErrorsOnly", 5'000'000, true, "t: connect() to " + target + " failed!", "t: connect() to"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CapturedLog log;
    EXPECT_EQ(ConnectToAddress(kLoopbackIPAddress, port, nullptr, "t", row.errorsOnly, row.timeoutMicros), -1);
    EXPECT_TRUE(log.Contains(row.expected));
    EXPECT_TRUE(log.Contains(row.completion));
    EXPECT_EQ(log.Contains("Connecting to"), !row.errorsOnly);
  }
  CloseSocketDescriptor(holder);
}

TEST(NetworkUtilityFunctionsTest, ConnectGivesUpAtItsDeadline) {
  // A listener with a full accept queue drops further SYNs, so the next connect hangs
  // until its own time-out: all on loopback.
  LoopbackListener listener(0);
  ASSERT_GE(listener.Socket(), 0);
  int32_t fillers[4];
  for (int32_t& f : fillers) {
    bool now = false;
    f = StartAsyncConnect(kLoopbackIPAddress, listener.Port(), &now);
  }
  CapturedLog log;
  const int32_t s = ConnectToAddress(kLoopbackIPAddress, listener.Port(), nullptr, "late", false, 200'000);
  if (s >= 0) {
    CloseSocketDescriptor(s);
    for (int32_t f : fillers) CloseSocketDescriptor(f);
    GTEST_SKIP() << "the kernel accepted past the backlog; no hanging connect to time out";
  }
  EXPECT_TRUE(log.Contains("late: Connecting to"));
  EXPECT_TRUE(log.Contains("Connection failed!"));
  for (int32_t f : fillers) CloseSocketDescriptor(f);
}

TEST(NetworkUtilityFunctionsTest, AsyncConnectFinishesOnceWritable) {
  LoopbackListener listener;
  bool now = false;
  const int32_t s = StartAsyncConnect(kLoopbackIPAddress, listener.Port(), &now);
  ASSERT_GE(s, 0);
  EXPECT_FALSE(IsBlocking(s));
  if (!now) {
    pollfd pfd = {s, POLLOUT, 0};
    ASSERT_EQ(poll(&pfd, 1, 10'000), 1);
  }
  EXPECT_EQ(FinishAsyncConnect(s), 0);
  CloseSocketDescriptor(s);
}

TEST(NetworkUtilityFunctionsTest, AsyncConnectToRefusingPortFailsToFinish) {
  int32_t holder = -1;
  const uint16_t port = RefusingPort(&holder);
  bool now = false;
  const int32_t s = StartAsyncConnect(kLoopbackIPAddress, port, &now);
  if (s >= 0) {
    EXPECT_FALSE(now);
    pollfd pfd = {s, POLLOUT, 0};
    ASSERT_EQ(poll(&pfd, 1, 10'000), 1);
    EXPECT_EQ(FinishAsyncConnect(s), -1);
    CloseSocketDescriptor(s);
  }
  CloseSocketDescriptor(holder);
}

class SocketPairTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateConnectedSocketPair(&a_, &b_, false), 0); }
  void TearDown() override {
    CloseSocketDescriptor(a_);
    CloseSocketDescriptor(b_);
  }
  int32_t a_ = -1, b_ = -1;
};

TEST_F(SocketPairTest, CarriesBytesBothWays) {
  EXPECT_FALSE(IsBlocking(a_));
  EXPECT_EQ(SendSocketData(a_, reinterpret_cast<const uint8_t*>("ping"), 4, false), 4);
  uint8_t buffer[8];
  EXPECT_EQ(ReceiveSocketData(b_, buffer, sizeof(buffer), false), 4);
  EXPECT_EQ(SendSocketData(b_, reinterpret_cast<const uint8_t*>("pong"), 4, false), 4);
  EXPECT_EQ(ReceiveSocketData(a_, buffer, sizeof(buffer), false), 4);
  EXPECT_EQ(memcmp(buffer, "pong", 4), 0);
}

TEST_F(SocketPairTest, ReceiveDistinguishesEmptyClosedAndZeroSize) {
  uint8_t buffer[8];
  EXPECT_EQ(ReceiveSocketData(a_, buffer, sizeof(buffer), false), 0);  // would block
  EXPECT_EQ(ReceiveSocketData(a_, buffer, 0, false), 0);               // size 0: the system's 0
  CloseSocketDescriptor(b_);
  b_ = -1;
  EXPECT_EQ(ReceiveSocketData(a_, buffer, sizeof(buffer), false), -1);  // peer closed
  // Sending to a closed peer fails without SIGPIPE ending the test program.
  EXPECT_EQ(SendSocketData(a_, buffer, sizeof(buffer), false), -1);
}

TEST_F(SocketPairTest, ShutDownWithNeitherDirectionChangesNothing) {
  EXPECT_EQ(ShutDownSocketDirections(a_, false, false), 0);
  EXPECT_EQ(SendSocketData(a_, reinterpret_cast<const uint8_t*>("x"), 1, false), 1);
  EXPECT_EQ(ShutDownSocketDirections(a_, false, true), 0);
  uint8_t buffer[4];
  EXPECT_EQ(ReceiveSocketData(b_, buffer, sizeof(buffer), false), 1);
  EXPECT_EQ(ReceiveSocketData(b_, buffer, sizeof(buffer), false), -1);  // a's sending side is shut
}

TEST(NetworkUtilityFunctionsTest, UDPReportsTheSender) {
  const int32_t receiver = OpenUDPSocket();
  const int32_t sender = OpenUDPSocket();
  ASSERT_GE(receiver, 0);
  ASSERT_GE(sender, 0);
  uint16_t receiverPort = 0, senderPort = 0;
  ASSERT_EQ(BindDatagramSocket(receiver, 0, &receiverPort, kLoopbackIPAddress, true), 0);
  ASSERT_EQ(BindDatagramSocket(sender, 0, &senderPort, kLoopbackIPAddress), 0);
  ASSERT_EQ(SendUDPData(sender, reinterpret_cast<const uint8_t*>("abc"), 3, true, kLoopbackIPAddress, receiverPort),
            3);
  uint8_t buffer[16];
  uint32_t fromAddress = 0;
  uint16_t fromPort = 0;
  ASSERT_EQ(ReceiveUDPData(receiver, buffer, sizeof(buffer), true, &fromAddress, &fromPort), 3);
  EXPECT_EQ(fromAddress, kLoopbackIPAddress);
  EXPECT_EQ(fromPort, senderPort);

  // With only the port given, the address comes from the connected peer.
  ASSERT_EQ(ConnectUDPSocketTarget(sender, kLoopbackIPAddress, 9), 0);
  ASSERT_EQ(SendUDPData(sender, reinterpret_cast<const uint8_t*>("de"), 2, true, 0, receiverPort), 2);
  ASSERT_EQ(ReceiveUDPData(receiver, buffer, sizeof(buffer), true), 2);
  CloseSocketDescriptor(receiver);
  CloseSocketDescriptor(sender);
}

TEST(NetworkUtilityFunctionsTest, HostAddressesReadTheInterfaceTableOnlyAfterAChange) {
  // Asked on every accepted connection: a crowd connecting must not mean a table read each.
  const uint32_t first = LocalIPAddressAt(0);
  const uint64_t reads = InterfaceTableReadCount();
  for (int i = 0; i < 200; ++i) EXPECT_EQ(LocalIPAddressAt(0), first);
  EXPECT_LE(InterfaceTableReadCount(), reads + 1);  // one more only if the table changed meanwhile
}

TEST(NetworkUtilityFunctionsTest, InterfaceListHasLoopbackWithItsMask) {
  Queue<NetworkInterfaceInfo> interfaces;
  ASSERT_EQ(ListNetworkInterfaces(interfaces), 0);
  bool foundLoopback = false;
  for (uint32_t i = 0; i < interfaces.GetNumItems(); ++i) {
    const NetworkInterfaceInfo& info = interfaces.GetItemAt(i);
    EXPECT_GT(info.Name().Length(), 0u);
    if (info.Address() == kLoopbackIPAddress) {
      foundLoopback = true;
      EXPECT_EQ(info.Netmask(), 0xFF000000u);
      EXPECT_EQ(info.BroadcastAddress(), 0x7F000000u);  // no broadcast flag: the network address
    }
  }
  EXPECT_TRUE(foundLoopback);
}

TEST(NetworkUtilityFunctionsTest, InterfaceTextsAreCutAt127Characters) {
  const std::string longName(200, 'n');
  const NetworkInterfaceInfo info(longName.c_str(), nullptr, 1, 2, 3);
  EXPECT_EQ(info.Name().Length(), 127u);
  EXPECT_EQ(info.Description().Length(), 0u);
}

}  // namespace
}  // namespace msgkit
