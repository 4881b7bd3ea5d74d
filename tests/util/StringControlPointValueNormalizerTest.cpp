// StringControlPointValueNormalizerTest.cpp — format types, printing, typed-text parsing, snapping and clamping.
#include "util/StringControlPointValueNormalizer.h"

#include "ValueShorthands.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace msgkit {
namespace {

using normtest::F;
using normtest::I;
using normtest::L;
using normtest::S;

// The type check is non-fatal, so a result of the wrong type is recorded as a failure and
// GetString still runs. Callers set SCOPED_TRACE first so that the failure names its row.
std::string StringText(const ControlPointValue& v) {
  EXPECT_EQ(v.GetType(), kValueTypeString);
  return v.GetString();
}

// The first real conversion decides the type, and a literal %% is passed over: "%%%d" is Int32 and
// "%5.2f %d" is Float. A single l stays 32-bit, while ll and L select Int64. A lone percent at the
// end, as in "100%", leaves the type unset.
TEST(StringControlPointValueNormalizerTest, FormatNamesItsValueType) {
  const struct {
    const char* format;
    int32_t type;
  } rows[] = {
      {"%.0fHz", kValueTypeFloat}, {"%lld", kValueTypeInt64},     {"%llu", kValueTypeInt64},
      {"%Li", kValueTypeInt64},    {"%ld", kValueTypeInt32},      {"%lu", kValueTypeInt32},
      {"%d", kValueTypeInt32},     {"%x", kValueTypeInt32},       {"%%%d", kValueTypeInt32},
      {"%%", kValueTypeUnset},     {"plain", kValueTypeUnset},    {"%s items", kValueTypeString},
      {"%5.2f %d", kValueTypeFloat}, {"", kValueTypeUnset},       {"100%", kValueTypeUnset},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.format);
    EXPECT_EQ(GetFormatValueType(String(row.format)), row.type);
  }
}

// A value of another type gives empty text instead of being converted, and a format without a
// conversion prints nothing, not even its literal percent. 12.25 is exact in binary, so printf
// meets a true tie at one decimal and rounds it to the even digit, 12.2.
TEST(StringControlPointValueNormalizerTest, PrintsOnlyValuesOfTheFormatType) {
  const struct {
    const char* name;
    const char* format;
    ControlPointValue value;
    const char* text;
  } rows[] = {
      {"FloatHertz", "%.0fHz", F(1000.0f), "1000Hz"},
      {"Int32NotFloat", "%.0fHz", I(1000), ""},
      {"Milliseconds", "%.1fms", F(12.25f), "12.2ms"},
      {"Int32", "%d dB", I(-6), "-6 dB"},
      {"LongInt32", "%ld", I(-7), "-7"},
      {"Hex", "%04x", I(255), "00ff"},
      {"Int64", "%lld samples", L(INT64_C(48000000000)), "48000000000 samples"},
      {"LiteralPercent", "%d%%", I(50), "50%"},
      {"Text", "[%s]", S("abc"), "[abc]"},
      {"NoConversion", "%%", ControlPointValue(), ""},
      {"UnsetValue", "%d", ControlPointValue(), ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const StringControlPointValueNormalizer n{String(row.format)};
    EXPECT_EQ(StringText(n.Normalize(row.value)), row.text);
  }
}

TEST(StringControlPointValueNormalizerTest, RefusesFormatsThatWouldReadOtherArguments) {
  // Each row would make printf read an argument that is never passed, or one of
  // another type than the value type says.
  const struct {
    const char* name;
    const char* format;
    ControlPointValue value;
  } rows[] = {
      {"TwoConversions", "%d of %s", I(1)},
      {"StarWidth", "%*d", I(1)},
      {"StarPrecision", "%.*f", F(1.0f)},
      {"WritesCount", "%d%n", I(1)},
      {"LongDoubleForInt64", "%Lf", L(1)},
      {"WideText", "%ls", S("x")},
      {"TrailingPercent", "%d %", I(1)},
  };
  // The capture must exist before the first normalizer is built, so that a warning counts whether
  // it comes from construction or from Normalize.
  msgkit_test::LogCapture warnings(kLogWarning);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const StringControlPointValueNormalizer n{String(row.format)};
    EXPECT_EQ(StringText(n.Normalize(row.value)), "");
  }
  // The total has to match the row count, so building a normalizer and printing once should log
  // one warning, not one per step.
  EXPECT_EQ(warnings.lines.size(), std::size(rows));
}

TEST(StringControlPointValueNormalizerTest, CutsTextAt255Characters) {
  const std::string longText(300, 'x');
  const StringControlPointValueNormalizer n{String("%s")};
  const std::string shown = StringText(n.Normalize(ControlPointValue(longText.c_str())));
  EXPECT_EQ(shown, std::string(255, 'x'));
}

// Parsing skips ahead to the first number and ignores what follows it. Input without digits, or
// that is not a string, yields zero of the format's type. A single minus directly before the
// digits counts, but "--5" reads as 5. An Int32 that is too large stops at INT32_MAX instead of
// wrapping.
TEST(StringControlPointValueNormalizerTest, ParsesTypedTextByTheFormatType) {
  const struct {
    const char* name;
    const char* format;
    ControlPointValue typed;
    ControlPointValue value;
  } rows[] = {
      {"FloatWithUnitAndBlanks", "%.1fms", S(" \t12.5ms \r\n"), F(12.5f)},
      {"FloatWithoutDigits", "%.1fms", S("abc"), F(0.0f)},
      {"FloatFromNonString", "%.1fms", I(5), F(0.0f)},
      {"Int32", "%d", S(" -42 dB"), I(-42)},
      {"Int32Saturates", "%d", S("99999999999"), I(INT32_MAX)},
      {"Int64SkipsToDigits", "%lld", S("x-7000000000"), L(INT64_C(-7000000000))},
      {"Int64DoubleMinus", "%lld", S("--5"), L(5)},
      {"TextTrimmed", "%s", S("  name "), S("name")},
      {"EmptyFloat", "%f", S(""), F(0.0f)},
      {"EmptyText", "%s", S(""), S("")},
      {"NoConversionIsUnset", "%%", S("12"), ControlPointValue()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const StringControlPointValueNormalizer n{String(row.format)};
    const ControlPointValue parsed = n.Denormalize(row.typed);
    // Checked on its own so that the result type is pinned down however operator== treats values
    // of different types.
    EXPECT_EQ(parsed.GetType(), row.value.GetType());
    EXPECT_EQ(parsed, row.value);
  }
}

TEST(StringControlPointValueNormalizerTest, ClampsParsedValuesToTheRange) {
  // The second and third arguments are the minimum and maximum: typed 35 comes back as 20, -99 as
  // -20, and 3.5 lies inside and is kept.
  const StringControlPointValueNormalizer n(String("%.1f"), F(-20.0f), F(20.0f));
  EXPECT_EQ(n.Denormalize(S("35")), F(20.0f));
  EXPECT_EQ(n.Denormalize(S("-99")), F(-20.0f));
  EXPECT_EQ(n.Denormalize(S("3.5")), F(3.5f));
  // Printing is not clamped.
  EXPECT_EQ(StringText(n.Normalize(F(35.0f))), "35.0");
  // Without a conversion the unset result orders below the minimum.
  const StringControlPointValueNormalizer none(String("%%"), F(-1.0f), F(1.0f));
  EXPECT_EQ(none.Denormalize(S("0")), F(-1.0f));
}

TEST(StringControlPointValueNormalizerTest, AddendCountsIndicesFromOne) {
  StringControlPointValueNormalizer n{String("%d")};
  // The addend is added before printing and subtracted after parsing, so the stored index 0 shows
  // as "1" and typed "1" returns to 0.
  n.SetAddend(I(1));
  EXPECT_EQ(StringText(n.Normalize(I(0))), "1");
  EXPECT_EQ(n.Denormalize(S("1")), I(0));
}

TEST(StringControlPointValueNormalizerTest, MultiplierShowsFractionsAsPercent) {
  StringControlPointValueNormalizer n{String("%.1f")};
  n.SetMultiplier(F(100.0f));
  EXPECT_EQ(StringText(n.Normalize(F(0.257f))), "25.7");
  // Parsing divides by the multiplier, 25.7 / 100, and that float quotient may differ from 0.257f
  // in its last bits, so the comparison allows a few units of rounding.
  EXPECT_FLOAT_EQ(n.Denormalize(S("25.7")).GetFloat(), 0.257f);
}

TEST(StringControlPointValueNormalizerTest, QuantumSnapsHalfAwayFromZero) {
  StringControlPointValueNormalizer n{String("%.2f")};
  // The typed value is divided by the quantum, rounded and multiplied back: -1.25 / 0.5 is -2.5,
  // which rounds to -3 and gives -1.5. Multiples of 0.5 are exact floats, so exact comparison
  // works here.
  n.SetQuantum(F(0.5f));
  const struct {
    const char* typed;
    float value;
  } rows[] = {{"1.3", 1.5f}, {"1.2", 1.0f}, {"-1.25", -1.5f}, {"0.25", 0.5f}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(n.Denormalize(S(row.typed)), F(row.value));
  }
  StringControlPointValueNormalizer tens{String("%d")};
  // Integer quanta do not round to the nearest step: 47 / 10 is 4, giving 40, where the float rule
  // would give 50.
  tens.SetQuantum(I(10));
  EXPECT_EQ(tens.Denormalize(S("47")), I(40));  // integer division truncates
}

// A zero quantum or multiplier turns its step off and the typed number passes through unchanged.
// For the integer types a division by zero would be undefined behaviour, and for floats it would
// yield infinity or NaN.
TEST(StringControlPointValueNormalizerTest, ZeroQuantumOrMultiplierNeverDivides) {
  const struct {
    const char* name;
    const char* format;
    ControlPointValue zero;
    ControlPointValue typed;
    ControlPointValue value;
  } rows[] = {
      {"Int32", "%d", I(0), S("47"), I(47)},
      {"Int64", "%lld", L(0), S("47"), L(47)},
      {"Float", "%.1f", F(0.0f), S("4.5"), F(4.5f)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    StringControlPointValueNormalizer quantized{String(row.format)};
    quantized.SetQuantum(row.zero);
    EXPECT_EQ(quantized.Denormalize(row.typed), row.value);
    // A fresh normalizer keeps the zero multiplier apart from the zero quantum set above.
    StringControlPointValueNormalizer scaled{String(row.format)};
    scaled.SetMultiplier(row.zero);
    EXPECT_EQ(scaled.Denormalize(row.typed), row.value);
  }
}

}  // namespace
}  // namespace msgkit
