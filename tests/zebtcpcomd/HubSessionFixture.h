// HubSessionFixture.h — frame link sessions inside a real server, with peers on socket pairs, driven by the test.
#pragma once

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ReflectSessionFactory.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/LogCallback.h"
#include "msgkit/util/String.h"
#include "platform/UniqueDescriptor.h"
#include "zebtcpcomd/IZebTCPComServer.h"
#include "zebtcpcomd/ZebTCPComSession.h"
#include "zebtcpcomd/ZebTCPComSettings.h"

#include "FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hub_test {

using frame_link_test::Bytes;
using frame_link_test::Frame;
using frame_link_test::Hex;
using frame_link_test::NowMillis;
using msgkit::ZebTCPComSession;
using msgkit::ZebTCPComSessionRef;

constexpr int64_t kDeadlineMillis = 10'000;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}


/// Link command 0 to every device: declare client `type`.
inline Bytes DeclareType(uint8_t type, uint8_t index1 = 0, uint8_t index2 = 0) {
  return {0x1F, 0x7E, 0x30, 0x3F, 0x00, type, index1, index2};
}

/// The test's end of one session's connection. Reads are non-blocking; frames are the
/// payloads between F0 and the checksum (checked here) or F7.
class Peer {
 public:
  void Adopt(int fd) {
    fd_.Reset(fd);
    (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  [[nodiscard]] int Fd() const { return fd_.Get(); }
  void SendRaw(const Bytes& bytes) {
    ASSERT_EQ(send(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  void Send(const Bytes& payload) { SendRaw(Frame(payload)); }
  void Close() { fd_.Reset(); }

  /// Every frame that has arrived so far.
  std::vector<Bytes> Drain() {
    ReadAvailable();
    std::vector<Bytes> frames;
    frames.swap(frames_);
    return frames;
  }
  /// Waits (deadline) until a frame starting with `prefix` arrives; the frames before it
  /// are dropped. Empty when none came.
  Bytes WaitFor(const Bytes& prefix) {
    const int64_t deadline = NowMillis() + kDeadlineMillis;
    while (true) {
      for (size_t i = 0; i < frames_.size(); ++i) {
        if (frames_[i].size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), frames_[i].begin())) {
          Bytes found = frames_[i];
          frames_.erase(frames_.begin(), frames_.begin() + long(i) + 1);
          return found;
        }
      }
      if (!WaitReadable(deadline)) return {};
      ReadAvailable();
    }
  }
  /// True once the other side closed (within the deadline).
  bool WaitClosed() {
    const int64_t deadline = NowMillis() + kDeadlineMillis;
    while (!closed_) {
      if (!WaitReadable(deadline)) return false;
      ReadAvailable();
    }
    return true;
  }
  [[nodiscard]] int BadChecksums() const { return assembler_.BadChecksums(); }

 private:
  bool WaitReadable(int64_t deadline) {
    const int64_t left = deadline - NowMillis();
    if (left <= 0 || fd_.Get() < 0) return false;
    pollfd entry{fd_.Get(), POLLIN, 0};
    return poll(&entry, 1, int(left)) > 0;
  }
  void ReadAvailable() {
    uint8_t chunk[4096];
    while (fd_.Get() >= 0) {
      const ssize_t got = read(fd_.Get(), chunk, sizeof(chunk));
      if (got == 0) closed_ = true;
      if (got <= 0) return;
      for (ssize_t i = 0; i < got; ++i) Take(chunk[i]);
    }
  }
  void Take(uint8_t b) {
    Bytes frame;
    if (assembler_.Take(b, &frame)) frames_.push_back(std::move(frame));
  }

  platform::UniqueDescriptor fd_;
  frame_link_test::SysexAssembler assembler_;
  bool closed_ = false;
  std::vector<Bytes> frames_;
};

/// A server that offers the hub's server services and counts their use.
class TestHubServer : public msgkit::ReflectServer, public msgkit::IZebTCPComServer {
 public:
  void ScheduleMasterDaemonLaunch() override { ++launchRequests; }
  [[nodiscard]] const msgkit::String& GetSharedMemoryName() const override { return sharedMemoryName; }
  int launchRequests = 0;
  msgkit::String sharedMemoryName;
};

/// Ends its server when anything arrives from its peer (how a test stops a loop thread).
class StopSession : public ZebTCPComSession {
 public:
  StopSession() : ZebTCPComSession(msgkit::kRouteTagTowardClients, msgkit::kRouteTagTowardUpstream) {}
  void MessageReceivedFromGateway(const msgkit::MessageRef&, void*) override { EndServer(); }
};

/// Makes an ordinary client session for every accepted connection.
class ClientSessionFactory : public msgkit::ReflectSessionFactory {
 public:
  msgkit::AbstractReflectSession* CreateSession(const msgkit::String&) override {
    return msgkit::NewObject<ZebTCPComSession>(msgkit::kRouteTagTowardClients, msgkit::kRouteTagTowardUpstream);
  }
};

/// Keeps every log line at `maxLevel` or more severe; safe to fill from a loop thread.
class ThreadSafeLog : public msgkit::LogLineCallback {
 public:
  explicit ThreadSafeLog(int32_t maxLevel) : maxLevel_(maxLevel), ref_(this, false) {
    EXPECT_EQ(msgkit::RegisterLogCallback(ref_), 0);
  }
  ~ThreadSafeLog() override { (void)msgkit::UnregisterLogCallback(ref_); }
  void ReceiveLogLine(int64_t, int32_t level, const char* line) override {
    if (level > maxLevel_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(line);
  }
  [[nodiscard]] std::vector<std::string> Lines() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  [[nodiscard]] bool Has(const std::string& line) const {
    for (const std::string& l : Lines()) {
      if (l == line) return true;
    }
    return false;
  }
  [[nodiscard]] int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : Lines()) n += l == line ? 1 : 0;
    return n;
  }
  /// Waits (deadline) until `line` has been logged.
  bool WaitFor(const std::string& line) const {
    const int64_t deadline = NowMillis() + kDeadlineMillis;
    while (NowMillis() < deadline) {
      if (Has(line)) return true;
      pollfd none{-1, 0, 0};
      (void)poll(&none, 0, 10);
    }
    return false;
  }

 private:
  int32_t maxLevel_;
  msgkit::LogCallbackRef ref_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

/// Sessions of the hub in a real server whose loop the test either drives itself (Pump:
/// every session reads and writes until nothing moves) or runs on a thread (StartLoop /
/// StopLoop). Sessions must be added before the loop thread starts.
class HubSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { msgkit::ResetZebTCPComSettings(); }
  void TearDown() override {
    StopLoop();
    server_.Cleanup();
    msgkit::ResetZebTCPComSettings();
  }

  /// Attaches `session` on one end of a new socket pair; `peer` gets the other.
  ZebTCPComSessionRef Attach(const ZebTCPComSessionRef& session, Peer& peer) {
    int fds[2] = {-1, -1};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peer.Adopt(fds[1]);
    EXPECT_EQ(server_.AddSessionWithSocket(session, fds[0]), 0);
    sessions_.push_back(session);
    return session;
  }
  /// An ordinary client; with `type` >= 0 it declares that type over its connection.
  ZebTCPComSessionRef AddClient(Peer& peer, int type = -1, uint8_t index1 = 0, uint8_t index2 = 0) {
    ZebTCPComSessionRef session(
        msgkit::NewObject<ZebTCPComSession>(msgkit::kRouteTagTowardClients, msgkit::kRouteTagTowardUpstream));
    Attach(session, peer);
    if (type >= 0) {
      peer.Send(DeclareType(uint8_t(type), index1, index2));
      Pump();
    }
    return session;
  }
  /// The upstream session (type 5, in 2 / out 3) on a socket pair.
  ZebTCPComSessionRef AddUpstream(Peer& peer) {
    Attach(MakeUpstream(), peer);
    Pump();
    (void)peer.Drain();  // the chord filter of already typed clients, if any
    return sessions_.back();
  }
  /// The upstream session over `link`; `selectSocket` is the link's socket.
  ZebTCPComSessionRef AddUpstreamOver(const msgkit::DataIORef& link) {
    ZebTCPComSessionRef session = MakeUpstream();
    session->SetPendingDataIO(link);
    EXPECT_EQ(server_.AddSessionWithSocket(session, link->SelectSocket()), 0);
    sessions_.push_back(session);
    return session;
  }
  static ZebTCPComSessionRef MakeUpstream() {
    ZebTCPComSessionRef session(
        msgkit::NewObject<ZebTCPComSession>(msgkit::kRouteTagTowardUpstream, msgkit::kRouteTagTowardClients));
    session->SetClientType(msgkit::kClientTypeUpstream, 0, 0);
    session->SetUpstream(true);
    return session;
  }

  /// Lets every session read and write, as the server's passes do, until a whole round
  /// moves nothing and no output waits.
  void Pump() {
    for (int round = 0; round < 1000; ++round) {
      bool moved = false;
      for (const ZebTCPComSessionRef& session : sessions_) {
        if (!session->IsAttachedToServer() || !session->GetGateway()) continue;
        session->GetGateway()->SetCycleStartTime(msgkit::CurrentRunTimeMicros());
        if (session->ReadFromGateway(*session, 0xFFFFFFFF) > 0) moved = true;
      }
      for (const ZebTCPComSessionRef& session : sessions_) {
        if (!session->IsAttachedToServer() || !session->GetGateway()) continue;
        session->GetGateway()->SetCycleStartTime(msgkit::CurrentRunTimeMicros());
        if (session->WriteToGateway(0xFFFFFFFF) > 0) moved = true;
        // A write pass may end after converting a Message without writing it yet.
        if (session->HasPendingOutput() && !session->GetGateway()->IsInError()) moved = true;
      }
      if (!moved) return;
    }
  }

  void StartLoop() {
    ZebTCPComSessionRef stopper(msgkit::NewObject<StopSession>());
    Attach(stopper, stopPeer_);
    loop_ = std::thread([this] {
      loopResult_ = server_.RunEventLoop();
      loopDone_ = true;
    });
  }
  /// Ends the loop thread (nothing when none runs).
  void StopLoop() {
    if (!loop_.joinable()) return;
    if (stopPeer_.Fd() >= 0) {
      const Bytes stop = Frame({0x1F, 0x7E, 0x31, 0x00, 0x00});
      (void)send(stopPeer_.Fd(), stop.data(), stop.size(), MSG_NOSIGNAL);
    }
    loop_.join();
  }
  /// Waits (deadline) for the loop thread to end by itself.
  bool WaitLoopEnded() {
    const int64_t deadline = NowMillis() + kDeadlineMillis;
    while (NowMillis() < deadline && !loopEnded_()) {
      pollfd none{-1, 0, 0};
      (void)poll(&none, 0, 10);
    }
    if (!loopEnded_()) return false;
    loop_.join();
    return true;
  }

  TestHubServer server_;
  std::vector<ZebTCPComSessionRef> sessions_;
  Peer stopPeer_;
  std::thread loop_;
  int32_t loopResult_ = 99;

 private:
  [[nodiscard]] bool loopEnded_() const { return loopDone_.load(); }
  std::atomic<bool> loopDone_{false};
};

}  // namespace hub_test
