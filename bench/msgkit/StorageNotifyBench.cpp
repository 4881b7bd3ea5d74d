// StorageNotifyBench.cpp — change notifications of the tree database to N subscribers, beside Redis PSUBSCRIBE, with each server's own CPU per delivery.
#include "BenchProcessSupport.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "platform/ChildProcess.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace msgkit {
namespace {

constexpr int kWaitMs = 10000;  // a run that waits longer than this has failed
constexpr uint32_t kPayloadBytes = 100;
constexpr int kBurst = 100;     // changes per throughput iteration

/// CPU time (user + system, µs) of a process or one of its threads, from /proc; 0 when it
/// cannot be read. The kernel counts in clock ticks (usually 10 ms), so runs must be long.
uint64_t ProcCpuMicros(const std::string& statPath) {
  FILE* file = fopen(statPath.c_str(), "r");
  if (file == nullptr) return 0;
  char line[1024];
  const bool got = fgets(line, sizeof(line), file) != nullptr;
  fclose(file);
  if (!got) return 0;
  const char* rest = strrchr(line, ')');  // the command name may hold spaces
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  if (rest == nullptr ||
      sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) {
    return 0;
  }
  return (utime + stime) * 1'000'000ull / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK));
}

/// Reports the server's own CPU per delivery beside the wall time, so that the measuring
/// thread's decoding does not decide the comparison.
void ReportServerCpu(benchmark::State& state, uint64_t cpuMicros, uint64_t deliveries) {
  state.counters["server_cpu_us_per_delivery"] =
      deliveries > 0 ? static_cast<double>(cpuMicros) / static_cast<double>(deliveries) : 0.0;
}

/// Ends its server's loop when a byte arrives on its socket (the loop is not ours to touch).
class StopSession : public AbstractReflectSession {
 public:
  const char* TypeName() const override { return "Stop Session"; }
  AbstractMessageIOGateway* CreateDefaultGateway() override { return new WakeGateway; }
  void MessageReceivedFromGateway(const MessageRef&, void*) override { EndServer(); }

 private:
  class WakeGateway : public AbstractMessageIOGateway {
   public:
    bool HasPendingOutput() const override { return false; }
    int32_t WriteQueuedMessages(uint32_t) override { return 0; }
    int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t) override {
      uint8_t bytes[16];
      const int32_t got = GetDataIO() ? GetDataIO()->Read(bytes, sizeof(bytes)) : -1;
      if (got > 0) receiver.DeliverMessage(MessageRef());
      return got;
    }
  };
};

/// A storage server on a free loopback port, run on its own thread.
class StorageServerThread {
 public:
  /// `backlog`: the listen backlog of the storage port (the server's default otherwise).
  explicit StorageServerThread(uint32_t backlog = 0) : factory_(new StorageReflectSessionFactory) {
    server_.SetDoLogging(false);
    if (backlog > 0) server_.SetListenBacklog(backlog);
    int32_t a = -1;
    if (CreateConnectedSocketPair(&a, &stopSocket_) != 0) return;
    ok_ = server_.AddSessionWithSocket(AbstractReflectSessionRef(new StopSession), a) == 0 &&
          server_.InstallAcceptFactory(0, factory_) == 0;
    if (ok_) {
      thread_ = std::thread([this] {
        threadId_ = gettid();
        (void)server_.RunEventLoop();
      });
    }
  }
  ~StorageServerThread() {
    if (thread_.joinable()) {
      const uint8_t stop = 'S';
      (void)SendSocketData(stopSocket_, &stop, 1, true);
      thread_.join();
    }
    server_.Cleanup();
    CloseSocketDescriptor(stopSocket_);
  }
  bool Ok() const { return ok_; }
  uint16_t Port() const { return factory_->GetPort(); }
  /// CPU used so far by the loop thread alone.
  uint64_t CpuMicros() const {
    return ProcCpuMicros("/proc/self/task/" + std::to_string(threadId_.load()) + "/stat");
  }

 private:
  ReflectServer server_;
  std::atomic<pid_t> threadId_{0};
  Ref<StorageReflectSessionFactory> factory_;
  int32_t stopSocket_ = -1;
  bool ok_ = false;
  std::thread thread_;
};

/// Counts the node entries of the "!Pr2" results it reads and notes the pongs.
class NotificationCounter : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef& msg, void*) override {
    if (!msg) return;
    if (msg->what == kResultDataItems) {
      notifications += msg->CountFieldsOfType(kMessageTypeCode);
    } else if (msg->what == kResultPong) {
      ++pongs;
    }
  }
  uint64_t notifications = 0;
  uint64_t pongs = 0;
};

/// One client connection driven by the benchmark thread.
struct Client {
  Ref<MessageIOGateway> gateway;
  NotificationCounter counter;
  int32_t socket = -1;

  bool Connect(uint16_t port) { return Adopt(ConnectToAddress(kLoopbackIPAddress, port)); }
  /// Takes a connected socket (or one whose connect is under way).
  bool Adopt(int32_t connected) {
    socket = connected;
    if (socket < 0) return false;
    gateway = Ref<MessageIOGateway>(new MessageIOGateway);
    gateway->ReplaceDataIO(DataIORef(new TCPSocketDataIO(socket, false)));
    return true;
  }
  bool Send(const MessageRef& msg) { return gateway->QueueMessage(msg) == 0 && Flush(); }
  bool Flush() {
    while (gateway->HasPendingOutput()) {
      if (gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit) < 0) return false;
      if (!gateway->HasPendingOutput()) break;
      pollfd entry{socket, POLLOUT, 0};
      if (poll(&entry, 1, kWaitMs) <= 0) return false;
    }
    return true;
  }
  bool Read() { return gateway->ReceiveMessages(counter, AbstractMessageIOGateway::kNoByteLimit) >= 0; }
};

/// Reads from every client until `done` holds for all of them; false on time-out or error.
template <class Done>
bool ReadUntil(std::vector<std::unique_ptr<Client>>& clients, Done done) {
  std::vector<pollfd> fds(clients.size());
  while (true) {
    size_t waiting = 0;
    for (size_t i = 0; i < clients.size(); ++i) {
      const bool finished = done(*clients[i]);
      fds[i] = pollfd{finished ? -1 : clients[i]->socket, POLLIN, 0};
      waiting += finished ? 0 : 1;
    }
    if (waiting == 0) return true;
    if (poll(fds.data(), fds.size(), kWaitMs) <= 0) return false;
    for (size_t i = 0; i < clients.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0 && !clients[i]->Read()) return false;
    }
  }
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    (void)setrlimit(RLIMIT_NOFILE, &limit);
  }
}

/// N subscribers of "a/*" and one writer on a running storage server.
struct StorageSetup {
  StorageServerThread server;
  std::unique_ptr<Client> writer = std::make_unique<Client>();
  std::vector<std::unique_ptr<Client>> subscribers;
  MessageRef change;

  bool Start(int n) {
    RaiseDescriptorLimit();
    if (!server.Ok() || !writer->Connect(server.Port())) return false;
    MessageRef subscribe = ObtainMessageFromPool(kCommandSetParameters);
    MessageRef ping = ObtainMessageFromPool(kCommandPing);
    if (!subscribe || subscribe->AppendBool("SUBSCRIBE:a/*", true) != 0 ||
        subscribe->AppendBool(kFieldQuietSubscribe, true) != 0 || !ping) {
      return false;
    }
    for (int i = 0; i < n; ++i) {
      subscribers.push_back(std::make_unique<Client>());
      if (!subscribers.back()->Connect(server.Port()) || !subscribers.back()->Send(subscribe) ||
          !subscribers.back()->Send(ping)) {
        return false;
      }
    }
    // The pong comes after the subscription has been made.
    if (!ReadUntil(subscribers, [](Client& c) { return c.counter.pongs >= 1; })) return false;
    MessageRef payload = ObtainMessageFromPool(1);
    change = ObtainMessageFromPool(kCommandSetData);
    return payload && change && payload->AppendString("text", String(std::string(kPayloadBytes, 'x').c_str())) == 0 &&
           change->AppendMessage("a/x", payload) == 0;
  }
  uint64_t Delivered() const {
    uint64_t total = 0;
    for (const auto& s : subscribers) total += s->counter.notifications;
    return total;
  }
};

// One change at a time: the time per iteration is the latency until the last of the N
// subscribers holds the change.
void BM_StorageNotify_Latency(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  StorageSetup setup;
  if (!setup.Start(n)) {
    state.SkipWithError("could not set up the server and clients");
    return;
  }
  uint64_t expected = 0;
  const uint64_t cpuBefore = setup.server.CpuMicros();
  const uint64_t deliveredBefore = setup.Delivered();
  for (auto _ : state) {
    expected += 1;
    if (!setup.writer->Send(setup.change) ||
        !ReadUntil(setup.subscribers, [&](Client& c) { return c.counter.notifications >= expected; })) {
      state.SkipWithError("notification lost");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(setup.Delivered()));
  ReportServerCpu(state, setup.server.CpuMicros() - cpuBefore, setup.Delivered() - deliveredBefore);
  state.counters["subscribers"] = n;
}
BENCHMARK(BM_StorageNotify_Latency)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A burst of 100 separate changes, queued by the writer and then written together (as
// Redis gets its 100 PUBLISH commands pipelined in one write): the server still handles
// and notifies each change on its own, one notification per change per subscriber, so
// this is the rate of notifications the server sustains.
void BM_StorageNotify_Throughput(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  StorageSetup setup;
  if (!setup.Start(n)) {
    state.SkipWithError("could not set up the server and clients");
    return;
  }
  uint64_t expected = 0;
  const uint64_t cpuBefore = setup.server.CpuMicros();
  const uint64_t deliveredBefore = setup.Delivered();
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) {
      if (setup.writer->gateway->QueueMessage(setup.change) != 0) state.SkipWithError("queue refused");
    }
    expected += kBurst;
    if (!setup.writer->Flush() ||
        !ReadUntil(setup.subscribers, [&](Client& c) { return c.counter.notifications >= expected; })) {
      state.SkipWithError("notification lost");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(setup.Delivered()));
  ReportServerCpu(state, setup.server.CpuMicros() - cpuBefore, setup.Delivered() - deliveredBefore);
  state.counters["subscribers"] = n;
}
BENCHMARK(BM_StorageNotify_Throughput)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// The same with Redis pub/sub, when redis-server is installed.

std::string FindProgram(const char* name) {
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

/// A redis-server of our own on a free loopback port, with its defaults (client output
/// limits included) except persistence: snapshots would be disk work of another process
/// inside the measurement, and no run here lasts long enough to want one.
class RedisServer {
 public:
  RedisServer() {
    const std::string program = FindProgram("redis-server");
    if (program.empty()) return;
    uint16_t port = 0;
    const int32_t probe = CreateListeningSocket(0, 1, &port, kLoopbackIPAddress);
    if (probe < 0) return;
    CloseSocketDescriptor(probe);  // the port is free again for redis to take
    port_ = port;
    const std::string portText = std::to_string(port);
    const char* args[] = {program.c_str(), "--port",     portText.c_str(), "--bind", "127.0.0.1",
                          "--save",        "",           "--appendonly",   "no",     "--daemonize",
                          "no",            "--loglevel", "warning",        nullptr};
    // Its start-up notices would land between the benchmark's result lines.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return;
    }
    // Ready once it accepts a connection.
    const uint64_t deadline = CurrentRunTimeMicros() + uint64_t{kWaitMs} * 1000;
    while (CurrentRunTimeMicros() < deadline) {
      const int32_t s = ConnectToAddress(kLoopbackIPAddress, port_);
      if (s >= 0) {
        CloseSocketDescriptor(s);
        ready_ = true;
        return;
      }
      (void)SleepMicros(10000);
    }
  }
  ~RedisServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);  // our own child
      int status = 0;
      (void)waitpid(pid_, &status, 0);
    }
  }
  bool Ready() const { return ready_; }
  uint16_t Port() const { return port_; }
  /// CPU used so far by the whole redis-server process.
  uint64_t CpuMicros() const { return ProcCpuMicros("/proc/" + std::to_string(pid_) + "/stat"); }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  bool ready_ = false;
};

/// A Redis connection that counts the "pmessage" pushes it reads (RESP arrays).
struct RedisClient {
  int32_t socket = -1;
  std::string buffer;
  uint64_t messages = 0;

  ~RedisClient() { CloseSocketDescriptor(socket); }
  bool Connect(uint16_t port) {
    socket = ConnectToAddress(kLoopbackIPAddress, port);
    return socket >= 0;
  }
  bool Send(const std::string& bytes) {
    return SendSocketData(socket, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), true) ==
           int32_t(bytes.size());
  }
  /// Reads what is there and counts the complete top-level replies.
  bool Read() {
    char chunk[65536];
    const ssize_t got = recv(socket, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (got == 0) return false;
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    buffer.append(chunk, size_t(got));
    size_t pos = 0;
    while (true) {
      const size_t end = SkipReply(pos);
      if (end == std::string::npos) break;
      ++messages;
      pos = end;
    }
    buffer.erase(0, pos);
    return true;
  }
  // The end of the reply at `pos`, or npos while it is incomplete.
  size_t SkipReply(size_t pos) const {
    const size_t lineEnd = buffer.find("\r\n", pos);
    if (lineEnd == std::string::npos) return std::string::npos;
    const long count = strtol(buffer.c_str() + pos + 1, nullptr, 10);
    switch (buffer[pos]) {
      case '*': {
        size_t next = lineEnd + 2;
        for (long i = 0; i < count; ++i) {
          next = SkipReply(next);
          if (next == std::string::npos) return next;
        }
        return next;
      }
      case '$':
        if (count < 0) return lineEnd + 2;
        return buffer.size() >= lineEnd + 2 + size_t(count) + 2 ? lineEnd + 2 + size_t(count) + 2 : std::string::npos;
      default:
        return lineEnd + 2;
    }
  }
};

std::string Command(std::initializer_list<std::string> parts) {
  std::string out = "*" + std::to_string(parts.size()) + "\r\n";
  for (const std::string& part : parts) out += "$" + std::to_string(part.size()) + "\r\n" + part + "\r\n";
  return out;
}

template <class Done>
bool ReadRedisUntil(std::vector<std::unique_ptr<RedisClient>>& clients, Done done) {
  std::vector<pollfd> fds(clients.size());
  while (true) {
    size_t waiting = 0;
    for (size_t i = 0; i < clients.size(); ++i) {
      const bool finished = done(*clients[i]);
      fds[i] = pollfd{finished ? -1 : clients[i]->socket, POLLIN, 0};
      waiting += finished ? 0 : 1;
    }
    if (waiting == 0) return true;
    if (poll(fds.data(), fds.size(), kWaitMs) <= 0) return false;
    for (size_t i = 0; i < clients.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0 && !clients[i]->Read()) return false;
    }
  }
}

void RunRedis(benchmark::State& state, int burst) {
  const int n = static_cast<int>(state.range(0));
  RaiseDescriptorLimit();
  RedisServer redis;
  if (!redis.Ready()) {
    state.SkipWithError("redis-server is not installed (or did not start)");
    return;
  }
  RedisClient publisher;
  std::vector<std::unique_ptr<RedisClient>> subscribers;
  if (!publisher.Connect(redis.Port())) {
    state.SkipWithError("cannot connect");
    return;
  }
  for (int i = 0; i < n; ++i) {
    subscribers.push_back(std::make_unique<RedisClient>());
    if (!subscribers.back()->Connect(redis.Port()) || !subscribers.back()->Send(Command({"PSUBSCRIBE", "a/*"}))) {
      state.SkipWithError("cannot subscribe");
      return;
    }
  }
  // The PSUBSCRIBE confirmation counts as the first reply.
  if (!ReadRedisUntil(subscribers, [](RedisClient& c) { return c.messages >= 1; })) {
    state.SkipWithError("no subscription confirmation");
    return;
  }
  std::string publishBurst;
  for (int i = 0; i < burst; ++i) publishBurst += Command({"PUBLISH", "a/x", std::string(kPayloadBytes, 'x')});
  state.SetLabel("persistence off (no snapshot disk work)");
  uint64_t expected = 1;
  const uint64_t cpuBefore = redis.CpuMicros();
  for (auto _ : state) {
    expected += uint64_t(burst);
    if (!publisher.Send(publishBurst) ||
        !ReadRedisUntil(subscribers, [&](RedisClient& c) { return c.messages >= expected; })) {
      state.SkipWithError("message lost");
      break;
    }
    (void)publisher.Read();  // the publisher's integer replies
  }
  const uint64_t delivered = static_cast<uint64_t>(state.iterations()) * uint64_t(burst) * uint64_t(n);
  state.SetItemsProcessed(static_cast<int64_t>(delivered));
  ReportServerCpu(state, redis.CpuMicros() - cpuBefore, delivered);
  state.counters["subscribers"] = n;
}

void BM_RedisPSubscribe_Latency(benchmark::State& state) { RunRedis(state, 1); }
BENCHMARK(BM_RedisPSubscribe_Latency)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RedisPSubscribe_Throughput(benchmark::State& state) { RunRedis(state, kBurst); }
BENCHMARK(BM_RedisPSubscribe_Throughput)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);

/// Starts `count` connects to `port` at once and waits until all have completed; the
/// sockets in `out`, or false on failure or time-out.
bool ConnectCrowd(uint16_t port, int count, std::vector<int32_t>& out) {
  out.clear();
  std::vector<pollfd> fds;
  for (int i = 0; i < count; ++i) {
    bool connectedNow = false;
    const int32_t socket = StartAsyncConnect(kLoopbackIPAddress, port, &connectedNow);
    if (socket < 0) return false;
    out.push_back(socket);
    fds.push_back(pollfd{connectedNow ? -1 : socket, POLLOUT, 0});
  }
  while (true) {
    size_t waiting = 0;
    for (const pollfd& entry : fds) waiting += entry.fd >= 0 ? 1 : 0;
    if (waiting == 0) return true;
    if (poll(fds.data(), fds.size(), kWaitMs) <= 0) return false;
    for (pollfd& entry : fds) {
      if (entry.fd < 0 || entry.revents == 0) continue;
      if (FinishAsyncConnect(entry.fd) != 0) return false;
      entry.fd = -1;
    }
  }
}

void CloseCrowd(std::vector<int32_t>& sockets) {
  for (int32_t socket : sockets) CloseSocketDescriptor(socket);
  sockets.clear();
}

// ---------------------------------------------------------------------------------------
// Ping round trip while N other connections sit idle: the loop's cost must not grow with
// them. Both servers run at their defaults; the server's CPU per ping comes from /proc.

void BM_StorageServer_PingWithIdleClients(benchmark::State& state) {
  const int idle = static_cast<int>(state.range(0));
  RaiseDescriptorLimit();
  StorageServerThread server;
  std::vector<std::unique_ptr<Client>> idlers;
  Client pinger;
  if (!server.Ok() || !pinger.Connect(server.Port())) {
    state.SkipWithError("could not set up the server");
    return;
  }
  // All at once: one by one, a connect waits for the one before it to be accepted.
  std::vector<int32_t> sockets;
  if (!ConnectCrowd(server.Port(), idle, sockets)) {
    CloseCrowd(sockets);
    state.SkipWithError("connect failed");
    return;
  }
  for (int32_t socket : sockets) {
    idlers.push_back(std::make_unique<Client>());
    (void)idlers.back()->Adopt(socket);  // takes any socket of 0 and up
  }
  const MessageRef ping = ObtainMessageFromPool(kCommandPing);
  std::vector<std::unique_ptr<Client>> one;
  one.push_back(std::make_unique<Client>());
  one[0]->socket = pinger.socket;
  one[0]->gateway = pinger.gateway;
  const uint64_t cpuBefore = server.CpuMicros();
  uint64_t pongs = 0;
  for (auto _ : state) {
    ++pongs;
    if (!one[0]->Send(ping) || !ReadUntil(one, [&](Client& c) { return c.counter.pongs >= pongs; })) {
      state.SkipWithError("pong lost");
      break;
    }
  }
  one[0]->socket = -1;  // the pinger owns it
  state.counters["server_cpu_us_per_ping"] =
      pongs > 0 ? static_cast<double>(server.CpuMicros() - cpuBefore) / static_cast<double>(pongs) : 0.0;
  state.counters["idle"] = idle;
}
BENCHMARK(BM_StorageServer_PingWithIdleClients)->Arg(0)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Redis_PingWithIdleClients(benchmark::State& state) {
  const int idle = static_cast<int>(state.range(0));
  RaiseDescriptorLimit();
  RedisServer redis;
  if (!redis.Ready()) {
    state.SkipWithError("redis-server is not installed (or did not start)");
    return;
  }
  std::vector<std::unique_ptr<RedisClient>> idlers;
  std::vector<std::unique_ptr<RedisClient>> pinger;
  pinger.push_back(std::make_unique<RedisClient>());
  if (!pinger[0]->Connect(redis.Port())) {
    state.SkipWithError("cannot connect");
    return;
  }
  std::vector<int32_t> sockets;
  if (!ConnectCrowd(redis.Port(), idle, sockets)) {
    CloseCrowd(sockets);
    state.SkipWithError("connect failed");
    return;
  }
  for (int32_t socket : sockets) {
    idlers.push_back(std::make_unique<RedisClient>());
    idlers.back()->socket = socket;
  }
  state.SetLabel("persistence off (no snapshot disk work)");
  const std::string command = Command({"PING"});
  const uint64_t cpuBefore = redis.CpuMicros();
  uint64_t pongs = 0;
  for (auto _ : state) {
    ++pongs;
    if (!pinger[0]->Send(command) || !ReadRedisUntil(pinger, [&](RedisClient& c) { return c.messages >= pongs; })) {
      state.SkipWithError("pong lost");
      break;
    }
  }
  state.counters["server_cpu_us_per_ping"] =
      pongs > 0 ? static_cast<double>(redis.CpuMicros() - cpuBefore) / static_cast<double>(pongs) : 0.0;
  state.counters["idle"] = idle;
}
BENCHMARK(BM_Redis_PingWithIdleClients)->Arg(0)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------
// 1,000 clients connecting at once: every connect is started before any completes, then
// each client sends one ping; an iteration ends when all 1,000 have their pong, so it is
// the time until the last of the crowd is accepted and served. The storage server runs
// with a backlog of 20 and with the default 1,024 that every daemon's listener takes; the
// cue server as its own process (`simframe cued`); Redis with its default (511, clamped by
// the kernel's somaxconn).

constexpr int kCrowd = 1000;

void BM_StorageServer_ConnectBurst(benchmark::State& state) {
  RaiseDescriptorLimit();
  StorageServerThread server(static_cast<uint32_t>(state.range(0)));
  if (!server.Ok()) {
    state.SkipWithError("could not set up the server");
    return;
  }
  const MessageRef ping = ObtainMessageFromPool(kCommandPing);
  std::vector<int32_t> sockets;
  for (auto _ : state) {
    std::vector<std::unique_ptr<Client>> crowd;
    bool ok = ConnectCrowd(server.Port(), kCrowd, sockets);
    for (size_t i = 0; ok && i < sockets.size(); ++i) {
      crowd.push_back(std::make_unique<Client>());
      ok = crowd.back()->Adopt(sockets[i]) && crowd.back()->Send(ping);
    }
    sockets.erase(sockets.begin(), sockets.begin() + std::ptrdiff_t(crowd.size()));  // the clients own these
    ok = ok && ReadUntil(crowd, [](Client& c) { return c.counter.pongs >= 1; });
    CloseCrowd(sockets);
    if (!ok) {
      // With a small backlog the kernel drops connections past it and the clients wait
      // for their retransmits (1, 3, 7 s ...): say how many were served in time.
      size_t served = 0;
      for (const auto& client : crowd) served += client->counter.pongs >= 1 ? 1 : 0;
      char why[128];
      snprintf(why, sizeof(why), "%zu of %d clients served within %d s (backlog %lld)", served, kCrowd,
               kWaitMs / 1000, static_cast<long long>(state.range(0)));
      state.SkipWithError(why);
      break;
    }
  }
  state.counters["clients"] = kCrowd;
  state.counters["backlog"] = double(state.range(0));
}
BENCHMARK(BM_StorageServer_ConnectBurst)->Arg(20)->Arg(1024)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Redis_ConnectBurst(benchmark::State& state) {
  RaiseDescriptorLimit();
  RedisServer redis;
  if (!redis.Ready()) {
    state.SkipWithError("redis-server is not installed (or did not start)");
    return;
  }
  state.SetLabel("persistence off (no snapshot disk work)");
  const std::string command = Command({"PING"});
  std::vector<int32_t> sockets;
  for (auto _ : state) {
    std::vector<std::unique_ptr<RedisClient>> crowd;
    bool ok = ConnectCrowd(redis.Port(), kCrowd, sockets);
    for (size_t i = 0; ok && i < sockets.size(); ++i) {
      crowd.push_back(std::make_unique<RedisClient>());
      crowd.back()->socket = sockets[i];
      ok = crowd.back()->Send(command);
    }
    sockets.erase(sockets.begin(), sockets.begin() + std::ptrdiff_t(crowd.size()));  // the clients own these
    ok = ok && ReadRedisUntil(crowd, [](RedisClient& c) { return c.messages >= 1; });
    CloseCrowd(sockets);
    if (!ok) {
      state.SkipWithError("a client was not served");
      break;
    }
  }
  state.counters["clients"] = kCrowd;
}
BENCHMARK(BM_Redis_ConnectBurst)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

/// The cue server as its own process (`simframe cued`) behind a hub of its own, on free
/// loopback ports, their output discarded; killed and reaped with the object.
class CuedProcess {
 public:
  CuedProcess() {
    const uint16_t hub = bench_process::FreeLoopbackPort();
    port_ = bench_process::FreeLoopbackPort();
    const std::string pid = std::to_string(getpid());
    quiet_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (hub == 0 || port_ == 0 ||
        !Start(hub_, {bench_process::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hub), "noudp",
                      "catchsignals", "shmem=BenchCuedHub-" + pid}) ||
        !Start(cued_, {bench_process::SimframePath(), "cued", "host=127.0.0.1:" + std::to_string(hub),
                       "ravozo=127.0.0.1:" + std::to_string(bench_process::FreeLoopbackPort()),
                       "port=" + std::to_string(port_),
                       "httpport=" + std::to_string(bench_process::FreeLoopbackPort()),
                       "discoveryport=" + std::to_string(bench_process::FreeLoopbackPort()), "catchsignals",
                       "shmem=BenchCued-" + pid})) {
      return;
    }
    // Ready once it answers a ping.
    const uint64_t deadline = CurrentRunTimeMicros() + uint64_t{kWaitMs} * 1000;
    while (!ready_ && CurrentRunTimeMicros() < deadline && !cued_.HasEnded()) {
      std::vector<std::unique_ptr<Client>> one;
      one.push_back(std::make_unique<Client>());
      if (one.back()->Connect(port_) && one.back()->Send(ObtainMessageFromPool(kCommandPing))) {
        ready_ = ReadUntil(one, [](Client& c) { return c.counter.pongs >= 1; });
      }
      if (!ready_) (void)SleepMicros(20000);
    }
  }
  ~CuedProcess() {
    if (cued_.IsStarted()) cued_.KillAndReap();
    if (hub_.IsStarted()) hub_.KillAndReap();
    if (quiet_ >= 0) close(quiet_);
  }
  bool Ready() const { return ready_; }
  uint16_t Port() const { return port_; }

 private:
  bool Start(platform::ChildProcess& child, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    platform::ChildStdio stdio;
    stdio.output = quiet_;
    stdio.error = quiet_;
    return child.Start(argv.data(), stdio) == 0;
  }

  platform::ChildProcess hub_;
  platform::ChildProcess cued_;
  int quiet_ = -1;
  uint16_t port_ = 0;
  bool ready_ = false;
};

void BM_Cued_ConnectBurst(benchmark::State& state) {
  RaiseDescriptorLimit();
  CuedProcess cued;
  if (!cued.Ready()) {
    state.SkipWithError("simframe cued did not start or does not answer a ping");
    return;
  }
  const MessageRef ping = ObtainMessageFromPool(kCommandPing);
  std::vector<int32_t> sockets;
  for (auto _ : state) {
    std::vector<std::unique_ptr<Client>> crowd;
    bool ok = ConnectCrowd(cued.Port(), kCrowd, sockets);
    for (size_t i = 0; ok && i < sockets.size(); ++i) {
      crowd.push_back(std::make_unique<Client>());
      ok = crowd.back()->Adopt(sockets[i]) && crowd.back()->Send(ping);
    }
    sockets.erase(sockets.begin(), sockets.begin() + std::ptrdiff_t(crowd.size()));  // the clients own these
    ok = ok && ReadUntil(crowd, [](Client& c) { return c.counter.pongs >= 1; });
    CloseCrowd(sockets);
    if (!ok) {
      state.SkipWithError("a client was not served");
      break;
    }
  }
  state.counters["clients"] = kCrowd;
}
BENCHMARK(BM_Cued_ConnectBurst)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// 1,000 clients one after another: connect, ping, pong, close.
constexpr int kSequentialClients = 1000;

void BM_Cued_SequentialConnects(benchmark::State& state) {
  CuedProcess cued;
  if (!cued.Ready()) {
    state.SkipWithError("simframe cued did not start or does not answer a ping");
    return;
  }
  const MessageRef ping = ObtainMessageFromPool(kCommandPing);
  for (auto _ : state) {
    for (int i = 0; i < kSequentialClients; ++i) {
      std::vector<std::unique_ptr<Client>> one;
      one.push_back(std::make_unique<Client>());
      const bool ok = one.back()->Connect(cued.Port()) && one.back()->Send(ping) &&
                      ReadUntil(one, [](Client& c) { return c.counter.pongs >= 1; });
      if (!ok) {
        state.SkipWithError("a client was not served");
        return;
      }
    }
  }
  state.counters["clients"] = kSequentialClients;
}
BENCHMARK(BM_Cued_SequentialConnects)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Redis_SequentialConnects(benchmark::State& state) {
  RedisServer redis;
  if (!redis.Ready()) {
    state.SkipWithError("redis-server is not installed (or did not start)");
    return;
  }
  state.SetLabel("persistence off (no snapshot disk work)");
  const std::string command = Command({"PING"});
  for (auto _ : state) {
    for (int i = 0; i < kSequentialClients; ++i) {
      std::vector<std::unique_ptr<RedisClient>> one;
      one.push_back(std::make_unique<RedisClient>());
      if (!one.back()->Connect(redis.Port()) || !one.back()->Send(command) ||
          !ReadRedisUntil(one, [](RedisClient& c) { return c.messages >= 1; })) {
        state.SkipWithError("a client was not served");
        return;
      }
    }
  }
  state.counters["clients"] = kSequentialClients;
}
BENCHMARK(BM_Redis_SequentialConnects)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
