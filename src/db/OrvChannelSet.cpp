// OrvChannelSet.cpp — archive, restore, equality and debug text of index sets.
#include "db/OrvChannelSet.h"

#include "controlpoints/ListAddressSet.h"
#include "db/OrvDBObjectInternal.h"

namespace msgkit {

namespace {

constexpr const char* kIndexTypeField = "cs_cat";
constexpr const char* kAllowedField = "cs_allow";
constexpr const char* kDefaultField = "cs_ranges";

}  // namespace

int32_t OrvChannelSet::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  MessageRef indexType = ObtainMessageFromPool(0);
  if (!indexType) return -1;
  // The index type travels as a one-element address set in a Message of its own. The constructor
  // returns no status, so a size other than 1 is how a failed insertion shows.
  ListAddressSet holder(indexType_);
  if (holder.GetSize() != 1) return -1;  // out of memory, logged by the queue
  if (holder.SaveToMessage(*indexType) != 0) return -1;
  if (archive.AppendMessage(kIndexTypeField, indexType) != 0) return -1;
  if (allowedIndices_.AddToMessage(kAllowedField, archive) != 0) return -1;
  if (defaultIndices_.AddToMessage(kDefaultField, archive) != 0) return -1;
  return 0;
}

int32_t OrvChannelSet::SetFromMessage(const Message& archive) {
  // This is the one failure that is passed on, and it returns before the index lists or the index
  // type are touched.
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;
  (void)defaultIndices_.SetFromMessageField(kDefaultField, archive);  // out of memory: logged
  (void)allowedIndices_.SetFromMessageField(kAllowedField, archive);
  // Set before reading, so that a missing, unreadable or empty cs_cat ends at the default index
  // type and not at the one this object held before.
  indexType_ = ControlPointAddress(-1);
  MessageRef indexType;
  if (archive.ReadMessage(kIndexTypeField, 0, indexType) == 0 && indexType) {
    ListAddressSet holder;
    // The size test must come before element 0 is read, since an empty set can restore without
    // error. Only the first address counts: a holder with three gives its first, and the next save
    // writes that one alone.
    if (holder.SetFromMessage(*indexType) == 0 && holder.GetSize() > 0) indexType_ = holder.GetAddresses()[0];
  }
  return 0;
}

bool OrvChannelSet::IsEqualTo(const OrvDBObject& other) const {
  const OrvChannelSet* set = dynamic_cast<const OrvChannelSet*>(&other);
  // The null test has to stay first, as the later terms dereference the cast result; an object of
  // another class is simply unequal.
  return set != nullptr && indexType_ == set->indexType_ && CommonFieldsEqual(other) &&
         defaultIndices_ == set->defaultIndices_ && allowedIndices_ == set->allowedIndices_;
}

String OrvChannelSet::ToString() const {
  String text = OrvDBObject::ToString();
  (void)text.AppendString(dbinternal::FillPlaceholders(
      " defaultRanges=[%1] allowedRanges=[%2] category=[%3]",
      {defaultIndices_.ToString(true, true), allowedIndices_.ToString(true, true), indexType_.ToString(true)}));
  return text;
}

}  // namespace msgkit
