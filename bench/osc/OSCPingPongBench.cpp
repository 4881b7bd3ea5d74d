// OSCPingPongBench.cpp — /ping answered by /pong over loopback UDP: the mixer daemon's OSC session beside a liblo echo server (report only).
//
// Both servers run a loop thread in this process and answer "/ping ,s abc" with "/pong"
// and the same arguments; the client sends one ping, waits for its pong, and repeats.
// Counters: round trips per second, p50_us and p99_us of the round trip, and server_ns
// (the server loop thread's own CPU per round trip, from schedstat). Ours is the real
// OSC UDP session of ravozo beside a frame session, each ping going through the
// datagram read, the time-tag queue, the method table and the queued write; liblo's is
// lo_server_thread with a "/ping" handler that sends the message back. The machine is
// shared: compare the two sides of one run, not runs with each other.
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/OSCUDPSession.h"
#include "ravozo/SysexZeb9MixerSession.h"

#include <benchmark/benchmark.h>

#if defined(SONAVO_HAVE_LIBLO)
#include <lo/lo.h>
#endif

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace msgkit;

// "/ping" ",s" "abc".
const uint8_t kPing[] = {'/', 'p', 'i', 'n', 'g', 0, 0, 0, ',', 's', 0, 0, 'a', 'b', 'c', 0};

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint64_t ThreadCpuNanos(int tid) {
  std::ifstream in("/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(tid) + "/schedstat");
  uint64_t nanos = 0;
  return (in >> nanos) ? nanos : 0;
}

/// A loopback UDP client that sends a ping and waits (2 s at most) for the answer.
class PingClient {
 public:
  explicit PingClient(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    server_.sin_family = AF_INET;
    server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server_.sin_port = htons(port);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  }
  ~PingClient() { close(fd_); }
  bool RoundTrip() {
    if (sendto(fd_, kPing, sizeof(kPing), 0, reinterpret_cast<sockaddr*>(&server_), sizeof(server_)) < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return false;
    uint8_t reply[2048];
    return recv(fd_, reply, sizeof(reply), 0) > 0 && memcmp(reply, "/pong", 5) == 0;
  }

 private:
  int fd_ = -1;
  sockaddr_in server_{};
};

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

void Report(benchmark::State& state, std::vector<int64_t>& trips, uint64_t cpuNanos) {
  if (trips.empty()) return;
  std::sort(trips.begin(), trips.end());
  state.counters["p50_us"] = double(trips[trips.size() / 2]) / 1000.0;
  state.counters["p99_us"] = double(trips[trips.size() * 99 / 100]) / 1000.0;
  state.counters["server_ns"] = double(cpuNanos) / double(trips.size());
  state.counters["pings/s"] = benchmark::Counter(double(trips.size()), benchmark::Counter::kIsRate);
}

template <class Server>
void RunPingPong(benchmark::State& state, Server& server, int tid) {
  PingClient client(server.Port());
  for (int i = 0; i < 100; ++i) {
    if (!client.RoundTrip()) {
      state.SkipWithError("no pong");
      return;
    }
  }
  std::vector<int64_t> trips;
  trips.reserve(1 << 16);
  const uint64_t cpuBefore = ThreadCpuNanos(tid);
  for (auto _ : state) {
    const int64_t start = NowNanos();
    if (!client.RoundTrip()) {
      state.SkipWithError("no pong");
      break;
    }
    trips.push_back(NowNanos() - start);
  }
  Report(state, trips, ThreadCpuNanos(tid) - cpuBefore);
}

void BM_PingPong_Ravozo(benchmark::State& state) {
  RavozoEcho echo;
  if (!echo.Open()) {
    state.SkipWithError("server set-up failed");
    echo.Close();
    return;
  }
  RunPingPong(state, echo, echo.Tid());
  echo.Close();
}
BENCHMARK(BM_PingPong_Ravozo)->UseRealTime()->MinTime(2.0);

#if defined(SONAVO_HAVE_LIBLO)
/// liblo's server thread with a handler that sends each "/ping" back as "/pong".
class LibloEcho {
 public:
  bool Open() {
    thread_ = lo_server_thread_new_with_proto(nullptr, LO_UDP, nullptr);
    if (thread_ == nullptr) return false;
    server_ = lo_server_thread_get_server(thread_);
    lo_server_thread_add_method(thread_, "/ping", nullptr, &LibloEcho::OnPing, this);
    port_ = uint16_t(lo_server_thread_get_port(thread_));
    return lo_server_thread_start(thread_) == 0;
  }
  void Close() {
    if (thread_ != nullptr) lo_server_thread_free(thread_);
    thread_ = nullptr;
  }
  [[nodiscard]] uint16_t Port() const { return port_; }
  [[nodiscard]] int Tid() const { return tid_.load(); }

 private:
  static int OnPing(const char*, const char*, lo_arg**, int, lo_message message, void* self) {
    auto* echo = static_cast<LibloEcho*>(self);
    if (echo->tid_.load() == 0) echo->tid_.store(int(syscall(SYS_gettid)));
    (void)lo_send_message_from(lo_message_get_source(message), echo->server_, "/pong", message);
    return 0;
  }

  lo_server_thread thread_ = nullptr;
  lo_server server_ = nullptr;
  uint16_t port_ = 0;
  std::atomic<int> tid_{0};
};

void BM_PingPong_Liblo(benchmark::State& state) {
  LibloEcho echo;
  if (!echo.Open()) {
    state.SkipWithError("liblo server set-up failed");
    echo.Close();
    return;
  }
  {
    PingClient warm(echo.Port());  // the handler learns its thread id
    if (!warm.RoundTrip()) {
      state.SkipWithError("no pong");
      echo.Close();
      return;
    }
  }
  RunPingPong(state, echo, echo.Tid());
  echo.Close();
}
BENCHMARK(BM_PingPong_Liblo)->UseRealTime()->MinTime(2.0);
#endif

}  // namespace
