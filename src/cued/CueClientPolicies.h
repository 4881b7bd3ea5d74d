// CueClientPolicies.h — the access policies one cue client has opened, and the privilege check over the project's policies.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "db/AccessPolicyTable.h"
#include "db/OrvAccessPolicyHeader.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/DataNode.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// The policies in force for one client session: every policy of the project that
/// applies by default, plus those the client opened by password or grant. An opening
/// holds only while the policy keeps the password form it was opened with, so a changed
/// password closes it. Owned by its session; loop thread only.
/// Restores a policy header from its node payload without ever hashing on the caller's
/// thread: a payload whose "aph_pw" is not a stored form (a clear password from an old
/// project) restores without it, and `*passwordUsable` turns false (no password opens
/// such a policy). -1 when the payload does not restore.
[[nodiscard]] int32_t RestorePolicyHeader(const Message& payload, OrvAccessPolicyHeader& out, bool* passwordUsable);

class CueClientPolicies {
 public:
  /// Opens the policy stored under node name `policyId` while its password form stays
  /// `storedForm`. -1 on out of memory.
  [[nodiscard]] int32_t Open(const String& policyId, const String& storedForm);
  /// Closes one opened policy, or all of them for an empty id.
  void Close(const String& policyId);
  [[nodiscard]] bool IsOpen(const String& policyId) const { return opened_.ContainsKey(policyId); }

  /// Whether privilege `privilege` may be used under the policies of `policiesFolder`
  /// (the project's "policies" node; null or empty: no policies, everything permitted).
  /// The policies in force decide in order of priority (highest first); the first that
  /// decides answers; when none does, the action is permitted. A policy node that does
  /// not restore takes no part.
  /// With `address`, the rules of the privilege decide for that item only.
  [[nodiscard]] bool IsActionPermitted(const DataNode* policiesFolder, int32_t privilege,
                                       const ControlPointAddress* address = nullptr) const;
  /// The policies of `policiesFolder` in force for this client, in the order they decide,
  /// into `out` (emptied first), ready for `AccessPolicyTable::IsActionPermitted`: one
  /// table answers many questions. -1 when memory runs out (`out` then refuses everything).
  [[nodiscard]] int32_t BuildTable(const DataNode& policiesFolder, AccessPolicyTable& out) const;

 private:
  Hashtable<String, String> opened_;
};

}  // namespace msgkit
