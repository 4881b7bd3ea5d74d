// LinkDriverTest.cpp — the simulator's link driver and socket routines over real loopback sockets.
#include "zeb9/subsys/LinkDriver.h"

#include "msgkit/reflector/ClientAdmission.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

using msgkit::engine::LinkDriver;
using msgkit::engine::LinkDriverParameters;

// Upper bound for a Receive whose bytes or close are already on their way, so a passing run does
// not sit it out.
constexpr int32_t kWaitMillis = 10'000;

// Returns the port in host byte order, or 0 if getsockname fails, in which case *address stays
// untouched. Callers therefore preset the address to a value other than the one they expect.
uint16_t BoundPort(int fd, uint32_t* address = nullptr) {
  sockaddr_in a{};
  socklen_t length = sizeof(a);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  if (address != nullptr) *address = ntohl(a.sin_addr.s_addr);
  return ntohs(a.sin_port);
}

// A loopback listener the test accepts from.
struct Listener {
  Listener() {
    // Port 0 lets the system pick a free port; the next line reads back which one it was.
    fd = msgkit::engine::EmulatorSocketListen(0, 4, false);
    port = BoundPort(fd);
  }
  ~Listener() {
    if (fd >= 0) close(fd);
  }
  // The caller owns the returned descriptor and must close it; the destructor closes only the
  // listening socket.
  int Accept() const { return msgkit::engine::EmulatorSocketAccept(fd); }
  int fd = -1;
  uint16_t port = 0;
};

LinkDriverParameters Parameters(const char* host, int32_t port) {
  LinkDriverParameters p;
  // Cuts an overlong host to fit and still ends it with a zero; fields not set here keep their
  // defaults.
  snprintf(p.host, sizeof(p.host), "%s", host);
  p.port = port;
  return p;
}

TEST(LinkDriverTest, PeerThatClosesLeavesTheClientNotConnected) {
  Listener listener;
  std::unique_ptr<LinkDriver> link = msgkit::engine::OpenClientLinkDriver(nullptr, Parameters("127.0.0.1", listener.port));
  // The system completes the handshake from the listen queue, so the link is connected before
  // Accept runs.
  ASSERT_TRUE(link && link->Connected());
  const int peer = listener.Accept();
  ASSERT_GE(peer, 0);
  ASSERT_EQ(write(peer, "\xF0\x01\xF7", 3), 3);
  uint8_t buffer[16];
  EXPECT_EQ(link->Receive(buffer, sizeof(buffer), kWaitMillis), 3);
  close(peer);
  // The three bytes were drained above, so this read meets the end of the stream. That negative
  // result is what turns Connected false.
  EXPECT_LT(link->Receive(buffer, sizeof(buffer), kWaitMillis), 0);
  EXPECT_FALSE(link->Connected());
  // The hub comes back: a reconnect finds it.
  EXPECT_TRUE(msgkit::engine::LinkDriverReconnect(link.get()));
  EXPECT_TRUE(link->Connected());
}

TEST(LinkDriverTest, RefusedConnectionStillGivesADriver) {
  const uint16_t port = frame_link_test::ServerPort();  // nobody listens there
  std::unique_ptr<LinkDriver> link = msgkit::engine::OpenClientLinkDriver(nullptr, Parameters("127.0.0.1", port));
  ASSERT_TRUE(link);
  EXPECT_FALSE(link->Connected());
  // The driver survives the failed connect, so a retry can be made on it; with still no listener
  // the retry fails too.
  EXPECT_FALSE(msgkit::engine::LinkDriverReconnect(link.get()));
}

TEST(LinkDriverTest, ServerDriverAcceptsAPendingConnectionAtItsFirstOperation) {
  std::unique_ptr<LinkDriver> server = msgkit::engine::OpenServerLinkDriver(nullptr, Parameters("", 0), false);
  ASSERT_TRUE(server);
  EXPECT_FALSE(server->Connected());
  uint32_t address = 0;
  const uint16_t port = BoundPort(server->ListeningSocket(), &address);
  EXPECT_EQ(address, 0x7F000001u);  // not public: loopback only
  const int client = msgkit::engine::EmulatorSocketConnect("127.0.0.1", port);
  ASSERT_GE(client, 0);
  // The client already sits in the listen queue; this call accepts it, which is why the same query
  // gave false before the connect.
  EXPECT_TRUE(server->Connected());
  const uint8_t hello[] = {0xF0, 0x7E, 0xF7};
  EXPECT_EQ(server->Send(hello, sizeof(hello), -1), 3);
  uint8_t got[3] = {};
  // A stream may deliver fewer bytes at a time, so MSG_WAITALL holds out for all three.
  EXPECT_EQ(recv(client, got, sizeof(got), MSG_WAITALL), 3);
  close(client);
}

TEST(LinkDriverTest, PublicServerListensOnEveryInterface) {
  std::unique_ptr<LinkDriver> server = msgkit::engine::OpenServerLinkDriver(nullptr, Parameters("", 0), true);
  ASSERT_TRUE(server);
  // Starts at 1 because the expected any-address is 0: a failed lookup would otherwise pass.
  uint32_t address = 1;
  (void)BoundPort(server->ListeningSocket(), &address);
  EXPECT_EQ(address, 0u);
}

// Admits nobody, as an allowed-client table without the peer's address would.
class NobodyTable : public msgkit::AllowedClientTable {
 public:
  bool IsClientAllowed(uint32_t) const override { return false; }
};

TEST(LinkDriverTest, ServerDriverRefusesAPeerTheInstanceDoesNotAdmit) {
  msgkit::SetAllowedClientTable(msgkit::AllowedClientTableRef(new NobodyTable));
  std::unique_ptr<LinkDriver> server = msgkit::engine::OpenServerLinkDriver(nullptr, Parameters("", 0), false);
  ASSERT_TRUE(server);
  const int client = msgkit::engine::EmulatorSocketConnect("127.0.0.1", BoundPort(server->ListeningSocket()));
  ASSERT_GE(client, 0);
  // The client's connect succeeded through the listen queue; the table is consulted only when this
  // call accepts the peer.
  EXPECT_FALSE(server->Connected());
  uint8_t byte = 0;
  EXPECT_EQ(recv(client, &byte, 1, 0), 0);  // closed at once
  close(client);
  // The table is set for the whole process, so an empty reference replaces it for the tests that
  // follow.
  msgkit::SetAllowedClientTable(msgkit::AllowedClientTableRef());
}

TEST(LinkDriverTest, FlushActsOnlyAfterASend) {
  Listener listener;
  std::unique_ptr<LinkDriver> link = msgkit::engine::OpenClientLinkDriver(nullptr, Parameters("127.0.0.1", listener.port));
  ASSERT_TRUE(link && link->Connected());
  const int peer = listener.Accept();
  link->Flush();
  EXPECT_EQ(link->FlushCount(), 0u);
  const uint8_t byte = 0xF8;
  ASSERT_EQ(link->Send(&byte, 1, -1), 1);
  EXPECT_TRUE(link->OutputPending());
  link->Flush();
  link->Flush();
  // The flush before the send counted nothing, the first after it counted one and cleared the
  // pending state, and the second found nothing to do.
  EXPECT_EQ(link->FlushCount(), 1u);
  EXPECT_FALSE(link->OutputPending());
  close(peer);
}

TEST(LinkDriverTest, ReadLineStopsAtTheFirstStopByte) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string text = "ab\tc\ndef\r";
  ASSERT_EQ(write(pair[1], text.data(), text.size()), ssize_t(text.size()));
  char line[16];
  // The tab is in the skip set, so "ab\tc" gives three characters; the newline ends the line and
  // is consumed but not stored.
  EXPECT_EQ(msgkit::engine::EmulatorSocketReadLine(pair[0], line, sizeof(line), "\r\n", "\t"), 3);
  EXPECT_STREQ(line, "abc");
  EXPECT_EQ(msgkit::engine::EmulatorSocketReadLine(pair[0], line, 3, "\r\n", ""), 2);  // size - 1 bytes at most
  EXPECT_STREQ(line, "de");
  // Size 1 leaves room for the terminator alone, so nothing is read and "f" is still there for the
  // next call.
  EXPECT_EQ(msgkit::engine::EmulatorSocketReadLine(pair[0], line, 1, "\r\n", ""), 0);
  EXPECT_STREQ(line, "");
  close(pair[1]);
  // Bytes written before the close stay readable, so the end shows only on the call after this
  // one.
  EXPECT_EQ(msgkit::engine::EmulatorSocketReadLine(pair[0], line, sizeof(line), "\r", ""), 1);  // "f", then the CR
  EXPECT_EQ(msgkit::engine::EmulatorSocketReadLine(pair[0], line, sizeof(line), "\r", ""), -1);  // closed
  close(pair[0]);
}

TEST(LinkDriverTest, NamesAndProbe) {
  Listener listener;
  EXPECT_TRUE(msgkit::engine::ProbeLocalPort(listener.port));
  const int client = msgkit::engine::EmulatorSocketConnect("127.0.0.1", listener.port);
  ASSERT_GE(client, 0);
  char peer[32];
  msgkit::engine::EmulatorSocketPeerName(client, peer);
  EXPECT_EQ(std::string(peer), "127.0.0.1:" + std::to_string(listener.port));
  char local[32];
  // An invalid descriptor yields an empty string, not leftover buffer contents.
  msgkit::engine::EmulatorSocketLocalName(-1, local);
  EXPECT_STREQ(local, "");
  close(client);
  EXPECT_FALSE(msgkit::engine::ProbeLocalPort(frame_link_test::ServerPort()));
}

}  // namespace
