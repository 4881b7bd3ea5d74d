// TargetDSPSetTest.cpp — target device sets: membership, the sole member, names for logs.
#include "support/TargetDSPSet.h"

#include "support/SysexTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using msgkit::TargetDSPSet;
using msgkit::sysextest::SetOf;

// Ids count from 0 and the text from 1, so id 9 reads "DSP #10". Ids from 64 up are numbered
// afresh, and 56 and 120 have names of their own. The plural goes by the members in the set, not
// by those named: {5, 60, 125} reads "DSPs #6".
TEST(TargetDSPSetTest, DescribesMembersForLogs) {
  const struct {
    const char* name;
    TargetDSPSet set;
    const char* expected;
  } kRows[] = {
      {"Empty", TargetDSPSet(), "(No Targets)"},
      {"CardsAndSimulator", SetOf({0, 1, 2, 56}), "DSPs #1-3,zarudoduvo"},
      {"SimulatorAlone", SetOf({56}), "zarudoduvo"},
      {"TwoPlaybackUnits", SetOf({64, 65}), "Tapxs #1-2"},
      {"CardAndEmulatedUnit", SetOf({3, 120}), "DSPs #4, tapxemu"},
      {"OneCard", SetOf({9}), "DSP #10"},
      {"RangeEndingAtSimulator", SetOf({54, 55, 56}), "DSPs #55-zarudoduvo"},
      {"IdsOutsideBothFamiliesUnnamed", SetOf({5, 60, 125}), "DSPs #6"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(row.set.ToString().Cstr(), row.expected);
  }
}

// A lone id gets a name even where the set's text would leave it out: 63 and 127 are named here,
// while ToString skips 60 and 125.
TEST(TargetDSPSetTest, NamesDevices) {
  const struct {
    uint8_t id;
    const char* expected;
  } kRows[] = {
      {0, "DSP #1"},  {56, "zarudoduvo"}, {63, "DSP #64"},  {64, "Tapx #1"},
      {120, "tapxemu"}, {127, "Tapx #64"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.id);
    EXPECT_STREQ(msgkit::GetTargetDeviceName(row.id).Cstr(), row.expected);
  }
}

TEST(TargetDSPSetTest, CountsEachMemberOnce) {
  TargetDSPSet set;
  set.SetDSP(70, true);
  set.SetDSP(70, true);
  EXPECT_EQ(set.GetCount(), 1);
  EXPECT_EQ(set.GetSoleMember(), 70);
  // A bitmap byte holds seven members, not eight: 70 = 10 * 7 + 0, so the member is bit 0 of byte
  // 10.
  EXPECT_EQ(set.GetBitmapByte(10), 0x01);
  set.SetDSP(4, false);  // not a member: nothing changes
  EXPECT_EQ(set.GetCount(), 1);
  set.SetDSP(70, false);
  EXPECT_EQ(set.GetCount(), 0);
  EXPECT_EQ(set.GetBitmapByte(10), 0x00);
}

TEST(TargetDSPSetTest, SoleMemberFollowsRemovals) {
  // 132 = 18 * 7 + 6 is the highest id that 19 bytes of seven bits can hold.
  TargetDSPSet set = SetOf({3, 9, 132});
  set.SetDSP(3, false);
  EXPECT_EQ(set.GetCount(), 2);
  set.SetDSP(9, false);
  EXPECT_EQ(set.GetCount(), 1);
  EXPECT_EQ(set.GetSoleMember(), 132);
}

// Ids past the 19-byte bitmap cannot be addressed; they must not spill into memory
// after it or count as members.
TEST(TargetDSPSetTest, IgnoresIdsPastBitmap) {
  // 133 = 19 * 7 would be the first bit of byte 19, one past the end. Reading that byte gives 0.
  TargetDSPSet set;
  set.SetDSP(133, true);
  set.SetDSP(255, true);
  EXPECT_EQ(set.GetCount(), 0);
  EXPECT_FALSE(set.IsMember(255));
  EXPECT_EQ(set.GetBitmapByte(19), 0);
}

TEST(TargetDSPSetTest, ClearEmptiesTheSet) {
  TargetDSPSet set = SetOf({1, 100});
  set.Clear();
  EXPECT_EQ(set.GetCount(), 0);
  EXPECT_EQ(set, TargetDSPSet());
  EXPECT_FALSE(set.IsMember(100));
}

}  // namespace
