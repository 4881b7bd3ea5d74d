// DisplayNormalizerInternal.h — text parsing, formatting and shared-instance helpers of the display normalizers.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueNormalizer.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/String.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace msgkit::display_internal {

/// Short value makers for the normalizer tables.
[[nodiscard]] inline ControlPointValue F(float value) { return ControlPointValue(value); }
[[nodiscard]] inline ControlPointValue I(int32_t value) { return ControlPointValue(value); }
[[nodiscard]] inline ControlPointValue B(bool value) { return ControlPointValue(value); }
[[nodiscard]] inline ControlPointValue S(const char* text) { return ControlPointValue(text); }

/// Display texts are cut to this many characters, as a 256-byte printf buffer would.
constexpr uint32_t kMaxDisplayTextLength = 255;

/// The decimal integer at the start of `text` as atol reads it (leading white space, an
/// optional sign, digits; 0 without digits), saturated to the int64 range instead of
/// overflowing.
[[nodiscard]] inline int64_t ParseLeadingInt64(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  uint64_t magnitude = 0;
  constexpr uint64_t kLimit = uint64_t(INT64_MAX) + 1;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const uint64_t digit = uint64_t(*p - '0');
    // Saturate before the product could wrap; further digits cannot lower it.
    magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
  }
  if (negative) return magnitude == kLimit ? INT64_MIN : -int64_t(magnitude);
  return magnitude >= kLimit ? INT64_MAX : int64_t(magnitude);
}

/// atoi without undefined overflow: the leading integer saturated to the int32 range.
[[nodiscard]] inline int32_t ParseLeadingInt32(const char* text) {
  const int64_t v = ParseLeadingInt64(text);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

/// The number at the start of `text` as atof reads it; a "nan" reads as 0, so typed text
/// can never store a NaN.
[[nodiscard]] inline double ParseLeadingDouble(const char* text) {
  if (text == nullptr) return 0.0;
  const double v = std::strtod(text, nullptr);
  return std::isnan(v) ? 0.0 : v;
}

/// `x` rounded half away from zero and saturated to the int32 range (NaN gives 0).
[[nodiscard]] inline int32_t RoundToInt32(double x) {
  if (std::isnan(x)) return 0;
  const double r = x > 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return int32_t(r);
}

/// Float in [low, high]; NaN gives low.
[[nodiscard]] inline float ClampFloat(float x, float low, float high) {
  if (!(x >= low)) return low;
  return x > high ? high : x;
}

[[nodiscard]] inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// printf into a String, cut to kMaxDisplayTextLength characters.
[[nodiscard]] inline String FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline String FormatText(const char* format, ...) {
  char buffer[kMaxDisplayTextLength + 1];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n < 0) buffer[0] = '\0';
  return String(buffer);
}

/// True when `format` holds exactly one conversion and it takes a double (flags, width
/// and precision digits allowed, no "*" or length modifier); "%%" is a literal. Only
/// such a format is ever handed a float.
[[nodiscard]] inline bool IsSingleFloatFormat(const char* format) {
  uint32_t conversions = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
    while (IsDigit(*p)) ++p;
    if (*p == '.') {
      ++p;
      while (IsDigit(*p)) ++p;
    }
    if (*p == '\0' || std::strchr("fFeEgGaA", *p) == nullptr) return false;
    ++conversions;
  }
  return conversions == 1;
}

/// `x` printed with a format that IsSingleFloatFormat accepted, cut to
/// kMaxDisplayTextLength characters.
[[nodiscard]] inline String FormatFloat(const char* format, double x) {
  char buffer[kMaxDisplayTextLength + 1];
  if (std::snprintf(buffer, sizeof(buffer), format, x) < 0) buffer[0] = '\0';
  return String(buffer);
}

/// A string value holding `text`.
[[nodiscard]] inline ControlPointValue TextValue(const String& text) { return ControlPointValue(text); }
[[nodiscard]] inline ControlPointValue TextValue(const char* text) { return ControlPointValue(text); }

/// The text a normalizer reads from a user form: a string value's text, else "".
[[nodiscard]] inline String InputText(const ControlPointValue& userForm) { return String(userForm.GetString()); }

/// A non-counting handle to a process-wide instance (null stays null).
[[nodiscard]] inline ControlPointValueNormalizerRef SharedHandle(IControlPointValueNormalizer* instance) {
  return ControlPointValueNormalizerRef(instance, false);
}

/// Keeps a normalizer for the rest of the process: adds a count that is never dropped,
/// so no handle, counting or not, can ever free it. Returns the object (null stays null).
inline IControlPointValueNormalizer* KeepForever(const ControlPointValueNormalizerRef& normalizer) {
  if (normalizer) normalizer->AddReference();
  return normalizer.GetItem();
}

/// The process-wide instance kept in `instance`, made on the first request (and again
/// after a request that ran out of memory, which is logged); a non-counting handle, or
/// null. Instances are never freed, so handles stay valid until the process ends.
template <class T, class... Args>
[[nodiscard]] ControlPointValueNormalizerRef SharedInstance(T*& instance, Args&&... args) {
  if (instance == nullptr) {
    instance = NewObject<T>(std::forward<Args>(args)...);
    if (instance == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return ControlPointValueNormalizerRef();
    }
    instance->AddReference();  // never dropped: see KeepForever
  }
  return SharedHandle(instance);
}

}  // namespace msgkit::display_internal
