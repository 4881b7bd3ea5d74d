// String.h — the system's byte-string value type, with inline storage for short texts.
#pragma once

#include "msgkit/util/Flattenable.h"

#include <cstdint>
#include <string_view>

namespace msgkit {

class String;

/// A borrowed text argument: a String or a zero-terminated text (null reads as empty).
/// Operations take their text arguments this way so that passing a plain text never
/// builds a temporary String, whose allocation could fail and silently empty the text.
class TextArg {
 public:
  TextArg(const char* text) : view_(text != nullptr ? text : "") {}  // NOLINT: implicit
  TextArg(const String& text);                                        // NOLINT: implicit
  [[nodiscard]] std::string_view View() const { return view_; }

 private:
  std::string_view view_;
};

/// A zero-terminated 8-bit text, copied by value. Texts of up to 7 characters live in
/// the object; longer ones in a heap block that grows by doubling and never shrinks.
/// One thread at a time. Running out of memory is the only failure: it is logged, and
/// the String keeps its old text (status results are -1; copies come back empty).
/// Text arguments stop at their first zero byte; a null text is the empty text.
/// Case operations change only the ASCII letters.
class String : public Flattenable {
 public:
  static constexpr uint32_t kUnlimited = 0xFFFFFFFFu;

  String() = default;
  /// The text up to its first zero byte or `maxLength` characters, whichever is first.
  String(const char* text, uint32_t maxLength = kUnlimited);  // NOLINT: implicit by design
  String(const String& other);
  /// The characters [begin, end) of `other`, end clipped to its length.
  String(const String& other, uint32_t begin, uint32_t end = kUnlimited);
  String(String&& other) noexcept;
  ~String() override;

  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  String& operator=(const char* text);

  /// Replaces the text by up to `maxLength` characters of `text`; `text` may point into
  /// this String. 0, or -1 (out of memory, text unchanged).
  [[nodiscard]] int32_t AssignChars(const char* text, uint32_t maxLength = kUnlimited);
  /// Replaces the text by the `length` characters at `text`, which hold no zero byte (a
  /// length the caller measured): no search for the end. 0, or -1 (out of memory, text
  /// unchanged).
  [[nodiscard]] int32_t AssignMeasuredChars(const char* text, uint32_t length);
  /// Replaces the text by the characters [begin, end) of `source` (may be this String).
  [[nodiscard]] int32_t AssignSubstring(const String& source, uint32_t begin,
                                        uint32_t end = kUnlimited);

  [[nodiscard]] const char* Cstr() const { return buffer_ != nullptr ? buffer_ : ""; }
  [[nodiscard]] uint32_t Length() const { return length_; }
  /// Bytes held by the buffer, terminator included: 0 without one, 8 when inline.
  [[nodiscard]] uint32_t AllocatedSize() const { return allocated_; }
  /// True while the text lives in a heap block (longer texts), false for the inline bytes.
  [[nodiscard]] bool HasHeapBuffer() const { return buffer_ != nullptr && buffer_ != inline_; }
  /// Makes room for `numBytes` bytes (terminator included). A String that outgrows a
  /// buffer gets twice the size asked for. Without `keepContents` a new block starts
  /// empty. 0, or -1 (out of memory, String unchanged).
  [[nodiscard]] int32_t EnsureCapacity(uint32_t numBytes, bool keepContents = true);
  /// Exchanges the texts of two Strings without allocating.
  void SwapContents(String& other);
  [[nodiscard]] uint32_t HashCode() const;

  // In-place appends: 0, or -1 when the buffer cannot grow (the text is unchanged).
  /// A zero `c` appends nothing: a zero byte always ends the text.
  [[nodiscard]] int32_t AppendChar(char c);
  /// `other` may be this String: the text then doubles.
  [[nodiscard]] int32_t AppendString(const String& other);
  /// `text` may point into this String.
  [[nodiscard]] int32_t AppendChars(const char* text);
  /// Puts `text` before the text in place, in the buffer there is when it has room.
  [[nodiscard]] int32_t PrependChars(TextArg text);
  /// Removes the first `count` characters (all of them when there are fewer), in place.
  void RemoveFirstChars(uint32_t count);
  [[nodiscard]] int32_t AppendInteger(int32_t value);  // "%d"
  [[nodiscard]] int32_t AppendFloat(float value);      // "%.2f"
  [[nodiscard]] int32_t AppendBool(bool value);        // "true" / "false"

  /// Replaces every `from` by `to`; returns the count (0 when they are equal, or when
  /// `to` is the zero byte, which would cut the text short).
  uint32_t ReplaceCharacter(char from, char to);
  /// Replaces each non-overlapping occurrence of `search`, left to right. Returns the
  /// count, or -1 for an empty search text or out of memory (text unchanged).
  [[nodiscard]] int32_t ReplaceOccurrences(TextArg search, TextArg replacement);
  String& RemoveLastOccurrence(char c);
  /// Removes the last occurrence of `text`; a text equal to the whole String empties it.
  String& RemoveLastOccurrence(TextArg text);
  String& operator-=(char c) { return RemoveLastOccurrence(c); }
  String& operator-=(TextArg text) { return RemoveLastOccurrence(text); }
  String& ReverseInPlace();

  // Copies; on out of memory the result is the empty String.
  [[nodiscard]] String operator+(const String& other) const;
  [[nodiscard]] String operator+(const char* text) const;
  [[nodiscard]] String operator+(char c) const;
  /// Characters from `begin` to the end; empty when begin is at or past the length.
  [[nodiscard]] String Substring(uint32_t begin) const;
  /// Characters [begin, end), end clipped to the length.
  [[nodiscard]] String GetRange(uint32_t begin, uint32_t end) const;
  /// Characters from `begin` up to the next occurrence of `text`, or to the end.
  [[nodiscard]] String GetRangeBeforeText(uint32_t begin, TextArg text) const;
  /// Characters after the last occurrence of `text`; the whole String when it does not
  /// occur or is longer. An empty text gives the last character.
  [[nodiscard]] String SubstringAfterLast(TextArg text) const;
  [[nodiscard]] String LowerCaseCopy() const;
  [[nodiscard]] String UpperCaseCopy() const;
  /// Without leading and trailing blanks, tabs, carriage returns and line feeds.
  [[nodiscard]] String TrimmedCopy() const;
  /// `text` repeated `count` times, then this String.
  [[nodiscard]] String PrependedCopy(TextArg text, uint32_t count = 1) const;
  /// This String, then `text` repeated `count` times.
  [[nodiscard]] String AppendedCopy(TextArg text, uint32_t count = 1) const;
  /// Pads with `padChar` to `minLength` characters, in front unless `padOnRight`
  /// (a zero `padChar` gives a plain copy).
  [[nodiscard]] String PaddedCopy(uint32_t minLength, bool padOnRight = false,
                                  char padChar = ' ') const;

  /// Fills the lowest-numbered placeholder "%N" (every occurrence of that exact text,
  /// so "%1" also hits the start of "%10") with `value`. No placeholder: a plain copy.
  [[nodiscard]] String FillArgument(TextArg value) const;
  // Numbers are printed with a printf format holding one conversion for the value
  // (any length modifier is ignored); an unusable format falls back to the default.
  [[nodiscard]] String FillArgument(int8_t value, const char* format = "%i") const;
  [[nodiscard]] String FillArgument(uint8_t value, const char* format = "%u") const;
  [[nodiscard]] String FillArgument(int16_t value, const char* format = "%i") const;
  [[nodiscard]] String FillArgument(uint16_t value, const char* format = "%u") const;
  [[nodiscard]] String FillArgument(int32_t value, const char* format = "%li") const;
  [[nodiscard]] String FillArgument(uint32_t value, const char* format = "%lu") const;
  [[nodiscard]] String FillArgument(int64_t value, const char* format = "%Li") const;
  [[nodiscard]] String FillArgument(uint64_t value, const char* format = "%Lu") const;
  [[nodiscard]] String FillArgument(double value, const char* format = "%f") const;

  // Searches: positions from 0, -1 when absent or when `start` is at or past the length.
  [[nodiscard]] int32_t IndexOfChar(char c, uint32_t start = 0) const;
  /// The last occurrence at or after `start`.
  [[nodiscard]] int32_t LastIndexOfChar(char c, uint32_t start = 0) const;
  /// An empty text is found at `start`.
  [[nodiscard]] int32_t FindText(TextArg text, uint32_t start = 0) const;
  /// The highest position at or before `start` where `text` occurs; an empty text
  /// gives Length() - 1.
  [[nodiscard]] int32_t FindLastFrom(TextArg text, uint32_t start) const;
  /// The last occurrence anywhere; -1 when `text` is longer than this String.
  [[nodiscard]] int32_t FindLast(TextArg text) const;
  [[nodiscard]] int32_t FindLastText(TextArg text) const { return FindLast(text); }
  [[nodiscard]] uint32_t CountCharacter(char c) const;
  /// Non-overlapping occurrences, left to right; 0 for an empty text.
  [[nodiscard]] uint32_t CountOccurrences(TextArg text) const;
  [[nodiscard]] bool StartsWith(TextArg text) const;
  [[nodiscard]] bool StartsWithChar(char c) const;
  [[nodiscard]] bool EndsWith(TextArg text) const;
  [[nodiscard]] bool EndsWithCharacter(char c) const;

  // Byte-wise comparisons, bytes unsigned; a proper prefix sorts first.
  [[nodiscard]] bool operator==(const String& other) const;
  /// Inline: the length of a literal is known where it is compared, and most compared
  /// names differ from it in length.
  [[nodiscard]] bool operator==(const char* text) const {
    return text != nullptr ? View() == std::string_view(text) : length_ == 0;
  }
  [[nodiscard]] bool operator<(const String& other) const;
  [[nodiscard]] bool operator>(const String& other) const;
  /// Negative, 0 or positive as this String sorts before, with or after `text`.
  [[nodiscard]] int32_t CompareChars(TextArg text) const;

  // The same on ASCII-lowered texts (compared without making copies).
  [[nodiscard]] bool EqualsIgnoreCase(TextArg other) const;
  [[nodiscard]] int32_t CompareIgnoreCase(TextArg other) const;
  [[nodiscard]] bool StartsWithIgnoreCase(TextArg prefix) const;
  [[nodiscard]] bool EndsWithIgnoreCase(TextArg suffix) const;
  [[nodiscard]] int32_t FindTextIgnoreCase(TextArg text) const;
  [[nodiscard]] int32_t IndexOfIgnoreCase(char c) const;

  // Flattenable: "CSTR", the characters and one zero byte.
  [[nodiscard]] bool HasFixedSize() const override { return false; }
  [[nodiscard]] uint32_t TypeCode() const override { return kStringTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override { return length_ + 1; }
  void Flatten(uint8_t* buffer) const override;
  /// Takes the bytes up to the first zero byte or the end of the block.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

 private:
  [[nodiscard]] std::string_view View() const { return {Cstr(), length_}; }
  [[nodiscard]] static String Joined(std::string_view first, std::string_view second);
  /// EnsureCapacity for sizes computed in 64 bits: above 32 bits counts as out of memory.
  [[nodiscard]] int32_t ReserveBytes(uint64_t numBytes, bool keepContents);
  [[nodiscard]] int32_t AssignView(std::string_view text);
  [[nodiscard]] int32_t AppendView(std::string_view text);
  [[nodiscard]] int32_t AppendFormatted(const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  [[nodiscard]] int32_t ReplaceViews(std::string_view search, std::string_view replacement);
  [[nodiscard]] int32_t FindLastView(std::string_view text, uint32_t start) const;
  [[nodiscard]] String RepeatedCopy(std::string_view text, uint32_t count, bool before) const;
  [[nodiscard]] String FillArgumentView(std::string_view value) const;
  void RemoveRange(uint32_t position, uint32_t count);
  [[nodiscard]] bool UsesInlineBuffer() const { return buffer_ == inline_; }
  // Takes `other`'s text, leaving it empty without a buffer; this String has no buffer.
  void TakeText(String& other);

  char inline_[8] = {};        // 7 characters and the terminator, without a heap block
  char* buffer_ = nullptr;     // null (empty, never held text), inline_, or a heap block
  uint32_t allocated_ = 0;     // bytes at buffer_, terminator included
  uint32_t length_ = 0;        // characters before the terminator
};

inline TextArg::TextArg(const String& text) : view_(text.Cstr(), text.Length()) {}

/// The process-wide empty String, made on first use.
const String& EmptyString();

/// The text hash of String keys: h = (h << 4) + byte, folding the top four bits back.
/// A null or empty text hashes to 0.
[[nodiscard]] uint32_t CalculateStringHash(const char* text);
/// The same hash of the first `length` bytes of `text` (which hold no zero byte), without
/// looking for the terminator: what String keys use. Inline: a message read hashes every
/// field name.
[[nodiscard]] inline uint32_t CalculateStringHash(const char* text, uint32_t length) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  // Each step folds the top four bits into bits 4..7 and clears them. The clearing can
  // wait for the end: the next step's shift drops those bits anyway. That leaves three
  // dependent operations and an add per byte, four bytes to a round.
  uint32_t h = 0;
  uint32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    h = ((h ^ ((h >> 24) & 0xF0u)) << 4) + bytes[i];
    h = ((h ^ ((h >> 24) & 0xF0u)) << 4) + bytes[i + 1];
    h = ((h ^ ((h >> 24) & 0xF0u)) << 4) + bytes[i + 2];
    h = ((h ^ ((h >> 24) & 0xF0u)) << 4) + bytes[i + 3];
  }
  for (; i < length; ++i) h = ((h ^ ((h >> 24) & 0xF0u)) << 4) + bytes[i];
  return (h ^ ((h >> 24) & 0xF0u)) & 0x0FFFFFFFu;
}

/// Sort callback: exactly 1, -1 or 0 as `a` sorts after, before or with `b`.
[[nodiscard]] int32_t CompareStrings(const String* a, const String* b, void* cookie);
/// Key compare of tables keyed by text pointers: the byte-wise (unsigned) order of the
/// two texts; 0 for equal texts.
[[nodiscard]] int32_t CompareTextPointers(const char* const* a, const char* const* b,
                                          void* cookie);

}  // namespace msgkit
