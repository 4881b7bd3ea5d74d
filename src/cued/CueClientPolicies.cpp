// CueClientPolicies.cpp — the access policies one cue client has opened, and the privilege check over the project's policies.
#include "cued/CueClientPolicies.h"

#include "db/AccessPolicyTable.h"
#include "db/PolicyPassword.h"

namespace msgkit {

int32_t RestorePolicyHeader(const Message& payload, OrvAccessPolicyHeader& out, bool* passwordUsable) {
  *passwordUsable = true;
  String password;
  // A payload with no "aph_pw" at all also restores here, with `*passwordUsable` left true.
  if (payload.ReadString("aph_pw", 0, password) != 0 || IsPolicyPasswordHash(password)) {
    return out.SetFromMessage(payload);
  }
  *passwordUsable = false;
  // The field is deleted from a copy, since the payload is const and still belongs to its node.
  Message withoutPassword(payload);
  (void)withoutPassword.DeleteField("aph_pw");
  return out.SetFromMessage(withoutPassword);
}

// Keyed by policy id: opening the same policy again replaces the form kept for it.
int32_t CueClientPolicies::Open(const String& policyId, const String& storedForm) {
  return opened_.PutValue(policyId, storedForm);
}

void CueClientPolicies::Close(const String& policyId) {
  if (policyId.Length() == 0) {
    opened_.Clear();
  } else {
    (void)opened_.RemoveEntry(policyId);
  }
}

bool CueClientPolicies::IsActionPermitted(const DataNode* policiesFolder, int32_t privilege,
                                          const ControlPointAddress* address) const {
  if (policiesFolder == nullptr || !policiesFolder->HasAnyChildren()) return true;
  AccessPolicyTable table;
  // The table is built anew for each question, so edits to the policies count at once.
  return BuildTable(*policiesFolder, table) == 0 && table.IsActionPermitted(privilege, address);  // fail closed
}

int32_t CueClientPolicies::BuildTable(const DataNode& policiesFolder, AccessPolicyTable& out) const {
  Queue<AccessPolicyInForce>& policies = out.GetPolicies();
  policies.RemoveAllItems();
  out.SetAccessCheckCompleted(false);  // refuses every ruled privilege until complete
  DataNode::ChildTable::Iterator it = policiesFolder.GetChildIterator();
  DataNodeRef* child;
  while ((child = it.NextValue()) != nullptr) {
    const DataNode& node = **child;
    AccessPolicyInForce entry;
    bool passwordUsable = true;
    if (!node.GetPayload() || RestorePolicyHeader(*node.GetPayload(), entry.header, &passwordUsable) != 0) continue;
    // A policy without an "apdata" child still takes part, with its data left as constructed; one
    // whose child fails to restore is skipped whole.
    const DataNode* data = node.FindChild(String("apdata"));
    if (data != nullptr && data->GetPayload() && entry.data.SetFromMessage(*data->GetPayload()) != 0) continue;
    const String* openedForm = opened_.GetValuePointer(node.GetNodeName());
    // The default flag wins without a look at any password. An opening is compared with the
    // header's present form on every build, so a changed password ends its effect without a call
    // to Close.
    entry.inForce = entry.header.IsAppliedByDefault() ||
                    (openedForm != nullptr && passwordUsable &&
                     PolicyPasswordFormsMatch(*openedForm, entry.header.GetPasswordComparisonText()));
    if (!entry.inForce) continue;
    // Highest priority first; equal priorities keep the project's order.
    uint32_t at = policies.GetNumItems();
    while (at > 0 && policies[at - 1].header.GetPriority() < entry.header.GetPriority()) --at;
    // With priorities 9, 5, 5 in the queue, a new 7 goes in at index 1 and a new 5 at index 3.
    if (policies.PutItemAt(at, entry) != 0) return -1;  // out of memory: the table stays incomplete
  }
  // Reached only once every child was visited; skipped policies don't hold it back.
  out.SetAccessCheckCompleted(true);
  return 0;
}

}  // namespace msgkit
