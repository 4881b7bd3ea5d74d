// OrvTrajectoryTest.cpp — trajectories, trajectory nodes and trisets: archives, defaults, equality, texts.
#include "db/OrvTrajectory.h"

#include "DBObjectTestSupport.h"
#include "db/OrvTrajectoryNode.h"
#include "db/OrvTriset.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::RestoreFromBytes;

TEST(OrvTrajectoryTest, ArchivesCommonFieldsAndDatesAndRefusesOtherKinds) {
  OrvTrajectory trajectory;
  trajectory.SetName("Fly");
  trajectory.SetComment("over");
  // Creation and modification data that was never set is still written: one 'o_cdate' field
  // carries two 64-bit zeros.
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dboj', [rec('o_name', 'CSTR', cstr([b'Fly'])), rec('o_cmt', 'CSTR', cstr([b'over'])),
    rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(trajectory), expected);
  EXPECT_STREQ(trajectory.ToString().Cstr(), "OrvTrajectory: name=[Fly] comment=[over]");
  // A node archives under 'dbok' and a trajectory under 'dboj', so the trajectory turns the
  // message down with -1. The name check that follows shows that a refused restore leaves the old
  // content in place.
  EXPECT_EQ(RestoreFromBytes(ArchiveBytes(OrvTrajectoryNode()), trajectory), -1);
  EXPECT_STREQ(trajectory.GetName().Cstr(), "Fly");
}

TEST(OrvTrajectoryTest, RoundTripsRandomTrajectories) {
  dbtest::RandomFields random(1711);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvTrajectory in;
    random.FillCommon(in);
    OrvTrajectory out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

TEST(OrvTrajectoryNodeTest, DefaultNodeArchivesPositionAndFourZeros) {
  // Position and numbers are written even when they are all zero, while the empty name leaves no
  // field. Unlike a trajectory, a node writes no 'o_cdate'.
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbok', [rec('p', 'BPNT', struct.pack('<ff', 0, 0)), rec('d', 'FLOT', struct.pack('<ffff', 0, 0, 0, 0))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(OrvTrajectoryNode()), expected);
}

TEST(OrvTrajectoryNodeTest, ArchivesNumbersInOrderDurationPanDivergenceLevel) {
  OrvTrajectoryNode node;
  // The values all differ, so two swapped numbers would change the bytes, and each has an exact
  // float representation, which lets Python pack identical bits.
  node.SetPosition(Point(-1.5f, 4.0f));
  node.SetDuration(250.0f);
  node.SetPan(0.25f);
  node.SetDivergence(0.75f);
  node.SetLevel(-12.0f);
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbok', [rec('p', 'BPNT', struct.pack('<ff', -1.5, 4.0)),
    rec('d', 'FLOT', struct.pack('<ffff', 250.0, 0.25, 0.75, -12.0))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(node), expected);
}

TEST(OrvTrajectoryNodeTest, ShortNumberFieldLeavesTheRestZero) {
  OrvTrajectoryNode node;
  // Divergence, level and position get stale values first. The archive has only two of the four
  // numbers and no 'p', so the restore has to put zeros over all three rather than keep them.
  node.SetDivergence(5.0f);
  node.SetLevel(6.0f);
  node.SetPosition(Point(1, 1));
  const Bytes bytes = PythonBytes(R"PY(
sys.stdout.write(msg('dbok', [rec('d', 'FLOT', struct.pack('<ff', 100.0, -0.5))]).hex())
)PY");
  ASSERT_EQ(RestoreFromBytes(bytes, node), 0);
  EXPECT_EQ(node.GetDuration(), 100.0f);
  EXPECT_EQ(node.GetPan(), -0.5f);
  EXPECT_EQ(node.GetDivergence(), 0.0f);
  EXPECT_EQ(node.GetLevel(), 0.0f);
  EXPECT_TRUE(node.GetPosition() == Point(0, 0));
}

// Nodes are more lenient than trajectories: the message says 'dboj', yet the restore succeeds and
// reads 'p'. The common fields are passed over, so the name stays "keep" although the message
// carries 'o_name' with "x".
TEST(OrvTrajectoryNodeTest, AnotherKindsMessageStillGivesNodeFields) {
  OrvTrajectoryNode node;
  node.SetName("keep");
  const Bytes bytes = PythonBytes(R"PY(
sys.stdout.write(msg('dboj', [rec('o_name', 'CSTR', cstr([b'x'])), rec('p', 'BPNT', struct.pack('<ff', 2, 3))]).hex())
)PY");
  ASSERT_EQ(RestoreFromBytes(bytes, node), 0);
  EXPECT_STREQ(node.GetName().Cstr(), "keep");
  EXPECT_TRUE(node.GetPosition() == Point(2, 3));
}

TEST(OrvTrajectoryNodeTest, EqualityComparesPositionAndEveryNumber) {
  const OrvTrajectoryNode base;
  // Each function changes a single property of a default node, so a comparison that forgot that
  // property would report equality and fail its row. The lambdas capture nothing, which is what
  // lets them convert to plain function pointers.
  void (*changes[])(OrvTrajectoryNode&) = {
      [](OrvTrajectoryNode& n) { n.SetPosition(Point(0, 0.5f)); },
      [](OrvTrajectoryNode& n) { n.SetDuration(1); },
      [](OrvTrajectoryNode& n) { n.SetPan(1); },
      [](OrvTrajectoryNode& n) { n.SetDivergence(1); },
      [](OrvTrajectoryNode& n) { n.SetLevel(1); },
      [](OrvTrajectoryNode& n) { n.SetName("n"); },
  };
  for (auto change : changes) {
    OrvTrajectoryNode other;
    change(other);
    EXPECT_FALSE(base == other) << other.ToString().Cstr();
  }
  // The creation time is the exception: it takes no part in equality.
  OrvTrajectoryNode dated;
  dated.SetCreationTime(5);
  EXPECT_TRUE(base == dated);
  // The cast makes this a comparison against the base type, where the other object may be of
  // another class. A triset must then be unequal to a node, even though both are in their default
  // state.
  EXPECT_FALSE(base == static_cast<const OrvDBObject&>(OrvTriset()));
}

TEST(OrvTrajectoryNodeTest, DebugText) {
  OrvTrajectoryNode node;
  node.SetName("T1");
  node.SetPosition(Point(1, -2));
  node.SetDuration(500);
  node.SetPan(0.5f);
  node.SetDivergence(0.25f);
  node.SetLevel(-3);
  EXPECT_STREQ(node.ToString().Cstr(),
               "OrvTrajectoryNode: name=[T1] pos=[1.000000,-2.000000] duration=[500.000000] pan=[0.500000] "
               "div=[0.250000] level=[-3.000000dB]");
}

TEST(OrvTrajectoryNodeTest, RoundTripsRandomNodes) {
  dbtest::RandomFields random(1712);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvTrajectoryNode in;
    random.FillCommon(in);
    in.SetPosition(Point(random.Float(), random.Float()));
    in.SetDuration(random.Float());
    in.SetPan(random.Float());
    in.SetDivergence(random.Float());
    in.SetLevel(random.Float());
    OrvTrajectoryNode out;
    // The target starts with a level other than the default, so a restore that skipped the field
    // would leave 1 behind.
    out.SetLevel(1.0f);
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

TEST(OrvTrisetTest, DefaultTrisetArchivesThreeUnsetCorners) {
  // -1 marks a corner without a node, and all three corners are written even when none is set.
  const Bytes expected = PythonBytes("sys.stdout.write(msg('dboi', [rec('ts_n', 'LONG', struct.pack('<iii', -1, -1, -1))]).hex())\n");
  EXPECT_EQ(ArchiveBytes(OrvTriset()), expected);
  EXPECT_EQ(ArchiveBytes(OrvTriset(4, 9, 2)),
            PythonBytes("sys.stdout.write(msg('dboi', [rec('ts_n', 'LONG', struct.pack('<iii', 4, 9, 2))]).hex())\n"));
  // The text shows the name but not the corners, so it cannot tell two trisets apart.
  EXPECT_STREQ(OrvTriset(4, 9, 2).ToString().Cstr(), "OrvTriset: name=[]");
}

TEST(OrvTrisetTest, MissingCornersRestoreUnset) {
  OrvTriset triset(1, 2, 3);
  // Without 'ts_n' the corners 1, 2, 3 fall back to -1 and do not survive the restore.
  ASSERT_EQ(RestoreFromBytes(PythonBytes("sys.stdout.write(msg('dboi', []).hex())\n"), triset), 0);
  EXPECT_TRUE(triset == OrvTriset());
  // Two things are tested at once: the message kind 'dboh' is accepted although a triset writes
  // 'dboi', and a field with one number fills corner 0 with 8 while the other two become -1.
  ASSERT_EQ(RestoreFromBytes(PythonBytes("sys.stdout.write(msg('dboh', [rec('ts_n', 'LONG', struct.pack('<i', 8))]).hex())\n"),
                             triset),
            0);
  EXPECT_EQ(triset.GetNodeID(0), 8);
  EXPECT_EQ(triset.GetNodeID(1), -1);
  EXPECT_EQ(triset.GetNodeID(2), -1);
}

TEST(OrvTrisetTest, EqualityComparesCornersInOrder) {
  EXPECT_TRUE(OrvTriset(1, 2, 3) == OrvTriset(1, 2, 3));
  // The same three ids in another order are a different triset. Equality goes corner by corner,
  // while CountSharedNodes ignores positions.
  EXPECT_FALSE(OrvTriset(1, 2, 3) == OrvTriset(3, 2, 1));
  EXPECT_FALSE(OrvTriset(1, 2, 3) == OrvTriset(1, 2, 4));
  OrvTriset named(1, 2, 3);
  named.SetName("t");
  EXPECT_FALSE(OrvTriset(1, 2, 3) == named);
}

TEST(OrvTrisetTest, CountsDistinctSharedNodes) {
  struct Row {
    const char* name;
    OrvTriset a;
    OrvTriset b;
    uint32_t shared;
  };
  // The nested braces need the three-number constructor of OrvTriset to be usable implicitly. The
  // result counts distinct ids found in both trisets, not matching corners: {1, 1, 2} against {1,
  // 5, 6} gives 1, as does {1, 2, 3} against {1, 1, 1}. An unset corner is treated like any other
  // id, so -1 on both sides adds one.
  const Row rows[] = {
      {"SameCornersReversed", {1, 2, 3}, {3, 2, 1}, 3},
      {"RepeatedIdCountsOnce", {1, 1, 2}, {1, 5, 6}, 1},
      {"SharedEdge", {1, 2, 3}, {2, 3, 4}, 2},
      {"Disjoint", {1, 2, 3}, {4, 5, 6}, 0},
      {"UnsetCornersMatchToo", {-1, -1, 5}, {-1, 7, 8}, 1},
      {"OtherHoldsIdTwice", {1, 2, 3}, {1, 1, 1}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.a.CountSharedNodes(row.b), row.shared);
  }
}

TEST(OrvTrisetTest, RoundTripsRandomTrisets) {
  dbtest::RandomFields random(1713);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvTriset in;
    random.FillCommon(in);
    // Ids span the full 32 bits, negative values included, mixed with unset corners.
    for (uint32_t c = 0; c < OrvTriset::kNumCorners; ++c) in.SetNodeID(c, random.Bool() ? -1 : int32_t(random.Uint()));
    // Corners that start as 1, 2, 3 make sure that restored -1 values come from the archive and
    // not from a fresh object.
    OrvTriset out(1, 2, 3);
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

}  // namespace
}  // namespace msgkit
