// WindowStartupMessageTest.cpp — the letters a window child reads on standard input.
#include "qtsupport/WindowStartupMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

// An empty 'ovw>' message flattens to "PM00", what-code and field count, little-endian:
// 30 30 4D 50  3E 77 76 6F  00 00 00 00. Low nibbles first, then high nibbles, as letters.
const std::string kEmptyMixerConfigurationLetters = "AANAOHGPAAAADDEFDHHGAAAA";

// The 12 flattened bytes become 24 letters, 'A' standing for 0 and 'P' for 15. The first 12
// letters are the low nibbles of all bytes and the last 12 their high nibbles. Byte 2 is 0x4D, so
// letter 2 is 'N' (13) and letter 14 is 'E' (4).
TEST(WindowStartupMessageTest, EncodesLowThenHighNibblesAfterTheFlag) {
  const Message state(MakeTypeCode("ovw>"));
  for (const bool visible : {true, false}) {
    SCOPED_TRACE(visible);
    const ByteBufferRef encoded = EncodeWindowStartupMessage(state, visible);
    ASSERT_TRUE(encoded);
    const std::string bytes(reinterpret_cast<const char*>(encoded->GetBuffer()), encoded->GetNumBytes());
    EXPECT_EQ(bytes, std::string(1, visible ? '\x01' : '\x00') + kEmptyMixerConfigurationLetters);
  }
}

TEST(WindowStartupMessageTest, DecodesTheFlagAndIgnoresAnOddTrailingByte) {
  // The value 7 shows that any nonzero flag byte means visible. The zero flag is built with a
  // length, because a literal "\0" would convert to an empty string.
  for (const std::string& flag : {std::string("\x01"), std::string("\x07"), std::string(1, '\0')}) {
    const std::string input = flag + kEmptyMixerConfigurationLetters + "Z";
    Message decoded;
    // Starts as the opposite of the expected result, so the test fails if the decoder leaves the
    // output untouched.
    bool visible = !flag[0];
    ASSERT_EQ(DecodeWindowStartupMessage(reinterpret_cast<const uint8_t*>(input.data()), uint32_t(input.size()),
                                         decoded, visible),
              0);
    EXPECT_EQ(decoded.what, MakeTypeCode("ovw>"));
    EXPECT_EQ(decoded.GetNumFields(), 0u);
    EXPECT_EQ(visible, flag[0] != 0);
  }
}

TEST(WindowStartupMessageTest, RoundTripKeepsFields) {
  Message state(MakeTypeCode("ovw<"));
  ASSERT_EQ(state.AppendString("server", "frame-a:14001"), 0);
  ASSERT_EQ(state.AppendInt32("wmode", 4), 0);
  const ByteBufferRef encoded = EncodeWindowStartupMessage(state, false);
  ASSERT_TRUE(encoded);
  // Two letters for each flattened byte and one flag byte: the 12-byte empty message would take
  // 25.
  EXPECT_EQ(encoded->GetNumBytes(), 2 * state.FlattenedSize() + 1);
  Message decoded;
  bool visible = true;
  ASSERT_EQ(DecodeWindowStartupMessage(encoded->GetBuffer(), encoded->GetNumBytes(), decoded, visible), 0);
  EXPECT_TRUE(decoded == state);
  EXPECT_FALSE(visible);
}

TEST(WindowStartupMessageTest, RefusesInputsThatHoldNoMessage) {
  const struct {
    const char* name;
    // The literals below are split after "\x01" because a hex escape takes in every hex digit that
    // follows, so "\x01A" would be one character.
    std::string bytes;
  } kBad[] = {
      {"Nothing", ""},
      {"FlagByteOnly", "\x01"},
      {"FlagAndOneLetter", "\x01" "A"},
      {"TooShortForAHeader", "\x01" "AAAA" "DDDD"},
      {"NotLettersOfAMessage", "\x01" "hello, world! this is not it"},
      {"HeaderClaimsAFieldThatIsMissing", "\x01" "AANAOHGPBAAADDEFDHHGAAAA"},
  };
  // Eight letters make four bytes, too few for the 12-byte header. In the last row the ninth
  // letter is 'B' where the valid message has 'A', so the field count reads 1 with no field bytes
  // behind it.
  for (const auto& row : kBad) {
    SCOPED_TRACE(row.name);
    Message decoded;
    bool visible = false;
    EXPECT_EQ(DecodeWindowStartupMessage(reinterpret_cast<const uint8_t*>(row.bytes.data()), uint32_t(row.bytes.size()),
                                         decoded, visible),
              -1);
  }
}

}  // namespace
}  // namespace msgkit
