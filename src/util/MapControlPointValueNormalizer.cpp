// MapControlPointValueNormalizer.cpp — table lookups with case folding and fallback.
#include "util/MapControlPointValueNormalizer.h"

#include "msgkit/util/Log.h"

namespace msgkit {

MapControlPointValueNormalizer::MapControlPointValueNormalizer(bool exactMatch) : exactMatch_(exactMatch) {}

MapControlPointValueNormalizer::MapControlPointValueNormalizer(const ControlPointValueNormalizerRef& fallback,
                                                               bool exactMatch)
    : fallback_(fallback), exactMatch_(exactMatch) {}

MapControlPointValueNormalizer::MapControlPointValueNormalizer(const ControlPointValueNormalizerRef& fallback,
                                                               const ControlPointValue& raw,
                                                               const ControlPointValue& userForm, bool exactMatch)
    : fallback_(fallback), exactMatch_(exactMatch) {
  // AddMapping logged the out-of-memory line; the map then serves through the fallback.
  (void)AddMapping(raw, userForm);
}

int32_t MapControlPointValueNormalizer::MakeKey(const ControlPointValue& value, ControlPointValue& key) const {
  key = value;
  if (exactMatch_ || value.GetType() != kValueTypeString) return 0;
  const String upper = String(value.GetString()).UpperCaseCopy();
  // A copy that comes back empty for a non-empty text ran out of memory.
  if (upper.Length() == 0 && value.GetString()[0] != '\0') return -1;
  key.SetString(upper);
  return 0;
}

const ControlPointValue* MapControlPointValueNormalizer::Lookup(
    const Hashtable<ControlPointValue, ControlPointValue>& table, const ControlPointValue& value) const {
  if (table.IsEmpty()) return nullptr;
  ControlPointValue key;
  if (MakeKey(value, key) != 0) return nullptr;
  return table.GetValuePointer(key);
}

int32_t MapControlPointValueNormalizer::AddMapping(const ControlPointValue& raw, const ControlPointValue& userForm) {
  ControlPointValue rawKey;
  ControlPointValue userKey;
  if (MakeKey(raw, rawKey) != 0 || MakeKey(userForm, userKey) != 0) {
    WriteLogLine(kLogError, "MapControlPointValueNormalizer: out of memory while keying a mapping\n");
    return -1;
  }
  ControlPointValue replaced;
  bool wasPresent = false;
  if (forward_.PutValue(rawKey, userForm, &replaced, &wasPresent) != 0) return -1;
  if (reverse_.PutValue(userKey, raw) != 0) {
    // Undo the forward put, restoring a user form it replaced rather than dropping it.
    if (wasPresent) {
      (void)forward_.PutValue(rawKey, replaced);  // the key is present: no growth, cannot fail
    } else {
      (void)forward_.RemoveEntry(rawKey);  // just inserted, so it is there to remove
    }
    return -1;
  }
  return 0;
}

ControlPointValue MapControlPointValueNormalizer::Normalize(const ControlPointValue& raw) const {
  if (const ControlPointValue* userForm = Lookup(forward_, raw)) return *userForm;
  if (fallback_) return fallback_->Normalize(raw);
  return ControlPointValue();
}

ControlPointValue MapControlPointValueNormalizer::Denormalize(const ControlPointValue& userForm) const {
  if (const ControlPointValue* raw = Lookup(reverse_, userForm)) return *raw;
  if (fallback_) return fallback_->Denormalize(userForm);
  return ControlPointValue();
}

int32_t MapControlPointValueNormalizer::HandleTypedText(String& editText, const String& typedText) const {
  if (fallback_) return fallback_->HandleTypedText(editText, typedText);
  return -1;
}

}  // namespace msgkit
