// FrameParameterConversionInternal.h — the conversion table's rows and value rules, shared by the converter files.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace msgkit {

class ControlPointAddress;
class ControlPointValue;

namespace frameconv {

/// How a control-point value maps to the frame's encoding and back.
enum class Rule : uint8_t {
  kInt = 0,
  kInt64,
  kString,
  kMessage,
  kOn,
  kOff,
  kTaper,
  kMeter,
  kX10,
  kX50,
  kX100,
  kX500,
  kX1000,
  kPan,
  kEqGain,
  kHalfHz,
  kIndexOrNone,
  kIndexPlus1,
  kTicksPlus1,
  kTicksPlus3,
  kFractionPlus3,
  kFractionPlus1,
  kX10000,
  kOffset10000,
  kOffset2048,
  kBipolar,
  kPercent,
  kPoint,
  kEffect,
  kSame,  // in a row's reverse rule: the forward rule
};

/// One place of a row's pattern. On the control-point side names and constants must
/// match going to the frame and are written coming back; on the frame side constants
/// are written going to the frame and must match coming back. Indexes are copied.
enum class TokenKind : uint8_t {
  kEnd = 0,
  kName,          // this name code
  kAnyName,       // not examined going to the frame; written as `value` coming back
  kConst,         // this number
  kNonZero,       // any non-zero number; written as `value`
  kAny,           // not examined (rows used coming back only)
  kIndex,         // index variable `value` (0 n, 1 m)
  kDroppedIndex,  // index variable `value` going to the frame; 0 coming back
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  int16_t value = 0;

  constexpr Token() = default;
  constexpr Token(TokenKind k, int16_t v) : kind(k), value(v) {}
  /// A plain number: a negative one is a name code, any other a constant.
  constexpr Token(int v) : kind(v < 0 ? TokenKind::kName : TokenKind::kConst), value(int16_t(v)) {}
};

/// Up to six places; the first kEnd ends it.
struct Pattern {
  static constexpr uint32_t kMaxTokens = 6;
  Token tokens[kMaxTokens] = {};
  uint8_t size = 0;

  constexpr Pattern() = default;
  constexpr Pattern(std::initializer_list<Token> list) {
    for (const Token& t : list) {
      if (size < kMaxTokens) tokens[size] = t;
      ++size;  // a longer list trips the table's static check
    }
  }
};

/// One row of the conversion table.
struct FrameRow {
  Pattern controlPoint;
  Pattern frame;
  Rule rule = Rule::kInt;
  Rule reverseRule = Rule::kInt;   // the rule used coming back
  uint8_t category = 0;
  uint8_t reverseCategory = 0;     // the category written coming back
  bool reverseOnly = false;        // a name the frame may report but nothing sends
};

/// The row whose control-point pattern `address` matches, with the frame address it
/// gives; null when none does. Master addresses are the caller's.
[[nodiscard]] const FrameRow* FindRowForControlPoint(const ControlPointAddress& address,
                                                     ControlPointAddress& outFrame);
/// The row whose frame pattern `frame` matches, with the control point it gives; null
/// when none does. Group 7's aliases and Master (6 4) are the caller's.
[[nodiscard]] const FrameRow* FindRowForFrame(const ControlPointAddress& frame,
                                              ControlPointAddress& outAddress);

/// Encodes `in` by `rule` into `out` (which may be `in`): 0, or -1 with `out` untouched
/// when the result does not fit the frame's encoding (or a string copy ran out of memory,
/// logged, leaving `out` unset).
[[nodiscard]] int32_t EncodeFrameValue(Rule rule, const ControlPointValue& in, ControlPointValue& out);
/// EncodeFrameValue for the rules whose frame value is an int32: 1 with it in `out`, 0
/// (nothing written) for the int64, string and Message rules, -1 as EncodeFrameValue.
[[nodiscard]] int32_t EncodeFrameInt32(Rule rule, const ControlPointValue& in, int32_t& out);
/// Decodes the frame value `in` by `rule` into `out` (which may be `in`). `category`
/// decides the taper's +10 dB clamp (category 12 only). A result the control point
/// cannot hold gives unset. -1 only when a string copy ran out of memory (logged; unset).
[[nodiscard]] int32_t DecodeFrameValue(Rule rule, uint8_t category, const ControlPointValue& in,
                                       ControlPointValue& out);

}  // namespace frameconv
}  // namespace msgkit
