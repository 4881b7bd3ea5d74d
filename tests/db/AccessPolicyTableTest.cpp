// AccessPolicyTableTest.cpp — whether a window's policies in force permit an action.
#include "db/AccessPolicyTable.h"

#include "DBObjectTestSupport.h"
#include "db/PolicyPassword.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using dbtest::ObjectIds;

// Checks how a list of policies turns into a yes or no for an action, and how an unlock remembered
// in the settings brings a policy into force. AccessPolicyTable asks its policies in their queue
// order and takes the first that decides, so SortAccessPoliciesByPrecedence has to put them in
// order beforehand. The unlock tests work on one message with the parallel fields "pname", "pwd",
// "apply" and "csid", where the same index in all four makes up one entry; dropping or removing an
// entry has to keep them in step.
constexpr int32_t kEditCues = int32_t(Privilege::kEditCues);

// A window whose access check has completed, with policies in use.
class AccessPolicyTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.SetAccessCheckCompleted(true);
    table_.SetPoliciesInUse(true);
  }
  // Returns the item inside the table, not the local copy, so grants and denials set through it
  // take effect. The tests fill in one policy before they add the next.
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
  // The range check comes first: an id above the last privilege is permitted even before the
  // access check has completed, a negative one isn't.
  EXPECT_TRUE(fresh.IsActionPermitted(37, nullptr));  // ids above 36: always
  EXPECT_FALSE(fresh.IsActionPermitted(-1, nullptr));
  fresh.SetAccessCheckCompleted(true);
  fresh.SetPoliciesInUse(false);
  // A policy in force that denies the action, to show that it has no effect while policies aren't
  // in use.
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
  // Limits the denial to objects 10 to 19. For others this policy doesn't decide and the next one
  // is asked.
  ASSERT_EQ(limited.data.AddRuleSet(kEditCues, ObjectIds(10, 19)), 0);
  AccessPolicyInForce& broad = Add(true);
  broad.data.SetGrant(kEditCues, true);
  broad.data.SetDeny(int32_t(Privilege::kClearLog), true);

  // 12 lies within 10 to 19 and is denied. 3 lies outside, so the limited policy is passed over
  // and the broad one grants it.
  const ControlPointAddress inRule(12), outsideRule(3);
  EXPECT_FALSE(table_.IsActionPermitted(kEditCues, &inRule));      // denied by the rule
  EXPECT_TRUE(table_.IsActionPermitted(kEditCues, &outsideRule));  // falls to the grant
  EXPECT_TRUE(table_.IsActionPermitted(kEditCues, nullptr));       // rule for the id: deny undecided
  // This denial has no rule set, so it decides without an address.
  EXPECT_FALSE(table_.IsActionPermitted(int32_t(Privilege::kClearLog), nullptr));
  EXPECT_TRUE(table_.IsActionPermitted(int32_t(Privilege::kSaveProject), nullptr));  // nobody decides
  // The first policy has been skipped so far. Once in force it stands ahead of the denial and
  // grants without a rule, so object 12 is permitted.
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
  // Ids 22 to 34 take rules on object ids; their neighbours 21 and 35 take none.
  for (int32_t id = 22; id <= 34; ++id) EXPECT_EQ(GetPrivilegeRuleKind(id), PrivilegeRuleKind::kObjectIds) << id;
  EXPECT_EQ(GetPrivilegeRuleKind(35), PrivilegeRuleKind::kNone);
}

TEST(AccessPolicyPrecedenceTest, HigherPriorityThenLaterCreatedDecidesFirst) {
  struct Row {
    float priority;
    uint64_t created;
    bool grant;  // of privilege 5
  };
  struct Case {
    const char* what;
    std::vector<Row> policies;
    bool permitted;
  };
  // Two cases have the deciding policy second in the list and two have it first, so neither
  // keeping nor reversing the given order would pass them all.
  const Case cases[] = {
      {"higher priority grants", {{1, 10, false}, {2, 5, true}}, true},
      {"higher priority denies", {{2, 5, false}, {1, 10, true}}, false},
      {"equal priority, later grants", {{1, 5, false}, {1, 10, true}}, true},
      {"equal priority, later denies", {{1, 10, false}, {1, 5, true}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccessPolicyTable table;
    // SetPoliciesInUse isn't called, so the denying cases rely on policies being in use in a new
    // table.
    table.SetAccessCheckCompleted(true);
    for (const Row& row : c.policies) {
      AccessPolicyInForce policy;
      policy.inForce = true;
      policy.header.SetPriority(row.priority);
      policy.header.SetCreationTime(row.created);
      row.grant ? policy.data.SetGrant(5, true) : policy.data.SetDeny(5, true);
      ASSERT_EQ(table.GetPolicies().AppendItem(policy), 0);
    }
    // Needed because the table goes by queue order. In the first case the denial with priority 1
    // was added first and would decide without the sort; afterwards the grant with priority 2
    // does.
    SortAccessPoliciesByPrecedence(table.GetPolicies());
    EXPECT_EQ(table.IsActionPermitted(5, nullptr), c.permitted);
  }
}

// The settings key "access" with one unlock.
Message Unlock(const char* name, const String& credential, bool apply, int64_t hostServerId) {
  Message access;
  EXPECT_EQ(access.AppendString("pname", name), 0);
  EXPECT_EQ(access.AppendString("pwd", credential), 0);
  EXPECT_EQ(access.AppendBool("apply", apply), 0);
  EXPECT_EQ(access.AppendInt64("csid", hostServerId), 0);
  return access;
}

TEST(AccessPolicyUnlockTest, UnlockAppliesOnlyByNameCredentialAndHostServer) {
  // A single iteration keeps the hashing in the tests quick.
  SetPolicyPasswordIterations(1);
  OrvAccessPolicyHeader header;
  header.SetName("Crew");
  ASSERT_EQ(header.SetPassword("secret"), 0);
  // With the default off, a true result can come from the unlock alone.
  header.SetAppliedByDefault(false);
  // The credential that is presented is this comparison text, not the clear password.
  const String grant = header.GetPasswordComparisonText();
  const StoredFormAccessPolicyVerifier verifier;
  struct Case {
    const char* what;
    Message access;
    int64_t hostServerId;
    bool applied;
  };
  // The second case is the one that matches throughout; the ones that fail after it change a
  // single part: server, policy id, credential, or the host daemon's id, where 7 was recorded and
  // 8 is running.
  const Case cases[] = {
      {"no unlock: the default", Message(), 7, false},
      {"unlock for this server", Unlock("3-10.0.0.5-Crew", grant, true, 0), 7, true},
      {"another server", Unlock("3-10.0.0.6-Crew", grant, true, 0), 7, false},
      {"another policy id", Unlock("4-10.0.0.5-Crew", grant, true, 0), 7, false},
      {"wrong credential", Unlock("3-10.0.0.5-Crew", String("pbkdf2-sha256$1$00$00"), true, 0), 7, false},
      {"bound to the running host daemon", Unlock("3-10.0.0.5-Crew", grant, true, 7), 7, true},
      {"bound to a host daemon since restarted", Unlock("3-10.0.0.5-Crew", grant, true, 7), 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsAccessPolicyApplied(3, header, String("10.0.0.5"), c.access, c.hostServerId, verifier), c.applied);
  }
  // A disabled policy isn't applied, even with the unlock that worked above.
  header.ClearPermissionBit(kPermissionEnabled);
  EXPECT_FALSE(IsAccessPolicyApplied(3, header, String("10.0.0.5"), Unlock("3-10.0.0.5-Crew", grant, true, 0), 7,
                                     verifier));
}

TEST(AccessPolicyUnlockTest, ClearPasswordsAreDroppedOnRead) {
  SetPolicyPasswordIterations(1);
  String stored;
  ASSERT_EQ(HashPolicyPassword("secret", stored), 0);
  Message access = Unlock("1-h-A", String("secret"), true, 0);  // written by older settings
  // Appending to the same four fields makes this the entry at index 1.
  ASSERT_EQ(access.AppendString("pname", "2-h-B"), 0);
  ASSERT_EQ(access.AppendString("pwd", stored), 0);
  ASSERT_EQ(access.AppendBool("apply", true), 0);
  ASSERT_EQ(access.AppendInt64("csid", 0), 0);
  EXPECT_EQ(DropClearPasswordUnlocks(access), 1u);
  String name;
  String credential;
  // The hashed entry has moved from index 1 to index 0 in all fields, so reading the first item
  // now finds it.
  ASSERT_EQ(access.CountFieldItems("pname"), 1u);
  ASSERT_EQ(access.ReadString("pname", name), 0);
  ASSERT_EQ(access.ReadString("pwd", credential), 0);
  EXPECT_STREQ(name.Cstr(), "2-h-B");
  EXPECT_EQ(credential, stored);
  EXPECT_EQ(access.CountFieldItems("csid"), 1u);
  // Running it again changes nothing.
  EXPECT_EQ(DropClearPasswordUnlocks(access), 0u);
}

TEST(AccessPolicyUnlockTest, GrantsOfTheServerAreKeptAndOpenProtectedPoliciesOnly) {
  // A grant is the prefix followed by 64 lower-case hexadecimal digits. The cases with a short
  // text and with upper-case digits miss that form and are dropped.
  const String grant(("grant2$" + std::string(64, 'a')).c_str());
  // Has no password, so an empty credential opens it while a grant doesn't.
  OrvAccessPolicyHeader open;
  OrvAccessPolicyHeader guarded;
  ASSERT_EQ(guarded.SetPasswordHash(String(
                "pbkdf2-sha256$1$00000000000000000000000000000000$"
                "0000000000000000000000000000000000000000000000000000000000000000")),
            0);
  struct Case {
    const char* name;
    String credential;
    bool opensGuarded;
    bool opensOpen;
    bool kept;
  } cases[] = {
      {"grant", grant, true, false, true},
      {"empty", String(), false, true, true},
      {"clear password", String("secret"), false, false, false},
      {"short grant", String("grant2$abc"), false, false, false},
      {"upper-case digits", String(("grant2$" + std::string(64, 'A')).c_str()), false, false, false},
  };
  const GrantAccessPolicyVerifier verifier;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verifier.VerifyUnlock(1, guarded, c.credential), c.opensGuarded);
    EXPECT_EQ(verifier.VerifyUnlock(1, open, c.credential), c.opensOpen);
    Message access = Unlock("1-h-A", c.credential, true, 0);
    // The return value is the number of entries dropped, so a kept entry gives 0.
    EXPECT_EQ(DropClearPasswordUnlocks(access), c.kept ? 0u : 1u);
  }
}

TEST(AccessPolicyUnlockTest, RememberedGrantsArePresentedForTheirServerOnly) {
  const std::string grant = "grant2$" + std::string(64, 'b');
  // Entries with one difference each from those that should be presented; boundTo is compared with
  // the server id 77 used below, and 0 fits any id.
  struct Entry {
    const char* key;
    std::string credential;
    bool apply;
    int64_t boundTo;
  } entries[] = {
      {"2-10.0.0.5-Boss", grant, true, 0},           // presented
      {"3-10.0.0.5-Crew-Lead", grant, true, 77},     // bound to this server id: presented
      {"4-10.0.0.5-Old", grant, true, 12},           // bound to an earlier server id
      {"5-10.0.0.5-Off", grant, false, 0},           // only rescinds a default policy
      {"6-10.0.0.6-Other", grant, true, 0},          // another server
      {"7-10.0.0.5-Hash", "pbkdf2-sha256$1$00$00", true, 0},  // no grant
      {"x-10.0.0.5-NoId", grant, true, 0},           // no policy id
      {"8-10.0.0.5-", grant, true, 0},               // no policy name
  };
  Message access;
  for (const Entry& e : entries) {
    ASSERT_EQ(MergeAccessRecordEntry(access, String(e.key), String(e.credential.c_str()), e.apply, e.boundTo), 0);
  }
  // A key is presented if it has a policy id, this server, a name, a credential in grant form,
  // "apply" set, and a binding of 0 or 77. The name is all that follows the server, so "Crew-Lead"
  // keeps its hyphen.
  const Queue<RememberedGrant> found = CollectRememberedGrants(access, String("10.0.0.5"), 77);
  std::vector<std::pair<std::string, std::string>> got;
  for (uint32_t i = 0; i < found.GetNumItems(); ++i) {
    EXPECT_EQ(std::string(found[i].grant.Cstr()), grant);
    got.emplace_back(found[i].key.Cstr(), found[i].policyName.Cstr());
  }
  const std::vector<std::pair<std::string, std::string>> expected = {{"2-10.0.0.5-Boss", "Boss"},
                                                                      {"3-10.0.0.5-Crew-Lead", "Crew-Lead"}};
  EXPECT_EQ(got, expected);

  // Removing an entry keeps the others' fields in step, "csid" included.
  RemoveAccessRecordEntry(access, 0);
  EXPECT_EQ(FindAccessRecordEntry(access, String("2-10.0.0.5-Boss")), -1);
  const int32_t crew = FindAccessRecordEntry(access, String("3-10.0.0.5-Crew-Lead"));
  // The entry was at index 1 and moves up. The check also rules out -1, for not found, before the
  // index is made unsigned.
  ASSERT_EQ(crew, 0);
  int64_t boundTo = 0;
  ASSERT_EQ(access.ReadInt64("csid", uint32_t(crew), boundTo), 0);
  // The removed entry had 0 here, so a "csid" field left out of the removal would give 0 instead
  // of 77.
  EXPECT_EQ(boundTo, 77);
}

}  // namespace
}  // namespace msgkit
