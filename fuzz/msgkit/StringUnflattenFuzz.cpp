// StringUnflattenFuzz.cpp — outside bytes through String, the tokenizer, Point and Rect.
#include "support/FuzzSetup.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/Rect.h"
#include "msgkit/util/String.h"
#include "msgkit/util/StringTokenizer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The input is cut in three at the zero bytes: a text, a second text and a printf format
// for a number. Every result must keep the String invariant.
void CheckInvariant(const msgkit::String& s) {
  if (strlen(s.Cstr()) != s.Length()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using msgkit::String;
  String text;
  if (text.Unflatten(data, uint32_t(size)) != 0) return 0;
  CheckInvariant(text);
  const size_t firstEnd = text.Length() + 1;
  String second;
  String format;
  if (firstEnd < size) {
    (void)second.Unflatten(data + firstEnd, uint32_t(size - firstEnd));
    const size_t secondEnd = firstEnd + second.Length() + 1;
    if (secondEnd < size) (void)format.Unflatten(data + secondEnd, uint32_t(size - secondEnd));
  }

  CheckInvariant(text.FillArgument(second));
  CheckInvariant(text.FillArgument(int32_t(-7), format.Cstr()));
  CheckInvariant(text.FillArgument(uint64_t(7), format.Cstr()));
  CheckInvariant(text.FillArgument(0.5, format.Cstr()));
  String replaced(text);
  (void)replaced.ReplaceOccurrences(second, format);
  CheckInvariant(replaced);
  (void)replaced.ReplaceOccurrences(replaced, second);
  CheckInvariant(replaced);
  CheckInvariant(text.SubstringAfterLast(second));
  CheckInvariant(text.TrimmedCopy());
  (void)text.FindLastFrom(second, uint32_t(size));
  (void)text.FindTextIgnoreCase(second);
  String removed(text);
  removed -= second;
  CheckInvariant(removed);

  msgkit::StringTokenizer tokenizer(text.Cstr(), second.Cstr());
  while (const char* token = tokenizer.GetNextToken()) {
    if (*token == '\0') abort();  // an empty token is never handed out
  }

  msgkit::Point p;
  (void)p.Unflatten(data, uint32_t(size));
  msgkit::Rect r;
  (void)r.Unflatten(data, uint32_t(size));
  return 0;
}
