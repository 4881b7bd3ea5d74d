// ObjectPoolBench.cpp — cost of pooled obtain/release, handle copies and the clocks.
#include "msgkit/util/ObjectPool.h"

#include "msgkit/system/TimeUtility.h"

#include <benchmark/benchmark.h>

namespace msgkit {
namespace {

class Item : public RefCountable {
 public:
  int value = 0;
};

void BM_ObjectPool_ObtainRelease(benchmark::State& state) {
  ObjectPool<Item> pool;
  for (auto _ : state) {
    Ref<Item> item(pool.ObtainObject());
    benchmark::DoNotOptimize(item.GetItem());
  }
}
BENCHMARK(BM_ObjectPool_ObtainRelease);

// The same life cycle through a pool with per-thread spares (as messages and their
// field arrays use): no lock while the thread's own spares last.
void BM_ThreadCachedObjectPool_ObtainRelease(benchmark::State& state) {
  ThreadCachedObjectPool<Item> pool;
  for (auto _ : state) {
    Ref<Item> item(pool.ObtainObject());
    benchmark::DoNotOptimize(item.GetItem());
  }
}
BENCHMARK(BM_ThreadCachedObjectPool_ObtainRelease);

// The same life cycle without a pool: what recycling saves.
void BM_ObjectPool_NewDeleteBaseline(benchmark::State& state) {
  for (auto _ : state) {
    Ref<Item> item(NewObject<Item>());
    benchmark::DoNotOptimize(item.GetItem());
  }
}
BENCHMARK(BM_ObjectPool_NewDeleteBaseline);

void BM_Ref_CopyRelease(benchmark::State& state) {
  Ref<Item> original(NewObject<Item>());
  for (auto _ : state) {
    Ref<Item> copy(original);
    benchmark::DoNotOptimize(copy.GetItem());
  }
}
BENCHMARK(BM_Ref_CopyRelease);

void BM_TimeUtility_RunTimeClock(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CurrentRunTimeMicros());
}
BENCHMARK(BM_TimeUtility_RunTimeClock);

void BM_TimeUtility_WallClockLocal(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CurrentWallTimeMicros(kTimeZoneLocal));
}
BENCHMARK(BM_TimeUtility_WallClockLocal);

}  // namespace
}  // namespace msgkit
