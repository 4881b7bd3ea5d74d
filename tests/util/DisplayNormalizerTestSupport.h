// DisplayNormalizerTestSupport.h — shorthands of the display normalizer tests: value to text, text to value.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"
#include "controlpoints/ValueTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit::testkit {

/// The display text a normalizer gives for `raw`; "<unset>" when the result is unset
/// and "<type N>" when it is not a string.
inline std::string Shown(const IControlPointValueNormalizer& normalizer, const ControlPointValue& raw) {
  const ControlPointValue text = normalizer.Normalize(raw);
  if (text.GetType() == kValueTypeUnset) return "<unset>";
  if (text.GetType() != kValueTypeString) return "<type " + std::to_string(text.GetType()) + ">";
  return text.GetString();
}

/// The value a normalizer reads from typed text.
inline ControlPointValue Typed(const IControlPointValueNormalizer& normalizer, const char* text) {
  return normalizer.Denormalize(ControlPointValue(text));
}

inline ControlPointValue Float(float v) { return ControlPointValue(v); }
inline ControlPointValue Int64(int64_t v) { return ControlPointValue(v); }
inline ControlPointValue Unset() { return ControlPointValue(); }

/// One value -> text row.
struct ShowCase {
  const char* name;
  ControlPointValue raw;
  const char* text;
};

/// One typed text -> value row.
struct TypeCase {
  const char* text;
  ControlPointValue value;
};

inline void ExpectShows(const IControlPointValueNormalizer& normalizer, std::initializer_list<ShowCase> rows) {
  for (const ShowCase& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Shown(normalizer, row.raw), row.text);
  }
}

// Values compare by type and payload; floats exactly, so expected floats are written
// as the float32 the conversion must produce.
inline void ExpectReads(const IControlPointValueNormalizer& normalizer, std::initializer_list<TypeCase> rows) {
  for (const TypeCase& row : rows) {
    SCOPED_TRACE(std::string("typed \"") + row.text + "\"");
    const ControlPointValue value = Typed(normalizer, row.text);
    EXPECT_EQ(value.GetType(), row.value.GetType());
    EXPECT_EQ(value, row.value);
  }
}

}  // namespace msgkit::testkit
