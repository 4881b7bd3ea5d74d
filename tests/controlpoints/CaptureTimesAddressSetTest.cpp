// CaptureTimesAddressSetTest.cpp — wait-time and fade-time companions of blocks, patterns, multi sets and lists.
#include "controlpoints/CaptureTimesAddressSet.h"

#include "ControlPointTestSupport.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/MultiAddressSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::A;
using testkit::Addresses;
using testkit::LogCapture;
using testkit::Make;
using testkit::WithFrameTranslator;

// Compares results as lists of texts. The texts spell components as names, so the tests need a
// frame translator in place; the null translator would print numbers such as -114 -94 instead.
class CaptureTimesAddressSetTest : public WithFrameTranslator {
 protected:
  // One text per member: a block as "corner0 .. corner1", a pattern one-based.
  static std::vector<std::string> Members(const ControlPointAddressSetRef& set) {
    std::vector<std::string> out;
    // A null reference gives an empty list, so a refused set can be compared without being
    // dereferenced.
    if (!set) return out;
    // Multi sets are flattened recursively in subset order, so the expectations below also fix
    // that the wait time comes before the fade time.
    if (const auto* multi = dynamic_cast<const MultiAddressSet*>(set.GetItem())) {
      for (uint32_t k = 0; k < multi->GetSubsets().GetNumItems(); ++k) {
        for (const std::string& text : Members(multi->GetSubsets()[k])) out.push_back(text);
      }
    } else if (const auto* block = dynamic_cast<const BlockAddressSet*>(set.GetItem())) {
      // Corners print zero-based. A corner at index 0 would lose its number, because trailing
      // zeros are not printed; blocks that start at 1 keep it visible.
      out.push_back(std::string(block->GetCorner0().ToString(false).Cstr()) + " .. " +
                    block->GetCorner1().ToString(false).Cstr());
    } else if (const auto* pattern = dynamic_cast<const IndexedBlockAddressSet*>(set.GetItem())) {
      out.push_back(pattern->ToString(true, true).Cstr());
    } else {
      // An unexpected kind of set stays visible as "?" and fails the comparison instead of
      // dropping out of the list.
      out.push_back("?");
    }
    return out;
  }
  static IndexedBlockAddressSet Parse(const char* text) {
    IndexedBlockAddressSet set;
    // ASSERT_EQ cannot be used here because it returns without a value; a bad text is recorded as
    // a failure and the set is still returned.
    EXPECT_EQ(set.SetFromString(text, true), 0);
    return set;
  }
};

TEST_F(CaptureTimesAddressSetTest, GivesBothTimesOfABlock) {
  const BlockAddressSet block(A(kInput, kLevel, 1), A(kInput, kLevel, 7));
  // Passing true converts the set by its structure: each corner gets the time code in front, and
  // the result is one block per time.
  EXPECT_EQ(Members(CreateCaptureTimesAddressSet(block, true)),
            (std::vector<std::string>{"WaitTime Input Level 1 .. WaitTime Input Level 7",
                                      "FadeTime Input Level 1 .. FadeTime Input Level 7"}));
}

TEST_F(CaptureTimesAddressSetTest, PutsTheCodeInFrontOfAPattern) {
  EXPECT_EQ(Members(CreateCaptureTimesAddressSet(Parse("Input Level 1-8"), true)),
            (std::vector<std::string>{"WaitTime Input Level 1-8", "FadeTime Input Level 1-8"}));
  EXPECT_EQ(Members(CreateCaptureTimesAddressSet(Parse("Input Aux Level 1-2 3"), true)),
            (std::vector<std::string>{"WaitTime Input Aux Level 1-2 3", "FadeTime Input Aux Level 1-2 3"}));
  // Eight component sets leave room only when the last holds nothing but 0.
  const IndexedBlockAddressSet padded = Parse("Input Level 1-8 1 1 1 1 1");
  // One-based 1 is index 0, so the pattern holds Input, Level, 0-7 and five zero sets, eight in
  // all. The time code pushes out the last zero set, which leaves four 1s in the text.
  EXPECT_EQ(Members(CreateCaptureTimesAddressSet(padded, true)),
            (std::vector<std::string>{"WaitTime Input Level 1-8 1 1 1 1", "FadeTime Input Level 1-8 1 1 1 1"}));
  // Here the eighth set holds index 1. Dropping it would change which addresses the pattern
  // covers, so the result is null.
  EXPECT_FALSE(CreateCaptureTimesAddressSet(Parse("Input Level 1-8 1 1 1 1 2"), true));
}

TEST_F(CaptureTimesAddressSetTest, GivesNothingForAddressesWithoutTimedKinds) {
  const BlockAddressSet mutes(A(kInput, kMute, 0), A(kInput, kMute, 7));
  EXPECT_FALSE(CreateCaptureTimesAddressSet(mutes, true));
  // The address-by-address form also answers null, not an empty list, when no address contributes.
  EXPECT_FALSE(CreateCaptureTimesAddressSet(mutes, false));
  EXPECT_FALSE(CreateCaptureTimesAddressSet(Parse("Input Mute 1-8"), true));
}

TEST_F(CaptureTimesAddressSetTest, RefusesOtherKindsInTheStructuralForm) {
  const ListAddressSet list(A(kInput, kLevel, 0));
  LogCapture log(kLogCritical);
  EXPECT_FALSE(CreateCaptureTimesAddressSet(list, true));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "CreateCaptureTimesAddressSet:  Can't cheat on this type of set! 1668507953");
}

TEST_F(CaptureTimesAddressSetTest, SkipsRefusedMembersOfAMultiSet) {
  MultiAddressSet multi;
  // The refused list comes first, so the test also shows that a refusal does not end the walk over
  // the remaining subsets.
  ASSERT_EQ(multi.GetSubsets().AppendItem(ControlPointAddressSetRef(NewObject<ListAddressSet>(A(kInput, kLevel, 0)))), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(ControlPointAddressSetRef(
                NewObject<BlockAddressSet>(A(kAux, kLevel, 1), A(kAux, kLevel, 3)))),
            0);
  LogCapture log(kLogCritical);
  EXPECT_EQ(Members(CreateCaptureTimesAddressSet(multi, true)),
            (std::vector<std::string>{"WaitTime Aux Level 1 .. WaitTime Aux Level 3",
                                      "FadeTime Aux Level 1 .. FadeTime Aux Level 3"}));
  // The one line comes from the list; converting the block logs nothing at this level.
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(CaptureTimesAddressSetTest, WorksAddressByAddressOnRequest) {
  ListAddressSet list;
  for (const ControlPointAddress& a : {A(kInput, kLevel, 3), A(kInput, kMute, 3), A(kAux, kLevel, 2)}) {
    ASSERT_EQ(list.GetAddresses().AppendItem(a), 0);
  }
  // Passing false accepts the list that the structural form refuses. The Mute address is left out,
  // and each remaining address yields its wait time and fade time side by side.
  const ControlPointAddressSetRef result = CreateCaptureTimesAddressSet(list, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->TypeCode(), kListAddressSetTypeCode);
  EXPECT_EQ(Addresses(*result), (std::vector<ControlPointAddress>{
                                    A(kWaitTime, kInput, kLevel, 3), A(kFadeTime, kInput, kLevel, 3),
                                    A(kWaitTime, kAux, kLevel, 2), A(kFadeTime, kAux, kLevel, 2)}));
  // The last component falls off the shifted address.
  const ListAddressSet full(Make({kInput, kAux, kLevel, 1, 2, 0, 0, 9}));
  // Unlike the pattern form, which gives null rather than lose a value, this form drops the 9 and
  // still returns both addresses.
  EXPECT_EQ(Addresses(*CreateCaptureTimesAddressSet(full, false)),
            (std::vector<ControlPointAddress>{Make({kWaitTime, kInput, kAux, kLevel, 1, 2}),
                                              Make({kFadeTime, kInput, kAux, kLevel, 1, 2})}));
}

}  // namespace
}  // namespace msgkit
