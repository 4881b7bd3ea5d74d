// MapControlPointValueNormalizer.h — translates listed values through two tables, the rest through a fallback.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueNormalizer.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Shows a few special values as words (an off state, a named mode) and hands every
/// other value to a fallback normalizer, usually a string normalizer. Raw values map to
/// user forms through a forward table and back through a reverse table. Without the
/// exact-match flag, string keys are stored and looked up in upper case, so typed text
/// matches whatever its letter case; the tables still hand back the values as added.
/// Holds the fallback reference it is given (non-counting for a shared instance).
class MapControlPointValueNormalizer : public IControlPointValueNormalizer {
 public:
  explicit MapControlPointValueNormalizer(bool exactMatch);
  MapControlPointValueNormalizer(const ControlPointValueNormalizerRef& fallback, bool exactMatch);
  /// With the one mapping raw <-> userForm (a failed insertion is logged and leaves the
  /// tables empty).
  MapControlPointValueNormalizer(const ControlPointValueNormalizerRef& fallback, const ControlPointValue& raw,
                                 const ControlPointValue& userForm, bool exactMatch);

  /// The mapped user form, else the fallback's Normalize, else unset.
  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  /// The mapped raw value, else the fallback's Denormalize, else unset.
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
  /// The fallback's, or -1 without one.
  [[nodiscard]] int32_t HandleTypedText(String& editText, const String& typedText) const override;

  /// Maps raw to userForm and userForm back to raw. Mapping a raw value again replaces
  /// its user form; the old user form still maps back. 0, or -1 when a table could not
  /// grow (logged), with both tables as they were.
  [[nodiscard]] int32_t AddMapping(const ControlPointValue& raw, const ControlPointValue& userForm);

  [[nodiscard]] const ControlPointValueNormalizerRef& GetFallback() const { return fallback_; }
  [[nodiscard]] bool IsExactMatch() const { return exactMatch_; }
  [[nodiscard]] uint32_t GetNumMappings() const { return forward_.GetNumItems(); }

 private:
  /// The table key of a value: itself, or for a string without exact match its
  /// upper-case copy. -1 when that copy could not be made.
  [[nodiscard]] int32_t MakeKey(const ControlPointValue& value, ControlPointValue& key) const;
  [[nodiscard]] const ControlPointValue* Lookup(const Hashtable<ControlPointValue, ControlPointValue>& table,
                                                const ControlPointValue& value) const;

  Hashtable<ControlPointValue, ControlPointValue> forward_;
  Hashtable<ControlPointValue, ControlPointValue> reverse_;
  ControlPointValueNormalizerRef fallback_;
  bool exactMatch_;
};

}  // namespace msgkit
