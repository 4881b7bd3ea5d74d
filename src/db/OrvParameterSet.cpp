// OrvParameterSet.cpp — archive, restore, texts and wildcard checks of control-point sets.
#include "db/OrvParameterSet.h"

#include "controlpoints/DoubleMapping.h"
#include "db/OrvDBObjectInternal.h"

namespace msgkit {

namespace {

constexpr const char* kSetsField = "ps_sets";

}  // namespace

// Each step stops at its first failure with -1, so a failed save can leave the archive partly
// filled; only a return of 0 means it is complete.
int32_t OrvParameterSet::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  for (uint32_t i = 0; i < contents_.GetNumItems(); ++i) {
    // Every set gets a Message of its own. They all go under one field name, so the append order
    // alone carries the order of the list.
    MessageRef set = ObtainMessageFromPool(0);
    if (!set || contents_[i].SaveToMessage(*set) != 0) return -1;
    if (archive.AppendMessage(kSetsField, set) != 0) return -1;
  }
  return 0;
}

int32_t OrvParameterSet::SetFromMessage(const Message& archive) {
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;
  // Cleared only once the common fields have been accepted, so a refused Message leaves the old
  // contents in place.
  contents_.RemoveAllItems();
  MessageRef value;
  // The read fails at the first index past the last value, which ends the loop; an archive without
  // the field gives an empty list. A skipped value leaves no gap: if the second of three is
  // unreadable, the third becomes contents_[1].
  for (uint32_t i = 0; archive.ReadMessage(kSetsField, i, value) == 0; ++i) {
    IndexedBlockAddressSet set;
    if (!value || set.SetFromMessage(*value) != 0) continue;
    if (contents_.AppendItem(set) != 0) break;  // out of memory (logged): keep what fits
  }
  return 0;
}

bool OrvParameterSet::IsEqualTo(const OrvDBObject& other) const {
  const OrvParameterSet* set = dynamic_cast<const OrvParameterSet*>(&other);
  return set != nullptr && CommonFieldsEqual(other) && contents_ == set->contents_;
}

String OrvParameterSet::GetContentsText() const {
  String text;
  for (uint32_t i = 0; i < contents_.GetNumItems(); ++i) {
    if (i > 0) (void)text.AppendChar(' ');
    (void)text.AppendChar('(');
    (void)text.AppendString(contents_[i].ToString(true, true));
    (void)text.AppendChar(')');
  }
  return text;
}

String OrvParameterSet::ToString() const {
  String text = OrvDBObject::ToString();
  (void)text.AppendString(dbinternal::FillPlaceholders(" contents=[%1]", {GetContentsText()}));
  return text;
}

// Stops at the first dimension that has no mapping. An empty list of sets, or one without
// wildcards, gives true, since nothing needs resolving.
bool OrvParameterSet::CanResolveWildcards(const IWildcardLookup& lookup) const {
  for (uint32_t i = 0; i < contents_.GetNumItems(); ++i) {
    const IndexedBlockAddressSet& set = contents_[i];
    // Tested before the dimension list is fetched, so a null list counts as failure only for a set
    // that does have wildcards.
    if (set.GetNumWildcardComponents() == 0) continue;
    const Queue<ControlPointAddress>* dimensions = set.GetWildcardDimensions();
    if (dimensions == nullptr) return false;
    for (uint32_t d = 0; d < dimensions->GetNumItems(); ++d) {
      const ControlPointAddress& dimension = (*dimensions)[d];
      if (!lookup.GetSingleMapping(dimension) && !lookup.GetDoubleMappings(dimension)) return false;
    }
  }
  return true;
}

}  // namespace msgkit
