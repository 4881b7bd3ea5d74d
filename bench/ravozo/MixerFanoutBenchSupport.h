// MixerFanoutBenchSupport.h — the fan-out driver, latency tally and socket helpers of the fan-out benchmark.
#pragma once

#include "platform/TestServerPort.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace msgkit::bench {

/// A broker process started with an argument vector, output discarded; stopped (SIGTERM,
/// then reaped) by Stop or the destructor. Only the child this object started is signalled.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int result = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) pid_ = -1;
    return pid_ > 0;
  }
  void Stop() {
    if (pid_ <= 0) return;
    (void)kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  [[nodiscard]] pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

/// Says once per process why a peer runs with a setting other than its default.
inline void PrintSettingReason(const char* peer, const char* setting, const char* why) {
  static std::vector<std::string> printed;
  const std::string key = std::string(peer) + setting;
  for (const std::string& seen : printed) {
    if (seen == key) return;
  }
  printed.push_back(key);
  std::fprintf(stderr, "%s: %s -- %s\n", peer, setting, why);
}


inline int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

/// Payload of one value: kind byte 9 (int64) and the stamp (send time << 10 | address
/// index), little-endian, exactly as the mixer flattens an int64 value.
constexpr uint32_t kStampIndexBits = 10;
inline uint64_t MakeStamp(int64_t nanos, uint32_t index) { return (uint64_t(nanos) << kStampIndexBits) | index; }
inline void PutStamp(uint8_t* payload, int64_t nanos, uint32_t index) {
  payload[0] = 9;
  const uint64_t stamp = MakeStamp(nanos, index);
  for (int i = 0; i < 8; ++i) payload[1 + i] = uint8_t(stamp >> (8 * i));
}
inline uint64_t ReadStamp(const uint8_t* payload) {
  uint64_t stamp = 0;
  for (int i = 0; i < 8; ++i) stamp |= uint64_t(payload[1 + i]) << (8 * i);
  return stamp;
}

/// Counts deliveries of the batch in flight and their latencies (1 µs buckets up to 1 s).
class FanoutTally {
 public:
  static constexpr uint32_t kBuckets = 1'000'000;

  FanoutTally(uint32_t clients, uint32_t addresses)
      : addresses_(addresses), seen_(size_t(clients) * addresses, 0), pending_(clients, 0), histogram_(kBuckets, 0) {}

  void BeginBatch(int64_t nanos) {
    batchNanos_ = nanos;
    std::fill(pending_.begin(), pending_.end(), addresses_);
    clientsDone_ = 0;
  }
  /// One value reached `client` at `nowNanos`.
  void Deliver(uint32_t client, const uint8_t* payload, int64_t nowNanos) { DeliverStamp(client, ReadStamp(payload), nowNanos); }
  void DeliverStamp(uint32_t client, uint64_t stamp, int64_t nowNanos) {
    const uint32_t index = uint32_t(stamp & ((1u << kStampIndexBits) - 1));
    const int64_t sent = int64_t(stamp >> kStampIndexBits);
    if (index >= addresses_ || client >= pending_.size()) return;
    if (recording_) {
      ++deliveries_;
      const int64_t micros = std::max<int64_t>(0, (nowNanos - sent) / 1000);
      ++histogram_[size_t(std::min<int64_t>(micros, kBuckets - 1))];
    }
    uint64_t& last = seen_[size_t(client) * addresses_ + index];
    if (sent != batchNanos_ || last == uint64_t(sent)) return;
    last = uint64_t(sent);
    if (--pending_[client] == 0) ++clientsDone_;
  }
  [[nodiscard]] bool BatchDone() const { return clientsDone_ == pending_.size(); }
  void StartRecording() { recording_ = true; }
  [[nodiscard]] uint64_t Deliveries() const { return deliveries_; }
  /// Latency below which `fraction` of the deliveries arrived, in microseconds.
  [[nodiscard]] double PercentileMicros(double fraction) const {
    const uint64_t wanted = uint64_t(fraction * double(deliveries_));
    uint64_t total = 0;
    for (uint32_t i = 0; i < kBuckets; ++i) {
      total += histogram_[i];
      if (total > wanted) return i;
    }
    return kBuckets;
  }

 private:
  uint32_t addresses_;
  std::vector<uint64_t> seen_;
  std::vector<uint32_t> pending_;
  std::vector<uint64_t> histogram_;
  uint32_t clientsDone_ = 0;
  int64_t batchNanos_ = 0;
  uint64_t deliveries_ = 0;
  bool recording_ = false;
};

inline void CloseQuietly(int fd) {
  if (fd >= 0) (void)close(fd);
}

/// A port below the ephemeral range, reserved for this process (the broker binds it right after).
inline uint16_t PickFreePort() { return test_resource::ServerPort(); }

/// A blocking loopback connection with Nagle off, retried for up to 10 s while a freshly
/// started broker comes up; -1 when it never accepts.
inline int ConnectWithRetry(uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      const int one = 1;
      (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      return fd;
    }
    CloseQuietly(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

inline bool SendAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    size -= size_t(sent);
  }
  return true;
}

/// Appends what one read returns (it waits for at least one byte); false at the end of
/// the stream or on error.
inline bool ReadSome(int fd, std::string& buffer) {
  char chunk[65536];
  while (true) {
    const ssize_t got = recv(fd, chunk, sizeof(chunk), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer.append(chunk, size_t(got));
    return true;
  }
}

/// CPU time (ns) that the scheduler charged to one thread ("/proc/<pid>/task/<tid>"), or to
/// every thread of a process (tid 0). Read from schedstat, which counts in nanoseconds
/// (stat's utime and stime tick at 10 ms, too coarse for one batch); 0 when unreadable.
inline uint64_t ThreadCpuNanos(int pid, int tid) {
  auto readOne = [](const std::string& path) -> uint64_t {
    std::ifstream in(path);
    uint64_t ranNanos = 0;
    return (in >> ranNanos) ? ranNanos : 0;
  };
  const std::string base = "/proc/" + std::to_string(pid) + "/task/";
  if (tid != 0) return readOne(base + std::to_string(tid) + "/schedstat");
  uint64_t total = 0;
  if (DIR* tasks = opendir(base.c_str())) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') total += readOne(base + entry->d_name + "/schedstat");
    }
    closedir(tasks);
  }
  return total;
}

/// The CPUs this process may run on, lowest first (empty when unreadable).
inline std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

/// The two cores of a run: the server's (its loop thread, or the broker process) and the
/// measuring thread's, which reads every client. Separate cores, so neither waits for the
/// other's time slice and runs compare alike; -1 each when fewer than two are allowed.
struct FanoutCores {
  int server = -1;
  int clients = -1;
};
inline FanoutCores PickFanoutCores() {
  const std::vector<int> cpus = AllowedCpus();
  static bool told = false;
  if (cpus.size() < 2) {
    if (!told) std::fprintf(stderr, "fan-out: fewer than two CPUs allowed; nothing pinned\n");
    told = true;
    return FanoutCores{};
  }
  if (!told) std::fprintf(stderr, "fan-out: server pinned to CPU %d, clients to CPU %d\n", cpus[0], cpus[1]);
  told = true;
  return FanoutCores{cpus[0], cpus[1]};
}

/// Pins thread `tid` (0: the calling thread) to `cpu`; a negative cpu pins nothing.
/// Threads and processes started by that thread afterwards inherit it.
inline bool PinToCpu(int tid, int cpu) {
  if (cpu < 0) return true;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(tid, sizeof(set), &set) == 0;
}

/// Pins the calling thread to `cpu` for its lifetime, then gives it back the CPUs it had:
/// a broker started meanwhile runs, with every thread it makes, on that CPU alone.
class ScopedCpuPin {
 public:
  explicit ScopedCpuPin(int cpu) {
    CPU_ZERO(&saved_);
    pinned_ = cpu >= 0 && sched_getaffinity(0, sizeof(saved_), &saved_) == 0 && PinToCpu(0, cpu);
  }
  ~ScopedCpuPin() {
    if (pinned_) (void)sched_setaffinity(0, sizeof(saved_), &saved_);
  }
  ScopedCpuPin(const ScopedCpuPin&) = delete;
  ScopedCpuPin& operator=(const ScopedCpuPin&) = delete;

 private:
  cpu_set_t saved_;
  bool pinned_ = false;
};

/// How values travel: one value per message on every side, or all of a batch's values in
/// one message on every side (one PUBLISH payload, one "ovt4" set).
enum class Granularity { kValuePerMessage, kBatchPerMessage };

/// One system under test: a writer connection and N subscriber connections.
class FanoutTransport {
 public:
  static constexpr uint32_t kAddresses = 1000;
  static constexpr uint32_t kPayloadBytes = 9;

  virtual ~FanoutTransport() = default;
  virtual const char* Name() const = 0;
  /// Starts the server on `serverCpu` (-1: anywhere), connects and subscribes every
  /// client; false (with `error`) on failure.
  virtual bool Open(uint32_t clients, Granularity granularity, int serverCpu, std::string& error) = 0;
  /// CPU (ns) the server has used so far: its own process, or its loop thread when it runs
  /// inside the benchmark; 0 when unknown.
  virtual uint64_t ServerCpuNanos() const = 0;
  virtual void Close() = 0;
  /// Writes one batch: every address gets the value stamped with `stampNanos`.
  virtual bool SendBatch(int64_t stampNanos) = 0;
  virtual int SubscriberSocket(uint32_t client) const = 0;
  /// The writer's socket: whatever arrives there is read and dropped.
  virtual int WriterSocket() const = 0;
  /// Reads what is there for `client` and reports each value; false when the stream broke.
  virtual bool ReadSubscriber(uint32_t client, FanoutTally& tally) = 0;
};

/// Sends one batch and reads until every client has all of it; false after 20 s.
inline bool RunBatch(FanoutTransport& transport, FanoutTally& tally, std::vector<pollfd>& fds, std::string& error) {
  const int64_t stamp = NowNanos();
  tally.BeginBatch(stamp);
  if (!transport.SendBatch(stamp)) {
    error = "writing a batch failed";
    return false;
  }
  const int64_t deadline = stamp + 20'000'000'000LL;
  std::string dropped;
  while (!tally.BatchDone()) {
    if (NowNanos() > deadline) {
      error = "a batch was not delivered within 20 s";
      return false;
    }
    const int ready = poll(fds.data(), fds.size(), 1000);
    if (ready < 0 && errno != EINTR) {
      error = "poll failed";
      return false;
    }
    for (size_t i = 0; i + 1 < fds.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      if (!transport.ReadSubscriber(uint32_t(i), tally)) {
        error = "a subscriber's stream broke";
        return false;
      }
    }
    if ((fds.back().revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      dropped.clear();
      if (!ReadSome(fds.back().fd, dropped)) {
        error = "the writer's stream broke";
        return false;
      }
    }
  }
  return true;
}

/// Batches run before the measurement in every repetition: connections, buffers and
/// caches reach their steady state, the same number of batches for every peer.
constexpr int kWarmUpBatches = 20;

/// Runs the fan-out for `clients` subscribers, the server and the measuring thread each
/// pinned to a core of its own; counters: "ms/batch" (wall time per batch of 1,000
/// values, every client served), "updates/s" (values delivered to all clients together),
/// "p50_us" and "p99_us" (set to delivery), "server_ns/value" (the server's own CPU per
/// value delivered, so the measuring thread's decoding does not decide the ratio) and
/// "server_us/client/batch" (the same per client and batch). `program` is the broker
/// binary that must exist (null: none needed); without it the row says so and reports
/// nothing.
inline void RunFanout(benchmark::State& state, FanoutTransport& transport, uint32_t clients, Granularity granularity,
                      const char* program) {
  if (program != nullptr && access(program, X_OK) != 0) {
    state.SkipWithError((std::string(program) + " is not installed: no figures for this peer").c_str());
    return;
  }
  const FanoutCores cores = PickFanoutCores();
  (void)PinToCpu(0, cores.clients);  // this thread reads every client
  std::string error;
  if (!transport.Open(clients, granularity, cores.server, error)) {
    transport.Close();
    state.SkipWithError(error.c_str());
    return;
  }
  FanoutTally tally(clients, FanoutTransport::kAddresses);
  std::vector<pollfd> fds;
  for (uint32_t c = 0; c < clients; ++c) fds.push_back(pollfd{transport.SubscriberSocket(c), POLLIN, 0});
  fds.push_back(pollfd{transport.WriterSocket(), POLLIN, 0});
  bool ok = true;
  for (int warmUp = 0; warmUp < kWarmUpBatches && ok; ++warmUp) ok = RunBatch(transport, tally, fds, error);
  tally.StartRecording();
  const uint64_t cpuStart = transport.ServerCpuNanos();
  const int64_t start = NowNanos();
  for (auto _ : state) {
    if (ok && !RunBatch(transport, tally, fds, error)) ok = false;
  }
  const double seconds = double(NowNanos() - start) / 1e9;
  const uint64_t serverCpuNanos = transport.ServerCpuNanos() - cpuStart;
  transport.Close();
  if (!ok) {
    state.SkipWithError(error.c_str());
    return;
  }
  const double batches = double(state.iterations());
  state.counters["ms/batch"] = batches > 0 ? seconds * 1e3 / batches : 0.0;
  state.counters["updates/s"] = double(tally.Deliveries()) / seconds;
  state.counters["p50_us"] = tally.PercentileMicros(0.50);
  state.counters["p99_us"] = tally.PercentileMicros(0.99);
  if (tally.Deliveries() > 0) state.counters["server_ns/value"] = double(serverCpuNanos) / double(tally.Deliveries());
  if (batches > 0) state.counters["server_us/client/batch"] = double(serverCpuNanos) / 1e3 / batches / double(clients);
  state.counters["server_cpu_%"] = 100.0 * double(serverCpuNanos) / 1e9 / seconds;
}

}  // namespace msgkit::bench
