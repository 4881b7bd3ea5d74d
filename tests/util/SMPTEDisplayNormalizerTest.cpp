// SMPTEDisplayNormalizerTest.cpp — packed SMPTE and sample-time texts, typed time codes and the shared instances.
#include "util/SMPTEDisplayNormalizer.h"

#include "DisplayNormalizerTestSupport.h"
#include "util/TimeCodeConversions.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using testkit::ExpectReads;
using testkit::ExpectShows;
using testkit::Int64;
using testkit::Shown;
using testkit::Typed;
using testkit::Unset;

// Builds the packed value from its fields: hours from bit 25, minutes from 19, seconds from 13,
// frames from 8, the rate code from 3 and the drop mark in bit 2. Fields are not masked, so a
// value too large would run into its neighbour. 01:02:03.04 with rate 0 is 33554432 + 1048576 +
// 24576 + 1024 = 34628608.
ControlPointValue Packed(uint32_t h, uint32_t m, uint32_t s, uint32_t f, uint32_t rate, bool drop) {
  return ControlPointValue(int32_t((h << 25) | (m << 19) | (s << 13) | (f << 8) | (rate << 3) | (drop ? 4u : 0u)));
}

TEST(SMPTEDisplayNormalizerTest, ShowsTimeRateBothOrNeither) {
  const ControlPointValue time = Packed(1, 2, 3, 4, 0, false);
  EXPECT_EQ(Shown(*GetSMPTEDisplayNormalizer(true, true), time), "01:02:03.04 (30fps)");
  EXPECT_EQ(Shown(*GetSMPTEDisplayNormalizer(true, false), time), "01:02:03.04");
  // The rate text follows the rate code alone: the drop bit is off here and the text still says
  // DF.
  EXPECT_EQ(Shown(*GetSMPTEDisplayNormalizer(false, true), Packed(0, 0, 0, 0, 3, false)), "29.97DF");
  EXPECT_EQ(Shown(*GetSMPTEDisplayNormalizer(false, false), time), "");
  // The drop bit changes the separators between hours, minutes and seconds; the point before the
  // frames stays.
  EXPECT_EQ(Shown(*GetSMPTEDisplayNormalizer(true, false), Packed(1, 2, 3, 4, 0, true)), "01;02;03.04");
  EXPECT_EQ(Shown(*GetSMPTEDisplayNormalizer(false, true), Packed(0, 0, 0, 0, 31, false)), "30fps");  // unknown code
  EXPECT_EQ(Shown(*GetSMPTEDisplayNormalizer(true, true), ControlPointValue(1.0f)), "N/A");
  EXPECT_EQ(Shown(*GetSMPTEDisplayNormalizer(true, true), Unset()), "N/A");
}

TEST(SMPTEDisplayNormalizerTest, ReadsTypedTimeCodes) {
  // Missing fields are missing from the left, so "2:3" is minutes and seconds and "7" is seconds.
  // Fields too large stop at 23, 59, 59 and 29. The rate code comes from the words: 25fps gives 5,
  // 24fps gives 4, 29.97fps gives 1 or, with drop frame, 3. The drop bit is separate from that
  // code, and a lone semicolon as in "1,2;3:12" does not set it.
  ExpectReads(*GetSMPTEDisplayNormalizer(true, true),
              {
                  {"01:02:03.04 (25fps)", Packed(1, 2, 3, 4, 5, false)},
                  {"01:02:03.04 (24fps)", Packed(1, 2, 3, 4, 4, false)},
                  {"01:02:03.04 (29.97fps)", Packed(1, 2, 3, 4, 1, false)},
                  {"01:02:03.04 (29.97fps drop frame)", Packed(1, 2, 3, 4, 3, false)},
                  {"00:00:00.00 30FPS drop frame", Packed(0, 0, 0, 0, 2, false)},
                  {"01:02:03.04 (29.97DF)", Packed(1, 2, 3, 4, 0, false)},  // no "fps": no rate
                  {"2:3", Packed(0, 2, 3, 0, 0, false)},
                  {"45.40", Packed(0, 0, 45, 29, 0, false)},  // frames above 29 become 29
                  {"7", Packed(0, 0, 7, 0, 0, false)},
                  {"1 2 3 4", Packed(1, 2, 3, 4, 0, false)},
                  {"1,2;3:12", Packed(1, 2, 3, 12, 0, false)},
                  {"99:99:99:99", Packed(23, 59, 59, 29, 0, false)},
                  {"01:02:03.-5", Packed(1, 2, 3, 29, 0, false)},  // negative frames read as large
                  {"01;02;03 Drop", Packed(1, 2, 3, 0, 0, true)},
                  {"", Packed(0, 0, 0, 0, 0, false)},
              });
  // Only text can be read back, so a number gives an unset value.
  EXPECT_EQ(GetSMPTEDisplayNormalizer(true, true)->Denormalize(ControlPointValue(int32_t(5))).GetType(),
            kValueTypeUnset);
}

TEST(SMPTEDisplayNormalizerTest, SampleTimesShowInEachFormat) {
  // At 48000 samples a second and 30 frames a second, a frame is 1600 samples. The 800 samples
  // left over after twelve frames are half a frame, shown as hundredths: 12.50.
  ExpectShows(*GetSampleSMPTEDisplayNormalizer(5), {
                                                       {"NoTime", Int64(kNoSampleTime), ""},
                                                       {"MinusOneSecond", Int64(-48000), "-00:00:01:00.00"},
                                                       {"HalfFrame", Int64(48000 + 12 * 1600 + 800), "00:00:01:12.50"},
                                                       {"NotInt64", ControlPointValue(int32_t(48000)), ""},
                                                       {"Unset", Unset(), ""},
                                                   });
  // Format 0 has no frames: what follows the point is the number of samples within the second, in
  // five digits.
  ExpectShows(*GetSampleSMPTEDisplayNormalizer(0), {
                                                       {"OneSecond", Int64(48000), "00:00:01.00000"},
                                                       {"SamplesInSecond", Int64(62 * 48000 + 24000), "00:01:02.24000"},
                                                   });
  // Drop-frame counting skips two frame numbers in nine of every ten minutes, so ten minutes hold
  // 18000 - 18 = 17982 frames.
  ExpectShows(*GetSampleSMPTEDisplayNormalizer(6), {
                                                       {"TenMinutesBack", Int64(-int64_t(17982) * 1600), "-00;10;00;00.00"},
                                                   });
  // The lowest int64 has no positive counterpart in that type, so this value shows whether the
  // sign is taken off without overflow.
  EXPECT_EQ(Shown(*GetSampleSMPTEDisplayNormalizer(5), Int64(INT64_MIN)), "-53375995583:39:01:04.88");  // hours past 2^32
}

TEST(SMPTEDisplayNormalizerTest, ReadsTypedSampleTimes) {
  // A point makes the last two fields frames and hundredths, while a number without one is
  // seconds: "03.50" is 3 * 1600 + 800 samples but "5" is 5 * 48000. Hours stop at 40000000,
  // because the typed 99999999999 hours would come to more samples than an int64 can hold.
  ExpectReads(*GetSampleSMPTEDisplayNormalizer(5),
              {
                  {"1:02:03:04.50", Int64((3723 * 30 + 4) * 1600 + 800)},
                  {"03.50", Int64(3 * 1600 + 800)},  // frames and hundredths
                  {"5", Int64(5 * 48000)},
                  {"-00:00:01:00.00", Int64(-48000)},
                  {"2 30", Int64(150 * 48000)},
                  {"", Int64(0)},
                  {"99999999999:0:0:0", Int64(int64_t(40000000) * 3600 * 48000)},  // hours capped
              });
  // The same "03.50" means 3 seconds and 50 samples in this format, so typed text has to be read
  // with the format that showed it.
  ExpectReads(*GetSampleSMPTEDisplayNormalizer(0), {
                                                       {"03.50", Int64(3 * 48000 + 50)},  // seconds and samples
                                                       {"1:02:03.24000", Int64(3723 * 48000 + 24000)},
                                                   });
  // Numbers 00 and 01 are skipped at the start of minute one, so 00;01;00;02 directly follows
  // 00;00;59;29 and is frame 1800.
  ExpectReads(*GetSampleSMPTEDisplayNormalizer(6), {
                                                       {"00;01;00;02", Int64(1800 * 1600)},
                                                   });
}

TEST(SMPTEDisplayNormalizerTest, SampleTimeEditingAcceptsDigitsSeparatorsAndOnePoint) {
  const IControlPointValueNormalizer& normalizer = *GetSampleSMPTEDisplayNormalizer(5);
  struct Row { const char* edit; const char* typed; int32_t result; const char* after; };
  // The answer depends on the text already there: a point is taken after "01" but refused after
  // "01.5". A refused or empty keystroke returns -1 and leaves the text unchanged.
  const Row rows[] = {
      {"01", "2", 0, "012"},   {"01", ":", 0, "01:"},   {"01", ";", 0, "01;"},  {"01", " ", 0, "01 "},
      {"01", ".", 0, "01."},   {"01.5", ".", -1, "01.5"}, {"01", "a", -1, "01"}, {"01", "", -1, "01"},
      {"01", "-", -1, "01"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.edit) + " + " + row.typed);
    String edit(row.edit);
    EXPECT_EQ(normalizer.HandleTypedText(edit, String(row.typed)), row.result);
    EXPECT_STREQ(edit.Cstr(), row.after);
  }
}

TEST(SMPTEDisplayNormalizerTest, SharedInstancesAreNonCountingAndLimitTheFormat) {
  const ControlPointValueNormalizerRef first = GetSampleSMPTEDisplayNormalizer(4);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first.IsCounting());
  // The count is compared with itself and not with a fixed number, as the object is shared by the
  // whole process.
  const int32_t count = first->GetRefCount();
  {
    const ControlPointValueNormalizerRef copy = first;  // copies carry the flag: no count change
    EXPECT_EQ(first->GetRefCount(), count);
  }
  EXPECT_EQ(first.GetItem(), GetSampleSMPTEDisplayNormalizer(4).GetItem());
  for (int32_t f = 0; f < 7; ++f) {
    // The cast reaches GetFormat, which the normalizer interface type is not used for here, and
    // the assertion guards the lines that follow.
    auto* normalizer = dynamic_cast<SampleSMPTEDisplayNormalizer*>(GetSampleSMPTEDisplayNormalizer(f).GetItem());
    ASSERT_NE(normalizer, nullptr);
    EXPECT_EQ(normalizer->GetFormat(), f);
    EXPECT_TRUE(normalizer->IsCategory(29));
  }
  // A format outside 0 to 6 ends up at 6, whether it is too high or negative, and the constructor
  // applies the same rule to 42.
  EXPECT_EQ(GetSampleSMPTEDisplayNormalizer(9).GetItem(), GetSampleSMPTEDisplayNormalizer(6).GetItem());
  EXPECT_EQ(GetSampleSMPTEDisplayNormalizer(-1).GetItem(), GetSampleSMPTEDisplayNormalizer(6).GetItem());
  EXPECT_EQ(SampleSMPTEDisplayNormalizer(42).GetFormat(), 6);
  EXPECT_TRUE(GetSMPTEDisplayNormalizer(true, false)->IsCategory(39));
  // Different flag pairs have different shared objects, so what one shows cannot change another.
  EXPECT_NE(GetSMPTEDisplayNormalizer(true, false).GetItem(), GetSMPTEDisplayNormalizer(false, true).GetItem());
}

}  // namespace
}  // namespace msgkit
