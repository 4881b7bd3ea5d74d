// RingQueueBench.cpp — JQueue beside std::deque for end operations and middle removal.
#include "zeb9/RingQueue.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>

namespace {

using msgkit::engine::JQueue;

void* Item(int64_t i) { return reinterpret_cast<void*>(uintptr_t(i) * 8 + 8); }

// A FIFO at a steady depth: one append and one head removal per item, the ring wrapping
// all the time; what a packet queue or the SV4 output list does.
void BM_JQueue_EndOperations(benchmark::State& state) {
  const int64_t depth = state.range(0);
  JQueue q;
  for (int64_t i = 0; i < depth; ++i) (void)q.AddTail(Item(i));
  int64_t n = depth;
  void* out = nullptr;
  for (auto _ : state) {
    (void)q.AddTail(Item(n++));
    (void)q.RemoveHead(&out);
    benchmark::DoNotOptimize(out);
    (void)q.AddHead(out);
    (void)q.RemoveTail(&out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_JQueue_EndOperations)->Arg(3)->Arg(64)->Arg(4096);

void BM_Deque_EndOperations(benchmark::State& state) {
  const int64_t depth = state.range(0);
  std::deque<void*> q;
  for (int64_t i = 0; i < depth; ++i) q.push_back(Item(i));
  int64_t n = depth;
  void* out = nullptr;
  for (auto _ : state) {
    q.push_back(Item(n++));
    out = q.front();
    q.pop_front();
    benchmark::DoNotOptimize(out);
    q.push_front(out);
    out = q.back();
    q.pop_back();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_Deque_EndOperations)->Arg(3)->Arg(64)->Arg(4096);

// A burst: a fresh queue filled at the tail to the depth, then drained from the head;
// growth included, as when a tick's worth of requests queues up and is served.
void BM_JQueue_FillAndDrain(benchmark::State& state) {
  const int64_t depth = state.range(0);
  void* out = nullptr;
  for (auto _ : state) {
    JQueue q;
    for (int64_t i = 0; i < depth; ++i) (void)q.AddTail(Item(i));
    while (q.RemoveHead(&out)) benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * depth * 2);
}
BENCHMARK(BM_JQueue_FillAndDrain)->Arg(8)->Arg(256)->Arg(4096);

void BM_Deque_FillAndDrain(benchmark::State& state) {
  const int64_t depth = state.range(0);
  void* out = nullptr;
  for (auto _ : state) {
    std::deque<void*> q;
    for (int64_t i = 0; i < depth; ++i) q.push_back(Item(i));
    while (!q.empty()) {
      out = q.front();
      q.pop_front();
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * depth * 2);
}
BENCHMARK(BM_Deque_FillAndDrain)->Arg(8)->Arg(256)->Arg(4096);

// Remove an item at a position that walks across the queue, then put one back at the
// tail: both sides of the middle get their turn, the shorter side moving.
void BM_JQueue_MiddleRemoval(benchmark::State& state) {
  const int64_t depth = state.range(0);
  JQueue q;
  for (int64_t i = 0; i < depth; ++i) (void)q.AddTail(Item(i));
  uint32_t position = 0;
  void* out = nullptr;
  for (auto _ : state) {
    position = (position + 7) % uint32_t(depth);
    (void)q.RemoveItemAt(position, &out);
    benchmark::DoNotOptimize(out);
    (void)q.AddTail(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JQueue_MiddleRemoval)->Arg(16)->Arg(256)->Arg(4096);

void BM_Deque_MiddleRemoval(benchmark::State& state) {
  const int64_t depth = state.range(0);
  std::deque<void*> q;
  for (int64_t i = 0; i < depth; ++i) q.push_back(Item(i));
  uint32_t position = 0;
  void* out = nullptr;
  for (auto _ : state) {
    position = (position + 7) % uint32_t(depth);
    out = q[position];
    q.erase(q.begin() + position);
    benchmark::DoNotOptimize(out);
    q.push_back(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Deque_MiddleRemoval)->Arg(16)->Arg(256)->Arg(4096);

}  // namespace
