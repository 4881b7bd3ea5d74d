// SyncMapPlayer.h — plays the document's sync maps: trajectories on Panoscape buses, on their own clock or chasing time code.
#pragma once

#include <cstdint>

namespace msgkit::engine {

/// Trajectory durations count 9.375 units per millisecond: a bus at speed 100 moves
/// 100 units per engine tick.
constexpr double kTrajectoryUnitsPerSecond = 9375.0;
/// A point whose bus time code has not moved for this long is idle; its bus is stopped.
constexpr int32_t kSyncMapIdleMs = 2000;
/// Progress of a point that was never moved (also the cap while idle).
constexpr int32_t kSyncMapProgressIdle = 1'000'000;
/// Buses moved by a sync map carry this plus the sync map's id as their owner.
constexpr int32_t kSyncMapOwnerBase = 0x10000;

/// Whole frames per second of a time-code rate code: 24 and 25 as given, every other
/// code (0 drop frame, 29 = 29.97, 30) as 30.
[[nodiscard]] int32_t TimeCodeFramesPerSecond(int32_t rateCode);

/// A recall put the sync map `syncMapId` into the document: one that does not follow time
/// code starts on its own clock at its start, its points' buses moved at once.
void StartRecalledSyncMap(int32_t syncMapId);
/// Every engine cycle: points idle for 2 s stop their buses; maps on their own clock move
/// on by `elapsedMs` and start the points that came due.
void AdvanceSyncMapPlayback(int32_t elapsedMs);
/// Moves the buses of every sync map that follows time code to the time of `frameCount`
/// (a 30-frame count): running, they play on from there; stopped, they hold there.
void ChaseSyncMaps(int32_t frameCount, int32_t rateCode, bool running);

/// Sets the cue engine's sync-map seams (recall and trajectory durations) to the above.
void InstallSyncMapPlayer();

}  // namespace msgkit::engine
