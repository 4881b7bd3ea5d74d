// ReceivingValuesRecordTest.cpp — collecting a frame answer: block merging, value lists and refusals.
#include "ravozo/ReceivingValuesRecord.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ValueTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace msgkit::testkit {
namespace {

using namespace component;

// Addresses built here differ in their last index alone, so In(3) and In(4) count as neighbours
// that a block can join.
A In(int16_t channel) { return Make({kInput, kLevel, channel}); }

// One AddValues call: a single value that answers the whole block. The covered count passed with
// it is last - first + 1, so {4, 7, 2} says that the value 2 covers four addresses.
struct Arrival {
  int16_t first;  // block In(first)..In(last)
  int16_t last;
  int32_t value;
};
// `covered` may exceed the number of values, because the last value of a list stands for the
// remaining addresses. {1, 2, 3} covering 5 reads as 1, 2, 3, 3, 3.
struct ExpectedList {
  std::vector<int32_t> values;
  int32_t covered;
};
// Blocks and lists are cut independently of each other. A gap in the addresses gives two blocks
// under one list, while a changed value after a repeat gives two lists over one block. What has to
// agree is the total number of addresses and of values, which `perAddress` spells out.
struct RecordCase {
  const char* name;
  std::vector<Arrival> arrivals;
  std::vector<std::pair<int16_t, int16_t>> blocks;  // corners of each address member
  std::vector<ExpectedList> lists;
  std::vector<int32_t> perAddress;  // the value each address ends up with, in order
};

std::vector<Arrival> HundredOf(int32_t value) {
  std::vector<Arrival> out;
  for (int16_t i = 0; i < 100; ++i) out.push_back({i, i, value});
  return out;
}

// In WholeBlocksPerReply the value 1 already covers four addresses, so 2 needs a list of its own.
// The blocks still merge into 0..99 or 0..7 style runs, since 4 follows directly on 3.
const RecordCase kRecordCases[] = {
    {"HundredConsecutiveAddressesOneValue", HundredOf(7), {{0, 99}}, {{{7}, 100}}, std::vector<int32_t>(100, 7)},
    {"RisingValuesThenARepeatedRun",
     {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 3}, {4, 4, 3}, {5, 5, 4}},
     {{0, 5}},
     {{{1, 2, 3}, 5}, {{4}, 1}},
     {1, 2, 3, 3, 3, 4}},
    // A list whose last value already repeats cannot take another value.
    {"ValueAfterARepeatStartsANewList",
     {{0, 0, 1}, {1, 1, 1}, {2, 2, 2}},
     {{0, 2}},
     {{{1}, 2}, {{2}, 1}},
     {1, 1, 2}},
    {"GapInAddressesStartsANewBlock", {{0, 0, 5}, {1, 1, 5}, {7, 7, 5}}, {{0, 1}, {7, 7}}, {{{5}, 3}}, {5, 5, 5}},
    // Merging keeps address order: an earlier address never joins a later block.
    {"EarlierAddressIsNotMergedBackwards", {{5, 5, 1}, {4, 4, 2}}, {{5, 5}, {4, 4}}, {{{1, 2}, 2}}, {1, 2}},
    {"WholeBlocksPerReply",
     {{0, 3, 1}, {4, 7, 2}},
     {{0, 7}},
     {{{1}, 4}, {{2}, 4}},
     {1, 1, 1, 1, 2, 2, 2, 2}},
};

TEST(ReceivingValuesRecordTest, CollectsRepliesIntoBlocksAndValueLists) {
  for (const RecordCase& row : kRecordCases) {
    SCOPED_TRACE(row.name);
    ReceivingValuesRecord record;
    for (const Arrival& a : row.arrivals) {
      const BlockAddressSet block(In(a.first), In(a.last));
      ASSERT_EQ(record.AddValues(block, Int(a.value), uint32_t(a.last - a.first + 1)), 0);
    }
    // The count is asserted before the loop because the loop indexes `row.blocks` with the same i.
    // The same holds for the lists further down.
    const Queue<ControlPointAddressSetRef>& members = record.GetAddresses().GetSubsets();
    ASSERT_EQ(members.GetNumItems(), row.blocks.size());
    for (uint32_t i = 0; i < members.GetNumItems(); ++i) {
      const auto* block = dynamic_cast<const BlockAddressSet*>(members[i].GetItem());
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(block->GetCorner0(), In(row.blocks[i].first));
      EXPECT_EQ(block->GetCorner1(), In(row.blocks[i].second));
    }
    const Queue<ControlPointValueSetRef>& lists = record.GetValues().GetSubsets();
    ASSERT_EQ(lists.GetNumItems(), row.lists.size());
    for (uint32_t i = 0; i < lists.GetNumItems(); ++i) {
      const auto* list = dynamic_cast<const ListValueSet*>(lists[i].GetItem());
      ASSERT_NE(list, nullptr);
      std::vector<ControlPointValue> expected;
      for (int32_t v : row.lists[i].values) expected.push_back(Int(v));
      EXPECT_EQ(Items(list->GetValues()), expected);
      EXPECT_EQ(list->GetVirtualCount(), row.lists[i].covered);
    }
    // What a client sees: the values pair with the addresses one by one.
    std::vector<ControlPointValue> expected;
    for (int32_t v : row.perAddress) expected.push_back(Int(v));
    EXPECT_EQ(Values(record.GetValues()), expected);
    EXPECT_EQ(Addresses(record.GetAddresses()).size(), row.perAddress.size());
  }
}

TEST(ReceivingValuesRecordTest, RefusesAValueWhenMemoryRunsOut) {
  ReceivingValuesRecord record;
  msgkit_test::LogCapture log(kLogError);
  {
    // The guard lives in the inner braces alone, so the later AddValues runs without it and can
    // show that the record still works.
    msgkit_test::FailureGuard failNext(1);
    EXPECT_EQ(record.AddValues(BlockAddressSet(In(0)), Int(1), 1), -1);
  }
  // Addresses and values must both stay empty. An address kept without its value would shift the
  // pairing of everything added afterwards.
  EXPECT_TRUE(record.IsEmpty());
  EXPECT_EQ(record.GetValues().GetSubsets().GetNumItems(), 0u);
  EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& line) {
    return line.find("Error adding value to ReceivingValuesRecord!") != std::string::npos;
  }));
  // The record goes on collecting afterwards.
  ASSERT_EQ(record.AddValues(BlockAddressSet(In(0)), Int(1), 1), 0);
  EXPECT_EQ(Values(record.GetValues()), std::vector<ControlPointValue>{Int(1)});
}

TEST(ReceivingValuesRecordTest, RefusesACoveredCountPastItsLimit) {
  ReceivingValuesRecord record;
  // A single call fills the covered count exactly to its limit, which is still accepted.
  ASSERT_EQ(record.AddValues(BlockAddressSet(In(0)), Int(1), ReceivingValuesRecord::kMaxCoveredAddresses), 0);
  msgkit_test::LogCapture log(kLogError);
  // The equal value would only lengthen the repeat of the existing list, so it is the limit that
  // stops it.
  EXPECT_EQ(record.AddValues(BlockAddressSet(In(1)), Int(1), 1), -1);
  // The different value would need a new list, and its count read as int32_t would be -1.
  EXPECT_EQ(record.AddValues(BlockAddressSet(In(1)), Int(2), 0xFFFFFFFFu), -1);
  EXPECT_EQ(log.lines.size(), 2u);
  ASSERT_EQ(record.GetValues().GetSubsets().GetNumItems(), 1u);
  const auto* list = dynamic_cast<const ListValueSet*>(record.GetValues().GetSubsets()[0].GetItem());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetVirtualCount(), int32_t(ReceivingValuesRecord::kMaxCoveredAddresses));
}

}  // namespace
}  // namespace msgkit::testkit
