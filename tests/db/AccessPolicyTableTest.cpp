// AccessPolicyTableTest.cpp — whether a window's policies in force permit an action.
#include "db/AccessPolicyTable.h"

#include "DBObjectTestSupport.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using dbtest::ObjectIds;

constexpr int32_t kEditCues = int32_t(Privilege::kEditCues);

// A window whose access check has completed, with policies in use.
class AccessPolicyTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.SetAccessCheckCompleted(true);
    table_.SetPoliciesInUse(true);
  }
  AccessPolicyInForce& Add(bool inForce) {
    AccessPolicyInForce policy;
    policy.inForce = inForce;
    EXPECT_EQ(table_.GetPolicies().AppendItem(policy), 0);
    return table_.GetPolicies().Tail();
  }
  AccessPolicyTable table_;
};

TEST_F(AccessPolicyTableTest, StateBeforeAnyPolicy) {
  const ControlPointAddress cue(4);
  AccessPolicyTable fresh;  // access check not completed
  EXPECT_FALSE(fresh.IsActionPermitted(kEditCues, nullptr));
  EXPECT_TRUE(fresh.IsActionPermitted(37, nullptr));  // ids above 36: always
  EXPECT_FALSE(fresh.IsActionPermitted(-1, nullptr));
  fresh.SetAccessCheckCompleted(true);
  fresh.SetPoliciesInUse(false);
  ASSERT_EQ(fresh.GetPolicies().AppendItem(AccessPolicyInForce()), 0);
  AccessPolicyInForce& deny = fresh.GetPolicies().Tail();
  deny.inForce = true;
  deny.data.SetDeny(kEditCues, true);
  EXPECT_TRUE(fresh.IsActionPermitted(kEditCues, &cue));  // policies not in use
  EXPECT_TRUE(table_.IsActionPermitted(kEditCues, &cue));  // in use, but none
}

TEST_F(AccessPolicyTableTest, FirstDecidingPolicyInForceWins) {
  AccessPolicyInForce& idle = Add(false);
  idle.data.SetGrant(kEditCues, true);  // not in force: skipped
  AccessPolicyInForce& limited = Add(true);
  limited.data.SetDeny(kEditCues, true);
  ASSERT_EQ(limited.data.AddRuleSet(kEditCues, ObjectIds(10, 19)), 0);
  AccessPolicyInForce& broad = Add(true);
  broad.data.SetGrant(kEditCues, true);
  broad.data.SetDeny(int32_t(Privilege::kClearLog), true);

  const ControlPointAddress inRule(12), outsideRule(3);
  EXPECT_FALSE(table_.IsActionPermitted(kEditCues, &inRule));      // denied by the rule
  EXPECT_TRUE(table_.IsActionPermitted(kEditCues, &outsideRule));  // falls to the grant
  EXPECT_TRUE(table_.IsActionPermitted(kEditCues, nullptr));       // rule for the id: deny undecided
  EXPECT_FALSE(table_.IsActionPermitted(int32_t(Privilege::kClearLog), nullptr));
  EXPECT_TRUE(table_.IsActionPermitted(int32_t(Privilege::kSaveProject), nullptr));  // nobody decides
  table_.GetPolicies()[0].inForce = true;
  EXPECT_TRUE(table_.IsActionPermitted(kEditCues, &inRule));  // the grant ahead now decides
}

TEST(PrivilegeTest, TextsAndRuleKinds) {
  EXPECT_STREQ(GetPrivilegeText(0), "Set Control Points");
  EXPECT_STREQ(GetPrivilegeText(19), "Edit Zeb-9 AutoStart Settings");
  EXPECT_STREQ(GetPrivilegeText(36), "Recall Cues, Subcues, and Externals by double-clicking");
  EXPECT_EQ(GetPrivilegeText(37), nullptr);
  EXPECT_EQ(GetPrivilegeText(-1), nullptr);
  EXPECT_EQ(GetPrivilegeRuleKind(0), PrivilegeRuleKind::kControlPointAddresses);
  EXPECT_EQ(GetPrivilegeRuleKind(21), PrivilegeRuleKind::kNone);
  for (int32_t id = 22; id <= 34; ++id) EXPECT_EQ(GetPrivilegeRuleKind(id), PrivilegeRuleKind::kObjectIds) << id;
  EXPECT_EQ(GetPrivilegeRuleKind(35), PrivilegeRuleKind::kNone);
}

}  // namespace
}  // namespace msgkit
