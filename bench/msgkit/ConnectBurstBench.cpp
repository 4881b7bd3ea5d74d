// ConnectBurstBench.cpp — N clients connecting at once, each pinging once: simframe cued and ravozo beside redis-server, in the same run.
//
// All three servers run as processes at their defaults on loopback (cued and ravozo behind a
// frame link hub, as startall runs them; Redis with saving off). One burst opens N
// non-blocking connections one after the other without waiting, sends each a ping as soon
// as it is connected (cued and ravozo: "!Pc9", answered by "!Pr5"; Redis: PING, "+PONG"),
// and ends when every connection has its answer; the connections are then reset (no
// TIME_WAIT left behind) and a bystander's ping confirms the server is idle again. Every
// iteration runs one burst against each server, in turn, so the ratios compare bursts made
// under the same load. Reported per repetition: each server's wall time per burst, its own
// CPU time per connection, and cued's and ravozo's wall time as a multiple of Redis's.
#include "zebcpxd/WebBenchSupport.h"

#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/StorageReflectConstants.h"

#include <benchmark/benchmark.h>

#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct BurstFolder {
  BurstFolder() {
    char pattern[] = "/tmp/connectburst-XXXXXX";
    root = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  }
  ~BurstFolder() { (void)system(("rm -rf '" + root + "'").c_str()); }
  std::string root;
};

// One client connection of a burst, with what it has read of its answer.
struct BurstClient {
  int fd = -1;
  bool sent = false;
  bool answered = false;
  std::string input;                          // Redis: the bytes read so far
  msgkit::Ref<msgkit::MessageIOGateway> gateway;  // msgkit servers: framing both ways
};

class PongInbox : public msgkit::AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const msgkit::MessageRef& message, void*) override {
    if (message && message->what == msgkit::kResultPong) pong = true;
  }
  bool pong = false;
};

enum class Protocol { kMessages, kRedis };

int OpenNonBlocking(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

// Closes with a reset, so that a burst leaves no TIME_WAIT entries on this machine.
void ResetClose(BurstClient& client) {
  const linger abort{1, 0};
  (void)setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
  if (client.gateway) {
    client.gateway.ReleaseItem();  // its stream closes the descriptor
  } else {
    close(client.fd);
  }
  client.fd = -1;
}

bool SendPing(BurstClient& client, Protocol protocol) {
  if (protocol == Protocol::kRedis) return send(client.fd, "PING\r\n", 6, MSG_NOSIGNAL) == 6;
  const msgkit::MessageRef ping = msgkit::ObtainMessageFromPool(msgkit::kCommandPing);
  if (!ping || client.gateway->QueueMessage(ping) != 0) return false;
  return client.gateway->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit) > 0 &&
         !client.gateway->HasPendingOutput();
}

// Reads what has come; true once the answer is complete.
bool ReadAnswer(BurstClient& client, Protocol protocol) {
  if (protocol == Protocol::kRedis) {
    char chunk[64];
    ssize_t got;
    while ((got = recv(client.fd, chunk, sizeof(chunk), 0)) > 0) client.input.append(chunk, size_t(got));
    return client.input.find("+PONG\r\n") != std::string::npos;
  }
  PongInbox inbox;
  (void)client.gateway->ReceiveMessages(inbox, msgkit::AbstractMessageIOGateway::kNoByteLimit);
  return inbox.pong;
}

// One burst of `count` connections; its wall time in microseconds, -1 on failure.
double RunBurst(uint16_t port, int count, Protocol protocol) {
  const int events = epoll_create1(EPOLL_CLOEXEC);
  if (events < 0) return -1;
  std::vector<BurstClient> clients(static_cast<size_t>(count));
  const int64_t start = bench_process::NowNanos();
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    BurstClient& client = clients[size_t(i)];
    client.fd = OpenNonBlocking(port);
    if (client.fd < 0) {
      ok = false;
      break;
    }
    if (protocol == Protocol::kMessages) {
      msgkit::Ref<msgkit::MessageIOGateway> gateway(msgkit::NewObject<msgkit::MessageIOGateway>());
      if (!gateway) {
        ok = false;
        break;
      }
      msgkit::DataIORef stream(msgkit::NewObject<msgkit::TCPSocketDataIO>(client.fd, false));
      if (!stream) {
        ok = false;
        break;
      }
      gateway->ReplaceDataIO(stream);
      client.gateway = gateway;
    }
    epoll_event interest{};
    interest.events = EPOLLOUT | EPOLLIN;
    interest.data.u32 = uint32_t(i);
    ok = epoll_ctl(events, EPOLL_CTL_ADD, client.fd, &interest) == 0;
  }
  int answered = 0;
  std::vector<epoll_event> ready(256);
  while (ok && answered < count) {
    const int n = epoll_wait(events, ready.data(), int(ready.size()), 30'000);
    if (n <= 0) {
      ok = false;
      break;
    }
    for (int k = 0; k < n && ok; ++k) {
      BurstClient& client = clients[ready[size_t(k)].data.u32];
      if ((ready[size_t(k)].events & (EPOLLERR | EPOLLHUP)) != 0 && !client.answered) {
        ok = false;
        break;
      }
      if (!client.sent && (ready[size_t(k)].events & EPOLLOUT) != 0) {
        ok = SendPing(client, protocol);
        client.sent = true;
        epoll_event interest{};
        interest.events = EPOLLIN;
        interest.data.u32 = ready[size_t(k)].data.u32;
        (void)epoll_ctl(events, EPOLL_CTL_MOD, client.fd, &interest);
      }
      if (ok && (ready[size_t(k)].events & EPOLLIN) != 0 && !client.answered && ReadAnswer(client, protocol)) {
        client.answered = true;
        ++answered;
        (void)epoll_ctl(events, EPOLL_CTL_DEL, client.fd, nullptr);
      }
    }
  }
  const int64_t end = bench_process::NowNanos();
  close(events);
  for (BurstClient& client : clients) {
    if (client.fd >= 0) ResetClose(client);
  }
  return ok ? double(end - start) / 1000.0 : -1;
}

// A fresh connection's ping until its answer, so the server has taken every reset.
bool BystanderPing(uint16_t port, Protocol protocol) { return RunBurst(port, 1, protocol) >= 0; }

struct Server {
  const char* name;
  pid_t pid;
  uint16_t port;
  Protocol protocol;
  double wallMicros = 0;
  double cpuMicros = 0;
};

void BM_ConnectBurst(benchmark::State& state) {
  const int count = int(state.range(0));
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < rlim_t(count + 256)) {
    files.rlim_cur = files.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &files);
  }
  if (access("/usr/bin/redis-server", X_OK) != 0) {
    state.SkipWithError("redis-server is not installed");
    return;
  }
  const BurstFolder folder;
  const std::string instance = "ConnectBurst-" + std::to_string(getpid());
  const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + folder.root};
  const std::string simframe = web_bench::BinFolder() + "/simframe";
  const uint16_t hubPort = web_bench::FreeBenchPort();
  const web_bench::Child hub({simframe, "zebtcpcomd", "port=" + std::to_string(hubPort), "noudp", "shmem=" + instance},
                             env);
  if (!web_bench::WaitForPort(hubPort)) {
    state.SkipWithError("the hub did not start");
    return;
  }
  const std::string hubAddress = "host=127.0.0.1:" + std::to_string(hubPort);
  const uint16_t mixerPort = web_bench::FreeBenchPort();
  const web_bench::Child ravozo({simframe, "ravozo", hubAddress, "port=" + std::to_string(mixerPort), "disableosc",
                                 "shmem=" + instance},
                                env);
  if (!web_bench::WaitForPort(mixerPort)) {
    state.SkipWithError("ravozo did not start");
    return;
  }
  const uint16_t cuePort = web_bench::FreeBenchPort();
  const uint16_t httpPort = web_bench::FreeBenchPort();
  const uint16_t discoveryPort = web_bench::FreeBenchPort();
  const web_bench::Child cued({simframe, "cued", hubAddress, "ravozo=127.0.0.1:" + std::to_string(mixerPort),
                               "port=" + std::to_string(cuePort), "httpport=" + std::to_string(httpPort),
                               "discoveryport=" + std::to_string(discoveryPort), "disablelemurdetect",
                               "shmem=" + instance},
                              env);
  if (!web_bench::WaitForPort(cuePort)) {
    state.SkipWithError("cued did not start");
    return;
  }
  const uint16_t redisPort = web_bench::FreeBenchPort();
  const web_bench::Child redis({"/usr/bin/redis-server", "--port", std::to_string(redisPort), "--bind", "127.0.0.1",
                                "--save", "", "--appendonly", "no"});
  if (!web_bench::WaitForPort(redisPort)) {
    state.SkipWithError("redis-server did not start");
    return;
  }
  std::vector<Server> servers = {{"cued", cued.Pid(), cuePort, Protocol::kMessages},
                                 {"ravozo", ravozo.Pid(), mixerPort, Protocol::kMessages},
                                 {"redis", redis.Pid(), redisPort, Protocol::kRedis}};
  for (Server& server : servers) {
    if (!BystanderPing(server.port, server.protocol)) {
      state.SkipWithError((std::string(server.name) + " does not answer a ping").c_str());
      return;
    }
  }
  int bursts = 0;
  for (auto _ : state) {
    for (Server& server : servers) {
      const double cpuBefore = web_bench::ProcessCpuMicros(server.pid);
      const double wall = RunBurst(server.port, count, server.protocol);
      const double cpu = web_bench::ProcessCpuMicros(server.pid) - cpuBefore;
      if (wall < 0 || !BystanderPing(server.port, server.protocol)) {
        state.SkipWithError((std::string("a connection to ") + server.name + " failed").c_str());
        return;
      }
      server.wallMicros += wall;
      server.cpuMicros += cpu;
    }
    ++bursts;
  }
  for (const Server& server : servers) {
    state.counters[std::string(server.name) + "_ms"] = server.wallMicros / bursts / 1000.0;
    state.counters[std::string(server.name) + "_cpu_us_per_conn"] = server.cpuMicros / (double(bursts) * count);
  }
  state.counters["cued_to_redis"] = servers[0].wallMicros / servers[2].wallMicros;
  state.counters["ravozo_to_redis"] = servers[1].wallMicros / servers[2].wallMicros;
}

BENCHMARK(BM_ConnectBurst)->Arg(400)->Arg(1000)->Arg(5000)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
