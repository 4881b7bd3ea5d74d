// ControlPointSetCompactionTest.cpp — address and value sets rewritten as value-grouped blocks plus one list.
#include "controlpoints/ControlPointSetCompaction.h"

#include "ControlPointTestSupport.h"
#include "ValueTestSupport.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/MultiValueSet.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::A;
using testkit::Addresses;
using testkit::Int;
using testkit::Values;

ControlPointAddress Level(int16_t input) { return A(kInput, kLevel, input); }

// Inputs [first, last] at level, with `value` for each.
void AddLevels(ListAddressSet& addresses, ListValueSet* values, int16_t first, int16_t last,
               const ControlPointValue& value) {
  for (int32_t i = first; i <= last; ++i) {
    ASSERT_EQ(addresses.GetAddresses().AppendItem(Level(int16_t(i))), 0);
    if (values != nullptr) {
      ASSERT_EQ(values->GetValues().AppendItem(value), 0);
    }
  }
}

// Address -> value as the result pair yields them, checking they pair one to one.
std::map<ControlPointAddress, ControlPointValue> PairedValues(const IControlPointAddressSet& addresses,
                                                       const IControlPointValueSet& values) {
  const std::vector<ControlPointAddress> a = Addresses(addresses);
  uint32_t count = 0;
  EXPECT_EQ(values.GetSize(count), 0);
  EXPECT_EQ(count, a.size());
  const std::vector<ControlPointValue> v = Values(values, uint32_t(a.size()));
  std::map<ControlPointAddress, ControlPointValue> out;
  for (size_t i = 0; i < a.size() && i < v.size(); ++i) out[a[i]] = v[i];
  return out;
}

const BlockAddressSet* AsBlock(const ControlPointAddressSetRef& set) {
  return dynamic_cast<const BlockAddressSet*>(set.GetItem());
}

TEST(ControlPointSetCompactionTest, GivesEmptyMultiSetsForAnEmptyInput) {
  ListAddressSet addresses;
  ListValueSet values;
  ControlPointAddressSetRef addressResult;
  ControlPointValueSetRef valueResult;
  ASSERT_EQ(CompactAddressAndValueSets(addresses, &values, addressResult, &valueResult), 0);
  ASSERT_TRUE(addressResult && valueResult);
  EXPECT_EQ(addressResult->TypeCode(), kMultiAddressSetTypeCode);
  EXPECT_EQ(addressResult->GetSize(), 0u);
  EXPECT_EQ(valueResult->TypeCode(), kMultiValueSetTypeCode);
}

TEST(ControlPointSetCompactionTest, KeepsASingleAddressAsAList) {
  ListAddressSet addresses(Level(4));
  ListValueSet values(Int(7));
  ControlPointAddressSetRef addressResult;
  ControlPointValueSetRef valueResult;
  ASSERT_EQ(CompactAddressAndValueSets(addresses, &values, addressResult, &valueResult), 0);
  ASSERT_TRUE(addressResult && valueResult);
  EXPECT_EQ(addressResult->TypeCode(), kListAddressSetTypeCode);
  EXPECT_EQ(Addresses(*addressResult), std::vector<ControlPointAddress>{Level(4)});
  EXPECT_EQ(valueResult->TypeCode(), kListValueSetTypeCode);
  EXPECT_EQ(Values(*valueResult, 1), std::vector<ControlPointValue>{Int(7)});
}

TEST(ControlPointSetCompactionTest, TurnsEqualValuedInputsIntoOneBlock) {
  ListAddressSet addresses;
  ListValueSet values;
  AddLevels(addresses, &values, 0, 47, ControlPointValue(0.5f));
  ControlPointAddressSetRef addressResult;
  ControlPointValueSetRef valueResult;
  ASSERT_EQ(CompactAddressAndValueSets(addresses, &values, addressResult, &valueResult), 0);
  const BlockAddressSet* block = AsBlock(addressResult);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetCorner0(), Level(0));
  EXPECT_EQ(block->GetCorner1(), Level(47));
  EXPECT_EQ(block->GetValueTag(), nullptr);  // no pointer into the call's values survives it
  const auto* list = dynamic_cast<const ListValueSet*>(valueResult.GetItem());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetValues().GetNumItems(), 1u);
  EXPECT_EQ(list->GetValues()[0], ControlPointValue(0.5f));
  EXPECT_EQ(list->GetRepeatStart(), 0);
  EXPECT_EQ(list->GetVirtualCount(), 48);
}

TEST(ControlPointSetCompactionTest, SplitsRunsAroundADifferentValue) {
  ListAddressSet addresses;
  ListValueSet values;
  AddLevels(addresses, &values, 0, 8, Int(1));
  AddLevels(addresses, &values, 9, 9, Int(2));  // input 10
  AddLevels(addresses, &values, 10, 47, Int(1));
  ControlPointAddressSetRef addressResult;
  ControlPointValueSetRef valueResult;
  ASSERT_EQ(CompactAddressAndValueSets(addresses, &values, addressResult, &valueResult), 0);

  const auto* multi = dynamic_cast<const MultiAddressSet*>(addressResult.GetItem());
  ASSERT_NE(multi, nullptr);
  ASSERT_EQ(multi->GetSubsets().GetNumItems(), 3u);
  ASSERT_NE(AsBlock(multi->GetSubsets()[0]), nullptr);
  EXPECT_EQ(AsBlock(multi->GetSubsets()[0])->GetCorner1(), Level(8));
  ASSERT_NE(AsBlock(multi->GetSubsets()[1]), nullptr);
  EXPECT_EQ(AsBlock(multi->GetSubsets()[1])->GetCorner0(), Level(10));
  EXPECT_EQ(multi->GetSubsets()[2]->TypeCode(), kListAddressSetTypeCode);  // singles come last
  EXPECT_EQ(Addresses(*multi->GetSubsets()[2]), std::vector<ControlPointAddress>{Level(9)});

  const std::map<ControlPointAddress, ControlPointValue> pairs = PairedValues(*addressResult, *valueResult);
  ASSERT_EQ(pairs.size(), 48u);
  for (int16_t i = 0; i < 48; ++i) EXPECT_EQ(pairs.at(Level(i)), Int(i == 9 ? 2 : 1)) << i;
}

TEST(ControlPointSetCompactionTest, PairsEveryAddressWithItsValue) {
  struct Case {
    const char* name;
    std::vector<int16_t> inputs;
    std::vector<int32_t> values;  // may be shorter: the last one goes on
    std::map<int16_t, int32_t> expected;
  };
  const Case cases[] = {
      {"DuplicateAddressOnce", {3, 4, 3}, {5, 5, 5}, {{3, 5}, {4, 5}}},
      {"LastValueServesTheRest", {0, 1, 2, 3}, {1, 2}, {{0, 1}, {1, 2}, {2, 2}, {3, 2}}},
      {"InterleavedValues", {0, 1, 2, 3, 4, 5}, {1, 2, 1, 2, 1, 2}, {{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 1}, {5, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListAddressSet addresses;
    ListValueSet values;
    for (int16_t i : c.inputs) ASSERT_EQ(addresses.GetAddresses().AppendItem(Level(i)), 0);
    for (int32_t v : c.values) ASSERT_EQ(values.GetValues().AppendItem(Int(v)), 0);
    ControlPointAddressSetRef addressResult;
    ControlPointValueSetRef valueResult;
    ASSERT_EQ(CompactAddressAndValueSets(addresses, &values, addressResult, &valueResult), 0);
    const std::map<ControlPointAddress, ControlPointValue> pairs = PairedValues(*addressResult, *valueResult);
    ASSERT_EQ(pairs.size(), c.expected.size());
    EXPECT_EQ(addressResult->GetSize(), c.expected.size());
    for (const auto& [input, value] : c.expected) EXPECT_EQ(pairs.at(Level(input)), Int(value)) << input;
  }
}

TEST(ControlPointSetCompactionTest, GroupsByAddressAloneWithoutValues) {
  ListAddressSet addresses;
  AddLevels(addresses, nullptr, 20, 29, ControlPointValue());
  AddLevels(addresses, nullptr, 0, 9, ControlPointValue());
  ASSERT_EQ(addresses.GetAddresses().AppendItem(A(kOutput, kMute, 2)), 0);
  const ControlPointAddressSetRef result = CompactAddressSet(addresses);
  const auto* multi = dynamic_cast<const MultiAddressSet*>(result.GetItem());
  ASSERT_NE(multi, nullptr);
  ASSERT_EQ(multi->GetSubsets().GetNumItems(), 3u);
  EXPECT_EQ(AsBlock(multi->GetSubsets()[0])->GetSize(), 10u);
  EXPECT_EQ(AsBlock(multi->GetSubsets()[1])->GetSize(), 10u);
  EXPECT_EQ(Addresses(*multi->GetSubsets()[2]), std::vector<ControlPointAddress>{A(kOutput, kMute, 2)});
  EXPECT_EQ(result->GetSize(), 21u);
}

TEST(ControlPointSetCompactionTest, RefusesASetTooLargeToWalk) {
  testkit::LogCapture log;
  const BlockAddressSet huge(A(kInput, kLevel, 0, 0), A(kInput, kLevel, 2000, 2000));
  EXPECT_FALSE(CompactAddressSet(huge));
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
}  // namespace msgkit
