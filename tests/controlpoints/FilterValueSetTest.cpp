// FilterValueSetTest.cpp — the filtered view of a value set: pairing with the filter address set, byte form and restoring.
#include "controlpoints/FilterValueSet.h"

#include "FilterTestSupport.h"
#include "ValueTestSupport.h"
#include "controlpoints/FilterAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/ValueSetFactory.h"
#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

namespace msgkit {
namespace {

using filtertest::Accept;
using filtertest::Levels;
using testkit::Addresses;
using testkit::Bytes;
using testkit::Flattened;
using testkit::Int;
using testkit::Values;

// Values 10, 11, 12 … one per channel.
ControlPointValueSetRef Tens(int32_t n) {
  Ref<ListValueSet> list(NewObject<ListValueSet>());
  // Value 10 + i belongs to channel i of Levels, so an expected 12 can only stand for channel 2.
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(list->GetValues().AppendItem(Int(10 + i)), 0);
  return list;
}

uint32_t SizeOf(const IControlPointValueSet& set) {
  // The odd start value matches no expected size, so a GetSize that reports success without
  // writing the count gets noticed.
  uint32_t count = 12345;
  // EXPECT rather than ASSERT, because the fatal macros return without a value and cannot be used
  // in a function that returns one.
  EXPECT_EQ(set.GetSize(count), 0);
  return count;
}

// What a reader takes: the first GetSize values (list sets repeat their last value).
std::vector<ControlPointValue> Presented(const IControlPointValueSet& set) { return Values(set, SizeOf(set)); }

struct PairingCase {
  const char* name;
  std::set<int16_t> accepted;
  std::vector<ControlPointValue> expected;
};

TEST(FilterValueSetTest, PresentsTheValuesOfAcceptedAddressesInStepWithTheAddressSet) {
  const PairingCase cases[] = {
      {"FirstOfThree", {0}, {Int(10)}},
      {"LastOfThree", {2}, {Int(12)}},
      {"OuterTwo", {0, 2}, {Int(10), Int(12)}},
      {"None", {}, {}},
  };
  for (const PairingCase& row : cases) {
    SCOPED_TRACE(row.name);
    const ControlPointAddressSetRef addresses = Levels(3);
    const ControlPointValueSetRef values = Tens(3);
    const AddressFilterRef filter = Accept(row.accepted);
    // Both views are built from the same addresses and filter. They must pass the same positions,
    // otherwise a reader walking them side by side would pair values with the wrong addresses.
    const FilterValueSet valueView(addresses, filter, values);
    const FilterAddressSet addressView(addresses, filter);
    // Walked without a limit: the view must end by itself after the last accepted address, even
    // though the list underneath would go on repeating its last value.
    EXPECT_EQ(Values(valueView), row.expected);
    EXPECT_EQ(SizeOf(valueView), row.expected.size());
    EXPECT_EQ(addressView.GetSize(), row.expected.size());
  }
}

TEST(FilterValueSetTest, WithoutAddressesOrFilterPassesTheSourceValues) {
  // With no addresses to pair with, the size has to come from the value set itself, here its three
  // values.
  const FilterValueSet set(ControlPointAddressSetRef(), AddressFilterRef(), Tens(3));
  EXPECT_EQ(Presented(set), (std::vector<ControlPointValue>{Int(10), Int(11), Int(12)}));
  EXPECT_EQ(SizeOf(set), 3u);
  EXPECT_STREQ(set.GetTypeName(), "FilterValueSet");
  EXPECT_EQ(set.TypeCode(), MakeTypeCode("cvi5"));
}

TEST(FilterValueSetTest, SizeWithoutFilterIsThePairedAddressCount) {
  // A list of one value repeats it for every address.
  Ref<ListValueSet> one(NewObject<ListValueSet>(Int(7)));
  // One stored value against four addresses gives a size of 4: the addresses decide, not the
  // number of stored values.
  const FilterValueSet set(Levels(4), AddressFilterRef(), one);
  EXPECT_EQ(SizeOf(set), 4u);
}

TEST(FilterValueSetTest, EmptySetCannotTellItsSize) {
  const FilterValueSet set;
  uint32_t count = 0;
  // Having no value source is reported as an error instead of a size of 0, while iterating still
  // works and simply yields nothing.
  EXPECT_EQ(set.GetSize(count), -1);
  EXPECT_TRUE(Values(set).empty());
}

TEST(FilterValueSetTest, FlattensAsAListValueSetOfThePresentedValues) {
  const FilterValueSet set(Levels(3), Accept({0, 2}), Tens(3));
  // -1, -1, then the values block: two int32 values 10 and 12.
  const Bytes expected = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0,
                          0x03, 10, 0, 0, 0, 0x03, 12, 0, 0, 0};
  // Two four-byte header fields, a four-byte count and two values of five bytes each (type byte
  // plus int32) make 22 bytes.
  EXPECT_EQ(set.FlattenedSize(), expected.size());
  EXPECT_EQ(Flattened(set), expected);

  // Starts with a filter for channel 1. If that filter outlived the restore, only the second of
  // the two values would come through.
  FilterValueSet restored(Levels(3), Accept({1}), Tens(3));
  ASSERT_EQ(restored.Unflatten(expected.data(), uint32_t(expected.size())), 0);
  EXPECT_FALSE(restored.GetAddresses());
  EXPECT_FALSE(restored.GetFilter());
  ASSERT_TRUE(restored.GetValues());
  EXPECT_EQ(restored.GetValues()->TypeCode(), MakeTypeCode("cvi1"));
  EXPECT_EQ(Presented(restored), (std::vector<ControlPointValue>{Int(10), Int(12)}));
}

TEST(FilterValueSetTest, BytesReadBackGoOutAsTheyCameWithoutExpandingTheVirtualCount) {
  // Repeat start -3, virtual count 0x60FFFFFF (the last value stands for that many
  // addresses), one int32 value 7: expanded, it would not fit any reader's limit.
  const Bytes bytes = {0xfd, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x60, 1, 0, 0, 0, 0x03, 7, 0, 0, 0};
  FilterValueSet set;
  ASSERT_EQ(set.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  // The 17 bytes must stay 17. Written out at five bytes each, 0x60FFFFFF values would need about
  // 8.1 billion bytes, more than the uint32_t size passed to Unflatten can express.
  EXPECT_EQ(set.FlattenedSize(), bytes.size());
  EXPECT_EQ(Flattened(set), bytes);
  // The second round trip shows that reading the bytes back is stable and does not alter the
  // repeat start or the virtual count.
  FilterValueSet again;
  ASSERT_EQ(again.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  EXPECT_EQ(Flattened(again), bytes);
}

TEST(FilterValueSetTest, ArchiveOfBytesReadBackHoldsThemWithoutCheckingEachVirtualValue) {
  // As above: one stored value standing for 0x60FFFFFF addresses. Saving checks the list
  // that goes out, not a billion and a half copies of its last value one by one.
  const Bytes bytes = {0xfd, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x60, 1, 0, 0, 0, 0x03, 7, 0, 0, 0};
  FilterValueSet set;
  ASSERT_EQ(set.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  Message archive;
  ASSERT_EQ(set.SaveToMessage(archive), 0);
  EXPECT_EQ(archive.what, MakeTypeCode("cvi5"));
  // The comparison is between optionals, so an archive without value bytes fails here as a
  // mismatch.
  EXPECT_EQ(testkit::ArchivedValueBytes(archive), std::optional<Bytes>(bytes));
}

TEST(FilterValueSetTest, RefusedBytesLeaveTheSetAsItWas) {
  FilterValueSet set(Levels(3), Accept({1}), Tens(3));
  // The count announces five values, but the data stops inside the first one, after its type byte
  // and one of four payload bytes.
  const Bytes valuePastCount = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 5, 0, 0, 0, 0x03, 1};
  EXPECT_EQ(set.Unflatten(valuePastCount.data(), uint32_t(valuePastCount.size())), -1);
  // Value 11 belongs to channel 1, so the addresses, the filter and the values must all have
  // survived.
  EXPECT_EQ(Values(set), std::vector<ControlPointValue>{Int(11)});
}

TEST(FilterValueSetTest, ClonesContinueIndependentlyFromOnePosition) {
  const FilterValueSet set(Levels(5), Accept({0, 3, 4}), Tens(5));
  ValueIteratorRef iterator;
  ASSERT_EQ(set.GetIterator(iterator), 0);
  // Uses up value 10 of channel 0, so the clones are made from a position in the middle.
  ASSERT_NE(iterator->GetNextValue(), nullptr);
  ValueIteratorRef a = iterator->Clone();
  ValueIteratorRef b = iterator->Clone();
  ASSERT_TRUE(a && b);
  // The clones advance in turn. With a shared position the first would take 13 and the second
  // would already be at 14.
  for (int32_t expected : {13, 14}) {
    const ControlPointValue* fromA = a->GetNextValue();
    const ControlPointValue* fromB = b->GetNextValue();
    ASSERT_TRUE(fromA && fromB);
    EXPECT_EQ(*fromA, Int(expected));
    EXPECT_EQ(*fromB, Int(expected));
  }
  // Channel 4 was the last accepted address, so the clone ends here instead of repeating 14.
  EXPECT_EQ(a->GetNextValue(), nullptr);
}

TEST(FilterValueSetTest, ArchiveRestoresThroughTheFactoryWithoutRegistering) {
  const FilterValueSet set(Levels(3), Accept({1, 2}), Tens(3));
  Message archive;
  ASSERT_EQ(set.SaveToMessage(archive), 0);
  EXPECT_EQ(archive.what, MakeTypeCode("cvi5"));
  const ControlPointValueSetRef restored = GetControlPointValueSetFactory().GetControlPointValueSet(archive);
  ASSERT_TRUE(restored);
  EXPECT_STREQ(restored->GetTypeName(), "FilterValueSet");
  // Read through Presented, which stops at GetSize, because a restored set may sit on a list that
  // repeats its last value.
  EXPECT_EQ(Presented(*restored), (std::vector<ControlPointValue>{Int(11), Int(12)}));
}

}  // namespace
}  // namespace msgkit
