// CueClientPoliciesTest.cpp — the privilege check over a project's policies, for a command as a whole and for one item.
#include "cued/CueClientPolicies.h"

#include "db/AccessPolicyTable.h"
#include "db/OrvAccessPolicyData.h"
#include "db/OrvAccessPolicyHeader.h"
#include "msgkit/reflector/DataNode.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

/// A "policies" folder holding one policy applied by default whose data is `data`.
DataNodeRef PoliciesFolder(const OrvAccessPolicyData& data) {
  DataNodeRef folder = ObtainDataNode(String("policies"), ObtainMessageFromPool(0));
  OrvAccessPolicyHeader header;
  header.SetAppliedByDefault(true);
  MessageRef headerArchive = ObtainMessageFromPool(0);
  MessageRef dataArchive = ObtainMessageFromPool(0);
  EXPECT_EQ(header.SaveToMessage(*headerArchive), 0);
  EXPECT_EQ(data.SaveToMessage(*dataArchive), 0);
  DataNodeRef policy = ObtainDataNode(String("1"), headerArchive);
  EXPECT_EQ(policy->AdoptChild(ObtainDataNode(String("apdata"), dataArchive), nullptr, nullptr), 0);
  EXPECT_EQ(folder->AdoptChild(policy, nullptr, nullptr), 0);
  return folder;
}

TEST(CueClientPoliciesTest, AnItemRuleDecidesOnlyForTheItemsItNames) {
  OrvAccessPolicyData data;
  const int32_t kEdit = int32_t(Privilege::kEditSubcues);
  data.SetDeny(uint32_t(kEdit), true);
  ASSERT_EQ(data.AddRuleSet(uint32_t(kEdit), IndexedBlockAddressSet(ControlPointAddress(int16_t(10)))), 0);
  const DataNodeRef folder = PoliciesFolder(data);
  CueClientPolicies policies;
  EXPECT_TRUE(policies.IsActionPermitted(folder.GetItem(), kEdit)) << "the command as a whole is not refused";
  const ControlPointAddress subcue10(int16_t(10));
  const ControlPointAddress subcue9(int16_t(9));
  EXPECT_FALSE(policies.IsActionPermitted(folder.GetItem(), kEdit, &subcue10));
  EXPECT_TRUE(policies.IsActionPermitted(folder.GetItem(), kEdit, &subcue9));
}

}  // namespace
}  // namespace msgkit
