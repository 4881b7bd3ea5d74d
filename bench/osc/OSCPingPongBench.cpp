// OSCPingPongBench.cpp — /ping answered by /pong over loopback UDP: the mixer daemon's OSC session beside a liblo echo server (report only).
//
// Ping/pong: both servers run a loop thread in this process and answer "/ping ,s abc" with "/pong"
// and the same arguments; the client sends one ping, waits for its pong, and repeats.
// Counters: round trips per second, p50_us and p99_us of the round trip, and server_ns
// (the server loop thread's own CPU per round trip, from schedstat). Ours is the real
// OSC UDP session of ravozo beside a frame session, each ping going through the
// datagram read, the time-tag queue, the method table and the queued write; liblo's is
// lo_server_thread with a "/ping" handler that sends the message back. The machine is
// shared: compare the two sides of one run, not runs with each other. The subscriber
// benchmark has no peer (liblo serves no subscriptions) and reports ours alone.
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "osc/RavozoOSCEcho.h"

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
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace msgkit;
using bench_osc::RavozoEcho;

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
  bool Send(const std::vector<uint8_t>& packet) {
    return sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&server_), sizeof(server_)) ==
           ssize_t(packet.size());
  }
  /// One datagram within 2 s, or -1.
  ssize_t Receive(uint8_t* buffer, size_t size) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return -1;
    return recv(fd_, buffer, size, 0);
  }
  // Waits for the /pong; any other datagram (the mixer daemon's "unsubscribed" notice after
  // the first ping of a peer without subscriptions) is passed over.
  bool RoundTrip() {
    if (sendto(fd_, kPing, sizeof(kPing), 0, reinterpret_cast<sockaddr*>(&server_), sizeof(server_)) < 0) return false;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 2000) != 1) return false;
      uint8_t reply[2048];
      const ssize_t got = recv(fd_, reply, sizeof(reply), 0);
      if (got <= 0) return false;
      if (got >= 5 && memcmp(reply, "/pong", 5) == 0) return true;
    }
  }

 private:
  int fd_ = -1;
  sockaddr_in server_{};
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


// ---- Subscribers ----

// "/subscribeblock" or "/setblock" over Input Level first..last (two address blobs), with
// `values` floats after them for a set.
std::vector<uint8_t> BlockPacket(const char* address, int16_t first, int16_t last, int values, uint32_t round = 0) {
  std::vector<uint8_t> out;
  auto putString = [&out](const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.resize((out.size() + 4) & ~size_t(3), 0);
  };
  auto putWord = [&out](uint32_t w) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(w >> shift));
  };
  putString(address);
  putString(",bb" + std::string(size_t(values), 'f'));
  for (int16_t n : {first, last}) {
    putWord(6);
    putWord(0xFF8EFFA2);                        // Input, Level
    putWord(uint32_t(uint16_t(n)) << 16);       // index, padding
  }
  // A value unchanged since the last set reaches no subscriber: every round differs.
  for (int i = 0; i < values; ++i) putWord(0x3F000000 + (round << 8) + uint32_t(i));
  return out;
}

// Pairs in one "/got": the 'b' tags after ",s".
int CountGotPairs(const uint8_t* packet, ssize_t length) {
  if (length < 12 || memcmp(packet, "/got", 4) != 0) return 0;
  int pairs = 0;
  for (ssize_t i = 10; i < length && packet[i] != 0; ++i) pairs += packet[i] == 'b' ? 1 : 0;
  return pairs;
}

// 10 UDP subscribers of 2,000 addresses; a writer sets 100 of them per batch, one batch
// per 10 ms at most. Counters: got_bytes/change (bytes of "/got" a subscriber receives
// per changed value), server_ns/change (the loop thread's CPU per value delivered to one
// subscriber), p50_us (set to the last subscriber's last value).
void BM_SubscriberFanout_Ravozo(benchmark::State& state) {
  constexpr int kSubscribers = 10;
  constexpr int16_t kAddresses = 2000;
  constexpr int kChangesPerBatch = 100;
  RavozoEcho server;
  if (!server.Open()) {
    state.SkipWithError("server set-up failed");
    server.Close();
    return;
  }
  std::vector<std::unique_ptr<PingClient>> subscribers;
  const std::vector<uint8_t> subscribe = BlockPacket("/subscribeblock", 0, kAddresses - 1, 0);
  for (int i = 0; i < kSubscribers; ++i) {
    subscribers.push_back(std::make_unique<PingClient>(server.Port()));
    if (!subscribers.back()->Send(subscribe) || !subscribers.back()->RoundTrip()) {
      state.SkipWithError("subscribe failed");
      server.Close();
      return;
    }
  }
  PingClient writer(server.Port());
  std::vector<int64_t> trips;
  uint64_t bytes = 0;
  uint64_t changes = 0;
  int16_t first = 0;
  const uint64_t cpuBefore = ThreadCpuNanos(server.Tid());
  for (auto _ : state) {
    const int64_t start = NowNanos();
    const uint32_t round = uint32_t(trips.size() + 1);
    if (!writer.Send(BlockPacket("/setblock", first, int16_t(first + kChangesPerBatch - 1), kChangesPerBatch, round))) {
      state.SkipWithError("set failed");
      break;
    }
    bool missed = false;
    for (auto& subscriber : subscribers) {
      int pairs = 0;
      while (pairs < kChangesPerBatch) {
        uint8_t packet[2048];
        const ssize_t got = subscriber->Receive(packet, sizeof(packet));
        if (got <= 0) break;
        bytes += uint64_t(got);
        pairs += CountGotPairs(packet, got);
      }
      missed = missed || pairs < kChangesPerBatch;
    }
    if (missed) {
      state.SkipWithError("a subscriber missed values");
      break;
    }
    const int64_t elapsed = NowNanos() - start;
    trips.push_back(elapsed);
    changes += kChangesPerBatch;
    first = int16_t((first + kChangesPerBatch) % kAddresses);
    if (elapsed < 10'000'000) std::this_thread::sleep_for(std::chrono::nanoseconds(10'000'000 - elapsed));
  }
  const uint64_t cpu = ThreadCpuNanos(server.Tid()) - cpuBefore;
  if (!trips.empty()) {
    std::sort(trips.begin(), trips.end());
    state.counters["p50_us"] = double(trips[trips.size() / 2]) / 1000.0;
    state.counters["got_bytes/change"] = double(bytes) / double(changes * kSubscribers);
    state.counters["server_ns/change"] = double(cpu) / double(changes * kSubscribers);
  }
  server.Close();
}
BENCHMARK(BM_SubscriberFanout_Ravozo)->UseRealTime()->MinTime(2.0);

}  // namespace
