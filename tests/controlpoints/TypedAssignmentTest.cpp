// TypedAssignmentTest.cpp — "address = typed value" texts: names, value letters and refusals.
#include "controlpoints/TypedAssignment.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace msgkit {
namespace {

// Deck 3, unit 2, frame 56, option 9 in every row: x = 9 + 3 x 128 = 393.
constexpr int32_t kRowDeck = 3;
constexpr int32_t kRowUnit = 2;
constexpr int32_t kRowFrame = 56;
constexpr int32_t kRowOption = 9;

ControlPointAddress Address(std::initializer_list<int16_t> components) {
  ControlPointAddress address;
  uint32_t i = 0;
  for (int16_t c : components) address.SetComponent(i++, c);
  return address;
}

struct Good {
  const char* name;
  const char* text;
  ControlPointAddress address;
  ControlPointValue value;
};

TEST(TypedAssignmentTest, ParsesAddressNamesAndEveryValueType) {
  const Good rows[] = {
      {"DeckEnableBool", "1 u d=b1", ControlPointAddress(5, 1, 2, 3), ControlPointValue(true)},
      {"BoolWordFalse", "1,u,d = bfalse", ControlPointAddress(5, 1, 2, 3), ControlPointValue(false)},
      {"EntryIndexAndFrame", "6 u x f=s", ControlPointAddress(5, 6, 2, 393, 56), ControlPointValue("")},
      {"OptionName", "2 t=i-7", ControlPointAddress(5, 2, 9), ControlPointValue(int32_t(-7))},
      {"Int64Position", "4 u d=I  96000000000 ", ControlPointAddress(5, 4, 2, 3),
       ControlPointValue(int64_t(96000000000))},
      {"FloatValue", "19 u=f-1.5", ControlPointAddress(5, 19, 2), ControlPointValue(-1.5f)},
      {"StringKeepsBlanksAndEquals", "10 u d=s a = b ", ControlPointAddress(5, 10, 2, 3),
       ControlPointValue(" a = b ")},
      {"PointWithComma", "7 0=p2.5,-4", ControlPointAddress(5, 7, 0), ControlPointValue(Point(2.5f, -4.0f))},
      {"PointWithBlank", "7 0=p 1 2", ControlPointAddress(5, 7, 0), ControlPointValue(Point(1.0f, 2.0f))},
      {"AddressValue", "8=a-104 -75 -65 1 2", ControlPointAddress(5, 8),
       ControlPointValue(ControlPointAddress(-104, -75, -65, 1, 2))},
      {"SevenWrittenComponents", "1 2 3 4 5 6 -7=i0", Address({5, 1, 2, 3, 4, 5, 6, -7}),
       ControlPointValue(int32_t(0))},
      {"Int16Extremes", "32767 -32768=i1", ControlPointAddress(5, 32767, -32768), ControlPointValue(int32_t(1))},
  };
  for (const Good& row : rows) {
    SCOPED_TRACE(row.name);
    ControlPointAddress address;
    ControlPointValue value;
    ASSERT_EQ(ParseTypedAssignment(String(row.text), address, value, kRowDeck, kRowUnit, kRowFrame, kRowOption), 0);
    EXPECT_EQ(address, row.address);
    EXPECT_EQ(value, row.value) << value.ToDebugString().Cstr();
  }
}

TEST(TypedAssignmentTest, MessageLetterGivesAFreshMessageWithItsWhatCode) {
  ControlPointAddress address;
  ControlPointValue value;
  ASSERT_EQ(ParseTypedAssignment(String("1 u d=m 1234"), address, value, kRowDeck, kRowUnit, kRowFrame, kRowOption), 0);
  ASSERT_EQ(value.GetType(), kValueTypeMessage);
  ASSERT_NE(value.GetMessage().GetItem(), nullptr);
  EXPECT_EQ(value.GetMessage()->what, 1234u);
  EXPECT_EQ(value.GetMessage()->GetNumFields(), 0u);
}

TEST(TypedAssignmentTest, RefusesMalformedTextsAndLeavesTheOutputs) {
  struct Bad {
    const char* name;
    std::string text;
  };
  const Bad rows[] = {
      {"NoEquals", "1 u d b1"},
      {"NoComponent", " =b1"},
      {"NoTypeLetter", "1 u d= "},
      {"UnknownLetter", "1 u d=q1"},
      {"UnknownName", "1 y d=b1"},
      {"NameWithinWord", "1 ud=b1"},
      {"ComponentTooLarge", "1 32768=b1"},
      {"ComponentNotANumber", "1 2x=i1"},
      {"EightWrittenComponents", "1 2 3 4 5 6 7 8=i1"},
      {"BoolWord", "1 u d=byes"},
      {"Int32Overflow", "2 u d=i2147483648"},
      {"Int64Garbage", "4 u d=I12abc"},
      {"FloatNotFinite", "19 u=finf"},
      {"FloatNaN", "19 u=fnan"},
      {"PointMissingY", "7 0=p2.5"},
      {"AddressTooLong", "8=a1 2 3 4 5 6 7 8 9"},
      {"AddressWithName", "8=a-104 d"},
      {"MessageWhatCodeGarbage", "1 u d=m12z"},
      {"TextTooLong", "10 u d=s" + std::string(kMaxTypedAssignmentChars, 'a')},
  };
  for (const Bad& row : rows) {
    SCOPED_TRACE(row.name);
    ControlPointAddress address(-1, -2);
    ControlPointValue value(int32_t(77));
    EXPECT_EQ(ParseTypedAssignment(String(row.text.c_str()), address, value, kRowDeck, kRowUnit, kRowFrame, kRowOption),
              -1);
    EXPECT_EQ(address, ControlPointAddress(-1, -2));
    EXPECT_EQ(value, ControlPointValue(int32_t(77)));
  }
}

TEST(TypedAssignmentTest, NamesOutsideTheComponentRangeAreRefused) {
  ControlPointAddress address;
  ControlPointValue value;
  // x = 127 + 300 x 128 leaves int16.
  EXPECT_EQ(ParseTypedAssignment(String("1 u x=b1"), address, value, 300, 0, 56, 127), -1);
  EXPECT_EQ(ParseTypedAssignment(String("1 u x=b1"), address, value, 31, 0, 56, 127), 0);
  EXPECT_EQ(address, ControlPointAddress(5, 1, 0, 127 + 31 * 128));
}

}  // namespace
}  // namespace msgkit
