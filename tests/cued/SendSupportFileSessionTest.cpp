// SendSupportFileSessionTest.cpp — support-file sends over UDP and TCP on loopback, each ending by itself.
#include "cued/SendSupportFileSession.h"

#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace msgkit::test {
namespace {

constexpr int kSendWaitMillis = 20'000;

ByteBufferRef Pattern(uint32_t size) {
  ByteBufferRef data = ObtainByteBufferFromPool(size);
  if (data) {
    for (uint32_t i = 0; i < size; ++i) data->GetBuffer()[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  return data;
}

bool Readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, kSendWaitMillis) == 1;
}

// A server on its own thread with one send session added by `add` (on the loop).
struct SendRun {
  ReflectServer server;
  std::unique_ptr<LoopThread> loop;
  SendRun() {
    server.SetDoLogging(false);
    loop = std::make_unique<LoopThread>(server);
    loop->Start();
  }
  ~SendRun() {
    (void)loop->Stop();
    server.Cleanup();
  }
  bool WaitGone(const SendSupportFileSessionRef& session) {
    return loop->WaitOnLoop([&] { return !session->IsAttachedToServer(); }) ||
           loop->WaitOnLoop([&] { return !session->IsAttachedToServer(); });
  }
};

TEST(SendSupportFileSessionTest, UdpGoesOutInDatagramsOfAtMost1500BytesThenEnds) {
  const int receiver = OpenUDPSocket();
  ASSERT_GE(receiver, 0);
  uint16_t port = 0;
  ASSERT_EQ(BindDatagramSocket(receiver, 0, &port, kLoopbackIPAddress), 0);
  const ByteBufferRef data = Pattern(3000);
  SendSupportFileSessionRef session(new SendSupportFileSession(String("f.bin"), kSupportFileProtocolUdp,
                                                               kLoopbackIPAddress, port, data, 0, 0, false));
  SendRun run;
  int32_t added = -1;
  ASSERT_TRUE(run.loop->RunOnLoop([&] {
    const int32_t socket = OpenUDPSocket();
    if (socket >= 0 && SetSocketBlocking(socket, false) == 0) {
      added = run.server.AddSessionWithSocket(AbstractReflectSessionRef(session.GetItem()), socket);
    }
  }));
  ASSERT_EQ(added, 0);
  std::vector<uint8_t> got;
  std::vector<int32_t> sizes;
  while (got.size() < 3000 && Readable(receiver)) {
    uint8_t datagram[4096];
    const int32_t n = ReceiveUDPData(receiver, datagram, sizeof(datagram), false);
    if (n <= 0) break;
    sizes.push_back(n);
    got.insert(got.end(), datagram, datagram + n);
  }
  EXPECT_EQ(sizes, (std::vector<int32_t>{1500, 1500}));
  EXPECT_EQ(got, std::vector<uint8_t>(data->GetBuffer(), data->GetBuffer() + 3000));
  EXPECT_TRUE(run.WaitGone(session));
  close(receiver);
}

TEST(SendSupportFileSessionTest, RawTcpWritesTheBytesUnchangedAndCloses) {
  uint16_t port = 0;
  const int listener = CreateListeningSocket(0, 20, &port, kLoopbackIPAddress);
  ASSERT_GE(listener, 0);
  const ByteBufferRef data = Pattern(70'000);
  SendSupportFileSessionRef session(new SendSupportFileSession(String("f.bin"), kSupportFileProtocolTcp,
                                                               kLoopbackIPAddress, port, data, 0, 0, false));
  SendRun run;
  int32_t added = -1;
  ASSERT_TRUE(run.loop->RunOnLoop([&] {
    added = run.server.AddNewConnectSession(AbstractReflectSessionRef(session.GetItem()), kLoopbackIPAddress, port);
  }));
  ASSERT_EQ(added, 0);
  ASSERT_TRUE(Readable(listener));
  const int peer = AcceptConnection(listener);
  ASSERT_GE(peer, 0);
  std::vector<uint8_t> got;
  while (got.size() < data->GetNumBytes() && Readable(peer)) {
    uint8_t chunk[8192];
    const ssize_t n = recv(peer, chunk, sizeof(chunk), 0);
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  EXPECT_EQ(got, std::vector<uint8_t>(data->GetBuffer(), data->GetBuffer() + data->GetNumBytes()));
  // Everything written: the session leaves the server, and its connection closes with it.
  EXPECT_TRUE(run.WaitGone(session));
  ASSERT_TRUE(run.loop->RunOnLoop([&] { session.ReleaseItem(); }));
  ASSERT_TRUE(Readable(peer));
  uint8_t after = 0;
  EXPECT_EQ(recv(peer, &after, 1, 0), 0);
  close(peer);
  close(listener);
}

TEST(SendSupportFileSessionTest, AnUnknownProtocolEndsTheSession) {
  SendSupportFileSessionRef session(
      new SendSupportFileSession(String("f.bin"), 7, kLoopbackIPAddress, 9, Pattern(10), 0, 0, false));
  SendRun run;
  int32_t added = -1;
  ASSERT_TRUE(run.loop->RunOnLoop([&] {
    const int32_t socket = OpenUDPSocket();
    if (socket >= 0) added = run.server.AddSessionWithSocket(AbstractReflectSessionRef(session.GetItem()), socket);
  }));
  ASSERT_EQ(added, 0);
  EXPECT_TRUE(run.WaitGone(session));
}

}  // namespace
}  // namespace msgkit::test
