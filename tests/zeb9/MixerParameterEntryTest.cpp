// MixerParameterEntryTest.cpp — entry equality, owned texts and queues of entries.
#include "zeb9/MixerParameterEntry.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace msgkit::engine {
namespace {

// Builds mixer parameter entries and checks what makes two of them equal, who owns their text and
// how they behave inside queues. The helper fills the times, the value and an optional text; null
// means no text. Allocation failures are armed with a scoped guard just around the call under
// test, so entries must be built before it. The queue tests add default entries, fill them in
// place through references and then compare deep copies.
MixerParameterEntry Entry(int32_t wait, int32_t fade, int32_t value, const char* text) {
  MixerParameterEntry e;
  e.waitTime = wait;
  e.fadeTime = fade;
  e.value = value;
  EXPECT_TRUE(e.SetText(text));
  return e;
}

TEST(MixerParameterEntryTest, EqualityLooksAtTimesThenTextElseValue) {
  struct Row {
    const char* name;
    MixerParameterEntry a, b;
    bool equal;
  };
  // Text takes precedence over the value: 3 and 4 compare equal when both entries say "Lead", but
  // differ when neither has text. Wait and fade times must match in both cases.
  const Row kRows[] = {
      {"SameTimesAndValue", Entry(1, 2, 3, nullptr), Entry(1, 2, 3, nullptr), true},
      {"ValuesDiffer", Entry(1, 2, 3, nullptr), Entry(1, 2, 4, nullptr), false},
      {"EqualTextsDifferentValues", Entry(1, 2, 3, "Lead"), Entry(1, 2, 4, "Lead"), true},
      {"TextsDiffer", Entry(1, 2, 3, "Lead"), Entry(1, 2, 3, "Lead2"), false},
      {"OnlyOneHasText", Entry(1, 2, 3, "Lead"), Entry(1, 2, 3, nullptr), false},
      {"WaitDiffers", Entry(1, 2, 3, "Lead"), Entry(9, 2, 3, "Lead"), false},
      {"FadeDiffers", Entry(1, 2, 3, nullptr), Entry(1, 9, 3, nullptr), false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.a == row.b, row.equal);
    // Run in both directions because an entry with text against one without could easily give an
    // answer that depends on the side.
    EXPECT_EQ(row.b == row.a, row.equal);
  }
}

TEST(MixerParameterEntryTest, CopiesOwnTheirText) {
  MixerParameterEntry original = Entry(1, 2, 3, "Vocal");
  original.parameterClass = 4;
  original.parameterNumber = 5;
  MixerParameterEntry copy(original);
  ASSERT_NE(copy.GetText(), nullptr);
  // Different pointers with equal characters show a deep copy, so clearing the original's text
  // below cannot reach into the copy.
  EXPECT_NE(copy.GetText(), original.GetText());
  EXPECT_STREQ(copy.GetText(), "Vocal");
  EXPECT_EQ(copy.parameterClass, 4);
  EXPECT_EQ(copy.parameterNumber, 5);
  ASSERT_TRUE(original.SetText(nullptr));
  EXPECT_EQ(original.GetText(), nullptr);
  EXPECT_STREQ(copy.GetText(), "Vocal");
  copy = original;
  EXPECT_EQ(copy.GetText(), nullptr) << "assigning an entry without text drops the text";
}

TEST(MixerParameterEntryTest, FailedTextCopyKeepsThePreviousText) {
  MixerParameterEntry target = Entry(0, 0, 0, "Old");
  const MixerParameterEntry source = Entry(7, 8, 9, "New");
  {
    msgkit_test::FailureGuard fail(1);
    EXPECT_FALSE(target.SetText("Other"));
  }
  EXPECT_STREQ(target.GetText(), "Old");
  {
    msgkit_test::FailureGuard fail(1);
    // Assignment has no result that could report the failure. The target ends up mixed: wait time
    // 7 from the source, but still its own text "Old".
    target = source;
  }
  EXPECT_STREQ(target.GetText(), "Old");
  EXPECT_EQ(target.waitTime, 7) << "the other fields are assigned";
}

TEST(MixerParameterEntryTest, EntryQueuesAppendDefaultsFilledInPlaceAndSurviveGrowth) {
  LinearMixerParameterEntryQueue linear(3);
  // Room for two items and ten additions force the queue to grow while entries already own texts
  // and range lists.
  ASSERT_TRUE(linear.EnsureCapacity(2, false, 0));
  for (int32_t i = 0; i < 10; ++i) {
    ASSERT_TRUE(linear.AddTail());
    // Fetched anew on each pass, since growing may move the items and leave an older reference
    // dangling.
    LinearMixerParameterEntry& e = linear.GetItemAt(linear.GetNumItems() - 1);
    EXPECT_EQ(e.GetText(), nullptr);
    EXPECT_EQ(e.rangeList.GetNumItems(), 0u);
    e.value = i;
    e.listIsSecond = uint8_t(i & 1);
    e.fixedRange = IndexRange(int16_t(i), int16_t(i + 1));
    ASSERT_TRUE(e.SetText(i % 2 ? "odd" : "even"));
    // Entry i receives i + 1 ranges, from 0-0 up to i-i, so a lost or shared list shows up in the
    // count.
    for (int16_t r = 0; r <= i; ++r) ASSERT_TRUE(e.rangeList.AddTail(IndexRange(r, r)));
  }
  ASSERT_TRUE(linear.RemoveItemAt(3));
  // After the removal the values are 0 1 2 4 5 6 7 8 9, so index 8 holds 9, and inserting it at 1
  // gives 0 9 1 2 4 and so on. The argument refers into the same queue, so it must still be read
  // correctly while items shift.
  ASSERT_TRUE(linear.InsertItemAt(1, linear.GetItemAt(8)));
  const LinearMixerParameterEntryQueue copy(linear);
  ASSERT_EQ(copy.GetNumItems(), 10u);
  const int32_t expected[] = {0, 9, 1, 2, 4, 5, 6, 7, 8, 9};
  for (uint32_t i = 0; i < copy.GetNumItems(); ++i) {
    SCOPED_TRACE(i);
    const LinearMixerParameterEntry& e = copy.GetItemAt(i);
    EXPECT_EQ(e.value, expected[i]);
    EXPECT_STREQ(e.GetText(), expected[i] % 2 ? "odd" : "even");
    EXPECT_NE(e.GetText(), linear.GetItemAt(i).GetText());
    EXPECT_EQ(e.listIsSecond, uint8_t(expected[i] & 1));
    EXPECT_EQ(e.fixedRange, IndexRange(int16_t(expected[i]), int16_t(expected[i] + 1)));
    ASSERT_EQ(e.rangeList.GetNumItems(), uint32_t(expected[i] + 1));
    EXPECT_EQ(e.rangeList.GetItemAt(uint32_t(expected[i])), IndexRange(int16_t(expected[i]), int16_t(expected[i])));
  }
  // Equality of entries ignores the ranges: the queue finds the last "odd" entry of its times.
  EXPECT_EQ(copy.LastIndexOfItem(copy.GetItemAt(1)), 9);
}

TEST(MixerParameterEntryTest, SingleAndPlanarEntriesStartEmpty) {
  SingleMixerParameterEntryQueue singles(3);
  PlanarMixerParameterEntryQueue planars(3);
  ASSERT_TRUE(singles.AddTail());
  ASSERT_TRUE(planars.AddTail());
  EXPECT_EQ(singles.GetItemAt(0).ranges[0], IndexRange(0, 0));
  EXPECT_EQ(singles.GetItemAt(0).ranges[1], IndexRange(0, 0));
  EXPECT_EQ(singles.GetItemAt(0).GetText(), nullptr);
  EXPECT_EQ(planars.GetItemAt(0).rangeLists[0].GetNumItems(), 0u);
  EXPECT_EQ(planars.GetItemAt(0).rangeLists[1].GetNumItems(), 0u);
  PlanarMixerParameterEntry& p = planars.GetItemAt(0);
  ASSERT_TRUE(p.rangeLists[1].AddTail(IndexRange(2, 5)));
  // Copying must take both range lists along, each in its own place.
  PlanarMixerParameterEntry copy(p);
  EXPECT_EQ(copy.rangeLists[1].GetItemAt(0), IndexRange(2, 5));
  EXPECT_EQ(copy.rangeLists[0].GetNumItems(), 0u);
}

}  // namespace
}  // namespace msgkit::engine
