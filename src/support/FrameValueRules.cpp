// FrameValueRules.cpp — the value encodings of frame parameters: control-point values to frame integers and back.
#include "support/FrameParameterConversionInternal.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointValue.h"

#include <cmath>
#include <cstdint>

namespace msgkit {
namespace frameconv {
namespace {

constexpr int32_t kIndexNone = 16383;     // index-or-none: nothing selected
constexpr int32_t kIndexUnknown = 16382;  // index-or-none: the frame does not know
constexpr double kTicksPerUnit = 9.375;

// The frame rounds every scaled value to single precision first, then half away from
// zero. False when the result is no int32 (NaN, infinite or too large): such a value
// has no frame encoding, and converting it would be undefined.
bool RoundToInt32(double exact, int32_t& out) {
  if (!(std::fabs(exact) < 4.0e9)) return false;
  const float rounded = std::round(static_cast<float>(exact));
  if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f)) return false;
  out = static_cast<int32_t>(rounded);
  return true;
}

bool FitsInt32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// Fader taper, in single precision throughout as the frame computes it: dB to a position
// of 0 (-90 dB and below) to 1000 (+10 dB), unbounded above.
bool TaperPosition(float dB, int32_t& out) {
  if (std::isnan(dB)) return false;
  float breakValue;
  if (dB > -10.0f) {
    breakValue = 2.4f * (10.0f - dB);
  } else if (dB > -40.0f) {
    breakValue = 48.0f + 1.2f * (-10.0f - dB);
  } else if (dB > -60.0f) {
    breakValue = 84.0f + 0.6f * (-40.0f - dB);
  } else if (dB > -90.0f) {
    breakValue = 96.0f + 0.1f * (-60.0f - dB);
  } else {
    breakValue = 100.0f;
  }
  const float position = 1000.5f - 10.0f * breakValue;
  if (!(position < 2147483648.0f)) return false;  // break values never exceed 100
  out = static_cast<int32_t>(position);            // truncates: the 0.5 rounds
  return true;
}

// The inverse taper. Only level rows (category 12) clamp at +10 dB; dynamics levels
// report gains above it.
float TaperDecibels(int32_t position, bool clampAtTen) {
  const float x = 100.0f - static_cast<float>(position) / 10.0f;
  if (x < 48.0f) {
    if (clampAtTen && x <= 0.0f) return 10.0f;
    return 10.0f - x * 0.41666666f;
  }
  if (x < 84.0f) return -10.0f - (x - 48.0f) * 0.8333333f;
  if (x < 96.0f) return -40.0f - (x - 84.0f) * 1.6666666f;
  if (x < 100.0f) return -60.0f - 10.0f * (x - 96.0f);
  return -90.0f;
}

// One coordinate of a bus position: 1/32 steps from -1000, 16 bits.
bool PointCoordinate(float coordinate, uint32_t& out) {
  const float scaled = static_cast<float>(32.0 * (static_cast<double>(coordinate) + 1000.0));
  const float whole = std::trunc(scaled);
  if (!(whole >= 0.0f && whole <= 65535.0f)) return false;
  out = static_cast<uint32_t>(whole);
  return true;
}

// Copies a string payload, keeping `out`'s auxiliary word. -1 when memory ran out
// (logged by String); `out` is then unset rather than holding a cut text.
int32_t CopyString(const ControlPointValue& in, ControlPointValue& out) {
  if (in.GetType() != kValueTypeString) {
    out.SetString(String());
    return 0;
  }
  if (&in == &out) return 0;
  const int32_t auxiliaryWord = out.GetAuxiliaryWord();
  const int32_t result = out.AssignValue(in);
  out.SetAuxiliaryWord(auxiliaryWord);
  if (result != 0) {
    out.ChangeType(kValueTypeUnset);
    return -1;
  }
  return 0;
}

// The float a scaled rule reads; `missing` stands in for a value of another type.
float FloatOr(const ControlPointValue& value, float missing) {
  return value.GetType() == kValueTypeFloat ? value.GetFloat() : missing;
}

bool IsFloatRule(Rule rule) {
  switch (rule) {
    case Rule::kTaper:
    case Rule::kMeter:
    case Rule::kX10:
    case Rule::kX50:
    case Rule::kX100:
    case Rule::kX500:
    case Rule::kX1000:
    case Rule::kPan:
    case Rule::kEqGain:
    case Rule::kHalfHz:
    case Rule::kFractionPlus3:
    case Rule::kFractionPlus1:
    case Rule::kX10000:
    case Rule::kOffset10000:
    case Rule::kOffset2048:
    case Rule::kBipolar:
    case Rule::kPercent:
      return true;
    default:
      return false;
  }
}

// The int32 frame value of a numeric rule; false when the value has no encoding.
bool EncodeInt32(Rule rule, const ControlPointValue& in, int32_t& y) {
  const bool isInt = in.GetType() == kValueTypeInt32;
  const int32_t i = in.GetInt32();
  switch (rule) {
    case Rule::kInt: y = i; return true;
    case Rule::kOn: y = in.GetBool(false) ? 1 : 0; return true;
    case Rule::kOff: y = (in.GetType() == kValueTypeBool && in.GetBool()) ? 0 : 1; return true;
    case Rule::kTaper: return TaperPosition(FloatOr(in, -1.0f), y);
    case Rule::kMeter: return RoundToInt32(double(FloatOr(in, -1.0f)) + 90.0, y);
    case Rule::kX10: return RoundToInt32(10.0 * FloatOr(in, -1.0f), y);
    case Rule::kX50: return RoundToInt32(50.0 * FloatOr(in, -1.0f), y);
    case Rule::kX100: return RoundToInt32(100.0 * FloatOr(in, -1.0f), y);
    case Rule::kX500: return RoundToInt32(500.0 * FloatOr(in, -1.0f), y);
    case Rule::kX1000: return RoundToInt32(1000.0 * FloatOr(in, -1.0f), y);
    case Rule::kPan: return RoundToInt32(630.0 * FloatOr(in, -1.0f) + 630.0, y);
    case Rule::kEqGain: return RoundToInt32(10.0 * (double(FloatOr(in, -1.0f)) + 20.0), y);
    case Rule::kHalfHz: {
      int32_t hertz = 0;
      if (!RoundToInt32(FloatOr(in, -1.0f), hertz)) return false;
      y = hertz / 2;  // truncates toward 0
      return true;
    }
    case Rule::kIndexOrNone: y = (isInt && i >= 0) ? i : kIndexNone; return true;
    case Rule::kIndexPlus1: {
      if (!isInt) {
        y = 1;
        return true;
      }
      const int64_t next = int64_t(i) + 1;
      if (!FitsInt32(next)) return false;
      y = next > 0 ? int32_t(next) : 0;
      return true;
    }
    case Rule::kTicksPlus1:
    case Rule::kTicksPlus3: {
      const int32_t offset = rule == Rule::kTicksPlus1 ? 1 : 3;
      if (!isInt) {
        y = 1;
        return true;
      }
      if (rule == Rule::kTicksPlus1 ? i < 0 : i <= 0) {
        // Duration keeps 0 and -2 apart from the other negative values.
        y = rule == Rule::kTicksPlus1 ? 0 : (i == 0 ? 1 : (i == -2 ? 2 : 0));
        return true;
      }
      int32_t ticks = 0;
      if (!RoundToInt32(kTicksPerUnit * i, ticks) || !FitsInt32(int64_t(ticks) + offset)) return false;
      y = ticks + offset;
      return true;
    }
    case Rule::kFractionPlus3:
    case Rule::kFractionPlus1: {
      const float v = FloatOr(in, 0.0f);
      const bool isFloat = in.GetType() == kValueTypeFloat;
      const int32_t offset = rule == Rule::kFractionPlus1 ? 1 : 3;
      const bool scaled = rule == Rule::kFractionPlus1 ? v >= 0.0f : v > 0.0f;
      if (!isFloat || !scaled) {
        if (rule == Rule::kFractionPlus1 || !isFloat) y = 0;
        else y = v == 0.0f ? 1 : (v <= -2.0f ? 2 : 0);
        return true;
      }
      int32_t fraction = 0;
      if (!RoundToInt32(10000.0 * v, fraction) || !FitsInt32(int64_t(fraction) + offset)) return false;
      y = fraction + offset;
      return true;
    }
    case Rule::kX10000: return RoundToInt32(10000.0 * std::fmax(FloatOr(in, -1.0f), 0.0), y);
    case Rule::kOffset10000:
      return RoundToInt32(10000.0 * std::fmax(double(FloatOr(in, -1.0f)) + 10000.0, 0.0), y);
    case Rule::kOffset2048:
      return RoundToInt32(2048.0 * std::fmax(double(FloatOr(in, -1.0f)) + 2048.0, 0.0), y);
    case Rule::kBipolar:
      return RoundToInt32(10000.0 * 0.5 * std::fmax(double(FloatOr(in, 0.0f)) + 1.0, 0.0), y);
    case Rule::kPercent: {
      int32_t percent = 0;
      if (!RoundToInt32(100.0 * FloatOr(in, -1.0f), percent)) return false;
      y = percent > 0 ? percent : 0;
      return true;
    }
    case Rule::kPoint: {
      const Point& point = in.GetPoint();  // (0, 0) for another type
      uint32_t x = 0;
      uint32_t z = 0;
      if (!PointCoordinate(point.X(), x) || !PointCoordinate(point.Y(), z)) return false;
      y = static_cast<int32_t>((x << 16) | z);
      return true;
    }
    case Rule::kEffect:
      y = i == component::kReverb ? 1 : (i == component::kEarlyReflection ? 2 : 0);
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t EncodeFrameInt32(Rule rule, const ControlPointValue& in, int32_t& out) {
  switch (rule) {
    case Rule::kInt64:
    case Rule::kString:
    case Rule::kMessage: return 0;
    default: break;
  }
  // NaN has no frame encoding under any rule; the scaled rules would turn it into a
  // plausible setting (the taper into -90 dB).
  if (in.GetType() == kValueTypeFloat && std::isnan(in.GetFloat()) && IsFloatRule(rule)) return -1;
  return EncodeInt32(rule, in, out) ? 1 : -1;
}

int32_t EncodeFrameValue(Rule rule, const ControlPointValue& in, ControlPointValue& out) {
  switch (rule) {
    case Rule::kInt64: out.SetInt64(in.GetInt64(0)); return 0;
    case Rule::kString: return CopyString(in, out);
    case Rule::kMessage: out.SetMessage(in.GetMessage()); return 0;
    default: break;
  }
  int32_t y = 0;
  if (EncodeFrameInt32(rule, in, y) < 0) return -1;
  out.SetInt32(y);
  return 0;
}

int32_t DecodeFrameValue(Rule rule, uint8_t category, const ControlPointValue& in, ControlPointValue& out) {
  switch (rule) {
    case Rule::kInt64: out.SetInt64(in.GetInt64(0)); return 0;
    case Rule::kString: return CopyString(in, out);
    case Rule::kMessage: out.SetMessage(in.GetMessage()); return 0;
    default: break;
  }
  const int32_t y = in.GetInt32(0);  // another type counts as 0
  const double yd = y;
  switch (rule) {
    case Rule::kInt: out.SetInt32(y); break;
    case Rule::kOn: out.SetBool(y != 0); break;
    case Rule::kOff: out.SetBool(y == 0); break;
    case Rule::kTaper: out.SetFloat(TaperDecibels(y, category == 12)); break;
    case Rule::kMeter: out.SetFloat(float(yd - 90.0)); break;
    case Rule::kX10: out.SetFloat(float(yd / 10.0)); break;
    case Rule::kX50: out.SetFloat(float(yd / 50.0)); break;
    case Rule::kX100: out.SetFloat(float(yd / 100.0)); break;
    case Rule::kX500: out.SetFloat(float(yd / 500.0)); break;
    case Rule::kX1000: out.SetFloat(float(yd / 1000.0)); break;
    case Rule::kPan: out.SetFloat(float((yd - 630.0) / 630.0)); break;
    case Rule::kEqGain: out.SetFloat(float(yd / 10.0 - 20.0)); break;
    case Rule::kHalfHz: out.SetFloat(float(2.0 * yd)); break;
    case Rule::kIndexOrNone:
      if (y == kIndexUnknown) out.ChangeType(kValueTypeUnset);
      else out.SetInt32(y == kIndexNone ? -1 : y);
      break;
    case Rule::kIndexPlus1:
      if (y == INT32_MIN) out.ChangeType(kValueTypeUnset);  // no int32 lies below
      else out.SetInt32(y - 1);
      break;
    case Rule::kTicksPlus1:
    case Rule::kTicksPlus3: {
      int32_t units = -1;
      if (rule == Rule::kTicksPlus1) {
        if (y > 0 && !RoundToInt32((yd - 1.0) / kTicksPerUnit, units)) units = -1;
      } else if (y == 1) {
        units = 0;
      } else if (y != 0 && !RoundToInt32((yd - 3.0) / kTicksPerUnit, units)) {
        units = -1;
      }
      out.SetInt32(units);  // the quotients always fit: |y| / 9.375 is far inside int32
      break;
    }
    case Rule::kFractionPlus3:
      out.SetFloat(y == 0 ? -1.0f : (y == 1 ? 0.0f : float((yd - 3.0) / 10000.0)));
      break;
    case Rule::kFractionPlus1: out.SetFloat(y == 0 ? -1.0f : float((yd - 1.0) / 10000.0)); break;
    case Rule::kX10000: out.SetFloat(float(yd / 10000.0)); break;
    case Rule::kOffset10000: out.SetFloat(float(yd / 10000.0 - 10000.0)); break;
    case Rule::kOffset2048: out.SetFloat(float(yd / 2048.0 - 2048.0)); break;
    case Rule::kBipolar: out.SetFloat(float(2.0 * yd / 10000.0 - 1.0)); break;
    case Rule::kPercent: out.SetFloat(float(yd / 100.0)); break;
    case Rule::kPoint: {
      const uint32_t bits = static_cast<uint32_t>(y);
      out.SetPoint(Point(float((bits >> 16) * 0.03125 - 1000.0), float((bits & 0xFFFFu) * 0.03125 - 1000.0)));
      break;
    }
    case Rule::kEffect:
      out.SetInt32(y == 1 ? component::kReverb : (y == 2 ? component::kEarlyReflection : -1));
      break;
    default: out.ChangeType(kValueTypeUnset); break;
  }
  return 0;
}

}  // namespace frameconv

int32_t DecibelsToFrameLevel(float dB) {
  int32_t position = 0;
  return frameconv::TaperPosition(dB, position) ? position : 0;
}

}  // namespace msgkit
