// SingleAddressSetTest.cpp — the one-address sets, owning and by reference.
#include "controlpoints/SingleAddressSet.h"

#include "ControlPointTestSupport.h"
#include "controlpoints/AddressSetFactory.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

using testkit::A;
using testkit::Addresses;
using testkit::Bytes;
using testkit::Flattened;
using Addrs = std::vector<ControlPointAddress>;

TEST(SingleAddressSetTest, YieldsItsAddressOnce) {
  const SingleAddressSet set(A(-114, -94, 5));
  EXPECT_EQ(set.GetSize(), 1u);
  EXPECT_EQ(Addresses(set), (Addrs{A(-114, -94, 5)}));
  ControlPointAddress owned(7);
  // The reference form keeps the pointer, so `owned` has to outlive it. The assignment that
  // follows is visible through the set for the same reason.
  const SingleReferenceAddressSet reference(&owned);
  owned = A(8);  // read when iterated, not copied
  EXPECT_EQ(Addresses(reference), (Addrs{A(8)}));
  AddressIteratorRef iterator;
  ASSERT_EQ(set.GetIterator(iterator), 0);
  // Cloned before the first step, so the clone starts at the address and has its own position: it
  // still yields the address after the original has reached its end.
  AddressIteratorRef clone = iterator->Clone();
  EXPECT_NE(iterator->GetNextAddress(), nullptr);
  EXPECT_EQ(iterator->GetNextAddress(), nullptr);
  EXPECT_NE(clone->GetNextAddress(), nullptr);
}

TEST(SingleAddressSetTest, FlattensAsAOneAddressList) {
  // Both forms are held to the same bytes, so the flattened data does not tell a reader which of
  // the two wrote it.
  const Bytes expected = {1, 0, 0, 0, 0x13, 0x0e, 0x22, 0x85};
  EXPECT_EQ(Flattened(SingleAddressSet(A(-114, -94, 5))), expected);
  const ControlPointAddress owned(-114, -94, 5);
  const SingleReferenceAddressSet reference(&owned);
  EXPECT_EQ(reference.TypeCode(), MakeTypeCode("csi6"));
  EXPECT_EQ(Flattened(reference), expected);
}

// Whatever Unflatten meets, the old address is gone afterwards. A longer list leaves its first
// entry, an empty one succeeds and leaves the default address, and a corrupt one returns -1 and
// leaves the default address as well. Setting A(9) again before a step makes the reset visible.
TEST(SingleAddressSetTest, KeepsTheFirstDecodedAddress) {
  SingleAddressSet set(A(9));
  const Bytes three = {3, 0, 0, 0, 0x11, 0x85, 0x11, 0x86, 0x11, 0x87};
  ASSERT_EQ(set.Unflatten(three.data(), uint32_t(three.size())), 0);
  EXPECT_EQ(set.GetAddress(), A(5));
  const Bytes none = {0, 0, 0, 0};
  ASSERT_EQ(set.Unflatten(none.data(), uint32_t(none.size())), 0);
  EXPECT_EQ(set.GetAddress(), A());
  set.SetAddress(A(9));
  const Bytes corrupt = {1, 0, 0, 0, 0x31};
  EXPECT_EQ(set.Unflatten(corrupt.data(), uint32_t(corrupt.size())), -1);
  EXPECT_EQ(set.GetAddress(), A());
  set.SetAddress(A(9));
  set.Clear();
  EXPECT_EQ(set.GetAddress(), A());
}

// The reference form does not write to the address it points at: Unflatten returns -1 and Clear
// leaves `owned` unchanged.
TEST(SingleAddressSetTest, ReferenceFormRefusesUnflattenAndArrivesAsOwning) {
  ControlPointAddress owned(-114, -94, 5);
  SingleReferenceAddressSet reference(&owned);
  const Bytes one = {1, 0, 0, 0, 0x11, 0x85};
  EXPECT_EQ(reference.Unflatten(one.data(), uint32_t(one.size())), -1);
  reference.Clear();
  EXPECT_EQ(owned, A(-114, -94, 5));

  Message archive;
  ASSERT_EQ(reference.SaveToMessage(archive), 0);
  // The archive was saved by the reference form, yet the factory builds an owning SingleAddressSet
  // from it, so the restored set does not depend on `owned`.
  const ControlPointAddressSetRef restored = GetControlPointAddressSetFactory().GetControlPointAddressSet(archive);
  ASSERT_TRUE(restored);
  // `restored` keeps the set alive while `single` points into it. The cast gives null for any
  // other type, which the next assertion catches before the pointer is used.
  const auto* single = dynamic_cast<const SingleAddressSet*>(restored.GetItem());
  ASSERT_NE(single, nullptr);
  EXPECT_STREQ(single->GetTypeName(), "SingleAddressSet");
  EXPECT_EQ(single->GetAddress(), owned);
}

}  // namespace
}  // namespace msgkit
