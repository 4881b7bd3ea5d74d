// Panoscape.h — the engine's Panoscape runtime: speaker maps, trisets, trajectories and the buses panned over them.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "zeb9/casl/EngineDocument.h"

#include <cstdint>
#include <memory>

namespace msgkit::engine {

class FaderBank;
class MixerCore;
struct PanoscapeEngineMap;
class PanoscapeRuntime;
struct PanoscapeEngineBus;

constexpr int32_t kSpeakerReal = 1;
constexpr int32_t kSpeakerVirtual = 2;
constexpr int32_t kSpeakerDerived = 3;
constexpr int32_t kSpeakerSilent = 4;
constexpr int32_t kNoTriset = -1;
/// Weights of a triset hit are thousandths.
constexpr int32_t kWeightScale = 1000;

struct PanoscapeEngineLink {
  int32_t id = 0;
  int32_t target = 0;  // speaker id
  float weight = 0.0f;
};

/// One speaker node of a map. Type 1 feeds an output, 2 (virtual) passes its share on
/// through its virtual links, 3 (derived) collects through its derived links and feeds an
/// output, 4 (silent) takes its weight away. `total` is the power it collected in the
/// current render, in thousandths; `gain` a power ratio (1 at 0 dB).
struct PanoscapeEngineSpeaker {
  int32_t id = 0;
  int32_t type = kSpeakerReal;
  int32_t output = 0;
  float x = 0.0f;
  float y = 0.0f;
  float total = 0.0f;
  float gain = 1.0f;
  float virtualWeightSum = 0.0f;
  Hashtable<int32_t, PanoscapeEngineLink> virtualLinks;
  Hashtable<int32_t, PanoscapeEngineLink> derivedLinks;

  /// Frees the link tables that type `t` does not use, then takes it.
  void SetType(int32_t t);
  /// Replaces a link with the same id; false when memory is short.
  [[nodiscard]] bool AddVirtualLink(int32_t linkId, int32_t target, float weight);
  [[nodiscard]] bool AddDerivedLink(int32_t linkId, int32_t target, float weight);
  /// False when the id is not there.
  [[nodiscard]] bool RemoveVirtualLink(int32_t linkId);
  [[nodiscard]] bool RemoveDerivedLink(int32_t linkId);
  /// Sets a link's weight and leaves the weight sum as it was; false when missing.
  [[nodiscard]] bool SetVirtualLinkWeight(int32_t linkId, float weight);
  /// Hands `share` to the link targets of `map`, each by its part of the weight sum.
  void DistributeVirtual(PanoscapeEngineMap& map, float share) const;
  /// Adds each existing link target's total × link weight to this speaker's total.
  void CollectDerived(const PanoscapeEngineMap& map);
};

struct PanoscapeEngineTriset {
  int32_t id = 0;
  int32_t corner[3] = {0, 0, 0};  // speaker ids A, B, C

  /// Barycentric weights of (x, y) in thousandths (the third is 1000 minus the others);
  /// false when the point is outside, a corner is missing or the triset is degenerate.
  [[nodiscard]] bool HitTest(const PanoscapeEngineMap& map, float x, float y, int32_t weights[3]) const;
};

/// Speakers and trisets of one map, each table in insertion order. Engine thread only.
struct PanoscapeEngineMap {
 public:
  explicit PanoscapeEngineMap(int32_t id) : id_(id) {}

  [[nodiscard]] int32_t Id() const { return id_; }
  [[nodiscard]] PanoscapeEngineSpeaker* FindSpeaker(int32_t id) { return speakers_.GetValuePointer(id); }
  [[nodiscard]] const PanoscapeEngineSpeaker* FindSpeaker(int32_t id) const { return speakers_.GetValuePointer(id); }
  /// Removes a speaker with the same id first, then appends; false when memory is short.
  [[nodiscard]] bool AddSpeaker(const PanoscapeEngineSpeaker& speaker);
  [[nodiscard]] bool RemoveSpeaker(int32_t id);
  /// False when the speaker is missing.
  [[nodiscard]] bool ModifySpeaker(int32_t id, int32_t type, int32_t output, float x, float y, float gain);
  /// Replaces a triset with the same id in its place; false when memory is short.
  [[nodiscard]] bool AddTriset(const PanoscapeEngineTriset& triset);
  [[nodiscard]] bool RemoveTriset(int32_t id);
  [[nodiscard]] const PanoscapeEngineTriset* FindTriset(int32_t id) const { return trisets_.GetValuePointer(id); }
  void Clear();

  /// Every speaker's total := 0; then, when `share` is above 0, each type-1 speaker gets
  /// share × 1000 / (number of type-1 speakers).
  void BaseShare(float share);
  /// Derived speakers collect, then each speaker of type 1 or 3 adds gain × total to its
  /// output's accumulator (outputs outside [0, outputs) are skipped).
  void OutputStage(float* accumulators, int32_t outputs);

  [[nodiscard]] const Hashtable<int32_t, PanoscapeEngineSpeaker>& Speakers() const { return speakers_; }
  [[nodiscard]] const Hashtable<int32_t, PanoscapeEngineTriset>& Trisets() const { return trisets_; }

 private:
  int32_t id_;
  Hashtable<int32_t, PanoscapeEngineSpeaker> speakers_;
  Hashtable<int32_t, PanoscapeEngineTriset> trisets_;
};

/// What a trajectory point carries besides its place in the list.
struct PanoscapePointValues {
  float x = 0.0f;
  float y = 0.0f;
  float crossfade = 0.0f;   // offset added to the bus's crossfade base
  float divergence = 0.0f;  // offset added to the bus's divergence base
  float gain = 1.0f;        // amplitude
  float duration = 0.0f;    // time from this point to the next
};

struct PanoscapeEnginePoint {
  PanoscapePointValues v;
  std::unique_ptr<PanoscapeEnginePoint> next;

  /// The time a player spends on this point: its duration, where a negative one or one
  /// that is not a number counts as 0 (such points are passed at once).
  [[nodiscard]] float PlayedDuration() const { return v.duration > 0.0f ? v.duration : 0.0f; }
};

/// A list of timed points and their total duration. Buses point into the list; every
/// removal first moves the buses that stand on the removed point.
struct PanoscapeEngineTrajectory {
 public:
  explicit PanoscapeEngineTrajectory(int32_t id) : id_(id) {}
  ~PanoscapeEngineTrajectory();
  PanoscapeEngineTrajectory(const PanoscapeEngineTrajectory&) = delete;
  PanoscapeEngineTrajectory& operator=(const PanoscapeEngineTrajectory&) = delete;

  [[nodiscard]] int32_t Id() const { return id_; }
  [[nodiscard]] PanoscapeEnginePoint* First() const { return first_.get(); }
  [[nodiscard]] int32_t Count() const { return count_; }
  [[nodiscard]] float Total() const { return total_; }
  [[nodiscard]] PanoscapeEnginePoint* PointAt(int64_t index) const;

  /// Inserts at `index` (negative or past the end: appends); false when memory is short.
  [[nodiscard]] bool AddPoint(const PanoscapePointValues& values, int64_t index);
  /// -1 when no point is at `index`. Buses of `runtime` standing on the point keep the
  /// time they have spent on it: what is left of their segment follows the new duration.
  [[nodiscard]] int32_t ModifyPoint(const PanoscapePointValues& values, int64_t index,
                                    PanoscapeRuntime* runtime = nullptr);
  void SetPointDuration(int64_t index, float duration, PanoscapeRuntime* runtime = nullptr);
  void SetPointPosition(int64_t index, float x, float y);
  /// Removes up to `count` points from `first` (≤ 0: from the first point), moving the
  /// buses of `runtime` that stand on a removed point to the point after it.
  void DeletePoints(int64_t first, int64_t count, PanoscapeRuntime* runtime);
  /// Frees every point; buses of `runtime` standing on one lose their current point.
  void Clear(PanoscapeRuntime* runtime);

 private:
  void ReleaseFrom(std::unique_ptr<PanoscapeEnginePoint> chain);
  /// Sets a point's duration and moves the segment ends of the buses standing on it.
  void ChangeDuration(PanoscapeEnginePoint* point, float duration, PanoscapeRuntime* runtime);

  int32_t id_;
  std::unique_ptr<PanoscapeEnginePoint> first_;
  PanoscapeEnginePoint* last_ = nullptr;
  int32_t count_ = 0;
  float total_ = 0.0f;
};

/// One Panoscape bus: its place on up to two maps, the trajectory it plays and the
/// transform of the trajectory's points. Lives in the runtime's bus array.
struct PanoscapeEngineBus {
  PanoscapeRuntime* runtime = nullptr;
  PanoscapeEngineMap* map[2] = {nullptr, nullptr};
  PanoscapeEngineTrajectory* trajectory = nullptr;
  PanoscapeEnginePoint* current = nullptr;
  int32_t cachedTriset[2] = {kNoTriset, kNoTriset};
  int32_t index = 0;
  float segmentLeft = 0.0f;
  float speed = 100.0f;
  float time = 0.0f;
  float playLeft = 0.0f;  // 0 stopped, -1 without limit, above 0 time still to play
  int32_t coreWords[4] = {1, 3, 1, 10003};
  float x = 0.0f;
  float y = 0.0f;
  float crossfadeBase = 0.5f;
  float divergenceBase = 0.0f;
  float gainBase = 1.0f;
  float crossfadeOffset = 0.0f;
  float divergenceOffset = 0.0f;
  float pointGain = 1.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float rotation = 0.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float m[4] = {1.0f, 0.0f, 0.0f, 1.0f};  // m00 m01 m10 m11
  bool paused = false;
  bool held = false;
  bool coreFlag = false;
  float pendingPlayFraction = -1.0f;
  float pendingTimeFraction = -1.0f;
  int32_t owner = -1;
  int32_t nesting = 0;
  int32_t isolation = 0;  // read by the engine's isolation test; the runtime does not use it
  /// A trajectory the bus was linked to before the runtime held it (-1 none): the bus
  /// takes it when it arrives, unless another link came first.
  int32_t awaitedTrajectory = -1;
  /// Motion settings kept for later recalls (repetitions, duration, position percent,
  /// position), in their wire form; 2 and 0 change nothing when applied. Repetitions start
  /// at one pass, so a recall on a fresh bus (Play) plays its trajectory once.
  uint32_t storedMotion[4] = {10003, 2, 0, 0};

  [[nodiscard]] bool Playing() const { return playLeft != 0.0f && !paused && !held; }
  void SetTransform(float sx, float sy, float degrees);
  /// The transform of a point: m × p + offset.
  void Transform(float px, float py, float* outX, float* outY) const;
  void SetPosition(float px, float py, float crossfade, float divergence, float gain);
  void StartAtFirstPoint(PanoscapeEngineTrajectory* t, int32_t newOwner);
  void StartTrajectory(PanoscapeEngineMap* m, PanoscapeEngineTrajectory* t, int32_t newOwner);
  void StartWithOffset(PanoscapeEngineTrajectory* t, float offset, int32_t newOwner);
  void SetTrajectory(PanoscapeEngineTrajectory* t);
  void Tick(float step);
  void ApplyPending();
  void Reseek();
  void Advance(float step);
  /// The slot's cached triset when it still holds the point, else the first that does.
  [[nodiscard]] const PanoscapeEngineTriset* FindTriset(int32_t slot, int32_t weights[3]);
  void Render();
  void ClearCaches() { cachedTriset[0] = cachedTriset[1] = kNoTriset; }

 private:
  void LosePlayTime(float amount);
};

/// What the document tells the runtime: whether there is a document at all (tables read
/// as empty and puts are refused without one) and how sync maps are enabled. Null
/// members: a document exists, no sync maps.
struct PanoscapeDocumentHooks {
  bool (*documentPresent)() = nullptr;
  void (*enableSyncMaps)(int32_t first, int32_t count, bool on) = nullptr;
  /// When the document keeps the map and trajectory tables: lookups and puts go to it
  /// (its puts take ownership and tell the buses through the runtime's bookkeeping).
  PanoscapeEngineMap* (*findMap)(int32_t id) = nullptr;
  PanoscapeEngineTrajectory* (*findTrajectory)(int32_t id) = nullptr;
  void (*putMap)(int32_t id, PanoscapeEngineMap* map) = nullptr;
  void (*putTrajectory)(int32_t id, PanoscapeEngineTrajectory* trajectory) = nullptr;
};

/// The show's maps and trajectories by id and the bus array, for the mixer core (bus
/// movers, map refresh), the document (puts) and the class 18 handlers. Process-wide
/// (`GetPanoscape`); engine thread only.
class PanoscapeRuntime {
 public:
  PanoscapeRuntime() = default;
  ~PanoscapeRuntime();
  PanoscapeRuntime(const PanoscapeRuntime&) = delete;
  PanoscapeRuntime& operator=(const PanoscapeRuntime&) = delete;

  // ---- tables ----
  [[nodiscard]] PanoscapeEngineMap* FindMap(int32_t id) const;
  [[nodiscard]] PanoscapeEngineTrajectory* FindTrajectory(int32_t id) const;
  /// Stores `map` under `id` (-1 is stored as 0), deleting the one there; null removes.
  /// Buses holding the old map lose it first; buses with an empty first slot get the new one.
  void PutMap(int32_t id, std::unique_ptr<PanoscapeEngineMap> map);
  /// Like `PutMap`: buses playing the old trajectory switch to the new one (or none), and
  /// buses without a trajectory or awaiting this one get the new one.
  void PutTrajectory(int32_t id, std::unique_ptr<PanoscapeEngineTrajectory> trajectory);
  /// Clears every bus's references, then deletes every trajectory and map.
  void DestroyAll();

  // ---- bus bookkeeping of the puts (also for a document that keeps the tables) ----
  /// Map slots holding `old` are emptied with their triset caches.
  void DropMap(const PanoscapeEngineMap* old);
  /// Buses whose first slot is empty get `map`.
  void AdoptMap(PanoscapeEngineMap* map);
  /// Buses playing `old` switch to `replacement` (may be null).
  void ReplaceTrajectory(const PanoscapeEngineTrajectory* old, PanoscapeEngineTrajectory* replacement);
  /// Buses without a trajectory, and buses awaiting this one, get `trajectory`.
  void AdoptTrajectory(PanoscapeEngineTrajectory* trajectory);
  void ClearBusReferences();
  /// Frees a map or trajectory that a document owned, after the buses let go of it.
  static void DeleteMap(PanoscapeEngineMap* map);
  static void DeleteTrajectory(PanoscapeEngineTrajectory* trajectory);
  [[nodiscard]] uint32_t MapCount() const { return maps_.GetNumItems(); }
  [[nodiscard]] uint32_t TrajectoryCount() const { return trajectories_.GetNumItems(); }

  // ---- buses ----
  /// `n` buses with their initial values on the first map and trajectory; false when
  /// memory is short (no buses then).
  [[nodiscard]] bool CreateBuses(int32_t n);
  void FreeBuses();
  [[nodiscard]] int32_t BusCount() const { return busCount_; }
  [[nodiscard]] PanoscapeEngineBus* Bus(int32_t i) const {
    return i >= 0 && i < busCount_ ? &buses_[i] : nullptr;
  }
  /// The range from `first` holding `count` buses (≤ 0: all), cut at the last bus; the
  /// number of buses in it. Stop: play left 0, unpaused, no owner, for buses of `owner`
  /// (every bus for a negative owner).
  int32_t StopBuses(int32_t owner, int32_t first, int32_t count);
  int32_t PauseBuses(bool paused, int32_t first, int32_t count);
  void SetBusMap(int32_t bus, int32_t mapId, int32_t slot);
  void SetAllBusesMap(int32_t mapId, int32_t slot);
  void SetBusSpeed(int32_t bus, int32_t percent);
  /// The id of map 0 (slot 0), map 1 (1) or the trajectory (2) as a float, 0 when none;
  /// false outside the bus array.
  [[nodiscard]] bool GetBusReferenceId(int32_t bus, float* out, int32_t slot) const;

  // ---- the parameter core ----
  /// The mixer core whose bus output gains the buses drive (default: the process's).
  void SetCore(MixerCore* core) { core_ = core; }
  [[nodiscard]] int32_t OutputCount() const;
  [[nodiscard]] FaderBank* OutputGains(int32_t bus) const;
  /// Per-output accumulators of one render (sized to the core's outputs); null when none.
  [[nodiscard]] float* Accumulators();

  // ---- the mixer core's bus movers ----
  /// Forgets the buses' triset caches (a new mixer configuration).
  void RefreshMaps();
  [[nodiscard]] bool BusMoverIdle(int32_t bus) const;
  void AdvanceBusMover(int32_t bus, int32_t ticks);
  void StopTrajectories(int32_t player) { (void)StopBuses(player, 0, 0); }
  /// Renders again every bus that uses the map.
  void RecomputeMap(int32_t mapId);

  void SetDocumentHooks(const PanoscapeDocumentHooks& hooks) { hooks_ = hooks; }
  [[nodiscard]] const PanoscapeDocumentHooks& DocumentHooks() const { return hooks_; }
  [[nodiscard]] bool DocumentPresent() const { return hooks_.documentPresent == nullptr || hooks_.documentPresent(); }

 private:
  Hashtable<int32_t, PanoscapeEngineMap*> maps_;                  // owned
  Hashtable<int32_t, PanoscapeEngineTrajectory*> trajectories_;  // owned
  std::unique_ptr<PanoscapeEngineBus[]> buses_;
  int32_t busCount_ = 0;
  std::unique_ptr<float[]> accumulators_;
  int32_t accumulatorCount_ = 0;
  MixerCore* core_ = nullptr;
  PanoscapeDocumentHooks hooks_;
};

[[nodiscard]] PanoscapeRuntime& GetPanoscape();

/// The Panoscape part of the mixer core's document: bus movers and map refresh forwarded
/// to the process's runtime. The show document derives from it.
class PanoscapeDocumentBase : public IEngineDocument {
 public:
  void RefreshMaps() override { GetPanoscape().RefreshMaps(); }
  void CreateBusMovers(int32_t buses) override { (void)GetPanoscape().CreateBuses(buses); }
  void FreeBusMovers() override { GetPanoscape().FreeBuses(); }
  [[nodiscard]] bool BusMoverIdle(int32_t bus) const override { return GetPanoscape().BusMoverIdle(bus); }
  void AdvanceBusMover(int32_t bus, int32_t ticks) override { GetPanoscape().AdvanceBusMover(bus, ticks); }
  void StopTrajectories(int32_t player) override { GetPanoscape().StopTrajectories(player); }
};

}  // namespace msgkit::engine
