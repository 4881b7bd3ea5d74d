// TKSessionTest.cpp — the reconnecting session against a loopback peer that comes and goes: one failure line per outage.
#include "tkd/TKSession.h"

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <string>

namespace {

using msgkit::test::LevelledLog;
using msgkit::test::LoopThread;

constexpr const char* kFailureLine = "Connection to peerd at 127.0.0.1 failed, trying to reconnect...";

class ProbeSession : public msgkit::TKSession {
 public:
  ProbeSession() : TKSession("probe", "Probe Session") {}
  const char* TypeName() const override { return "Probe Session"; }
  const char* PeerName() const override { return "peerd"; }
};

// A TCP listener on a fixed loopback port that can be opened and closed again.
class Listener {
 public:
  ~Listener() { Close(); }
  bool Open(uint16_t port) {
    socket_ = msgkit::CreateListeningSocket(port, 4, nullptr, msgkit::kLoopbackIPAddress);
    return socket_ >= 0;
  }
  /// The next connection, or -1 after the deadline.
  int32_t Accept() const {
    pollfd entry{socket_, POLLIN, 0};
    if (poll(&entry, 1, int(std::chrono::milliseconds(msgkit::test::kDeadline).count())) <= 0) return -1;
    return msgkit::AcceptConnection(socket_);
  }
  void Close() {
    msgkit::CloseSocketDescriptor(socket_);
    socket_ = -1;
  }

 private:
  int32_t socket_ = -1;
};

// A loopback port nobody listens on (bound once, then released).
uint16_t UnusedPort() {
  uint16_t port = 0;
  const int32_t socket = msgkit::CreateListeningSocket(0, 1, &port, msgkit::kLoopbackIPAddress);
  msgkit::CloseSocketDescriptor(socket);
  return port;
}

class TKSessionTest : public ::testing::Test {
 protected:
  void Connect(uint16_t port) {
    loop_.Start();
    ASSERT_TRUE(loop_.RunOnLoop([&] {
      ASSERT_EQ(server_.AddNewConnectSession(session_, msgkit::kLoopbackIPAddress, port), 0);
    }));
  }
  void TearDown() override {
    (void)loop_.Stop();
    server_.Cleanup();
  }
  uint64_t ReconnectTime() {
    uint64_t time = 0;
    EXPECT_TRUE(loop_.RunOnLoop([&] { time = session_->GetReconnectTime(); }));
    return time;
  }

  LevelledLog log_;
  msgkit::ReflectServer server_;
  LoopThread loop_{server_};
  msgkit::Ref<ProbeSession> session_{new ProbeSession};
};

TEST_F(TKSessionTest, PublishesItsNodeBelowItsSessionNode) {
  Listener listener;
  const uint16_t port = UnusedPort();
  ASSERT_TRUE(listener.Open(port));
  Connect(port);
  bool found = false;
  ASSERT_TRUE(loop_.RunOnLoop([&] { found = session_->FindNodeByPath("probe") != nullptr; }));
  EXPECT_TRUE(found);
}

TEST_F(TKSessionTest, LogsEachOutageOnceAndConnectsWhenThePeerComesBack) {
  const uint16_t port = UnusedPort();
  Connect(port);
  ASSERT_TRUE(log_.WaitFor(msgkit::kLogError, kFailureLine));
  // Let at least one retry fail: the reconnect time moves on without a new line.
  const uint64_t firstRetry = ReconnectTime();
  ASSERT_TRUE(loop_.WaitOnLoop([&] { return session_->GetReconnectTime() != firstRetry; }));
  ASSERT_TRUE(loop_.WaitOnLoop([&] {
    return session_->GetReconnectTime() != firstRetry && session_->GetReconnectTime() != msgkit::NeverTime;
  }));
  EXPECT_EQ(log_.Count(msgkit::kLogError, kFailureLine), 1);

  Listener listener;
  ASSERT_TRUE(listener.Open(port));
  const int32_t accepted = listener.Accept();
  ASSERT_GE(accepted, 0);
  EXPECT_FALSE(log_.WaitForContaining(msgkit::kLogInfo, " connected.").empty());
  EXPECT_EQ(log_.Count(msgkit::kLogError, kFailureLine), 1);

  // The peer goes away again: a new outage, a new line, and the session stays.
  msgkit::CloseSocketDescriptor(accepted);
  listener.Close();
  const auto deadline = std::chrono::steady_clock::now() + msgkit::test::kDeadline;
  while (log_.Count(msgkit::kLogError, kFailureLine) < 2 && std::chrono::steady_clock::now() < deadline) {
    pollfd none{-1, 0, 0};
    (void)poll(&none, 0, 10);
  }
  EXPECT_EQ(log_.Count(msgkit::kLogError, kFailureLine), 2);
  bool attached = false;
  ASSERT_TRUE(loop_.RunOnLoop([&] { attached = session_->IsAttachedToServer(); }));
  EXPECT_TRUE(attached);
}

}  // namespace
