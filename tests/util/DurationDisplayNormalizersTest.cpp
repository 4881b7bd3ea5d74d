// DurationDisplayNormalizersTest.cpp — clock milliseconds, wait/fade seconds, dynamics sixths and reflection delays.
#include "util/DurationDisplayNormalizers.h"

#include "DisplayNormalizerTestSupport.h"
#include "ValueShorthands.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

using normtest::I;
using testkit::ExpectReads;
using testkit::ExpectShows;
using testkit::Unset;

// Passing false keeps every field down to a zero hour, so an unset value reads the same as 0.
// 3723456 splits into 3600000 (1 h), 120000 (2 min) and 3456 ms, giving "1:02:03.456". A negative
// time carries one sign in front of the whole text.
TEST(DurationDisplayNormalizersTest, MillisecondsShowAsClockTime) {
  ExpectShows(*GetTimeCodeMillisecondsDisplayNormalizer(false), {
                                                                    {"Full", I(3723456), "1:02:03.456"},
                                                                    {"Hour", I(3600000), "1:00:00.000"},
                                                                    {"Zero", I(0), "0:00:00.000"},
                                                                    {"NotInt32", Unset(), "0:00:00.000"},
                                                                    {"Negative", I(-1500), "-0:00:01.500"},
                                                                });
  // Passing true drops leading zero hours, then zero minutes, but the seconds field stays, so 123
  // shows as "0.123". The first field shown has no zero padding: 65000 is "1:05.000". INT32_MAX
  // leaves 1883647 ms after 596 whole hours, which is 31:23.647.
  ExpectShows(*GetTimeCodeMillisecondsDisplayNormalizer(true), {
                                                                   {"Hour", I(3600000), "1:00:00.000"},
                                                                   {"TenMinutes", I(600000), "10:00.000"},
                                                                   {"Minute", I(65000), "1:05.000"},
                                                                   {"UnderASecond", I(123), "0.123"},
                                                                   {"Zero", I(0), "0.000"},
                                                                   {"Largest", I(INT32_MAX), "596:31:23.647"},
                                                               });
}

TEST(DurationDisplayNormalizersTest, TypedClockTimesReduceEachField) {
  // Fields are read from the left as hours, minutes, seconds and milliseconds, split at colons,
  // points or spaces. Reducing hours modulo 596 keeps the sum inside int32: the largest result,
  // 595:59:59.999, is 2145599999. An overlong number first saturates at INT64_MAX and is then
  // reduced like any other.
  ExpectReads(*GetTimeCodeMillisecondsDisplayNormalizer(false),
              {
                  {"1:02:03.456", I(3723456)},
                  {"600:00:00.000", I(14400000)},  // 600 modulo 596 hours
                  {"0:0:75", I(15000)},           // 75 modulo 60 seconds
                  {"2", I(7200000)},              // a single number is hours
                  {"", I(0)},
                  {"595 59 59 999", I(2145599999)},
                  {"99999999999999999999999", I(int32_t(INT64_MAX % 596 * 3600000))},
              });
}

TEST(DurationDisplayNormalizersTest, WaitFadeShowsSecondsWithCutHundredths) {
  // A plain reference can outlive the temporary ref here because the getter hands out one shared,
  // non-counting instance.
  const IControlPointValueNormalizer& waitFade = *GetWaitFadeDisplayNormalizer();
  // Digits beyond hundredths are cut, so 999 ms never shows as a full second and 12345 gives
  // "12.34". Unset shows like zero, not as empty text.
  ExpectShows(waitFade, {
                            {"TwoAndAHalf", I(2500), "2.50"},
                            {"CutNotRounded", I(999), "0.99"},
                            {"Zero", I(0), "0.00"},
                            {"Long", I(12345), "12.34"},
                            {"NegativeKeepsOneSign", I(-1500), "-1.50"},
                            {"NotInt32", Unset(), "0.00"},
                        });
  // Typed seconds are multiplied by 1000 and cut: 1.2345 becomes 1234. Results too large for int32
  // stop at INT32_MAX, and NaN becomes 0 instead of reaching the integer conversion.
  ExpectReads(waitFade, {
                            {"1.2345", I(1234)},
                            {"", I(0)},
                            {"-0.5", I(-500)},
                            {"1e12", I(INT32_MAX)},
                            {"nan", I(0)},
                        });
}

TEST(DurationDisplayNormalizersTest, DecimalPointIsAcceptedOnceWhileEditing) {
  // This array holds the refs whose raw pointers are borrowed in the list below, so it has to stay
  // in scope for the whole loop.
  const ControlPointValueNormalizerRef editors[] = {GetWaitFadeDisplayNormalizer(), GetAmbraERDelayDisplayNormalizer()};
  const DynamicsTimeDisplayNormalizer dynamics(2);
  const IControlPointValueNormalizer* normalizers[] = {editors[0].GetItem(), editors[1].GetItem(), &dynamics};
  for (const IControlPointValueNormalizer* normalizer : normalizers) {
    String edit("1");
    // A return of 0 means the normalizer has edited the text itself; -1 means it left the text
    // alone and the caller handles the keystroke.
    EXPECT_EQ(normalizer->HandleTypedText(edit, String(".")), 0);
    EXPECT_STREQ(edit.Cstr(), "1.");
    EXPECT_EQ(normalizer->HandleTypedText(edit, String(".")), -1);  // a second point is the widget's
    EXPECT_EQ(normalizer->HandleTypedText(edit, String("5")), -1);
    EXPECT_STREQ(edit.Cstr(), "1.");
    String empty;
    EXPECT_EQ(normalizer->HandleTypedText(empty, String(".")), 0);
    EXPECT_STREQ(empty.Cstr(), ".");
  }
  // Clock times do not take over the point, even when the text has none yet.
  String edit("1");
  EXPECT_EQ(GetTimeCodeMillisecondsDisplayNormalizer(false)->HandleTypedText(edit, String(".")), -1);
}

TEST(DurationDisplayNormalizersTest, DynamicsTimesInSixthsOfAMillisecond) {
  const DynamicsTimeDisplayNormalizer attack(2);
  // Raw values count sixths of a millisecond and the text is cut to two decimals: 13 / 6 is
  // 2.1666, shown as "2.16ms". Negative or non-int32 values give empty text.
  ExpectShows(attack, {
                          {"TwoAndASixth", I(13), "2.16ms"},
                          {"One", I(6), "1.00ms"},
                          {"FiveSixths", I(11), "1.83ms"},
                          {"Negative", I(-1), ""},
                          {"NotInt32", ControlPointValue(2.0f), ""},
                      });
  // Reading rounds to the nearest sixth, which makes the cut text reversible: 11 shows as 1.83,
  // and 1.83 * 6 = 10.98 goes back to 11. The result is then held between the constructor's
  // minimum and 30000, so 6000 ms (36000 sixths) ends at 30000.
  ExpectReads(attack, {
                          {"0", I(2)},    // clamped to the minimum
                          {"0.4", I(2)},
                          {"2.5", I(15)},
                          {"6000", I(30000)},
                          {"1.9", I(11)},
                          {"1.83", I(11)},
                          {"-99999999999", I(2)},
                          {"99999999999", I(30000)},
                      });
  // With a minimum of 0 the small value is not lifted to 2: 0.1 ms is 0.6 sixths and comes out as
  // 1.
  EXPECT_EQ(testkit::Typed(DynamicsTimeDisplayNormalizer(0), "0.1"), I(1));
}

TEST(DurationDisplayNormalizersTest, ReflectionDelaysInMilliseconds) {
  const IControlPointValueNormalizer& delay = *GetAmbraERDelayDisplayNormalizer();
  // One millisecond is 48 raw units. Exact division of 32767 by 48 gives 682.64583, so the
  // expected last digits also pin down the rounding of the conversion itself.
  ExpectShows(delay, {
                         {"OneMillisecond", I(48), "1.00000"},
                         {"Largest", I(32767), "682.64585"},
                         {"NotInt32", ControlPointValue(48.0f), ""},
                     });
  // Results are held between 0 and 32767: 700 ms would be 33600. Empty text gives an unset value
  // here, whereas the wait/fade normalizer reads it as 0.
  ExpectReads(delay, {
                         {"1", I(48)},
                         {"0.5", I(24)},
                         {"-3", I(0)},
                         {"700", I(32767)},
                         {"1e30", I(32767)},
                         {"", Unset()},
                     });
}

TEST(DurationDisplayNormalizersTest, SharedInstancesAreNonCounting) {
  EXPECT_FALSE(GetWaitFadeDisplayNormalizer().IsCounting());
  EXPECT_EQ(GetWaitFadeDisplayNormalizer().GetItem(), GetWaitFadeDisplayNormalizer().GetItem());
  // The two clock styles need separate instances, since the flag belongs to the object and both
  // may be in use together.
  EXPECT_NE(GetTimeCodeMillisecondsDisplayNormalizer(true).GetItem(),
            GetTimeCodeMillisecondsDisplayNormalizer(false).GetItem());
}

}  // namespace
}  // namespace msgkit
