// OSCStringsTest.cpp — padded strings inside packets, their output size, and time tags against hand-computed values.
#include "osc/OSCStrings.h"
#include "osc/OSCTimeTag.h"
#include "osc/OSCTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ctime>

namespace msgkit {
namespace {

using osc_test::Bytes;
using osc_test::Hex;

struct AlignedStringRow {
  const char* name;
  Bytes bytes;           // exactly the bytes that may be read; a copy on the heap ends there
  int32_t expectedAfter;  // offset of the result, or -1
  const char* error;
};

// Every row is read from a heap copy of exactly its bytes, so a read at or past the end
// trips AddressSanitizer.
TEST(DataAfterAlignedStringTest, FindsTheEndOrNamesTheFault) {
  const AlignedStringRow rows[] = {
      {"ThreeCharactersEndOnTheBoundary", Hex("61626300"), 4, nullptr},
      {"SevenCharactersTakeEight", Hex("2f7365747766 6800"), 8, nullptr},
      {"EmptyStringTakesFour", Hex("00000000"), 4, nullptr},
      {"FollowingBytesStayUnread", Hex("2f676f00 2c000000"), 4, nullptr},
      {"PaddingCutShort", Hex("616200"), -1, "Unreasonably long string"},
      {"PaddingNotZero", Hex("61620001"), -1, "Incorrectly padded string."},
      {"NoTerminatorBeforeEnd", Hex("61626364"), -1, "DataAfterAlignedString: Unreasonably long string"},
      {"NothingToRead", Bytes{}, -1, "DataAfterAlignedString: Unreasonably long string"},
  };
  for (const AlignedStringRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<uint8_t[]> copy = std::make_unique<uint8_t[]>(row.bytes.size());
    if (!row.bytes.empty()) memcpy(copy.get(), row.bytes.data(), row.bytes.size());
    const uint8_t* start = copy.get();
    const char* error = nullptr;
    const uint8_t* after = DataAfterAlignedString(start, start + row.bytes.size(), &error);
    if (row.expectedAfter < 0) {
      EXPECT_EQ(after, nullptr);
      ASSERT_NE(error, nullptr);
      EXPECT_STREQ(error, row.error);
    } else {
      EXPECT_EQ(after, start + row.expectedAfter);
    }
  }
}

TEST(OSCPaddedStrlenTest, RoundsTheStringAndItsZeroUpToFour) {
  const struct {
    const char* text;
    int32_t size;
  } rows[] = {{"", 4}, {"abc", 4}, {"abcd", 8}, {"abcdefg", 8}, {"abcdefgh", 12}};
  for (const auto& row : rows) EXPECT_EQ(OSCPaddedStrlen(row.text), row.size) << row.text;
}

TEST(OSCSwap64Test, ReversesTheEightBytes) {
  EXPECT_EQ(OSCSwap64(0x0102030405060708ULL), 0x0807060504030201ULL);
}

// Expected tags computed by hand: 2208988800 = 0x83AA7E80 seconds from 1900 to 1970;
// 999,999 µs × 4295 = 4,294,995,705 = 2^32 + 0x6EF9, which carries one second.
TEST(OSCTimeTagTest, UnixTimeBecomesSecondsSince1900AndAFraction) {
  const struct {
    const char* name;
    int64_t seconds;
    uint32_t micros;
    uint64_t tag;
  } rows[] = {
      {"Epoch", 0, 0, 0x83AA7E8000000000ULL},
      {"HalfSecond", 0, 500000, 0x83AA7E8000000000ULL + 2147500000ULL},
      {"LastMicrosecondCarries", 0, 999999, 0x83AA7E8100006EF9ULL},
      {"Year2036WrapsTheSeconds", 2085978496, 0, 0x0000000000000000ULL},
      {"OneSecondLater", 1, 0, 0x83AA7E8100000000ULL},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(OSCTimeTagFromUnixTime(row.seconds, row.micros), row.tag);
  }
}

TEST(OSCTimeTagTest, NowReadsTheRealTimeClock) {
  const int64_t before = int64_t(time(nullptr));
  const uint64_t tag = OSCTimeTagNow();
  const int64_t after = int64_t(time(nullptr));
  const uint64_t seconds = tag >> 32;
  EXPECT_GE(seconds, uint32_t(uint64_t(before) + 2208988800ULL));
  EXPECT_LE(seconds, uint32_t(uint64_t(after) + 2208988800ULL) + 1);  // +1: the fraction may carry
}

TEST(OSCTimeTagTest, TimeTagToMicrosKeepsTheMarkersAndConvertsTheRest) {
  const struct {
    const char* name;
    uint64_t tag;
    uint64_t micros;
  } rows[] = {
      {"Immediately", 1, 0},
      {"Never", ~0ULL, ~0ULL},
      {"Epoch", 0x83AA7E8000000000ULL, 0},
      {"HalfSecondAfterOneSecond", 0x83AA7E8180000000ULL, 1000000 + 2147483648ULL / 4295},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TimeTagToMicros(row.tag), row.micros);
  }
}

TEST(OSCTimeTagTest, CompareIsUnsigned) {
  EXPECT_EQ(OSCTimeTagCompare(OSCTimeTagBiggestPossible(), 0x8000000000000000ULL), 1);
  EXPECT_EQ(OSCTimeTagCompare(1, 0), 1);
  EXPECT_EQ(OSCTimeTagCompare(0, 1), -1);
  EXPECT_EQ(OSCTimeTagCompare(7, 7), 0);
}

// The Python peer computes the same tag from the same clock reading.
TEST(OSCTimeTagTest, AgreesWithThePythonPeer) {
  const struct {
    int64_t seconds;
    uint32_t micros;
  } rows[] = {{0, 999999}, {1700000000, 123456}, {2085978495, 999999}};
  for (const auto& row : rows) {
    const std::string hex = osc_test::RunProgram({SONAVO_PYTHON3, osc_test::PeerScript(), "timetag",
                                                  std::to_string(row.seconds), std::to_string(row.micros)});
    EXPECT_EQ(std::stoull(hex, nullptr, 16), OSCTimeTagFromUnixTime(row.seconds, row.micros)) << row.seconds;
  }
}

}  // namespace
}  // namespace msgkit
