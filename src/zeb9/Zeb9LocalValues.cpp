// Zeb9LocalValues.cpp — the scheduler's store of local control points: reads, changes, adjustments and delivery.
#include "zeb9/Zeb9SubscriptionScheduler.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"

namespace msgkit {

// Reads, stores and adjusts the control points held locally and hands the resulting changes on for
// delivery. Time addresses live in two tables of int32 cells and the rest in localValues_, so
// reads and adjustments look for a cell first. The batch calls pair addresses with values, pass
// each local pair to SetLocalValue and collect the changes in one table, delivered once after the
// loop. They share localSetDepth_, so nested batches produce a single LocalChangesBegin and
// LocalChangesDone pair. StoreLocalValue and ClearLabelValues write localValues_ directly, outside
// that bracket.
int32_t* Zeb9SubscriptionScheduler::FindTimeCell(const ControlPointAddress& address) {
  int32_t* cell = busOutputTimes_.Find(address);
  return cell != nullptr ? cell : inputAuxTimes_.Find(address);
}

// The result is borrowed: a time value sits in scratchValue_ and is overwritten by the next time
// read, while other results point into localValues_. Copy the value before making a call that
// reads or stores again.
const ControlPointValue* Zeb9SubscriptionScheduler::GetLocalValue(const ControlPointAddress& address,
                                                                  const ControlPointValue* defaultValue) {
  if (const int32_t* cell = FindTimeCell(address)) {
    scratchValue_ = ControlPointValue(*cell);
    return &scratchValue_;
  }
  if (const ControlPointValue* stored = localValues_.GetValuePointer(address)) return stored;
  // An unset value is never stored: the table holds only set values.
  if (defaultValue == nullptr || defaultValue->GetType() == kValueTypeUnset) return nullptr;
  // Reading with a default has a side effect: the default is stored, so a later read without one
  // finds it. No change is reported for this.
  return localValues_.GetOrPut(address, *defaultValue);
}

bool Zeb9SubscriptionScheduler::IsVirtualSystem() const {
  const ControlPointValue* type =
      localValues_.GetValuePointer(ControlPointAddress(component::kSystem, component::kType));
  // A missing type means not virtual, and so does a nonzero int32. An int32 of 0, or a stored
  // value of another kind, means virtual.
  if (type == nullptr) return false;
  return !(type->GetType() == kValueTypeInt32 && type->GetInt32() != 0);
}

void Zeb9SubscriptionScheduler::ApplyVirtualPlaybackRules(const ControlPointAddress& address,
                                                          const ControlPointValue& value,
                                                          ControlPointValueTable* changes) {
  ApplyVirtualDeckRules(address, value, changes);
}

int32_t Zeb9SubscriptionScheduler::SetLocalValue(const ControlPointAddress& address, const ControlPointValue& newValue,
                                                 ControlPointValueTable* changes, bool report) {
  // A copy: the caller's value may live in the table that this store grows.
  const ControlPointValue value(newValue);
  // The cells hold only int32, so a value of another kind, such as a float or an unset value,
  // becomes time 0.
  const int32_t time = value.GetType() == kValueTypeInt32 ? value.GetInt32() : 0;
  bool timeChanged = false;
  const bool isTime = busOutputTimes_.SetTime(address, time, &timeChanged) == 0 ||
                      inputAuxTimes_.SetTime(address, time, &timeChanged) == 0;
  int32_t result = 0;
  if (!isTime) {
    result = UpdateValueTableWithMasters(localValues_, address, value, changes, report);
  } else if (timeChanged && report && changes != nullptr && changes->PutValue(address, ControlPointValue(time)) != 0) {
    result = -1;
  }
  // This runs even when the store failed or changed nothing. Script addresses skip the virtual
  // playback rules.
  if (address[0] == component::kScript) {
    ScriptControlPointChanged(address, value);
  } else if (IsVirtualSystem()) {
    // The rules receive the caller's change table, so whatever they add to it goes out in the same
    // delivery as the value that triggered them.
    ApplyVirtualPlaybackRules(address, value, changes);
    PulseTimeChanged();
  }
  return result;
}

// Addresses and values are matched by position and the shorter list ends the loop: three addresses
// with two values set the first two. A failing address makes the result -1 but does not stop the
// rest.
int32_t Zeb9SubscriptionScheduler::SetLocalValues(const IControlPointAddressSet& addresses,
                                                  const IControlPointValueSet& values, bool report) {
  AddressIteratorRef addressIt;
  ValueIteratorRef valueIt;
  if (addresses.GetIterator(addressIt) != 0 || values.GetIterator(valueIt) != 0) return -1;
  // The depth goes up only after both iterators exist, so the early return above cannot leave it
  // raised.
  if (localSetDepth_++ == 0) LocalChangesBegin();
  int32_t result = 0;
  ControlPointValueTable changes;
  for (;;) {
    const ControlPointAddress* address = addressIt->GetNextAddress();
    const ControlPointValue* value = address != nullptr ? valueIt->GetNextValue() : nullptr;
    if (value == nullptr) break;
    // A non-local address is skipped, but its value has already been consumed, which keeps the
    // later pairs aligned.
    if (TargetForAddress(*address) == kTargetLocal && SetLocalValue(*address, *value, &changes, report) != 0) {
      result = -1;
    }
  }
  // Delivery happens before the depth drops, so a batch started from within it nests inside this
  // one instead of opening a bracket of its own.
  if (changes.HasItems()) DeliverChanges(changes);
  if (--localSetDepth_ == 0) LocalChangesDone();
  return result;
}

// Going through the batch call gives a single value the same target check, bracket and delivery.
// An address whose target is not local is skipped and still returns 0.
int32_t Zeb9SubscriptionScheduler::SetLocalValueAt(const ControlPointAddress& address, const ControlPointValue& value) {
  const SingleAddressSet addresses(address);
  const SingleValueSet values(value);
  return SetLocalValues(addresses, values, true);
}

int32_t Zeb9SubscriptionScheduler::AdjustLocalValues(const IControlPointAddressSet& addresses,
                                                     const IControlPointValueSet& deltas,
                                                     const IControlPointValueSet* minimums,
                                                     const IControlPointValueSet* maximums, bool report) {
  AddressIteratorRef addressIt;
  ValueIteratorRef deltaIt;
  ValueIteratorRef minimumIt;
  ValueIteratorRef maximumIt;
  if (addresses.GetIterator(addressIt) != 0 || deltas.GetIterator(deltaIt) != 0) return -1;
  // A null bounds set is allowed and leaves its iterator invalid. One that is given but cannot be
  // iterated fails the call before anything changes.
  if (minimums != nullptr && minimums->GetIterator(minimumIt) != 0) return -1;
  if (maximums != nullptr && maximums->GetIterator(maximumIt) != 0) return -1;
  if (localSetDepth_++ == 0) LocalChangesBegin();
  int32_t result = 0;
  ControlPointValueTable changes;
  for (;;) {
    const ControlPointAddress* address = addressIt->GetNextAddress();
    const ControlPointValue* delta = address != nullptr ? deltaIt->GetNextValue() : nullptr;
    if (delta == nullptr) break;
    // The bounds move in step with the deltas whether or not this address is local.
    const ControlPointValue* minimum = minimumIt.IsValid() ? minimumIt->GetNextValue() : nullptr;
    const ControlPointValue* maximum = maximumIt.IsValid() ? maximumIt->GetNextValue() : nullptr;
    if (TargetForAddress(*address) != kTargetLocal) continue;

    ControlPointValue adjusted;
    const int32_t* cell = FindTimeCell(*address);
    const ControlPointValue* current = cell == nullptr ? localValues_.GetValuePointer(*address) : nullptr;
    if (cell != nullptr || current != nullptr) {
      // The sum is worked out on a copy, so the stored value changes only through SetLocalValue,
      // which can then still detect and report the difference.
      adjusted = cell != nullptr ? ControlPointValue(*cell) : *current;
      adjusted += *delta;  // another kind of delta leaves the value as it was
      adjusted.SetAuxiliaryWord(delta->GetAuxiliaryWord());
      // The minimum is applied before the maximum, so the maximum wins if they cross. A stored 5
      // with delta 10 and bounds 0 to 12 gives 15, then 12.
      if (minimum != nullptr && adjusted < *minimum) adjusted = *minimum;
      if (maximum != nullptr && adjusted > *maximum) adjusted = *maximum;
    } else {
      // With nothing stored, the delta itself becomes the value and the bounds are not applied.
      adjusted = *delta;
    }
    if (SetLocalValue(*address, adjusted, &changes, report) != 0) result = -1;
  }
  if (changes.HasItems()) DeliverChanges(changes);
  if (--localSetDepth_ == 0) LocalChangesDone();
  return result;
}

// Only records into the caller's change table; the caller must deliver it. The copy guards against
// a value that lives inside localValues_.
int32_t Zeb9SubscriptionScheduler::StoreLocalValue(ControlPointValueTable& changes, const ControlPointAddress& address,
                                                   const ControlPointValue& value) {
  const ControlPointValue copy(value);
  return UpdateValueTableWithMasters(localValues_, address, copy, &changes, true);
}

int32_t Zeb9SubscriptionScheduler::ClearLabelValues() {
  int32_t result = 0;
  ControlPointValueTable changes;
  const ControlPointValue unset;
  auto it = localValues_.MakeIterator();
  for (const ControlPointAddress* key = it.NextKey(); key != nullptr; key = it.NextKey()) {
    if (key->FindComponent(component::kLabel) < 0) continue;
    const ControlPointAddress address = *key;  // the entry goes away below
    if (UpdateValueTableWithMasters(localValues_, address, unset, &changes, true) != 0) result = -1;
  }
  if (changes.HasItems()) DeliverChanges(changes);
  return result;
}

// An invalid result from the first filter is returned as it is, so the second filter is not handed
// an invalid set.
ControlPointAddressSetRef Zeb9SubscriptionScheduler::FilterTimeAddresses(const ControlPointAddressSetRef& addresses) {
  const ControlPointAddressSetRef filtered = busOutputTimes_.Filter(addresses);
  if (!filtered.IsValid()) return filtered;
  return inputAuxTimes_.Filter(filtered);
}

}  // namespace msgkit
