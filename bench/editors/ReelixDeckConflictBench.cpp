// ReelixDeckConflictBench.cpp — marking 127 deck entries that share sends, beside a plain pairwise span-and-channel test over the same entries.
#include "editors/ReelixDeckEntryItem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr int kEntries = 127;
constexpr int64_t kSecond = 48000;

/// 127 enabled playback entries, each on 4 of 16 sends and 10 s long, starting every 3 s,
/// so most pairs share a send and neighbours overlap.
struct DeckEntries {
  std::vector<ReelixDeckEntry> entries;
  std::vector<const ReelixDeckEntry*> pointers;
  std::vector<int64_t> lengths;
  DeckEntries() {
    entries.resize(kEntries);
    for (int i = 0; i < kEntries; ++i) {
      ReelixDeckEntry& e = entries[size_t(i)];
      e.SetPlayAt(int64_t(i) * 3 * kSecond);
      e.SetPlayLength(10 * kSecond);
      const int first = (i * 5) % 13 + 1;
      e.SetChannelsFromText(String((std::to_string(first) + "-" + std::to_string(first + 3)).c_str()), 1);
      lengths.push_back(10 * kSecond);
    }
    for (const ReelixDeckEntry& e : entries) pointers.push_back(&e);
  }
};

const DeckEntries& Entries() {
  static const DeckEntries entries;
  return entries;
}

void BM_DeckConflicts_Editor(benchmark::State& state) {
  const DeckEntries& deck = Entries();
  std::vector<uint8_t> marks;
  for (auto _ : state) {
    MarkDeckEntryConflicts(deck.pointers, deck.lengths, marks);
    benchmark::DoNotOptimize(marks.data());
  }
  state.counters["marked"] = double(std::count(marks.begin(), marks.end(), uint8_t(1)));
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_DeckConflicts_Editor)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

/// The peer: the same spans and channel lists copied into plain vectors, every pair tested
/// with an interval check and a nested channel scan, both sides marked.
void BM_DeckConflicts_PlainPairwise(benchmark::State& state) {
  const DeckEntries& deck = Entries();
  struct Span {
    int64_t start;
    int64_t end;
    std::vector<int16_t> channels;
  };
  std::vector<Span> spans;
  for (const ReelixDeckEntry& e : deck.entries) {
    Span s{e.GetPlayAt(), e.GetPlayAt() + e.GetPlayLength(), {}};
    for (uint32_t c = 0; c < e.GetChannels().GetNumItems(); ++c) s.channels.push_back(e.GetChannels()[c]);
    spans.push_back(std::move(s));
  }
  std::vector<uint8_t> marks;
  for (auto _ : state) {
    marks.assign(spans.size(), 0);
    for (size_t i = 0; i < spans.size(); ++i) {
      for (size_t j = i + 1; j < spans.size(); ++j) {
        if (marks[i] != 0 && marks[j] != 0) continue;
        if (spans[i].start >= spans[j].end || spans[j].start >= spans[i].end) continue;
        bool shared = false;
        for (int16_t a : spans[i].channels) {
          shared = shared || std::find(spans[j].channels.begin(), spans[j].channels.end(), a) != spans[j].channels.end();
        }
        if (shared) marks[i] = marks[j] = 1;
      }
    }
    benchmark::DoNotOptimize(marks.data());
  }
  state.counters["marked"] = double(std::count(marks.begin(), marks.end(), uint8_t(1)));
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_DeckConflicts_PlainPairwise)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace msgkit
