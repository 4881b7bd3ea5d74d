// FrameSysexWriterBench.cpp — building frame sysexes: a 512-value update, plain and targeted.
#include "support/SysexWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int kValues = 512;

// One message carrying 512 two-group values, as a level block update sends them.
void BM_SysexWriter_Encode512Values(benchmark::State& state) {
  const msgkit::TargetDSPSet targets(3);
  for (auto _ : state) {
    msgkit::SysexWriter writer(targets, 0x10, 0x1C);
    int32_t ok = 0;
    for (int i = 0; i < kValues; ++i) ok |= writer.AppendValue(uint32_t(i * 31), 2);
    ok |= writer.Finish();
    if (ok != 0) state.SkipWithError("out of memory");
    benchmark::DoNotOptimize(writer.GetData());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}
BENCHMARK(BM_SysexWriter_Encode512Values);

// The same values as five-group words to several cards (the folded, targeted form).
void BM_SysexWriter_EncodeTargeted512Words(benchmark::State& state) {
  msgkit::TargetDSPSet targets;
  for (uint8_t id : {0, 1, 2, 56, 70}) targets.SetDSP(id, true);
  for (auto _ : state) {
    msgkit::SysexWriter writer(targets, 0x10, 0x1C);
    int32_t ok = 0;
    for (int i = 0; i < kValues; ++i) ok |= writer.AppendUInt32(uint32_t(i) * 2654435761u);
    ok |= writer.Finish();
    if (ok != 0) state.SkipWithError("out of memory");
    benchmark::DoNotOptimize(writer.GetData());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}
BENCHMARK(BM_SysexWriter_EncodeTargeted512Words);

// 512 one-parameter messages, as many small frame commands are sent one by one.
void BM_SysexWriter_Encode512Messages(benchmark::State& state) {
  msgkit::SysexWriter writer;
  for (auto _ : state) {
    int32_t ok = 0;
    for (int i = 0; i < kValues; ++i) {
      ok |= writer.BeginMessage(uint8_t(i & 7), 0x11, 0x24);
      ok |= writer.AppendValue(uint32_t(i), 2);
      ok |= writer.AppendUInt32(uint32_t(i) * 977u);
      ok |= writer.Finish();
      benchmark::DoNotOptimize(writer.GetData());
    }
    if (ok != 0) state.SkipWithError("out of memory");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}
BENCHMARK(BM_SysexWriter_Encode512Messages);

}  // namespace
