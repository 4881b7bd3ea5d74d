// PulseNode.h — timed call-backs arranged in trees that cache their earliest wanted time.
#pragma once

#include <cstdint>

namespace msgkit {

/// A node that can ask the server loop for a timed call-back (`OnPulse`). Nodes form
/// trees; each node caches its own wanted time and the earliest time of its subtree and
/// keeps its children sorted by that time, so finding the next wake-up visits only the
/// nodes marked stale. Not reference-counted; a parent does not own its children.
/// Loop thread only; nothing here allocates or fails except removing a non-child (-1).
class PulseNode {
 public:
  /// Which of its parent's lists holds a node.
  enum class ListId : int32_t { kNone = -1, kScheduled = 0, kNever = 1, kStale = 2 };

  PulseNode() = default;
  PulseNode(const PulseNode&) = delete;
  PulseNode& operator=(const PulseNode&) = delete;
  /// Leaves the parent and orphans the children (their own time becomes invalid).
  virtual ~PulseNode();

  /// The run time (µs) at which this node next wants `OnPulse`, or `NeverTime`.
  /// `previousResult` is the time this returned last (`NeverTime` the first time).
  virtual uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros);
  /// Called once the wanted time has come; `scheduledMicros` is the time it asked for.
  virtual void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros);

  /// Makes `child` a child of this node (taking it from its old parent first). 0.
  [[nodiscard]] int32_t AdoptChild(PulseNode* child);
  /// -1 when `child` is not a child of this node; otherwise detaches it. 0.
  [[nodiscard]] int32_t RemoveChild(PulseNode* child);
  void RemoveAllChildren();

  /// Asks for `NextPulseTime` again at the next pass; with `clearPrevious`, the next call
  /// receives `NeverTime` as its previous result.
  void MarkPulseTimeStale(bool clearPrevious = false);

  /// Recomputes stale times of this subtree; lowers `*earliestMicros` to the subtree time
  /// and returns it.
  uint64_t RecomputePulseTimes(uint64_t nowMicros, uint64_t* earliestMicros);
  /// Calls `OnPulse` on every node of this subtree whose time has come.
  void RunDuePulses(uint64_t nowMicros);

  /// True while time slicing is on and the current slice (from the cycle start) is spent.
  [[nodiscard]] bool TimeSliceExpired() const;

  PulseNode* Parent() const { return parent_; }
  /// The child whose subtree time is earliest among the scheduled ones (null for none);
  /// lets an owner serve only the children that are due.
  PulseNode* EarliestScheduledChild() const { return lists_[static_cast<int32_t>(ListId::kScheduled)].first; }
  uint64_t SubtreePulseTime() const { return subtreeTimeMicros_; }
  uint64_t CycleStartTime() const { return cycleStartMicros_; }
  void SetCycleStartTime(uint64_t runTimeMicros) { cycleStartMicros_ = runTimeMicros; }
  uint64_t MaxTimeSlice() const { return maxTimeSliceMicros_; }
  bool IsTimeSliced() const { return timeSliced_; }
  /// Turns time slicing on with the given slice length, or off with `NeverTime`.
  void SetMaxTimeSlice(uint64_t sliceMicros);

 private:
  struct ChildList {
    PulseNode* first = nullptr;
    PulseNode* last = nullptr;
  };

  void RescheduleChild(PulseNode* child, ListId list);
  void UnlinkChild(PulseNode* child);
  ChildList& ListFor(ListId id) { return lists_[static_cast<int32_t>(id)]; }

  PulseNode* parent_ = nullptr;
  uint64_t subtreeTimeMicros_ = ~uint64_t{0};
  uint64_t ownTimeMicros_ = ~uint64_t{0};
  uint64_t cycleStartMicros_ = 0;
  bool ownTimeValid_ = false;
  ListId inList_ = ListId::kNone;
  PulseNode* prevSibling_ = nullptr;
  PulseNode* nextSibling_ = nullptr;
  ChildList lists_[3];
  uint64_t maxTimeSliceMicros_ = ~uint64_t{0};
  bool timeSliced_ = false;
};

}  // namespace msgkit
