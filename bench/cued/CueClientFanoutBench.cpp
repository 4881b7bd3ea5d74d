// CueClientFanoutBench.cpp — one client's cue edits fanned out by the cue server to 1, 10 and 100 subscribed clients, beside Redis pub/sub.
//
// The writer sends batches of 10 'CueB' edits of one cue entry through the real client
// session (path rewriting, policy check, project session); every subscriber watches the
// entry and must see all 10 before the next batch goes. Redis gets the same payload bytes
// (the entry's flattened Message) as 10 PUBLISHes to "cues/1/0", its subscribers a
// PSUBSCRIBE to "cues/1/*". Both servers run at their defaults; the server's own CPU time
// per delivery is reported beside the wall time. The second argument is how the writer
// hands over a batch, the same for both servers: 1 = all 10 in one write (a client whose
// output queue gathers a burst), 10 = one write per edit (edits made one at a time). The
// servers flush once per loop pass, so the second form costs them a send per subscriber
// for every pass the edits happen to arrive in. The server (the cue server's loop thread,
// or the broker process) and the measuring thread each run on a core of their own, the
// first two the process may use (run it under taskset to choose them).
#include "cued/CueClientSession.h"
#include "cued/CueProjectSession.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace msgkit {
namespace {

constexpr int kWaitMillis = 10000;
constexpr int kEditsPerBatch = 10;
constexpr uint32_t kTextBytes = 100;

/// The server's core and the measuring thread's; -1 each when fewer than two are allowed.
struct FanoutCores {
  int server = -1;
  int clients = -1;
};

FanoutCores PickCores() {
  static const FanoutCores cores = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    FanoutCores picked;
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return picked;
    for (int cpu = 0; cpu < CPU_SETSIZE && picked.clients < 0; ++cpu) {
      if (!CPU_ISSET(cpu, &set)) continue;
      (picked.server < 0 ? picked.server : picked.clients) = cpu;
    }
    if (picked.clients < 0) {
      std::fprintf(stderr, "fan-out: fewer than two CPUs allowed; nothing pinned\n");
      return FanoutCores{};
    }
    std::fprintf(stderr, "fan-out: server pinned to CPU %d, clients to CPU %d\n", picked.server, picked.clients);
    return picked;
  }();
  return cores;
}

/// Pins the calling thread (and what it starts afterwards) to `cpu`; nothing for -1.
void PinCallingThread(int cpu) {
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  (void)sched_setaffinity(0, sizeof(set), &set);
}

/// Ends its server's loop when a byte arrives on its socket.
class FanoutStopSession : public AbstractReflectSession {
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

/// The cue server's project session and client factory on a free port, on a thread of its own.
class CueServerThread {
 public:
  CueServerThread() {
    server_.SetDoLogging(false);
    project_ = CueProjectSessionRef(
        new CueProjectSession(String(), 1, 0, preservedProject_, preservedLog_, "default", 0xFFFFFFF7u));
    if (server_.AddSessionWithSocket(project_, -1) != 0) return;
    factory_ = ReflectSessionFactoryRef(new CueClientSessionFactory(String(), String()));
    int32_t a = -1;
    if (CreateConnectedSocketPair(&a, &stopSocket_) != 0) return;
    ok_ = server_.AddSessionWithSocket(AbstractReflectSessionRef(new FanoutStopSession), a) == 0 &&
          server_.InstallAcceptFactory(0, factory_) == 0;
    if (ok_) {
      thread_ = std::thread([this, cpu = PickCores().server] {
        PinCallingThread(cpu);
        (void)server_.RunEventLoop();
      });
    }
  }
  ~CueServerThread() {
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
  double CpuMicros() {
    clockid_t clock;
    timespec ts{};
    if (!thread_.joinable() || pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &ts) != 0) {
      return 0.0;
    }
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
  }

 private:
  Message preservedProject_;
  Message preservedLog_;
  ReflectServer server_;
  CueProjectSessionRef project_;
  ReflectSessionFactoryRef factory_;
  int32_t stopSocket_ = -1;
  bool ok_ = false;
  std::thread thread_;
};

/// The entry every edit writes.
MessageRef EntryPayload() {
  MessageRef payload = ObtainMessageFromPool(MakeTypeCode("dbof"));
  if (!payload || payload->AppendString("text", String(std::string(kTextBytes, 'x').c_str())) != 0) return {};
  return payload;
}

/// A subscriber or the writer: a socket and what it has counted.
class FanoutClient {
 public:
  virtual ~FanoutClient() { CloseSocketDescriptor(socket_); }
  virtual int Socket() const { return socket_; }
  /// Reads what is there; false on a closed or broken connection.
  virtual bool Read() = 0;
  uint64_t deliveries = 0;
  uint64_t pongs = 0;

 protected:
  int32_t socket_ = -1;
};

template <class Done>
bool ReadUntil(std::vector<std::unique_ptr<FanoutClient>>& clients, Done done) {
  std::vector<pollfd> fds(clients.size());
  while (true) {
    size_t waiting = 0;
    for (size_t i = 0; i < clients.size(); ++i) {
      const bool finished = done(*clients[i]);
      fds[i] = pollfd{finished ? -1 : clients[i]->Socket(), POLLIN, 0};
      waiting += finished ? 0 : 1;
    }
    if (waiting == 0) return true;
    if (poll(fds.data(), fds.size(), kWaitMillis) <= 0) return false;
    for (size_t i = 0; i < clients.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0 && !clients[i]->Read()) return false;
    }
  }
}

bool WriteAll(int socket, const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = send(socket, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd entry{socket, POLLOUT, 0};
      if (poll(&entry, 1, kWaitMillis) <= 0) return false;
      continue;
    }
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// The cue server

class CueFanoutClient final : public FanoutClient, public AbstractGatewayMessageReceiver {
 public:
  bool Connect(uint16_t port) {
    socket_ = ConnectToAddress(kLoopbackIPAddress, port);
    if (socket_ < 0) return false;
    gateway_ = Ref<MessageIOGateway>(new MessageIOGateway);
    gateway_->ReplaceDataIO(DataIORef(new TCPSocketDataIO(socket_, false)));
    socket_ = -1;  // the data I/O owns it now
    return true;
  }
  int Socket() const override { return gateway_->GetDataIO()->SelectSocket(); }
  bool Send(const MessageRef& msg) { return Enqueue(msg) && Flush(); }
  bool Enqueue(const MessageRef& msg) { return gateway_->QueueMessage(msg) == 0; }
  /// Writes everything queued (gathered by the gateway), waiting while the socket is full.
  bool Flush() {
    while (gateway_->HasPendingOutput()) {
      if (gateway_->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit) < 0) return false;
      if (!gateway_->HasPendingOutput()) break;
      pollfd entry{Socket(), POLLOUT, 0};
      if (poll(&entry, 1, kWaitMillis) <= 0) return false;
    }
    return true;
  }
  bool Read() override { return gateway_->ReceiveMessages(*this, AbstractMessageIOGateway::kNoByteLimit) >= 0; }
  void MessageReceivedFromGateway(const MessageRef& msg, void*) override {
    if (!msg) return;
    if (msg->what == kResultDataItems) deliveries += msg->CountFieldsOfType(kMessageTypeCode);
    if (msg->what == kResultPong) ++pongs;
  }

 private:
  Ref<MessageIOGateway> gateway_;
};

void BM_CueServer_EntryEditFanout(benchmark::State& state) {
  const int subscribers = static_cast<int>(state.range(0));
  const int writesPerBatch = static_cast<int>(state.range(1));
  PinCallingThread(PickCores().clients);
  CueServerThread server;
  auto writer = std::make_unique<CueFanoutClient>();
  std::vector<std::unique_ptr<FanoutClient>> readers;
  MessageRef subscribe = ObtainMessageFromPool(kCommandSetParameters);
  MessageRef ping = ObtainMessageFromPool(kCommandPing);
  MessageRef edit = ObtainMessageFromPool(MakeTypeCode("CueB"));
  const MessageRef payload = EntryPayload();
  bool ok = server.Ok() && writer->Connect(server.Port()) && subscribe && ping && edit && payload &&
            subscribe->AppendBool("SUBSCRIBE:svproj/default/cues/1/*", true) == 0 &&
            subscribe->AppendBool(kFieldQuietSubscribe, true) == 0 &&
            edit->AppendMessage("default/cues/1/0", payload) == 0;
  for (int i = 0; ok && i < subscribers; ++i) {
    auto reader = std::make_unique<CueFanoutClient>();
    ok = reader->Connect(server.Port()) && reader->Send(subscribe) && reader->Send(ping);
    readers.push_back(std::move(reader));
  }
  if (!ok || !ReadUntil(readers, [](FanoutClient& c) { return c.pongs >= 1; })) {
    state.SkipWithError("could not set up the cue server and its clients");
    return;
  }
  uint64_t expected = 0;
  const double cpuBefore = server.CpuMicros();
  for (auto _ : state) {
    for (int i = 0; i < kEditsPerBatch; ++i) {
      const bool lastOfWrite = (i + 1) % (kEditsPerBatch / writesPerBatch) == 0;
      if (!writer->Enqueue(edit) || (lastOfWrite && !writer->Flush())) state.SkipWithError("edit refused");
    }
    expected += kEditsPerBatch;
    if (!ReadUntil(readers, [&](FanoutClient& c) { return c.deliveries >= expected; })) {
      state.SkipWithError("delivery lost");
      break;
    }
  }
  const double deliveries = static_cast<double>(state.iterations()) * kEditsPerBatch * subscribers;
  state.SetItemsProcessed(static_cast<int64_t>(deliveries));
  state.counters["server_cpu_us_per_delivery"] =
      deliveries > 0 ? (server.CpuMicros() - cpuBefore) / deliveries : 0.0;
}

// ---------------------------------------------------------------------------------------
// Redis pub/sub

/// redis-server on a free port, output discarded; stopped (SIGTERM, reaped) with the object.
class RedisProcess {
 public:
  ~RedisProcess() {
    if (pid_ <= 0) return;
    (void)kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  bool Start(uint16_t port) {
    const std::string portText = std::to_string(port);
    const char* argv[] = {"/usr/bin/redis-server", "--port", portText.c_str(), "--bind", "127.0.0.1",
                          "--save", "", "--appendonly", "no", "--loglevel", "warning", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int result = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) pid_ = -1;
    return pid_ > 0;
  }
  /// User plus system CPU time (µs) of the server process so far.
  double CpuMicros() const {
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid_));
    FILE* file = fopen(path, "r");
    if (file == nullptr) return 0.0;
    char text[1024] = {};
    const size_t got = fread(text, 1, sizeof(text) - 1, file);
    fclose(file);
    text[got] = '\0';
    const char* after = strrchr(text, ')');
    unsigned long utime = 0;
    unsigned long stime = 0;
    if (after == nullptr ||
        sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) {
      return 0.0;
    }
    return static_cast<double>(utime + stime) * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  pid_t pid_ = -1;
};

int ConnectRetrying(uint16_t port) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    const int32_t socket = ConnectToAddress(kLoopbackIPAddress, port);
    if (socket >= 0) return socket;
    pollfd none{-1, 0, 0};
    (void)poll(&none, 0, 10);  // the broker is still starting
  }
  return -1;
}

/// Counts RESP arrays that begin with `kind` ("pmessage", "psubscribe").
class RedisFanoutClient final : public FanoutClient {
 public:
  explicit RedisFanoutClient(int socket) { socket_ = socket; }
  bool Read() override {
    char chunk[65536];
    const ssize_t got = recv(socket_, chunk, sizeof(chunk), 0);
    if (got <= 0) return false;
    buffer_.append(chunk, size_t(got));
    size_t pos = 0;
    std::string kind;
    while (ParseArray(pos, kind)) {
      if (kind == "pmessage") ++deliveries;
      if (kind == "psubscribe") ++pongs;
    }
    buffer_.erase(0, pos);
    return true;
  }

 private:
  // One array of bulk strings and integers at `pos`; false until all of it is there.
  bool ParseArray(size_t& pos, std::string& kind) {
    size_t cursor = pos;
    auto line = [&](std::string& out) {
      const size_t end = buffer_.find("\r\n", cursor);
      if (end == std::string::npos) return false;
      out.assign(buffer_, cursor, end - cursor);
      cursor = end + 2;
      return true;
    };
    std::string text;
    if (!line(text) || text.empty() || text[0] != '*') return false;
    const size_t count = strtoul(text.c_str() + 1, nullptr, 10);
    for (size_t i = 0; i < count; ++i) {
      if (!line(text) || text.empty()) return false;
      if (text[0] == '$') {
        const size_t length = strtoul(text.c_str() + 1, nullptr, 10);
        if (buffer_.size() < cursor + length + 2) return false;
        if (i == 0) kind.assign(buffer_, cursor, length);
        cursor += length + 2;
      }
    }
    pos = cursor;
    return true;
  }
  std::string buffer_;
};

uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

void BM_Redis_PublishFanout(benchmark::State& state) {
  if (access("/usr/bin/redis-server", X_OK) != 0) {
    state.SkipWithError("redis-server is not installed");
    return;
  }
  const int subscribers = static_cast<int>(state.range(0));
  const int writesPerBatch = static_cast<int>(state.range(1));
  const uint16_t port = FreeLoopbackPort();
  RedisProcess redis;
  PinCallingThread(PickCores().server);  // the broker inherits it
  const bool started = redis.Start(port);
  PinCallingThread(PickCores().clients);
  const int writer = started ? ConnectRetrying(port) : -1;
  std::vector<std::unique_ptr<FanoutClient>> readers;
  const std::string subscribe = "*2\r\n$10\r\nPSUBSCRIBE\r\n$8\r\ncues/1/*\r\n";
  bool ok = writer >= 0;
  for (int i = 0; ok && i < subscribers; ++i) {
    const int fd = ConnectRetrying(port);
    ok = fd >= 0 && WriteAll(fd, subscribe.data(), subscribe.size());
    readers.push_back(std::make_unique<RedisFanoutClient>(fd));
  }
  if (!ok || !ReadUntil(readers, [](FanoutClient& c) { return c.pongs >= 1; })) {
    state.SkipWithError("could not set up redis and its clients");
    if (writer >= 0) CloseSocketDescriptor(writer);
    return;
  }
  // The same payload bytes as the cue edit carries.
  const MessageRef payload = EntryPayload();
  std::string bytes(payload->FlattenedSize(), '\0');
  payload->Flatten(reinterpret_cast<uint8_t*>(bytes.data()));
  std::string publish;
  for (int i = 0; i < kEditsPerBatch / writesPerBatch; ++i) {
    publish += "*3\r\n$7\r\nPUBLISH\r\n$8\r\ncues/1/0\r\n$" + std::to_string(bytes.size()) + "\r\n" + bytes + "\r\n";
  }
  uint64_t expected = 0;
  const double cpuBefore = redis.CpuMicros();
  std::string replies(4096, '\0');
  for (auto _ : state) {
    for (int i = 0; i < writesPerBatch; ++i) {
      if (!WriteAll(writer, publish.data(), publish.size())) state.SkipWithError("publish failed");
    }
    expected += kEditsPerBatch;
    if (!ReadUntil(readers, [&](FanoutClient& c) { return c.deliveries >= expected; })) {
      state.SkipWithError("delivery lost");
      break;
    }
    // The writer's ":<n>" replies, read so its socket never fills.
    while (recv(writer, replies.data(), replies.size(), MSG_DONTWAIT) > 0) {
    }
  }
  const double deliveries = static_cast<double>(state.iterations()) * kEditsPerBatch * subscribers;
  state.SetItemsProcessed(static_cast<int64_t>(deliveries));
  state.counters["server_cpu_us_per_delivery"] = deliveries > 0 ? (redis.CpuMicros() - cpuBefore) / deliveries : 0.0;
  CloseSocketDescriptor(writer);
}

// Arguments: subscribers, writes per batch of 10 edits.
BENCHMARK(BM_CueServer_EntryEditFanout)
    ->ArgsProduct({{1, 10, 100}, {1, 10}})
    ->ArgNames({"subscribers", "writes"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Redis_PublishFanout)
    ->ArgsProduct({{1, 10, 100}, {1, 10}})
    ->ArgNames({"subscribers", "writes"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
