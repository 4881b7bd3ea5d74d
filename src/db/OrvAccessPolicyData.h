// OrvAccessPolicyData.h — the privileges an access policy grants and denies, and their address rules.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "db/OrvDBObject.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// The address a privilege check of the project object `id` (a cue or subcue id) asks
/// about: its low 16 bits in the first component and its high 16 bits in the second, so
/// an id of 16 bits reads as before and a longer one is never taken for its low bits.
[[nodiscard]] constexpr ControlPointAddress ObjectIdAddress(int32_t id) {
  return ControlPointAddress(static_cast<int16_t>(static_cast<uint32_t>(id) & 0xFFFFu),
                             static_cast<int16_t>(static_cast<uint32_t>(id) >> 16));
}

/// What one policy says about one action.
enum class PolicyDecision : int32_t { kUndecided = 0, kPermitted = 1, kRefused = 2 };

/// The "apdata" child of an access policy ("default/policies/<id>/apdata"); keeps no
/// dates. Bit n of the grant and deny bits is privilege id n (0 … 36 in use); a rule
/// limits a grant or denial of one privilege to the addresses of its sets (id 0:
/// control-point addresses; the object privileges: object ids as one-component
/// addresses). An empty rule list counts as no rule, as it cannot be archived.
/// Plain value, one thread at a time.
class OrvAccessPolicyData : public OrvDBObject {
 public:
  using RuleList = Queue<IndexedBlockAddressSet>;
  using RuleTable = Hashtable<uint32_t, RuleList>;

  OrvAccessPolicyData() : rules_(7) {}
  OrvAccessPolicyData(const OrvAccessPolicyData&) = default;
  OrvAccessPolicyData& operator=(const OrvAccessPolicyData&) = default;

  /// The common fields, "apd_gb" and "apd_db" when not 0, then per rule a field
  /// "apd_r<id>" of the sets' flattened values ('csi5').
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  /// Rules come from the 'csi5' fields named "apd_r" and a decimal id (other names and
  /// types are ignored). A value that does not unflatten (logged) keeps its place as an
  /// empty set marked undecodable: it grants nothing, denies everything, and is saved
  /// back with its original bytes.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvAccessPolicyDataTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return false; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  /// Adds " grantBits=<u64> denyBits=<u64>".
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvAccessPolicyData"; }

  [[nodiscard]] uint64_t GetGrantBits() const { return grantBits_; }
  void SetGrantBits(uint64_t bits) { grantBits_ = bits; }
  [[nodiscard]] uint64_t GetDenyBits() const { return denyBits_; }
  void SetDenyBits(uint64_t bits) { denyBits_ = bits; }
  /// Ids 0 … 63; others are ignored.
  void SetGrant(uint32_t privilegeId, bool on);
  void SetDeny(uint32_t privilegeId, bool on);
  [[nodiscard]] bool Grants(uint32_t privilegeId) const { return privilegeId < 64 && ((grantBits_ >> privilegeId) & 1u); }
  [[nodiscard]] bool Denies(uint32_t privilegeId) const { return privilegeId < 64 && ((denyBits_ >> privilegeId) & 1u); }

  [[nodiscard]] RuleTable& GetRules() { return rules_; }
  [[nodiscard]] const RuleTable& GetRules() const { return rules_; }
  /// Appends one set to the rule of `privilegeId`; -1 on out of memory.
  [[nodiscard]] int32_t AddRuleSet(uint32_t privilegeId, const IndexedBlockAddressSet& set);
  /// The id has a rule with at least one set.
  [[nodiscard]] bool HasRuleFor(uint32_t privilegeId) const;
  /// Some id has a rule with at least one set.
  [[nodiscard]] bool HasAnyRule() const;

  /// True without rules at all or without a rule for the id; otherwise true when some
  /// set of the id's rule contains the address (an empty component matches all). An
  /// undecodable set matches nothing for a grant and everything for a denial, so that
  /// both fail closed.
  [[nodiscard]] bool RuleAllowsAddress(uint32_t privilegeId, const ControlPointAddress& address,
                                       bool forGrant = true) const;
  /// The set at `index` of the id's rule did not unflatten.
  [[nodiscard]] bool IsUndecodable(uint32_t privilegeId, uint32_t index) const;
  /// The grant decides first (permitted with no address, or when the rule allows it),
  /// then the denial (refused with no address when there is no rule for the id, or with
  /// an address the rule allows); otherwise undecided.
  [[nodiscard]] PolicyDecision DecideAction(uint32_t privilegeId, const ControlPointAddress* address) const;

 private:
  // Removes the rule of `privilegeId` (its first `numSets` sets read so far) and its grant bit.
  void DropRuleAndGrant(uint32_t privilegeId, uint32_t numSets);

  uint64_t grantBits_ = 0;
  uint64_t denyBits_ = 0;
  RuleTable rules_;
  // Rule values that did not unflatten, keyed by id << 32 | index, with their bytes.
  Hashtable<uint64_t, FlatCountableRef> undecodable_;
};

}  // namespace msgkit
