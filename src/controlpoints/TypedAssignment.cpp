// TypedAssignment.cpp — parses "address = typed value" texts into a frame parameter address and a value.
#include "controlpoints/TypedAssignment.h"

#include "msgkit/message/Message.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace msgkit {

namespace {

// Turns one line of text into an address and a typed value in two stages: the part before the
// equals sign becomes int16 components, and the part after it is read according to its type
// letter. Both stages share the strict number parsers, which accept a token only when all of it is
// consumed. Results are built in locals and copied out only once both stages succeed.
constexpr int32_t kEntryIndexStride = 128;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsSeparator(char c) { return IsBlank(c) || c == ','; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The whole token as a decimal integer of type T (a leading '+' allowed); false for
// anything else, including values out of T's range.
template <typename T>
bool ParseWholeInteger(std::string_view token, T& out) {
  // std::from_chars takes a leading minus but not a plus, so the plus is removed here.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return false;
  T value{};
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // The end check rejects a token such as "12x", where from_chars succeeds after reading just the
  // digits.
  if (error != std::errc() || end != token.data() + token.size()) return false;
  out = value;
  return true;
}

bool ParseWholeFloat(std::string_view token, float& out) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return false;
  float value = 0.0f;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // from_chars also accepts spellings of infinity and NaN, so finiteness needs its own test.
  if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(value)) return false;
  out = value;
  return true;
}

bool FitsInt16(int64_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

// The variables a component may name.
struct Names {
  // Held as int64_t so that the multiplication for 'x' cannot overflow before the int16 range
  // check.
  int64_t deck;
  int64_t unit;
  int64_t frame;
  int64_t option;
};

// Splits `text` at separators into at most `maxCount` components written into `out`
// from position `first`. Names resolve through `names` (null: numbers only). The number
// of components, or -1.
int32_t ParseComponents(std::string_view text, const Names* names, ControlPointAddress& out, uint32_t first,
                        uint32_t maxCount) {
  uint32_t count = 0;
  size_t i = 0;
  while (true) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    if (i >= text.size()) break;
    size_t end = i;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    const std::string_view token = text.substr(i, end - i);
    i = end;
    // Checked before the store, so a surplus component fails instead of being written past the
    // allowed slots.
    if (count >= maxCount) return -1;

    int64_t value = 0;
    // With null names a letter falls through to the integer parser and fails there, as does a
    // longer word such as "dd".
    if (names != nullptr && token.size() == 1 && token[0] >= 'a' && token[0] <= 'z') {
      switch (token[0]) {
        case 'd': value = names->deck; break;
        case 'u': value = names->unit; break;
        case 'f': value = names->frame; break;
        case 't': value = names->option; break;
        // Deck 2 with option 5 gives 5 + 2 * 128 = 261. Deck 256 with option 0 gives 32768, which
        // the range check below rejects.
        case 'x': value = names->option + names->deck * kEntryIndexStride; break;
        default: return -1;
      }
    } else if (!ParseWholeInteger(token, value)) {
      return -1;
    }
    if (!FitsInt16(value)) return -1;
    out[first + count] = static_cast<int16_t>(value);
    ++count;
  }
  return static_cast<int32_t>(count);
}

// The value after the type letter; false when it does not parse as that type.
bool ParseTypedValue(char letter, std::string_view rest, ControlPointValue& out) {
  const std::string_view token = Trimmed(rest);
  switch (letter) {
    case 'b':
      if (token == "1" || token == "true" || token == "TRUE" || token == "True") {
        out.SetBool(true);
        return true;
      }
      if (token == "0" || token == "false" || token == "FALSE" || token == "False") {
        out.SetBool(false);
        return true;
      }
      return false;
    case 'i': {
      int32_t value = 0;
      if (!ParseWholeInteger(token, value)) return false;
      out.SetInt32(value);
      return true;
    }
    case 'I': {
      int64_t value = 0;
      if (!ParseWholeInteger(token, value)) return false;
      out.SetInt64(value);
      return true;
    }
    case 'f': {
      float value = 0.0f;
      if (!ParseWholeFloat(token, value)) return false;
      out.SetFloat(value);
      return true;
    }
    case 's': {
      // Built from rest, not the trimmed token, so blanks around the text are kept; nothing after
      // the letter gives an empty string.
      const String text(rest.data(), static_cast<uint32_t>(rest.size()));
      if (text.Length() != rest.size()) return false;  // out of memory
      out.SetString(text);
      return true;
    }
    case 'm': {
      uint32_t what = 0;
      // A missing what-code is allowed and leaves it 0, but one that is present must parse.
      if (!token.empty() && !ParseWholeInteger(token, what)) return false;
      const MessageRef message = ObtainMessageFromPool(what);
      if (message.GetItem() == nullptr) return false;  // logged by the pool
      out.SetMessage(message);
      return true;
    }
    case 'p': {
      size_t split = 0;
      while (split < token.size() && !IsSeparator(token[split])) ++split;
      // For "1, 2" split is 1 and second is 3, giving "1" and "2". A lone "5" leaves the second
      // part empty, and "1 2 3" leaves "2 3"; both fail in ParseWholeFloat.
      size_t second = split;
      while (second < token.size() && IsSeparator(token[second])) ++second;
      float x = 0.0f;
      float y = 0.0f;
      if (!ParseWholeFloat(token.substr(0, split), x) || !ParseWholeFloat(token.substr(second), y)) return false;
      out.SetPoint(Point(x, y));
      return true;
    }
    case 'a': {
      ControlPointAddress address;
      // Only a negative count fails, so an empty list is accepted here, unlike on the left of the
      // equals sign.
      if (ParseComponents(token, nullptr, address, 0, ControlPointAddress::kNumComponents) < 0) return false;
      out.SetAddress(address);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

int32_t ParseTypedAssignment(const String& text, ControlPointAddress& outAddress, ControlPointValue& outValue,
                             int32_t deck, int32_t unit, int32_t frame, int32_t option) {
  if (text.Length() > kMaxTypedAssignmentChars) return -1;
  const std::string_view whole(text.Cstr(), text.Length());
  // The first equals sign splits the text, so a string value may contain more: "3 = sa=b" stores
  // "a=b" under component 3.
  const size_t equals = whole.find('=');
  if (equals == std::string_view::npos) return -1;

  const Names names{deck, unit, frame, option};
  // The kind occupies component 0, which is why parsing starts at position 1 with one slot fewer.
  ControlPointAddress address(kTypedAssignmentParameterKind);
  const int32_t count =
      ParseComponents(whole.substr(0, equals), &names, address, 1, ControlPointAddress::kNumComponents - 1);
  // Zero is refused along with -1: a text with nothing before the equals sign names no parameter.
  if (count <= 0) return -1;

  std::string_view rest = whole.substr(equals + 1);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  if (rest.empty()) return -1;
  const char letter = rest.front();
  rest.remove_prefix(1);
  ControlPointValue value;
  if (!ParseTypedValue(letter, rest, value)) return -1;

  // Reached only after every check has passed, which keeps the caller's outputs untouched on
  // failure.
  outAddress = address;
  outValue = value;
  return 0;
}

}  // namespace msgkit
