// ListValueSetTest.cpp — repeat start and virtual count in iteration, size and byte form of list value sets.
#include "controlpoints/ListValueSet.h"

#include "ValueTestSupport.h"
#include "controlpoints/ListAddressSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

using testkit::A;
using testkit::Bytes;
using testkit::FillList;
using testkit::Flattened;
using testkit::Int;
using testkit::Items;
using testkit::Values;

struct IterationRow {
  const char* name;
  std::vector<int32_t> stored;
  int32_t repeatStart;
  int32_t virtualCount;
  uint32_t take;  // how many a reader asks for
  std::vector<int32_t> yielded;
  uint32_t size;
};

TEST(ListValueSetTest, RepeatsFromTheRepeatStartUpToTheVirtualCount) {
  const IterationRow rows[] = {
      {"A B C from 1, seven", {1, 2, 3}, 1, 7, 20, {1, 2, 3, 2, 3, 2, 3}, 7},
      {"A B from 0, five", {1, 2}, 0, 5, 20, {1, 2, 1, 2, 1}, 5},
      {"defaults repeat the last value", {1, 2}, -1, -1, 5, {1, 2, 2, 2, 2}, 2},
      {"virtual count 0 yields nothing", {1, 2}, -1, 0, 5, {}, 0},
      {"from the end", {1, 2, 3}, -2, 6, 20, {1, 2, 3, 2, 3, 2}, 6},
      {"start past the end clamps to the last", {1, 2, 3}, 10, 5, 20, {1, 2, 3, 3, 3}, 5},
      {"start before the front clamps to the first", {1, 2, 3}, -10, 5, 20, {1, 2, 3, 1, 2}, 5},
      {"fewer than stored", {1, 2, 3}, -1, 2, 20, {1, 2}, 2},
      {"nothing stored", {}, -1, 4, 20, {}, 4},
  };
  for (const IterationRow& row : rows) {
    SCOPED_TRACE(row.name);
    ListValueSet set;
    for (int32_t v : row.stored) ASSERT_EQ(set.GetValues().AppendItem(Int(v)), 0);
    set.SetRepeatStart(row.repeatStart);
    set.SetVirtualCount(row.virtualCount);
    std::vector<int32_t> yielded;
    for (const ControlPointValue& v : Values(set, row.take)) yielded.push_back(v.GetInt32());
    EXPECT_EQ(yielded, row.yielded);
    uint32_t size = 99;
    ASSERT_EQ(set.GetSize(size), 0);
    EXPECT_EQ(size, row.size);
  }
}

TEST(ListValueSetTest, OneValueServesEveryAddressOfASet) {
  ListAddressSet addresses;
  for (int16_t i = 0; i < 16; ++i) ASSERT_EQ(addresses.GetAddresses().AppendItem(A(-100, i)), 0);
  const ListValueSet values(Int(9));
  AddressIteratorRef a;
  ValueIteratorRef v;
  ASSERT_EQ(addresses.GetIterator(a), 0);
  ASSERT_EQ(values.GetIterator(v), 0);
  uint32_t pairs = 0;
  for (const ControlPointAddress* address = a->GetNextAddress(); address != nullptr; address = a->GetNextAddress()) {
    const ControlPointValue* value = v->GetNextValue();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetInt32(), 9);
    ++pairs;
  }
  EXPECT_EQ(pairs, 16u);
}

TEST(ListValueSetTest, ClonedIteratorsGoOnFromTheSamePlace) {
  ListValueSet set(Int(1), Int(2));
  set.SetRepeatStart(0);
  set.SetVirtualCount(5);
  ValueIteratorRef it;
  ASSERT_EQ(set.GetIterator(it), 0);
  (void)it->GetNextValue();
  (void)it->GetNextValue();
  (void)it->GetNextValue();
  ValueIteratorRef copy = it->Clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetNextValue()->GetInt32(), 2);
  EXPECT_EQ(copy->GetNextValue()->GetInt32(), 1);
  EXPECT_EQ(copy->GetNextValue(), nullptr);
  EXPECT_EQ(it->GetNextValue()->GetInt32(), 2);
}

// The block always carries the stored values, whatever the virtual count says: a
// count below the stored number must not cut the bytes short of the block's count.
TEST(ListValueSetTest, FlattensTheStoredValuesWithBothHeaderWords) {
  ListValueSet set;
  FillList(set, {Int(1), Int(2), Int(3)});
  set.SetRepeatStart(0);
  set.SetVirtualCount(1);
  const Bytes expected = {0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0x03, 1, 0, 0, 0, 0x03, 2, 0, 0, 0, 0x03, 3, 0, 0, 0};
  EXPECT_EQ(set.FlattenedSize(), expected.size());
  EXPECT_EQ(Flattened(set), expected);

  ListValueSet read;
  ASSERT_EQ(read.Unflatten(expected.data(), uint32_t(expected.size())), 0);
  EXPECT_EQ(Items(read.GetValues()), Items(set.GetValues()));
  EXPECT_EQ(read.GetRepeatStart(), 0);
  EXPECT_EQ(read.GetVirtualCount(), 1);

  set.SetVirtualCount(0);
  EXPECT_EQ(Flattened(set).size(), expected.size());
}

TEST(ListValueSetTest, AnEmptyListIsEightFFsAndACountOfZero) {
  const ListValueSet set;
  const Bytes expected = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
  EXPECT_EQ(Flattened(set), expected);
  ListValueSet read(Int(4));
  read.SetRepeatStart(2);
  ASSERT_EQ(read.Unflatten(expected.data(), uint32_t(expected.size())), 0);
  EXPECT_EQ(read.GetValues().GetNumItems(), 0u);
  EXPECT_EQ(read.GetRepeatStart(), -1);
  EXPECT_EQ(read.GetVirtualCount(), -1);
}

TEST(ListValueSetTest, ReadsFewerThanEightBytesAsEmpty) {
  ListValueSet set;
  FillList(set, {Int(1)});
  set.SetRepeatStart(3);
  set.SetVirtualCount(3);
  const Bytes seven = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(set.Unflatten(seven.data(), 7), 0);
  EXPECT_EQ(set.GetValues().GetNumItems(), 0u);
  EXPECT_EQ(set.GetRepeatStart(), -1);
  EXPECT_EQ(set.GetVirtualCount(), -1);
}

TEST(ListValueSetTest, RefusesABadBlockKeepingTheHeaderWords) {
  const Bytes bytes = {5, 0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0, 0x03, 1, 0, 0, 0};
  ListValueSet set;
  EXPECT_EQ(set.Unflatten(bytes.data(), uint32_t(bytes.size())), -1);
  EXPECT_EQ(set.GetRepeatStart(), 5);
  EXPECT_EQ(set.GetVirtualCount(), 6);
}

TEST(ListValueSetTest, ClearsValuesAndHeaderWordsAndStampsWords) {
  ListValueSet set;
  FillList(set, {Int(1), Int(2)});
  set.SetAllAuxiliaryWords(8);
  EXPECT_EQ(set.GetValues()[0].GetAuxiliaryWord(), 8);
  EXPECT_EQ(set.GetValues()[1].GetAuxiliaryWord(), 8);
  set.SetRepeatStart(1);
  set.SetVirtualCount(9);
  set.Clear();
  EXPECT_EQ(set.GetValues().GetNumItems(), 0u);
  EXPECT_EQ(set.GetRepeatStart(), -1);
  EXPECT_EQ(set.GetVirtualCount(), -1);
}

}  // namespace
}  // namespace msgkit
