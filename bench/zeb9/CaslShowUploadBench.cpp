// CaslShowUploadBench.cpp — a 500-cue show uploaded as class 17 messages through the hub into the frame engine simulator, beside the hub relaying the same bytes to a plain client.
#include "BenchProcessSupport.h"
#include "platform/UniqueDescriptor.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using bench_process::SimframePath;

constexpr int kCues = 500;
constexpr int kCuesPerList = 100;
constexpr uint8_t kDevice = 0x3F;  // every engine

Bytes W14(int v) { return {uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F)}; }

void Add(Bytes* show, int* messages, uint8_t classByte, uint8_t command, std::initializer_list<Bytes> fields) {
  Bytes payload{0x1F, 0x7E, classByte, kDevice, command};
  for (const Bytes& f : fields) payload.insert(payload.end(), f.begin(), f.end());
  const Bytes framed = bench_process::FrameSysex(payload);
  show->insert(show->end(), framed.begin(), framed.end());
  ++*messages;
}

// One single-entry mixer block: input level (parameter 14) of input `input`, wait 0,
// fade 1 s, value 760, each value length-prefixed, least significant 7 bits first.
Bytes LevelBlock(int input) {
  Bytes block{0, 0, 0, 14};
  for (const Bytes& list : {Bytes{1, 0, uint8_t(input & 0x7F), uint8_t(input >> 7)}, Bytes{1, 0, 0, 0}}) {
    block.insert(block.end(), list.begin(), list.end());
  }
  block.insert(block.end(), {1, 0, 2, 0x68, 0x07, 2, 0x78, 0x05});
  return block;
}

// The show as a cue server sends it: a new document, five cue lists, then per cue its
// mixer-settings subcue (104 header, 105 blocks), the cue, its subcue entry and its
// cue-list entry; the document status request (class 16 command 26) closes it.
struct Show {
  Bytes bytes;
  int messages = 0;
};

Show BuildShow() {
  Show s;
  Add(&s.bytes, &s.messages, 0x11, 0, {});
  for (int list = 1; list <= kCues / kCuesPerList; ++list) Add(&s.bytes, &s.messages, 0x11, 1, {W14(list)});
  for (int cue = 1; cue <= kCues; ++cue) {
    const int list = (cue - 1) / kCuesPerList + 1;
    Add(&s.bytes, &s.messages, 0x11, 104, {W14(cue), W14(2), W14(0), W14(0), W14(0)});
    Add(&s.bytes, &s.messages, 0x11, 105, {W14(cue), LevelBlock(cue % 64), LevelBlock(cue % 64 + 1)});
    Add(&s.bytes, &s.messages, 0x11, 2, {W14(cue), {1, 1}});
    Add(&s.bytes, &s.messages, 0x11, 5, {W14(cue), W14(cue), W14(1), W14(0), W14(1), W14(0), {1}});
    Add(&s.bytes, &s.messages, 0x11, 3,
        {W14(list), W14(cue), W14((cue - 1) % kCuesPerList), {0, 0, 0, 0}, W14(0), W14(0), {0}});
  }
  Add(&s.bytes, &s.messages, 0x10, 26, {});
  return s;
}

// The engine's document status reply from the simulator (DSP 57, device 0x38).
const Bytes kStatusHead{0xF0, 0x1F, 0x7E, 0x10, 0x3E, 0x38, 0x1B};
constexpr size_t kStatusBytes = 7 + 18 + 2;

// Reads until a whole status reply has arrived and hands back its nine counts; false on
// a closed link or 10 s of silence.
bool AwaitStatus(int fd, Bytes* pending, std::vector<int>* counts) {
  uint8_t chunk[65536];
  for (;;) {
    const auto at = std::search(pending->begin(), pending->end(), kStatusHead.begin(), kStatusHead.end());
    if (at != pending->end() && size_t(pending->end() - at) >= kStatusBytes) {
      counts->clear();
      for (int i = 0; i < 9; ++i) counts->push_back(at[7 + 2 * i] | at[8 + 2 * i] << 7);
      pending->erase(pending->begin(), at + kStatusBytes);
      return true;
    }
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 10000) <= 0) return false;
    const ssize_t got = recv(fd, chunk, sizeof(chunk), 0);
    if (got <= 0) return false;
    pending->insert(pending->end(), chunk, chunk + got);
  }
}

// A hub client as All-Hearing (type 3): it reaches the engine and hears its replies.
int HubClient(uint16_t port) {
  const int fd = bench_process::ConnectLoopback(port);
  const Bytes declare = bench_process::FrameSysex({0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x03, 0x00, 0x00});
  if (fd < 0 || !bench_process::SendAll(fd, declare.data(), declare.size())) return -1;
  return fd;
}

// Uploads the show once per iteration and waits for the status that closes it.
// `pids`: the processes whose CPU time per upload is reported, by name.
void Upload(benchmark::State& state, int client, const Show& show, bool checkCounts,
            const std::vector<std::pair<const char*, pid_t>>& pids) {
  Bytes pending;
  std::vector<int> counts;
  // The first upload proves the path and, against the engine, that the show arrived whole.
  if (!bench_process::SendAll(client, show.bytes.data(), show.bytes.size()) ||
      !AwaitStatus(client, &pending, &counts)) {
    state.SkipWithError("no status after the upload");
    return;
  }
  if (checkCounts && (counts[1] != kCues || counts[2] != kCues / kCuesPerList || counts[6] != kCues ||
                      counts[7] != kCues || counts[0] != kCues)) {
    state.SkipWithError("the engine does not hold the whole show");
    return;
  }
  std::vector<double> cpuBefore;
  for (const auto& p : pids) cpuBefore.push_back(bench_process::ProcessCpuMicros(p.second));
  for (auto _ : state) {
    if (!bench_process::SendAll(client, show.bytes.data(), show.bytes.size()) ||
        !AwaitStatus(client, &pending, &counts)) {
      state.SkipWithError("lost the status reply");
      return;
    }
  }
  for (size_t i = 0; i < pids.size(); ++i) {
    state.counters[std::string(pids[i].first) + "_cpu_us/upload"] =
        (bench_process::ProcessCpuMicros(pids[i].second) - cpuBefore[i]) / double(state.iterations());
  }
  state.SetItemsProcessed(state.iterations() * show.messages);
  state.counters["messages/s"] = benchmark::Counter(double(state.iterations()) * show.messages,
                                                    benchmark::Counter::kIsRate);
}

void BM_CaslShowUpload_HubToSimulator(benchmark::State& state) {
  const uint16_t port = bench_process::FreeLoopbackPort();
  const std::string key = "BenchShow-" + std::to_string(getpid());
  bench_process::QuietChild hub(
      {SimframePath(), "zebtcpcomd", "port=" + std::to_string(port), "noudp", "catchsignals", "shmem=" + key + "h"});
  bench_process::QuietChild simulator(
      {SimframePath(), "zarudoduvo", "host=127.0.0.1:" + std::to_string(port), "catchsignals", "shmem=" + key + "s"});
  const platform::UniqueDescriptor client(HubClient(port));
  if (client.Get() < 0) {
    state.SkipWithError("hub not reachable");
    return;
  }
  // The simulator declares itself once connected: ask for the status until it answers.
  const Bytes request = bench_process::FrameSysex({0x1F, 0x7E, 0x10, kDevice, 26});
  Bytes pending;
  std::vector<int> counts;
  bool up = false;
  for (int i = 0; i < 50 && !up; ++i) {
    up = bench_process::SendAll(client.Get(), request.data(), request.size()) &&
         AwaitStatus(client.Get(), &pending, &counts);
  }
  if (!up) {
    state.SkipWithError("simulator not answering");
    return;
  }
  Upload(state, client.Get(), BuildShow(), true, {{"hub", hub.Pid()}, {"engine", simulator.Pid()}});
}
BENCHMARK(BM_CaslShowUpload_HubToSimulator)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit: the same hub and the same bytes, taken by a plain client in the frame's
// place (type 13, DSP 57) that parses nothing and answers the closing status request
// with a reply of the engine's size.
void BM_CaslShowUpload_HubToPlainClient(benchmark::State& state) {
  const uint16_t port = bench_process::FreeLoopbackPort();
  const std::string key = "BenchShow-" + std::to_string(getpid());
  bench_process::QuietChild hub(
      {SimframePath(), "zebtcpcomd", "port=" + std::to_string(port), "noudp", "catchsignals", "shmem=" + key + "p"});
  const platform::UniqueDescriptor plain(bench_process::ConnectLoopback(port));
  const Bytes declare = bench_process::FrameSysex({0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0D, 0x38, 0x00});
  if (plain.Get() < 0 || !bench_process::SendAll(plain.Get(), declare.data(), declare.size())) {
    state.SkipWithError("hub not reachable");
    return;
  }
  Bytes reply{0x1F, 0x7E, 0x10, 0x3E, 0x38, 0x1B};
  reply.resize(6 + 18, 0);
  const Bytes framedReply = bench_process::FrameSysex(reply);
  const Bytes request{0xF0, 0x1F, 0x7E, 0x10, kDevice, 26};
  std::atomic<bool> stop{false};
  std::thread answering([&] {
    uint8_t chunk[65536];
    Bytes window;  // the last bytes read, to find a request split over two reads
    while (!stop) {
      pollfd entry{plain.Get(), POLLIN, 0};
      if (poll(&entry, 1, 100) <= 0) continue;
      const ssize_t got = recv(plain.Get(), chunk, sizeof(chunk), 0);
      if (got <= 0) return;
      window.insert(window.end(), chunk, chunk + got);
      for (auto at = std::search(window.begin(), window.end(), request.begin(), request.end()); at != window.end();
           at = std::search(at + 1, window.end(), request.begin(), request.end())) {
        if (!bench_process::SendAll(plain.Get(), framedReply.data(), framedReply.size())) return;
      }
      if (window.size() > request.size()) window.erase(window.begin(), window.end() - long(request.size() - 1));
    }
  });
  const platform::UniqueDescriptor client(HubClient(port));
  const Bytes probe = bench_process::FrameSysex({0x1F, 0x7E, 0x10, kDevice, 26});
  Bytes pending;
  std::vector<int> counts;
  bool up = false;
  for (int i = 0; i < 50 && !up && client.Get() >= 0; ++i) {
    up = bench_process::SendAll(client.Get(), probe.data(), probe.size()) &&
         AwaitStatus(client.Get(), &pending, &counts);
  }
  if (up) {
    Upload(state, client.Get(), BuildShow(), false, {{"hub", hub.Pid()}});
  } else {
    state.SkipWithError("plain client not answering");
  }
  stop = true;
  answering.join();
}
BENCHMARK(BM_CaslShowUpload_HubToPlainClient)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
