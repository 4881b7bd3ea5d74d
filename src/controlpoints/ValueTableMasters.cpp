// ValueTableMasters.cpp — Master counting and Master-driven resets of a value table.
#include "controlpoints/ValueTableMasters.h"

#include "controlpoints/ComponentCodes.h"

#include <algorithm>

namespace msgkit {

namespace {

bool IsTrue(const ControlPointValue* value) {
  return value != nullptr && value->GetType() == kValueTypeBool && value->GetBool();
}

// Master addresses follow the rule of setting every point of their kind, except the
// Reelix ones without "Select", which are counted like any other point.
bool IsMasterSetter(const ControlPointAddress& address) {
  if (address[0] != component::kMaster) return false;
  return !(address[1] == component::kReelix && address.FindComponent(component::kSelect) < 0);
}

int32_t Record(ControlPointValueTable* changes, const ControlPointAddress& address, const ControlPointValue& value) {
  return changes != nullptr ? changes->PutValue(address, value) : 0;
}

// A Master set to anything but true: every point of its kind that differs takes the value.
int32_t ApplyMasterValue(ControlPointValueTable& table, const ControlPointAddress& master,
                         const ControlPointValue& value, ControlPointValueTable* changes) {
  int32_t status = 0;
  ControlPointValueTable::Iterator walk(table);
  const ControlPointAddress* key = nullptr;
  ControlPointValue* entry = nullptr;
  while (walk.GetNextKeyAndValue(key, entry) == 0) {
    if ((*key)[0] != master[1] || (*key)[1] != master[2] || *entry == value) continue;
    *entry = value;
    if (Record(changes, *key, value) != 0) status = -1;
  }
  return status;
}

// One point of a kind became true (delta 1) or stopped being true (delta -1).
int32_t CountTowardsMaster(ControlPointValueTable& table, const ControlPointAddress& address, int32_t delta,
                           ControlPointValueTable* changes) {
  const ControlPointAddress master = GetMasterAddress(address);
  ControlPointValue* entry = table.GetValuePointer(master);
  const int32_t oldCount = entry != nullptr ? entry->GetAuxiliaryWord() : 0;
  const int32_t newCount = std::max(oldCount + delta, 0);
  if (entry != nullptr && (newCount > 0) == (oldCount > 0)) {
    // Same on/off state: only the count moves, and nobody needs telling.
    entry->SetAuxiliaryWord(newCount);
    return 0;
  }
  ControlPointValue masterValue(newCount > 0);
  masterValue.SetAuxiliaryWord(newCount);
  const int32_t status = table.PutValue(master, masterValue);
  return Record(changes, master, masterValue) == 0 ? status : -1;
}

}  // namespace

ControlPointAddress GetMasterAddress(const ControlPointAddress& address) {
  ControlPointAddress master = address.GetShiftedRight(1);
  master[0] = component::kMaster;
  for (int32_t i = int32_t(ControlPointAddress::kNumComponents) - 1; i >= 0 && master[i] >= 0; --i) master[i] = 0;
  return master;
}

int32_t UpdateValueTableWithMasters(ControlPointValueTable& table, const ControlPointAddress& address,
                                    const ControlPointValue& value, ControlPointValueTable* changes,
                                    bool alwaysRecord) {
  // Hashed and found once: a plain point whose change moves no Master takes the value
  // in the entry found here.
  const uint32_t hash = ControlPointValueTable::ComputeHash(address);
  auto* const entry = table.IsEmpty() ? nullptr : table.FindEntry(hash, address);
  const ControlPointValue* old = entry != nullptr ? &entry->GetValue() : nullptr;
  if (old != nullptr ? *old == value : value.GetType() == kValueTypeUnset) return 0;

  int32_t status = 0;
  bool tableTouched = false;
  if (IsMasterSetter(address)) {
    if (!IsTrue(&value)) {
      status = ApplyMasterValue(table, address, value, changes);
      tableTouched = true;
    }
  } else {
    const int32_t delta = int32_t(IsTrue(&value)) - int32_t(IsTrue(old));
    // The old value is not used past this point: the puts below may move table entries.
    if (delta != 0) {
      status = CountTowardsMaster(table, address, delta, changes);
      tableTouched = true;
    }
  }
  if (alwaysRecord && Record(changes, address, value) != 0) status = -1;
  if (value.GetType() == kValueTypeUnset) {
    (void)table.RemoveEntry(address);  // present: the unchanged check above returned otherwise
  } else if (entry != nullptr && !tableTouched && table.GetAutoSortMode() != kAutoSortByValue) {
    entry->GetValue() = value;  // what a put of a present key does
  } else if (table.PutEntry(hash, address, value) == nullptr) {
    status = -1;
  }
  return status;
}

}  // namespace msgkit
