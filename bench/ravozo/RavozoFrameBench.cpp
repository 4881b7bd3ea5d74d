// RavozoFrameBench.cpp — fader moves through the mixer daemon process, the hub and an echoing fake frame: latency and daemon CPU.
#include "automation/NetworkControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/iogateway/AbstractGatewayMessageReceiver.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "platform/ChildProcess.h"
#include "platform/UniqueDescriptor.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace msgkit;

constexpr int kSubscribers = 10;
constexpr int kChannels = 100;      // Input Aux Level c a: 100 channels x 20 auxes = 2,000 addresses
constexpr int kAuxes = 20;
constexpr int kValuesPerMove = 100;
constexpr int64_t kMoveIntervalNanos = 10'000'000;
constexpr int64_t kBusyNanos = 10'000'000'000;
constexpr int64_t kIdleNanos = 3'000'000'000;

int64_t NowNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepNanos(int64_t nanos) {
  if (nanos <= 0) return;
  timespec pause{time_t(nanos / 1'000'000'000), long(nanos % 1'000'000'000)};
  (void)nanosleep(&pause, nullptr);
}

std::string BuildFolder() {
  char self[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string path(self, length > 0 ? size_t(length) : 0);
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/'));
}

// The fake frame script beside this source file's tree.
std::string FakeFramePath() {
  std::string here(__FILE__);
  here = here.substr(0, here.rfind('/'));  // bench/ravozo
  here = here.substr(0, here.rfind('/'));  // bench
  return here.substr(0, here.rfind('/')) + "/tests/ravozo/fake_frame.py";
}

uint16_t FreePort() {
  const platform::UniqueDescriptor fd(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

// User plus system CPU time of a process in clock ticks, from /proc/<pid>/stat.
uint64_t CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  uint64_t utime = 0;
  uint64_t stime = 0;
  for (int i = 3; i <= 15 && (fields >> field); ++i) {
    if (i == 14) utime = strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = strtoull(field.c_str(), nullptr, 10);
  }
  return utime + stime;
}

// A quiet child process, stopped with SIGTERM ("catchsignals") at the end.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const platform::UniqueDescriptor quiet(open("/dev/null", O_RDWR | O_CLOEXEC));
    platform::ChildStdio stdio;
    stdio.input = quiet.Get();
    stdio.output = quiet.Get();
    stdio.error = quiet.Get();
    started_ = child_.Start(argv.data(), stdio) == 0;
  }
  ~Child() {
    if (!child_.IsStarted()) return;
    (void)child_.Signal(SIGTERM);
    if (child_.Wait(nullptr, 5'000'000) != 0) child_.KillAndReap();
  }
  [[nodiscard]] bool Started() const { return started_; }
  [[nodiscard]] pid_t Pid() const { return child_.Pid(); }

 private:
  platform::ChildProcess child_;
  bool started_ = false;
};

class Inbox : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef& message, void*) override { messages.push_back(message); }
  std::vector<MessageRef> messages;
};

// One mixer-protocol connection driven by the thread that owns it.
class Client {
 public:
  explicit Client(uint16_t port) {
    for (int attempt = 0; attempt < 200 && socket_ < 0; ++attempt) {
      socket_ = ConnectToAddress(kLoopbackIPAddress, port);
      if (socket_ < 0) SleepNanos(50'000'000);
    }
    if (socket_ < 0) return;
    gateway_ = Ref<MessageIOGateway>(NewObject<MessageIOGateway>());
    DataIORef stream(NewObject<TCPSocketDataIO>(socket_, false));
    if (!gateway_ || !stream) {
      if (!stream) CloseSocketDescriptor(socket_);  // otherwise the stream closes it
      socket_ = -1;
      return;
    }
    gateway_->ReplaceDataIO(stream);
  }
  [[nodiscard]] bool Ok() const { return socket_ >= 0; }
  bool Send(const MessageRef& msg) {
    if (!msg || gateway_->QueueMessage(msg) != 0) return false;
    while (gateway_->HasPendingOutput()) {
      if (gateway_->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit) < 0) return false;
      if (gateway_->HasPendingOutput()) {
        pollfd entry{socket_, POLLOUT, 0};
        (void)poll(&entry, 1, 100);
      }
    }
    return true;
  }
  // Messages that arrive within `waitMillis`.
  std::vector<MessageRef> Receive(int waitMillis) {
    pollfd entry{socket_, POLLIN, 0};
    inbox_.messages.clear();
    if (poll(&entry, 1, waitMillis) > 0) (void)gateway_->ReceiveMessages(inbox_, AbstractMessageIOGateway::kNoByteLimit);
    return inbox_.messages;
  }

 private:
  int32_t socket_ = -1;
  Ref<MessageIOGateway> gateway_;
  Inbox inbox_;
};

ControlPointAddress AuxLevel(int index) {
  return ControlPointAddress(component::kInput, component::kAux, component::kLevel, int16_t(index / kAuxes),
                             int16_t(index % kAuxes));
}

// 10 clients subscribed to 2,000 addresses; one more moves 100 of them every 10 ms. Each
// move writes the next block of 100 addresses; latency is from the write until the first
// subscriber hears any address of that block.
void BM_RavozoFrame_FaderMoves(benchmark::State& state) {
  const uint16_t hubPort = FreePort();
  const uint16_t mixerPort = FreePort();
  const std::string program = BuildFolder() + "/bin/simframe";
  const std::string pid = std::to_string(getpid());
  Child hub({program, "zebtcpcomd", "port=" + std::to_string(hubPort), "noudp", "catchsignals", "display=none",
             "shmem=BenchRzHub-" + pid});
  SleepNanos(300'000'000);
  Child frame({"/usr/bin/python3", FakeFramePath(), "--port", std::to_string(hubPort), "--echo"});
  Child ravozo({program, "ravozo", "host=127.0.0.1:" + std::to_string(hubPort), "port=" + std::to_string(mixerPort),
                "catchsignals", "noudpbroadcast", "display=none", "shmem=BenchRz-" + pid});
  if (!hub.Started() || !frame.Started() || !ravozo.Started()) {
    state.SkipWithError("a process did not start");
    return;
  }

  std::vector<std::unique_ptr<Client>> subscribers;
  ListAddressSet all;
  for (int i = 0; i < kChannels * kAuxes; ++i) (void)all.GetAddresses().AppendItem(AuxLevel(i));
  for (int i = 0; i < kSubscribers; ++i) {
    subscribers.push_back(std::make_unique<Client>(mixerPort));
    if (!subscribers.back()->Ok() ||
        !subscribers.back()->Send(CreateAddressValueMessage(kMixerSubscribeCode, &all, nullptr))) {
      state.SkipWithError("a subscriber could not connect");
      return;
    }
  }
  Client fader(mixerPort);
  if (!fader.Ok()) {
    state.SkipWithError("the fader client could not connect");
    return;
  }

  constexpr int kBlocks = kChannels * kAuxes / kValuesPerMove;
  std::vector<std::atomic<int64_t>> sentAt(kBlocks);
  for (auto& s : sentAt) s.store(0);
  std::vector<int64_t> latencies;
  std::atomic<bool> running{true};
  // The other subscribers are drained so the daemon never stalls on them.
  std::thread listener([&] {
    while (running.load()) {
      for (const MessageRef& msg : subscribers[0]->Receive(5)) {
        if (msg->what != kMixerValueUpdatesCode) continue;
        const ControlPointAddressSetRef addresses = GetArchivedAddressSet(*msg, 0);
        AddressIteratorRef it;
        if (!addresses || addresses->GetIterator(it) != 0) continue;
        const int64_t now = NowNanos();
        for (const ControlPointAddress* a = it->GetNextAddress(); a != nullptr; a = it->GetNextAddress()) {
          const int block = ((*a)[3] * kAuxes + (*a)[4]) / kValuesPerMove;
          if (block < 0 || block >= kBlocks) continue;
          const int64_t sent = sentAt[block].exchange(0);
          if (sent != 0) latencies.push_back(now - sent);
        }
      }
      for (size_t i = 1; i < subscribers.size(); ++i) (void)subscribers[i]->Receive(0);
    }
  });
  SleepNanos(1'000'000'000);  // subscriptions settle before timing

  uint64_t busyTicks = 0;
  uint64_t idleTicks = 0;
  for (auto _ : state) {
    const uint64_t before = CpuTicks(ravozo.Pid());
    const int64_t start = NowNanos();
    for (int move = 0; NowNanos() - start < kBusyNanos; ++move) {
      const int block = move % kBlocks;
      ListAddressSet addresses;
      ListValueSet values;
      const float level = (move / kBlocks) % 2 == 0 ? 0.25f : 0.75f;  // each pass changes every value
      for (int i = 0; i < kValuesPerMove; ++i) {
        (void)addresses.GetAddresses().AppendItem(AuxLevel(block * kValuesPerMove + i));
        (void)values.GetValues().AppendItem(ControlPointValue(level));
      }
      sentAt[block].store(NowNanos());
      if (!fader.Send(CreateAddressValueMessage(kMixerSetValuesCode, &addresses, &values))) break;
      (void)fader.Receive(0);
      SleepNanos(start + (move + 1) * kMoveIntervalNanos - NowNanos());
    }
    busyTicks = CpuTicks(ravozo.Pid()) - before;
    const uint64_t idleBefore = CpuTicks(ravozo.Pid());
    SleepNanos(kIdleNanos);
    idleTicks = CpuTicks(ravozo.Pid()) - idleBefore;
  }
  running.store(false);
  listener.join();

  const double tick = 1.0 / double(sysconf(_SC_CLK_TCK));
  state.counters["ravozo_cpu_busy_pct"] = 100.0 * double(busyTicks) * tick / (double(kBusyNanos) / 1e9);
  state.counters["ravozo_cpu_idle_pct"] = 100.0 * double(idleTicks) * tick / (double(kIdleNanos) / 1e9);
  state.counters["moves_heard"] = double(latencies.size());
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  auto percentile = [&](double p) { return double(latencies[size_t(p * double(latencies.size() - 1))]) / 1000.0; };
  state.counters["p50_us"] = percentile(0.50);
  state.counters["p90_us"] = percentile(0.90);
  state.counters["p99_us"] = percentile(0.99);
  state.counters["max_us"] = percentile(1.0);
}
BENCHMARK(BM_RavozoFrame_FaderMoves)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
