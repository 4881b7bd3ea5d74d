// ContainerBench.cpp — Hashtable and Queue beside std::unordered_map and std::deque on the same data.
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <random>
#include <unordered_map>
#include <vector>

namespace msgkit {
namespace {

// The same pseudo-random keys for every container, so the runs compare like with like.
std::vector<uint32_t> MakeKeys(size_t count) {
  // A fixed seed makes each call return the same sequence, so a shorter run's keys are a prefix of
  // a longer run's: the 16 keys are the first 16 of the 1,024. Duplicates are not filtered out, so
  // a table may end up with fewer entries than there are keys.
  std::mt19937 random(42);
  std::vector<uint32_t> keys(count);
  for (uint32_t& key : keys) key = random();
  return keys;
}

// A fresh fill: a new table each pass, grown from its default size, then dropped. The
// goal at 1,024 keys is at least the speed of std::unordered_map doing the same.
void BM_Hashtable_Insert(benchmark::State& state) {
  // Built ahead of the loop so that generating random numbers is not part of the measured time.
  const std::vector<uint32_t> keys = MakeKeys(size_t(state.range(0)));
  for (auto _ : state) {
    Hashtable<uint32_t, uint32_t> table;
    for (uint32_t key : keys) {
      if (table.PutValue(key, key) != 0) state.SkipWithError("out of memory");
    }
    // Using the count keeps the optimizer from discarding the fill as work without a result.
    benchmark::DoNotOptimize(table.GetNumItems());
  }
  // Counts keys rather than passes, so rates compare across sizes: 10 passes over 1,024 keys
  // report 10,240 items.
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_UnorderedMap_Insert(benchmark::State& state) {
  const std::vector<uint32_t> keys = MakeKeys(size_t(state.range(0)));
  for (auto _ : state) {
    // Declared inside the loop and not reserved, so rehashing while it grows and freeing the nodes
    // are timed as well.
    std::unordered_map<uint32_t, uint32_t> table;
    for (uint32_t key : keys) table[key] = key;
    benchmark::DoNotOptimize(table.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Hashtable_Lookup(benchmark::State& state) {
  const std::vector<uint32_t> keys = MakeKeys(size_t(state.range(0)));
  Hashtable<uint32_t, uint32_t> table;
  for (uint32_t key : keys) {
    // An error reported before the loop makes the loop run zero passes, so the unchecked lookups
    // below never meet a half-filled table.
    if (table.PutValue(key, key) != 0) state.SkipWithError("out of memory");
  }
  for (auto _ : state) {
    uint64_t sum = 0;
    // The pointer is dereferenced untested, which holds only because every key was put in above;
    // the benchmark therefore measures hits, never misses.
    for (uint32_t key : keys) sum += *table.GetValuePointer(key);
    // The sum makes each looked-up value count; 64 bits are ample, as 65,536 values below 2^32
    // stay under 2^48.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_UnorderedMap_Lookup(benchmark::State& state) {
  const std::vector<uint32_t> keys = MakeKeys(size_t(state.range(0)));
  std::unordered_map<uint32_t, uint32_t> table;
  for (uint32_t key : keys) table[key] = key;
  for (auto _ : state) {
    uint64_t sum = 0;
    // Uses find rather than operator[], which would carry the insert path for absent keys; as
    // above, each key must be present.
    for (uint32_t key : keys) sum += table.find(key)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Hashtable walks in insertion order; unordered_map has no order, so its walk is the
// cheapest it can offer (bucket order), not the same service.
void BM_Hashtable_OrderedIteration(benchmark::State& state) {
  const std::vector<uint32_t> keys = MakeKeys(size_t(state.range(0)));
  Hashtable<uint32_t, uint32_t> table;
  for (uint32_t key : keys) {
    if (table.PutValue(key, key) != 0) state.SkipWithError("out of memory");
  }
  for (auto _ : state) {
    uint64_t sum = 0;
    // An iterator covers one walk, so each pass makes a new one. The walk ends on a null pointer,
    // not on a zero value, so a stored 0 would not stop it.
    HashtableIterator<uint32_t, uint32_t> it(table);
    while (const uint32_t* value = it.NextValue()) sum += *value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_UnorderedMap_Iteration(benchmark::State& state) {
  const std::vector<uint32_t> keys = MakeKeys(size_t(state.range(0)));
  std::unordered_map<uint32_t, uint32_t> table;
  for (uint32_t key : keys) table[key] = key;
  for (auto _ : state) {
    uint64_t sum = 0;
    // The visiting order differs from the Hashtable's, but a sum does not depend on order, so both
    // walks do the same arithmetic.
    for (const auto& entry : table) sum += entry.second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Hashtable_RemoveAndRefill(benchmark::State& state) {
  const std::vector<uint32_t> keys = MakeKeys(size_t(state.range(0)));
  Hashtable<uint32_t, uint32_t> table;
  for (uint32_t key : keys) {
    if (table.PutValue(key, key) != 0) state.SkipWithError("out of memory");
  }
  for (auto _ : state) {
    for (uint32_t key : keys) {
      // Each key goes back before the next is removed, so the table never drops more than one
      // entry below full, and a duplicate key is still found the second time.
      if (table.RemoveEntry(key) != 0 || table.PutValue(key, key) != 0) state.SkipWithError("lost key");
    }
  }
  // A removal and its refill count together as one item.
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_UnorderedMap_RemoveAndRefill(benchmark::State& state) {
  const std::vector<uint32_t> keys = MakeKeys(size_t(state.range(0)));
  std::unordered_map<uint32_t, uint32_t> table;
  for (uint32_t key : keys) table[key] = key;
  for (auto _ : state) {
    for (uint32_t key : keys) {
      // The erase gives up the key's node and the next line allocates a new one, so both costs
      // fall on every key.
      table.erase(key);
      table[key] = key;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// A FIFO that holds `range` items in steady state: append one, pop one.
void BM_Queue_AppendPop(benchmark::State& state) {
  // Filled before timing starts; with a range of 2 it holds 0 and 1, peaks at three items after
  // each append and returns to two.
  Queue<uint64_t> queue;
  for (int64_t i = 0; i < state.range(0); ++i) {
    if (queue.AppendItem(uint64_t(i)) != 0) state.SkipWithError("out of memory");
  }
  uint64_t next = 0;
  for (auto _ : state) {
    uint64_t head = 0;
    // The append comes first and the pop runs only if it succeeded. As `next` restarts at 0, a
    // range of 2 pops 0, 1, 0, 1, 2 and so on.
    if (queue.AppendItem(next++) != 0 || queue.RemoveHeadItem(head) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(head);
  }
  // One append and pop pair per pass is one item; the range sets the queue's depth, not the amount
  // of work.
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Deque_AppendPop(benchmark::State& state) {
  std::deque<uint64_t> queue;
  for (int64_t i = 0; i < state.range(0); ++i) queue.push_back(uint64_t(i));
  uint64_t next = 0;
  for (auto _ : state) {
    queue.push_back(next++);
    // Copied before the pop, because pop_front returns nothing and ends the life of the front
    // element.
    const uint64_t head = queue.front();
    queue.pop_front();
    benchmark::DoNotOptimize(head);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Queue_FillAndDrain(benchmark::State& state) {
  for (auto _ : state) {
    // A new queue each pass puts its growth from empty and its destruction inside the measured
    // time.
    Queue<uint64_t> queue;
    for (int64_t i = 0; i < state.range(0); ++i) {
      if (queue.AppendItem(uint64_t(i)) != 0) state.SkipWithError("out of memory");
    }
    // The drain stops when RemoveHeadItem reports a non-zero status, which an empty queue gives;
    // for a range of 3 the sum is 0 + 1 + 2 = 3.
    uint64_t sum = 0, head = 0;
    while (queue.RemoveHeadItem(head) == 0) sum += head;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Deque_FillAndDrain(benchmark::State& state) {
  for (auto _ : state) {
    std::deque<uint64_t> queue;
    for (int64_t i = 0; i < state.range(0); ++i) queue.push_back(uint64_t(i));
    uint64_t sum = 0;
    // Tested before each access, since front and pop_front on an empty deque are undefined.
    while (!queue.empty()) {
      sum += queue.front();
      queue.pop_front();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Each Arg becomes state.range(0) in its own run. Keep the sizes of a msgkit benchmark and its
// standard-library peer equal, or their results no longer compare.
BENCHMARK(BM_Hashtable_Insert)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_UnorderedMap_Insert)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Hashtable_Lookup)->Arg(1024)->Arg(65536);
BENCHMARK(BM_UnorderedMap_Lookup)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Hashtable_OrderedIteration)->Arg(1024)->Arg(65536);
BENCHMARK(BM_UnorderedMap_Iteration)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Hashtable_RemoveAndRefill)->Arg(1024);
BENCHMARK(BM_UnorderedMap_RemoveAndRefill)->Arg(1024);
BENCHMARK(BM_Queue_AppendPop)->Arg(2)->Arg(1000);
BENCHMARK(BM_Deque_AppendPop)->Arg(2)->Arg(1000);
BENCHMARK(BM_Queue_FillAndDrain)->Arg(3)->Arg(1000)->Arg(100000);
BENCHMARK(BM_Deque_FillAndDrain)->Arg(3)->Arg(1000)->Arg(100000);

}  // namespace
}  // namespace msgkit
