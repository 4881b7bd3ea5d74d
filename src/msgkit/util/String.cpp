// String.cpp — storage, editing, searching and flattening of String.
#include "msgkit/util/String.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/ShortCopy.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

namespace msgkit {

namespace {

constexpr uint32_t kInlineBytes = 8;
constexpr uint64_t kMaxBufferBytes = 0xFFFFFFFFu;
// Number arguments are printed into a buffer of this size (longer output is cut).
constexpr size_t kNumberTextBytes = 256;
// Digits a number format's width or precision may have.
constexpr int kMaxFormatFieldDigits = 3;

std::string_view TextView(const char* text) {
  return text != nullptr ? std::string_view(text) : std::string_view();
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool IsTrimmedBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Byte-wise order with bytes taken as unsigned; a proper prefix sorts first.
int32_t CompareViews(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  const int result = common == 0 ? 0 : memcmp(a.data(), b.data(), common);
  if (result != 0) return result < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Non-overlapping occurrences, each search continuing after the previous match.
uint32_t CountIn(std::string_view text, std::string_view needle) {
  if (needle.empty()) return 0;
  uint32_t count = 0;
  for (size_t p = text.find(needle); p != std::string_view::npos;
       p = text.find(needle, p + needle.size())) {
    ++count;
  }
  return count;
}

bool EqualIgnoreCase(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// True when `p` points into the `size` bytes at `block` (pointer order via std::less,
// which is total even for unrelated objects).
bool PointsInto(const char* p, const char* block, uint32_t size) {
  if (block == nullptr) return false;
  std::less<const char*> less;
  return !less(p, block) && less(p, block + size);
}

// Rewrites a caller's printf format for one number so that the conversion matches the
// argument actually passed (long long, unsigned long long or double): the caller's
// length modifier ("%li", "%Li", …) is dropped. Refuses formats with no conversion,
// several, '*' widths or a conversion of the wrong kind, so a bad format can never
// read a missing argument. Returns the conversion character, or 0 when refused.
char RewriteNumberFormat(const char* format, bool integer, char* out, size_t outSize) {
  if (format == nullptr) return 0;
  size_t o = 0;
  char conversion = 0;
  auto put = [&](char c) {
    if (o + 1 >= outSize) return false;
    out[o++] = c;
    return true;
  };
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      if (!put(*p)) return 0;
      continue;
    }
    if (p[1] == '%') {
      if (!put('%') || !put('%')) return 0;
      ++p;
      continue;
    }
    if (conversion != 0 || !put('%')) return 0;
    ++p;
    while (*p != '\0' && strchr("-+ #0'", *p) != nullptr) {
      if (!put(*p++)) return 0;
    }
    // Width and precision take at most three digits: the text is cut at
    // kNumberTextBytes anyway, and the C library allocates for the whole precision.
    for (int digits = 0; *p >= '0' && *p <= '9'; ++digits) {
      if (digits == kMaxFormatFieldDigits || !put(*p++)) return 0;
    }
    if (*p == '.') {
      if (!put(*p++)) return 0;
      for (int digits = 0; *p >= '0' && *p <= '9'; ++digits) {
        if (digits == kMaxFormatFieldDigits || !put(*p++)) return 0;
      }
    }
    while (*p != '\0' && strchr("hlLqjzt", *p) != nullptr) ++p;
    const char* allowed = integer ? "diouxX" : "fFeEgGaA";
    if (*p == '\0' || strchr(allowed, *p) == nullptr) return 0;
    if (integer && (!put('l') || !put('l'))) return 0;
    if (!put(*p)) return 0;
    conversion = *p;
  }
  out[o] = '\0';
  return conversion;
}

// Prints an integer argument. `asSigned` and `asUnsigned` are the value as C would
// pass it to a signed or an unsigned conversion, so "%u" of an int8 of -1 still gives
// 4294967295 as it would unrewritten.
void FormatInteger(char (&text)[kNumberTextBytes], const char* format, const char* fallback,
                   int64_t asSigned, uint64_t asUnsigned) {
  char rewritten[kNumberTextBytes];
  char conversion = RewriteNumberFormat(format, true, rewritten, sizeof(rewritten));
  if (conversion == 0) conversion = RewriteNumberFormat(fallback, true, rewritten, sizeof(rewritten));
  if (conversion == 'd' || conversion == 'i') {
    snprintf(text, sizeof(text), rewritten, static_cast<long long>(asSigned));
  } else {
    snprintf(text, sizeof(text), rewritten, static_cast<unsigned long long>(asUnsigned));
  }
}

}  // namespace

String::String(const char* text, uint32_t maxLength) {
  // Out of memory leaves the empty String; EnsureCapacity has logged it.
  (void)AssignChars(text, maxLength);
}

String::String(const String& other) : Flattenable(other) { (void)AssignView(other.View()); }

String::String(const String& other, uint32_t begin, uint32_t end) : Flattenable(other) {
  (void)AssignSubstring(other, begin, end);
}

String::String(String&& other) noexcept : Flattenable(other) { TakeText(other); }

void String::TakeText(String& other) {
  // Field names and table keys move on every message read: a plain take, not a swap.
  if (other.UsesInlineBuffer()) {
    memcpy(inline_, other.inline_, kInlineBytes);
    buffer_ = inline_;
  } else {
    buffer_ = other.buffer_;
  }
  allocated_ = other.allocated_;
  length_ = other.length_;
  other.buffer_ = nullptr;
  other.allocated_ = 0;
  other.length_ = 0;
}

String::~String() {
  if (buffer_ != nullptr && !UsesInlineBuffer()) delete[] buffer_;
}

String& String::operator=(const String& other) {
  if (this != &other) (void)AssignView(other.View());  // unchanged on out of memory
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this == &other) return *this;
  if (buffer_ != nullptr && !UsesInlineBuffer()) delete[] buffer_;
  buffer_ = nullptr;
  TakeText(other);
  return *this;
}

String& String::operator=(const char* text) {
  (void)AssignChars(text);  // unchanged on out of memory
  return *this;
}

int32_t String::EnsureCapacity(uint32_t numBytes, bool keepContents) {
  if (allocated_ >= numBytes) return 0;
  if (buffer_ == nullptr && numBytes <= kInlineBytes) {
    buffer_ = inline_;
    allocated_ = kInlineBytes;
    inline_[0] = '\0';
    return 0;
  }
  // Doubling once a buffer exists keeps repeated appends amortised constant.
  const uint64_t newSize =
      buffer_ == nullptr ? numBytes : std::min<uint64_t>(2ull * numBytes, kMaxBufferBytes);
  char* block = NewArray<char>(newSize);
  if (block == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  if (keepContents && buffer_ != nullptr) {
    memcpy(block, buffer_, length_ + 1);
  } else {
    // The old text is dropped, so the length goes with it.
    block[0] = '\0';
    length_ = 0;
  }
  if (buffer_ != nullptr && !UsesInlineBuffer()) delete[] buffer_;
  buffer_ = block;
  allocated_ = uint32_t(newSize);
  return 0;
}

int32_t String::ReserveBytes(uint64_t numBytes, bool keepContents) {
  if (numBytes > kMaxBufferBytes) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return EnsureCapacity(uint32_t(numBytes), keepContents);
}

void String::SwapContents(String& other) {
  if (&other == this) return;
  const bool thisInline = UsesInlineBuffer();
  const bool otherInline = other.UsesInlineBuffer();
  if (thisInline && otherInline) {
    std::swap(inline_, other.inline_);
  } else if (thisInline || otherInline) {
    // The inline text moves into the other object's own inline buffer; the heap
    // block (or the lack of a buffer) changes hands.
    String& inlineSide = thisInline ? *this : other;
    String& heapSide = thisInline ? other : *this;
    char* block = heapSide.buffer_;
    const uint32_t blockSize = heapSide.allocated_;
    memcpy(heapSide.inline_, inlineSide.inline_, inlineSide.length_ + 1);
    heapSide.buffer_ = heapSide.inline_;
    heapSide.allocated_ = kInlineBytes;
    inlineSide.buffer_ = block;
    inlineSide.allocated_ = blockSize;
  } else {
    std::swap(buffer_, other.buffer_);
    std::swap(allocated_, other.allocated_);
  }
  std::swap(length_, other.length_);
}

uint32_t String::HashCode() const { return CalculateStringHash(Cstr(), length_); }

int32_t String::AssignView(std::string_view text) {
  if (text.empty()) {
    if (buffer_ != nullptr) buffer_[0] = '\0';
    length_ = 0;
    return 0;
  }
  // A text inside this String is never longer than it, so the buffer stays put.
  if (ReserveBytes(uint64_t(text.size()) + 1, false) != 0) return -1;
  memmove(buffer_, text.data(), text.size());
  length_ = uint32_t(text.size());
  buffer_[length_] = '\0';
  return 0;
}

int32_t String::AssignChars(const char* text, uint32_t maxLength) {
  if (text == nullptr || maxLength == 0) return AssignView({});
  if (maxLength < kInlineBytes && (buffer_ == nullptr || UsesInlineBuffer())) {
    // Field names read from the wire take this path for every field: no library calls
    // for a text that fits the inline buffer. Copied forwards byte by byte, which is
    // right even when `text` points into this String (never before its start).
    uint32_t length = 0;
    while (length < maxLength && text[length] != '\0') {
      inline_[length] = text[length];
      ++length;
    }
    inline_[length] = '\0';
    buffer_ = inline_;
    allocated_ = kInlineBytes;
    length_ = length;
    return 0;
  }
  return AssignView(std::string_view(text, strnlen(text, maxLength)));
}

int32_t String::AssignMeasuredChars(const char* text, uint32_t length) {
  // A short text takes AssignChars's inline copy, a longer one a plain copy.
  return length < kInlineBytes ? AssignChars(text, length) : AssignView(std::string_view(text, length));
}

int32_t String::AssignSubstring(const String& source, uint32_t begin, uint32_t end) {
  const uint32_t effectiveEnd = std::min(end, source.length_);
  if (begin >= effectiveEnd) return AssignView({});
  return AssignView(source.View().substr(begin, effectiveEnd - begin));
}

int32_t String::AppendView(std::string_view text) {
  if (text.empty()) return 0;
  // Growing may free the block `text` points into: remember its offset instead.
  const bool inside = PointsInto(text.data(), buffer_, allocated_);
  const size_t offset = inside ? size_t(text.data() - buffer_) : 0;
  if (ReserveBytes(uint64_t(length_) + text.size() + 1, true) != 0) return -1;
  const char* source = inside ? buffer_ + offset : text.data();
  memmove(buffer_ + length_, source, text.size());
  length_ += uint32_t(text.size());
  buffer_[length_] = '\0';
  return 0;
}

void String::RemoveFirstChars(uint32_t count) {
  if (count == 0) return;
  if (count >= length_) {
    (void)AssignView({});  // cannot fail
    return;
  }
  RemoveRange(0, count);
}

int32_t String::PrependChars(TextArg textArg) {
  const std::string_view text = textArg.View();
  if (text.empty()) return 0;
  if (PointsInto(text.data(), buffer_, allocated_)) {
    // Moving the text would overwrite what is to go before it: build a copy instead.
    String joined = PrependedCopy(textArg);
    if (joined.Length() != uint64_t(length_) + text.size()) return -1;  // logged by the String
    *this = std::move(joined);
    return 0;
  }
  // A name renamed in place again mostly has the room already: no call to find out.
  const uint64_t needed = uint64_t(length_) + text.size() + 1;
  if (needed > allocated_ && ReserveBytes(needed, true) != 0) return -1;
  MoveShortBytes(buffer_ + text.size(), buffer_, length_ + 1);
  CopyShortBytes(buffer_, text.data(), text.size());
  length_ += uint32_t(text.size());
  return 0;
}

int32_t String::AppendChar(char c) {
  if (c == '\0') return 0;  // a zero byte always ends the text: nothing to append
  if (uint64_t(length_) + 2 <= allocated_) {  // room already: the common case of a loop
    buffer_[length_++] = c;
    buffer_[length_] = '\0';
    return 0;
  }
  return AppendView(std::string_view(&c, 1));
}

int32_t String::AppendString(const String& other) { return AppendView(other.View()); }

int32_t String::AppendChars(const char* text) { return AppendView(TextView(text)); }

int32_t String::AppendFormatted(const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return AppendView(text);
}

int32_t String::AppendInteger(int32_t value) { return AppendFormatted("%d", value); }

int32_t String::AppendFloat(float value) { return AppendFormatted("%.2f", double(value)); }

int32_t String::AppendBool(bool value) { return AppendView(value ? "true" : "false"); }

uint32_t String::ReplaceCharacter(char from, char to) {
  // A zero `to` would cut the text short while Length() kept counting past it.
  if (from == to || to == '\0' || buffer_ == nullptr) return 0;
  uint32_t count = 0;
  for (uint32_t i = 0; i < length_; ++i) {
    if (buffer_[i] == from) {
      buffer_[i] = to;
      ++count;
    }
  }
  return count;
}

int32_t String::ReplaceOccurrences(TextArg search, TextArg replacement) {
  return ReplaceViews(search.View(), replacement.View());
}

int32_t String::ReplaceViews(std::string_view search, std::string_view replacement) {
  if (search.empty()) return -1;
  if (PointsInto(search.data(), buffer_, allocated_) ||
      PointsInto(replacement.data(), buffer_, allocated_)) {
    // Rewriting would change the arguments under our feet: work from copies.
    String searchCopy;
    String replacementCopy;
    if (searchCopy.AssignView(search) != 0 || replacementCopy.AssignView(replacement) != 0) {
      return -1;
    }
    return ReplaceViews(searchCopy.View(), replacementCopy.View());
  }
  const std::string_view text = View();
  if (search == replacement) return int32_t(CountIn(text, search));
  if (replacement.size() > search.size()) {
    const uint64_t count = CountIn(text, search);
    if (count == 0) return 0;
    String built;
    const uint64_t newLength = length_ + count * (replacement.size() - search.size());
    if (built.ReserveBytes(newLength + 1, true) != 0) return -1;
    size_t read = 0;
    for (size_t p = text.find(search); p != std::string_view::npos;
         p = text.find(search, read)) {
      memcpy(built.buffer_ + built.length_, text.data() + read, p - read);
      built.length_ += uint32_t(p - read);
      memcpy(built.buffer_ + built.length_, replacement.data(), replacement.size());
      built.length_ += uint32_t(replacement.size());
      read = p + search.size();
    }
    memcpy(built.buffer_ + built.length_, text.data() + read, text.size() - read);
    built.length_ += uint32_t(text.size() - read);
    built.buffer_[built.length_] = '\0';
    SwapContents(built);
    return int32_t(count);
  }

  // Not longer: rewrite in place. The write position never passes the read position,
  // so the part still to be searched is never touched.
  uint32_t count = 0;
  size_t read = 0;
  size_t write = 0;
  for (size_t p = text.find(search); p != std::string_view::npos; p = text.find(search, read)) {
    memmove(buffer_ + write, buffer_ + read, p - read);
    write += p - read;
    memcpy(buffer_ + write, replacement.data(), replacement.size());
    write += replacement.size();
    read = p + search.size();
    ++count;
  }
  if (count == 0) return 0;
  memmove(buffer_ + write, buffer_ + read, length_ - read);
  write += length_ - read;
  length_ = uint32_t(write);
  buffer_[length_] = '\0';
  return int32_t(count);
}

void String::RemoveRange(uint32_t position, uint32_t count) {
  MoveShortBytes(buffer_ + position, buffer_ + position + count, length_ - position - count + 1);
  length_ -= count;
}

String& String::RemoveLastOccurrence(char c) {
  const size_t p = View().rfind(c);
  if (p != std::string_view::npos) RemoveRange(uint32_t(p), 1);
  return *this;
}

String& String::RemoveLastOccurrence(TextArg text) {
  const std::string_view view = text.View();
  if (view == View()) {
    (void)AssignView({});
    return *this;
  }
  if (length_ < view.size() || view.empty()) return *this;
  const int32_t p = FindLastView(view, length_ - uint32_t(view.size()));
  if (p >= 0) RemoveRange(uint32_t(p), uint32_t(view.size()));
  return *this;
}

String& String::ReverseInPlace() {
  if (buffer_ != nullptr) std::reverse(buffer_, buffer_ + length_);
  return *this;
}

String String::Joined(std::string_view first, std::string_view second) {
  String result;
  if (first.empty() && second.empty()) return result;
  if (result.ReserveBytes(uint64_t(first.size()) + second.size() + 1, true) != 0 ||
      result.AppendView(first) != 0 || result.AppendView(second) != 0) {
    return String();
  }
  return result;
}

String String::operator+(const String& other) const { return Joined(View(), other.View()); }

String String::operator+(const char* text) const { return Joined(View(), TextView(text)); }

String String::operator+(char c) const {
  if (c == '\0') return *this;
  return Joined(View(), std::string_view(&c, 1));
}

String String::Substring(uint32_t begin) const { return String(*this, begin); }

String String::GetRange(uint32_t begin, uint32_t end) const { return String(*this, begin, end); }

String String::GetRangeBeforeText(uint32_t begin, TextArg text) const {
  const int32_t p = FindText(text, begin);
  return p < 0 ? Substring(begin) : GetRange(begin, uint32_t(p));
}

String String::SubstringAfterLast(TextArg text) const {
  const std::string_view marker = text.View();
  if (marker.size() > length_) return *this;
  const int32_t p = FindLastView(marker, length_ - uint32_t(marker.size()));
  if (p < 0) return *this;
  return Substring(uint32_t(p) + uint32_t(marker.size()));
}

String String::LowerCaseCopy() const {
  String copy(*this);
  for (uint32_t i = 0; i < copy.length_; ++i) copy.buffer_[i] = AsciiLower(copy.buffer_[i]);
  return copy;
}

String String::UpperCaseCopy() const {
  String copy(*this);
  for (uint32_t i = 0; i < copy.length_; ++i) copy.buffer_[i] = AsciiUpper(copy.buffer_[i]);
  return copy;
}

String String::TrimmedCopy() const {
  uint32_t begin = 0;
  uint32_t end = length_;
  while (begin < end && IsTrimmedBlank(buffer_[begin])) ++begin;
  while (end > begin && IsTrimmedBlank(buffer_[end - 1])) --end;
  return GetRange(begin, end);
}

String String::RepeatedCopy(std::string_view text, uint32_t count, bool before) const {
  if (text.empty() || count == 0) return *this;
  String result;
  if (result.ReserveBytes(uint64_t(length_) + uint64_t(text.size()) * count + 1, true) != 0) {
    return String();
  }
  // The reservation is exact, so none of these appends allocates.
  if (!before) (void)result.AppendView(View());
  for (uint32_t i = 0; i < count; ++i) (void)result.AppendView(text);
  if (before) (void)result.AppendView(View());
  return result;
}

String String::PrependedCopy(TextArg text, uint32_t count) const {
  return RepeatedCopy(text.View(), count, true);
}

String String::AppendedCopy(TextArg text, uint32_t count) const {
  return RepeatedCopy(text.View(), count, false);
}

String String::PaddedCopy(uint32_t minLength, bool padOnRight, char padChar) const {
  if (length_ >= minLength || padChar == '\0') return *this;
  return RepeatedCopy(std::string_view(&padChar, 1), minLength - length_, !padOnRight);
}

String String::FillArgumentView(std::string_view value) const {
  // Find the smallest placeholder number; digit runs saturate instead of wrapping.
  constexpr uint64_t kSaturated = 1'000'000'000'000'000'000ull;
  bool found = false;
  uint64_t smallest = 0;
  for (uint32_t i = 0; i + 1 < length_;) {
    if (buffer_[i] != '%' || buffer_[i + 1] < '0' || buffer_[i + 1] > '9') {
      ++i;
      continue;
    }
    uint64_t number = 0;
    for (++i; i < length_ && buffer_[i] >= '0' && buffer_[i] <= '9'; ++i) {
      number = std::min(kSaturated, number * 10 + uint64_t(buffer_[i] - '0'));
    }
    if (!found || number < smallest) smallest = number;
    found = true;
  }
  if (!found) return *this;
  char placeholder[32];
  snprintf(placeholder, sizeof(placeholder), "%%%llu", static_cast<unsigned long long>(smallest));
  String result(*this);
  if (result.length_ != length_ || result.ReplaceViews(placeholder, value) < 0) return String();
  return result;
}

String String::FillArgument(TextArg value) const { return FillArgumentView(value.View()); }

String String::FillArgument(int8_t value, const char* format) const {
  char text[kNumberTextBytes];
  FormatInteger(text, format, "%i", value, uint32_t(int32_t(value)));
  return FillArgumentView(text);
}

String String::FillArgument(uint8_t value, const char* format) const {
  char text[kNumberTextBytes];
  FormatInteger(text, format, "%u", value, value);
  return FillArgumentView(text);
}

String String::FillArgument(int16_t value, const char* format) const {
  char text[kNumberTextBytes];
  FormatInteger(text, format, "%i", value, uint32_t(int32_t(value)));
  return FillArgumentView(text);
}

String String::FillArgument(uint16_t value, const char* format) const {
  char text[kNumberTextBytes];
  FormatInteger(text, format, "%u", value, value);
  return FillArgumentView(text);
}

String String::FillArgument(int32_t value, const char* format) const {
  char text[kNumberTextBytes];
  FormatInteger(text, format, "%li", value, uint32_t(value));
  return FillArgumentView(text);
}

String String::FillArgument(uint32_t value, const char* format) const {
  char text[kNumberTextBytes];
  FormatInteger(text, format, "%lu", int32_t(value), value);
  return FillArgumentView(text);
}

String String::FillArgument(int64_t value, const char* format) const {
  char text[kNumberTextBytes];
  FormatInteger(text, format, "%Li", value, uint64_t(value));
  return FillArgumentView(text);
}

String String::FillArgument(uint64_t value, const char* format) const {
  char text[kNumberTextBytes];
  FormatInteger(text, format, "%Lu", int64_t(value), value);
  return FillArgumentView(text);
}

String String::FillArgument(double value, const char* format) const {
  char rewritten[kNumberTextBytes];
  if (RewriteNumberFormat(format, false, rewritten, sizeof(rewritten)) == 0) {
    (void)RewriteNumberFormat("%f", false, rewritten, sizeof(rewritten));
  }
  char text[kNumberTextBytes];
  snprintf(text, sizeof(text), rewritten, value);
  return FillArgumentView(text);
}

int32_t String::IndexOfChar(char c, uint32_t start) const {
  if (start >= length_) return -1;
  const size_t p = View().find(c, start);
  return p == std::string_view::npos ? -1 : int32_t(p);
}

int32_t String::LastIndexOfChar(char c, uint32_t start) const {
  if (start >= length_) return -1;
  const size_t p = View().rfind(c);
  return (p == std::string_view::npos || p < start) ? -1 : int32_t(p);
}

int32_t String::FindText(TextArg text, uint32_t start) const {
  if (start >= length_) return -1;
  const size_t p = View().find(text.View(), start);
  return p == std::string_view::npos ? -1 : int32_t(p);
}

int32_t String::FindLastView(std::string_view text, uint32_t start) const {
  if (text.empty()) return int32_t(length_) - 1;
  if (start >= length_ || text.size() > length_) return -1;
  // A match must end inside the text, so no position past length - size can match.
  for (int64_t p = std::min<int64_t>(start, length_ - text.size()); p >= 0; --p) {
    if (memcmp(buffer_ + p, text.data(), text.size()) == 0) return int32_t(p);
  }
  return -1;
}

int32_t String::FindLastFrom(TextArg text, uint32_t start) const {
  return FindLastView(text.View(), start);
}

int32_t String::FindLast(TextArg text) const {
  const std::string_view view = text.View();
  if (view.size() > length_) return -1;
  return FindLastView(view, length_ - uint32_t(view.size()));
}

uint32_t String::CountCharacter(char c) const {
  return uint32_t(std::count(Cstr(), Cstr() + length_, c));
}

uint32_t String::CountOccurrences(TextArg text) const { return CountIn(View(), text.View()); }

bool String::StartsWith(TextArg text) const { return View().starts_with(text.View()); }

bool String::StartsWithChar(char c) const { return length_ > 0 && buffer_[0] == c; }

bool String::EndsWith(TextArg text) const { return View().ends_with(text.View()); }

bool String::EndsWithCharacter(char c) const { return length_ > 0 && buffer_[length_ - 1] == c; }

namespace {

uint64_t LoadWord(const char* bytes) {
  uint64_t word;
  memcpy(&word, bytes, sizeof(word));
  return word;
}

}  // namespace

bool String::operator==(const String& other) const {
  if (this == &other) return true;
  const uint32_t length = length_;
  if (length != other.length_) return false;
  const char* a = Cstr();
  const char* b = other.Cstr();
  // Most texts compared are names and paths of a few words: a word at a time, the last
  // one overlapping the one before, with no library call.
  if (length >= 8) {
    for (uint32_t i = 0; i + 8 < length; i += 8) {
      if (LoadWord(a + i) != LoadWord(b + i)) return false;
    }
    return LoadWord(a + length - 8) == LoadWord(b + length - 8);
  }
  if (length == 0) return true;
  if (std::endian::native == std::endian::little && allocated_ >= 8 && other.allocated_ >= 8) {
    // A shorter text read whole from its buffer of at least a word, past its end masked.
    return ((LoadWord(a) ^ LoadWord(b)) & (~uint64_t(0) >> (64 - 8 * length))) == 0;
  }
  return memcmp(a, b, length) == 0;
}


bool String::operator<(const String& other) const {
  return this != &other && CompareViews(View(), other.View()) < 0;
}

bool String::operator>(const String& other) const {
  return this != &other && CompareViews(View(), other.View()) > 0;
}

int32_t String::CompareChars(TextArg text) const { return CompareViews(View(), text.View()); }

bool String::EqualsIgnoreCase(TextArg other) const {
  const std::string_view b = other.View();
  return length_ == b.size() && EqualIgnoreCase(Cstr(), b.data(), length_);
}

int32_t String::CompareIgnoreCase(TextArg other) const {
  const std::string_view a = View();
  const std::string_view b = other.View();
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const uint8_t ca = uint8_t(AsciiLower(a[i]));
    const uint8_t cb = uint8_t(AsciiLower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool String::StartsWithIgnoreCase(TextArg prefix) const {
  const std::string_view p = prefix.View();
  return length_ >= p.size() && EqualIgnoreCase(Cstr(), p.data(), p.size());
}

bool String::EndsWithIgnoreCase(TextArg suffix) const {
  const std::string_view x = suffix.View();
  return length_ >= x.size() && EqualIgnoreCase(Cstr() + (length_ - x.size()), x.data(), x.size());
}

int32_t String::FindTextIgnoreCase(TextArg text) const {
  const std::string_view t = text.View();
  if (t.size() > length_) return -1;
  for (size_t p = 0; p + t.size() <= length_; ++p) {
    if (EqualIgnoreCase(Cstr() + p, t.data(), t.size())) return int32_t(p);
  }
  return -1;
}

int32_t String::IndexOfIgnoreCase(char c) const {
  const char lowered = AsciiLower(c);
  for (uint32_t i = 0; i < length_; ++i) {
    if (AsciiLower(buffer_[i]) == lowered) return int32_t(i);
  }
  return -1;
}

void String::Flatten(uint8_t* buffer) const {
  if (length_ > 0) memcpy(buffer, buffer_, length_);
  buffer[length_] = 0;
}

int32_t String::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  if (bytes == nullptr || numBytes == 0) return AssignView({});
  const void* zero = memchr(bytes, 0, numBytes);
  const size_t count = zero != nullptr ? size_t(static_cast<const uint8_t*>(zero) - bytes) : numBytes;
  return AssignView(std::string_view(reinterpret_cast<const char*>(bytes), count));
}

const String& EmptyString() {
  static const String empty;  // thread-safe first use; destroyed at exit
  return empty;
}

uint32_t CalculateStringHash(const char* text) {
  uint32_t h = 0;
  if (text == nullptr) return h;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p != 0; ++p) {
    h = (h << 4) + *p;
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

int32_t CompareStrings(const String* a, const String* b, void* /*cookie*/) {
  if (*a > *b) return 1;
  if (*a < *b) return -1;
  return 0;
}

int32_t CompareTextPointers(const char* const* a, const char* const* b, void* /*cookie*/) {
  return CompareViews(TextView(*a), TextView(*b));
}

}  // namespace msgkit
