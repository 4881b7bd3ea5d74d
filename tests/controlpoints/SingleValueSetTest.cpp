// SingleValueSetTest.cpp — one value and a count: byte form, reference form and pairing with one address.
#include "controlpoints/SingleValueSet.h"

#include "ValueTestSupport.h"
#include "controlpoints/SingleAddressSet.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using testkit::A;
using testkit::Bytes;
using testkit::Flattened;
using testkit::Int;

// The value is written once however large the count is: a count of 3 gives 13 bytes here, four for
// the count and nine for the one value.
TEST(SingleValueSetTest, FlattensCountThenValue) {
  const SingleValueSet set(Int(5, 2), 3);
  const Bytes expected = {3, 0, 0, 0, 0x43, 2, 0, 0, 0, 5, 0, 0, 0};
  EXPECT_EQ(set.FlattenedSize(), expected.size());
  EXPECT_EQ(Flattened(set), expected);
  uint32_t size = 0;
  ASSERT_EQ(set.GetSize(size), 0);
  EXPECT_EQ(size, 3u);
}

TEST(SingleValueSetTest, AReferenceSetArrivesAsAnOwningSet) {
  const ControlPointValue kept("level");
  // Holds a pointer to `kept`, which must outlive it. Its flattened bytes carry the value itself,
  // so an owning set can read them back with the count of 3.
  const SingleReferenceValueSet reference(&kept, 3);
  const Bytes bytes = Flattened(reference);
  EXPECT_EQ(bytes, (Bytes{3, 0, 0, 0, 0x04, 'l', 'e', 'v', 'e', 'l', 0}));
  SingleValueSet owning;
  ASSERT_EQ(owning.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  EXPECT_EQ(owning.GetValue(), kept);
  EXPECT_EQ(owning.GetCount(), 3u);

  // Given the very bytes the owning set accepted, the reference form still returns -1, since it
  // has no value of its own to fill.
  SingleReferenceValueSet refuses(&kept, 1);
  EXPECT_EQ(refuses.Unflatten(bytes.data(), uint32_t(bytes.size())), -1);
  EXPECT_STREQ(refuses.GetTypeName(), "SingleReferenceValueSet");
  EXPECT_EQ(refuses.TypeCode(), MakeTypeCode("cvi4"));
}

// Too few bytes for a count is not an error: the result is 0, the value becomes unset and the
// earlier count of 7 stays. Once the count is complete, a value that can't be decoded does fail
// with -1.
TEST(SingleValueSetTest, ReadsFewerThanFourBytesAsAnUnsetValue) {
  SingleValueSet set(Int(5), 7);
  const Bytes three = {1, 2, 3};
  EXPECT_EQ(set.Unflatten(three.data(), 3), 0);
  EXPECT_EQ(set.GetValue().GetType(), kValueTypeUnset);
  EXPECT_EQ(set.GetCount(), 7u);

  const Bytes badValue = {1, 0, 0, 0, 0x0a};
  EXPECT_EQ(set.Unflatten(badValue.data(), uint32_t(badValue.size())), -1);
}

TEST(SingleValueSetTest, PairsOneValueWithOneAddress) {
  const SingleAddressSet address(A(-100, 3));
  const SingleValueSet value(Int(4));
  AddressIteratorRef a;
  ValueIteratorRef v;
  ASSERT_EQ(address.GetIterator(a), 0);
  ASSERT_EQ(value.GetIterator(v), 0);
  uint32_t pairs = 0;
  // The address iterator has to drive the loop. The value iterator yields its value again and
  // again, so a loop waiting for it to return null would not end.
  for (const ControlPointAddress* p = a->GetNextAddress(); p != nullptr; p = a->GetNextAddress()) {
    ASSERT_NE(v->GetNextValue(), nullptr);
    ++pairs;
  }
  EXPECT_EQ(pairs, 1u);
  EXPECT_EQ(v->GetNextValue()->GetInt32(), 4);  // the value iterator itself never ends
  // The clone of an iterator that has already been read goes on yielding the same value.
  ValueIteratorRef copy = v->Clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetNextValue()->GetInt32(), 4);
}

// Clear goes back to a count of one, not zero, and drops the message the value held. The word is
// stamped and read before that, while the value is still set.
TEST(SingleValueSetTest, ClearsToCountOneAndUnsetAndStampsTheWord) {
  SingleValueSet set(ControlPointValue(ObtainMessageFromPool()), 9);
  set.SetAllAuxiliaryWords(3);
  EXPECT_EQ(set.GetValue().GetAuxiliaryWord(), 3);
  set.Clear();
  EXPECT_EQ(set.GetCount(), 1u);
  EXPECT_EQ(set.GetValue().GetType(), kValueTypeUnset);
}

}  // namespace
}  // namespace msgkit
