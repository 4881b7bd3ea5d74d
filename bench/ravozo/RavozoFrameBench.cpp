// RavozoFrameBench.cpp — fader moves through the mixer daemon process, the hub and an echoing fake frame: latency and daemon CPU.
#include "BenchProcessSupport.h"
#include "automation/NetworkControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/AllocationFailure.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace msgkit;

// Runs a hub, a fake frame and the mixer daemon as child processes, then drives them from this
// process over loopback. The benchmark thread writes blocks of levels and stamps each block's send
// time in a shared atomic slot. A listener thread takes the stamp back when the block is heard, so
// the two threads share only those slots and a stop flag while moves run. CPU ticks are read
// around a busy spell and a quiet one, and the counters are worked out after the listener has
// ended.
constexpr int kSubscribers = 10;
constexpr int kChannels = 100;      // Input Aux Level c a: 100 channels x 20 auxes = 2,000 addresses
constexpr int kAuxes = 20;
constexpr int kValuesPerMove = 100;
constexpr int64_t kMoveIntervalNanos = 10'000'000;
constexpr int64_t kBusyNanos = 10'000'000'000;
constexpr int64_t kIdleNanos = 3'000'000'000;

using bench_process::BuildFolder;
using bench_process::NowNanos;
using bench_process::SleepNanos;
using Child = bench_process::QuietChild;
using Client = bench_process::MessageClient;

uint16_t FreePort() { return bench_process::FreeLoopbackPort(); }
uint64_t CpuTicks(pid_t pid) { return bench_process::ProcessCpuTicks(pid); }
std::string FakeFramePath() { return bench_process::SourcePath("tests/ravozo/fake_frame.py"); }

// Maps a flat index from 0 to 1999 to a channel and an aux. Index 250 gives channel 12, aux 10;
// the listener inverts this, so both must change together.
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
  // The process id goes into the shared memory names, so two runs at once do not use the same
  // ones.
  const std::string pid = std::to_string(getpid());
  Child hub({program, "zebtcpcomd", "port=" + std::to_string(hubPort), "noudp", "catchsignals", "display=none",
             "shmem=BenchRzHub-" + pid});
  // The hub gets 300 ms to come up before the frame and the mixer daemon are pointed at its port.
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
  // One slot per block, 20 in all. Zero means no send is waiting to be heard.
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
        // Taken once per message, so walking its addresses adds nothing to the measured delay.
        const int64_t now = NowNanos();
        for (const ControlPointAddress* a = it->GetNextAddress(); a != nullptr; a = it->GetNextAddress()) {
          // Channel 12, aux 10 gives 250, which is in block 2.
          const int block = ((*a)[3] * kAuxes + (*a)[4]) / kValuesPerMove;
          if (block < 0 || block >= kBlocks) continue;
          // The exchange empties the slot, so the block's other addresses and any later echo of it
          // add no second sample.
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
      // Moves 0 to 19 write 0.25, moves 20 to 39 write 0.75, and so on.
      const float level = (move / kBlocks) % 2 == 0 ? 0.25f : 0.75f;  // each pass changes every value
      for (int i = 0; i < kValuesPerMove; ++i) {
        (void)addresses.GetAddresses().AppendItem(AuxLevel(block * kValuesPerMove + i));
        (void)values.GetValues().AppendItem(ControlPointValue(level));
      }
      // Stamped before the send; otherwise the listener could hear the block first and find an
      // empty slot.
      sentAt[block].store(NowNanos());
      if (!fader.Send(CreateAddressValueMessage(kMixerSetValuesCode, &addresses, &values))) break;
      (void)fader.Receive(0);
      // The wait is reckoned from the common start, so one slow move does not push back all later
      // ones.
      SleepNanos(start + (move + 1) * kMoveIntervalNanos - NowNanos());
    }
    busyTicks = CpuTicks(ravozo.Pid()) - before;
    const uint64_t idleBefore = CpuTicks(ravozo.Pid());
    SleepNanos(kIdleNanos);
    idleTicks = CpuTicks(ravozo.Pid()) - idleBefore;
  }
  running.store(false);
  // After the join this thread alone uses latencies, which has no lock.
  listener.join();

  const double tick = 1.0 / double(sysconf(_SC_CLK_TCK));
  // At 100 ticks per second, 250 ticks over the 10 s spell give 25 percent of one core.
  state.counters["ravozo_cpu_busy_pct"] = 100.0 * double(busyTicks) * tick / (double(kBusyNanos) / 1e9);
  state.counters["ravozo_cpu_idle_pct"] = 100.0 * double(idleTicks) * tick / (double(kIdleNanos) / 1e9);
  state.counters["moves_heard"] = double(latencies.size());
  // With no samples, size() - 1 would wrap round and the percentiles would index past the end.
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  // The rank is rounded down: for 1,000 samples p50 reads index 499. Nanoseconds become
  // microseconds.
  auto percentile = [&](double p) { return double(latencies[size_t(p * double(latencies.size() - 1))]) / 1000.0; };
  state.counters["p50_us"] = percentile(0.50);
  state.counters["p90_us"] = percentile(0.90);
  state.counters["p99_us"] = percentile(0.99);
  state.counters["max_us"] = percentile(1.0);
}
// One iteration already lasts about 13 s, and the tick counts are assigned rather than summed over
// iterations.
BENCHMARK(BM_RavozoFrame_FaderMoves)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
