// ClockSkewDetectorTest.cpp — skew between a clock source's stamps and the local clock, and the sysex stamp walk.
#include "support/ClockSkewDetector.h"

#include "msgkit/util/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Feeds hand-made stamps and local times to ClockSkewDetector and checks the skew it returns, the
// warning it logs and the stamps it finds while walking sysex payloads. Stamp() packs source,
// counting bit and clock into one word, and Payload() puts a fixed head before the record bytes.
// The skew tests need a check order: an earlier check leaves the last stamp and local time that
// the next one is measured against. The table tests build new detectors per row, while the
// ForSource test uses the process-wide ones.
constexpr uint32_t kCounting = 1u << 16;  // the bit every module stamp carries
constexpr uint32_t kNever = ClockSkewDetector::kThresholdDisabled;

// The clock must fit in 16 bits, or it would run into the counting bit. Stamp(5, 1000) gives
// 0x050103E8.
uint32_t Stamp(uint32_t source, uint32_t clock) { return source << 24 | kCounting | clock; }

struct SkewCase {
  const char* name;
  uint16_t lastLocal;  // set up through a first stamp
  uint16_t lastStamp;
  uint16_t local;
  uint16_t stamp;
  // Local advance minus stamp advance, so a positive value means local time moved further.
  // LocalAhead: 2000 - 500 = 1500 steps, x 64 / 1000 = 96.
  int32_t skewMs;
};

// Differences in 64 µs steps; milliseconds are steps x 64 / 1000, toward zero.
const SkewCase kSkews[] = {
  {"InStep", 100, 200, 1100, 1200, 0},
  {"LocalAhead", 0, 0, 2000, 500, 96},
  {"StampAhead", 0, 0, 500, 2000, -96},
  {"SixteenStepsIsOneMs", 0, 0, 16, 0, 1},
  {"MinusSixteenStepsIsMinusOneMs", 0, 0, 0, 16, -1},
  {"FifteenStepsRoundsToZero", 0, 0, 15, 0, 0},
  {"MinusFifteenStepsRoundsToZero", 0, 0, 0, 15, 0},
  {"BothWrapAround", 65530, 65535, 10, 15, 0},
  {"LocalWrapsOnly", 65530, 0, 10, 0, 1},
  {"DifferenceReadAsSigned16Bits", 0, 0, 40000, 0, -1634},
};

TEST(ClockSkewDetectorTest, ComputesSkewInMilliseconds) {
  for (const SkewCase& c : kSkews) {
    SCOPED_TRACE(c.name);
    // A new detector per row keeps the last times of one row out of the next.
    ClockSkewDetector detector;
    (void)detector.Check(Stamp(1, c.lastStamp) | ClockSkewDetector::kFirstStampBit, c.lastLocal, "x", kNever);
    EXPECT_EQ(detector.Check(Stamp(1, c.stamp), c.local, "x", kNever), c.skewMs);
    // Only the low 16 bits of the stamp come back here, without source and counting bit.
    EXPECT_EQ(detector.GetLastTimeStamp(), c.stamp);
    EXPECT_EQ(detector.GetLastLocalTime(), c.local);
  }
}

TEST(ClockSkewDetectorTest, FirstStampOnlyStartsTheCount) {
  ClockSkewDetector detector;
  msgkit_test::LogCapture log(kLogWarning);
  // Threshold 0 would log even a skew of 0, so the empty log shows that a first stamp is not
  // measured at all.
  EXPECT_EQ(detector.Check(Stamp(2, 100) | ClockSkewDetector::kFirstStampBit, 30000, "m", 0), 0);
  EXPECT_TRUE(log.lines.empty());
  // Both sides advance 50 steps from the first stamp. Had that stamp not been stored, 30050
  // against 150 would give 1913 ms.
  EXPECT_EQ(detector.Check(Stamp(2, 150), 30050, "m", 1000), 0);
}

struct SkewLogCase {
  const char* name;
  // When false, the check runs on a new detector whose last times are both 0, as the "/0" in the
  // expected lines shows.
  bool primed;  // a check before, with logging off, sets the last stamp and local time
  uint32_t primeStamp;
  uint16_t primeLocal;
  uint32_t stamp;
  uint16_t local;
  const char* label;
  uint32_t threshold;
  int32_t skewMs;
  const char* line;  // the warning logged, null for none
};

// The first row advances 2000 local steps (128 ms) against 500 stamp steps (32 ms), a skew of 96
// ms: threshold 96 logs it and 97 does not. The threshold is compared with the magnitude, so -1634
// passes 100. Without a label the line names the source from the stamp's top byte.
const SkewLogCase kSkewLogs[] = {
  {"AtThresholdWithLabel", false, 0, 0, Stamp(3, 500), 2000, "Mixer 10.0.0.5 (clock 3)", 96, 96,
   "Mixer 10.0.0.5 (clock 3) Detected 96ms skew (local_diff=128ms (2000/0) ts_diff=32ms (500/0))"},
  // The clock moved 40000 steps and the stamp none: read as signed 16 bits that is
  // -25536 steps, and the local time 40100 prints as -25436.
  {"NegativeSkewAndSignedTimesWithoutLabel", true, Stamp(7, 2000) | ClockSkewDetector::kFirstStampBit, 100,
   Stamp(7, 2000), 40100, nullptr, 100, -1634,
   "Skew Clock 7: Detected -1634ms skew (local_diff=-1634ms (-25436/100) ts_diff=0ms (2000/2000))"},
  {"JustBelowThreshold", false, 0, 0, Stamp(3, 500), 2000, "m", 97, 96, nullptr},
  {"InStepAfterASkew", true, Stamp(3, 500), 2000, Stamp(3, 1000), 2500, "m", 97, 0, nullptr},
  {"DisabledThresholdNeverLogs", false, 0, 0, Stamp(3, 0), 40000, "m", kNever, -1634, nullptr},
  {"ZeroThresholdLogsEveryCheck", false, 0, 0, Stamp(3, 10), 10, "m", 0, 0,
   "m Detected 0ms skew (local_diff=0ms (10/0) ts_diff=0ms (10/0))"},
};

TEST(ClockSkewDetectorTest, LogsSkewAtOrAboveTheThresholdOnly) {
  for (const SkewLogCase& c : kSkewLogs) {
    SCOPED_TRACE(c.name);
    ClockSkewDetector detector;
    // Priming comes before the capture and with logging disabled, so its own skew (96 ms in
    // InStepAfterASkew) cannot add a line to the expected log.
    if (c.primed) (void)detector.Check(c.primeStamp, c.primeLocal, c.label, kNever);
    msgkit_test::LogCapture log(kLogWarning);
    EXPECT_EQ(detector.Check(c.stamp, c.local, c.label, c.threshold), c.skewMs);
    if (c.line == nullptr) {
      EXPECT_TRUE(log.lines.empty());
    } else {
      // Comparing whole vectors also demands that exactly one line was logged.
      EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
    }
  }
}

TEST(ClockSkewDetectorTest, ForSourceKeepsOneDetectorPerSource) {
  // This detector outlives the test, so only values set by the check below are compared, never the
  // skew, which depends on what it held before.
  ClockSkewDetector& a = ClockSkewDetector::ForSource(200);
  (void)a.Check(Stamp(200, 321), 654, "a", kNever);
  EXPECT_EQ(&ClockSkewDetector::ForSource(200), &a);
  EXPECT_EQ(ClockSkewDetector::ForSource(200).GetLastTimeStamp(), 321);
  EXPECT_NE(&ClockSkewDetector::ForSource(201), &a);
  EXPECT_EQ(&ClockSkewDetector::ProcessDetectors()[200], &a);
}

using Bytes = std::vector<uint8_t>;

// Sysex payload head: 1F 7E, class 0x31, device, command 3, one more byte.
Bytes Payload(std::initializer_list<uint8_t> records) {
  // These six bytes put the first record at offset 6, which the length arithmetic in the crafted
  // rows relies on.
  Bytes bytes = {0x1F, 0x7E, 0x31, 0x00, 0x03, 0x00};
  for (const uint8_t b : records) bytes.push_back(b);
  return bytes;
}

struct ScanCase {
  const char* name;
  Bytes payload;
  uint32_t checked;
};

// The stamp 05 01 03E8 (source 5, counting, clock 1000) is 68 07 04 28 00 in 7-bit groups.
TEST(ClockSkewDetectorTest, ScansSysexRecordsForTimeStamps) {
  // Code 0x7E starts a stamp of five 7-bit bytes, lowest group first. Code 0x00 covers six more
  // bytes, 0x01 and 0x02 are followed by a one-byte length, and 0x04 0x00 by a five-byte length
  // that counts its own bytes: 6 means those five and one data byte.
  const ScanCase cases[] = {
    {"StampAlone", Payload({0x7E, 0x68, 0x07, 0x04, 0x28, 0x00}), 1},
    {"AfterFixedRecord", Payload({0x00, 1, 2, 3, 4, 5, 6, 0x7E, 0x68, 0x07, 0x04, 0x28, 0x00}), 1},
    {"AfterShortRecord", Payload({0x02, 0x03, 0x7E, 0x7E, 0x7E, 0x7E, 0x68, 0x07, 0x04, 0x28, 0x00}), 1},
    {"AfterLongRecord", Payload({0x04, 0x00, 0x06, 0, 0, 0, 0, 0x7E, 0x7E, 0x68, 0x07, 0x04, 0x28, 0x00}), 1},
    {"AfterUnknownCodes", Payload({0x55, 0x66, 0x7E, 0x68, 0x07, 0x04, 0x28, 0x00}), 1},
    {"TwoStamps", Payload({0x7E, 0x68, 0x07, 0x04, 0x28, 0x00, 0x7E, 0x68, 0x07, 0x04, 0x28, 0x00}), 2},
    {"TruncatedStamp", Payload({0x7E, 0x68, 0x07, 0x04, 0x28}), 0},
    {"LengthByteMissing", Payload({0x01}), 0},
    {"TruncatedLongRecord", Payload({0x04, 0x00, 0x06, 0, 0, 0}), 0},
    {"ShortRecordCoversStamp", Payload({0x01, 0x06, 0x7E, 0x68, 0x07, 0x04, 0x28, 0x00}), 0},
    {"NothingAfterHead", Payload({}), 0},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Local detectors take the stamps, so the process-wide ones stay unchanged.
    ClockSkewDetector detectors[ClockSkewDetector::kNumSources];
    EXPECT_EQ(ClockSkewDetector::ScanSysexTimeStamps(c.payload.data(), uint32_t(c.payload.size()), detectors,
                                                     777, kNever),
              c.checked);
    if (c.checked > 0) {
      // The source matters as much as the count. If AfterShortRecord's length were ignored, the
      // skipped 7E bytes would be read as a stamp of source 125, and the count could still be 1.
      EXPECT_EQ(detectors[5].GetLastTimeStamp(), 1000);
      EXPECT_EQ(detectors[5].GetLastLocalTime(), 777);
    }
  }
}

// Each row claims a length whose 32-bit sum would wrap the position back into the
// payload (a loop) or leaves it far past the end; the walk must end, checking nothing
// that the claim covers.
TEST(ClockSkewDetectorTest, CraftedLengthsEndTheScan) {
  // The length counts from offset 8. 78 7F 7F 7F 0F is 0xFFFFFFF8, and 8 plus that wraps to 0 in
  // 32 bits; with 7C first it wraps to 4. The 35-bit row does not fit 32 bits at all.
  const ScanCase cases[] = {
    {"WrapsToZeroIn32Bits", Payload({0x04, 0x00, 0x78, 0x7F, 0x7F, 0x7F, 0x0F, 0x7E, 0x68, 0x07, 0x04, 0x28, 0x00}), 0},
    {"WrapsBackwardsIn32Bits", Payload({0x04, 0x00, 0x7C, 0x7F, 0x7F, 0x7F, 0x0F, 0x7E, 0x68, 0x07, 0x04, 0x28, 0x00}), 0},
    {"ThirtyFiveBitLength", Payload({0x04, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7E, 0x68, 0x07, 0x04, 0x28, 0x00}), 0},
    {"HighBitBytesInLength", Payload({0x04, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClockSkewDetector detectors[ClockSkewDetector::kNumSources];
    // Returning at all is part of the check, since a wrapped position would walk the same bytes
    // again.
    EXPECT_EQ(ClockSkewDetector::ScanSysexTimeStamps(c.payload.data(), uint32_t(c.payload.size()), detectors,
                                                     1, kNever),
              c.checked);
  }
}

TEST(ClockSkewDetectorTest, StampBytesWithHighBitsPickAnExistingSource) {
  // Five 0xFF bytes fill all 32 stamp bits, giving source 255 and clock 0xFFFF, so the array needs
  // at least 256 detectors.
  const Bytes payload = Payload({0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  ClockSkewDetector detectors[ClockSkewDetector::kNumSources];
  EXPECT_EQ(ClockSkewDetector::ScanSysexTimeStamps(payload.data(), uint32_t(payload.size()), detectors, 9, kNever),
            1u);
  EXPECT_EQ(detectors[255].GetLastTimeStamp(), 0xFFFF);
}

}  // namespace
}  // namespace msgkit
