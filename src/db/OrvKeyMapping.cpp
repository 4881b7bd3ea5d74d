// OrvKeyMapping.cpp — archive, restore, equality, debug text and reserved keys of key mappings.
#include "db/OrvKeyMapping.h"

#include "db/OrvDBObjectInternal.h"

namespace msgkit {

namespace {

// Each field holds one value, except "km_ip", which repeats once per client address.
constexpr const char* kActionField = "km_act";
constexpr const char* kTargetTypeField = "km_typ";
constexpr const char* kTargetIdField = "km_id";
constexpr const char* kKeyField = "km_key";
constexpr const char* kStateField = "km_state";
constexpr const char* kAddressField = "km_ip";

// Both members must match exactly, so each set of modifiers needs its own row.
struct ReservedCombination {
  uint32_t key;
  uint32_t state;
};

// Combinations the operating system takes before the application sees them.
constexpr ReservedCombination kReservedCombinations[] = {
    {keymapping::kKeySpace, keymapping::kAltModifier},
    {keymapping::kKeyF4, keymapping::kAltModifier},
    {'B', keymapping::kMetaModifier},
    {'D', keymapping::kMetaModifier},
    {'E', keymapping::kMetaModifier},
    {'L', keymapping::kMetaModifier},
    {'M', keymapping::kMetaModifier},
    {'R', keymapping::kMetaModifier},
    {'U', keymapping::kMetaModifier},
    {keymapping::kKeyF1, keymapping::kMetaModifier},
    {'F', keymapping::kMetaModifier},
    {'F', keymapping::kMetaModifier | keymapping::kControlModifier},
    {keymapping::kKeyEscape, keymapping::kControlModifier},
    {keymapping::kKeyEscape, keymapping::kAltModifier},
    {keymapping::kKeyEscape, keymapping::kMetaModifier | keymapping::kAltModifier},
    {keymapping::kKeyTab, keymapping::kMetaModifier},
    {keymapping::kKeyTab, keymapping::kAltModifier},
    {keymapping::kKeyTab, keymapping::kMetaModifier | keymapping::kAltModifier},
    {keymapping::kKeyDelete, keymapping::kControlModifier | keymapping::kAltModifier},
};

}  // namespace

// The base call comes first and also sets the what-code. The unsigned members are stored as int32
// with the same bits and cast back on restore: the address 0xC0A80001 is archived as -1062731775
// and returns unchanged.
int32_t OrvKeyMapping::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  if (archive.AppendInt32(kActionField, int32_t(action_)) != 0) return -1;
  if (archive.AppendInt32(kTargetTypeField, int32_t(targetType_)) != 0) return -1;
  if (archive.AppendInt32(kTargetIdField, targetId_) != 0) return -1;
  if (archive.AppendInt32(kKeyField, int32_t(key_)) != 0) return -1;
  if (archive.AppendInt32(kStateField, int32_t(state_)) != 0) return -1;
  // An empty list writes no "km_ip" at all, which restores as an empty list and so still means
  // every client.
  for (uint32_t i = 0; i < clientAddresses_.GetNumItems(); ++i) {
    if (archive.AppendInt32(kAddressField, int32_t(clientAddresses_[i])) != 0) return -1;
  }
  return 0;
}

int32_t OrvKeyMapping::SetFromMessage(const Message& archive) {
  // The base method makes the same check, but it has to come before the reservation, so that an
  // archive of another kind is refused before the address list is touched.
  if (archive.what != 0 && !AcceptsTypeCode(archive.what)) return -1;
  // Room for the addresses first: a list cut short by lack of memory would widen the
  // mapping (an empty list means every machine). The count is of values the Message
  // really holds, four bytes each.
  const uint32_t count = archive.CountFieldItems(kAddressField, kInt32TypeCode);
  if (clientAddresses_.EnsureCapacity(count) != 0) return -1;  // logged by the queue; unchanged
  // It refuses only a what-code, and that has been checked above, so the common fields are not
  // replaced without the mapping's own fields following.
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;

  // An archive without these fields gives recall, subcue, no target (-1) and key 0, the same state
  // as a new mapping.
  int32_t action = 0, targetType = 0, targetId = -1, key = 0, state = 0;
  (void)archive.ReadInt32(kActionField, action);  // missing or mistyped: the default
  (void)archive.ReadInt32(kTargetTypeField, targetType);
  (void)archive.ReadInt32(kTargetIdField, targetId);
  (void)archive.ReadInt32(kKeyField, key);
  (void)archive.ReadInt32(kStateField, state);
  action_ = uint32_t(action);
  targetType_ = uint32_t(targetType);
  targetId_ = targetId;
  key_ = uint32_t(key);
  state_ = uint32_t(state);

  // The old addresses go only here, after the last step that can return -1. The appends below
  // depend on the capacity reserved at the top.
  clientAddresses_.RemoveAllItems();
  int32_t address = 0;
  // Stops at the first value that can't be read; `address` is overwritten on each pass.
  for (uint32_t i = 0; i < count && archive.ReadInt32(kAddressField, i, address) == 0; ++i) {
    (void)clientAddresses_.AppendItem(uint32_t(address));  // room reserved above
  }
  return 0;
}

bool OrvKeyMapping::IsEqualTo(const OrvDBObject& other) const {
  // The pointer form of the cast gives null for another class instead of throwing, and the null
  // test must stay first because the later comparisons use the pointer.
  const OrvKeyMapping* mapping = dynamic_cast<const OrvKeyMapping*>(&other);
  return mapping != nullptr && CommonFieldsEqual(other) && action_ == mapping->action_ &&
         targetType_ == mapping->targetType_ && targetId_ == mapping->targetId_ && key_ == mapping->key_ &&
         state_ == mapping->state_ && clientAddresses_ == mapping->clientAddresses_;
}

String OrvKeyMapping::ToString() const {
  using namespace dbinternal;
  // "ips" shows how many addresses there are, not the addresses: 0 means that the mapping applies
  // everywhere.
  String text = OrvDBObject::ToString();
  (void)text.AppendString(FillPlaceholders(
      " action=[%1] targetType=[%2] targetID=[%3] key=[%4] state=[%5] ips=[%6]",
      {UnsignedText(action_), UnsignedText(targetType_), SignedText(targetId_), UnsignedText(key_),
       UnsignedText(state_), UnsignedText(clientAddresses_.GetNumItems())}));
  return text;
}

bool OrvKeyMapping::AppliesToClient(uint32_t address) const {
  // The empty test is what makes a mapping without addresses global; the search alone would give
  // -1 and refuse every client.
  return clientAddresses_.IsEmpty() || clientAddresses_.LastIndexOfItem(address) >= 0;
}

bool OrvKeyMapping::IsReservedKeyCombination() const {
  // Key 0 is the value of a new mapping, so one that has no key yet counts as reserved.
  if (key_ == 0) return true;
  for (const ReservedCombination& row : kReservedCombinations) {
    // The modifiers are compared as a whole, not bit by bit. Alt+F4 (state 0x08000000) is
    // reserved, while Alt+Shift+F4 (0x0A000000) is not. Letters match only as upper-case codes.
    if (row.key == key_ && row.state == state_) return true;
  }
  return false;
}

}  // namespace msgkit
