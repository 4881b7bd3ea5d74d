// ControlPointAddressTest.cpp — address text, hash, order, arithmetic and rearrangements.
#include "controlpoints/ControlPointAddress.h"

#include "ControlPointTestSupport.h"
#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::A;
using testkit::FrameTranslatorScope;
using testkit::Make;

// One printing case; the name appears in the failure trace, so it should say what sets the row
// apart.
struct AddressPrintRow {
  const char* name;
  ControlPointAddress address;
  bool oneBased;
  const char* text;
};

TEST(ControlPointAddressTest, PrintsThroughTheFrameTranslator) {
  // One-based printing adds 1 to numbers but leaves named codes alone: index 4 prints as 5, and
  // the unnamed code -120 as -119. Zeros are printed only when a non-zero component follows.
  const AddressPrintRow rows[] = {
      {"all zero prints nothing", A(), false, ""},
      {"zero-based index", A(kInput, kLevel, 4), false, "Input Level 4"},
      {"one-based index", A(kInput, kLevel, 4), true, "Input Level 5"},
      {"trailing zero index dropped", A(kInput, kLevel, 0), false, "Input Level"},
      {"trailing zeros dropped", A(kSystem, kLevel), false, "System Level"},
      {"zero in the middle zero-based", A(kSystem, 0, kLevel), false, "System 0 Level"},
      {"zero in the middle one-based", A(kSystem, 0, kLevel), true, "System 1 Level"},
      {"numbers around a zero", A(5, 0, 7), false, "5 0 7"},
      {"unnamed code zero-based", A(-120), false, "-120"},
      {"unnamed code one-based", A(-120), true, "-119"},
      {"unnamed negative one-based", A(-5), true, "-4"},
      {"code -1", A(-1), false, "Unknown"},
      {"modifier", A(kWaitTime, kInput, kLevel, 3), true, "WaitTime Input Level 4"},
      {"largest index", A(32767), false, "32767"},
  };
  FrameTranslatorScope frame;
  for (const AddressPrintRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(row.address.ToString(row.oneBased).Cstr(), row.text);
  }
}

TEST(ControlPointAddressTest, PrintsNumbersThroughTheNullTranslator) {
  // The null translator knows no names, so in one-based text the codes are shifted like any
  // number: -114 becomes -113 and -94 becomes -93.
  EXPECT_STREQ(A(kInput, kLevel, 4).ToString(false).Cstr(), "-114 -94 4");
  EXPECT_STREQ(A(kInput, kLevel, 4).ToString(true).Cstr(), "-113 -93 5");
  // An explicit translator wins over the process-wide one.
  Zeb9AddressProtocolTranslator frame;
  EXPECT_STREQ(A(kInput, kLevel, 4).ToString(false, &frame).Cstr(), "Input Level 4");
  FrameTranslatorScope installed;
  // The explicit argument also wins the other way round, with the null translator given while the
  // frame one is installed.
  EXPECT_STREQ(A(kInput, kLevel, 4).ToString(false, &GetNullAddressProtocolTranslator()).Cstr(), "-114 -94 4");
}

struct ParseRow {
  const char* name;
  const char* text;
  bool oneBased;
  int32_t result;
  ControlPointAddress expected;  // for a failure: the address stays at the sentinel
};

// No row that succeeds expects this value, so finding it after a failed parse proves the address
// was left alone.
const ControlPointAddress kSentinel(11, 22, 33);

TEST(ControlPointAddressTest, ParsesThroughTheFrameTranslator) {
  // Blanks, tabs and commas separate tokens, and empty tokens are skipped. One-based parsing takes
  // 1 off numbers only: "threshold 2 1" gives indices 1 and 0, and -119 gives -120. Numbers are
  // cut to 16 bits, so 70000 becomes 70000 - 65536 = 4464.
  const ParseRow rows[] = {
      {"empty text", "", false, 0, A()},
      {"double comma", "5,,7", false, 0, A(5, 7)},
      {"blanks and tabs around", " \t5 ,\t 7\t ", false, 0, A(5, 7)},
      {"ninth token ignored", "1 2 3 4 5 6 7 8 9", false, 0, Make({1, 2, 3, 4, 5, 6, 7, 8})},
      {"digits then letters", "12abc", false, 0, A(12)},
      {"plus sign refused", "+5", false, -1, kSentinel},
      {"truncated to 16 bits", "70000", false, 0, A(4464)},
      {"names in any case, one-based", "aux dynamics threshold 2 1", true, 0, A(kAux, kDynamics, kThreshold, 1, 0)},
      {"upper case name", "INPUT", false, 0, A(kInput)},
      {"unknown word refused", "Input Lvl 3", false, -1, kSentinel},
      {"Unknown is code -1", "unknown", false, 0, A(-1)},
      {"number -1 zero-based", "-1", false, 0, A(-1)},
      {"one-based negative", "-4", true, 0, A(-5)},
      {"one-based unnamed code", "-119", true, 0, A(-120)},
      {"zero-based unnamed code", "-120", false, 0, A(-120)},
      {"one-based index 1", "Input Level 1", true, 0, A(kInput, kLevel, 0)},
      {"minus alone is 0", "-", false, 0, A()},
  };
  FrameTranslatorScope frame;
  for (const ParseRow& row : rows) {
    SCOPED_TRACE(row.name);
    ControlPointAddress address = kSentinel;
    // A non-zero flag tells the two outcomes apart: success resets it, failure leaves the 9 in
    // place.
    address.SetFlag(9);
    EXPECT_EQ(address.SetFromString(row.text, row.oneBased), row.result);
    EXPECT_EQ(address, row.expected);
    EXPECT_EQ(address.GetFlag(), row.result == 0 ? 0 : 9);  // a parse starts from flag 0
  }
}

TEST(ControlPointAddressTest, ParsesNumbersOnlyThroughTheNullTranslator) {
  ControlPointAddress address = kSentinel;
  EXPECT_EQ(address.SetFromString("Input 3", false), -1);
  EXPECT_EQ(address, kSentinel);
  // Without names every token is a number and loses 1, the codes included: -114 becomes -115.
  EXPECT_EQ(address.SetFromString("-114,-94 4", true), 0);
  EXPECT_EQ(address, A(-115, -95, 3));
}

TEST(ControlPointAddressTest, TextRoundTripsThroughBothTranslators) {
  // The cases cover what text could lose: a trailing zero index, a zero between other components,
  // an unnamed code, and 32767, where one-based text reaches the edge of 16 bits.
  const ControlPointAddress addresses[] = {A(kInput, kLevel, 0), A(kInput, kAux, kLevel, 3, 4), A(-5, 0, 6),
                                           A(-120, 32767), A(5, 0, 7)};
  FrameTranslatorScope frame;
  for (const ControlPointAddress& original : addresses) {
    for (bool oneBased : {false, true}) {
      for (const IAddressProtocolTranslator* translator : {&frame.Get(), &GetNullAddressProtocolTranslator()}) {
        ControlPointAddress back;
        // Printing and parsing must use the same base and the same translator; mixing them would
        // shift the numbers or refuse the names.
        EXPECT_EQ(back.SetFromString(original.ToString(oneBased, translator), oneBased, translator), 0);
        EXPECT_EQ(back, original);
      }
    }
  }
}

TEST(ControlPointAddressTest, HashesComponentsWithTheirFactors) {
  // 1 + 1009·2 + 1013·3 + 1019·4 + 1021·5 + 1031·6 + 1033·7 + 1039·8
  EXPECT_EQ(Make({1, 2, 3, 4, 5, 6, 7, 8}).HashCode(), 35968u);
  // Negative components are sign-extended: -(1 + 1009 + … + 1039) wraps.
  EXPECT_EQ(Make({-1, -1, -1, -1, -1, -1, -1, -1}).HashCode(), uint32_t(-7166));
  // The extremes of every component: products and their sums beyond 16 bits.
  EXPECT_EQ(Make({32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767}).HashCode(), uint32_t(32767 * 7166));
  // The eight factors add up to 7166. The product with -32768 still fits a signed 32-bit int, so
  // the expected value is computed without overflow and only then converted to unsigned.
  EXPECT_EQ(Make({-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768}).HashCode(),
            uint32_t(-32768 * 7166));
  // Alternating extremes show that each component is widened with its own sign before the products
  // are added.
  EXPECT_EQ(Make({-32768, 32767, -32768, 32767, 0, 0, 0, 0}).HashCode(),
            uint32_t(-32768 + 32767 * 1009 - 32768 * 1013 + 32767 * 1019));
}

// The flag travels with an address but is not part of its identity. Equality, order and hash have
// to agree on that, or equal addresses could land under different hash codes.
TEST(ControlPointAddressTest, IgnoresTheFlagInEqualityOrderAndHash) {
  ControlPointAddress a(kInput, kLevel, 3), b(kInput, kLevel, 3);
  b.SetFlag(7);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.HashCode(), b.HashCode());
  EXPECT_EQ(ControlPointAddress::Compare(a, b), 0);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  ControlPointAddress copy;
  copy = b;
  EXPECT_EQ(copy.GetFlag(), 7);  // assignment carries it
}

TEST(ControlPointAddressTest, ComparesComponentsAsSignedValues) {
  // Read as unsigned, -1 would be 65535 and sort last; the signed comparison puts it first.
  EXPECT_EQ(ControlPointAddress::Compare(A(-1), A(1)), -1);
  // The first components tie, so the second decides: 5 is greater than -5.
  EXPECT_EQ(ControlPointAddress::Compare(A(1, 5), A(1, -5)), 1);
  EXPECT_TRUE(A(-1) < A(1));
  EXPECT_TRUE(A(3, 2) > A(3, 1));
  ControlPointAddress a(1), b(2);
  EXPECT_EQ(ControlPointAddress::CompareByPointer(&a, &b, nullptr), -1);
}

TEST(ControlPointAddressTest, OrdersByTextNamesBeforeNumbers) {
  FrameTranslatorScope frame;
  EXPECT_EQ(ControlPointAddress::CompareByText(A(kInput, kLevel), A(3, 1)), -1);
  EXPECT_EQ(ControlPointAddress::CompareByText(A(3, 1), A(kInput, kLevel)), 1);
  // Aux (-112) sorts before Input (-114) by text although its code is larger.
  EXPECT_EQ(ControlPointAddress::CompareByText(A(kAux), A(kInput)), -1);
  EXPECT_EQ(ControlPointAddress::Compare(A(kAux), A(kInput)), 1);
  // Unnamed codes and indices compare as signed numbers.
  EXPECT_EQ(ControlPointAddress::CompareByText(A(kInput, -120), A(kInput, 4)), -1);
  // Equal text means a result of 0, with no further tie-break.
  EXPECT_EQ(ControlPointAddress::CompareByText(A(kInput, 4), A(kInput, 4)), 0);
  // Indices first: [Input 2] and [Aux 3] become [2 Input] and [3 Aux].
  EXPECT_EQ(ControlPointAddress::CompareIndicesFirstByText(A(kInput, 2), A(kAux, 3)), -1);
}

TEST(ControlPointAddressTest, ComparesWithinKindBySecondIndexFirst) {
  // The names agree, so the second indices are compared first: 1 is less than 3, although the
  // first indices, 5 and 2, point the other way.
  EXPECT_EQ(ControlPointAddress::CompareWithinKind(A(kInput, kAux, kLevel, 5, 1), A(kInput, kAux, kLevel, 2, 3)), -1);
  // The second indices tie at 1, so the first ones decide: 5 is greater than 2.
  EXPECT_EQ(ControlPointAddress::CompareWithinKind(A(kInput, kLevel, 5, 1), A(kInput, kLevel, 2, 1)), 1);
  // Later components take no part.
  ControlPointAddress a(kInput, kLevel, 5, 1, 9), b(kInput, kLevel, 5, 1, 2);
  EXPECT_EQ(ControlPointAddress::CompareWithinKind(a, b), 0);
  // Different kinds fall back to plain order.
  EXPECT_EQ(ControlPointAddress::CompareWithinKind(A(kInput, kLevel, 5), A(kInput, kMute, 1)), -1);
  EXPECT_TRUE(ControlPointAddress::HasSameNamePrefix(A(kInput, kLevel, 5), A(kInput, kLevel, 9)));
  // The third component is an index on one side and a name on the other, so the name prefixes
  // differ in length.
  EXPECT_FALSE(ControlPointAddress::HasSameNamePrefix(A(kInput, kLevel, 5), A(kInput, kLevel, kMute)));
  // Starting at component 1 leaves out the differing 1 and 9. The bound 99 lies beyond the eight
  // components and must do no harm.
  EXPECT_TRUE(ControlPointAddress::ComponentsMatch(A(1, 2, 3), A(9, 2, 3), 1, 99));
  EXPECT_FALSE(ControlPointAddress::ComponentsMatch(A(1, 2, 3), A(9, 2, 3), 0, 2));
}

TEST(ControlPointAddressTest, AnswersQueriesAboutComponents) {
  // Three names, two indices and three trailing zeros fill the eight components.
  const ControlPointAddress a(kInput, kAux, kLevel, 3, 4);
  EXPECT_EQ(a.GetNamePrefixLength(), 3u);
  EXPECT_EQ(a.GetUsedLength(), 5u);
  EXPECT_EQ(a.GetIndex(0), 3);
  EXPECT_EQ(a.GetIndex(1), 4);
  EXPECT_EQ(a.GetIndex(2), 0);        // trailing zeros count as indices
  // The non-negative components are 3, 4, 0, 0 and 0, numbered 0 to 4. Number 5 does not exist, so
  // the caller's default comes back.
  EXPECT_EQ(a.GetIndex(5, -7), -7);   // only five non-negative components
  // Index number 1 is the value 4, which stands at component 4 behind the three names and the
  // first index.
  EXPECT_EQ(a.GetIndexPosition(1), 4);
  EXPECT_EQ(a.GetIndexPosition(5), -1);
  EXPECT_EQ(a.FindComponent(kLevel), 2);
  EXPECT_EQ(a.FindComponent(kMute), -1);
  // With no index to stop at, the count must end at the eighth component.
  EXPECT_EQ(Make({-1, -1, -1, -1, -1, -1, -1, -1}).GetNamePrefixLength(), 8u);
  EXPECT_EQ(A().GetUsedLength(), 0u);
}

TEST(ControlPointAddressTest, WrapsArithmeticInSixteenBits) {
  // 32767 + 1 wraps to -32768. Each component wraps by itself, with no carry into the next.
  EXPECT_EQ(A(32767, 5) + A(1, -6), A(-32768, -1));
  EXPECT_EQ(A(-32768) - A(1), A(32767));
  // 300 * 300 is 90000, and 90000 - 65536 leaves 24464.
  EXPECT_EQ(A(300, 2) * A(300, 3), A(int16_t(90000 - 65536), 6));
  // Division rounds toward zero, so 9 / 2 gives 4 and -9 / 2 gives -4.
  EXPECT_EQ(A(9, -9, 7) / A(2, 2, 0), A(4, -4, 7));  // a zero divisor keeps the component
  ControlPointAddress flagged(1, 2);
  flagged.SetFlag(3);
  // The result takes the flag of the left operand.
  EXPECT_EQ((flagged + A(1)).GetFlag(), 3);
  // A zero in the override keeps the original component; any other value replaces it after
  // scaling, so 2 becomes 5 * 3 = 15.
  EXPECT_EQ(A(1, 2, 3).OverrideScaled(A(0, 5, 0), 3), A(1, 15, 3));
  // The scaled value wraps like the products above: 90000 ends up as 24464.
  EXPECT_EQ(A(1).OverrideScaled(A(30000), 3), A(int16_t(90000 - 131072)));
}

// A positive count moves components to the left, a negative one to the right; vacated places
// become 0.
struct ShiftRow {
  const char* name;
  int32_t n;
  ControlPointAddress expected;
};

TEST(ControlPointAddressTest, ShiftsComponentsEitherWay) {
  const ControlPointAddress start(1, 2, 3, 4);
  const ControlPointAddress right = Make({0, 0, 1, 2, 3, 4});
  const ShiftRow rows[] = {
      {"left by 2", 2, A(3, 4)},
      {"right by 2", -2, right},
      {"not at all", 0, start},
      {"left by 8 clears", 8, A()},
      {"right by 9 clears", -9, A()},
  };
  for (const ShiftRow& row : rows) {
    SCOPED_TRACE(row.name);
    ControlPointAddress a(start);
    // The flag is set first to show that a shift, even one that clears all components, leaves it
    // alone.
    a.SetFlag(5);
    a.Shift(row.n);
    EXPECT_EQ(a, row.expected);
    EXPECT_EQ(a.GetFlag(), 5);
    // The shifting constructor must follow the same sign rule as Shift.
    EXPECT_EQ(ControlPointAddress(start, row.n), row.expected);
  }
  // The count here is positive for a shift to the right, opposite to Shift, and the original
  // address is not changed.
  EXPECT_EQ(start.GetShiftedRight(2), right);
  // The last component falls off.
  EXPECT_EQ(Make({1, 2, 3, 4, 5, 6, 7, 8}).GetShiftedRight(1), Make({0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(ControlPointAddressTest, RegroupsNamesFirstIntoDisplayOrder) {
  // Each index moves behind the name it belongs to, in order: 3 follows Input and 4 follows Aux,
  // while the last name closes the address.
  EXPECT_EQ(A(kInput, kAux, kLevel, 3, 4).Regroup(-1), A(kInput, 3, kAux, 4, kLevel));
  // WaitTime is a modifier and takes no index, so the 2 goes behind Input.
  EXPECT_EQ(A(kWaitTime, kInput, kLevel, 2).Regroup(-1), A(kWaitTime, kInput, 2, kLevel));
  EXPECT_EQ(A(kInput, kLevel, 2).Regroup(2), A(kInput, kLevel));  // only the first two looked at
  // Without names there is nothing to pair the indices with, and the order stays.
  EXPECT_EQ(A(3, 4).Regroup(-1), A(3, 4));
  ControlPointAddress flagged(kInput, kLevel, 2);
  flagged.SetFlag(1);
  // Regrouping starts from flag 0, whereas the sum tested above keeps the flag of its left
  // operand.
  EXPECT_EQ(flagged.Regroup(-1).GetFlag(), 0);
}

TEST(ControlPointAddressTest, SortsNamesOrIndicesFirst) {
  // Names and indices each keep their relative order, so this undoes the regrouping shown above.
  EXPECT_EQ(A(kInput, 3, kAux, 4, kLevel).SortNamesFirst(-1), A(kInput, kAux, kLevel, 3, 4));
  // Only Input, 3 and Aux are taken into account; the components after them are dropped.
  EXPECT_EQ(A(kInput, 3, kAux, 4, kLevel).SortNamesFirst(3), A(kInput, kAux, 3));
  // Trailing zeros count as indices and move to the front with 3 and 4, which pushes the names to
  // the very end.
  EXPECT_EQ(A(kInput, kAux, kLevel, 3, 4).GetIndicesFirst(), Make({3, 4, 0, 0, 0, kInput, kAux, kLevel}));
}

struct StatusRow {
  const char* name;
  ControlPointAddress address;
  bool status;
};

TEST(ControlPointAddressTest, TellsStatusAddresses) {
  // Some rows are settled by the first component or the last name, others by a combination: Config
  // counts under System but not under Input, and Label under Track but not under Deck. The
  // all-zero address counts, as does one that begins with an index.
  const StatusRow rows[] = {
      {"Minimum first", A(kMinimum, kAutomation, kTickTime), true},
      {"Average first", A(kAverage, kInput, kLevel), true},
      {"index first", A(3, kLevel), true},
      {"all zero", A(), true},
      {"Meter last name", A(kInput, kMeter, 2), true},
      {"Unknown last name", A(kSystem, kUnknown), true},
      {"System Config", A(kSystem, kConfig), true},
      {"Input Config", A(kInput, kConfig), false},
      {"Track Label", A(kReelix, kTrack, kLabel, 1), true},
      {"Deck Label", A(kReelix, kDeck, kLabel, 1), false},
      {"Channel Position", A(kBus, kChannel, kPosition), true},
      {"Frame LowLevel Input", A(kFrame, kLowLevel, kInput, 2), true},
      {"Input Level", A(kInput, kLevel, 2), false},
      {"WaitTime Input Level", A(kWaitTime, kInput, kLevel, 2), false},
  };
  for (const StatusRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.address.IsStatusAddress(), row.status);
  }
}

TEST(ControlPointAddressTest, PrintsADebugLine) {
  FrameTranslatorScope frame;
  const ControlPointAddress a(kInput, kLevel, 4);
  ::testing::internal::CaptureStdout();
  // The argument asks for one-based text, so index 4 appears as 5.
  a.PrintToStream(true);
  const std::string out = ::testing::internal::GetCapturedStdout();
  char expected[64];
  // The line includes the object's own address, so the expected text is put together at run time
  // from the same pointer.
  std::snprintf(expected, sizeof(expected), "CPA %p: Input Level 5\n", static_cast<const void*>(&a));
  EXPECT_EQ(out, expected);
  EXPECT_EQ(GetEmptyControlPointAddress(), A());
}

}  // namespace
}  // namespace msgkit
