// TableAddressSetTest.cpp — the keys of an address table as an address set.
#include "controlpoints/TableAddressSet.h"

#include "ControlPointTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

using testkit::A;
using testkit::Addresses;
using testkit::Bytes;
using testkit::Flattened;
using Addrs = std::vector<ControlPointAddress>;

// The order is that of insertion, not of the addresses: A(300) went in first and comes out first,
// although A(-114, -94, 5) is the smaller. The flattened bytes follow the same order.
TEST(TableAddressSetTest, IteratesKeysInTableOrder) {
  TableAddressSet<int32_t> set;
  ASSERT_EQ(set.GetTable().PutValue(A(300), 1), 0);
  ASSERT_EQ(set.GetTable().PutValue(A(-114, -94, 5), 2), 0);
  EXPECT_EQ(set.GetSize(), 2u);
  EXPECT_STREQ(set.GetTypeName(), "TableAddressSet");
  EXPECT_EQ(set.TypeCode(), MakeTypeCode("csi3"));
  EXPECT_EQ(Addresses(set), (Addrs{A(300), A(-114, -94, 5)}));
  EXPECT_EQ(Flattened(set), (Bytes{2, 0, 0, 0, 0x21, 0xac, 0x01, 0x13, 0x0e, 0x22, 0x85}));
}

// Compares the set's own flattening with the free functions that work through any set's iterator,
// so the two can't drift apart. The rows include an empty set and addresses of different lengths.
TEST(TableAddressSetTest, FlattensAsTheGenericWalkOfItsIterator) {
  const Addrs rows[] = {
      {},
      {A(1, 2)},
      {A(1, 2), A(300, -5, 7), A(1, 2, 3, 4, 5), A(-1)},
  };
  for (const Addrs& addresses : rows) {
    SCOPED_TRACE(addresses.size());
    TableAddressSet<int32_t> set;
    for (const ControlPointAddress& a : addresses) ASSERT_EQ(set.GetTable().PutValue(a, 0), 0);
    // Must have its full size before the next line, because FlattenAddressSet writes straight into
    // the buffer.
    Bytes expected(GetAddressSetFlattenedSize(set));
    EXPECT_EQ(FlattenAddressSet(set, expected.data()), expected.size());
    EXPECT_EQ(set.FlattenedSize(), expected.size());
    EXPECT_EQ(Flattened(set), expected);
  }
}

// Inserting 1 to 4, removing 2 and moving 4 to the front leaves 4, 1, 3, and the bytes have to
// follow that order.
TEST(TableAddressSetTest, FlattensInTheTableOrderAfterMovesAndRemovals) {
  TableAddressSet<int32_t> set;
  for (int16_t i = 1; i <= 4; ++i) ASSERT_EQ(set.GetTable().PutValue(A(i), 0), 0);
  ASSERT_EQ(set.GetTable().RemoveEntry(A(2)), 0);
  ASSERT_EQ(set.GetTable().MoveToFront(A(4)), 0);
  // Three one-byte components: 0x11, then each component plus 128.
  const Bytes expected{3, 0, 0, 0, 0x11, 0x84, 0x11, 0x81, 0x11, 0x83};
  EXPECT_EQ(set.FlattenedSize(), expected.size());
  EXPECT_EQ(Flattened(set), expected);
}

TEST(TableAddressSetTest, IteratorSurvivesRemovals) {
  TableAddressSet<bool> set;
  for (int16_t i = 0; i < 4; ++i) ASSERT_EQ(set.GetTable().PutValue(A(i), true), 0);
  AddressIteratorRef iterator;
  ASSERT_EQ(set.GetIterator(iterator), 0);
  EXPECT_EQ(*iterator->GetNextAddress(), A(0));
  // Cloned after the first address was read, so the clone continues from the same place. Both
  // iterators then skip the removed A(1) and go on with A(2).
  AddressIteratorRef clone = iterator->Clone();
  ASSERT_EQ(set.GetTable().RemoveEntry(A(1)), 0);
  EXPECT_EQ(*iterator->GetNextAddress(), A(2));
  EXPECT_EQ(*clone->GetNextAddress(), A(2));
  EXPECT_EQ(*iterator->GetNextAddress(), A(3));
  EXPECT_EQ(iterator->GetNextAddress(), nullptr);
}

TEST(TableAddressSetTest, UnflattensEachAddressOnceWithTheDefaultValue) {
  TableAddressSet<int32_t> set;
  // Set before decoding, since the byte form holds addresses only and each restored key takes this
  // value.
  set.SetDefaultValue(7);
  ASSERT_EQ(set.GetTable().PutValue(A(99), 1), 0);
  // The list 5, 6, 5 collapses to 5, 6, with the repeated address keeping its first place. The
  // earlier entry A(99) is gone, because Unflatten replaces the contents and does not add to them.
  const Bytes twice = {3, 0, 0, 0, 0x11, 0x85, 0x11, 0x86, 0x11, 0x85};
  ASSERT_EQ(set.Unflatten(twice.data(), uint32_t(twice.size())), 0);
  EXPECT_EQ(Addresses(set), (Addrs{A(5), A(6)}));
  EXPECT_EQ(*set.GetTable().GetValuePointer(A(5)), 7);
  const Bytes bad = {1, 0, 0, 0, 0x31};
  EXPECT_EQ(set.Unflatten(bad.data(), uint32_t(bad.size())), -1);
  EXPECT_EQ(set.GetSize(), 0u);  // emptied before decoding
}

TEST(TableAddressSetTest, ViewsAnOutsideTableWithoutOwningIt) {
  Hashtable<ControlPointAddress, bool> outside;
  ASSERT_EQ(outside.PutValue(A(4), true), 0);
  // The view keeps a pointer, so `outside` must outlive it.
  TableAddressSet<bool> view(&outside);
  EXPECT_TRUE(view.IsViewingOtherTable());
  EXPECT_EQ(Addresses(view), (Addrs{A(4)}));
  // Clear and Unflatten differ on a viewed table. Clear leaves its entries alone, while Unflatten
  // empties it and fills it anew, so A(4) survives the first and is replaced by A(6) in the
  // second.
  view.Clear();
  EXPECT_EQ(outside.GetNumItems(), 1u);  // the viewed table is left alone
  const Bytes one = {1, 0, 0, 0, 0x11, 0x86};
  ASSERT_EQ(view.Unflatten(one.data(), uint32_t(one.size())), 0);
  EXPECT_TRUE(outside.ContainsKey(A(6)));  // restoring fills the table in use
  EXPECT_FALSE(outside.ContainsKey(A(4)));
}

}  // namespace
}  // namespace msgkit
