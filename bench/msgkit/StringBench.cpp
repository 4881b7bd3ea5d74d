// StringBench.cpp — String growth, hashing, placeholder filling and tokenizing.
#include "msgkit/util/String.h"
#include "msgkit/util/StringTokenizer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Each iteration starts from an empty String, so the time covers every growth step up to count
// characters, plus destruction.
void BM_String_AppendChar(benchmark::State& state) {
  const int64_t count = state.range(0);
  for (auto _ : state) {
    msgkit::String s;
    for (int64_t i = 0; i < count; ++i) {
      // The letters cycle a to z, so i = 26 gives 'a' again; a nonzero return is reported as out
      // of memory.
      if (s.AppendChar(char('a' + i % 26)) != 0) state.SkipWithError("out of memory");
    }
    benchmark::DoNotOptimize(s.Cstr());
  }
  // Items are characters, not strings, which keeps the rates for 7 and 1000 comparable.
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_String_AppendChar)->Arg(7)->Arg(1000);

// Peer: the standard library's string doing the same appends.
void BM_StdString_AppendChar(benchmark::State& state) {
  const int64_t count = state.range(0);
  for (auto _ : state) {
    std::string s;
    for (int64_t i = 0; i < count; ++i) s.push_back(char('a' + i % 26));
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
// Keep these arguments equal to those of BM_String_AppendChar, or the two results no longer pair
// up.
BENCHMARK(BM_StdString_AppendChar)->Arg(7)->Arg(1000);

void BM_String_Hash(benchmark::State& state) {
  const msgkit::String key("/mixer/channel/42/fader/level");
  for (auto _ : state) benchmark::DoNotOptimize(key.HashCode());
  // Throughput counts the key's length once per hash.
  state.SetBytesProcessed(state.iterations() * key.Length());
}
BENCHMARK(BM_String_Hash);

void BM_String_FillArgument(benchmark::State& state) {
  const msgkit::String pattern("Connecting to %1:%2 (attempt %3)");
  for (auto _ : state) {
    // The pattern is const, so every iteration fills the same three placeholders; the casts fix
    // which integer overload is called.
    msgkit::String s = pattern.FillArgument("localhost").FillArgument(int32_t(2960)).FillArgument(
        uint32_t(3));
    benchmark::DoNotOptimize(s.Cstr());
  }
}
BENCHMARK(BM_String_FillArgument);

void BM_StringTokenizer_Split(benchmark::State& state) {
  const char* line = "daemon console log=debug display=0 localhost port=2960 name=main";
  for (auto _ : state) {
    // The loop below runs the tokenizer to its end, so each iteration needs a new one.
    msgkit::StringTokenizer tokenizer(line, " =");
    uint32_t tokens = 0;
    while (tokenizer.GetNextToken() != nullptr) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
}
BENCHMARK(BM_StringTokenizer_Split);

}  // namespace
