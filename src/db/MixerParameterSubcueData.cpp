// MixerParameterSubcueData.cpp — archive, texts, recall sets and per-entry edits of mixer-settings subcue data.
#include "db/MixerParameterSubcueData.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/CaptureTimesAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/ValueSetFactory.h"
#include "db/MixerParameterSubcueDataInternal.h"
#include "db/OrvDBObject.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

#include <cmath>
#include <cstdio>

namespace msgkit {

namespace {

// Names the field in saved data: under another name, SetFromMessage would find no entries in
// existing archives.
constexpr const char* kEntriesField = "mpsd_ae";
// Wait before fade is the order in which GetValueSet appends the time runs.
constexpr int16_t kTimeCodes[] = {component::kWaitTime, component::kFadeTime};

// Any code other than kWaitTime yields the fade.
uint32_t TimeOf(const MixerParameterTarget& target, int16_t code) {
  return code == component::kWaitTime ? target.wait : target.fade;
}

// A pooled single value set of `value` for `count` addresses appended to `multi`.
int32_t AppendValueRun(MultiValueSet& multi, const ControlPointValue& value, uint32_t count) {
  // One run stands for `count` equal values, so an entry of many addresses costs a single subset.
  Ref<SingleValueSet> run(GetControlPointValueSetFactory().GetControlPointValueSetForCode(kSingleValueSetTypeCode));
  if (!run) return -1;
  run->SetValue(value);
  run->SetCount(count);
  return multi.GetSubsets().AppendItem(ControlPointValueSetRef(run));
}

// v clamped to the raw values of positions 0 and 1 of `normalizer`, when all three
// have one kind.
ControlPointValue Clamped(const ControlPointValue& v, const ControlPointValueNormalizerRef& normalizer) {
  if (!normalizer) return v;
  const ControlPointValue lo = normalizer->Denormalize(ControlPointValue(0.0f));
  const ControlPointValue hi = normalizer->Denormalize(ControlPointValue(1.0f));
  // A value of another type than the limits passes unclamped. With float limits 0.0 and 1.0, a
  // float 1.2 becomes 1.0 but an integer 5 stays 5.
  if (v.GetType() != lo.GetType() || v.GetType() != hi.GetType()) return v;
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

int32_t CompareEntriesByAddress(const MixerParameterAddressesEntryRef* a, const MixerParameterAddressesEntryRef* b,
                                void*) {
  // Null entries sort to the front and count as equal to each other, which keeps the order
  // consistent.
  if (!*a || !*b) return *a ? 1 : (*b ? -1 : 0);
  if ((*a)->GetAddresses().IsLessThan((*b)->GetAddresses(), true)) return -1;
  if ((*b)->GetAddresses().IsLessThan((*a)->GetAddresses(), true)) return 1;
  return 0;
}

}  // namespace

// Copies references, not entries. ModifyEntry writes into the entry itself, so a change made
// through one copy shows in the other while they share it.
MixerParameterSubcueData::MixerParameterSubcueData(const MixerParameterSubcueData& other)
    : RefCountable(), AutoSelectState(other) {
  // Out of memory leaves the copy with fewer entries; the queue has logged it.
  (void)entries_.AddTailRange(other.entries_);
}

int32_t MixerParameterSubcueData::SaveToMessage(Message& message) const {
  message.what = kMixerParameterSubcueDataTypeCode;
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    // A null entry fails the whole save, although the other methods skip it. On -1 the message may
    // already hold earlier entries.
    if (!entries_[i]) return -1;
    MessageRef entryMessage = ObtainMessageFromPool();
    if (!entryMessage || entries_[i]->SaveToMessage(*entryMessage) != 0) return -1;
    if (message.AppendMessage(kEntriesField, entryMessage) != 0) return -1;
  }
  return AutoSelectState::SaveToMessage(message);
}

int32_t MixerParameterSubcueData::SetFromMessage(const Message& message) {
  // A restore replaces the list rather than adding to it.
  entries_.RemoveAllItems();
  // One entry per sub-Message the archive really holds: the list grows with the data.
  MessageRef entryMessage;
  for (uint32_t i = 0; message.ReadMessage(kEntriesField, i, entryMessage) == 0; ++i) {
    MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
    if (!entry) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      continue;
    }
    // A null sub-Message still yields an entry with default contents, so the entries after it keep
    // their positions.
    if (entryMessage) (void)entry->SetFromMessage(*entryMessage);  // never fails
    (void)entries_.AppendItem(entry);                                // out of memory logged by the queue
  }
  return AutoSelectState::SetFromMessage(message);
}

String MixerParameterSubcueData::ToString(uint32_t indent) const {
  String text;
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    // Null entries get no line, so line numbers here can differ from entry indices; PrintToStream
    // numbers them all.
    if (!entries_[i]) continue;
    (void)text.AppendString(entries_[i]->ToString(indent));
    (void)text.AppendChar('\n');
  }
  return text;
}

void MixerParameterSubcueData::PrintToStream() const {
  std::printf("MixerParameterSubcueData %p: %lu entries\n", static_cast<const void*>(this),
              static_cast<unsigned long>(entries_.GetNumItems()));
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    std::printf(" Entry %lu: ", static_cast<unsigned long>(i));
    if (entries_[i]) entries_[i]->PrintToStream();
  }
}

uint32_t MixerParameterSubcueData::GetNumAddresses() const {
  // Summed in 64 bits and capped: two entries of 3000000000 addresses give 4294967295, where 32
  // bits would wrap to 1705032704. Disabled entries count, and an address named by two entries
  // counts twice.
  uint64_t sum = 0;
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    if (entries_[i]) sum += entries_[i]->GetAddresses().GetSize();
  }
  return sum > UINT32_MAX ? UINT32_MAX : uint32_t(sum);
}

ControlPointAddressSetRef MixerParameterSubcueData::GetAddressSet(bool includeTimes, bool asIndexedBlockCopies,
                                                                  bool includeDisabled) const {
  (void)asIndexedBlockCopies;  // copies either way: a set that outlives an edit must not change with it
  Ref<MultiAddressSet> multi(CreateEmptyAddressSet(kMultiAddressSetTypeCode));
  if (!multi) return ControlPointAddressSetRef();
  // Each entry adds its addresses and then, if wanted, their times. GetValueSet walks the entries
  // with the same filter and order, so a change here must be made there too.
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    const MixerParameterAddressesEntryRef& entry = entries_[i];
    if (!entry || !(entry->GetTarget().enabled || includeDisabled)) continue;
    Ref<IndexedBlockAddressSet> copy(CreateEmptyAddressSet(kIndexedBlockAddressSetTypeCode));
    if (!copy) return ControlPointAddressSetRef();
    *copy = entry->GetAddresses();
    // The assignment reports no status, so comparing the copy with its source is what reveals an
    // incomplete one.
    if (*copy != entry->GetAddresses()) return ControlPointAddressSetRef();  // out of memory, logged
    if (multi->GetSubsets().AppendItem(ControlPointAddressSetRef(copy)) != 0) return ControlPointAddressSetRef();
    if (!includeTimes) continue;
    // No times set means that only the entry's own addresses are sent; that is not an error.
    const ControlPointAddressSetRef times = CreateCaptureTimesAddressSet(entry->GetAddresses(), true);
    if (times && multi->GetSubsets().AppendItem(times) != 0) return ControlPointAddressSetRef();
  }
  return ControlPointAddressSetRef(multi);
}

ControlPointValueSetRef MixerParameterSubcueData::GetValueSet(bool includeTimes, bool includeDisabled) const {
  Ref<MultiValueSet> multi(GetControlPointValueSetFactory().GetControlPointValueSetForCode(kMultiValueSetTypeCode));
  if (!multi) return ControlPointValueSetRef();
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    const MixerParameterAddressesEntryRef& entry = entries_[i];
    if (!entry || !(entry->GetTarget().enabled || includeDisabled)) continue;
    const IndexedBlockAddressSet& set = entry->GetAddresses();
    // The length of every run for this entry. Four addresses with wait 1500 and fade 2000 give
    // four values, four times 1500 and four times 2000 when the kind has both times.
    const uint32_t n = set.GetSize();
    if (AppendValueRun(*multi, entry->GetTarget().value, n) != 0) return ControlPointValueSetRef();
    if (!includeTimes) continue;
    // The runs follow the capture-times set GetAddressSet sends, so the two line up
    // even where that set cannot be made.
    if (!CreateCaptureTimesAddressSet(set, true)) continue;
    const ControlPointAddress first = set.GetFirstAddress();
    for (int16_t code : kTimeCodes) {
      // The first address answers for the whole entry. A time its kind lacks gets no run, since a
      // surplus one would shift all values after it.
      if (!HasTimeControlPoint(first, code)) continue;
      const ControlPointValue time(int32_t(TimeOf(entry->GetTarget(), code)));
      if (AppendValueRun(*multi, time, n) != 0) return ControlPointValueSetRef();
    }
  }
  return ControlPointValueSetRef(multi);
}

// Entry indices taken before the sort, such as those meant for ModifyEntry, no longer hold after
// it.
void MixerParameterSubcueData::SortEntriesByAddress() { entries_.SortRange(CompareEntriesByAddress); }

int32_t MixerParameterSubcueData::RemoveEntriesByValueState(bool unsetValues) {
  // Runs from the end because a removal moves later entries down, which leaves the indices still
  // to visit untouched. An empty list ends at the first test.
  for (uint32_t i = entries_.GetNumItems(); i-- > 0;) {
    if (!entries_[i]) continue;
    // Judged by the value's type, not by hasValue, which only marks a change. True removes the
    // entries without a value, false those with one; null entries stay.
    const bool unset = entries_[i]->GetTarget().value.GetType() == kValueTypeUnset;
    if (unset == unsetValues) (void)entries_.RemoveItemAt(i);  // i is in range
  }
  return 0;
}

int32_t MixerParameterSubcueData::RemoveEntriesWithComponentPrefix(const IndexedBlockAddressSet& prefix) {
  const Queue<IndexRangeSet>& wanted = prefix.GetComponents();
  for (uint32_t i = entries_.GetNumItems(); i-- > 0;) {
    if (!entries_[i]) continue;
    const Queue<IndexRangeSet>& components = entries_[i]->GetAddresses().GetComponents();
    // Also keeps the loop below within the entry's components. A prefix without components passes
    // here and matches every entry, so all but null ones are removed.
    if (components.GetNumItems() < wanted.GetNumItems()) continue;
    bool equal = true;
    // Whole component sets must be equal: a prefix set of 0 to 3 does not match an entry holding
    // only 0 to 1.
    for (uint32_t k = 0; k < wanted.GetNumItems() && equal; ++k) equal = components[k] == wanted[k];
    if (equal) (void)entries_.RemoveItemAt(i);  // i is in range
  }
  return 0;
}

int32_t MixerParameterSubcueData::ModifyEntry(uint32_t index, uint32_t operation, const ControlPointValue& operand,
                                              const ControlPointValueNormalizerRef& positionNormalizer,
                                              bool& changed) {
  // `changed` is only ever set to true, so the caller must clear it first and can gather several
  // edits in one flag.
  if (index >= entries_.GetNumItems() || !entries_[index]) return -1;
  MixerParameterTarget& target = entries_[index]->GetTarget();
  ControlPointValue result;
  switch (operation) {
    case kEntryOperationEnable:
      if (!target.enabled) {
        target.enabled = true;
        changed = true;
      }
      return 0;
    case kEntryOperationDisable:
      if (target.enabled) {
        target.enabled = false;
        changed = true;
      }
      return 0;
    case kEntryOperationRemove:
      (void)entries_.RemoveItemAt(index);  // index is in range
      // The entry may be gone by now, so `target` must not be used again. Later entries have moved
      // down by one index.
      changed = true;
      return 0;
    case kEntryOperationSet:
      // Set stores the operand as given, without the clamping that the arithmetic operations get.
      // An equal value leaves hasValue alone.
      if (target.value != operand) {
        target.value = operand;
        target.hasValue = true;
        changed = true;
      }
      return 0;
    case kEntryOperationAdd: result = target.value + operand; break;
    case kEntryOperationSubtract: result = target.value - operand; break;
    case kEntryOperationMultiply: result = target.value * operand; break;
    case kEntryOperationDivide: result = target.value / operand; break;
    default: return 0;
  }
  // Clamped before the comparison, so pushing against a limit is no change: 1.0 plus 0.2 with an
  // upper limit of 1.0 comes back as 1.0 and leaves `changed` as it was.
  result = Clamped(result, positionNormalizer);
  // 0 / 0 gives no number; the value stays rather than become one no control can show.
  if (result.GetType() == kValueTypeFloat && std::isnan(result.GetFloat())) return 0;
  if (result != target.value) {
    target.value = result;
    target.hasValue = true;
    changed = true;
  }
  return 0;
}

}  // namespace msgkit
