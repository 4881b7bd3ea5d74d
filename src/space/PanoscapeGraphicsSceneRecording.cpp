// PanoscapeGraphicsSceneRecording.cpp — recording a trajectory from the mouse or the bus, and the search for the triset under a point.
#include "space/PanoscapeGraphicsScene.h"

#include "db/OrvSpaceNode.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/OutOfMemory.h"
#include "space/MapGeometry.h"
#include "space/MapStorage.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvTrisetItem.h"

#include <QGraphicsLineItem>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <string>

namespace msgkit {
namespace {

// Turns a stream of map positions into timed trajectory nodes, and finds the best new triset
// around a point. RecordNode is the entry for samples: the first one starts a recording, and each
// later one gives the previous node its duration before storing its own. A nonzero
// recordStartTime_ marks a running recording and StopRecording resets it. The search sorts the
// nodes by distance, then tries triples of them within what is left of a time budget. Both halves
// measure time with CurrentRunTimeMicros.
constexpr uint64_t kTrisetSearchBudgetMicros = 50000;
constexpr uint64_t kTrisetSearchMinimumMicros = 10000;
// The clock is read once per this many candidate triangles.
constexpr uint32_t kTrianglesPerClockRead = 64;

// The scene recording on each automation gateway. The cue server completes a node
// with the connection's last created one, so two scenes recording on one connection
// would complete each other's nodes: a start stops the other.
std::map<const IAutomationUpdateGateway*, PanoscapeGraphicsScene*>& RecordingScenes() {
  // Shared by all scenes of the process and built on first use. It holds plain pointers, so a
  // scene must leave it through StopRecording.
  static std::map<const IAutomationUpdateGateway*, PanoscapeGraphicsScene*> scenes;
  return scenes;
}

// No square root is taken, as the search only adds and compares these values: (0,0) to (3,4) gives
// 25.
float SquaredDistance(const Point& a, const Point& b) {
  const float dx = a.X() - b.X();
  const float dy = a.Y() - b.Y();
  return dx * dx + dy * dy;
}

}  // namespace

void PanoscapeGraphicsScene::RecordNode(const Point& mapPoint) {
  IAutomationUpdateGateway* gateway = Automation();
  const uint64_t now = CurrentRunTimeMicros();
  // UpdateRecordingDurationDisplay compares the pointer with this position, so a resting mouse
  // adds no further nodes.
  lastRecordedPosition_ = mapPoint;
  if (recordStartTime_ == 0) {
    const auto other = RecordingScenes().find(gateway);
    // StopRecording erases the other scene's entry, which invalidates this iterator; the next line
    // therefore goes through the map again.
    if (other != RecordingScenes().end() && other->second != this) other->second->StopRecording();
    RecordingScenes()[gateway] = this;
    // Both times are set before SetRecordingDuration, which reads the clock only while a start
    // time is present. An equal lastNodeTime_ also makes the first sample skip the completion step
    // below, as there is no earlier node to complete.
    recordStartTime_ = lastNodeTime_ = now;
    SetRecordingDuration(0.0f);
    Q_EMIT TrajectoryRecordingBegins();
    const QPointF at = ToSceneCoordinates(mapPoint);
    recordLine_->setLine(QLineF(at, at));
    recordLine_->setVisible(true);
    recordTimer_.start();
    const std::string every = "default/traj/" + std::to_string(trajectoryId_) + "/*";
    gateway->BeginBatch("Begin Trajectory Record");
    (void)gateway->SetNodeData(String(every.c_str()), MessageRef(), 0, nullptr, nullptr);  // the gateway logs
    EndEdit();
  }
  OrvTrajectoryNode node;
  node.SetPosition(mapPoint);
  // With samples at 1,000,000 and 1,250,000 microseconds the earlier node gets 250 ms. Two samples
  // with the same time send no completion.
  if (now > lastNodeTime_) {
    // Completes the previous node: its segment lasts until this sample.
    recordNode_.SetDuration(float(now - lastNodeTime_) / 1000.0f);
    // Sent before the new node is created, because a completion applies to the last node created
    // on the connection.
    MessageRef completed = ObtainMessageFromPool(kOrvTrajectoryNodeTypeCode);
    if (!completed) {
      MSGKIT_WARN_OUT_OF_MEMORY;
    } else if (recordNode_.SaveToMessage(*completed) == 0) {
      (void)gateway->SendToSubscribedNodes(completed);  // dropped while disconnected
    }
  }
  gateway->BeginBatch("Create Trajectory Node");
  (void)StoreTrajectoryNode(gateway, trajectoryId_, -1, -1, &node);
  EndEdit();
  // Kept until the next sample, since a node's duration is unknown when it is stored.
  recordNode_ = node;
  lastNodeTime_ = now;
  UpdateBusPosition(GetOwnBus(), ControlPointValue(mapPoint), true);
}

void PanoscapeGraphicsScene::UpdateRecordingDurationDisplay() {
  // The zero counts only when nothing is being recorded; otherwise SetRecordingDuration replaces
  // it with the elapsed time.
  SetRecordingDuration(0.0f);
  if (!buttonDown_ || recordFromBus_ || trajectoryId_ < 0 || !IsTrajectoryEditable()) return;
  const Point at = ToMapCoordinates(grid_.SnapToGrid(lastMouseScenePosition_));
  if (at.X() != lastRecordedPosition_.X() || at.Y() != lastRecordedPosition_.Y()) RecordNode(at);
}

// May be called when idle: the items are refreshed only if a recording was running.
void PanoscapeGraphicsScene::StopRecording() {
  recordTimer_.stop();
  const bool was = recordStartTime_ != 0;
  recordStartTime_ = lastNodeTime_ = 0;
  if (recordLine_ != nullptr) recordLine_->setVisible(false);
  auto& scenes = RecordingScenes();
  for (auto it = scenes.begin(); it != scenes.end();) {
    // Entries are matched by scene and not by gateway, so the scene is removed whichever gateway
    // it started on.
    it = it->second == this ? scenes.erase(it) : std::next(it);
  }
  if (was) UpdateTrajectoryNodeItems();
}

void PanoscapeGraphicsScene::SetRecordingDuration(float millis) {
  if (recordStartTime_ != 0) millis = float(CurrentRunTimeMicros() - recordStartTime_) / 1000.0f;
  // An unchanged value emits no signal.
  if (millis == lastTrajectoryDuration_) return;
  lastTrajectoryDuration_ = millis;
  Q_EMIT TrajectoryDurationChanged(millis);
}

// ---- Triset search ----

int32_t PanoscapeGraphicsScene::FindTrisetForPoint(const QPointF& scenePoint, OrvTrisetItem& item) {
  const Point u = ToMapCoordinates(scenePoint);
  const uint64_t start = CurrentRunTimeMicros();
  std::vector<const OrvSpaceNodeItem*> sorted;
  sorted.reserve(nodes_.size());
  for (const auto& [id, node] : nodes_) sorted.push_back(node.get());
  // Nearest nodes come first, so a search cut short has already tried the closest triples. Equal
  // distances keep the order of nodes_.
  std::stable_sort(sorted.begin(), sorted.end(), [&u](const OrvSpaceNodeItem* a, const OrvSpaceNodeItem* b) {
    return CompareNodeDistance(*a, *b, u) < 0;
  });
  const uint64_t sortMicros = CurrentRunTimeMicros() - start;
  // Sorting for 15 ms leaves 35 ms to search, and sorting for 40 ms or more leaves the minimum of
  // 10 ms. Comparing before subtracting keeps the unsigned difference from wrapping.
  const uint64_t budget = sortMicros >= kTrisetSearchBudgetMicros - kTrisetSearchMinimumMicros
                              ? kTrisetSearchMinimumMicros
                              : kTrisetSearchBudgetMicros - sortMicros;
  if (SearchBestTriset(u, item, budget, sorted) != 0) return -1;
  UpdateTrisetItemGeometry(&item, true);
  return 0;
}

// Returns 0 with the three node ids set in item, or -1 with item untouched. When time runs out,
// the best triple found so far still counts as a result.
int32_t PanoscapeGraphicsScene::SearchBestTriset(const Point& u, OrvTrisetItem& item, uint64_t budgetMicros,
                                                 const std::vector<const OrvSpaceNodeItem*>& sorted) const {
  const uint64_t start = CurrentRunTimeMicros();
  // The existing trisets whose three nodes are all on the map.
  std::vector<std::array<Point, 3>> existing;
  for (const auto& [id, triset] : trisets_) {
    std::array<Point, 3> corners;
    bool complete = true;
    for (uint32_t i = 0; i < 3 && complete; ++i) {
      const OrvSpaceNodeItem* node = FindNode(triset->GetNodeID(i));
      complete = node != nullptr;
      if (complete) corners[i] = node->GetPosition();
    }
    if (complete) existing.push_back(corners);
  }
  std::vector<const OrvSpaceNodeItem*> candidates;
  for (const OrvSpaceNodeItem* node : sorted) {
    if (node->GetType() != int32_t(SpaceNodeType::kDerived)) candidates.push_back(node);
  }
  float best = std::numeric_limits<float>::max();
  bool found = false;
  uint32_t sinceClock = 0;
  const size_t n = candidates.size();
  for (size_t i = 0; i < n; ++i) {
    const Point& a = candidates[i]->GetPosition();
    const float da = SquaredDistance(a, u);
    for (size_t j = i + 1; j < n; ++j) {
      const Point& b = candidates[j]->GetPosition();
      const float dab = da + SquaredDistance(b, u);
      for (size_t k = j + 1; k < n; ++k) {
        // The count runs on across the outer loops. Eight candidates make only 56 triples, so such
        // a search never reads the clock.
        if (++sinceClock == kTrianglesPerClockRead) {
          sinceClock = 0;
          if (CurrentRunTimeMicros() - start >= budgetMicros) return found ? 0 : -1;
        }
        const Point& c = candidates[k]->GetPosition();
        const Point m((a.X() + b.X() + c.X()) / 3.0f, (a.Y() + b.Y() + c.Y()) / 3.0f);
        // The score adds the squared distances of the corners and of their centroid. For u (0,0)
        // and corners (-1,-1), (1,-1), (0,2) that is 2 + 2 + 4 + 0 = 8.
        const float score = dab + SquaredDistance(c, u) + SquaredDistance(m, u);
        // The cheap score test runs first and spares most geometry tests once a good triple is
        // known. On equal scores the earlier triple stays.
        if (score >= best || !PointInTriangle(u, a, b, c)) continue;
        const Point triangle[3] = {a, b, c};
        const bool overlaps = std::any_of(existing.begin(), existing.end(), [&triangle](const auto& corners) {
          const Point other[3] = {corners[0], corners[1], corners[2]};
          return TrianglesOverlap(triangle, other);
        });
        if (overlaps) continue;
        best = score;
        found = true;
        item.SetNodeID(0, candidates[i]->GetId());
        item.SetNodeID(1, candidates[j]->GetId());
        item.SetNodeID(2, candidates[k]->GetId());
      }
    }
  }
  return found ? 0 : -1;
}

}  // namespace msgkit
