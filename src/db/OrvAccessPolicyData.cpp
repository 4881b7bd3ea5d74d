// OrvAccessPolicyData.cpp — archive, restore and rule checks of access-policy data.
#include "db/OrvAccessPolicyData.h"

#include "db/OrvDBObjectInternal.h"
#include "msgkit/util/Log.h"

#include <cstdio>

namespace msgkit {

namespace {

// Decides whether an action is permitted, refused or left open, from one grant bit and one deny
// bit per privilege id and a list of address sets that narrows both, and carries all of this
// through an archive message. A set that cannot be decoded leaves an empty one in its place in the
// list, with its raw bytes kept under the same id and position. List positions and these marks
// must therefore stay in step: saving writes the raw bytes back by them, and RuleAllowsAddress
// looks at the mark before the set.
constexpr const char* kGrantBitsField = "apd_gb";
constexpr const char* kDenyBitsField = "apd_db";
constexpr char kRulePrefix[] = "apd_r";
// sizeof counts the terminating zero, so "apd_r" gives 6 - 1 = 5.
constexpr uint32_t kRulePrefixLength = sizeof(kRulePrefix) - 1;

// The id of a rule field: "apd_r" then 1 to 10 decimal digits and nothing else, within
// 32 bits. Anything else is not a rule field.
[[nodiscard]] bool ParseRuleFieldName(const String& name, uint32_t& outId) {
  if (!name.StartsWith(kRulePrefix)) return false;
  const uint32_t digits = name.Length() - kRulePrefixLength;
  // Ten digits cannot overflow the 64-bit sum, but they can pass 32 bits: "apd_r4294967296" gets
  // through here and is turned down by the UINT32_MAX test after the loop.
  if (digits == 0 || digits > 10) return false;
  uint64_t id = 0;
  for (const char* p = name.Cstr() + kRulePrefixLength; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    id = id * 10 + uint64_t(*p - '0');
  }
  if (id > UINT32_MAX) return false;
  outId = uint32_t(id);
  return true;
}

// A walk over the rule table from its first entry. The one-argument form of the
// iterator is ambiguous for uint32_t keys (the flags look like a start key), so the
// walk is started at the first key explicitly.
[[nodiscard]] OrvAccessPolicyData::RuleTable::Iterator WalkRules(const OrvAccessPolicyData::RuleTable& rules) {
  const uint32_t* first = rules.GetFirstKey();
  // An empty table has no first key to start from, so callers get an iterator over nothing.
  if (first == nullptr) return OrvAccessPolicyData::RuleTable::Iterator();
  return OrvAccessPolicyData::RuleTable::Iterator(rules, *first, kHashtableIteratorNoRegister);
}

// The id fills the upper half and the position the lower, so no two pairs share a key: id 3,
// position 2 gives 12884901890. The id must be widened before the shift, or its bits would be
// lost.
[[nodiscard]] uint64_t UndecodableKey(uint32_t privilegeId, uint32_t index) {
  return (uint64_t(privilegeId) << 32) | index;
}

}  // namespace

int32_t OrvAccessPolicyData::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  // Zero bits are left out, and SetFromMessage starts from 0 when the field is absent. The cast to
  // signed and back keeps all 64 bits.
  if (grantBits_ != 0 && archive.AppendInt64(kGrantBitsField, int64_t(grantBits_)) != 0) return -1;
  if (denyBits_ != 0 && archive.AppendInt64(kDenyBitsField, int64_t(denyBits_)) != 0) return -1;
  RuleTable::Iterator it = WalkRules(rules_);
  const uint32_t* id = nullptr;
  RuleList* sets = nullptr;
  while (it.GetNextKeyAndValue(id, sets) == 0) {
    char name[24];
    snprintf(name, sizeof(name), "%s%lu", kRulePrefix, static_cast<unsigned long>(*id));
    for (uint32_t i = 0; i < sets->GetNumItems(); ++i) {
      // Raw bytes go into the same field at the same position as the set they stand for, so a
      // value that could not be read here is passed on unchanged.
      const FlatCountableRef* raw = undecodable_.GetValuePointer(UndecodableKey(*id, i));
      const int32_t added = raw != nullptr
                                ? archive.AddReferenceItem(name, *raw, kIndexedBlockAddressSetTypeCode, false)
                                : archive.AppendFlattened(name, (*sets)[i]);
      if (added != 0) return -1;
    }
  }
  return 0;
}

int32_t OrvAccessPolicyData::SetFromMessage(const Message& archive) {
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;
  int64_t grant = 0, deny = 0;
  (void)archive.ReadInt64(kGrantBitsField, grant);
  (void)archive.ReadInt64(kDenyBitsField, deny);
  grantBits_ = uint64_t(grant);
  denyBits_ = uint64_t(deny);

  // Both tables are emptied together, since a mark left from earlier data would apply to a new set
  // at the same id and position.
  rules_.Clear();
  undecodable_.Clear();
  MessageFieldIterator names = archive.IterateFieldNames(kIndexedBlockAddressSetTypeCode, kHashtableIteratorNoRegister);
  for (const String* name = names.NextName(); name != nullptr; name = names.NextName()) {
    uint32_t id = 0;
    if (!ParseRuleFieldName(*name, id)) continue;
    RuleList* sets = rules_.GetOrPut(id);
    if (sets == nullptr) continue;  // out of memory (logged): the rule is skipped
    const uint32_t count = archive.CountFieldItems(*name, kIndexedBlockAddressSetTypeCode);
    uint32_t undecodable = 0;
    for (uint32_t i = 0; i < count; ++i) {
      IndexedBlockAddressSet set;
      if (archive.ReadFlatObject(*name, i, set) != 0) {
        ++undecodable;
        set.Clear();
        FlatCountableRef raw;
        // The mark is stored before the empty set is appended. If that fails, the rule is dropped
        // with the marks of positions 0 to i - 1, and `sets` then points to a removed entry, so
        // the loop must end.
        if (archive.ReadFlatReference(*name, i, raw) != 0 || undecodable_.PutValue(UndecodableKey(id, i), raw) != 0) {
          // Without the mark the empty set would match every address.
          DropRuleAndGrant(id, i);
          break;
        }
      }
      // Appended for unreadable values too, to keep list positions equal to item positions. On
      // failure position i may already have a mark, hence i + 1: a failure at i = 2 clears the
      // marks 0, 1 and 2.
      if (sets->AppendItem(set) != 0) {
        DropRuleAndGrant(id, i + 1);  // out of memory (logged)
        break;
      }
    }
    if (undecodable > 0) {
      (void)WriteLogLine(kLogError,
                         "OrvAccessPolicyData:  %u of %u values of [%s] are not address sets; they grant nothing\n",
                         undecodable, count, name->Cstr());
    }
  }
  return 0;
}

bool OrvAccessPolicyData::IsEqualTo(const OrvDBObject& other) const {
  const OrvAccessPolicyData* data = dynamic_cast<const OrvAccessPolicyData*>(&other);
  if (data == nullptr || !CommonFieldsEqual(other)) return false;
  if (grantBits_ != data->grantBits_ || denyBits_ != data->denyBits_) return false;
  // With equal counts, finding each id of this side on the other proves that the ids are the same.
  if (rules_.GetNumItems() != data->rules_.GetNumItems()) return false;
  RuleTable::Iterator it = WalkRules(rules_);
  const uint32_t* id = nullptr;
  RuleList* sets = nullptr;
  while (it.GetNextKeyAndValue(id, sets) == 0) {
    const RuleList* theirs = data->rules_.GetValuePointer(*id);
    if (theirs == nullptr || *theirs != *sets) return false;
  }
  return true;
}

String OrvAccessPolicyData::ToString() const {
  String text = OrvDBObject::ToString();
  (void)text.AppendString(dbinternal::FillPlaceholders(
      " grantBits=%1 denyBits=%2", {dbinternal::UnsignedText(grantBits_), dbinternal::UnsignedText(denyBits_)}));
  return text;
}

void OrvAccessPolicyData::SetGrant(uint32_t privilegeId, bool on) {
  // Shifting a 64-bit value by 64 or more is undefined, so such ids are ignored. Rules, in
  // contrast, can be stored for any 32-bit id.
  if (privilegeId >= 64) return;
  grantBits_ = on ? (grantBits_ | (uint64_t(1) << privilegeId)) : (grantBits_ & ~(uint64_t(1) << privilegeId));
}

void OrvAccessPolicyData::SetDeny(uint32_t privilegeId, bool on) {
  if (privilegeId >= 64) return;
  denyBits_ = on ? (denyBits_ | (uint64_t(1) << privilegeId)) : (denyBits_ & ~(uint64_t(1) << privilegeId));
}

// New sets go to the end, so existing positions and their marks stay valid. Sets under one id are
// alternatives: an address needs to match only one.
int32_t OrvAccessPolicyData::AddRuleSet(uint32_t privilegeId, const IndexedBlockAddressSet& set) {
  RuleList* sets = rules_.GetOrPut(privilegeId);
  if (sets == nullptr) return -1;
  return sets->AppendItem(set);
}

bool OrvAccessPolicyData::HasRuleFor(uint32_t privilegeId) const {
  const RuleList* sets = rules_.GetValuePointer(privilegeId);
  return sets != nullptr && sets->HasItems();
}

bool OrvAccessPolicyData::HasAnyRule() const {
  RuleTable::Iterator it = WalkRules(rules_);
  for (RuleList* sets = it.NextValue(); sets != nullptr; sets = it.NextValue()) {
    // An id can be present with an empty list, so the number of table entries does not answer
    // this.
    if (sets->HasItems()) return true;
  }
  return false;
}

void OrvAccessPolicyData::DropRuleAndGrant(uint32_t privilegeId, uint32_t numSets) {
  // A grant without its rule would cover every address, so the grant goes with it.
  (void)rules_.RemoveEntry(privilegeId);
  for (uint32_t i = 0; i < numSets; ++i) (void)undecodable_.RemoveEntry(UndecodableKey(privilegeId, i));
  // The deny bit stays as it is; with no rule left, a denial covers every address.
  SetGrant(privilegeId, false);
  (void)WriteLogLine(kLogError, "OrvAccessPolicyData:  rule %u could not be kept; its grant is off\n", privilegeId);
}

bool OrvAccessPolicyData::IsUndecodable(uint32_t privilegeId, uint32_t index) const {
  return undecodable_.HasItems() && undecodable_.ContainsKey(UndecodableKey(privilegeId, index));
}

bool OrvAccessPolicyData::RuleAllowsAddress(uint32_t privilegeId, const ControlPointAddress& address,
                                            bool forGrant) const {
  const RuleList* sets = rules_.GetValuePointer(privilegeId);
  // No rule means no restriction, for a grant and for a denial alike.
  if (sets == nullptr || sets->IsEmpty()) return true;
  for (uint32_t i = 0; i < sets->GetNumItems(); ++i) {
    // An undecodable set counts against the caller both ways: it adds nothing to a grant but makes
    // a denial apply. If it is the rule's only set, the result is false for a grant and true for a
    // denial.
    if (IsUndecodable(privilegeId, i)) {
      if (forGrant) continue;
      return true;
    }
    if ((*sets)[i].Contains(address, true)) return true;
  }
  return false;
}

PolicyDecision OrvAccessPolicyData::DecideAction(uint32_t privilegeId, const ControlPointAddress* address) const {
  // The grant is looked at first, so it wins when both bits are set and the rule covers the
  // address. Without an address the grant bit alone is enough, whatever its rules.
  if (Grants(privilegeId) && (address == nullptr || RuleAllowsAddress(privilegeId, *address))) {
    return PolicyDecision::kPermitted;
  }
  if (Denies(privilegeId)) {
    // "No rules at all" is covered by "no rule for the id".
    if (address == nullptr ? !HasRuleFor(privilegeId) : RuleAllowsAddress(privilegeId, *address, false)) {
      return PolicyDecision::kRefused;
    }
  }
  return PolicyDecision::kUndecided;
}

}  // namespace msgkit
