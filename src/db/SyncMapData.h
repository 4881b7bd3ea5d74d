// SyncMapData.h — the content of a sync map subcue: trajectory runs over Panoscape maps at time offsets.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Indices of the shaping values.
constexpr uint32_t kSyncMapXScale = 0;
constexpr uint32_t kSyncMapYScale = 1;
constexpr uint32_t kSyncMapXOffset = 2;
constexpr uint32_t kSyncMapYOffset = 3;
constexpr uint32_t kSyncMapRotation = 4;
constexpr uint32_t kSyncMapDivergence = 5;
constexpr uint32_t kSyncMapPan = 6;
constexpr uint32_t kSyncMapLevel = 7;
constexpr uint32_t kSyncMapShapingValueCount = 8;

/// One trajectory run of a sync map: which trajectory over which one or two maps on
/// which bus, when (30 fps frames from the sync map's time code), how long, how often,
/// and eight shaping values. A plain value kept inline in its sync map's queue.
/// Archiving fails (-1) only when an add fails; restoring never fails.
class SyncMapEntry {
 public:
  SyncMapEntry() { Reset(); }

  /// Every field back to its default (map B -1, duration -1, one repetition, scales
  /// and level 1, the rest 0, enabled).
  void Reset();
  /// "sme_act" (only when disabled), "sme_var", "sme_map", "sme_dur", "sme_rep",
  /// "sme_time", "sme_traj", "sme_bus". -1 at the first failed add.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const;
  /// Reset, then every field present by name and value index. Always 0.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive);
  /// `indent` spaces, then "enabled=%i time=%s trj=… map=a/b bus=… dur=… rep=… xScale=…
  /// yScale=… xOff=… yOff=… rot=… div=… pan=… lev=…".
  [[nodiscard]] String ToString(int32_t indent = 0) const;
  [[nodiscard]] bool operator==(const SyncMapEntry& other) const;
  [[nodiscard]] bool operator!=(const SyncMapEntry& other) const { return !(*this == other); }

  [[nodiscard]] bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  /// 30 fps frames after the sync map's time code.
  [[nodiscard]] int32_t GetTime() const { return time_; }
  void SetTime(int32_t frames) { time_ = frames; }
  /// Database id; negative: none.
  [[nodiscard]] int32_t GetTrajectory() const { return trajectory_; }
  void SetTrajectory(int32_t id) { trajectory_ = id; }
  /// Map A (0) or B (1); negative: none. Other indices read -1 and are not stored.
  [[nodiscard]] int32_t GetMap(uint32_t which) const { return which < 2 ? maps_[which] : -1; }
  void SetMap(uint32_t which, int32_t id) {
    if (which < 2) maps_[which] = id;
  }
  /// 0-based.
  [[nodiscard]] int16_t GetBus() const { return bus_; }
  void SetBus(int16_t bus) { bus_ = bus; }
  /// 30 fps frames; negative: the default duration.
  [[nodiscard]] int32_t GetDuration() const { return duration_; }
  void SetDuration(int32_t frames) { duration_ = frames; }
  /// 0: without end.
  [[nodiscard]] int32_t GetRepetitions() const { return repetitions_; }
  void SetRepetitions(int32_t count) { repetitions_ = count; }
  /// Index 0 to 7 (see the kSyncMap constants); others read 0 and are not stored.
  [[nodiscard]] float GetShapingValue(uint32_t which) const {
    return which < kSyncMapShapingValueCount ? shaping_[which] : 0.0f;
  }
  void SetShapingValue(uint32_t which, float value) {
    if (which < kSyncMapShapingValueCount) shaping_[which] = value;
  }

 private:
  bool enabled_ = true;
  int32_t time_ = 0;
  int32_t trajectory_ = 0;
  int32_t maps_[2] = {0, -1};
  int16_t bus_ = 0;
  int32_t duration_ = -1;
  int32_t repetitions_ = 1;
  float shaping_[kSyncMapShapingValueCount] = {};
};

/// The "scd" node of a sync map subcue ('dbov'): group, start time code (30 fps frames),
/// enable flag and the ordered entries. Reference-counted, not a database object; one
/// thread at a time. SaveToMessage fails (-1) at the first failed add; SetFromMessage
/// never fails.
class SyncMapData : public RefCountable {
 public:
  SyncMapData() = default;
  SyncMapData(const SyncMapData& other) : RefCountable(other) { *this = other; }
  SyncMapData& operator=(const SyncMapData& other);

  /// Sets the what-code to 'dbov', then "smd_group", "smd_offset", "smd_enabled" and
  /// one "smd_e" Message per entry.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const;
  /// Replaces everything from the fields, whatever the what-code; missing fields give
  /// the defaults. Always 0.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive);
  /// Each entry's ToString(indent) followed by a newline.
  [[nodiscard]] String EntriesToString(int32_t indent = 0) const;
  /// The summary line and one line per entry, to standard output.
  void Print() const;
  [[nodiscard]] bool operator==(const SyncMapData& other) const;

  [[nodiscard]] int16_t GetGroup() const { return group_; }
  void SetGroup(int16_t group) { group_ = group; }
  /// 30 fps frames.
  [[nodiscard]] int32_t GetOffset() const { return offset_; }
  void SetOffset(int32_t frames) { offset_ = frames; }
  [[nodiscard]] bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  [[nodiscard]] Queue<SyncMapEntry>& GetEntries() { return entries_; }
  [[nodiscard]] const Queue<SyncMapEntry>& GetEntries() const { return entries_; }

 private:
  int16_t group_ = 0;
  int32_t offset_ = 0;
  bool enabled_ = true;
  Queue<SyncMapEntry> entries_;
};

using SyncMapDataRef = Ref<SyncMapData>;

}  // namespace msgkit
