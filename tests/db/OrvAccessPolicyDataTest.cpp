// OrvAccessPolicyDataTest.cpp — grant and deny bits, address rules and their archive.
#include "db/OrvAccessPolicyData.h"

#include "DBObjectTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::ObjectIds;
using dbtest::RestoreFromBytes;

// Python helper: the flattened form of an indexed block set given as lists of ranges.
constexpr const char* kBlockPrelude = R"PY(
def block(components):
    out = u32(len(components))
    for ranges in components:
        out += u32(4 * len(ranges)) + b''.join(struct.pack('<hh', a, b) for a, b in ranges)
    return out
)PY";

// Default data has zero grant bits, zero deny bits and no rules, and none of these is written as a
// field, not even as a zero. Loading has to match this: a missing bits field reads back as 0, as
// the deny bits do in RestoresRulesOnlyFromWellNamedSetFields.
TEST(OrvAccessPolicyDataTest, EmptyDataArchivesNothing) {
  EXPECT_EQ(ArchiveBytes(OrvAccessPolicyData()), PythonBytes("sys.stdout.write(msg('dbo{', []).hex())\n"));
}

// Pins the archive byte for byte against one built in Python, so field names, type codes, field
// order and number layout can't drift without failing here. The rule fields are expected in the
// order their ids were first added, 22 before 0, not sorted by id.
TEST(OrvAccessPolicyDataTest, GoldenArchiveWithBitsAndRules) {
  OrvAccessPolicyData data;
  data.SetGrant(36, true);
  data.SetDeny(0, true);
  data.SetDeny(63, true);
  // Two calls with the same id append to one list. The archive therefore holds a single apd_r22
  // field with two items, not two fields.
  ASSERT_EQ(data.AddRuleSet(22, ObjectIds(1, 3)), 0);
  ASSERT_EQ(data.AddRuleSet(22, ObjectIds(9, 9)), 0);
  ASSERT_EQ(data.AddRuleSet(0, IndexedBlockAddressSet(ControlPointAddress(component::kInput, 4, component::kLevel))), 0);
  const Bytes expected = PythonBytes(std::string(kBlockPrelude) + R"PY(
sys.stdout.write(msg('dbo{', [rec('apd_gb', 'LLNG', struct.pack('<Q', 1 << 36)),
    rec('apd_db', 'LLNG', struct.pack('<Q', (1 << 63) | 1)),
    rec('apd_r22', 'csi5', raw([block([[(1, 3)]]), block([[(9, 9)]])])),
    rec('apd_r0', 'csi5', raw([block([[(-114, -114)], [(4, 4)], [(-94, -94)]])]))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(data), expected);
  // The bits print as unsigned decimals: bit 36 is 2^36 = 68719476736, and bits 63 and 0 give 2^63
  // + 1 = 9223372036854775809, which a signed format would show as negative. The rules are not
  // part of this text.
  EXPECT_STREQ(data.ToString().Cstr(),
               "OrvAccessPolicyData: name=[] grantBits=68719476736 denyBits=9223372036854775809");
}

// A rule field counts only if its name is exactly apd_r plus decimal digits that fit in 32 bits,
// and its type is csi5. The refused names cover a prefix that isn't at the start, no digits,
// trailing letters, a sign, a space and overflow.
TEST(OrvAccessPolicyDataTest, RestoresRulesOnlyFromWellNamedSetFields) {
  const Bytes bytes = PythonBytes(std::string(kBlockPrelude) + R"PY(
one = raw([block([[(5, 6)]])])
sys.stdout.write(msg('dbo{', [rec('apd_gb', 'LLNG', struct.pack('<q', 4)),
    rec('apd_r22', 'csi5', raw([block([[(1, 3)]]), block([[(9, 9)]])])),
    rec('xapd_r1', 'csi5', one), rec('apd_r3', 'LONG', struct.pack('<i', 1)),
    rec('apd_r', 'csi5', one), rec('apd_r2x', 'csi5', one), rec('apd_r-1', 'csi5', one),
    rec('apd_r 4', 'csi5', one), rec('apd_r99999999999', 'csi5', one), rec('apd_r4294967296', 'csi5', one),
    rec('apd_r4294967295', 'csi5', one), rec('apd_r007', 'csi5', one)]).hex())
)PY");
  OrvAccessPolicyData data;
  ASSERT_EQ(data.AddRuleSet(30, ObjectIds(0, 0)), 0);  // replaced by the restore
  ASSERT_EQ(RestoreFromBytes(bytes, data), 0);
  EXPECT_EQ(data.GetGrantBits(), 4u);
  EXPECT_EQ(data.GetDenyBits(), 0u);
  const OrvAccessPolicyData::RuleTable& rules = data.GetRules();
  // The three ids are 22, 4294967295 and 7. The count also proves that id 30 from before the
  // restore is gone, and that 4294967296, which is 2^32, was dropped and not wrapped round to id
  // 0.
  ASSERT_EQ(rules.GetNumItems(), 3u);
  const OrvAccessPolicyData::RuleList* r22 = rules.GetValuePointer(22);
  ASSERT_NE(r22, nullptr);
  ASSERT_EQ(r22->GetNumItems(), 2u);
  EXPECT_TRUE((*r22)[0] == ObjectIds(1, 3));
  EXPECT_TRUE((*r22)[1] == ObjectIds(9, 9));
  EXPECT_NE(rules.GetValuePointer(4294967295u), nullptr);
  // Leading zeros are accepted, so apd_r007 is id 7.
  EXPECT_NE(rules.GetValuePointer(7), nullptr);
  // The name apd_r3 is well formed; it is the LONG type that rules the field out.
  EXPECT_EQ(rules.GetValuePointer(3), nullptr);
}

// A value that is not an address set must not widen a grant: it grants nothing, denies
// everything, and keeps its bytes through a save.
TEST(OrvAccessPolicyDataTest, UndecodableRuleValueGrantsNothingAndIsSavedAsItCame) {
  // In the layout block() writes, the first 32-bit number counts the components. The first item
  // here announces nine and then ends, so it can't be decoded; the second is a good set holding
  // only object 2.
  const std::string undecodable = std::string(kBlockPrelude) + R"PY(
r22 = rec('apd_r22', 'csi5', raw([b'\x09\x00\x00\x00', block([[(2, 2)]])]))
)PY";
  const Bytes grantBytes = PythonBytes(undecodable + R"PY(
sys.stdout.write(msg('dbo{', [rec('apd_gb', 'LLNG', struct.pack('<Q', 1 << 22)), r22]).hex())
)PY");
  // The capture must exist before the restore, because the error it waits for is logged while the
  // rules are being read.
  msgkit_test::LogCapture log(kLogError);
  OrvAccessPolicyData data;
  ASSERT_EQ(RestoreFromBytes(grantBytes, data), 0);
  const OrvAccessPolicyData::RuleList* r22 = data.GetRules().GetValuePointer(22);
  ASSERT_NE(r22, nullptr);
  // The bad item keeps its place in the list, so the index passed to IsUndecodable is the item's
  // position in the saved field and the good set stays at index 1.
  ASSERT_EQ(r22->GetNumItems(), 2u);
  EXPECT_TRUE(data.IsUndecodable(22, 0));
  EXPECT_FALSE(data.IsUndecodable(22, 1));
  EXPECT_TRUE((*r22)[1] == ObjectIds(2, 2));
  EXPECT_FALSE(log.lines.empty());

  const ControlPointAddress inside(2), outside(5);
  // Object 2 is still granted through the readable set beside the bad one, so one bad item doesn't
  // void the whole list.
  EXPECT_EQ(data.DecideAction(22, &inside), PolicyDecision::kPermitted);
  EXPECT_EQ(data.DecideAction(22, &outside), PolicyDecision::kUndecided);  // was granted by the empty set
  EXPECT_EQ(ArchiveBytes(data), grantBytes);

  // The undecodable mark has no field of its own. It comes back because the saved bytes fail to
  // decode again on the next load.
  OrvAccessPolicyData reloaded;
  ASSERT_EQ(RestoreFromBytes(ArchiveBytes(data), reloaded), 0);
  EXPECT_TRUE(reloaded.IsUndecodable(22, 0));
  EXPECT_EQ(reloaded.DecideAction(22, &outside), PolicyDecision::kUndecided);

  // The same rules under a deny bit go the other way: object 5 is in neither set and is still
  // refused. With readable rules alone an address outside them stays undecided, as the row
  // DenyOutsideRule shows.
  OrvAccessPolicyData denial;
  ASSERT_EQ(RestoreFromBytes(PythonBytes(undecodable + R"PY(
sys.stdout.write(msg('dbo{', [rec('apd_db', 'LLNG', struct.pack('<Q', 1 << 22)), r22]).hex())
)PY"), denial), 0);
  EXPECT_EQ(denial.DecideAction(22, &outside), PolicyDecision::kRefused);
  EXPECT_EQ(denial.DecideAction(22, &inside), PolicyDecision::kRefused);
}

// The sets of one id form a union with inclusive ends: 1-3 and 9 allow 1, 3 and 9 but not 0 or 4.
// Ids 23 and 0 have no list and so allow any address; a rule restricts only its own id.
TEST(OrvAccessPolicyDataTest, RuleAllowsAddress) {
  OrvAccessPolicyData data;
  EXPECT_TRUE(data.RuleAllowsAddress(22, ControlPointAddress(500)));  // no rules at all
  ASSERT_EQ(data.AddRuleSet(22, ObjectIds(1, 3)), 0);
  ASSERT_EQ(data.AddRuleSet(22, ObjectIds(9, 9)), 0);
  const struct {
    uint32_t id;
    int16_t objectId;
    bool allowed;
  } rows[] = {{22, 1, true}, {22, 3, true}, {22, 9, true}, {22, 0, false}, {22, 4, false},
              {23, 0, true}, {23, 500, true}, {0, 7, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "id " << row.id << " object " << row.objectId);
    EXPECT_EQ(data.RuleAllowsAddress(row.id, ControlPointAddress(row.objectId)), row.allowed);
  }
}

// Components are matched by position. The empty range set in the middle accepts index 17, while
// kOutput fails on the first component although the other two match.
TEST(OrvAccessPolicyDataTest, WildcardComponentOfARuleMatchesEveryIndex) {
  OrvAccessPolicyData data;
  IndexedBlockAddressSet inputLevels;
  ASSERT_EQ(inputLevels.GetComponents().AppendItem(IndexRangeSet(component::kInput)), 0);
  ASSERT_EQ(inputLevels.GetComponents().AppendItem(IndexRangeSet()), 0);  // any input
  ASSERT_EQ(inputLevels.GetComponents().AppendItem(IndexRangeSet(component::kLevel)), 0);
  ASSERT_EQ(data.AddRuleSet(0, inputLevels), 0);
  EXPECT_TRUE(data.RuleAllowsAddress(0, ControlPointAddress(component::kInput, 17, component::kLevel)));
  EXPECT_FALSE(data.RuleAllowsAddress(0, ControlPointAddress(component::kOutput, 17, component::kLevel)));
}

// The grant is tried first, then the denial, and both consult the same rule list, here objects
// 1-3. Without an address the two differ: a grant with rules still permits, but a denial with
// rules stays undecided. In GrantOutsideRuleFallsToDeny object 5 misses the list for both bits, so
// neither applies.
TEST(OrvAccessPolicyDataTest, DecidesGrantBeforeDenial) {
  const ControlPointAddress inside(2), outside(5);
  struct Row {
    const char* name;
    bool grant, deny, rule;
    const ControlPointAddress* address;
    PolicyDecision expected;
  };
  const Row rows[] = {
      {"NothingSet", false, false, false, nullptr, PolicyDecision::kUndecided},
      {"GrantNoAddress", true, false, true, nullptr, PolicyDecision::kPermitted},
      {"GrantInsideRule", true, true, true, &inside, PolicyDecision::kPermitted},
      {"GrantOutsideRuleFallsToDeny", true, true, true, &outside, PolicyDecision::kUndecided},
      {"GrantWithoutRuleAnyAddress", true, false, false, &outside, PolicyDecision::kPermitted},
      {"DenyNoAddressNoRule", false, true, false, nullptr, PolicyDecision::kRefused},
      {"DenyNoAddressWithRule", false, true, true, nullptr, PolicyDecision::kUndecided},
      {"DenyInsideRule", false, true, true, &inside, PolicyDecision::kRefused},
      {"DenyOutsideRule", false, true, true, &outside, PolicyDecision::kUndecided},
      {"DenyWithoutRuleAnyAddress", false, true, false, &outside, PolicyDecision::kRefused},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from fresh data, since AddRuleSet only appends and rules from an earlier row
    // would otherwise carry over.
    OrvAccessPolicyData data;
    data.SetGrant(25, row.grant);
    data.SetDeny(25, row.deny);
    if (row.rule) {
      ASSERT_EQ(data.AddRuleSet(25, ObjectIds(1, 3)), 0);
    }
    EXPECT_EQ(data.DecideAction(25, row.address), row.expected);
  }
}

// Rule lists compare in order, so 1-3 then 9 differs from 9 then 1-3 although both allow the same
// objects. The copy then differs from its source by a single grant bit.
TEST(OrvAccessPolicyDataTest, EqualityComparesBitsAndRuleLists) {
  OrvAccessPolicyData a, b;
  ASSERT_EQ(a.AddRuleSet(22, ObjectIds(1, 3)), 0);
  ASSERT_EQ(a.AddRuleSet(22, ObjectIds(9, 9)), 0);
  ASSERT_EQ(b.AddRuleSet(22, ObjectIds(9, 9)), 0);
  ASSERT_EQ(b.AddRuleSet(22, ObjectIds(1, 3)), 0);
  EXPECT_FALSE(a == b);  // same sets, other order
  OrvAccessPolicyData c(a);
  EXPECT_TRUE(a == c);
  c.SetGrant(1, true);
  EXPECT_FALSE(a == c);
}

// The random policies reach shapes the fixed cases don't: an id drawn twice, which lengthens its
// list, sets with no components, components with no ranges, and ranges whose ends are drawn
// separately and may be reversed. All of them must come back unchanged.
TEST(OrvAccessPolicyDataTest, RoundTripsRandomPolicies) {
  dbtest::RandomFields random(1001);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvAccessPolicyData in;
    random.FillCommon(in);
    in.SetGrantBits(random.Bool() ? 0 : random.Uint64());
    in.SetDenyBits(random.Bool() ? 0 : random.Uint64());
    const int32_t ruleCount = random.Int(0, 4);
    for (int32_t r = 0; r < ruleCount; ++r) {
      const uint32_t id = uint32_t(random.Int(0, 40));
      const int32_t sets = random.Int(1, 3);
      for (int32_t s = 0; s < sets; ++s) {
        IndexedBlockAddressSet set;
        const int32_t components = random.Int(0, 3);
        for (int32_t c = 0; c < components; ++c) {
          IndexRangeSet ranges;
          const int32_t n = random.Int(0, 2);
          for (int32_t k = 0; k < n; ++k) {
            ASSERT_EQ(ranges.AppendRange(IndexRange(int16_t(random.Int(-128, 200)), int16_t(random.Int(-128, 200)))), 0);
          }
          ASSERT_EQ(set.GetComponents().AppendItem(ranges), 0);
        }
        ASSERT_EQ(in.AddRuleSet(id, set), 0);
      }
    }
    OrvAccessPolicyData out;
    dbtest::RoundTrip(in, out);
    // The message shows the name and the two bit fields only, so if it looks right the difference
    // lies in the rules or in another field.
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

}  // namespace
}  // namespace msgkit
