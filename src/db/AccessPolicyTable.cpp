// AccessPolicyTable.cpp — privilege texts and the permission walk over the policies in force.
#include "db/AccessPolicyTable.h"

namespace msgkit {

namespace {

struct PrivilegeRow {
  const char* text;
  PrivilegeRuleKind rule;
};

constexpr PrivilegeRow kPrivileges[kNumPrivileges] = {
    {"Set Control Points", PrivilegeRuleKind::kControlPointAddresses},
    {"Open/Clear Project", PrivilegeRuleKind::kNone},
    {"Save Project", PrivilegeRuleKind::kNone},
    {"Save Project to Flash", PrivilegeRuleKind::kNone},
    {"Set Project Title", PrivilegeRuleKind::kNone},
    {"Affect Fades in Progress", PrivilegeRuleKind::kNone},
    {"Affect Trajectories in Progress", PrivilegeRuleKind::kNone},
    {"Clear Scheduler", PrivilegeRuleKind::kNone},
    {"Send Config", PrivilegeRuleKind::kNone},
    {"Master Stop", PrivilegeRuleKind::kNone},
    {"Track from Top", PrivilegeRuleKind::kNone},
    {"Upload Firmware", PrivilegeRuleKind::kNone},
    {"Upload HTML Archive", PrivilegeRuleKind::kNone},
    {"Operate Transport Controls", PrivilegeRuleKind::kNone},
    {"Force Daemon Migration", PrivilegeRuleKind::kNone},
    {"Chat with Other Users", PrivilegeRuleKind::kNone},
    {"Send Chat Page Requests", PrivilegeRuleKind::kNone},
    {"Add Comments to Log", PrivilegeRuleKind::kNone},
    {"Clear Log", PrivilegeRuleKind::kNone},
    {"Edit Zeb-9 AutoStart Settings", PrivilegeRuleKind::kNone},
    {"Test Network Performance", PrivilegeRuleKind::kNone},
    {"Recall Externals", PrivilegeRuleKind::kNone},
    {"Recall Cues", PrivilegeRuleKind::kObjectIds},
    {"Recall Subcues", PrivilegeRuleKind::kObjectIds},
    {"Edit Subcues", PrivilegeRuleKind::kObjectIds},
    {"Edit Cues", PrivilegeRuleKind::kObjectIds},
    {"Edit Cue Lists", PrivilegeRuleKind::kObjectIds},
    {"Edit Subcue Types", PrivilegeRuleKind::kObjectIds},
    {"Edit Control Point Sets", PrivilegeRuleKind::kObjectIds},
    {"Edit Index Sets", PrivilegeRuleKind::kObjectIds},
    {"Edit Panoscapes", PrivilegeRuleKind::kObjectIds},
    {"Edit Trajectories", PrivilegeRuleKind::kObjectIds},
    {"Edit Support Files", PrivilegeRuleKind::kObjectIds},
    {"Edit Access Policies", PrivilegeRuleKind::kObjectIds},
    {"Edit Key Mappings", PrivilegeRuleKind::kObjectIds},
    {"Edit Project Notes", PrivilegeRuleKind::kNone},
    {"Recall Cues, Subcues, and Externals by double-clicking", PrivilegeRuleKind::kNone},
};

}  // namespace

const char* GetPrivilegeText(int32_t privilegeId) {
  if (privilegeId < 0 || privilegeId >= kNumPrivileges) return nullptr;
  return kPrivileges[privilegeId].text;
}

PrivilegeRuleKind GetPrivilegeRuleKind(int32_t privilegeId) {
  if (privilegeId < 0 || privilegeId >= kNumPrivileges) return PrivilegeRuleKind::kNone;
  return kPrivileges[privilegeId].rule;
}

bool AccessPolicyTable::IsActionPermitted(int32_t privilegeId, const ControlPointAddress* address) const {
  // No privilege has a negative id: refuse rather than read one as a large, unruled id.
  if (privilegeId < 0) return false;
  if (privilegeId >= kNumPrivileges) return true;
  if (!accessCheckCompleted_) return false;
  if (!policiesInUse_) return true;
  for (uint32_t i = 0; i < policies_.GetNumItems(); ++i) {
    const AccessPolicyInForce& policy = policies_[i];
    if (!policy.inForce) continue;
    const PolicyDecision decision = policy.data.DecideAction(uint32_t(privilegeId), address);
    if (decision == PolicyDecision::kPermitted) return true;
    if (decision == PolicyDecision::kRefused) return false;
  }
  return true;
}

}  // namespace msgkit
