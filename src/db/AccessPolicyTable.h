// AccessPolicyTable.h — the access policies in force for one window, and the privilege ids they rule.
#pragma once

#include "controlpoints/IAccessPolicyProvider.h"
#include "db/OrvAccessPolicyData.h"
#include "db/OrvAccessPolicyHeader.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Privilege ids: the bit numbers of a policy's grant and deny bits.
enum class Privilege : int32_t {
  kSetControlPoints = 0, kOpenClearProject = 1, kSaveProject = 2, kSaveProjectToFlash = 3,
  kSetProjectTitle = 4, kAffectFadesInProgress = 5, kAffectTrajectoriesInProgress = 6,
  kClearScheduler = 7, kSendConfig = 8, kMasterStop = 9, kTrackFromTop = 10,
  kUploadFirmware = 11, kUploadHtmlArchive = 12, kOperateTransportControls = 13,
  kForceDaemonMigration = 14, kChatWithOtherUsers = 15, kSendChatPageRequests = 16,
  kAddCommentsToLog = 17, kClearLog = 18, kEditAutoStartSettings = 19,
  kTestNetworkPerformance = 20, kRecallExternals = 21, kRecallCues = 22, kRecallSubcues = 23,
  kEditSubcues = 24, kEditCues = 25, kEditCueLists = 26, kEditSubcueTypes = 27,
  kEditControlPointSets = 28, kEditIndexSets = 29, kEditPanoscapes = 30,
  kEditTrajectories = 31, kEditSupportFiles = 32, kEditAccessPolicies = 33,
  kEditKeyMappings = 34, kEditProjectNotes = 35, kRecallByDoubleClick = 36,
};
/// Ids 0 … 36 are ruled by policies; higher ids are always permitted.
constexpr int32_t kNumPrivileges = 37;

/// What a privilege's address rule lists.
enum class PrivilegeRuleKind : int32_t { kNone = 0, kControlPointAddresses = 1, kObjectIds = 2 };

/// The text the access-policy editor lists a privilege under; null outside 0 … 36.
[[nodiscard]] const char* GetPrivilegeText(int32_t privilegeId);
[[nodiscard]] PrivilegeRuleKind GetPrivilegeRuleKind(int32_t privilegeId);

/// One policy as a window holds it: copies of header and data, and whether it is in force.
struct AccessPolicyInForce {
  OrvAccessPolicyHeader header;
  OrvAccessPolicyData data;
  bool inForce = false;
};

/// The access policies of one window in the window's own order, answering whether an
/// action is permitted now. Until the window's access check completes every ruled
/// action is refused; with policies not in use every action is permitted. Owned by its
/// window; one thread at a time.
class AccessPolicyTable : public IAccessPolicyProvider {
 public:
  AccessPolicyTable() = default;

  /// Ids above 36 are permitted and negative ids refused. Otherwise the first policy in
  /// force that decides (grant before denial within a policy) gives the answer; when
  /// none decides, the action is permitted.
  [[nodiscard]] bool IsActionPermitted(int32_t privilegeId, const ControlPointAddress* address) const override;

  [[nodiscard]] Queue<AccessPolicyInForce>& GetPolicies() { return policies_; }
  [[nodiscard]] const Queue<AccessPolicyInForce>& GetPolicies() const { return policies_; }
  void SetAccessCheckCompleted(bool completed) { accessCheckCompleted_ = completed; }
  [[nodiscard]] bool IsAccessCheckCompleted() const { return accessCheckCompleted_; }
  void SetPoliciesInUse(bool inUse) { policiesInUse_ = inUse; }
  [[nodiscard]] bool ArePoliciesInUse() const { return policiesInUse_; }

 private:
  Queue<AccessPolicyInForce> policies_;
  bool accessCheckCompleted_ = false;
  bool policiesInUse_ = true;
};

/// Puts policies in the order the first-decides walk needs: highest "aph_pr" first,
/// among equal priorities the one created later first. Stable otherwise.
void SortAccessPoliciesByPrecedence(Queue<AccessPolicyInForce>& policies);

/// Tells whether a stored unlock still opens a policy. The cue server holds the
/// passwords; a client asks through this and never sees or keeps a clear password.
class IAccessPolicyVerifier {
 public:
  IAccessPolicyVerifier() = default;
  IAccessPolicyVerifier(const IAccessPolicyVerifier&) = delete;
  IAccessPolicyVerifier& operator=(const IAccessPolicyVerifier&) = delete;
  virtual ~IAccessPolicyVerifier() = default;

  /// True when `credential`, stored when policy `policyId` was unlocked, opens it now.
  [[nodiscard]] virtual bool VerifyUnlock(int32_t policyId, const OrvAccessPolicyHeader& header,
                                          const String& credential) const = 0;
};

/// Accepts a credential equal to the policy's stored password form (a grant bound to the
/// stored hash, so a changed password voids it); a policy without a password opens with
/// an empty credential only.
class StoredFormAccessPolicyVerifier : public IAccessPolicyVerifier {
 public:
  [[nodiscard]] bool VerifyUnlock(int32_t policyId, const OrvAccessPolicyHeader& header,
                                  const String& credential) const override;
};

/// Trusts the grants the cue server handed out: a protected policy opens with a grant text
/// ("grant2$" + 64 hex digits; the server checks it on every login that presents it and
/// enforces the privileges itself), a policy without a password with an empty credential.
class GrantAccessPolicyVerifier : public IAccessPolicyVerifier {
 public:
  [[nodiscard]] bool VerifyUnlock(int32_t policyId, const OrvAccessPolicyHeader& header,
                                  const String& credential) const override;
};

/// True for text in the form of a cue server's policy grant.
[[nodiscard]] bool IsPolicyGrantText(const String& text);

/// Settings-store key of this machine's remembered policy unlocks.
inline constexpr const char* kAccessRecordKey = "access";

/// "<id>-<server text>-<policy name>": the key of a policy's entry in the access record.
[[nodiscard]] String MakeAccessRecordKey(int32_t policyId, const String& serverText, const String& policyName);

/// The first entry of `record` (among those with "pname", "pwd" and "apply") named `key`;
/// -1 when none.
[[nodiscard]] int32_t FindAccessRecordEntry(const Message& record, const String& key);

/// Writes `apply` and `credential` into the entry named `key` (appended when missing), bound
/// to `serverId` (0: until reset). "csid" is padded with zeros up to the entry. -1 on failure.
[[nodiscard]] int32_t MergeAccessRecordEntry(Message& record, const String& key, const String& credential, bool apply,
                                             int64_t serverId);

/// Removes entry `index` ("pname", "pwd", "apply" and "csid" values) from `record`.
void RemoveAccessRecordEntry(Message& record, uint32_t index);

/// A remembered grant to present to the cue server on `server`: the entry's key, the policy
/// name the key ends with, and the grant text.
struct RememberedGrant {
  String key;
  String policyName;
  String grant;
};

/// The entries of `record` for policies on `server` that hold a grant and apply it (an
/// entry that only rescinds a policy in force by default opens nothing), bound to no
/// server id or to `hostServerId`.
[[nodiscard]] Queue<RememberedGrant> CollectRememberedGrants(const Message& record, const String& server,
                                                             int64_t hostServerId);

/// The unlocks of the settings key "access": parallel values "pname" (the key text
/// "<policy id>-<server>-<policy name>"), "pwd" (the credential), "apply" and "csid"
/// (0, or the host daemon's server id the unlock is bound to).
///
/// Removes every unlock whose "pwd" is neither a grant nor a stored form (older settings
/// kept the clear password there); the number removed.
uint32_t DropClearPasswordUnlocks(Message& access);

/// Whether policy `policyId` is in force for a client on `server`: its "aph_df", unless
/// the first unlock named for it whose credential verifies says otherwise; an unlock
/// bound to a host server id counts only while `hostServerId` is that id. A policy not
/// enabled (permission bit 2) is never in force.
[[nodiscard]] bool IsAccessPolicyApplied(int32_t policyId, const OrvAccessPolicyHeader& header, const String& server,
                                         const Message& access, int64_t hostServerId,
                                         const IAccessPolicyVerifier& verifier);

}  // namespace msgkit
