// TkdConsoleBench.cpp — the console daemon with 32 modules: latency from a console sysex at the hub to the module's packet, and its CPU.
//
// The real hub and the real daemon run as processes; the frame (a client of the hub
// declared as the simulator) and 32 software modules (TCP listeners on the instance's
// ports) live in this process. A console sysex that switches a module's upstream route
// makes the daemon queue command 19 for that module, so each sysex yields exactly one
// module command: the time from writing the sysex to the hub until the module has read
// that command is the latency. Nothing else on this machine does the same job, so the
// report has no peer; the daemon's CPU (from /proc) is reported beside the wall time.
#include "BenchProcessSupport.h"
#include "platform/ChildProcess.h"
#include "platform/UniqueDescriptor.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kModules = 32;
constexpr uint32_t kFirstModuleAddress = 0x0A000101;  // 10.0.1.1 .. 10.0.1.32
constexpr uint8_t kUpstreamModeCommand = 19;

using Clock = std::chrono::steady_clock;

using bench_process::FrameSysex;
using bench_process::ProcessCpuTicks;
using bench_process::QuietChild;

std::string ConsoleBuildFolder() { return bench_process::BuildFolder(); }

int ListenOn(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A port free for TCP now, below the ephemeral range.
uint16_t QuietPort(uint16_t from) {
  for (uint16_t port = from; port < from + 2000; ++port) {
    const int fd = ListenOn(port);
    if (fd >= 0) {
      close(fd);
      return port;
    }
  }
  return 0;
}


std::string TwelveDigits(uint32_t address) {
  char text[16];
  snprintf(text, sizeof(text), "%03u%03u%03u%03u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
           address & 0xFF);
  return text;
}

// One software module: accepts the daemon, answers each keep-alive with its announcement,
// and counts the upstream-mode commands it reads.
class ConsoleModule {
 public:
  explicit ConsoleModule(int listener) : listener_(listener), thread_([this] { Run(); }) {}
  ~ConsoleModule() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  [[nodiscard]] bool Connected() const { return connected_; }
  [[nodiscard]] uint64_t ModeCommands() const { return modeCommands_; }

 private:
  void Run() {
    pollfd entry{listener_, POLLIN, 0};
    while (!stop_ && poll(&entry, 1, 50) <= 0) {
    }
    if (stop_) return;
    const platform::UniqueDescriptor link(accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
    const int on = 1;
    (void)setsockopt(link.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    connected_ = true;
    std::vector<uint8_t> buffer;
    uint8_t chunk[4096];
    uint16_t sequence = 0;
    while (!stop_) {
      pollfd in{link.Get(), POLLIN, 0};
      if (poll(&in, 1, 50) <= 0) continue;
      const ssize_t got = read(link.Get(), chunk, sizeof(chunk));
      if (got <= 0) return;
      buffer.insert(buffer.end(), chunk, chunk + got);
      // Packets: EF BE 01 00, uint16 payload length, records (code, n, uint16 id, n bytes).
      while (buffer.size() >= 6) {
        const size_t payload = size_t(buffer[4] | (buffer[5] << 8));
        if (buffer.size() < 6 + payload) break;
        bool identify = false;
        for (size_t at = 6; at + 4 <= 6 + payload;) {
          const uint8_t code = buffer[at];
          const uint8_t n = buffer[at + 1];
          if (code == kUpstreamModeCommand) modeCommands_.fetch_add(1);
          if (code == 1) identify = true;
          at += 4 + n;
        }
        buffer.erase(buffer.begin(), buffer.begin() + long(6 + payload));
        if (identify) {
          ++sequence;
          const uint8_t answer[] = {0xEF, 0xBE, 0x01, 0x00, 16, 0,
                                    6, 4, 1, 0, 0, 0, uint8_t(sequence), uint8_t(sequence >> 8),
                                    0, 4, 1, 0, 0, 0, 0, 0};
          (void)send(link.Get(), answer, sizeof(answer), MSG_NOSIGNAL);
        }
      }
    }
  }

  int listener_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::atomic<uint64_t> modeCommands_{0};
  std::thread thread_;
};

// The hub, the daemon, the frame link and the modules, set up once for every benchmark.
class ConsoleRig {
 public:
  static ConsoleRig& Get() {
    static ConsoleRig rig;
    return rig;
  }
  [[nodiscard]] bool Ready() const { return ready_; }
  [[nodiscard]] pid_t DaemonPid() const { return tkd_ ? tkd_->Pid() : 0; }

  // Switches module `m`'s upstream route and waits for its command 19; false on time-out.
  bool Toggle(int m) {
    upstream_[m] = !upstream_[m];
    std::vector<uint8_t> payload{0x1F, 0x7E, 0x32, 0x3F, 0x0B, 0x00, uint8_t(upstream_[m] ? 2 : 0), 0x00};
    const std::string target = TwelveDigits(kFirstModuleAddress + uint32_t(m));
    payload.insert(payload.end(), target.begin(), target.end());
    const uint64_t before = modules_[m]->ModeCommands();
    if (!SendToHub(FrameSysex(payload))) return false;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (modules_[m]->ModeCommands() == before) {
      if (Clock::now() > deadline) return false;
      DrainHub();
    }
    return true;
  }

 private:
  ConsoleRig() {
    const std::string simframe = ConsoleBuildFolder() + "/bin/simframe";
    const uint16_t hubPort = QuietPort(21000);
    const uint16_t udpPort = QuietPort(23000);
    key_ = "TkdBench" + std::to_string(getpid());
    hub_ = std::make_unique<QuietChild>(
        std::vector<std::string>{simframe, "zebtcpcomd", "port=" + std::to_string(hubPort), "shmem=" + key_});
    // The instance whose 32 module ports are all free.
    int instance = -1;
    for (int n = 1; n <= 100 && instance < 0; ++n) {
      std::vector<int> listeners;
      for (int m = 0; m < kModules; ++m) {
        const int fd = ListenOn(uint16_t(29000 + 100 * n + ((kFirstModuleAddress + m) & 0x3FF)));
        if (fd < 0) break;
        listeners.push_back(fd);
      }
      if (int(listeners.size()) == kModules) {
        instance = n;
        for (const int fd : listeners) modules_.push_back(std::make_unique<ConsoleModule>(fd));
      } else {
        for (const int fd : listeners) close(fd);
      }
    }
    if (instance < 0 || !hub_->Started()) return;
    // The daemon peers are absent: their sessions retry, which costs the daemon nothing per sysex.
    tkd_ = std::make_unique<QuietChild>(std::vector<std::string>{
        simframe, "tkd", "host=127.0.0.1:" + std::to_string(hubPort), "udpport=" + std::to_string(udpPort),
        "fakemodules=" + std::to_string(instance), "mixerdport=" + std::to_string(QuietPort(25000)),
        "cuedport=" + std::to_string(QuietPort(26000)), "shmem=" + key_});
    if (!ConnectFrame(hubPort)) return;
    // Name every module once (module data for logic 0), then wait for all connections.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (bool all = false; !all && Clock::now() < deadline;) {
      all = true;
      for (int m = 0; m < kModules; ++m) {
        if (modules_[m]->Connected()) continue;
        all = false;
        std::vector<uint8_t> payload{0x1F, 0x7E, 0x32, 0x3F, 0x06, 0x00};
        const std::string target = TwelveDigits(kFirstModuleAddress + uint32_t(m));
        payload.insert(payload.end(), target.begin(), target.end());
        (void)SendToHub(FrameSysex(payload));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // set-up only, never measured
      DrainHub();
    }
    for (int m = 0; m < kModules; ++m) {
      if (!modules_[m]->Connected()) return;
    }
    // The default routes are UDP both ways: start every module on TCP downstream, UDP upstream.
    for (int m = 0; m < kModules; ++m) upstream_[m] = false;
    for (int m = 0; m < kModules; ++m) {
      if (!Toggle(m) || !Toggle(m)) return;
    }
    ready_ = true;
  }

  bool ConnectFrame(uint16_t hubPort) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      frame_.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(hubPort);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(frame_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const int on = 1;
        (void)setsockopt(frame_.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        (void)fcntl(frame_.Get(), F_SETFL, O_NONBLOCK);
        // Declare the simulator (client type 13), whose console sysexes reach the daemon.
        return SendToHub(FrameSysex({0x1F, 0x7E, 0x30, 0x3F, 0x00, 13, 0, 0}));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the hub is starting
    }
    return false;
  }
  bool SendToHub(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = send(frame_.Get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += size_t(n);
      } else if (errno != EAGAIN) {
        return false;
      }
    }
    return true;
  }
  // What the hub sends the frame is not looked at.
  void DrainHub() {
    uint8_t sink[4096];
    while (read(frame_.Get(), sink, sizeof(sink)) > 0) {
    }
  }

  std::string key_;
  std::unique_ptr<QuietChild> hub_;
  std::unique_ptr<QuietChild> tkd_;
  std::vector<std::unique_ptr<ConsoleModule>> modules_;
  platform::UniqueDescriptor frame_;
  bool upstream_[kModules] = {};
  bool ready_ = false;
};

// Wall time per console sysex round trip, with the daemon's CPU per sysex beside it.
void BM_ConsoleSysexToModulePacket(benchmark::State& state) {
  ConsoleRig& rig = ConsoleRig::Get();
  if (!rig.Ready()) {
    state.SkipWithError("the hub, the daemon or the 32 modules did not come up");
    return;
  }
  const uint64_t cpuBefore = ProcessCpuTicks(rig.DaemonPid());
  uint64_t deliveries = 0;
  int m = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!rig.Toggle(m)) {
      state.SkipWithError("a module command did not arrive");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    m = (m + 1) % kModules;
    ++deliveries;
  }
  const double cpuSeconds = double(ProcessCpuTicks(rig.DaemonPid()) - cpuBefore) / double(sysconf(_SC_CLK_TCK));
  state.counters["tkd_cpu_us_per_sysex"] = deliveries > 0 ? cpuSeconds * 1e6 / double(deliveries) : 0.0;
}
BENCHMARK(BM_ConsoleSysexToModulePacket)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// The daemon's CPU with the hub connected and no module: nothing is due, so it should
// sleep in its one wait.
void BM_IdleDaemonCpuWithoutModules(benchmark::State& state) {
  const std::string simframe = ConsoleBuildFolder() + "/bin/simframe";
  const uint16_t hubPort = QuietPort(27000);
  const std::string key = "TkdIdle" + std::to_string(getpid());
  const QuietChild hub({simframe, "zebtcpcomd", "port=" + std::to_string(hubPort), "shmem=" + key});
  const QuietChild tkd({simframe, "tkd", "host=127.0.0.1:" + std::to_string(hubPort),
                        "udpport=" + std::to_string(QuietPort(28000)), "shmem=" + key});
  if (!hub.Started() || !tkd.Started()) {
    state.SkipWithError("the hub or the daemon did not start");
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // start-up, never measured
  double cpuSeconds = 0;
  double wallSeconds = 0;
  for (auto _ : state) {
    const uint64_t before = ProcessCpuTicks(tkd.Pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(4));  // the window the daemon's CPU is read over
    wallSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    cpuSeconds += double(ProcessCpuTicks(tkd.Pid()) - before) / double(sysconf(_SC_CLK_TCK));
  }
  state.counters["tkd_cpu_percent"] = wallSeconds > 0 ? 100.0 * cpuSeconds / wallSeconds : 0.0;
}
BENCHMARK(BM_IdleDaemonCpuWithoutModules)->Iterations(2)->Unit(benchmark::kMillisecond);

// The daemon's CPU while 32 connected modules only exchange keep-alives (every 2 s).
void BM_IdleDaemonCpuWith32Modules(benchmark::State& state) {
  ConsoleRig& rig = ConsoleRig::Get();
  if (!rig.Ready()) {
    state.SkipWithError("the hub, the daemon or the 32 modules did not come up");
    return;
  }
  double cpuSeconds = 0;
  double wallSeconds = 0;
  for (auto _ : state) {
    const uint64_t before = ProcessCpuTicks(rig.DaemonPid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(4));  // the window the daemon's CPU is read over
    wallSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    cpuSeconds += double(ProcessCpuTicks(rig.DaemonPid()) - before) / double(sysconf(_SC_CLK_TCK));
  }
  state.counters["tkd_cpu_percent"] = wallSeconds > 0 ? 100.0 * cpuSeconds / wallSeconds : 0.0;
}
BENCHMARK(BM_IdleDaemonCpuWith32Modules)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
