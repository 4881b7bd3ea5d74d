// FilterAddressSetTest.cpp — the filtered view of an address set: size, iteration, clones, byte form and restoring.
#include "controlpoints/FilterAddressSet.h"

#include "ControlPointTestSupport.h"
#include "FilterTestSupport.h"
#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

using filtertest::Accept;
using filtertest::AcceptChannels;
using filtertest::Levels;
using testkit::Addresses;
using testkit::Bytes;
using testkit::Flattened;

TEST(FilterAddressSetTest, WithoutSourceIsEmpty) {
  const FilterAddressSet set;
  // A default-constructed set has neither source nor filter, so counting and iterating both have
  // to cope with a null source.
  EXPECT_EQ(set.GetSize(), 0u);
  EXPECT_TRUE(Addresses(set).empty());
  EXPECT_STREQ(set.GetTypeName(), "FilterAddressSet");
  EXPECT_EQ(set.TypeCode(), MakeTypeCode("csi7"));
}

TEST(FilterAddressSetTest, WithoutFilterPresentsTheWholeSource) {
  const ControlPointAddressSetRef source = Levels(3);
  // A null filter reference means that everything passes, not that nothing does.
  const FilterAddressSet set(source, AddressFilterRef());
  EXPECT_EQ(set.GetSize(), 3u);
  EXPECT_EQ(Addresses(set), Addresses(*source));
}

TEST(FilterAddressSetTest, PresentsOnlyAcceptedAddressesAndCountsThemOnce) {
  // Held by its concrete type rather than as an address filter reference, so that the test can
  // read the asked counter.
  Ref<AcceptChannels> filter = Accept({0});
  const FilterAddressSet set(Levels(3), filter);
  EXPECT_EQ(set.GetSize(), 1u);
  // Taken after the first GetSize has done its counting. A second GetSize that walked the source
  // again would raise the counter; the address comparison comes last because iterating may ask the
  // filter too.
  const int32_t askedForCount = filter->asked;
  EXPECT_EQ(set.GetSize(), 1u);
  EXPECT_EQ(filter->asked, askedForCount);  // the count is kept
  EXPECT_EQ(Addresses(set), std::vector<ControlPointAddress>{ControlPointAddress(-114, -94, 0)});
}

TEST(FilterAddressSetTest, SetSourcesForgetsTheKeptCount) {
  FilterAddressSet set(Levels(3), AddressFilterRef());
  EXPECT_EQ(set.GetSize(), 3u);
  // Channels 1 and 4 of the new five pass, which makes 2. The old count of 3 would still be
  // reported if replacing the sources did not discard it.
  set.SetSources(Levels(5), Accept({1, 4}));
  EXPECT_EQ(set.GetSize(), 2u);
  set.Clear();
  EXPECT_EQ(set.GetSize(), 0u);
  EXPECT_FALSE(set.GetSource());
}

TEST(FilterAddressSetTest, ClonesContinueIndependentlyFromOnePosition) {
  const FilterAddressSet set(Levels(6), Accept({1, 2, 4, 5}));
  AddressIteratorRef iterator;
  ASSERT_EQ(set.GetIterator(iterator), 0);
  // One step is taken before cloning, so the clones must copy a position in the middle and go on
  // with 2, 4, 5 instead of starting over at 1.
  ASSERT_NE(iterator->GetNextAddress(), nullptr);  // channel 1
  AddressIteratorRef a = iterator->Clone();
  AddressIteratorRef b = iterator->Clone();
  ASSERT_TRUE(a && b);
  std::vector<int16_t> fromA, fromB;
  // The first clone is drained completely before the second one starts; if they shared a position,
  // the second would yield nothing.
  for (const ControlPointAddress* p = a->GetNextAddress(); p; p = a->GetNextAddress()) fromA.push_back((*p)[2]);
  for (const ControlPointAddress* p = b->GetNextAddress(); p; p = b->GetNextAddress()) fromB.push_back((*p)[2]);
  EXPECT_EQ(fromA, (std::vector<int16_t>{2, 4, 5}));
  EXPECT_EQ(fromB, fromA);
}

TEST(FilterAddressSetTest, OverASourceTooLargeToIteratePresentsNothing) {
  // Every channel of 2048 × 1024 sub-indices: beyond the iteration limit.
  const ControlPointAddressSetRef huge(NewObject<BlockAddressSet>(ControlPointAddress(-114, -94, 0, 0),
                                                                    ControlPointAddress(-114, -94, 2047, 1023)));
  testkit::LogCapture log;
  const FilterAddressSet filtered(huge, Accept({0}));
  // Addresses of channel 0 exist in this block and the filter would accept them, so the zero comes
  // from the source refusing to be iterated. The log entry is what tells this apart from a set
  // that is truly empty.
  EXPECT_EQ(filtered.GetSize(), 0u);
  EXPECT_FALSE(log.lines.empty());
  const FilterAddressSet unfiltered(huge, AddressFilterRef());
  AddressIteratorRef iterator;
  // Without a filter the refusal reaches the caller as an error code, so the result of GetIterator
  // has to be checked before the iterator is used.
  EXPECT_EQ(unfiltered.GetIterator(iterator), -1);
}

TEST(FilterAddressSetTest, FlattensWhatItPresentsAndRestoresAsAFilterSetOverAList) {
  // Of channels 0-4 the filter passes 1 and 3: the address-list form of those two.
  const FilterAddressSet set(Levels(5), Accept({1, 3}));
  // A little-endian count of 2 is followed by two four-byte addresses, 12 bytes in all. Neither
  // the filter nor the rejected addresses leave a trace in this form.
  const Bytes expected = {2, 0, 0, 0, 0x13, 0x0e, 0x22, 0x81, 0x13, 0x0e, 0x22, 0x83};
  EXPECT_EQ(set.FlattenedSize(), expected.size());
  EXPECT_EQ(Flattened(set), expected);

  // Starts with another source and another filter, so that anything left over from before would
  // show up in the checks below.
  FilterAddressSet restored(Levels(9), Accept({0}));
  ASSERT_EQ(restored.Unflatten(expected.data(), uint32_t(expected.size())), 0);
  // The bytes hold addresses that were already filtered. Had the old filter for channel 0 stayed
  // in place, it would hide both restored channels, 1 and 3.
  EXPECT_FALSE(restored.GetFilter());
  ASSERT_TRUE(restored.GetSource());
  EXPECT_EQ(restored.GetSource()->TypeCode(), MakeTypeCode("csi1"));
  EXPECT_EQ(restored.GetSize(), 2u);
  EXPECT_EQ(Addresses(restored), (std::vector<ControlPointAddress>{ControlPointAddress(-114, -94, 1),
                                                                  ControlPointAddress(-114, -94, 3)}));
}

TEST(FilterAddressSetTest, RefusedBytesLeaveTheSetAsItWas) {
  FilterAddressSet set(Levels(3), Accept({2}));
  // The count announces nine addresses, but only two bytes follow it.
  const Bytes countPastEnd = {9, 0, 0, 0, 0x13, 0x0e};
  EXPECT_EQ(set.Unflatten(countPastEnd.data(), uint32_t(countPastEnd.size())), -1);
  EXPECT_TRUE(set.GetFilter());
  // Seeing just channel 2 proves that the old source and the old filter both survived the refused
  // bytes.
  EXPECT_EQ(Addresses(set), std::vector<ControlPointAddress>{ControlPointAddress(-114, -94, 2)});
}

TEST(FilterAddressSetTest, ArchiveRestoresThroughTheFactoryWithoutRegistering) {
  const FilterAddressSet set(Levels(4), Accept({0, 3}));
  Message archive;
  ASSERT_EQ(set.SaveToMessage(archive), 0);
  EXPECT_EQ(archive.what, MakeTypeCode("csi7"));
  // The test registers nothing itself: the factory has to recognise the archive by its what code
  // alone.
  const ControlPointAddressSetRef restored = GetControlPointAddressSetFactory().GetControlPointAddressSet(archive);
  ASSERT_TRUE(restored);
  EXPECT_STREQ(restored->GetTypeName(), "FilterAddressSet");
  // The comparison is on the addresses presented, since the restored set need not have the same
  // source and filter inside.
  EXPECT_EQ(Addresses(*restored), Addresses(set));
}

}  // namespace
}  // namespace msgkit
