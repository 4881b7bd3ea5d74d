// SyncMapPlayer.cpp — plays the document's sync maps: trajectories on Panoscape buses, on their own clock or chasing time code.
#include "zeb9/casl/SyncMapPlayer.h"

#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/Panoscape.h"

#include <algorithm>

namespace msgkit::engine {
namespace {

constexpr int32_t kOwnClockFramesPerSecond = 30;

// What a point plays, when all of it exists: its bus, a trajectory of two points or
// more and its first map (the second may be missing).
struct PointTargets {
  PanoscapeEngineBus* bus = nullptr;
  PanoscapeEngineTrajectory* trajectory = nullptr;
  PanoscapeEngineMap* map = nullptr;
  PanoscapeEngineMap* secondMap = nullptr;
};

bool FindTargets(const SyncMapPoint& point, PointTargets* out) {
  out->bus = GetPanoscape().Bus(point.bus);
  out->trajectory = FindTrajectory(point.trajectory);
  out->map = FindMap(point.map);
  out->secondMap = FindMap(point.secondMap);
  return out->bus != nullptr && out->trajectory != nullptr && out->trajectory->Count() > 1 && out->map != nullptr;
}

int32_t OwnerOf(const SyncMap& map) { return kSyncMapOwnerBase + map.id; }

// Loads the bus with the point and moves it to `position` seconds into the current pass
// of the point at sync-map time `t` (offset `o`). The trajectory is stretched to the
// point's duration; with a loop count it stops after the last pass.
void LoadBus(const SyncMap& map, const SyncMapPoint& point, const PointTargets& targets, double t, double o,
             double position, int32_t framesPerSecond) {
  PanoscapeEngineBus& bus = *targets.bus;
  PanoscapeEngineTrajectory* trajectory = targets.trajectory;
  const double total = trajectory->Total();
  const double duration = SyncMapPointDuration(point, framesPerSecond);
  const double units = duration > 0.0 ? total / duration : kTrajectoryUnitsPerSecond;  // per sync-map second
  ++bus.nesting;  // one render, once the bus stands on its place
  if (bus.map[0] != targets.map || bus.map[1] != targets.secondMap) {
    bus.map[0] = targets.map;
    bus.map[1] = targets.secondMap;
    bus.ClearCaches();
  }
  const float* s = point.settings;
  bus.SetTransform(s[0], s[1], s[4]);
  bus.offsetX = s[2];
  bus.offsetY = s[3];
  bus.divergenceBase = s[5];
  bus.crossfadeBase = s[6];
  bus.gainBase = s[7];
  bus.speed = float(units / kTrajectoryUnitsPerSecond * 100.0);
  bus.time = 0.0f;
  bus.segmentLeft = 0.0f;
  bus.held = false;
  bus.pendingPlayFraction = -1.0f;
  bus.pendingTimeFraction = -1.0f;
  if (point.loops > 0) {
    // Everything still to play, counted from the first point of this pass.
    const double elapsed = t - (TimeCodeSeconds(point.start, framesPerSecond) + o);
    const double remaining = duration * point.loops - elapsed;
    bus.playLeft = float(std::max(0.0, remaining + position) * units);
  } else {
    bus.playLeft = -1.0f;
  }
  --bus.nesting;
  const double speedFactor = bus.speed > 0.0f ? 100.0 / bus.speed : 0.0;
  bus.StartWithOffset(trajectory, float(position * units * speedFactor), OwnerOf(map));
}

// Stops a bus the sync map still owns: it stays where it stands.
void StopBus(const SyncMap& map, int32_t busIndex) {
  PanoscapeEngineBus* bus = GetPanoscape().Bus(busIndex);
  if (bus == nullptr || bus->owner != OwnerOf(map)) return;
  bus->playLeft = 0.0f;
  bus->paused = false;
  bus->owner = -1;
}

// Points idle for 2 s stop their buses, last point first.
void StepProgress(SyncMap& map, int32_t elapsedMs) {
  for (size_t i = map.points.size(); i-- > 0;) {
    SyncMapPoint& point = map.points[i];
    if (point.progress >= kSyncMapIdleMs) {
      point.progress = int32_t(std::min<int64_t>(int64_t(point.progress) + elapsedMs, kSyncMapProgressIdle));
    } else if (point.progress + elapsedMs < kSyncMapIdleMs) {
      point.progress += elapsedMs;
    } else {
      point.progress = kSyncMapIdleMs;
      StopBus(map, point.bus);
    }
  }
}

// A map on its own clock: points that came due start their buses, which then move with
// the engine; points still within their time are kept from going idle.
void PlayOwnClock(SyncMap& map) {
  const double t = double(map.clockMs) / 1000.0;
  for (SyncMapPoint& point : map.points) {
    const double position = SyncMapPointPosition(map, point, t, 0.0, kOwnClockFramesPerSecond, nullptr);
    if (position < 0.0) continue;
    PointTargets targets;
    if (point.progress >= kSyncMapIdleMs) {
      if (!FindTargets(point, &targets)) continue;
      LoadBus(map, point, targets, t, 0.0, position, kOwnClockFramesPerSecond);
    }
    point.progress = 0;
  }
}

}  // namespace

int32_t TimeCodeFramesPerSecond(int32_t rateCode) {
  switch (rateCode) {
    case 24: return 24;
    case 25: return 25;
    default: return 30;  // 0 (30 drop frame), 29 (29.97) and 30
  }
}

void StartRecalledSyncMap(int32_t syncMapId) {
  SyncMap* map = FindSyncMap(syncMapId);
  if (map == nullptr || map->enabled != 0) return;
  map->ownClock = 1;
  map->clockMs = 0;
  PlayOwnClock(*map);
}

void AdvanceSyncMapPlayback(int32_t elapsedMs) {
  CueDocument* doc = GetCueDocument();
  if (doc == nullptr) return;
  elapsedMs = std::max(elapsedMs, 0);
  HashtableIterator<int32_t, SyncMap*> it(doc->syncMaps);
  while (SyncMap** slot = it.NextValue()) {
    SyncMap& map = **slot;
    StepProgress(map, elapsedMs);
    if (map.ownClock == 0 || map.enabled != 0) continue;
    map.clockMs += elapsedMs;
    PlayOwnClock(map);
  }
}

void ChaseSyncMaps(int32_t frameCount, int32_t rateCode, bool running) {
  CueDocument* doc = GetCueDocument();
  if (doc == nullptr || GetPanoscape().BusCount() == 0) return;
  const int32_t fps = TimeCodeFramesPerSecond(rateCode);
  const double t = TimeCodeSeconds(frameCount, fps);
  HashtableIterator<int32_t, SyncMap*> it(doc->syncMaps);
  while (SyncMap** slot = it.NextValue()) {
    SyncMap& map = **slot;
    if (map.enabled == 0) continue;
    const double o = TimeCodeSeconds(map.start, fps);
    for (SyncMapPoint& point : map.points) {
      PointTargets targets;
      if (!FindTargets(point, &targets)) continue;
      const double position = SyncMapPointPosition(map, point, t, o, fps, nullptr);
      if (position < 0.0) continue;
      LoadBus(map, point, targets, t, o, position, fps);
      if (running) {
        point.progress = 0;
      } else {
        StopBus(map, point.bus);
      }
    }
  }
}

void InstallSyncMapPlayer() {
  CueEngineSeams& seams = GetCueEngineSeams();
  seams.syncMapRecalled = &StartRecalledSyncMap;
  seams.trajectoryDuration = [](int32_t id) {
    const PanoscapeEngineTrajectory* trajectory = FindTrajectory(id);
    return trajectory != nullptr ? double(trajectory->Total()) / kTrajectoryUnitsPerSecond : 0.0;
  };
}

}  // namespace msgkit::engine
