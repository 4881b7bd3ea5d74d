// MultiValueSetTest.cpp — sub-sets taken by their size, records of the byte form, and refused records.
#include "controlpoints/MultiValueSet.h"

#include "ValueTestSupport.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using testkit::A;
using testkit::Bytes;
using testkit::Cat;
using testkit::FillList;
using testkit::Flattened;
using testkit::Int;
using testkit::LogCapture;
using testkit::Values;

template <class T, class... Args>
Ref<T> MakeValueSet(Args&&... args) {
  Ref<T> set(NewObject<T>(std::forward<Args>(args)...));
  EXPECT_TRUE(set);
  return set;
}

std::vector<int32_t> Ints(const IControlPointValueSet& set, uint32_t limit = 100) {
  std::vector<int32_t> out;
  for (const ControlPointValue& v : Values(set, limit)) out.push_back(v.GetInt32());
  return out;
}

// A list's own iterator never ends; inside a multi set it gives exactly its size.
TEST(MultiValueSetTest, TakesExactlyEachSubsetsSize) {
  Ref<ListValueSet> four = MakeValueSet<ListValueSet>(Int(7));
  four->SetVirtualCount(4);
  Ref<ListValueSet> two = MakeValueSet<ListValueSet>(Int(1), Int(2));
  Ref<SingleValueSet> three = MakeValueSet<SingleValueSet>(Int(5), 3);
  MultiValueSet multi;
  ASSERT_EQ(multi.GetSubsets().AppendItem(four), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(two), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(three), 0);
  EXPECT_EQ(Ints(multi), (std::vector<int32_t>{7, 7, 7, 7, 1, 2, 5, 5, 5}));
  uint32_t size = 0;
  ASSERT_EQ(multi.GetSize(size), 0);
  EXPECT_EQ(size, 9u);
}

TEST(MultiValueSetTest, EndsAtAnEmptyReference) {
  MultiValueSet multi;
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeValueSet<ListValueSet>(Int(1))), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(ControlPointValueSetRef()), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeValueSet<ListValueSet>(Int(2))), 0);
  EXPECT_EQ(Ints(multi), (std::vector<int32_t>{1}));
  uint32_t size = 0;
  ASSERT_EQ(multi.GetSize(size), 0);
  EXPECT_EQ(size, 2u);
}

TEST(MultiValueSetTest, ClonedIteratorsGoOnFromTheSamePlace) {
  MultiValueSet multi;
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeValueSet<ListValueSet>(Int(1), Int(2))), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeValueSet<ListValueSet>(Int(3))), 0);
  ValueIteratorRef it;
  ASSERT_EQ(multi.GetIterator(it), 0);
  EXPECT_EQ(it->GetNextValue()->GetInt32(), 1);
  ValueIteratorRef copy = it->Clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetNextValue()->GetInt32(), 2);
  EXPECT_EQ(copy->GetNextValue()->GetInt32(), 3);
  EXPECT_EQ(copy->GetNextValue(), nullptr);
  EXPECT_EQ(it->GetNextValue()->GetInt32(), 2);
}

// "cvi4" little-endian is 34 69 76 63, "cvi1" 31 69 76 63.
TEST(MultiValueSetTest, FlattensOneRecordPerSubsetWithTablesAsLists) {
  Ref<SingleValueSet> single = MakeValueSet<SingleValueSet>(Int(5), 2);
  Ref<TableValueSet<>> table = MakeValueSet<TableValueSet<>>();
  ASSERT_EQ(table->GetTable().PutValue(A(1), Int(7)), 0);
  MultiValueSet multi;
  ASSERT_EQ(multi.GetSubsets().AppendItem(single), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(ControlPointValueSetRef()), 0);  // left out of the bytes
  ASSERT_EQ(multi.GetSubsets().AppendItem(table), 0);
  const Bytes expected = {9,    0, 0, 0, 0x34, 0x69, 0x76, 0x63, 2,    0,    0,    0,    0x03, 5,    0,    0, 0,
                          17,   0, 0, 0, 0x31, 0x69, 0x76, 0x63, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                          1,    0, 0, 0, 0x03, 7,    0,    0,    0};
  EXPECT_EQ(multi.FlattenedSize(), expected.size());
  EXPECT_EQ(Flattened(multi), expected);

  MultiValueSet read;
  ASSERT_EQ(read.Unflatten(expected.data(), uint32_t(expected.size())), 0);
  ASSERT_EQ(read.GetSubsets().GetNumItems(), 2u);
  EXPECT_STREQ(read.GetSubsets()[0]->GetTypeName(), "SingleValueSet");
  EXPECT_STREQ(read.GetSubsets()[1]->GetTypeName(), "ListValueSet");
  EXPECT_EQ(Ints(read), (std::vector<int32_t>{5, 5, 7}));
}

TEST(MultiValueSetTest, AnEmptyMultiSetIsNoBytes) {
  MultiValueSet multi;
  EXPECT_EQ(multi.FlattenedSize(), 0u);
  MultiValueSet read;
  ASSERT_EQ(read.GetSubsets().AppendItem(MakeValueSet<ListValueSet>(Int(1))), 0);
  EXPECT_EQ(read.Unflatten(nullptr, 0), 0);
  EXPECT_EQ(read.GetSubsets().GetNumItems(), 0u);
}

struct BadRecordRow {
  const char* name;
  Bytes bytes;
};

TEST(MultiValueSetTest, RefusesBadRecords) {
  const BadRecordRow rows[] = {
      {"five bytes", {0, 0, 0, 0, 0x31}},
      {"size past the end", {9, 0, 0, 0, 0x31, 0x69, 0x76, 0x63, 0, 0, 0, 0}},
      {"a table record", {0, 0, 0, 0, 0x32, 0x69, 0x76, 0x63}},
      {"an address-set code", {0, 0, 0, 0, 0x31, 0x69, 0x73, 0x63}},
      {"a bad sub-set", {5, 0, 0, 0, 0x34, 0x69, 0x76, 0x63, 1, 0, 0, 0, 0x0a}},
      {"good record, then a cut head", {0, 0, 0, 0, 0x31, 0x69, 0x76, 0x63, 0, 0}},
  };
  for (const BadRecordRow& row : rows) {
    SCOPED_TRACE(row.name);
    LogCapture log;  // unknown codes are logged by the factory
    MultiValueSet read;
    EXPECT_EQ(read.Unflatten(row.bytes.data(), uint32_t(row.bytes.size())), -1);
  }
}

Bytes NestedValueSetBytes(uint32_t levels) {
  Bytes inner;  // the innermost multi set: no records
  for (uint32_t k = 0; k < levels; ++k) {
    const uint32_t size = uint32_t(inner.size());
    inner = Cat({{uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), 0, 0x33, 0x69, 0x76, 0x63}, inner});
  }
  return inner;
}

// Each level costs eight bytes: without a limit a small body would recurse until the
// stack runs out.
TEST(MultiValueSetTest, RefusesNestingPastTheLimit) {
  MultiValueSet read;
  const Bytes fits = NestedValueSetBytes(MultiValueSet::kMaxNestingDepth - 1);
  EXPECT_EQ(read.Unflatten(fits.data(), uint32_t(fits.size())), 0);
  const Bytes deep = NestedValueSetBytes(MultiValueSet::kMaxNestingDepth);
  EXPECT_EQ(read.Unflatten(deep.data(), uint32_t(deep.size())), -1);
  const Bytes huge = NestedValueSetBytes(5000);
  EXPECT_EQ(read.Unflatten(huge.data(), uint32_t(huge.size())), -1);
}

class UnsizedValueSet : public ListValueSet {
 public:
  [[nodiscard]] int32_t GetSize(uint32_t&) const override { return -1; }
};

TEST(MultiValueSetTest, CannotTellItsSizeWhenASubsetCannot) {
  MultiValueSet multi;
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeValueSet<ListValueSet>(Int(1))), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeValueSet<UnsizedValueSet>()), 0);
  uint32_t size = 0;
  EXPECT_EQ(multi.GetSize(size), -1);
}

TEST(MultiValueSetTest, PassesWordsOnAndPrintsItsSubsets) {
  Ref<ListValueSet> list = MakeValueSet<ListValueSet>(Int(1));
  Ref<SingleValueSet> single = MakeValueSet<SingleValueSet>(Int(2), 1);
  MultiValueSet multi;
  ASSERT_EQ(multi.GetSubsets().AppendItem(list), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(single), 0);
  multi.SetAllAuxiliaryWords(6);
  EXPECT_EQ(list->GetValues()[0].GetAuxiliaryWord(), 6);
  EXPECT_EQ(single->GetValue().GetAuxiliaryWord(), 6);

  ::testing::internal::CaptureStdout();
  multi.PrintToStream();
  const std::string out = ::testing::internal::GetCapturedStdout();
  char head[96];
  std::snprintf(head, sizeof(head), "MultiValueSet %p:  contains 2 subsets.  Subsets are:\nSubset 0: ",
                static_cast<const void*>(&multi));
  EXPECT_EQ(out.rfind(head, 0), 0u) << out;
  std::snprintf(head, sizeof(head), "End MultiValueSet %p\n", static_cast<const void*>(&multi));
  EXPECT_NE(out.find(head), std::string::npos);
  EXPECT_NE(out.find("Subset 1: SingleValueSet"), std::string::npos);

  multi.Clear();
  EXPECT_EQ(multi.GetSubsets().GetNumItems(), 0u);
}

}  // namespace
}  // namespace msgkit
