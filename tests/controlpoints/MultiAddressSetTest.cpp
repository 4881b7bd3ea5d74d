// MultiAddressSetTest.cpp — the union of sub-sets: size, iteration, records and nesting limits.
#include "controlpoints/MultiAddressSet.h"

#include "ControlPointTestSupport.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "msgkit/util/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace msgkit {
namespace {

using testkit::A;
using testkit::Addresses;
using testkit::Bytes;
using testkit::Flattened;
using testkit::LogCapture;
using Addrs = std::vector<ControlPointAddress>;

template <class T, class... Args>
ControlPointAddressSetRef MakeAddressSet(Args&&... args) {
  return ControlPointAddressSetRef(NewObject<T>(std::forward<Args>(args)...));
}

ControlPointAddressSetRef ThreeIndices() {
  Ref<IndexedBlockAddressSet> set(NewObject<IndexedBlockAddressSet>());
  EXPECT_EQ(set->SetFromString("0-2", false), 0);
  return set;
}

// The list of [1] [2] and the indexed block {0-2}, as records.
const Bytes kTwoRecords = {
    8, 0, 0, 0, 0x31, 0x69, 0x73, 0x63,  // 8 bytes of "csi1"
    2, 0, 0, 0, 0x11, 0x81, 0x11, 0x82,  //
    12, 0, 0, 0, 0x35, 0x69, 0x73, 0x63,  // 12 bytes of "csi5"
    1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 2, 0,   //
};

TEST(MultiAddressSetTest, YieldsEachSubsetInTurn) {
  MultiAddressSet multi;
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeAddressSet<ListAddressSet>(A(1), A(2))), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(ThreeIndices()), 0);
  EXPECT_EQ(multi.GetSize(), 5u);
  EXPECT_EQ(Addresses(multi), (Addrs{A(1), A(2), A(0), A(1), A(2)}));
  EXPECT_EQ(Flattened(multi), kTwoRecords);
}

TEST(MultiAddressSetTest, ClonesAnIteratorInsideASubset) {
  MultiAddressSet multi;
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeAddressSet<ListAddressSet>(A(1), A(2))), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeAddressSet<ListAddressSet>(A(3))), 0);
  AddressIteratorRef iterator;
  ASSERT_EQ(multi.GetIterator(iterator), 0);
  EXPECT_EQ(*iterator->GetNextAddress(), A(1));
  AddressIteratorRef clone = iterator->Clone();
  ASSERT_TRUE(clone);
  EXPECT_EQ(*clone->GetNextAddress(), A(2));
  EXPECT_EQ(*clone->GetNextAddress(), A(3));
  EXPECT_EQ(clone->GetNextAddress(), nullptr);
  EXPECT_EQ(*iterator->GetNextAddress(), A(2));
}

TEST(MultiAddressSetTest, StopsAtAnEmptyReference) {
  MultiAddressSet multi;
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeAddressSet<ListAddressSet>(A(1))), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(ControlPointAddressSetRef()), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeAddressSet<ListAddressSet>(A(3))), 0);
  EXPECT_EQ(multi.GetSize(), 2u);  // the empty entry counts 0
  EXPECT_EQ(Addresses(multi), (Addrs{A(1)}));
  // Left out of the byte form.
  EXPECT_EQ(Flattened(multi).size(), 2 * (8 + 4 + 2u));
}

TEST(MultiAddressSetTest, SkipsASubsetTooLargeToIterate) {
  MultiAddressSet multi;
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeAddressSet<BlockAddressSet>(A(0, 0), A(2047, 2047))), 0);
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeAddressSet<ListAddressSet>(A(3))), 0);
  LogCapture log;
  // The whole is too large as well: refused before any sub-set is opened.
  AddressIteratorRef iterator;
  EXPECT_EQ(multi.GetIterator(iterator), -1);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].rfind("MultiAddressSet::GetIterator:", 0), 0u);
  // Made directly, the iterator skips the large sub-set (logging its refusal).
  iterator = multi.CreateIteratorImplementation();
  ASSERT_TRUE(iterator);
  EXPECT_EQ(*iterator->GetNextAddress(), A(3));
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST(MultiAddressSetTest, CountsSubsetSizesWithoutWrapping) {
  MultiAddressSet multi;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(multi.GetSubsets().AppendItem(MakeAddressSet<BlockAddressSet>(A(-32768, 0), A(32767, 32767))), 0);
  }
  EXPECT_EQ(multi.GetSize(), 0u);  // 3 × 2^31 does not fit in 32 bits
  EXPECT_EQ(multi.GetSize64(), 3ull << 31);
}

TEST(MultiAddressSetTest, ReadsRecordsBack) {
  MultiAddressSet multi;
  ASSERT_EQ(multi.Unflatten(kTwoRecords.data(), uint32_t(kTwoRecords.size())), 0);
  ASSERT_EQ(multi.GetSubsets().GetNumItems(), 2u);
  EXPECT_STREQ(multi.GetSubsets()[0]->GetTypeName(), "ListAddressSet");
  EXPECT_STREQ(multi.GetSubsets()[1]->GetTypeName(), "IndexedBlockAddressSet");
  EXPECT_EQ(Addresses(multi), (Addrs{A(1), A(2), A(0), A(1), A(2)}));
  ASSERT_EQ(multi.Unflatten(nullptr, 0), 0);
  EXPECT_EQ(multi.GetSubsets().GetNumItems(), 0u);
  EXPECT_EQ(Flattened(multi).size(), 0u);
}

struct BadMultiAddressRow {
  const char* name;
  Bytes bytes;
};

TEST(MultiAddressSetTest, RefusesMalformedRecords) {
  const BadMultiAddressRow rows[] = {
      {"five bytes", {0, 0, 0, 0, 0x31}},
      {"size past the end", {9, 0, 0, 0, 0x31, 0x69, 0x73, 0x63, 0, 0, 0, 0}},
      {"not an address-set code", {0, 0, 0, 0, 0x31, 0x69, 0x76, 0x63}},
      {"bad sub-set bytes", {5, 0, 0, 0, 0x31, 0x69, 0x73, 0x63, 1, 0, 0, 0, 0x31}},
      {"trailing head cut short", {0, 0, 0, 0, 0x31, 0x69, 0x73, 0x63, 0}},
  };
  for (const BadMultiAddressRow& row : rows) {
    SCOPED_TRACE(row.name);
    MultiAddressSet multi;
    EXPECT_EQ(multi.Unflatten(row.bytes.data(), uint32_t(row.bytes.size())), -1);
  }
}

// `levels` multi sets, each holding the next; the innermost is empty.
Bytes NestedMultiAddressBytes(uint32_t levels) {
  Bytes bytes;
  for (uint32_t k = 1; k < levels; ++k) {
    Bytes outer(8);
    WriteLittle32(outer.data(), uint32_t(bytes.size()));
    WriteLittle32(outer.data() + 4, MakeTypeCode("csi4"));
    outer.insert(outer.end(), bytes.begin(), bytes.end());
    bytes.swap(outer);
  }
  return bytes;
}

TEST(MultiAddressSetTest, LimitsNestingOfMultiSets) {
  MultiAddressSet multi;
  const Bytes deepest = NestedMultiAddressBytes(MultiAddressSet::kMaxNestingDepth);
  EXPECT_EQ(multi.Unflatten(deepest.data(), uint32_t(deepest.size())), 0);
  const Bytes tooDeep = NestedMultiAddressBytes(MultiAddressSet::kMaxNestingDepth + 1);
  EXPECT_EQ(multi.Unflatten(tooDeep.data(), uint32_t(tooDeep.size())), -1);
  // A refusal leaves the depth count balanced: the next read starts from the top.
  EXPECT_EQ(multi.Unflatten(deepest.data(), uint32_t(deepest.size())), 0);
}

TEST(MultiAddressSetTest, PrintsItsSubsets) {
  MultiAddressSet multi;
  ASSERT_EQ(multi.GetSubsets().AppendItem(MakeAddressSet<ListAddressSet>()), 0);
  ::testing::internal::CaptureStdout();
  multi.PrintToStream();
  const std::string out = ::testing::internal::GetCapturedStdout();
  char head[96], tail[64];
  std::snprintf(head, sizeof(head), "MultiAddressSet %p:  contains 1 subsets.  Subsets are:\nSubset 0: ListAddressSet ",
                static_cast<const void*>(&multi));
  std::snprintf(tail, sizeof(tail), "End MultiAddressSet %p\n", static_cast<const void*>(&multi));
  EXPECT_EQ(out.rfind(head, 0), 0u);
  EXPECT_EQ(out.substr(out.size() - strlen(tail)), tail);
}

}  // namespace
}  // namespace msgkit
