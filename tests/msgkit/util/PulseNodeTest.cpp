// PulseNodeTest.cpp — pulse trees: earliest time, due pulses, sorted children, staleness.
#include "msgkit/util/PulseNode.h"

#include "msgkit/system/TimeUtility.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

// A node that wants one fixed time and records its pulses.
class TimedNode : public PulseNode {
 public:
  // With the default NeverTime the node asks for no pulse of its own and serves only as a parent
  // for others.
  explicit TimedNode(uint64_t wantedMicros = NeverTime) : wanted_(wantedMicros) {}

  // The counter tells a fresh question from a remembered answer, and previousResult is kept so
  // tests can check what the node was told about its last time.
  uint64_t NextPulseTime(uint64_t, uint64_t previousResult) override {
    ++asked;
    lastPrevious = previousResult;
    return wanted_;
  }
  // `pulses` records one node's calls, while `log` may be shared by several nodes to show the
  // order among them. The node does not own the log, which must outlive its pulses.
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override {
    pulses.push_back({nowMicros, scheduledMicros});
    if (log != nullptr) log->push_back(this);
  }
  // Changing wanted_ alone would go unnoticed, because a node that is not stale is not asked
  // again.
  void Want(uint64_t wantedMicros) {
    wanted_ = wantedMicros;
    MarkPulseTimeStale();
  }

  struct Pulse {
    uint64_t now, scheduled;
  };
  std::vector<Pulse> pulses;
  int asked = 0;
  uint64_t lastPrevious = 0;
  std::vector<const PulseNode*>* log = nullptr;

 private:
  uint64_t wanted_;
};

// The result starts at NeverTime, which is what comes back when no node in the tree wants a pulse.
uint64_t Recompute(PulseNode& root, uint64_t now = 0) {
  uint64_t earliest = NeverTime;
  (void)root.RecomputePulseTimes(now, &earliest);
  return earliest;
}

TEST(PulseNodeTest, LoneNodePulsesOnceItsTimeHasCome) {
  TimedNode node(1'000'000);
  uint64_t earliest = NeverTime;
  EXPECT_EQ(node.RecomputePulseTimes(0, &earliest), 1'000'000u);
  EXPECT_EQ(earliest, 1'000'000u);
  // A node that was never asked before is given NeverTime as its previous result.
  EXPECT_EQ(node.lastPrevious, NeverTime);

  node.RunDuePulses(999'999);
  EXPECT_TRUE(node.pulses.empty());
  node.RunDuePulses(1'000'000);
  ASSERT_EQ(node.pulses.size(), 1u);
  EXPECT_EQ(node.pulses[0].scheduled, 1'000'000u);

  // The pulse made its time invalid: the next pass asks again, passing the old answer.
  (void)Recompute(node, 1'000'000);
  EXPECT_EQ(node.asked, 2);
  EXPECT_EQ(node.lastPrevious, 1'000'000u);
}

TEST(PulseNodeTest, EarliestComesFromTheWholeTree) {
  TimedNode root;
  TimedNode child(500), grandchild(200);
  ASSERT_EQ(root.AdoptChild(&child), 0);
  ASSERT_EQ(child.AdoptChild(&grandchild), 0);
  // The grandchild's 200 comes before its parent's 500, so it has to pass up through two levels.
  EXPECT_EQ(Recompute(root), 200u);

  root.RunDuePulses(200);
  EXPECT_EQ(grandchild.pulses.size(), 1u);
  EXPECT_TRUE(child.pulses.empty());
}

TEST(PulseNodeTest, UnchangedNodesAreNotAskedAgain) {
  TimedNode root;
  TimedNode a(100), b(200);
  ASSERT_EQ(root.AdoptChild(&a), 0);
  ASSERT_EQ(root.AdoptChild(&b), 0);
  (void)Recompute(root);
  (void)Recompute(root);
  // The second pass finds nothing stale and reuses the first answers, so each count stays at 1.
  EXPECT_EQ(a.asked, 1);
  EXPECT_EQ(b.asked, 1);
}

// A grandchild that changes its mind must reach the root, though its parent did not change.
TEST(PulseNodeTest, StaleGrandchildIsSeenFromTheRoot) {
  TimedNode root;
  TimedNode session;
  TimedNode gateway(NeverTime);
  ASSERT_EQ(root.AdoptChild(&session), 0);
  ASSERT_EQ(session.AdoptChild(&gateway), 0);
  EXPECT_EQ(Recompute(root), NeverTime);

  // Only the gateway is marked here. The session between it and the root keeps its own answer, yet
  // the next pass from the root must still get down to the gateway.
  gateway.Want(300);
  EXPECT_EQ(Recompute(root), 300u);
  root.RunDuePulses(300);
  EXPECT_EQ(gateway.pulses.size(), 1u);
}

TEST(PulseNodeTest, EqualTimesOrderNewcomerBeforeExceptAtTheEnd) {
  std::vector<const PulseNode*> order;
  TimedNode root;
  TimedNode n10(10), n20(20), n30(30), late20(20), late30(30);
  for (TimedNode* n : {&n10, &n20, &n30, &late20, &late30}) n->log = &order;
  for (TimedNode* n : {&n10, &n20, &n30}) ASSERT_EQ(root.AdoptChild(n), 0);
  (void)Recompute(root);
  // late20 ties with n20 and goes in before it. late30 ties with n30, the last child, and goes in
  // behind it.
  ASSERT_EQ(root.AdoptChild(&late20), 0);
  ASSERT_EQ(root.AdoptChild(&late30), 0);
  (void)Recompute(root);

  root.RunDuePulses(30);
  const std::vector<const PulseNode*> expected = {&n10, &late20, &n20, &n30, &late30};
  EXPECT_EQ(order, expected);
}

TEST(PulseNodeTest, ChildThatWantsNothingStopsCountingForItsParent) {
  TimedNode root;
  TimedNode child(50);
  ASSERT_EQ(root.AdoptChild(&child), 0);
  EXPECT_EQ(Recompute(root), 50u);
  child.Want(NeverTime);
  EXPECT_EQ(Recompute(root), NeverTime);
  // Far later than the withdrawn time of 50, so a leftover schedule entry would fire here.
  root.RunDuePulses(1'000'000);
  EXPECT_TRUE(child.pulses.empty());
}

TEST(PulseNodeTest, AdoptionTakesTheChildFromItsOldParent) {
  TimedNode oldParent, newParent;
  TimedNode child(40);
  ASSERT_EQ(oldParent.AdoptChild(&child), 0);
  EXPECT_EQ(Recompute(oldParent), 40u);
  // No RemoveChild call comes first: adopting detaches the child from oldParent, which then has no
  // time left and refuses to remove it.
  ASSERT_EQ(newParent.AdoptChild(&child), 0);
  EXPECT_EQ(child.Parent(), &newParent);
  EXPECT_EQ(Recompute(oldParent), NeverTime);
  EXPECT_EQ(Recompute(newParent), 40u);
  EXPECT_EQ(oldParent.RemoveChild(&child), -1);
}

TEST(PulseNodeTest, DestroyedParentLeavesChildrenOrphanedAndStale) {
  // Declared outside the block so that the child outlives its parent.
  TimedNode child(70);
  {
    TimedNode parent;
    ASSERT_EQ(parent.AdoptChild(&child), 0);
    (void)Recompute(parent);
    EXPECT_EQ(child.asked, 1);
  }
  EXPECT_EQ(child.Parent(), nullptr);
  (void)Recompute(child);
  EXPECT_EQ(child.asked, 2);  // its own time was invalidated
}

TEST(PulseNodeTest, TimeSliceExpiresOnlyWhenSlicing) {
  TimedNode node;
  node.SetCycleStartTime(CurrentRunTimeMicros());
  EXPECT_FALSE(node.TimeSliceExpired());
  // A slice of zero is used up at once, while NeverTime below switches slicing off again.
  node.SetMaxTimeSlice(0);
  EXPECT_TRUE(node.TimeSliceExpired());
  node.SetMaxTimeSlice(NeverTime);
  EXPECT_FALSE(node.TimeSliceExpired());
}

}  // namespace
}  // namespace msgkit
