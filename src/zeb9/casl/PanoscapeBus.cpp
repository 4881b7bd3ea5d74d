// PanoscapeBus.cpp — Panoscape buses (players, transform, render into the bus output gains) and the runtime's tables.
#include "zeb9/casl/FaderBank.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/casl/Panoscape.h"
#include "zeb9/casl/Taper.h"
#include "zeb9/subsys/EngineLog.h"

#include <cmath>
#include <new>

namespace msgkit::engine {
namespace {

// Slightly below π/180, as the frame's own transform has it.
constexpr double kDegreeFactor = 0.017453292222222222;
// The standard taper's position-by-decibels index of 0 dB.
constexpr int32_t kUnityDecibelIndex = 2000;

// NaN fails both comparisons and is returned unchanged.
inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// ---- transform and position ----

void PanoscapeEngineBus::SetTransform(float sx, float sy, float degrees) {
  // Points are rotated first and then scaled per axis: with 90 degrees, sx 2 and sy 1, (1, 0)
  // becomes about (0, 1) and (0, 1) becomes about (-2, 0). The offset is left as it was, and
  // nothing is rendered here.
  scaleX = sx;
  scaleY = sy;
  rotation = degrees;
  const double r = double(degrees) * kDegreeFactor;
  const float c = float(std::cos(r));
  const float s = float(std::sin(r));
  m[0] = sx * c;
  m[1] = -sx * s;
  m[2] = sy * s;
  m[3] = sy * c;
}

// The offset is added after rotation and scaling, so neither of them affects it.
void PanoscapeEngineBus::Transform(float px, float py, float* outX, float* outY) const {
  *outX = m[0] * px + m[1] * py + offsetX;
  *outY = m[2] * px + m[3] * py + offsetY;
}

// Takes the bus away from its player. The point is used as given, without the transform, and the
// per-point offsets and gain go back to neutral so that only the base values passed in count.
void PanoscapeEngineBus::SetPosition(float px, float py, float crossfade, float divergence, float gain) {
  owner = -1;
  playLeft = 0.0f;
  x = px;
  y = py;
  crossfadeBase = crossfade;
  divergenceBase = divergence;
  gainBase = gain;
  crossfadeOffset = divergenceOffset = 0.0f;
  pointGain = 1.0f;
  Render();
}

// ---- the player ----

void PanoscapeEngineBus::StartAtFirstPoint(PanoscapeEngineTrajectory* t, int32_t newOwner) {
  // A null or empty trajectory changes nothing, not even the owner. Otherwise time and playLeft
  // are still left alone: a caller that wants a fresh start, such as StartTrajectory, sets them
  // itself.
  if (t == nullptr || t->First() == nullptr) return;
  trajectory = t;
  owner = newOwner;
  current = t->First();
  segmentLeft = current->PlayedDuration();
  Transform(current->v.x, current->v.y, &x, &y);
  paused = false;
  Render();
}

void PanoscapeEngineBus::StartTrajectory(PanoscapeEngineMap* onMap, PanoscapeEngineTrajectory* t, int32_t newOwner) {
  SetTransform(1.0f, 1.0f, 0.0f);
  map[0] = map[1] = onMap;
  trajectory = t;
  ClearCaches();
  // Set here as well because StartAtFirstPoint returns early on a null or empty trajectory, which
  // would leave current pointing into the previous one.
  current = t != nullptr ? t->First() : nullptr;
  // A negative playLeft means no limit: LosePlayTime does not count it down, and Advance starts
  // over after the last point.
  playLeft = -1.0f;
  time = 0.0f;
  segmentLeft = 0.0f;
  StartAtFirstPoint(t, newOwner);
}

void PanoscapeEngineBus::StartWithOffset(PanoscapeEngineTrajectory* t, float offset, int32_t newOwner) {
  StartAtFirstPoint(t, newOwner);
  // Speed is a percentage here: speed 50 with an offset of 200 gives a step of 100.
  const float step = speed / 100.0f * offset;
  ApplyPending();
  if (Playing()) Advance(step);
}

void PanoscapeEngineBus::SetTrajectory(PanoscapeEngineTrajectory* t) {
  if (t == trajectory) return;
  // While nesting is above zero Render returns at once, so the positions that Reseek passes
  // through never reach the output gains. A caller that wants the new position heard straight away
  // has to call Render afterwards, as AdoptTrajectory does for an awaited trajectory.
  ++nesting;
  trajectory = t;
  Reseek();
  --nesting;
}

void PanoscapeEngineBus::Tick(float step) {
  ApplyPending();
  if (Playing()) Advance(step);
}

// Turns fractions of the whole trajectory into playLeft and time, with a negative fraction meaning
// that nothing is pending: 0.25 of a total of 200 gives 50. Without a trajectory the total is 0,
// so a pending play fraction ends the play time and gives up the owner.
void PanoscapeEngineBus::ApplyPending() {
  const float total = trajectory != nullptr ? trajectory->Total() : 0.0f;
  if (pendingPlayFraction >= 0.0f) {
    playLeft = pendingPlayFraction * total;
    if (playLeft == 0.0f) owner = -1;
    pendingPlayFraction = -1.0f;
  }
  if (pendingTimeFraction >= 0.0f) {
    time = pendingTimeFraction * total;
    // Must be reset before Reseek, which calls ApplyPending again: a fraction still pending there
    // would recurse without end.
    pendingTimeFraction = -1.0f;
    Reseek();
  }
}

// Finds the place that belongs to time by going back to the first point and playing forward from
// there. This is how a bus keeps its place when its trajectory is exchanged.
void PanoscapeEngineBus::Reseek() {
  ApplyPending();
  const float keptPlayLeft = playLeft;
  const bool keptPaused = paused;
  const bool keptHeld = held;
  float t = time;
  // Drops whole rounds: time 250 on a total of 100 replays only 50.
  if (trajectory != nullptr && trajectory->Total() > 0.0f) t = std::fmod(t, trajectory->Total());
  segmentLeft = 0.0f;
  time = 0.0f;
  current = trajectory != nullptr ? trajectory->First() : nullptr;
  // The replay has to run unpaused, not held and without a play limit, or it could stop short of
  // the wanted time. The saved values return once it is done, so the replay costs no play time.
  paused = held = false;
  playLeft = -1.0f;
  if (trajectory != nullptr) StartAtFirstPoint(trajectory, owner);
  ApplyPending();
  if (Playing()) Advance(t);
  playLeft = keptPlayLeft;
  paused = keptPaused;
  held = keptHeld;
}

void PanoscapeEngineBus::LosePlayTime(float amount) {
  // Zero and negative values stay as they are, so an unlimited player (-1) never runs down to a
  // stop.
  if (!(playLeft > 0.0f)) return;
  playLeft -= amount;
  if (playLeft < 0.0f) {
    playLeft = 0.0f;
    owner = -1;
  }
}

void PanoscapeEngineBus::Advance(float step) {
  ApplyPending();
  // An infinite or NaN step would spoil time and segmentLeft for good, so it counts as no
  // movement. The bus is still rendered.
  float d = std::isfinite(step) ? step : 0.0f;
  if (playLeft > 0.0f && playLeft < d) d = playLeft;
  PanoscapeEnginePoint* const first = trajectory != nullptr ? trajectory->First() : nullptr;
  const float total = trajectory != nullptr ? trajectory->Total() : 0.0f;
  if (first != nullptr && total > 0.0f && d > 2.0f * total) {
    // Whole rounds end where they began: skip all but one, so that a step far larger
    // than the trajectory neither loops for long nor stops shrinking in float.
    const float rounds = std::floor(d / total) - 1.0f;
    // With a total of 100 and d 950, rounds is 8: d falls to 150 and 800 comes off the play time.
    // The test above ensures that at least one round is skipped.
    d -= rounds * total;
    LosePlayTime(rounds * total);
  }
  if (first != nullptr) {
    // Back at the first point it moved to, the loop has measured one whole round: what is
    // left of d is cut to less than a round (fmod is exact), so no step loops for long
    // whatever the kept total says (it adds durations as they come and go, negative ones
    // too); a round that takes no time would never use up d and stops the loop.
    PanoscapeEnginePoint* firstVisited = nullptr;
    float round = 0.0f;
    // Each pass uses up the rest of one segment and moves to the next point. With 30 left in the
    // segment and d 50, d becomes 20 and is then taken from the following segment. Points without
    // duration are passed in the same step.
    while (segmentLeft < d) {
      time += segmentLeft;
      LosePlayTime(segmentLeft);
      PanoscapeEnginePoint* next = current != nullptr ? current->next.get() : nullptr;
      if (next == nullptr) {
        // With the play time used up, the bus rests on the last point instead of starting over.
        if (playLeft == 0.0f) {
          segmentLeft = 0.0f;
          d = 0.0f;
          break;
        }
        next = first;
        time = 0.0f;
      }
      d -= segmentLeft;
      if (firstVisited == nullptr) {
        firstVisited = next;
      } else if (next == firstVisited) {
        if (!(round > 0.0f)) break;
        // With a round of 60 and 135 left, d becomes 15 and 120 comes off the play time. The
        // skipped rounds leave time alone, since they lead back to the same point.
        const float rest = std::fmod(d, round);
        LosePlayTime(d - rest);
        d = rest;
        round = 0.0f;
      }
      current = next;
      segmentLeft = current->PlayedDuration();
      round += segmentLeft;
    }
  }
  // What remains of d normally ends within the current segment, so no further point is reached.
  segmentLeft -= d;
  time += d;
  LosePlayTime(d);
  if (current != nullptr) {
    // The last point is blended with itself: the bus stays there for its duration and then jumps
    // to the first point, without gliding back.
    const PanoscapeEnginePoint* next = current->next ? current->next.get() : current;
    // The share of the current point, falling as the segment runs out: with duration 40 and 10
    // left, g is 0.25, so a quarter comes from this point and three quarters from the next.
    // Without a positive duration the next point's values apply in full.
    const float g = current->v.duration > 0.0f ? segmentLeft / current->v.duration : 0.0f;
    float cx = 0.0f;
    float cy = 0.0f;
    float nx = 0.0f;
    float ny = 0.0f;
    Transform(current->v.x, current->v.y, &cx, &cy);
    Transform(next->v.x, next->v.y, &nx, &ny);
    x = g * cx + (1.0f - g) * nx;
    y = g * cy + (1.0f - g) * ny;
    crossfadeOffset = g * current->v.crossfade + (1.0f - g) * next->v.crossfade;
    divergenceOffset = g * current->v.divergence + (1.0f - g) * next->v.divergence;
    pointGain = g * current->v.gain + (1.0f - g) * next->v.gain;
  }
  Render();
}

// ---- rendering ----

const PanoscapeEngineTriset* PanoscapeEngineBus::FindTriset(int32_t slot, int32_t weights[3]) {
  // Tries the triset of the last render before searching the whole map. The cache holds an id, not
  // a pointer, so a triset that has left the map simply leads to the search. HitTest fills the
  // weights that Render uses.
  const PanoscapeEngineMap* onMap = map[slot];
  if (onMap == nullptr) return nullptr;
  if (cachedTriset[slot] != kNoTriset) {
    const PanoscapeEngineTriset* cached = onMap->FindTriset(cachedTriset[slot]);
    if (cached != nullptr && cached->HitTest(*onMap, x, y, weights)) return cached;
  }
  for (auto it = onMap->Trisets().MakeIterator(kHashtableIteratorNoRegister); const PanoscapeEngineTriset* triset = it.NextValue();) {
    if (triset->HitTest(*onMap, x, y, weights)) return triset;
  }
  return nullptr;
}

void PanoscapeEngineBus::Render() {
  if (nesting > 0 || runtime == nullptr) return;
  FaderBank* gains = runtime->OutputGains(index);
  float* accumulators = runtime->Accumulators();
  if (gains == nullptr || accumulators == nullptr) return;
  const int32_t outputs = runtime->OutputCount();
  float cf = 0.0f;
  // With only the second map set, it gets the full weight. With both set, a base of 0.5 and an
  // offset of 0.25 give weights of 0.25 and 0.75.
  if (map[1] != nullptr) cf = map[0] == nullptr ? 1.0f : Clamp01(crossfadeOffset + crossfadeBase);
  const float weight[2] = {1.0f - cf, cf};
  const float divergence = Clamp01(divergenceOffset + divergenceBase);
  const float g = pointGain * gainBase;
  // One accumulator buffer serves all buses, so what the previously rendered bus left in it must
  // be cleared first.
  for (int32_t o = 0; o < outputs; ++o) accumulators[o] = 0.0f;
  const Taper* standard = GetTaper(kTaperStandard);
  for (int32_t slot = 0; slot < 2; ++slot) {
    PanoscapeEngineMap* onMap = map[slot];
    const float q = weight[slot];
    if (onMap == nullptr || q == 0.0f) continue;
    int32_t w[3] = {0, 0, 0};
    const PanoscapeEngineTriset* triset = FindTriset(slot, w);
    // A position outside every triset adds nothing for this map, not even the divergence share.
    if (triset == nullptr) continue;
    // Divergence splits the power: at 0.25 the map's base share gets a quarter, and the corners
    // below get the other three quarters through the factor 1 - divergence.
    onMap->BaseShare(q * divergence * g);
    cachedTriset[slot] = triset->id;
    PanoscapeEngineSpeaker* corners[3] = {nullptr, nullptr, nullptr};
    int32_t heard = kWeightScale;
    int32_t counted = 0;
    for (int32_t k = 0; k < 3; ++k) {
      corners[k] = onMap->FindSpeaker(triset->corner[k]);
      if (corners[k] == nullptr) continue;
      // Only silent corners reduce heard. A corner whose speaker is not found is neither counted
      // nor subtracted, though it too brings counted below three.
      if (corners[k]->type == kSpeakerSilent) {
        heard -= w[k];
      } else {
        ++counted;
      }
    }
    if (counted > 0) {
      float level = 1.0f;
      if (counted < 3 && standard != nullptr) {
        // Fewer than three heard corners: the power that the silent ones took is lost on
        // the standard taper, scaled from the position of 0 dB.
        const float unity = standard->PositionAtIndex(kUnityDecibelIndex);
        // With heard at 800, the position is 0.8 of the one for 0 dB, and the taper turns that
        // into the level for the remaining corners.
        const float position = std::floor(unity * float(heard) * 0.001f);
        level = PowerFromDecibels(standard->DecibelsAt(position < 0.0f ? 0.0f : (position > 2000.0f ? 2000.0f : position)));
      }
      const float base = level * q * (1.0f - divergence) * g;
      for (int32_t k = 0; k < 3; ++k) {
        PanoscapeEngineSpeaker* speaker = corners[k];
        if (speaker == nullptr) continue;
        const float o = base * float(w[k]);
        if (speaker->type == kSpeakerReal) {
          speaker->total += o;
        } else if (speaker->type == kSpeakerVirtual) {
          speaker->DistributeVirtual(*onMap, o);
        }
      }
    }
    onMap->OutputStage(accumulators, outputs);
  }
  // Power per output to a level on the output's taper, taking effect at once.
  const Taper* own = GetTaper(gains->TaperIndex());
  // The gain row may be shorter than the output count, so both limit the loop.
  for (int32_t o = 0; o < outputs && o < gains->Count(); ++o) {
    float position = 0.0f;
    if (accumulators[o] > 0.0f && own != nullptr) {
      const float amplitude = SquareRootLookup(accumulators[o]);
      // The index has 20 steps per decibel starting at -100 dB: 0 dB gives 2000, matching
      // kUnityDecibelIndex, and -6 dB gives 1880. Outputs without power skip this and get position
      // 0, as zero has no finite decibel value.
      position = own->PositionAtIndex(int32_t((DecibelsFromAmplitude(amplitude) + 100.0f) * 20.0f));
    }
    gains->SetOwnPosition(o, position);
  }
}

// ---- the runtime ----

PanoscapeRuntime::~PanoscapeRuntime() { DestroyAll(); }

PanoscapeEngineMap* PanoscapeRuntime::FindMap(int32_t id) const {
  // A hook replaces the runtime's own table entirely, so the document check below applies only
  // without one.
  if (hooks_.findMap != nullptr) return hooks_.findMap(id);
  if (!DocumentPresent()) return nullptr;
  PanoscapeEngineMap* const* found = maps_.GetValuePointer(id);
  return found != nullptr ? *found : nullptr;
}

PanoscapeEngineTrajectory* PanoscapeRuntime::FindTrajectory(int32_t id) const {
  if (hooks_.findTrajectory != nullptr) return hooks_.findTrajectory(id);
  if (!DocumentPresent()) return nullptr;
  PanoscapeEngineTrajectory* const* found = trajectories_.GetValuePointer(id);
  return found != nullptr ? *found : nullptr;
}

void PanoscapeRuntime::DropMap(const PanoscapeEngineMap* old) {
  for (int32_t b = 0; b < busCount_; ++b) {
    for (int32_t slot = 0; slot < 2; ++slot) {
      if (buses_[b].map[slot] != old) continue;
      buses_[b].map[slot] = nullptr;
      // The cached id belongs to the map that is going, so it must go with it.
      buses_[b].cachedTriset[slot] = kNoTriset;
    }
  }
}

void PanoscapeRuntime::AdoptMap(PanoscapeEngineMap* map) {
  for (int32_t b = 0; b < busCount_; ++b) {
    // Fills the first slot only, and only where it is empty. PutMap relies on this: DropMap has
    // just emptied that slot on buses that used the old map, so they receive its replacement here.
    if (buses_[b].map[0] != nullptr) continue;
    buses_[b].map[0] = map;
    buses_[b].cachedTriset[0] = kNoTriset;
  }
}

void PanoscapeRuntime::ReplaceTrajectory(const PanoscapeEngineTrajectory* old, PanoscapeEngineTrajectory* replacement) {
  for (int32_t b = 0; b < busCount_; ++b) {
    // SetTrajectory keeps each bus's time, so the replacement goes on from the same place, wrapped
    // to its own length.
    if (buses_[b].trajectory == old) buses_[b].SetTrajectory(replacement);
  }
}

void PanoscapeRuntime::AdoptTrajectory(PanoscapeEngineTrajectory* trajectory) {
  for (int32_t b = 0; b < busCount_; ++b) {
    PanoscapeEngineBus& bus = buses_[b];
    // An awaited id is served first, even if the bus already has another trajectory, and is
    // rendered at once. A bus with no trajectory takes any new one, and keeps waiting if it awaits
    // a different id.
    if (bus.awaitedTrajectory >= 0 && bus.awaitedTrajectory == trajectory->Id()) {
      bus.awaitedTrajectory = -1;
      bus.SetTrajectory(trajectory);
      bus.Render();
    } else if (bus.trajectory == nullptr) {
      bus.SetTrajectory(trajectory);
    }
  }
}

void PanoscapeRuntime::ClearBusReferences() {
  for (int32_t b = 0; b < busCount_; ++b) {
    PanoscapeEngineBus& bus = buses_[b];
    bus.map[0] = bus.map[1] = nullptr;
    bus.trajectory = nullptr;
    bus.awaitedTrajectory = -1;
    // Current points at a point inside the trajectory, so it must not outlive the reference to it.
    bus.current = nullptr;
    bus.ClearCaches();
  }
}

void PanoscapeRuntime::DeleteMap(PanoscapeEngineMap* map) {
  // Buses hold plain pointers, so they have to let go of the map before it is deleted.
  GetPanoscape().DropMap(map);
  delete map;
}

void PanoscapeRuntime::DeleteTrajectory(PanoscapeEngineTrajectory* trajectory) {
  if (trajectory == nullptr) return;
  PanoscapeRuntime& runtime = GetPanoscape();
  // Must come before Clear: the buses' current pointers lead into this trajectory's points.
  runtime.ReplaceTrajectory(trajectory, nullptr);
  trajectory->Clear(&runtime);
  delete trajectory;
}

void PanoscapeRuntime::PutMap(int32_t id, std::unique_ptr<PanoscapeEngineMap> map) {
  if (hooks_.putMap != nullptr) return hooks_.putMap(id, map.release());  // the document owns it now
  if (!DocumentPresent()) {
    LogMessage("&eDoc_PutMapByID:  no doc!!!");
    return;
  }
  // Id -1 is stored under 0.
  if (id == -1) id = 0;
  PanoscapeEngineMap* old = nullptr;
  if (maps_.ReadValue(id, old) == 0) DropMap(old);
  if (map) {
    PanoscapeEngineMap* stored = map.get();
    if (maps_.PutValue(id, stored) != 0) {
      LogMessage("&cFailed to store Panoscape %d", id);
      (void)maps_.RemoveEntry(id);  // the old one goes too: buses no longer know it
    } else {
      (void)map.release();  // the table owns it now
      AdoptMap(stored);
    }
  } else {
    (void)maps_.RemoveEntry(id);  // absent is fine: removing nothing
  }
  // Deleted last, when neither the buses nor the table refer to it any more. It is null if the id
  // was new.
  delete old;
}

void PanoscapeRuntime::PutTrajectory(int32_t id, std::unique_ptr<PanoscapeEngineTrajectory> trajectory) {
  if (hooks_.putTrajectory != nullptr) return hooks_.putTrajectory(id, trajectory.release());  // the document owns it
  if (!DocumentPresent()) {
    LogMessage("&eDoc_PutTrajectoryByID:  no doc!!!");
    return;
  }
  if (id == -1) id = 0;
  PanoscapeEngineTrajectory* old = nullptr;
  const bool replacing = trajectories_.ReadValue(id, old) == 0;
  // Stored before any bus is touched, so that a failure can return with everything still in place.
  if (trajectory && trajectories_.PutValue(id, trajectory.get()) != 0) {
    LogMessage("&cFailed to store Trajectory %d", id);
    return;  // the new one is freed; the old one stays stored and played
  }
  PanoscapeEngineTrajectory* stored = trajectory.release();  // the table owns it now (or null)
  // Buses playing the old trajectory move to the new one, or to none if null was passed, while the
  // old one still exists.
  if (replacing) ReplaceTrajectory(old, stored);
  if (stored != nullptr) {
    AdoptTrajectory(stored);
  } else {
    (void)trajectories_.RemoveEntry(id);  // absent is fine: removing nothing
  }
  delete old;
}

void PanoscapeRuntime::DestroyAll() {
  // References go first, because the loops below free what the buses point to. The tables hold
  // plain pointers, so clearing them alone would not free the objects.
  ClearBusReferences();
  for (auto it = trajectories_.MakeIterator(kHashtableIteratorNoRegister); auto* owned = it.NextValue();) delete *owned;
  trajectories_.Clear();
  for (auto it = maps_.MakeIterator(kHashtableIteratorNoRegister); auto* owned = it.NextValue();) delete *owned;
  maps_.Clear();
}

bool PanoscapeRuntime::CreateBuses(int32_t n) {
  FreeBuses();
  if (n <= 0) return true;
  buses_.reset(new (std::nothrow) PanoscapeEngineBus[n]);
  if (!buses_) {
    LogMessage("&cFailed to create %d Panoscape buses", n);
    return false;
  }
  // Set only once the array exists: the loops over busCount_ index buses_ without checking it for
  // null.
  busCount_ = n;
  PanoscapeEngineMap* const* firstMap = DocumentPresent() ? maps_.GetFirstValue() : nullptr;
  PanoscapeEngineTrajectory* const* firstTrajectory = DocumentPresent() ? trajectories_.GetFirstValue() : nullptr;
  for (int32_t b = 0; b < n; ++b) {
    PanoscapeEngineBus& bus = buses_[b];
    bus.runtime = this;
    bus.index = b;
    bus.map[0] = firstMap != nullptr ? *firstMap : nullptr;
    bus.trajectory = firstTrajectory != nullptr ? *firstTrajectory : nullptr;
    // Places the bus on the trajectory without rendering it.
    ++bus.nesting;
    bus.Reseek();
    --bus.nesting;
  }
  return true;
}

void PanoscapeRuntime::FreeBuses() {
  buses_.reset();
  busCount_ = 0;
}

int32_t PanoscapeRuntime::StopBuses(int32_t owner, int32_t first, int32_t count) {
  if (first < 0) first = 0;
  if (first >= busCount_) return 0;
  // A count of zero or less, or one too large, means up to the last bus: with 8 buses, first 6 and
  // count 5, n is 2. Comparing with busCount_ - first avoids an overflow in first + count.
  const int32_t n = count <= 0 || count > busCount_ - first ? busCount_ - first : count;
  for (int32_t b = first; b < first + n; ++b) {
    PanoscapeEngineBus& bus = buses_[b];
    // A negative owner stops every bus in the range. Buses skipped here because of another owner
    // still count in the returned number.
    if (owner >= 0 && bus.owner != owner) continue;
    bus.playLeft = 0.0f;
    bus.paused = false;
    bus.owner = -1;
  }
  return n;
}

int32_t PanoscapeRuntime::PauseBuses(bool paused, int32_t first, int32_t count) {
  if (first < 0) first = 0;
  if (first >= busCount_) return 0;
  const int32_t n = count <= 0 || count > busCount_ - first ? busCount_ - first : count;
  // Unlike StopBuses, this applies whoever owns the bus.
  for (int32_t b = first; b < first + n; ++b) buses_[b].paused = paused;
  return n;
}

void PanoscapeRuntime::SetBusMap(int32_t bus, int32_t mapId, int32_t slot) {
  PanoscapeEngineBus* b = Bus(bus);
  PanoscapeEngineMap* map = FindMap(mapId);
  if (b == nullptr || map == nullptr || slot < 0 || slot > 1 || b->map[slot] == map) return;
  b->map[slot] = map;
  // Cached triset ids belong to the previous map and could name a different triset in the new one.
  // The levels change only with the next render.
  b->ClearCaches();
}

void PanoscapeRuntime::SetAllBusesMap(int32_t mapId, int32_t slot) {
  for (int32_t b = 0; b < busCount_; ++b) SetBusMap(b, mapId, slot);
}

void PanoscapeRuntime::SetBusSpeed(int32_t bus, int32_t percent) {
  if (PanoscapeEngineBus* b = Bus(bus)) b->speed = float(percent);
}

bool PanoscapeRuntime::GetBusReferenceId(int32_t bus, float* out, int32_t slot) const {
  const PanoscapeEngineBus* b = Bus(bus);
  if (b == nullptr) return false;
  int32_t id = 0;
  if (slot == 0 || slot == 1) {
    id = b->map[slot] != nullptr ? b->map[slot]->Id() : 0;
  } else if (slot == 2) {
    id = b->trajectory != nullptr ? b->trajectory->Id() : 0;
  }
  *out = float(uint32_t(id));
  return true;
}

int32_t PanoscapeRuntime::OutputCount() const {
  const MixerCore& core = core_ != nullptr ? *core_ : GetMixerCore();
  // Zero outputs before the core is configured make Accumulators return null, and Render then does
  // nothing.
  return core.IsConfigured() ? core.Counts().outputs : 0;
}

FaderBank* PanoscapeRuntime::OutputGains(int32_t bus) const {
  const MixerCore& core = core_ != nullptr ? *core_ : GetMixerCore();
  return core.MatrixRow(bus);
}

float* PanoscapeRuntime::Accumulators() {
  const int32_t outputs = OutputCount();
  if (outputs <= 0) return nullptr;
  if (accumulatorCount_ != outputs) {
    accumulators_.reset(new (std::nothrow) float[outputs]());
    // After a failed allocation the count stays 0, so the next call tries again.
    accumulatorCount_ = accumulators_ ? outputs : 0;
    if (!accumulators_) {
      LogMessage("&cFailed to create %d Panoscape output accumulators", outputs);
      return nullptr;
    }
  }
  return accumulators_.get();
}

void PanoscapeRuntime::RefreshMaps() {
  // A new configuration: the levels come with the buses' next move or recompute.
  for (int32_t b = 0; b < busCount_; ++b) buses_[b].ClearCaches();
}

bool PanoscapeRuntime::BusMoverIdle(int32_t bus) const {
  const PanoscapeEngineBus* b = Bus(bus);
  // A bus that does not exist counts as idle.
  return b == nullptr || !b->Playing();
}

void PanoscapeRuntime::AdvanceBusMover(int32_t bus, int32_t ticks) {
  // Speed is not divided by 100 here, unlike in StartWithOffset: at speed 100, 3 ticks make a step
  // of 300, as far as an offset of 300 there.
  if (PanoscapeEngineBus* b = Bus(bus)) b->Tick(b->speed * float(ticks));
}

void PanoscapeRuntime::RecomputeMap(int32_t mapId) {
  const PanoscapeEngineMap* map = FindMap(mapId);
  if (map == nullptr) return;
  for (int32_t b = 0; b < busCount_; ++b) {
    // A bus with the map in both slots is still rendered once, since Render covers both.
    if (buses_[b].map[0] == map || buses_[b].map[1] == map) buses_[b].Render();
  }
}

PanoscapeRuntime& GetPanoscape() {
  // Never destroyed: the cue document, a process-wide object of its own, clears the buses
  // and drops its maps and trajectories through the runtime when it goes at exit, and the
  // runtime may have been made after it (so would be destroyed first).
  static PanoscapeRuntime* const runtime = new PanoscapeRuntime;
  return *runtime;
}

}  // namespace msgkit::engine
