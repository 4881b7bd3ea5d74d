// ValueTableMastersTest.cpp — Master on/off points of a value table: counting, resetting a kind, and recording changes.
#include "controlpoints/ValueTableMasters.h"

#include "ValueTestSupport.h"
#include "controlpoints/ComponentCodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::Bool;

const ControlPointAddress kMasterInputSolo(kMaster, kInput, kSolo);

ControlPointAddress InputSolo(int16_t n) { return ControlPointAddress(kInput, kSolo, n); }

ControlPointValue Master(bool on, int32_t count) {
  ControlPointValue value(on);
  value.SetAuxiliaryWord(count);
  return value;
}

class ValueTableMastersTest : public ::testing::Test {
 protected:
  int32_t Set(const ControlPointAddress& a, const ControlPointValue& v, bool alwaysRecord = false) {
    changes.Clear();
    return UpdateValueTableWithMasters(table, a, v, &changes, alwaysRecord);
  }
  const ControlPointValue* MasterEntry() const { return table.GetValuePointer(kMasterInputSolo); }

  ControlPointValueTable table;
  ControlPointValueTable changes;
};

TEST_F(ValueTableMastersTest, MasterAddressDropsTrailingIndices) {
  EXPECT_EQ(GetMasterAddress(InputSolo(3)), kMasterInputSolo);
  EXPECT_EQ(GetMasterAddress(ControlPointAddress(kInput, kAux, 2, kSolo, 5)),
            ControlPointAddress(kMaster, kInput, kAux, 2, kSolo));
  EXPECT_EQ(GetMasterAddress(InputSolo(0)), kMasterInputSolo);
}

TEST_F(ValueTableMastersTest, CountsTrueSolosAndRecordsOnlyTheFlips) {
  ASSERT_EQ(Set(InputSolo(1), Bool(true)), 0);
  ASSERT_NE(MasterEntry(), nullptr);
  EXPECT_EQ(*MasterEntry(), Bool(true));
  EXPECT_EQ(MasterEntry()->GetAuxiliaryWord(), 1);
  EXPECT_TRUE(changes.ContainsKey(kMasterInputSolo));

  ASSERT_EQ(Set(InputSolo(2), Bool(true)), 0);
  EXPECT_EQ(MasterEntry()->GetAuxiliaryWord(), 2);
  EXPECT_TRUE(changes.IsEmpty());
  ASSERT_EQ(Set(InputSolo(3), Bool(true)), 0);
  EXPECT_EQ(MasterEntry()->GetAuxiliaryWord(), 3);
  EXPECT_TRUE(changes.IsEmpty());

  ASSERT_EQ(Set(InputSolo(1), Bool(false)), 0);
  ASSERT_EQ(Set(InputSolo(2), Bool(false)), 0);
  EXPECT_TRUE(changes.IsEmpty());
  ASSERT_EQ(Set(InputSolo(3), Bool(false)), 0);
  EXPECT_EQ(*MasterEntry(), Bool(false));
  EXPECT_EQ(MasterEntry()->GetAuxiliaryWord(), 0);
  ASSERT_EQ(changes.GetNumItems(), 1u);
  EXPECT_EQ(*changes.GetValuePointer(kMasterInputSolo), Bool(false));
}

TEST_F(ValueTableMastersTest, UnchangedValueDoesNothing) {
  ASSERT_EQ(Set(InputSolo(1), Bool(true)), 0);
  ASSERT_EQ(Set(InputSolo(1), Bool(true), true), 0);
  EXPECT_TRUE(changes.IsEmpty());
  EXPECT_EQ(MasterEntry()->GetAuxiliaryWord(), 1);
  ASSERT_EQ(Set(InputSolo(9), ControlPointValue(), true), 0);  // absent and unset
  EXPECT_TRUE(changes.IsEmpty());
  EXPECT_FALSE(table.ContainsKey(InputSolo(9)));
}

TEST_F(ValueTableMastersTest, MasterSetFalseClearsEveryPointOfItsKind) {
  for (int16_t n : {1, 2}) ASSERT_EQ(Set(InputSolo(n), Bool(true)), 0);
  ASSERT_EQ(table.PutValue(ControlPointAddress(kOutput, kSolo, 1), Bool(true)), 0);
  ASSERT_EQ(Set(kMasterInputSolo, Master(false, 42)), 0);
  for (int16_t n : {1, 2}) {
    EXPECT_EQ(*table.GetValuePointer(InputSolo(n)), Bool(false));
    EXPECT_EQ(*changes.GetValuePointer(InputSolo(n)), Bool(false));
  }
  EXPECT_EQ(*table.GetValuePointer(ControlPointAddress(kOutput, kSolo, 1)), Bool(true));  // another kind
  EXPECT_EQ(changes.GetNumItems(), 2u);
  ASSERT_NE(MasterEntry(), nullptr);
  EXPECT_EQ(MasterEntry()->GetAuxiliaryWord(), 42);  // the given value, as given
}

TEST_F(ValueTableMastersTest, MasterSetTrueChangesNoOtherPoint) {
  ASSERT_EQ(Set(InputSolo(1), Bool(false)), 0);
  ASSERT_EQ(Set(kMasterInputSolo, Master(true, 0), true), 0);
  EXPECT_EQ(*table.GetValuePointer(InputSolo(1)), Bool(false));
  ASSERT_EQ(changes.GetNumItems(), 1u);  // only the always-record entry
  EXPECT_TRUE(changes.ContainsKey(kMasterInputSolo));
}

TEST_F(ValueTableMastersTest, ReelixMasterWithoutSelectIsCountedLikeAnyPoint) {
  const ControlPointAddress reelixMaster(kMaster, kReelix, kSolo, 1);
  ASSERT_EQ(Set(reelixMaster, Bool(true)), 0);
  const ControlPointAddress counter(kMaster, kMaster, kReelix, kSolo);
  ASSERT_TRUE(table.ContainsKey(counter));
  EXPECT_EQ(table.GetValuePointer(counter)->GetAuxiliaryWord(), 1);
}

TEST_F(ValueTableMastersTest, NonBooleanValuesNeverTouchAMaster) {
  const ControlPointAddress level(kInput, kLevel, 1);
  ASSERT_EQ(Set(level, ControlPointValue(-6.0f), true), 0);
  EXPECT_EQ(table.GetNumItems(), 1u);
  EXPECT_EQ(changes.GetNumItems(), 1u);
  EXPECT_FALSE(table.ContainsKey(GetMasterAddress(level)));
}

TEST_F(ValueTableMastersTest, UnsetValueRemovesThePointAndUncounts) {
  ASSERT_EQ(Set(InputSolo(4), Bool(true)), 0);
  ASSERT_EQ(Set(InputSolo(4), ControlPointValue()), 0);
  EXPECT_FALSE(table.ContainsKey(InputSolo(4)));
  EXPECT_EQ(*MasterEntry(), Bool(false));
}

// The table's keys in its iteration order.
std::vector<ControlPointAddress> KeysInOrder(const ControlPointValueTable& table) {
  std::vector<ControlPointAddress> keys;
  for (const auto* entry = table.GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
    keys.push_back(entry->GetKey());
  }
  return keys;
}

TEST_F(ValueTableMastersTest, ChangedPointTakesItsNewValueWhereItStands) {
  const ControlPointAddress level(kInput, kLevel, 2);
  ControlPointValue louder(int32_t(9));
  louder.SetAuxiliaryWord(3);
  struct Case {
    const char* what;
    ControlPointAddress address;
    ControlPointValue before;
    ControlPointValue after;
  };
  const Case cases[] = {
      {"a number", level, ControlPointValue(int32_t(5)), louder},
      {"another kind, neither true", InputSolo(2), ControlPointValue(int32_t(0)), Bool(false)},
      {"a Master set true", kMasterInputSolo, Bool(false), Master(true, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table.Clear();
    ASSERT_EQ(table.PutValue(InputSolo(7), Bool(false)), 0);
    ASSERT_EQ(table.PutValue(c.address, c.before), 0);
    ASSERT_EQ(table.PutValue(InputSolo(8), Bool(false)), 0);
    const std::vector<ControlPointAddress> order = KeysInOrder(table);
    ASSERT_EQ(Set(c.address, c.after, true), 0);
    EXPECT_EQ(KeysInOrder(table), order);
    ASSERT_NE(table.GetValuePointer(c.address), nullptr);
    EXPECT_EQ(*table.GetValuePointer(c.address), c.after);
    EXPECT_EQ(table.GetValuePointer(c.address)->GetAuxiliaryWord(), c.after.GetAuxiliaryWord());
    EXPECT_EQ(changes.GetNumItems(), 1u);
  }
}

TEST_F(ValueTableMastersTest, PointStoredAfterItsMasterGrewTheTable) {
  // Full, so the Master's entry makes the table move every entry: the point's value
  // must land in the moved table, not where its entry was.
  ControlPointValueTable full(3);
  for (int16_t n : {1, 2, 3}) ASSERT_EQ(full.PutValue(InputSolo(n), Bool(false)), 0);
  ASSERT_EQ(UpdateValueTableWithMasters(full, InputSolo(2), Bool(true), &changes, false), 0);
  EXPECT_EQ(full.GetNumItems(), 4u);
  EXPECT_EQ(*full.GetValuePointer(InputSolo(2)), Bool(true));
  ASSERT_NE(full.GetValuePointer(kMasterInputSolo), nullptr);
  EXPECT_EQ(full.GetValuePointer(kMasterInputSolo)->GetAuxiliaryWord(), 1);
}

TEST_F(ValueTableMastersTest, TableSortedByValueStaysSorted) {
  table.SetValueCompareFunction([](const ControlPointValue* a, const ControlPointValue* b, void*) {
    return CompareControlPointValues(*a, *b);
  });
  table.SetAutoSortMode(kAutoSortByValue);
  for (int16_t n : {1, 2, 3}) ASSERT_EQ(table.PutValue(ControlPointAddress(kInput, kLevel, n), ControlPointValue(int32_t(n))), 0);
  ASSERT_EQ(Set(ControlPointAddress(kInput, kLevel, 1), ControlPointValue(int32_t(10))), 0);
  const std::vector<ControlPointAddress> expected = {ControlPointAddress(kInput, kLevel, 2),
                                                     ControlPointAddress(kInput, kLevel, 3),
                                                     ControlPointAddress(kInput, kLevel, 1)};
  EXPECT_EQ(KeysInOrder(table), expected);
}

TEST_F(ValueTableMastersTest, WorksWithoutAChangeTable) {
  EXPECT_EQ(UpdateValueTableWithMasters(table, InputSolo(1), Bool(true), nullptr, true), 0);
  EXPECT_EQ(MasterEntry()->GetAuxiliaryWord(), 1);
}

}  // namespace
}  // namespace msgkit
