// StringControlPointValueNormalizer.cpp — format checking, printing and parsing of the text normalizer.
#include "util/StringControlPointValueNormalizer.h"

#include "controlpoints/FloatControlPointValueNormalizer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// One printf conversion as the checker reads it.
struct Conversion {
  char length[3] = {};  // "", "h", "hh", "l", "ll", "L", "q", "j", "z", "t"
  char letter = '\0';
};

bool IsOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Counts the conversions of `format` (a literal "%%" is none) and describes the first.
// -1 for a format printf would read arguments for that we never pass: a '*' width or
// precision, an unknown conversion letter, or a '%' at the end.
int32_t ScanConversions(const char* format, Conversion& first) {
  int32_t count = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (IsOneOf(*p, "-+ #0'")) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '*') return -1;
    if (*p == '.') {
      ++p;
      if (*p == '*') return -1;
      while (*p >= '0' && *p <= '9') ++p;
    }
    Conversion conversion;
    uint32_t lengthChars = 0;
    while (lengthChars < 2 && IsOneOf(*p, "hlLqjzt")) conversion.length[lengthChars++] = *p++;
    if (!IsOneOf(*p, "diouxXcsfFeEgGaA")) return -1;
    conversion.letter = *p;
    if (count == 0) first = conversion;
    ++count;
  }
  return count;
}

bool LengthIs(const Conversion& conversion, const char* length) { return std::strcmp(conversion.length, length) == 0; }

// Parses like atoi, but a number beyond int32 saturates instead of being undefined.
int32_t ParseInt32Text(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool IsSet(const ControlPointValue& value) { return value.GetType() != kValueTypeUnset; }

}  // namespace

int32_t GetFormatValueType(const String& format) {
  bool inConversion = false;
  for (const char* p = format.Cstr(); *p != '\0'; ++p) {
    if (!inConversion) {
      inConversion = (*p == '%');
      continue;
    }
    switch (*p) {
      case '%': inConversion = false; break;
      case 'L': return kValueTypeInt64;
      case 'd':
      case 'i':
      case 'l':
      case 'u':
      case 'x': return p[1] == 'l' ? kValueTypeInt64 : kValueTypeInt32;
      case 'f': return kValueTypeFloat;
      case 's': return kValueTypeString;
      default: break;  // flags, width, precision
    }
  }
  return kValueTypeUnset;
}

StringControlPointValueNormalizer::StringControlPointValueNormalizer(const String& format)
    : format_(format), valueType_(GetFormatValueType(format)) {
  argumentKind_ = ClassifyFormat();
}

StringControlPointValueNormalizer::StringControlPointValueNormalizer(const String& format,
                                                                     const ControlPointValue& minimum,
                                                                     const ControlPointValue& maximum)
    : format_(format), valueType_(GetFormatValueType(format)), minimum_(minimum), maximum_(maximum), clamp_(true) {
  argumentKind_ = ClassifyFormat();
}

StringControlPointValueNormalizer::ArgumentKind StringControlPointValueNormalizer::ClassifyFormat() const {
  Conversion conversion;
  const int32_t count = ScanConversions(format_.Cstr(), conversion);
  if (count == 0 && valueType_ == kValueTypeUnset) return ArgumentKind::kNone;
  if (count == 1) {
    const bool noLength = LengthIs(conversion, "");
    switch (valueType_) {
      case kValueTypeFloat:
        if (IsOneOf(conversion.letter, "fFeEgGaA") && (noLength || LengthIs(conversion, "l"))) {
          return ArgumentKind::kDouble;
        }
        break;
      case kValueTypeInt32:
        if (IsOneOf(conversion.letter, "diouxXc")) {
          if (noLength || LengthIs(conversion, "h") || LengthIs(conversion, "hh")) return ArgumentKind::kInt;
          if (LengthIs(conversion, "l")) return ArgumentKind::kLong;
        }
        break;
      case kValueTypeString:
        if (conversion.letter == 's' && noLength) return ArgumentKind::kText;
        break;
      case kValueTypeInt64:
        if (IsOneOf(conversion.letter, "diouxX") &&
            (LengthIs(conversion, "ll") || LengthIs(conversion, "L") || LengthIs(conversion, "q"))) {
          return ArgumentKind::kLongLong;
        }
        break;
      default: break;
    }
  }
  WriteLogLine(kLogWarning,
               "StringControlPointValueNormalizer: format \"%s\" does not hold exactly one conversion of its "
               "value type; its values print as empty text\n",
               format_.Cstr());
  return ArgumentKind::kNone;
}

String StringControlPointValueNormalizer::FormatValue(const ControlPointValue& value) const {
  if (value.GetType() != valueType_) return String();
  char buffer[kMaxNormalizedTextLength + 1];
  buffer[0] = '\0';
  const char* format = format_.Cstr();
  // The format was checked at construction to take exactly this one argument.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  switch (argumentKind_) {
    case ArgumentKind::kDouble: std::snprintf(buffer, sizeof(buffer), format, static_cast<double>(value.GetFloat())); break;
    case ArgumentKind::kInt: std::snprintf(buffer, sizeof(buffer), format, static_cast<int>(value.GetInt32())); break;
    case ArgumentKind::kLong: std::snprintf(buffer, sizeof(buffer), format, static_cast<long>(value.GetInt32())); break;
    case ArgumentKind::kLongLong:
      std::snprintf(buffer, sizeof(buffer), format, static_cast<long long>(value.GetInt64()));
      break;
    case ArgumentKind::kText: std::snprintf(buffer, sizeof(buffer), format, value.GetString()); break;
    case ArgumentKind::kNone: break;
  }
#pragma GCC diagnostic pop
  return String(buffer);
}

ControlPointValue StringControlPointValueNormalizer::Normalize(const ControlPointValue& value) const {
  ControlPointValue shown(value);
  if (IsSet(multiplier_)) shown *= multiplier_;
  if (IsSet(addend_)) shown += addend_;
  return ControlPointValue(FormatValue(shown));
}

ControlPointValue StringControlPointValueNormalizer::Denormalize(const ControlPointValue& text) const {
  const String typed = String(text.GetString()).TrimmedCopy();
  ControlPointValue result;
  switch (valueType_) {
    case kValueTypeFloat: result.SetFloat(static_cast<float>(std::strtod(typed.Cstr(), nullptr))); break;
    case kValueTypeInt32: result.SetInt32(ParseInt32Text(typed.Cstr())); break;
    case kValueTypeString: result.SetString(typed); break;
    case kValueTypeInt64: result.SetInt64(ParseSignedInt64(typed.Cstr())); break;
    default: break;
  }
  // A zero quantum or multiplier would divide by zero: it is left out instead.
  if (IsSet(quantum_) && !IsZeroNumericValue(quantum_)) {
    result /= quantum_;
    if (result.GetType() == kValueTypeFloat) {
      result.SetFloat(static_cast<float>(RoundHalfAwayFromZero(result.GetFloat())));
    }
    result *= quantum_;
  }
  if (IsSet(addend_)) result -= addend_;
  if (IsSet(multiplier_) && !IsZeroNumericValue(multiplier_)) result /= multiplier_;
  if (clamp_) {
    if (result < minimum_) return minimum_;
    if (result > maximum_) return maximum_;
  }
  return result;
}

}  // namespace msgkit
