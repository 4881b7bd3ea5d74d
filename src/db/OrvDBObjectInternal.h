// OrvDBObjectInternal.h — text helpers shared by the database object kinds' debug texts.
#pragma once

#include "msgkit/util/String.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace msgkit::dbinternal {

/// `pattern` with each "%1" … "%9" replaced by the matching value, in one pass, so a
/// value that itself holds "%2" is never filled again.
inline String FillPlaceholders(const char* pattern, std::initializer_list<String> values) {
  String out;
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && uint32_t(p[1] - '1') < values.size()) {
      (void)out.AppendString(values.begin()[p[1] - '1']);  // debug text: a short text on out of memory
      ++p;
      continue;
    }
    (void)out.AppendChar(*p);
  }
  return out;
}

inline String SignedText(int64_t value) {
  char buffer[32];
  snprintf(buffer, sizeof(buffer), "%" PRId64, value);
  return String(buffer);
}

inline String UnsignedText(uint64_t value) {
  char buffer[32];
  snprintf(buffer, sizeof(buffer), "%" PRIu64, value);
  return String(buffer);
}

/// "%f" of the value.
inline String FloatText(double value) {
  char buffer[384];  // "%f" of the largest double needs 317 characters
  snprintf(buffer, sizeof(buffer), "%f", value);
  return String(buffer);
}

}  // namespace msgkit::dbinternal
