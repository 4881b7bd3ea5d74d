// PanoscapeBench.cpp — 32 buses playing trajectories over a 64-speaker, 100-triset map, one tick at a time; the triset hit test beside a double-precision barycentric reference.
#include "zeb9/casl/MixerCore.h"
#include "zeb9/casl/Panoscape.h"
#include "zeb9/subsys/EngineLog.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace msgkit::engine;

constexpr int32_t kBuses = 32;
constexpr int32_t kOutputs = 64;
constexpr int32_t kGrid = 8;  // 8 × 8 speakers
constexpr int32_t kTrisets = 100;
constexpr int32_t kPointsPerTrajectory = 16;

// A 64-speaker grid on [0, 7]²; the first 100 of its 98 cell triangles and two more over
// the whole grid. Speaker i feeds output i; every eighth is virtual, passing on to its
// neighbours, and the last row is derived from the row before it.
std::unique_ptr<PanoscapeEngineMap> BuildMap() {
  auto map = std::make_unique<PanoscapeEngineMap>(1);
  for (int32_t r = 0; r < kGrid; ++r) {
    for (int32_t c = 0; c < kGrid; ++c) {
      PanoscapeEngineSpeaker s;
      s.id = r * kGrid + c;
      s.output = s.id;
      s.x = float(c);
      s.y = float(r);
      s.type = r == kGrid - 1 ? kSpeakerDerived : (s.id % 8 == 3 ? kSpeakerVirtual : kSpeakerReal);
      if (s.type == kSpeakerVirtual) {
        (void)s.AddVirtualLink(1, s.id - 1, 1.0f);
        (void)s.AddVirtualLink(2, s.id + 1, 1.0f);
      }
      if (s.type == kSpeakerDerived) (void)s.AddDerivedLink(1, s.id - kGrid, 0.5f);
      if (!map->AddSpeaker(s)) abort();
    }
  }
  int32_t id = 0;
  for (int32_t r = 0; r + 1 < kGrid && id < kTrisets - 2; ++r) {
    for (int32_t c = 0; c + 1 < kGrid && id < kTrisets - 2; ++c) {
      const int32_t a = r * kGrid + c;
      if (!map->AddTriset(PanoscapeEngineTriset{id++, {a, a + 1, a + kGrid}})) abort();
      if (!map->AddTriset(PanoscapeEngineTriset{id++, {a + 1, a + kGrid + 1, a + kGrid}})) abort();
    }
  }
  while (id < kTrisets) {
    if (!map->AddTriset(PanoscapeEngineTriset{id++, {0, kGrid - 1, kGrid * (kGrid - 1)}})) abort();
  }
  return map;
}

std::unique_ptr<PanoscapeEngineTrajectory> BuildTrajectory(int32_t id, std::mt19937* random) {
  auto t = std::make_unique<PanoscapeEngineTrajectory>(id);
  std::uniform_real_distribution<float> place(0.0f, float(kGrid - 1));
  for (int32_t p = 0; p < kPointsPerTrajectory; ++p) {
    PanoscapePointValues v;
    v.x = place(*random);
    v.y = place(*random);
    v.divergence = p % 4 == 0 ? 0.3f : 0.0f;
    v.duration = 500.0f + float(p * 37 % 400);
    if (!t->AddPoint(v, -1)) abort();
  }
  return t;
}

// The engine configured with the buses and outputs, the map and one trajectory per bus playing.
class Show {
 public:
  Show() {
    SetDebugTextEcho(false);
    MixerCore& core = GetMixerCore();
    if (!core.Init()) abort();
    MixerCounts counts;
    counts.inputs = 2;
    counts.buses = kBuses;
    counts.outputs = kOutputs;
    if (core.ApplyConfiguration(counts, 760.0f, 2) != 0) abort();
    PanoscapeRuntime& runtime = GetPanoscape();
    runtime.DestroyAll();
    if (!runtime.CreateBuses(kBuses)) abort();
    runtime.PutMap(1, BuildMap());
    std::mt19937 random(7);
    for (int32_t b = 0; b < kBuses; ++b) {
      runtime.PutTrajectory(b + 1, BuildTrajectory(b + 1, &random));
      runtime.Bus(b)->StartTrajectory(runtime.FindMap(1), runtime.FindTrajectory(b + 1), 0);
      runtime.Bus(b)->Tick(float(b) * 311.0f);  // spread the buses along their paths
    }
  }
  ~Show() {
    GetPanoscape().DestroyAll();
    GetPanoscape().FreeBuses();
  }
};

// One engine tick of every bus mover at speed 100: 32 buses moved and rendered.
void BM_PanoscapeTick32Buses(benchmark::State& state) {
  Show show;
  PanoscapeRuntime& runtime = GetPanoscape();
  for (auto _ : state) {
    for (int32_t b = 0; b < kBuses; ++b) runtime.AdvanceBusMover(b, 1);
    benchmark::DoNotOptimize(GetMixerCore().MatrixRow(kBuses - 1)->Value(0));
  }
  state.SetLabel("one tick, 32 buses, 64 speakers, 100 trisets; goal < 1 ms");
}
BENCHMARK(BM_PanoscapeTick32Buses)->Unit(benchmark::kMicrosecond);

// Points spread over the grid, with some outside every cell.
std::vector<std::pair<float, float>> HitPoints() {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> place(-0.5f, float(kGrid) - 0.5f);
  std::vector<std::pair<float, float>> points(4096);
  for (auto& p : points) p = {place(random), place(random)};
  return points;
}

// Double-precision barycentric weights in thousandths, rounded like the engine's.
bool ReferenceHit(const PanoscapeEngineMap& map, const PanoscapeEngineTriset& t, double x, double y, int32_t w[3]) {
  const PanoscapeEngineSpeaker* a = map.FindSpeaker(t.corner[0]);
  const PanoscapeEngineSpeaker* b = map.FindSpeaker(t.corner[1]);
  const PanoscapeEngineSpeaker* c = map.FindSpeaker(t.corner[2]);
  if (a == nullptr || b == nullptr || c == nullptr) return false;
  const double ax = a->x, ay = a->y, bx = b->x, by = b->y, cx = c->x, cy = c->y;
  const double det = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
  if (det == 0.0) return false;
  const double la = ((by - cy) * (x - cx) + (cx - bx) * (y - cy)) / det;
  const double lb = ((cy - ay) * (x - cx) + (ax - cx) * (y - cy)) / det;
  w[0] = int32_t(std::floor(la * 1000.0 + 0.5));
  w[1] = int32_t(std::floor(lb * 1000.0 + 0.5));
  w[2] = 1000 - w[0] - w[1];
  return w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
}

// Every triset of the map against each point: the engine's float hit test.
void BM_PanoscapeHitTest(benchmark::State& state) {
  const std::unique_ptr<PanoscapeEngineMap> map = BuildMap();
  const std::vector<std::pair<float, float>> points = HitPoints();
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = points[i++ % points.size()];
    int32_t w[3];
    int32_t hits = 0;
    for (int32_t t = 0; t < kTrisets; ++t) hits += map->FindTriset(t)->HitTest(*map, x, y, w) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTrisets);
}
BENCHMARK(BM_PanoscapeHitTest);

// The same points and trisets through the double reference; the counters report how
// often the engine's inside/outside verdict or a weight differs from it (a weight by
// more than one thousandth is a fault; one thousandth is rounding).
void BM_PanoscapeHitTestReference(benchmark::State& state) {
  const std::unique_ptr<PanoscapeEngineMap> map = BuildMap();
  const std::vector<std::pair<float, float>> points = HitPoints();
  int64_t verdicts = 0;
  int64_t verdictDiffs = 0;
  int64_t weightDiffs = 0;
  int32_t worst = 0;
  for (const auto& [x, y] : points) {
    for (int32_t t = 0; t < kTrisets; ++t) {
      const PanoscapeEngineTriset* triset = map->FindTriset(t);
      int32_t e[3] = {};
      int32_t r[3] = {};
      const bool engine = triset->HitTest(*map, x, y, e);
      const bool reference = ReferenceHit(*map, *triset, x, y, r);
      ++verdicts;
      if (engine != reference) ++verdictDiffs;
      if (engine && reference) {
        for (int32_t k = 0; k < 3; ++k) {
          const int32_t d = std::abs(e[k] - r[k]);
          if (d > 0) ++weightDiffs;
          if (d > worst) worst = d;
        }
      }
    }
  }
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = points[i++ % points.size()];
    int32_t w[3];
    int32_t hits = 0;
    for (int32_t t = 0; t < kTrisets; ++t) hits += ReferenceHit(*map, *map->FindTriset(t), x, y, w) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTrisets);
  state.counters["verdicts"] = double(verdicts);
  state.counters["verdict_diffs"] = double(verdictDiffs);
  state.counters["weight_diffs"] = double(weightDiffs);
  state.counters["worst_weight_diff"] = double(worst);
}
BENCHMARK(BM_PanoscapeHitTestReference);

}  // namespace
