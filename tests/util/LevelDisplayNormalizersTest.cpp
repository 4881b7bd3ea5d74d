// LevelDisplayNormalizersTest.cpp — decibel, EQ gain, analog scale, level-string and makeup-gain texts and typed levels.
#include "util/LevelDisplayNormalizers.h"

#include "DisplayNormalizerTestSupport.h"
#include "util/DecibelStringNormalizer.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using testkit::ExpectReads;
using testkit::ExpectShows;
using testkit::Float;
using testkit::Shown;
using testkit::Unset;

// The "-oo" expectations of the decibel test below rest on this fallback, so a test run that had a
// GUI symbol set would change them too.
TEST(LevelDisplayNormalizersTest, MinusInfinityIsDashOoWithoutAGuiSymbol) {
  EXPECT_STREQ(GetMinusInfinityText().Cstr(), "-oo");
}

TEST(LevelDisplayNormalizersTest, DecibelsShowSignAndMinusInfinity) {
  const DecibelsDisplayNormalizer levels(String("%.1fdB"), 50.0f);
  // The floor is compared with the value itself, not with its rounded text: -89.96 prints as
  // "-90.0dB" and only -90 or less becomes "-oo". The plus sign also comes from the unrounded
  // value, so 0.04 shows as "+0.0dB" while exact zero has no sign.
  ExpectShows(levels, {
                          {"AtFloor", Float(-90.0f), "-oo"},
                          {"BelowFloor", Float(-120.0f), "-oo"},
                          {"JustAboveFloor", Float(-89.96f), "-90.0dB"},
                          {"Zero", Float(0.0f), "0.0dB"},
                          {"Boost", Float(6.0f), "+6.0dB"},
                          {"SmallBoostRoundsToZero", Float(0.04f), "+0.0dB"},
                          {"Cut", Float(-12.5f), "-12.5dB"},
                          {"NotFloat", ControlPointValue(int32_t(6)), ""},
                          {"Unset", Unset(), ""},
                      });
}

TEST(LevelDisplayNormalizersTest, DecibelsReadTypedLevelsAsCutsAndClamp) {
  const DecibelsDisplayNormalizer levels(String("%.1fdB"), 50.0f);
  // The sign is settled first and the range from -90 to the maximum applied afterwards. "inf"
  // therefore turns into a cut and ends at the floor, while "+60" stops at 50. NaN would pass
  // through ordinary comparisons, so it needs its own answer, 0.
  ExpectReads(levels, {
                          {"6", Float(-6.0f)},  // a positive number without "+" is a cut
                          {"+6", Float(6.0f)},
                          {"+60", Float(50.0f)},
                          {"-100", Float(-90.0f)},
                          {"-oo", Float(-90.0f)},
                          {" 3dB", Float(-3.0f)},  // " " is the first character, not "+"
                          {"abc", Float(0.0f)},
                          {"nan", Float(0.0f)},   // never a NaN level
                          {"inf", Float(-90.0f)},
                          {"+1e30", Float(50.0f)},
                          {"", Unset()},
                      });
  EXPECT_EQ(levels.Denormalize(ControlPointValue(int32_t(6))).GetType(), kValueTypeUnset);  // not text: empty
}

TEST(LevelDisplayNormalizersTest, DecibelsGetterKeepsOneInstancePerFormat) {
  const ControlPointValueNormalizerRef first = GetDecibelsDisplayNormalizer(1, "dB");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first.IsCounting());
  EXPECT_EQ(first.GetItem(), GetDecibelsDisplayNormalizer(1, "dB").GetItem());
  auto* decibels = dynamic_cast<DecibelsDisplayNormalizer*>(first.GetItem());
  ASSERT_NE(decibels, nullptr);
  // The format is built from the digit count and the suffix, and it serves to tell instances
  // apart. Those made by this getter have a maximum of 10, so "+15" is limited to it.
  EXPECT_STREQ(decibels->GetFormat().Cstr(), "%.01fdB");
  EXPECT_EQ(decibels->GetMaximum(), 10.0f);
  EXPECT_EQ(testkit::Typed(*first, "+15"), Float(10.0f));

  // The temporary ref is gone after this statement; the pointer stays usable because the getter
  // keeps its instances. A null suffix counts as no suffix.
  auto* plain = dynamic_cast<DecibelsDisplayNormalizer*>(GetDecibelsDisplayNormalizer(2, nullptr).GetItem());
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->GetFormat().Cstr(), "%.02f");
  EXPECT_NE(static_cast<void*>(plain), static_cast<void*>(decibels));
  // A "%" in the suffix prints as itself instead of reading a missing argument.
  EXPECT_EQ(Shown(*GetDecibelsDisplayNormalizer(0, "%s%n"), Float(-3.0f)), "-3%s%n");
}

TEST(LevelDisplayNormalizersTest, DecibelsWithAFormatNotTakingOneFloatPrintNothing) {
  // A format must take exactly one floating-point argument. "%*f" would also read an int for its
  // width, and the others read a wrong type, too many arguments or none, so they are rejected
  // before printing.
  const char* badFormats[] = {"%s", "%d dB", "%.1f %.1f", "%*f", "no conversion", "%"};
  for (const char* format : badFormats) {
    SCOPED_TRACE(format);
    EXPECT_EQ(Shown(DecibelsDisplayNormalizer(String(format), 10.0f), Float(3.0f)), "");
  }
  // Flags, width, precision and a literal "%%" are all allowed: the zero-padded width of 8 gives
  // "-0003.00", followed by the percent sign.
  EXPECT_EQ(Shown(DecibelsDisplayNormalizer(String("%+08.2f%%"), 10.0f), Float(-3.0f)), "-0003.00%");
}

TEST(LevelDisplayNormalizersTest, SharedDecibelInstancesHaveTheirMaxima) {
  EXPECT_EQ(testkit::Typed(*GetOneDecimalDecibelsDisplayNormalizer(), "+60"), Float(50.0f));
  // The attenuation instance has a maximum of 0, so a typed boost ends at no change.
  EXPECT_EQ(testkit::Typed(*GetOneDecimalAttenuationDisplayNormalizer(), "+6"), Float(0.0f));
  EXPECT_FALSE(GetOneDecimalDecibelsDisplayNormalizer().IsCounting());
  EXPECT_EQ(GetOneDecimalDecibelsDisplayNormalizer().GetItem(), GetOneDecimalDecibelsDisplayNormalizer().GetItem());
}

TEST(LevelDisplayNormalizersTest, EQGainShowsOneDecimalAndReadsCutsWithinTwentyDecibels) {
  const IControlPointValueNormalizer& gain = *GetEQGainDisplayNormalizer();
  ExpectShows(gain, {
                        {"Boost", Float(4.5f), "+4.5"},
                        {"Zero", Float(0.0f), "0.0"},
                        {"Cut", Float(-3.0f), "-3.0"},
                        {"TinyBoost", Float(0.04f), "+0.0"},
                        {"NotFloat", ControlPointValue(true), ""},
                    });
  // The sign rule comes before the limit: "25" is read as -25 and stops at -20, while "+25" stops
  // at +20.
  ExpectReads(gain, {{"25", Float(-20.0f)}, {"+25", Float(20.0f)}, {"-4.5", Float(-4.5f)}, {"", Unset()}});
}

TEST(LevelDisplayNormalizersTest, AnalogScaleStepsAndTheTopStep) {
  const AnalogScaleNormalizer scale;
  // Fractions are cut towards zero. A very large magnitude is limited to 1000000000 first, because
  // converting such a float to int is undefined. A value of another type counts as -1.
  ExpectShows(scale, {
                         {"TopStep", Float(26.5f), "+26dB"},
                         {"Truncated", Float(15.9f), "+15dB"},
                         {"Zero", Float(0.0f), "0dB"},
                         {"Lowest", Float(-57.0f), "-57dB"},
                         {"NotFloatIsMinusOne", ControlPointValue(int32_t(3)), "-1dB"},
                         {"Huge", Float(-1e30f), "-1000000000dB"},
                     });
  // Here a number without a sign stays positive, unlike the decibel levels. The scale has a gap
  // below its top step: 20 falls back to 16, while 26 and 30 give 26.
  ExpectReads(scale, {
                         {"20", Float(16.0f)},
                         {"-80", Float(-57.0f)},
                         {"30", Float(26.0f)},
                         {"26", Float(26.0f)},
                         {"+10dB", Float(10.0f)},
                         {"", Float(0.0f)},
                     });
}

TEST(LevelDisplayNormalizersTest, DecibelStringShortcutsCutsAndRawEntry) {
  // The first argument is the upper limit; the second chooses whether unsigned numbers are kept as
  // typed (true) or turned into cuts (false).
  const DecibelStringNormalizer cut(10.0f, false);
  ExpectShows(cut, {
                       {"Floor", Float(-90.0f), "-inf"},
                       {"Cut", Float(-12.5f), "-12.5dB"},
                       {"BoostHasNoPlus", Float(6.0f), "6.0dB"},
                   });
  // Words work as shortcuts: "inf" and "N" give the floor, "x" the maximum of 10. Empty text gives
  // 0, not unset as with the plain decibel levels.
  ExpectReads(cut, {
                       {"inf", Float(-90.0f)},
                       {"N", Float(-90.0f)},
                       {"x", Float(10.0f)},
                       {" Zero ", Float(0.0f)},
                       {"12", Float(-12.0f)},
                       {"+12", Float(10.0f)},
                       {"3 +", Float(3.0f)},  // "+" anywhere keeps the sign
                       {"-120", Float(-90.0f)},
                       {"", Float(0.0f)},
                   });
  const DecibelStringNormalizer raw(10.0f, true);
  // Raw entry keeps the sign as typed and replaces the range with -100 to 100, so neither the
  // maximum of 10 nor the floor of -90 applies.
  ExpectReads(raw, {{"12", Float(12.0f)}, {"150", Float(100.0f)}, {"-120", Float(-100.0f)}});
}

TEST(LevelDisplayNormalizersTest, MakeupGainReadsAnIAnywhereAsTheFloor) {
  const MakeupGainDecibelStringNormalizer cut(false);
  EXPECT_EQ(Shown(cut, Float(-95.0f)), "-inf");
  EXPECT_EQ(Shown(cut, Float(12.0f)), "12.0dB");
  // The letter is found in any case, so "Min" gives the floor before a number is looked for.
  // Unsigned 60 becomes a cut within the floor, while "+60" stops at 50.
  ExpectReads(cut, {{"Min", Float(-90.0f)}, {"60", Float(-60.0f)}, {"+60", Float(50.0f)}, {"-99", Float(-90.0f)}});
  const MakeupGainDecibelStringNormalizer raw(true);
  // Raw entry lifts the limit of 50 as well, but the letter keeps its meaning.
  ExpectReads(raw, {{"60", Float(60.0f)}, {"  I", Float(-90.0f)}});
}

}  // namespace
}  // namespace msgkit
