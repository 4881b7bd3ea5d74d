// TimeCodeConversionsTest.cpp — frame counts, SMPTE and sample conversions, checked against worked values and a Python peer.
#include "util/TimeCodeConversions.h"

#include "DisplayNormalizerTestSupport.h"
#include "util/LevelDisplayNormalizers.h"
#include "util/DisplayNormalizerForCategory.h"
#include "util/SMPTEDisplayNormalizer.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using testkit::Shown;
using testkit::Typed;

// Labels run at 30 frames per second, so an hour is 108000 frames and a day 2592000, where the
// text starts again at zero. Negative counts have no timecode and give empty text.
TEST(TimeCodeConversionsTest, FrameCountToTimecodeStringWrapsAtADay) {
  struct Row { int32_t frames; const char* text; };
  const Row rows[] = {
      {111694, "01:02:03:04"},   // 3723 * 30 + 4
      {2592000, "00:00:00:00"},  // 24 hours
      {0, "00:00:00:00"},
      {-1, ""},
      {INT32_MIN, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frames);
    EXPECT_STREQ(FrameCountToTimecodeString(row.frames).Cstr(), row.text);
  }
}

// Any run of non-digits separates the numbers, and numbers left out count as 0: "1h 2m" is 1 *
// 108000 + 2 * 1800 = 111600. Each number is kept modulo 256, so 300 hours become 44. Blank text
// gives -1, which keeps it apart from a real frame 0.
TEST(TimeCodeConversionsTest, TimecodeStringToFrameCountReadsFourNumbers) {
  struct Row { const char* text; int32_t frames; };
  const Row rows[] = {
      {" 01:02:03:04", 111694},
      {"1h 2m", 111600},
      {"", -1},
      {"   \t ", -1},
      {"300:00:00:00", 44 * 108000},  // 300 mod 256
      {"-1:00", 108000},              // signs are not read
      {"99999999999999999999:0", 255 * 108000},  // the whole number mod 256, no overflow
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(TimecodeStringToFrameCount(row.text), row.frames);
  }
  EXPECT_EQ(TimecodeStringToFrameCount(nullptr), -1);
}

TEST(TimeCodeConversionsTest, FormatNamesRatesAndRateCodes) {
  EXPECT_STREQ(GetTimeCodeFormatName(0, false), "Samples");
  EXPECT_STREQ(GetTimeCodeFormatName(4, false), "29.97 drop frame");
  EXPECT_STREQ(GetTimeCodeFormatName(4, true), "29.97DF");
  EXPECT_STREQ(GetTimeCodeFormatName(6, true), "30DF");
  EXPECT_STREQ(GetTimeCodeFormatName(7, true), "Unknown");
  // The largest unsigned value is what a format of -1 turns into. Names report it as unknown,
  // whereas the frame rate lookup below limits it to the last format.
  EXPECT_STREQ(GetTimeCodeFormatName(0xFFFFFFFFu, false), "Unknown");
  // Format 0 counts samples, so its rate is 48000. Formats 3 and 4 report the nominal 30 labels
  // per second, and the 29.97 slowdown is applied in the sample conversions instead.
  const uint32_t rates[] = {48000, 24, 25, 30, 30, 30, 30};
  for (int32_t f = 0; f < 7; ++f) EXPECT_EQ(GetTimeCodeFormatFrameRate(f), rates[f]) << f;
  EXPECT_EQ(GetTimeCodeFormatFrameRate(-1), 30u);  // limited to format 6
  const int32_t formats[] = {5, 3, 6, 4, 1, 2, 5, 5};
  for (uint32_t code = 0; code < 8; ++code) EXPECT_EQ(RateCodeToTimeCodeFormat(code), formats[code]) << code;
}

TEST(TimeCodeConversionsTest, SMPTEToSamplesSkipsDropFrameLabels) {
  EXPECT_EQ(SMPTEToSamples(5, 0, 1, 0, 0, 0), 2880000u);
  // Drop frame skips labels 0 and 1 at the start of minute one, so two fewer frames have passed
  // than the label suggests. A frame at 30 per second is 48000 / 30 = 1600 samples.
  EXPECT_EQ(SMPTEToSamples(6, 0, 1, 0, 0, 0), (1800u - 2) * 1600);
  // In format 0 the frames argument holds samples within the second, so 24000 is added as it
  // stands.
  EXPECT_EQ(SMPTEToSamples(0, 0, 1, 2, 24000, 0), 62u * 48000 + 24000);
  // 29.97 stretches by 1000/999: one second of labels is 48048 samples.
  EXPECT_EQ(SMPTEToSamples(3, 0, 0, 1, 0, 0), 48048u);
  // Out-of-range formats are limited (to 6, as unsigned) rather than read past the table.
  EXPECT_EQ(SMPTEToSamples(9, 0, 1, 0, 0, 0), SMPTEToSamples(6, 0, 1, 0, 0, 0));
  EXPECT_EQ(SMPTEToSamples(-1, 0, 1, 0, 0, 0), SMPTEToSamples(6, 0, 1, 0, 0, 0));
  EXPECT_EQ(SMPTEToSamples(5, 0, 0, 0, 0, -50), 0u);  // negative hundredths count as 0
  // The largest typed hours still fit the 64-bit arithmetic at every format.
  for (int32_t f = 0; f < 7; ++f) {
    SCOPED_TRACE(f);
    const uint64_t samples = SMPTEToSamples(f, 40000000, 59, 59, 0, 0);
    // The bounds are loose because a labelled second lasts from 47952 samples (30 drop frame) to
    // 48048 (slowed 29.97), depending on the format. A product that wrapped in 32 bits would fall
    // far below the lower one.
    EXPECT_GT(samples, 40000000ull * 3600 * 47000);
    EXPECT_LT(samples, 40000001ull * 3600 * 49000);
  }
}

struct Fields {
  uint32_t h, m, s, f, u;
  // Memberwise equality lets one expectation compare all five results.
  bool operator==(const Fields&) const = default;
};

Fields ToSMPTE(uint64_t samples, int32_t format) {
  // Zeroed first, so a field that the conversion failed to write would not hold an indeterminate
  // value.
  Fields out{};
  SamplesToSMPTE(samples, format, out.h, out.m, out.s, out.f, out.u);
  return out;
}

// In format 6, sample 2880000 is frame 1800, whose label is 00:01:00:02 because 0 and 1 are
// skipped. Nine of the first ten minutes skip two labels, so minute ten starts at frame 18000 - 18
// = 17982 and keeps label 0. 172799999 is one sample short of an hour: its hundredths round up to
// 100 and carry through frames, seconds and minutes.
TEST(TimeCodeConversionsTest, SamplesToSMPTECarriesAndNumbersDropFrames) {
  struct Row { const char* name; uint64_t samples; int32_t format; Fields fields; };
  const Row rows[] = {
      {"FrameAfterFirstMinuteIsLabelTwo", 2880000, 6, {0, 1, 0, 2, 0}},
      {"TenthMinuteKeepsLabelZero", 17982ull * 1600, 6, {0, 10, 0, 0, 0}},
      {"HundredthsCarryIntoTheHour", 172799999, 5, {1, 0, 0, 0, 0}},
      {"HalfFrame", 48000 + 800, 5, {0, 0, 1, 0, 50}},
      {"SamplesWithinSecond", 62ull * 48000 + 24000, 0, {0, 1, 2, 24000, 0}},
      {"SlowedSecond", 48048, 3, {0, 0, 1, 0, 0}},
      {"HoursNotModulo24", 25ull * 3600 * 48000, 5, {25, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ToSMPTE(row.samples, row.format), row.fields);
  }
}

TEST(TimeCodeConversionsTest, PackedTimesRoundTripThroughTheirFields) {
  PackedSMPTETime time;
  time.hours = 1;
  time.minutes = 2;
  time.seconds = 3;
  time.frames = 4;
  time.rateCode = 5;
  time.dropFlag = true;
  const int32_t packed = PackSMPTETime(time);
  // Compared as unsigned because hours sit in the top bits, where 64 or more would reach the sign
  // bit. The differing field values make swapped fields show up.
  EXPECT_EQ(uint32_t(packed), (1u << 25) | (2u << 19) | (3u << 13) | (4u << 8) | (5u << 3) | 4u);
  const PackedSMPTETime back = UnpackSMPTETime(packed);
  EXPECT_EQ(back.hours, 1u);
  EXPECT_EQ(back.frames, 4u);
  EXPECT_EQ(back.rateCode, 5u);
  EXPECT_TRUE(back.dropFlag);
}

// --- Python peer -----------------------------------------------------------------------------

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

int64_t Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }
// Sample counts are read as unsigned so that the whole 64-bit range survives.
uint64_t Unsigned(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

// The peer sends floats as hexadecimal bit patterns, so no decimal rounding comes between the two
// sides: 3f800000 is exactly 1.0f. Copying the bytes avoids breaking the aliasing rules.
float FloatFromBits(const std::string& hex) {
  const uint32_t bits = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

std::vector<std::string> RunPeer() {
  std::vector<std::string> lines;
  const std::string command =
      std::string(SONAVO_PYTHON3) + " " + SONAVO_SOURCE_DIR + "/tests/util/timecode_check.py";
  FILE* pipe = popen(command.c_str(), "r");
  // An empty list is enough to signal the failure, because the caller demands a minimum number of
  // lines.
  if (pipe == nullptr) return lines;
  char buffer[4096];
  // fgets returns at most 4095 characters at a time, so a peer line has to fit in that to arrive
  // in one piece.
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  // A script that ends with an error fails the test here, even if it printed enough lines first.
  EXPECT_EQ(pclose(pipe), 0);
  return lines;
}

// The C++ result of one peer line, in the peer's text form, and the peer's expectation.
struct Comparison {
  std::string actual;
  std::string expected;
};

// The first field selects the conversion and fixes the meaning of the others. The caller
// guarantees only three fields, while S2T and T2S read up to f[7], so the peer must print those
// lines in full.
Comparison Evaluate(const std::vector<std::string>& f) {
  const std::string& kind = f[0];
  // The text is copied into the std::string member before the temporary String is destroyed.
  if (kind == "F2T") return {FrameCountToTimecodeString(int32_t(Number(f[1]))).Cstr(), f[2]};
  if (kind == "T2F") return {std::to_string(TimecodeStringToFrameCount(f[1].c_str())), f[2]};
  if (kind == "S2T") {
    const uint64_t samples = SMPTEToSamples(int32_t(Number(f[1])), uint32_t(Number(f[2])), uint32_t(Number(f[3])),
                                            uint32_t(Number(f[4])), uint32_t(Number(f[5])), int32_t(Number(f[6])));
    return {std::to_string(samples), f[7]};
  }
  if (kind == "T2S") {
    const Fields out = ToSMPTE(Unsigned(f[1]), int32_t(Number(f[2])));
    return {std::to_string(out.h) + " " + std::to_string(out.m) + " " + std::to_string(out.s) + " " +
                std::to_string(out.f) + " " + std::to_string(out.u),
            f[3] + " " + f[4] + " " + f[5] + " " + f[6] + " " + f[7]};
  }
  if (kind == "SN") {
    return {Shown(*GetSampleSMPTEDisplayNormalizer(int32_t(Number(f[1]))), ControlPointValue(int64_t(Number(f[2])))),
            f[3]};
  }
  if (kind == "SD") {
    const ControlPointValue value = Typed(*GetSampleSMPTEDisplayNormalizer(int32_t(Number(f[1]))), f[2].c_str());
    // The placeholder can never equal a number, so a wrong type counts as a mismatch and GetInt64
    // is not called on it.
    return {value.GetType() == kValueTypeInt64 ? std::to_string(value.GetInt64()) : "<not int64>", f[3]};
  }
  if (kind == "PN") return {Shown(*GetSMPTEDisplayNormalizer(true, true), ControlPointValue(int32_t(Number(f[1])))), f[2]};
  if (kind == "LN") return {Shown(*GetOneDecimalDecibelsDisplayNormalizer(), ControlPointValue(FloatFromBits(f[1]))), f[2]};
  if (kind == "CN") {
    return {Shown(*GetDisplayNormalizerForCategory(12, 5, false), ControlPointValue(FloatFromBits(f[1]))), f[2]};
  }
  if (kind == "LD" || kind == "CD") {
    const ControlPointValueNormalizerRef normalizer =
        kind == "LD" ? GetOneDecimalDecibelsDisplayNormalizer() : GetDisplayNormalizerForCategory(12, 5, false);
    const ControlPointValue value = Typed(*normalizer, f[1].c_str());
    char text[64];
    // Nine significant digits tell any two different finite floats apart, so equal text means
    // equal values.
    std::snprintf(text, sizeof(text), "%.9g", double(FloatFromBits(f[2])));
    std::string actual = "<not float>";
    if (value.GetType() == kValueTypeFloat) {
      char got[64];
      std::snprintf(got, sizeof(got), "%.9g", double(value.GetFloat()));
      actual = got;
    }
    return {actual, text};
  }
  // The texts differ, so an unrecognised kind is reported as a mismatch instead of being skipped.
  return {"<unknown kind " + kind + ">", ""};
}

TEST(TimeCodeConversionsTest, AgreesWithPythonPeer) {
  const std::vector<std::string> lines = RunPeer();
  // Guards against passing with nothing compared, for example when the peer could not be started.
  ASSERT_GE(lines.size(), 500u) << "the Python peer printed too few cases";
  uint32_t mismatches = 0;
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = Split(line);
    ASSERT_GE(fields.size(), 3u) << line;
    const Comparison result = Evaluate(fields);
    if (result.actual == result.expected) continue;
    // Only the first 20 mismatches are printed in detail, but counting goes on so that the final
    // check gives the full number.
    if (++mismatches <= 20) ADD_FAILURE() << line << "\n  C++ gives: " << result.actual;
  }
  EXPECT_EQ(mismatches, 0u) << "of " << lines.size() << " cases";
}

}  // namespace
}  // namespace msgkit
