// MIDIParserBench.cpp — link bytes per second through the simulator's parser and dispatch, beside a bare F0…F7 splitter.
#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/Extsub.h"
#include "zeb9/subsys/IOPoints.h"
#include "zeb9/subsys/MIDIParser.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/SV4Subsystem.h"
#include "zeb9/subsys/SystemSubsystems.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void AppendFrame(Bytes* stream, const Bytes& payload) {
  stream->push_back(0xF0);
  uint32_t sum = 0;
  for (uint8_t b : payload) {
    stream->push_back(b);
    sum += b;
  }
  stream->push_back(uint8_t(-sum & 0x7F));
  stream->push_back(0xF7);
}

// What a hub hands the simulator while the mixer daemon configures it and clients work:
// per round one status poll, an I/O point configuration of 32 points, parameter sets for
// other cards (routed nowhere here), a debug readout request, a run of quarter frames,
// and sets addressed to all cards. About 3.6 kB per round; 64 rounds.
Bytes RecordedStream() {
  Bytes stream;
  for (int round = 0; round < 64; ++round) {
    AppendFrame(&stream, {0x1F, 0x7E, 0x00, 0x3F, 0x21, 0x00});
    AppendFrame(&stream, {0x1F, 0x7E, 0x7D, 0x38, 0x05, 0x00});
    for (uint8_t p = 0; p < 32; ++p) {
      Bytes point{0x1F, 0x7E, 0x7D, 0x38, 0x07, 56, uint8_t(p / 8), uint8_t(p % 8), p, 0, 1, 0, p, 0, 3};
      point.resize(31, 0);
      AppendFrame(&stream, point);
    }
    AppendFrame(&stream, {0x1F, 0x7E, 0x7D, 0x38, 0x06, 0x00});
    for (uint8_t i = 0; i < 16; ++i) {
      AppendFrame(&stream, {0x1F, 0x7E, 0x31, 0x05, 0x11, 0x00, i, 0x0E, 0x00, 0x40, 0x12, 0x34, 0x56});
    }
    for (uint8_t q = 0; q < 8; ++q) {
      stream.push_back(0xF1);
      stream.push_back(uint8_t(q << 4));
    }
    for (uint8_t i = 0; i < 8; ++i) AppendFrame(&stream, {0x1F, 0x7E, 0x10, 0x3F, 0x09, 0x00, i, 0x20, 0x01});
  }
  return stream;
}

int32_t DiscardOutput(void*, const msgkit::engine::MIDISysEx* sysex, const uint8_t*) {
  return sysex != nullptr ? int32_t(sysex->Length()) : 0;
}

// The simulated card as the program registers it, writing nowhere.
struct BenchCard {
  msgkit::engine::IOPoints points;
  msgkit::engine::MIDISubSystemManager manager;
  bool ready = false;
  BenchCard() {
    msgkit::engine::SetDebugTextEcho(false);
    if (!points.Init(56)) return;
    manager.Setup(56, nullptr, &DiscardOutput, nullptr);
    ready = msgkit::engine::RegisterSyssub(&manager) && msgkit::engine::RegisterCaslPlaceholder(&manager) &&
            msgkit::engine::RegisterExtsub(&manager, &points) && msgkit::engine::RegisterDspsub(&manager, &points) &&
            msgkit::engine::InitSV4Subsystem(&manager);
    for (int32_t c : {0, 16, 37, 125, 49}) (void)manager.EnableSubsystem(c, 1);
  }
  ~BenchCard() { msgkit::engine::ReleaseSystemSubsystems(); }
};

void BM_MIDIParser_ParseAndDispatch(benchmark::State& state) {
  const Bytes stream = RecordedStream();
  BenchCard card;
  if (!card.ready) {
    state.SkipWithError("card set-up failed");
    return;
  }
  msgkit::engine::MIDIParser parser("bench link");
  uint64_t messages = 0;
  for (auto _ : state) {
    // In 256-byte chunks, as the simulator reads its link.
    for (size_t at = 0; at < stream.size(); at += 256) {
      const uint32_t n = uint32_t(std::min<size_t>(256, stream.size() - at));
      parser.ParseBytes(stream.data() + at, n, [&](const msgkit::engine::MIDIMessage& message) {
        ++messages;
        benchmark::DoNotOptimize(card.manager.DispatchMidiMessage(&parser.Sysex(), message.Bytes(), -1,
                                                                  msgkit::engine::kLinkMarkerLocal));
      });
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
  state.counters["messages/s"] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MIDIParser_ParseAndDispatch);

void BM_MIDIParser_ParseOnly(benchmark::State& state) {
  const Bytes stream = RecordedStream();
  msgkit::engine::MIDIParser parser("bench link");
  for (auto _ : state) {
    uint32_t done = 0;
    parser.ParseBytes(stream.data(), uint32_t(stream.size()), [&](const msgkit::engine::MIDIMessage&) { ++done; });
    benchmark::DoNotOptimize(done);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_MIDIParser_ParseOnly);

// The peer: the least a reader of the link must do at the same granularity, collecting
// each F0…F7 frame byte by byte into a buffer and handing it out, with no state for
// channel messages and no checks.
void BM_SysexSplitter_Split(benchmark::State& state) {
  const Bytes stream = RecordedStream();
  uint8_t frame[msgkit::engine::kMaxSysexBytes];
  for (auto _ : state) {
    size_t length = 0;
    bool inside = false;
    uint64_t frames = 0;
    for (uint8_t b : stream) {
      if (b == 0xF0) {
        inside = true;
        length = 0;
      }
      if (!inside) continue;
      if (length < sizeof(frame)) frame[length++] = b;
      if (b == 0xF7) {
        inside = false;
        ++frames;
        benchmark::DoNotOptimize(frame);
      }
    }
    benchmark::DoNotOptimize(frames);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_SysexSplitter_Split);

}  // namespace
