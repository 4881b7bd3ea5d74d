// SysexValueHelpersTest.cpp — tagged value items, engine and control-point addresses, names.
#include "support/SysexValueHelpers.h"

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/util/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using msgkit::ControlPointValue;
using ValueBytes = std::vector<uint8_t>;

// Matches on a substring, so a captured line may carry other text before or after the expected
// words and still count.
bool LogHas(const msgkit_test::LogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(SysexValueHelpersTest, WritesEachValueAsItsTaggedItem) {
  // Payload numbers travel as 7-bit groups, lowest group first, and the two size bytes use the
  // same form. 300 is 2 · 128 + 44, which gives 0x2C 0x02. An int32 of -1 has 32 one bits, so four
  // full groups take 28 of them and the fifth holds the last four as 0x0F.
  struct Row {
    const char* name;
    ControlPointValue value;
    ValueBytes item;  // tag, size low, size high, payload
  };
  const Row kRows[] = {
      {"Int32ZeroHasNoGroups", ControlPointValue(0), {0x02, 0x00, 0x00}},
      {"Int32OfTwoGroups", ControlPointValue(300), {0x02, 0x02, 0x00, 0x2C, 0x02}},
      {"Int32Below128", ControlPointValue(127), {0x02, 0x01, 0x00, 0x7F}},
      {"Int32AllOnesTakesFive", ControlPointValue(-1), {0x02, 0x05, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x0F}},
      // An int64 carries one group more than its value needs, a zero needing one.
      {"Int64One", ControlPointValue(int64_t(1)), {0x03, 0x02, 0x00, 0x01, 0x00}},
      {"Int64Zero", ControlPointValue(int64_t(0)), {0x03, 0x02, 0x00, 0x00, 0x00}},
      {"Int64Of128", ControlPointValue(int64_t(128)), {0x03, 0x03, 0x00, 0x00, 0x01, 0x00}},
      {"Int64AllOnesStopsAtEleven", ControlPointValue(int64_t(-1)),
       {0x03, 0x0B, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x01, 0x00}},
      {"TextMaskedToSevenBits", ControlPointValue("\xC1z"), {0x01, 0x02, 0x00, 0x41, 'z'}},
      {"EmptyText", ControlPointValue(""), {0x01, 0x00, 0x00}},
      {"FloatGoesAsZero", ControlPointValue(2.5f), {0x02, 0x00, 0x00}},
      {"BoolGoesAsZero", ControlPointValue(true), {0x02, 0x00, 0x00}},
      {"UnsetGoesAsZero", ControlPointValue(), {0x02, 0x00, 0x00}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Has to be an ASSERT: the buffer below is sized from the expected item, so a value that needs
    // more bytes than the row says must stop the test before anything is written.
    ASSERT_EQ(msgkit::kSysexValueHeaderBytes + msgkit::GetSysexValueSize(row.value), row.item.size());
    // Two spare bytes follow the item, filled with 0xEE. That filler has its top bit set, so no
    // 7-bit output byte can be mistaken for it.
    ValueBytes out(row.item.size() + 2, 0xEE);
    EXPECT_EQ(msgkit::WriteValueToSysex(out.data(), row.value), row.item.size());
    EXPECT_EQ(ValueBytes(out.begin(), out.begin() + long(row.item.size())), row.item);
    EXPECT_EQ(out[row.item.size()], 0xEE) << "wrote past the item";
  }
}

// The text is 1024 'a' followed by 500 'b', so a cut at any later place would show up both in the
// size and as a 'b' in the output.
TEST(SysexValueHelpersTest, TextItemKeepsOnlyTheFirst1024Characters) {
  std::string text(1024, 'a');
  text += std::string(500, 'b');
  const ControlPointValue value(text.c_str());
  ASSERT_EQ(msgkit::GetSysexValueSize(value), 1024u);
  ValueBytes out(3 + 1024 + 1, 0xEE);
  EXPECT_EQ(msgkit::WriteValueToSysex(out.data(), value), 1027u);
  EXPECT_EQ(out[1], 0x00);  // 1024 = 8 · 128
  EXPECT_EQ(out[2], 0x08);
  // Index 1026 is the last payload byte, 3 + 1024 - 1; index 1027 is the filler and must be
  // untouched.
  EXPECT_EQ(out[1026], 'a');
  EXPECT_EQ(out[1027], 0xEE);
}

// Each row is one item as the frame may send it; the cursor must always land where the
// next item would start, so a bad item never desynchronises the walk.
TEST(SysexValueHelpersTest, ParsesItemsAndMovesTheCursorPastThem) {
  // The consumed count covers the two size bytes plus the payload, so six groups give 2 + 6 = 8
  // even though the value is refused. When the stated size runs past the end, the cursor stops at
  // the end instead: "TextPastTheEnd" claims four characters, has three, and consumes 5. With only
  // one size byte present nothing is consumed.
  struct Row {
    const char* name;
    ValueBytes item;  // tag first
    int32_t result;
    const char* value;  // debug form of a parsed value
    size_t consumed;    // bytes after the tag
    const char* logged; // error line, or null
  };
  const Row kRows[] = {
      {"Int32", {0x02, 0x02, 0x00, 0x2C, 0x02}, 0, "value(i)=300", 4, nullptr},
      {"Int32OfNoGroups", {0x02, 0x00, 0x00}, 0, "value(i)=0", 2, nullptr},
      {"Int32OfSixGroups", {0x02, 0x06, 0x00, 1, 1, 1, 1, 1, 1}, -1, nullptr, 8,
       "ParseNextValueFromSysex: Bad numValueBytes 6 (should be 5 or less for uint32)"},
      {"Int64OfTwoGroups", {0x03, 0x02, 0x00, 0x01, 0x00}, 0, "value(L)=1", 4, nullptr},
      {"Int64OfTwelveGroups", {0x03, 0x0C, 0x00, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, -1, nullptr, 14,
       "ParseNextValueFromSysex: Bad numValueBytes 12 (should be 11 or less for uint64)"},
      {"Text", {0x01, 0x03, 0x00, 'a', 'b', 'c'}, 0, "value(s)=abc", 5, nullptr},
      {"TextPastTheEnd", {0x01, 0x04, 0x00, 'a', 'b', 'c'}, -1, nullptr, 5, nullptr},
      {"UnknownTag", {0x09, 0x01, 0x00, 0x00}, -1, nullptr, 3, "ParseNextValueFromSysex:  Unknown tag 09 (1 bytes)"},
      {"OneSizeByteOnly", {0x02, 0x01}, -1, nullptr, 0, nullptr},
      {"MessageOfAnotherSize", {0x04, 0x04, 0x00, 0, 0, 0, 0}, -1, nullptr, 6, nullptr},
      // Remaining length 9 holds the length word (5) and 4 more bytes, but a length of 4
      // needs 4 + 1 bytes in 7-bit form.
      {"MessageLengthBeyondItsRemainder",
       {0x04, 0x05, 0x00, 9, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 2, 3, 0}, -1, nullptr, 16, nullptr},
      {"MessageRemainderPastTheEnd", {0x04, 0x05, 0x00, 50, 0, 0, 0, 0, 3, 0, 0, 0, 0}, -1, nullptr, 12, nullptr},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // A new capture for each row, so a line logged by one row can neither satisfy nor spoil the
    // next.
    msgkit_test::LogCapture log(msgkit::kLogError);
    // The caller has already taken the tag and passes it separately, so the cursor starts at the
    // first size byte.
    const uint8_t* cursor = row.item.data() + 1;
    ControlPointValue value;
    EXPECT_EQ(msgkit::ParseNextValueFromSysex(row.item[0], cursor, row.item.data() + row.item.size(), value),
              row.result);
    // Only rows that parse state a value; what a refused item leaves in the value is not pinned
    // down here.
    if (row.value != nullptr) EXPECT_STREQ(value.ToDebugString().Cstr(), row.value);
    EXPECT_EQ(size_t(cursor - row.item.data() - 1), row.consumed);
    if (row.logged != nullptr) {
      EXPECT_TRUE(LogHas(log, row.logged));
    } else {
      // These rows also demand silence: truncated items and malformed messages are refused through
      // the result alone, without an error line.
      EXPECT_TRUE(log.lines.empty());
    }
  }
}

TEST(SysexValueHelpersTest, SixtyFourBitGroupsAreLeastSignificantFirst) {
  struct Row {
    const char* name;
    ValueBytes bytes;
    uint64_t value;
  };
  // Each group weighs 128 times the one before: 0x01 0x01 is 1 + 128 = 129. Nine groups fill bits
  // 0 to 62, so the tenth can add only its lowest bit, as bit 63, and an eleventh would begin at
  // bit 70 and adds nothing.
  const Row kRows[] = {
      {"TwoGroups", {0x01, 0x01}, 129},
      {"FiveThousandMillion", {0x00, 0x64, 0x17, 0x50, 0x12}, 5000000000ull},
      {"ElevenGroupsKeepBitSixtyThreeOnly", {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F},
       0xFFFFFFFFFFFFFFFFull},
      {"TopBitsOfBytesIgnored", {0xFF}, 0x7F},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(msgkit::SevenBitBytesToValue64(row.bytes.data(), uint32_t(row.bytes.size())), row.value);
  }
}

TEST(SysexValueHelpersTest, EngineAddressesGoAsTagParameterIndicesAndKind) {
  // The two indices take two bytes each, low group first, while the parameter and the kind take
  // one each. With the leading tag that makes seven bytes, and the eighth keeps its filler.
  msgkit::EngineAddress address;
  address.kind = 4;
  address.parameter = 5;
  address.index1 = 300;
  address.index2 = 2;
  ValueBytes out(8, 0xEE);
  EXPECT_EQ(msgkit::WriteEngineAddress(out.data(), address), 7u);
  EXPECT_EQ(out, (ValueBytes{0x00, 0x05, 0x2C, 0x02, 0x02, 0x00, 0x04, 0xEE}));
  address.forced = true;
  (void)msgkit::WriteEngineAddress(out.data(), address);
  // The forced flag shares the last byte with the kind as bit 0x40: 0x40 + 4 = 0x44.
  EXPECT_EQ(out[6], 0x44);
}

TEST(SysexValueHelpersTest, ReadsEngineAddressWithItsForcedBit) {
  // Reading starts after the tag, unlike writing, which emits it. The last byte, 0x99, belongs to
  // whatever follows and must stay unread; 0x46 splits into the forced bit and kind 6.
  const ValueBytes wire = {0x05, 0x2C, 0x02, 0x7F, 0x7F, 0x46, 0x99};
  const uint8_t* cursor = wire.data();
  msgkit::EngineAddress address;
  ASSERT_EQ(msgkit::ReadEngineAddress(cursor, wire.data() + wire.size(), address), 0);
  EXPECT_EQ(cursor, wire.data() + 6);
  EXPECT_EQ(address.parameter, 5);
  EXPECT_EQ(address.index1, 300);
  EXPECT_EQ(address.index2, 16383);
  EXPECT_EQ(address.kind, 6);
  EXPECT_TRUE(address.forced);
}

TEST(SysexValueHelpersTest, RefusesEngineAddressCutShort) {
  const ValueBytes wire = {0x05, 0x2C, 0x02, 0x7F, 0x7F};
  const uint8_t* cursor = wire.data();
  msgkit::EngineAddress address;
  EXPECT_EQ(msgkit::ReadEngineAddress(cursor, wire.data() + wire.size(), address), -1);
  // A short address leaves the cursor where it was, whereas a refused value item with a complete
  // size field still moves it on.
  EXPECT_EQ(cursor, wire.data());
}

TEST(SysexValueHelpersTest, ReadsControlPointAddressComponentsAbove1024) {
  struct Row {
    const char* name;
    uint8_t low;
    uint8_t high;
    int16_t component;
  };
  // A component is low + 128 · high - 1024. For -1 that is 127 + 7 · 128 - 1024, and for 128 it is
  // 0 + 9 · 128 - 1024, so the pair 0x00 0x08 stands for zero.
  const Row kRows[] = {
      {"MinusOne", 0x7F, 0x07, -1},
      {"Zero", 0x00, 0x08, 0},
      {"Five", 0x05, 0x08, 5},
      {"OneHundredTwentyEight", 0x00, 0x09, 128},
      {"MinusOneThousandTwentyFour", 0x00, 0x00, -1024},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The row's pair in component 3, zeros (0x00 0x08) elsewhere.
    ValueBytes wire;
    for (uint32_t i = 0; i < 8; ++i) {
      wire.push_back(i == 3 ? row.low : 0x00);
      wire.push_back(i == 3 ? row.high : 0x08);
    }
    msgkit::ControlPointAddress address;
    // The address starts out dirty on purpose: reading must clear the flag and overwrite component
    // 0, not merely fill in an empty address.
    address.SetFlag(3);
    address.SetComponent(0, 99);
    msgkit::ReadControlPointAddress(address, wire.data());
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(address.GetComponent(i), i == 3 ? row.component : 0) << i;
    EXPECT_EQ(address.GetFlag(), 0);
  }
}

TEST(SysexValueHelpersTest, NamesFlashFileTypesAndVoiceMatrixKeys) {
  EXPECT_STREQ(msgkit::GetFrameFileTypeName(0), "Boot Script");
  EXPECT_STREQ(msgkit::GetFrameFileTypeName(1), "Project File");
  EXPECT_STREQ(msgkit::GetFrameFileTypeName(2), "HTML ZIP File");
  EXPECT_STREQ(msgkit::GetFrameFileTypeName(3), "Unknown File");
  EXPECT_STREQ(msgkit::GetFrameFileTypeName(-1), "Unknown File");
  EXPECT_STREQ(msgkit::VoiceMatrixKey(7).Cstr(), "voicematrix_7");
  // 4294967296 is 2 to the power 32, so a key number squeezed through 32 bits would come out as
  // "voicematrix_0".
  EXPECT_STREQ(msgkit::VoiceMatrixKey(4294967296ull).Cstr(), "voicematrix_4294967296");
}

}  // namespace
