// FrameRoutinesTest.cpp — packet checksum, time values, time code and emulator text output.
#include "cued/frameutil/FrameRoutines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Byte i is weighted by 2^(i mod 24) and the sum goes out as 7-bit groups, lowest first. The
// single byte 0x81 is 129, so it splits into 01 and 01.
TEST(FrameRoutinesTest, ChecksumKeepsTwentySevenBitsInFourSeptets) {
  struct Row {
    std::vector<uint8_t> bytes;
    uint8_t expected[4];
  };
  std::vector<uint8_t> wide(25, 0);
  wide[23] = 0x01;  // weight 2^23: bit 23 lands in the fourth septet
  wide[24] = 0x80;  // the weights restart at 2^0 after 24 bytes
  // The sum is 255 × (2^24 - 1) = 0xFEFFFF01. Its low 27 bits, 0x6FFFF01, split into 01, 7E, 7F
  // and 37.
  std::vector<uint8_t> overflow(24, 0xFF);  // sum exceeds 27 bits: only the low 27 stay
  const Row rows[] = {
      {{0x81}, {0x01, 0x01, 0x00, 0x00}},
      {{0x01, 0x01}, {0x03, 0x00, 0x00, 0x00}},
      {{}, {0x00, 0x00, 0x00, 0x00}},
      {wide, {0x00, 0x01, 0x00, 0x04}},
      {overflow, {0x01, 0x7E, 0x7F, 0x37}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes.size());
    // The filler shows up any output byte left unwritten, above all in the empty row, where four
    // zeros must still be stored.
    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(ComputeSerialPacketChecksum(out, row.bytes.data(), static_cast<uint16_t>(row.bytes.size())), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(row.expected, row.expected + 4));
  }
  // Only the first `length` bytes count.
  const uint8_t bytes[] = {0x05, 0x7F};
  uint8_t out[4];
  // Counting the second byte too would give 5 + 2 × 127 = 259, which is 03 02 instead of 05 00.
  ComputeSerialPacketChecksum(out, bytes, 1);
  EXPECT_EQ(out[0], 0x05);
  EXPECT_EQ(out[1], 0x00);
}

TEST(FrameRoutinesTest, TimeValuesCarryAndBorrow) {
  struct Row {
    bool add;
    FrameTimeValue value, other, expected;
  };
  const Row rows[] = {
      {true, {1, 600'000}, {0, 400'000}, {2, 0}},
      {true, {1, 600'000}, {0, 500'000}, {2, 100'000}},
      {true, {0, 999'999}, {0, 1'000'000 * 2 + 1}, {3, 0}},  // unnormal input carries whole seconds
      {false, {5, 0}, {0, 1}, {4, 999'999}},
      {false, {5, 0}, {1, 0}, {4, 0}},
      {false, {5, 0}, {0, 2'500'000}, {2, 500'000}},  // several seconds borrowed at once
      {false, {5, 0}, {0, 1'000'000}, {4, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.value.seconds << "," << row.value.micros << (row.add ? " + " : " - ")
                                    << row.other.seconds << "," << row.other.micros);
    // Both routines change their first argument in place, so they work on a copy of the const row.
    FrameTimeValue value = row.value;
    if (row.add) {
      AddTimeValue(value, row.other);
    } else {
      SubtractTimeValue(value, row.other);
    }
    EXPECT_EQ(value.seconds, row.expected.seconds);
    EXPECT_EQ(value.micros, row.expected.micros);
  }
}

// The split counts 30 frames a second, so 1,800 a minute and 108,000 an hour. 1,831 frames are one
// minute plus 31 frames, which is 0:01:01:01.
TEST(FrameRoutinesTest, TimecodeSplitsAndJoins) {
  struct Row {
    int32_t count, hours, minutes, seconds, frames;
  };
  const Row rows[] = {
      {108'000 * 25 + 1, 1, 0, 0, 1},  // hours wrap at 24
      {2'591'999, 23, 59, 59, 29},
      {0, 0, 0, 0, 0},
      {1'800 + 31, 0, 1, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    int32_t h = -1, m = -1, s = -1, f = -1;
    FrameCountToTimecode(row.count, h, m, s, f);
    EXPECT_EQ(h, row.hours);
    EXPECT_EQ(m, row.minutes);
    EXPECT_EQ(s, row.seconds);
    EXPECT_EQ(f, row.frames);
  }
  EXPECT_EQ(TimecodeToFrameCount(23, 59, 59, 29), 2'591'999);
  EXPECT_EQ(TimecodeToFrameCount(1, 0, 0, 1), 108'001);
}

// The rate is frames per second times 100. At 3000 a frame is 48,000 / 30 = 1,600 samples, so 30
// frames are 48,000 samples, and times kUnit that gives 9375.
TEST(FrameRoutinesTest, EngineTimeScalesByRateAndDropsFrames) {
  struct Row {
    int32_t count, rate;
    bool drop;
    float expected;
  };
  constexpr double kUnit = 0.19531250776102146;
  const Row rows[] = {
      {30, 3000, false, 9375.0f},
      {24, 2400, false, 9375.0f},
      {25, 2500, false, 9375.0f},
      // 29.97: still 30 frames a second, each 48000 / 29.97 samples long.
      {30, 2997, false, static_cast<float>(static_cast<float>(48'000.0 / 29.97f) * 30.0 * kUnit)},
      // Ten minutes drop 2 × 10 - 2 × 1 = 18 frames.
      {18'000, 3000, true, static_cast<float>(1600.0f * (18'000.0 - 18.0) * kUnit)},
      // One hour drops 108 frames.
      {108'000, 3000, true, static_cast<float>(1600.0f * (108'000.0 - 108.0) * kUnit)},
      {0, 3000, true, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.count << " @" << row.rate << (row.drop ? " drop" : ""));
    EXPECT_FLOAT_EQ(TimecodeFramesToEngineTime(row.count, row.rate, row.drop), row.expected);
  }
  // A literal result checks the 29.97 case without repeating the formula used in its row: 1601.6 ×
  // 30 × kUnit is about 9384.4.
  EXPECT_NEAR(TimecodeFramesToEngineTime(30, 2997, false), 9384.4f, 0.1f);
}

// The output callback is a lambda without captures, so the texts have to land in a variable at
// namespace scope. It outlives the test, which therefore clears it first.
std::vector<std::string> capturedTexts;

TEST(FrameRoutinesTest, EmulatorMessagesAreFormattedAndCut) {
  capturedTexts.clear();
  SetEmulatorTextOutput([](const char* text) { capturedTexts.emplace_back(text); });
  FormatEmulatorMessage("cue %d at %s", 7, "1:00");
  // 400 characters go in and 255 come out: text that is too long is cut, not dropped.
  FormatEmulatorMessage("%s", std::string(400, 'x').c_str());
  SetEmulatorTextOutput(nullptr);
  ASSERT_EQ(capturedTexts.size(), 2u);
  EXPECT_EQ(capturedTexts[0], "cue 7 at 1:00");
  EXPECT_EQ(capturedTexts[1], std::string(255, 'x'));
}

}  // namespace
}  // namespace msgkit
