// PanoscapeMap.cpp — Panoscape speakers, links, trisets and maps, and the trajectories' point lists.
#include "zeb9/casl/Panoscape.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace msgkit::engine {
namespace {

// Twice the signed area of (p0, p1, p2).
inline float TriangleArea(float x0, float y0, float x1, float y1, float x2, float y2) {
  // The sign follows the winding: (0,0), (1,0), (0,1) gives 1, and swapping the last two corners
  // gives -1. HitTest relies on this, because dividing one such area by another cancels the
  // winding.
  return (y2 - y0) * x1 + (y1 - y2) * x0 + (y0 - y1) * x2;
}

// Slack around the bounding box in HitTest, so that rounding in the coordinates does not reject a
// point lying right on an edge.
constexpr float kHitMargin = 0.0001f;

}  // namespace

// ---- speakers ----

void PanoscapeEngineSpeaker::SetType(int32_t t) {
  // Links survive only while the type that uses them stays. The weight sum is reset together with
  // the virtual links, since DistributeVirtual divides by it.
  if (t != kSpeakerVirtual) {
    virtualLinks.Clear();
    virtualWeightSum = 0.0f;
  }
  if (t != kSpeakerDerived) derivedLinks.Clear();
  type = t;
}

// Replaces a link with the same id. The old weight leaves the sum as soon as the old entry is
// gone, so if the insertion then fails the sum still matches the links that remain.
bool PanoscapeEngineSpeaker::AddVirtualLink(int32_t linkId, int32_t target, float weight) {
  PanoscapeEngineLink old;
  if (virtualLinks.RemoveEntry(linkId, &old) == 0) virtualWeightSum -= old.weight;
  if (virtualLinks.PutValue(linkId, PanoscapeEngineLink{linkId, target, weight}) != 0) return false;
  virtualWeightSum += weight;
  return true;
}

bool PanoscapeEngineSpeaker::AddDerivedLink(int32_t linkId, int32_t target, float weight) {
  (void)derivedLinks.RemoveEntry(linkId);  // absent is fine: this is a replace
  return derivedLinks.PutValue(linkId, PanoscapeEngineLink{linkId, target, weight}) == 0;
}

bool PanoscapeEngineSpeaker::RemoveVirtualLink(int32_t linkId) {
  PanoscapeEngineLink old;
  if (virtualLinks.RemoveEntry(linkId, &old) != 0) return false;
  virtualWeightSum -= old.weight;
  return true;
}

bool PanoscapeEngineSpeaker::RemoveDerivedLink(int32_t linkId) { return derivedLinks.RemoveEntry(linkId) == 0; }

// Returns false when the link id is unknown; it never creates a link.
bool PanoscapeEngineSpeaker::SetVirtualLinkWeight(int32_t linkId, float weight) {
  PanoscapeEngineLink* link = virtualLinks.GetValuePointer(linkId);
  if (link == nullptr) return false;
  link->weight = weight;
  return true;
}

// Passes this speaker's share on to its link targets in proportion to their weights. With weights
// 1 and 3 and a share of 100, perWeight is 25 and the targets gain 25 and 75.
void PanoscapeEngineSpeaker::DistributeVirtual(PanoscapeEngineMap& map, float share) const {
  // Without links, or with a sum that is not positive, there is nothing to divide by and the share
  // goes nowhere.
  if (!(virtualWeightSum > 0.0f)) return;
  const float perWeight = share / virtualWeightSum;
  for (auto it = virtualLinks.MakeIterator(kHashtableIteratorNoRegister); const PanoscapeEngineLink* link = it.NextValue();) {
    // Targets are stored as ids and looked up on each call, so a link may outlive its speaker. The
    // part of a missing target is dropped, not spread over the others.
    if (PanoscapeEngineSpeaker* target = map.FindSpeaker(link->target)) target->total += link->weight * perWeight;
  }
}

// Pulls from the targets instead of pushing to them, and the weights are not normalised: a target
// total of 400 with weight 0.5 adds 200. It adds to total, so totals must have been reset by
// BaseShare beforehand.
void PanoscapeEngineSpeaker::CollectDerived(const PanoscapeEngineMap& map) {
  for (auto it = derivedLinks.MakeIterator(kHashtableIteratorNoRegister); const PanoscapeEngineLink* link = it.NextValue();) {
    if (const PanoscapeEngineSpeaker* target = map.FindSpeaker(link->target)) total += target->total * link->weight;
  }
}

// ---- trisets ----

bool PanoscapeEngineTriset::HitTest(const PanoscapeEngineMap& map, float x, float y, int32_t weights[3]) const {
  // Corners are speaker ids, so moving a speaker reshapes the triset at once, and removing one
  // disables the triset until that id exists again.
  const PanoscapeEngineSpeaker* a = map.FindSpeaker(corner[0]);
  const PanoscapeEngineSpeaker* b = map.FindSpeaker(corner[1]);
  const PanoscapeEngineSpeaker* c = map.FindSpeaker(corner[2]);
  if (a == nullptr || b == nullptr || c == nullptr) return false;
  const float f = TriangleArea(a->x, a->y, b->x, b->y, c->x, c->y);
  // Corners on one line, or two in the same place, enclose no area; the division below needs a
  // nonzero value.
  if (f == 0.0f) return false;
  const float minX = std::fmin(a->x, std::fmin(b->x, c->x));
  const float maxX = std::fmax(a->x, std::fmax(b->x, c->x));
  const float minY = std::fmin(a->y, std::fmin(b->y, c->y));
  const float maxY = std::fmax(a->y, std::fmax(b->y, c->y));
  if (x < minX - kHitMargin || x > maxX + kHitMargin || y < minY - kHitMargin || y > maxY + kHitMargin) return false;
  // Dividing by the signed area makes the weights positive inside the triangle for either winding.
  // For corners (0,0), (1,0), (0,1) and the point (0.25,0.25), corner a gets half of kWeightScale
  // and b a quarter, leaving a quarter for c.
  const float s = float(kWeightScale) / f;
  const float fa = std::floor(TriangleArea(x, y, b->x, b->y, c->x, c->y) * s + 0.5f);
  const float fb = std::floor(TriangleArea(a->x, a->y, x, y, c->x, c->y) * s + 0.5f);
  // Outside, one weight is negative or the two pass the scale. Checked before the
  // conversion: near a triangle too thin to weigh anything they pass any int.
  if (!(fa >= 0.0f && fb >= 0.0f && fa + fb <= float(kWeightScale))) return false;
  const int32_t wa = int32_t(fa);
  const int32_t wb = int32_t(fb);
  // The third weight is the remainder instead of a rounded area of its own, so the three always
  // add up to exactly kWeightScale.
  const int32_t wc = kWeightScale - (wa + wb);
  if (wc < 0) return false;
  weights[0] = wa;
  weights[1] = wb;
  weights[2] = wc;
  return true;
}

// ---- maps ----

bool PanoscapeEngineMap::AddSpeaker(const PanoscapeEngineSpeaker& speaker) {
  (void)speakers_.RemoveEntry(speaker.id);  // absent is fine: this is a replace
  return speakers_.PutValue(speaker.id, speaker) == 0;
}

bool PanoscapeEngineMap::RemoveSpeaker(int32_t id) { return speakers_.RemoveEntry(id) == 0; }

// Changes the stored speaker in place, so its links stay unless SetType clears them. AddSpeaker,
// by contrast, replaces the whole entry, links included.
bool PanoscapeEngineMap::ModifySpeaker(int32_t id, int32_t type, int32_t output, float x, float y, float gain) {
  PanoscapeEngineSpeaker* speaker = FindSpeaker(id);
  if (speaker == nullptr) return false;
  speaker->SetType(type);
  speaker->output = output;
  speaker->x = x;
  speaker->y = y;
  speaker->gain = gain;
  return true;
}

bool PanoscapeEngineMap::AddTriset(const PanoscapeEngineTriset& triset) {
  return trisets_.PutValue(triset.id, triset) == 0;
}

bool PanoscapeEngineMap::RemoveTriset(int32_t id) { return trisets_.RemoveEntry(id) == 0; }

void PanoscapeEngineMap::Clear() {
  speakers_.Clear();
  trisets_.Clear();
}

// Starts a calculation: every total is overwritten, real speakers with an equal part and the
// others with zero. It must therefore run before anything adds to the totals. A share of 0.5 over
// four real speakers gives each an eighth of kWeightScale.
void PanoscapeEngineMap::BaseShare(float share) {
  int32_t real = 0;
  if (share > 0.0f) {
    for (auto it = speakers_.MakeIterator(kHashtableIteratorNoRegister); const PanoscapeEngineSpeaker* speaker = it.NextValue();) {
      real += speaker->type == kSpeakerReal ? 1 : 0;
    }
  }
  // With no real speakers, or a share that is not positive, the count is zero and the division is
  // skipped.
  const float each = real > 0 ? share * float(kWeightScale) / float(real) : 0.0f;
  for (auto it = speakers_.MakeIterator(kHashtableIteratorNoRegister); PanoscapeEngineSpeaker* speaker = it.NextValue();) {
    speaker->total = speaker->type == kSpeakerReal ? each : 0.0f;
  }
}

// Adds to the accumulators without clearing them, so the caller sets their starting values.
// Calling it twice without BaseShare in between would collect the derived totals twice.
void PanoscapeEngineMap::OutputStage(float* accumulators, int32_t outputs) {
  for (auto it = speakers_.MakeIterator(kHashtableIteratorNoRegister); PanoscapeEngineSpeaker* speaker = it.NextValue();) {
    if (speaker->type == kSpeakerDerived) speaker->CollectDerived(*this);
  }
  // A second pass is needed because derived totals are complete only after the first. Virtual
  // speakers are left out: their share reaches the outputs through the speakers they link to.
  for (auto it = speakers_.MakeIterator(kHashtableIteratorNoRegister); const PanoscapeEngineSpeaker* speaker = it.NextValue();) {
    if (speaker->type != kSpeakerReal && speaker->type != kSpeakerDerived) continue;
    // The output number comes from the message unchecked, so this test keeps the write inside the
    // array.
    if (speaker->output < 0 || speaker->output >= outputs) continue;
    accumulators[speaker->output] += speaker->gain * speaker->total;
  }
}

// ---- trajectories ----

PanoscapeEngineTrajectory::~PanoscapeEngineTrajectory() { ReleaseFrom(std::move(first_)); }

void PanoscapeEngineTrajectory::ReleaseFrom(std::unique_ptr<PanoscapeEnginePoint> chain) {
  // One node at a time: a long list must not recurse through the nodes' destructors.
  while (chain) chain = std::move(chain->next);
}

// Walks the list from its head, so the cost grows with the index. Any index outside the list,
// including the -1 that stands for append, gives null.
PanoscapeEnginePoint* PanoscapeEngineTrajectory::PointAt(int64_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  PanoscapeEnginePoint* p = first_.get();
  for (int64_t i = 0; i < index && p != nullptr; ++i) p = p->next.get();
  return p;
}

bool PanoscapeEngineTrajectory::AddPoint(const PanoscapePointValues& values, int64_t index) {
  std::unique_ptr<PanoscapeEnginePoint> point(new (std::nothrow) PanoscapeEnginePoint());
  if (!point) return false;
  point->v = values;
  total_ += values.duration;
  ++count_;
  // count_ already includes the new point, so count_ - 1 is the old length. With three points,
  // index 3 appends and index 2 inserts before the third.
  if (index < 0 || index >= count_ - 1) {
    // The raw pointer is taken before ownership moves into the list; afterwards point is empty.
    PanoscapeEnginePoint* raw = point.get();
    if (last_ != nullptr) {
      last_->next = std::move(point);
    } else {
      first_ = std::move(point);
    }
    last_ = raw;
    return true;
  }
  // Walking the owning links instead of the nodes makes insertion at the head the same as anywhere
  // else. last_ stays valid, since the new point always lands before an existing one.
  std::unique_ptr<PanoscapeEnginePoint>* link = &first_;
  for (int64_t i = 0; i < index; ++i) link = &(*link)->next;
  point->next = std::move(*link);
  *link = std::move(point);
  return true;
}

// Keeps total_ and the buses standing on the point in step with the new duration. The total
// follows the stored duration, the buses the change in PlayedDuration, which must be read before
// the duration is overwritten.
void PanoscapeEngineTrajectory::ChangeDuration(PanoscapeEnginePoint* point, float duration, PanoscapeRuntime* runtime) {
  const float before = point->PlayedDuration();
  total_ += duration - point->v.duration;
  point->v.duration = duration;
  const float change = point->PlayedDuration() - before;
  const int32_t buses = runtime != nullptr ? runtime->BusCount() : 0;
  for (int32_t b = 0; b < buses; ++b) {
    PanoscapeEngineBus* bus = runtime->Bus(b);
    if (bus->current != point) continue;
    // A bus that has already played longer than the new duration ends its segment now: 300 left
    // and a change of -500 gives 0, not -200.
    bus->segmentLeft = std::max(bus->segmentLeft + change, 0.0f);
  }
}

int32_t PanoscapeEngineTrajectory::ModifyPoint(const PanoscapePointValues& values, int64_t index,
                                               PanoscapeRuntime* runtime) {
  PanoscapeEnginePoint* p = PointAt(index);
  if (p == nullptr) return -1;
  const float old = p->v.duration;
  p->v = values;
  p->v.duration = old;  // changed below, with the buses on the point
  ChangeDuration(p, values.duration, runtime);
  return 0;
}

void PanoscapeEngineTrajectory::SetPointDuration(int64_t index, float duration, PanoscapeRuntime* runtime) {
  PanoscapeEnginePoint* p = PointAt(index);
  if (p == nullptr) return;
  ChangeDuration(p, duration, runtime);
}

void PanoscapeEngineTrajectory::SetPointPosition(int64_t index, float x, float y) {
  PanoscapeEnginePoint* p = PointAt(index);
  if (p == nullptr) return;
  p->v.x = x;
  p->v.y = y;
}

void PanoscapeEngineTrajectory::DeletePoints(int64_t first, int64_t count, PanoscapeRuntime* runtime) {
  // A negative start counts as the first point, and count is not shortened for it.
  if (first < 0) first = 0;
  std::unique_ptr<PanoscapeEnginePoint>* link = &first_;
  PanoscapeEnginePoint* before = nullptr;
  for (int64_t i = 0; i < first && *link; ++i) {
    before = link->get();
    link = &(*link)->next;
  }
  // A count reaching past the end simply stops there.
  for (int64_t n = 0; n < count && *link; ++n) {
    PanoscapeEnginePoint* doomed = link->get();
    PanoscapeEnginePoint* following = doomed->next.get();
    const int32_t buses = runtime != nullptr ? runtime->BusCount() : 0;
    for (int32_t b = 0; b < buses; ++b) {
      PanoscapeEngineBus* bus = runtime->Bus(b);
      // Buses leave the point before it is freed, or they would keep a dangling pointer. If the
      // following point is deleted too, the next round moves them on again; after the last point
      // they stand nowhere.
      if (bus->current != doomed) continue;
      bus->current = following;
      bus->segmentLeft = following != nullptr ? following->PlayedDuration() : 0.0f;
    }
    total_ -= doomed->v.duration;
    --count_;
    // before does not change while points are removed, because they are consecutive. It is null
    // when the list was emptied from its head, which is what AddPoint expects of an empty list.
    if (last_ == doomed) last_ = before;
    // The node is detached first and its successor moved out of it, so destroying it frees this
    // one point and not the rest of the chain.
    std::unique_ptr<PanoscapeEnginePoint> removed = std::move(*link);
    *link = std::move(removed->next);
  }
}

void PanoscapeEngineTrajectory::Clear(PanoscapeRuntime* runtime) {
  const int32_t buses = runtime != nullptr ? runtime->BusCount() : 0;
  for (int32_t b = 0; b < buses; ++b) {
    PanoscapeEngineBus* bus = runtime->Bus(b);
    // The buses keep their trajectory pointer and lose only their point, so a point added later
    // can place them again.
    if (bus->trajectory != this) continue;
    bus->current = nullptr;
    bus->segmentLeft = 0.0f;
  }
  ReleaseFrom(std::move(first_));
  // Must be reset with the list, since AddPoint appends through last_ whenever it is not null.
  last_ = nullptr;
  count_ = 0;
  total_ = 0.0f;
}

}  // namespace msgkit::engine
