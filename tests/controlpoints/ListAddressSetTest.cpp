// ListAddressSetTest.cpp — the list set: construction, iteration and its byte form.
#include "controlpoints/ListAddressSet.h"

#include "ControlPointTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

using testkit::A;
using testkit::Addresses;
using testkit::Bytes;
using testkit::Flattened;
using testkit::Items;
using Addrs = std::vector<ControlPointAddress>;

TEST(ListAddressSetTest, HoldsAddressesInTheOwnersOrder) {
  EXPECT_EQ(Addresses(ListAddressSet(A(3))), (Addrs{A(3)}));
  EXPECT_EQ(Addresses(ListAddressSet(A(3), A(1))), (Addrs{A(3), A(1)}));
  ListAddressSet set(16);
  for (int16_t i = 0; i < 5; ++i) ASSERT_EQ(set.GetAddresses().AppendItem(A(i)), 0);
  ASSERT_EQ(set.GetAddresses().RemoveItemAt(1), 0);
  EXPECT_EQ(set.GetSize(), 4u);
  EXPECT_EQ(Addresses(set), (Addrs{A(0), A(2), A(3), A(4)}));
  const ListAddressSet copy(set);
  EXPECT_EQ(Addresses(copy), Addresses(set));
  set.Clear();
  EXPECT_EQ(set.GetSize(), 0u);
}

TEST(ListAddressSetTest, EndsAtOnceWhenEmpty) {
  const ListAddressSet empty;
  AddressIteratorRef iterator;
  ASSERT_EQ(empty.GetIterator(iterator), 0);
  EXPECT_EQ(iterator->GetNextAddress(), nullptr);
}

TEST(ListAddressSetTest, ClonesAnIteratorAtItsPosition) {
  const ListAddressSet set(A(1), A(2));
  AddressIteratorRef iterator;
  ASSERT_EQ(set.GetIterator(iterator), 0);
  EXPECT_EQ(*iterator->GetNextAddress(), A(1));
  AddressIteratorRef clone = iterator->Clone();
  ASSERT_TRUE(clone);
  EXPECT_EQ(*clone->GetNextAddress(), A(2));
  EXPECT_EQ(*iterator->GetNextAddress(), A(2));
  EXPECT_EQ(clone->GetNextAddress(), nullptr);
}

TEST(ListAddressSetTest, ReplacesItsAddressesWhenUnflattened) {
  ListAddressSet set(A(9), A(8));
  const Bytes bytes = {2, 0, 0, 0, 0x13, 0x0e, 0x22, 0x85, 0x21, 0xac, 0x01};
  ASSERT_EQ(set.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  EXPECT_EQ(Items(set.GetAddresses()), (Addrs{A(-114, -94, 5), A(300)}));
  EXPECT_EQ(Flattened(set), bytes);
  const Bytes cut = {2, 0, 0, 0, 0x11, 0x85, 0x31};
  EXPECT_EQ(set.Unflatten(cut.data(), uint32_t(cut.size())), -1);
  EXPECT_EQ(set.GetSize(), 2u);  // what was read: the first address and a blank slot
  EXPECT_EQ(set.GetAddresses()[0], A(5));
  ASSERT_EQ(set.Unflatten(nullptr, 0), 0);
  EXPECT_EQ(set.GetSize(), 0u);
}

}  // namespace
}  // namespace msgkit
