// AccessPolicyTable.cpp — privilege texts and the permission walk over the policies in force.
#include "db/AccessPolicyTable.h"

#include "db/PolicyPassword.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

// A row holds no id of its own; its position in kPrivileges is the privilege id.
struct PrivilegeRow {
  const char* text;
  PrivilegeRuleKind rule;
};

// The rows must follow the order of the Privilege enum: row 22, "Recall Cues", is kRecallCues. A
// row moved or inserted in the middle would give the later ids the wrong text and rule kind. A
// missing row still compiles and leaves a null text at the end.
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
  // Comes before the access check test, so ids from 37 up are permitted even while the check is
  // still running.
  if (privilegeId >= kNumPrivileges) return true;
  // Tested before policiesInUse_: until the check completes, even a window that uses no policies
  // refuses the ruled actions.
  if (!accessCheckCompleted_) return false;
  if (!policiesInUse_) return true;
  // The order of the queue decides between policies that disagree. It is not sorted here, so
  // SortAccessPoliciesByPrecedence has to be run after policies are added or their priorities
  // change.
  for (uint32_t i = 0; i < policies_.GetNumItems(); ++i) {
    const AccessPolicyInForce& policy = policies_[i];
    if (!policy.inForce) continue;
    // Any other decision means this policy has nothing to say on the action, and the next one in
    // force is asked.
    const PolicyDecision decision = policy.data.DecideAction(uint32_t(privilegeId), address);
    if (decision == PolicyDecision::kPermitted) return true;
    if (decision == PolicyDecision::kRefused) return false;
  }
  return true;
}

void SortAccessPoliciesByPrecedence(Queue<AccessPolicyInForce>& policies) {
  // A negative result puts `a` first. Policies with priorities 5, 1, 5 created at times 10, 20, 30
  // end up as third, first, second.
  policies.SortRange([](const AccessPolicyInForce* a, const AccessPolicyInForce* b, void*) -> int32_t {
    const float pa = a->header.GetPriority();
    const float pb = b->header.GetPriority();
    if (pa != pb) return pa > pb ? -1 : 1;
    const uint64_t ca = a->header.GetCreationTime();
    const uint64_t cb = b->header.GetCreationTime();
    // Compares rather than subtracts, because a difference of 64-bit times does not fit the 32-bit
    // result.
    return ca == cb ? 0 : (ca > cb ? -1 : 1);
  });
}

bool StoredFormAccessPolicyVerifier::VerifyUnlock(int32_t, const OrvAccessPolicyHeader& header,
                                                  const String& credential) const {
  // Without a password only an empty credential matches, so an unlock saved while the policy still
  // had one no longer counts.
  if (!header.HasPassword()) return credential.Length() == 0;
  return PolicyPasswordFormsMatch(credential, header.GetPasswordComparisonText());
}

bool IsPolicyGrantText(const String& text) {
  static constexpr char kPrefix[] = "grant2$";
  constexpr uint32_t kPrefixLength = sizeof(kPrefix) - 1;
  // The length is tested first, so the loop looks at exactly 64 characters after the 7 of the
  // prefix.
  if (text.Length() != kPrefixLength + 64 || !text.StartsWith(kPrefix)) return false;
  for (uint32_t i = kPrefixLength; i < text.Length(); ++i) {
    const char c = text.Cstr()[i];
    // Upper-case hex digits are refused; only the lower-case form counts as a grant.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool GrantAccessPolicyVerifier::VerifyUnlock(int32_t, const OrvAccessPolicyHeader& header,
                                             const String& credential) const {
  if (!header.HasPassword()) return credential.Length() == 0;
  // Looks at the form of the text alone and uses neither the policy id nor the stored password.
  return IsPolicyGrantText(credential);
}

namespace {

// An entry is spread over parallel fields and is complete only where all three have a value, so
// the shortest field sets the count: 3 names, 3 credentials and 2 "apply" values make 2 entries.
// "csid" is left out because it may be shorter.
uint32_t CountAccessEntries(const Message& record) {
  const uint32_t names = record.CountFieldItems("pname", kStringTypeCode);
  const uint32_t credentials = record.CountFieldItems("pwd", kStringTypeCode);
  const uint32_t applies = record.CountFieldItems("apply", kBoolTypeCode);
  return std::min({names, credentials, applies});
}

}  // namespace

// Policy 12, "Guest", on server "hall" gives "12-hall-Guest". IsAccessPolicyApplied builds the
// same text itself and CollectRememberedGrants takes it apart, so a change of form has to be made
// in all three.
String MakeAccessRecordKey(int32_t policyId, const String& serverText, const String& policyName) {
  char prefix[32];
  (void)std::snprintf(prefix, sizeof(prefix), "%li-", static_cast<long>(policyId));
  return String(prefix) + serverText + "-" + policyName;
}

int32_t FindAccessRecordEntry(const Message& record, const String& key) {
  const uint32_t count = CountAccessEntries(record);
  for (uint32_t i = 0; i < count; ++i) {
    String name;
    // With duplicate names the first entry wins, so a merge updates that one and leaves the others
    // alone.
    if (record.ReadString("pname", i, name) == 0 && name == key) return int32_t(i);
  }
  return -1;
}

// Overwrites an entry in place, so it keeps its position among others of the same name, or appends
// a new one at the end. A failure part-way returns -1 without undoing the fields already written.
int32_t MergeAccessRecordEntry(Message& record, const String& key, const String& credential, bool apply,
                               int64_t serverId) {
  int32_t index = FindAccessRecordEntry(record, key);
  if (index >= 0) {
    if (record.OverwriteBool(false, "apply", uint32_t(index), apply) != 0 ||
        record.OverwriteString(false, "pwd", uint32_t(index), credential) != 0) {
      return -1;
    }
  } else {
    // Read before appending, as the count of names so far is the index the new name will get.
    index = int32_t(record.CountFieldItems("pname", kStringTypeCode));
    if (record.AppendString("pname", key) != 0 || record.AppendString("pwd", credential) != 0 ||
        record.AppendBool("apply", apply) != 0) {
      return -1;
    }
  }
  // A short "csid" counts its missing values as 0: pad it up to the entry written.
  while (record.CountFieldItems("csid", kInt64TypeCode) <= uint32_t(index)) {
    // For entry 3 in a record with one "csid", three zeros are added. That gives the four values
    // needed for the overwrite below to find its place, and the entries between stay unbound.
    if (record.AppendInt64("csid", 0) != 0) return -1;
  }
  return record.OverwriteInt64(false, "csid", uint32_t(index), serverId);
}

void RemoveAccessRecordEntry(Message& record, uint32_t index) {
  // Deletes the same index from all four fields, or the later entries would mix one policy's name
  // with another's credential. Results are ignored, since a short "csid" may have no value to
  // delete.
  for (const char* field : {"pname", "pwd", "apply", "csid"}) (void)record.DeleteFieldItem(field, index);
}

Queue<RememberedGrant> CollectRememberedGrants(const Message& record, const String& server, int64_t hostServerId) {
  Queue<RememberedGrant> found;
  const uint32_t count = CountAccessEntries(record);
  for (uint32_t i = 0; i < count; ++i) {
    RememberedGrant entry;
    bool apply = false;
    int64_t boundTo = 0;
    (void)record.ReadInt64("csid", i, boundTo);  // a short "csid" counts 0
    // An entry is passed over if a field is missing, if it does not apply its unlock, if its
    // credential is not in grant form, or if it is bound to another server's id. An id of 0 fits
    // any host.
    if (record.ReadString("pname", i, entry.key) != 0 || record.ReadString("pwd", i, entry.grant) != 0 ||
        record.ReadBool("apply", i, apply) != 0 || !apply || !IsPolicyGrantText(entry.grant) ||
        (boundTo != 0 && boundTo != hostServerId)) {
      continue;
    }
    // "<digits>-<server>-<name>": the server text may itself hold '-', so match it whole.
    const char* text = entry.key.Cstr();
    // Takes "12-hall-a-Guest" on server "hall-a" as two digits, then the 8 characters "-hall-a-",
    // then the name from position 10, "Guest". The name may hold '-' too, as everything after the
    // server part belongs to it.
    uint32_t digits = 0;
    while (text[digits] >= '0' && text[digits] <= '9') ++digits;
    const String middle = String("-") + server + "-";
    // A key that does not begin with a digit, such as one made from a negative id, is passed over.
    if (digits == 0 || strncmp(text + digits, middle.Cstr(), middle.Length()) != 0) continue;
    entry.policyName = String(text + digits + middle.Length());
    if (entry.policyName.Length() > 0) (void)found.AppendItem(entry);  // out of memory: presented later
  }
  return found;
}

uint32_t DropClearPasswordUnlocks(Message& access) {
  uint32_t dropped = 0;
  const uint32_t count = access.CountFieldItems("pname", kStringTypeCode);
  // Runs from the last entry to the first, because removing one moves the later ones down and a
  // forward walk would skip the next. The unsigned counter is tested before it is decreased, so an
  // empty record ends at once.
  for (uint32_t i = count; i-- > 0;) {
    String credential;
    // Empty credentials stay, since they are what opens a policy without a password. An entry
    // whose "pwd" cannot be read is removed like a clear one.
    if (access.ReadString("pwd", i, credential) == 0 &&
        (credential.Length() == 0 || IsPolicyPasswordHash(credential) || IsPolicyGrantText(credential))) {
      continue;
    }
    RemoveAccessRecordEntry(access, i);
    ++dropped;
  }
  return dropped;
}

bool IsAccessPolicyApplied(int32_t policyId, const OrvAccessPolicyHeader& header, const String& server,
                           const Message& access, int64_t hostServerId, const IAccessPolicyVerifier& verifier) {
  // Comes before any unlock is looked at, so no stored entry can put a disabled policy in force.
  if (!header.IsEnabled()) return false;
  char prefix[64];
  (void)snprintf(prefix, sizeof(prefix), "%li-", static_cast<long>(policyId));
  const String key = String(prefix) + server + "-" + header.GetName();
  const uint32_t count = access.CountFieldItems("pname", kStringTypeCode);
  for (uint32_t i = 0; i < count; ++i) {
    String name;
    String credential;
    if (access.ReadString("pname", i, name) != 0 || name != key) continue;
    // An entry whose credential no longer verifies does not end the search; a later one with the
    // same name may still count.
    if (access.ReadString("pwd", i, credential) != 0 || !verifier.VerifyUnlock(policyId, header, credential)) continue;
    int64_t boundTo = 0;
    (void)access.ReadInt64("csid", i, boundTo);
    // Starts from the default, which stands if "apply" is missing or the entry is bound to another
    // host. With default true and an entry that says false bound to id 7, host 7 gets false and
    // host 9 gets true.
    bool apply = header.IsAppliedByDefault();
    if (boundTo == 0 || boundTo == hostServerId) (void)access.ReadBool("apply", i, apply);
    // The first entry that verifies ends the search, even when its binding kept its "apply" from
    // being read.
    return apply;
  }
  return header.IsAppliedByDefault();
}

}  // namespace msgkit
