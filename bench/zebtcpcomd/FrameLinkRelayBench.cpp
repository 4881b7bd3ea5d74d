// FrameLinkRelayBench.cpp — sysex items per second through the frame link hub process, beside a plain loopback byte relay.
#include "BenchProcessSupport.h"
#include "platform/ChildProcess.h"
#include "platform/UniqueDescriptor.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// RunRelay reports throughput from this number, and DrainFrames waits for this many end bytes per
// subscriber, so each frame sent has to contribute exactly one F7 byte.
constexpr int kItemsPerBatch = 256;
constexpr int kConnectAttempts = 200;

using bench_process::SendAll;
using bench_process::SimframePath;

Bytes Frame(const Bytes& payload) { return bench_process::FrameSysex(payload); }
int Connect(uint16_t port) { return bench_process::ConnectLoopback(port, kConnectAttempts); }


// A parameter report from a card (class 0x31, reply device 62, command 0x50) with 20
// data bytes: what a GUI client hears from the simulator.
Bytes ReportFrame() {
  // The data bytes run from 0 to 19, so none of them can be taken for the 0xF7 that DrainFrames
  // counts as the end of a frame.
  Bytes payload{0x1F, 0x7E, 0x31, 0x3E, 0x05, 0x50};
  for (uint8_t i = 0; i < 20; ++i) payload.push_back(i);
  return Frame(payload);
}

// Only the type byte varies: subscribers declare 1 and the sending client declares 13.
Bytes Declare(uint8_t type) { return Frame({0x1F, 0x7E, 0x30, 0x3F, 0x00, type, 0, 0}); }



// Returns a listening loopback socket that the caller must close, or -1 with *outPort left
// untouched.
int Listen(uint16_t* outPort) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port makes the kernel pick a free one, which getsockname below then reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *outPort = ntohs(address.sin_port);
  return fd;
}

// The listener is closed again because the hub has to bind the number itself. The result is 0 when
// no listener could be made.
uint16_t FreePort() {
  uint16_t port = 0;
  const int fd = Listen(&port);
  if (fd >= 0) close(fd);
  return port;
}

// Reads from every subscriber until each has seen `frames` end bytes (F7). False when a
// stream ends first.
bool DrainFrames(const std::vector<platform::UniqueDescriptor>& subscribers, int frames) {
  std::vector<int> seen(subscribers.size(), 0);
  std::vector<pollfd> entries;
  for (const auto& fd : subscribers) entries.push_back({fd.Get(), POLLIN, 0});
  uint8_t chunk[65536];
  size_t done = 0;
  while (done < subscribers.size()) {
    // The 5000 ms limit applies to each wait, not to the whole drain, and running into it also
    // returns false.
    if (poll(entries.data(), entries.size(), 5000) <= 0) return false;
    for (size_t i = 0; i < entries.size(); ++i) {
      // Hang-ups and errors are reported even for entries whose events are 0, so the check on seen
      // keeps a finished subscriber from being read or counted in done again.
      if ((entries[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0 || seen[i] >= frames) continue;
      const ssize_t got = read(entries[i].fd, chunk, sizeof(chunk));
      if (got <= 0) return false;
      // TCP keeps no frame boundaries, so end bytes are counted instead of reads: a chunk with two
      // and a half frames adds 2, and the rest of the third adds 1 on a later read.
      for (ssize_t k = 0; k < got; ++k) seen[i] += chunk[k] == 0xF7 ? 1 : 0;
      if (seen[i] >= frames) {
        ++done;
        // Without this, unread bytes on a finished subscriber would make poll return at once on
        // every turn while the others are still waiting.
        entries[i].events = 0;
      }
    }
  }
  return true;
}


// The hub as its own process: "simframe zebtcpcomd", no upstream, one simulator client
// sending and `subscribers` GUI clients hearing it.
class HubRun {
 public:
  // Every early return leaves ok_ false, and the destructor still ends a hub that was started.
  explicit HubRun(int subscribers) {
    port_ = FreePort();
    const std::string portArg = "port=" + std::to_string(port_);
    // The process id gives benchmark processes running at the same time different keys.
    const std::string keyArg = "shmem=BenchHub-" + std::to_string(getpid());
    const std::string program = SimframePath();
    const char* argv[] = {program.c_str(), "zebtcpcomd", portArg.c_str(), "noudp", "catchsignals", "display=none",
                          keyArg.c_str(), nullptr};
    const platform::UniqueDescriptor quiet(open("/dev/null", O_WRONLY | O_CLOEXEC));
    platform::ChildStdio stdio;
    stdio.output = quiet.Get();
    stdio.error = quiet.Get();
    if (hub_.Start(argv, stdio) != 0) return;
    for (int i = 0; i < subscribers; ++i) {
      platform::UniqueDescriptor fd(Connect(port_));
      const Bytes declare = Declare(1);  // "Sonavo": hears what the simulator sends
      if (fd.Get() < 0 || !SendAll(fd.Get(), declare.data(), declare.size())) return;
      // Stored only after its declaration went out, so DrainFrames never waits on a client that
      // did not declare itself.
      subscribers_.push_back(std::move(fd));
    }
    // The sender joins after all subscribers, and the trial batch below fails unless each of them
    // hears all 256 frames.
    sender_.Reset(Connect(port_));
    const Bytes declare = Declare(13);  // the simulator
    ok_ = sender_.Get() >= 0 && SendAll(sender_.Get(), declare.data(), declare.size());
    // One batch through, so every declaration has taken effect before timing starts.
    ok_ = ok_ && RelayBatch(ReportFrame());
  }
  // The body runs before the members are destroyed, so the client sockets are still open while the
  // hub is asked to end.
  ~HubRun() {
    if (!hub_.IsStarted()) return;
    (void)hub_.Signal(SIGTERM);  // "catchsignals": a clean end
    if (hub_.Wait(nullptr, 5'000'000) != 0) hub_.KillAndReap();
  }
  [[nodiscard]] bool Ok() const { return ok_; }

  // Drains only after a complete send; after a failed one the subscribers would wait for frames
  // that never come.
  bool RelayBatch(const Bytes& frame) {
    Bytes batch;
    batch.reserve(frame.size() * kItemsPerBatch);
    for (int i = 0; i < kItemsPerBatch; ++i) {
      for (uint8_t b : frame) batch.push_back(b);
    }
    return SendAll(sender_.Get(), batch.data(), batch.size()) && DrainFrames(subscribers_, kItemsPerBatch);
  }

 private:
  platform::ChildProcess hub_;
  uint16_t port_ = 0;
  platform::UniqueDescriptor sender_;
  std::vector<platform::UniqueDescriptor> subscribers_;
  bool ok_ = false;
};

// The same bytes through a minimal relay thread: every byte read from the sender is
// written to every subscriber, with no parsing or routing.
class PlainRelay {
 public:
  explicit PlainRelay(int subscribers) {
    uint16_t port = 0;
    // Needed only while connections are made; it closes with the constructor, and the accepted
    // sockets live on.
    const platform::UniqueDescriptor listener(Listen(&port));
    if (listener.Get() < 0) return;
    for (int i = 0; i < subscribers; ++i) {
      // One thread can do both ends because the kernel completes a loopback connection into the
      // listen backlog before accept is called. Accepting right after each connect pairs the two
      // vectors by index.
      subscribers_.emplace_back(Connect(port));
      relayOut_.emplace_back(accept(listener.Get(), nullptr, nullptr));
    }
    sender_.Reset(Connect(port));
    relayIn_.Reset(accept(listener.Get(), nullptr, nullptr));
    ok_ = sender_.Get() >= 0 && relayIn_.Get() >= 0;
    // Started last, because Run reads relayIn_ and relayOut_ without a lock and they must not
    // change from here on.
    if (ok_) thread_ = std::thread([this] { Run(); });
  }
  ~PlainRelay() {
    sender_.Reset();  // the relay reads the end and stops
    // Destroying a joinable std::thread terminates the process, and Run still uses the relay
    // sockets until it returns. After a failed set-up there is no thread to join.
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] bool Ok() const { return ok_; }

  // Nothing is read until the whole batch is sent, so a batch has to stay small enough for the
  // socket buffers on the way: 256 reports carry 6,656 payload bytes before framing.
  bool RelayBatch(const Bytes& frame) {
    Bytes batch;
    batch.reserve(frame.size() * kItemsPerBatch);
    for (int i = 0; i < kItemsPerBatch; ++i) {
      for (uint8_t b : frame) batch.push_back(b);
    }
    return SendAll(sender_.Get(), batch.data(), batch.size()) && DrainFrames(subscribers_, kItemsPerBatch);
  }

 private:
  // Uses only the relay's ends of the connections, while the benchmark thread uses sender_ and
  // subscribers_, so the two threads share no descriptor.
  void Run() {
    uint8_t chunk[65536];
    while (true) {
      const ssize_t got = read(relayIn_.Get(), chunk, sizeof(chunk));
      if (got <= 0) return;
      for (const auto& out : relayOut_) {
        if (!SendAll(out.Get(), chunk, size_t(got))) return;
      }
    }
  }

  platform::UniqueDescriptor sender_;
  platform::UniqueDescriptor relayIn_;
  std::vector<platform::UniqueDescriptor> relayOut_;
  std::vector<platform::UniqueDescriptor> subscribers_;
  std::thread thread_;
  bool ok_ = false;
};

// Relay needs a constructor taking the subscriber count, Ok() and RelayBatch(). It is built before
// the timed loop, so process start, connecting and declaring are not measured.
template <class Relay>
void RunRelay(benchmark::State& state) {
  const int subscribers = int(state.range(0));
  Relay relay(subscribers);
  if (!relay.Ok()) {
    state.SkipWithError("relay set-up failed");
    return;
  }
  const Bytes frame = ReportFrame();
  for (auto _ : state) {
    if (!relay.RelayBatch(frame)) {
      state.SkipWithError("a subscriber stream ended");
      return;
    }
  }
  // An item counts once however many subscribers hear it, while deliveries count each copy: with
  // 10 subscribers one iteration is 256 items and 2,560 deliveries.
  state.SetItemsProcessed(state.iterations() * kItemsPerBatch);
  state.counters["deliveries/s"] =
      benchmark::Counter(double(state.iterations()) * kItemsPerBatch * subscribers, benchmark::Counter::kIsRate);
}

void BM_FrameLinkRelay_HubSimulatorToGUIClients(benchmark::State& state) { RunRelay<HubRun>(state); }
// Relaying happens outside the benchmark thread, which mostly waits in poll, so rates based on
// that thread's CPU time would come out too high.
BENCHMARK(BM_FrameLinkRelay_HubSimulatorToGUIClients)->Arg(1)->Arg(10)->UseRealTime();

void BM_FrameLinkRelay_PlainLoopbackRelay(benchmark::State& state) { RunRelay<PlainRelay>(state); }
// The arguments match the hub benchmark's, so the results can be compared pair by pair.
BENCHMARK(BM_FrameLinkRelay_PlainLoopbackRelay)->Arg(1)->Arg(10)->UseRealTime();

}  // namespace
