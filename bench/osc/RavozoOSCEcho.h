// RavozoOSCEcho.h — the mixer daemon's OSC UDP session beside a frame session on a loop thread of
// the benchmark program, as the peer of benchmarks that ping it.
#pragma once

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/OSCUDPSession.h"
#include "ravozo/SysexZeb9MixerSession.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace bench_osc {

using msgkit::AbstractGatewayMessageReceiver;
using msgkit::AbstractReflectSession;
using msgkit::AbstractReflectSessionRef;
using msgkit::BindDatagramSocket;
using msgkit::CreateConnectedSocketPair;
using msgkit::MessageRef;
using msgkit::OpenUDPSocket;
using msgkit::OSCUDPSession;
using msgkit::ReceiveSocketData;
using msgkit::ReflectServer;
using msgkit::SetSocketBlocking;
using msgkit::String;
using msgkit::SysexZeb9MixerSession;

/// Answers the stop byte by ending its server's loop.
class BenchStopSession : public AbstractReflectSession {
 public:
  const char* TypeName() const override { return "BenchStopSession"; }
  void MessageReceivedFromGateway(const MessageRef&, void*) override {}
  int32_t ReadFromGateway(AbstractGatewayMessageReceiver&, uint32_t) override {
    uint8_t byte = 0;
    const int32_t got = ReceiveSocketData(SocketDescriptor(), &byte, 1, false);
    if (got != 0 && GetOwner() != nullptr) GetOwner()->EndServer();
    return got < 0 ? 0 : got;
  }
};

/// The mixer daemon's OSC UDP session and a frame session, on a loop thread.
class RavozoEcho {
 public:
  bool Open() {
    int32_t frameEnd = -1;
    int32_t stopEnd = -1;
    if (CreateConnectedSocketPair(&frameEnd, &hub_) != 0 || CreateConnectedSocketPair(&stopEnd, &stop_) != 0) {
      return false;
    }
    server_.SetDoLogging(false);
    AbstractReflectSessionRef frame(new SysexZeb9MixerSession(String(), String("bench"), 0, nullptr, 0, 0, 0, 0));
    if (server_.AddSessionWithSocket(frame, frameEnd) != 0) return false;
    if (server_.AddSessionWithSocket(AbstractReflectSessionRef(new BenchStopSession), stopEnd) != 0) return false;
    const int32_t socket = OpenUDPSocket();
    if (socket < 0 || BindDatagramSocket(socket, 0, &port_, INADDR_LOOPBACK) != 0 ||
        SetSocketBlocking(socket, false) != 0) {
      return false;
    }
    if (server_.AddSessionWithSocket(AbstractReflectSessionRef(new OSCUDPSession), socket) != 0) return false;
    loop_ = std::thread([this] {
      tid_.store(int(syscall(SYS_gettid)));
      (void)server_.RunEventLoop();
    });
    while (tid_.load() == 0) std::this_thread::yield();
    // The frame session's output to the hub is read and dropped by a small thread.
    drain_ = std::thread([this] {
      uint8_t sink[65536];
      while (read(hub_, sink, sizeof(sink)) > 0) {
      }
    });
    return true;
  }
  void Close() {
    const uint8_t byte = 'S';
    (void)write(stop_, &byte, 1);
    if (loop_.joinable()) loop_.join();
    server_.Cleanup();
    shutdown(hub_, SHUT_RDWR);
    if (drain_.joinable()) drain_.join();
    close(hub_);
    close(stop_);
  }
  [[nodiscard]] uint16_t Port() const { return port_; }
  [[nodiscard]] int Tid() const { return tid_.load(); }

 private:
  ReflectServer server_;
  std::thread loop_;
  std::thread drain_;
  std::atomic<int> tid_{0};
  int32_t hub_ = -1;
  int32_t stop_ = -1;
  uint16_t port_ = 0;
};

}  // namespace bench_osc
