// Zeb9SubscriptionSchedulerLocalValuesTest.cpp — the local store: reads, changes, adjustments and time tables.
#include "zeb9/Zeb9SubscriptionScheduler.h"

#include "RecordingScheduler.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleValueSet.h"

#include <gtest/gtest.h>

namespace msgkit::testkit {
namespace {

using namespace component;

// Tests the values the scheduler keeps itself. A change goes either to the general value table or,
// for a crosspoint time whose cell exists, to one of two time tables; reads look the same for
// both. The fixture sizes the time tables, Set stores one value, and RecordingScheduler collects
// deliveries, events and counters for the checks. Records pile up from step to step, so a test
// calls ClearRecords after its setup when it counts what the next step does.
const A kLocalPageSize(kPageGroup, kSize, 0);
const A kScriptStatus(kScript, kStatus, 0);
const A kSystemLabel(kSystem, kLabel, 1);
const A kRemote(kInput, kLevel, 3);  // reported by a frame target, never stored here

// The bus picks the row and the output the column. With the fixture's size of 4 by 8, buses 0 to 3
// and outputs 0 to 7 have a cell; another pair has none.
A BusWait(int16_t bus, int16_t output) { return Make({kWaitTime, kBus, kOutput, kLevel, bus, output}); }
A AuxFade(int16_t input, int16_t aux) { return Make({kFadeTime, kInput, kAux, kLevel, input, aux}); }

// Values pair with addresses by position, so their order matters. The returned reference owns the
// set; a caller that writes *ValuesOf(...) as an argument can rely on the temporary living until
// the call ends.
ControlPointValueSetRef ValuesOf(std::initializer_list<ControlPointValue> values) {
  Ref<ListValueSet> set(NewObject<ListValueSet>());
  for (const ControlPointValue& v : values) EXPECT_EQ(set->GetValues().AppendItem(v), 0);
  return ControlPointValueSetRef(set);
}

class Zeb9SubscriptionSchedulerLocalValuesTest : public ::testing::Test {
 protected:
  Zeb9SubscriptionSchedulerLocalValuesTest() {
    EXPECT_EQ(s.GetBusOutputTimeTable().Resize(4, 8), 0);
    EXPECT_EQ(s.GetInputAuxTimeTable().Resize(16, 2), 0);
  }
  // With report off the change is stored but not delivered itself; Master points that depend on it
  // still are.
  [[nodiscard]] int32_t Set(const A& address, const ControlPointValue& value, bool report = true) {
    return s.SetLocalValues(ListOf({address}), *ValuesOf({value}), report);
  }
  RecordingScheduler s;
};

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, StoresAndDeliversALocalChange) {
  ASSERT_EQ(Set(kLocalPageSize, Int(3)), 0);
  ASSERT_NE(s.GetLocalValue(kLocalPageSize), nullptr);
  EXPECT_EQ(*s.GetLocalValue(kLocalPageSize), Int(3));
  ASSERT_EQ(s.deliveries.size(), 1u);
  EXPECT_EQ(s.deliveries[0], (ValuePairs{{kLocalPageSize, Int(3)}}));
  // The delivery has to fall between begin and done, so that a listener can treat the change as
  // one group.
  EXPECT_EQ(s.events, (std::vector<std::string>{"local-begin", "deliver", "local-done"}));
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, EqualValueDeliversNothing) {
  ASSERT_EQ(Set(kLocalPageSize, Int(3)), 0);
  s.ClearRecords();
  ASSERT_EQ(Set(kLocalPageSize, Int(3)), 0);
  EXPECT_TRUE(s.deliveries.empty());
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, UnsetRemovesTheEntry) {
  ASSERT_EQ(Set(kLocalPageSize, Int(3)), 0);
  ASSERT_EQ(Set(kLocalPageSize, ControlPointValue()), 0);
  EXPECT_EQ(s.GetLocalValue(kLocalPageSize), nullptr);
  EXPECT_FALSE(s.GetLocalValueTable().ContainsKey(kLocalPageSize));
  // Starts as true, so the check below passes only if an unset value really was delivered.
  // Subscribers learn of a removal in this way.
  ControlPointValue delivered(true);
  ASSERT_TRUE(s.LastDelivered(kLocalPageSize, delivered));
  EXPECT_EQ(delivered.GetType(), kValueTypeUnset);
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, StoresADefaultOnlyWhenAskedTo) {
  EXPECT_EQ(s.GetLocalValue(kLocalPageSize), nullptr);
  const ControlPointValue fallback(int32_t(7));
  // A missing entry is filled with the given default and the stored value is returned, so the next
  // read finds 7 without a default.
  const ControlPointValue* stored = s.GetLocalValue(kLocalPageSize, &fallback);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored, fallback);
  EXPECT_EQ(*s.GetLocalValue(kLocalPageSize), fallback);
  const ControlPointValue unset;
  EXPECT_EQ(s.GetLocalValue(kSystemLabel, &unset), nullptr);  // the table never holds unset values
  EXPECT_FALSE(s.GetLocalValueTable().ContainsKey(kSystemLabel));
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, IgnoresAddressesAFrameTargetReports) {
  // The first address is skipped together with its value: the page size gets Int(2), not the
  // Int(1) that belongs to the skipped one.
  ASSERT_EQ(s.SetLocalValues(ListOf({kRemote, kLocalPageSize}), *ValuesOf({Int(1), Int(2)}), true), 0);
  EXPECT_EQ(s.GetLocalValue(kRemote), nullptr);
  EXPECT_EQ(*s.GetLocalValue(kLocalPageSize), Int(2));
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, ReportOffStillDeliversMasterPoints) {
  // Input Select is local whatever the routing; its Master counts the true ones.
  const A select(kInput, kSelect, 3);
  const A master(kMaster, kInput, kSelect);
  ASSERT_EQ(Set(select, Bool(true), false), 0);
  EXPECT_EQ(*s.GetLocalValue(select), Bool(true));
  // One delivery with one pair: the Select itself is left out. The Master's value is true because
  // at least one Select is, and the auxiliary word holds the count, here 1.
  ASSERT_EQ(s.deliveries.size(), 1u);
  ASSERT_EQ(s.deliveries[0].size(), 1u);
  EXPECT_EQ(s.deliveries[0][0].first, master);
  EXPECT_EQ(s.deliveries[0][0].second, Bool(true));
  EXPECT_EQ(s.deliveries[0][0].second.GetAuxiliaryWord(), 1);
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, NestedChangesBeginAndEndOnce) {
  // A script change whose side effect sets another local value.
  s.onScriptChange = [this](const ControlPointAddress&, const ControlPointValue&) {
    EXPECT_EQ(s.SetLocalValueAt(kSystemLabel, ControlPointValue("nested")), 0);
  };
  ASSERT_EQ(Set(kScriptStatus, Int(1)), 0);
  // The inner change runs while the outer one is still open. It joins that group, so begin and
  // done come once, around both.
  EXPECT_EQ(s.localBegins, 1);
  EXPECT_EQ(s.localDones, 1);
  EXPECT_EQ(s.events.front(), "local-begin");
  EXPECT_EQ(s.events.back(), "local-done");
  ASSERT_EQ(s.scriptChanges.size(), 1u);
  EXPECT_EQ(s.scriptChanges[0].first, kScriptStatus);
  EXPECT_EQ(s.scriptChanges[0].second, Int(1));
  EXPECT_EQ(*s.GetLocalValue(kSystemLabel), ControlPointValue("nested"));
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, PulseTimeMovesOnlyForChangesInAVirtualSystem) {
  ASSERT_EQ(Set(kLocalPageSize, Int(1)), 0);
  EXPECT_EQ(s.pulseChanges, 0);
  // Type 0 makes the system virtual. The records are cleared afterwards so that the counter starts
  // at zero for the page size change.
  ASSERT_EQ(s.SetLocalValueAt(A(kSystem, kType), Int(0)), 0);
  s.ClearRecords();
  ASSERT_EQ(Set(kLocalPageSize, Int(2)), 0);
  EXPECT_EQ(s.pulseChanges, 1);
  ASSERT_EQ(Set(kScriptStatus, Int(2)), 0);  // script changes go their own way
  EXPECT_EQ(s.pulseChanges, 1);
  EXPECT_EQ(s.scriptChanges.size(), 1u);
}

// ---- Crosspoint times ----

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, KeepsCrosspointTimesInTheirTable) {
  ASSERT_EQ(Set(BusWait(2, 3), Int(500)), 0);
  EXPECT_EQ(*s.GetBusOutputTimeTable().Find(BusWait(2, 3)), 500);
  // The row count is the number of nonzero cells in row 2, and the table also counts the rows that
  // have one. Writing 500 raises both to 1; writing 0 below must bring both back, since the time
  // filter picks its rows by what they hold.
  EXPECT_EQ(s.GetBusOutputTimeTable().GetRowCount(2), 1);
  EXPECT_EQ(s.GetBusOutputTimeTable().GetNumNonZeroRows(), 1);
  EXPECT_EQ(s.GetLocalValueTable().GetNumItems(), 0u);
  EXPECT_EQ(*s.GetLocalValue(BusWait(2, 3)), Int(500));
  EXPECT_EQ(*s.GetLocalValue(BusWait(1, 1)), Int(0));  // every cell answers
  EXPECT_EQ(s.deliveries.back(), (ValuePairs{{BusWait(2, 3), Int(500)}}));

  ASSERT_EQ(Set(BusWait(2, 3), Int(0)), 0);
  EXPECT_EQ(s.GetBusOutputTimeTable().GetRowCount(2), 0);
  EXPECT_EQ(s.GetBusOutputTimeTable().GetNumNonZeroRows(), 0);

  ASSERT_EQ(Set(AuxFade(15, 1), Int(30)), 0);
  EXPECT_EQ(*s.GetInputAuxTimeTable().Find(AuxFade(15, 1)), 30);
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, CrosspointTimeOfAnotherTypeStoresZero) {
  ASSERT_EQ(Set(BusWait(1, 1), Int(500)), 0);
  s.ClearRecords();
  // A value that is not an Int becomes 0 instead of being refused, and the delivery carries the
  // stored Int(0), not the 2.5. Setting Int(0) next is therefore no change.
  ASSERT_EQ(Set(BusWait(1, 1), ControlPointValue(2.5f)), 0);
  EXPECT_EQ(*s.GetLocalValue(BusWait(1, 1)), Int(0));
  EXPECT_EQ(s.deliveries.back(), (ValuePairs{{BusWait(1, 1), Int(0)}}));
  s.ClearRecords();
  ASSERT_EQ(Set(BusWait(1, 1), Int(0)), 0);
  EXPECT_TRUE(s.deliveries.empty());  // unchanged time
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, UnreportedTimeChangeIsStoredButNotDelivered) {
  ASSERT_EQ(Set(BusWait(0, 0), Int(9), false), 0);
  EXPECT_EQ(*s.GetLocalValue(BusWait(0, 0)), Int(9));
  EXPECT_TRUE(s.deliveries.empty());
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, TimeOutsideTheTableGoesToTheValueTable) {
  // Bus 9 is beyond the 4 rows, so the time is kept in the general table and no time is lost.
  ASSERT_EQ(Set(BusWait(9, 0), Int(70)), 0);
  EXPECT_TRUE(s.GetLocalValueTable().ContainsKey(BusWait(9, 0)));
  EXPECT_EQ(*s.GetLocalValue(BusWait(9, 0)), Int(70));
  EXPECT_EQ(s.GetBusOutputTimeTable().GetNumNonZeroRows(), 0);
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, FiltersTimeRequestsThroughBothTables) {
  ASSERT_EQ(Set(AuxFade(4, 0), Int(10)), 0);
  const ControlPointAddressSetRef inputs(NewObject<BlockAddressSet>(AuxFade(0, 0), AuxFade(15, 1)));
  // The filter works by whole rows. Input 4 has a time at aux 0, so both of its cells pass, aux 1
  // with its zero included, and the other 15 inputs drop out.
  const ControlPointAddressSetRef filtered = s.FilterTimeAddresses(inputs);
  ASSERT_TRUE(filtered.IsValid());
  EXPECT_EQ(Addresses(*filtered), (AddressList{AuxFade(4, 0), AuxFade(4, 1)}));
  const ControlPointAddressSetRef buses(NewObject<BlockAddressSet>(BusWait(0, 0), BusWait(3, 7)));
  EXPECT_FALSE(s.FilterTimeAddresses(buses).IsValid());  // no bus row has a time
}

// ---- Adjusting ----

struct AdjustRow {
  const char* name;
  bool hasCurrent;
  ControlPointValue current;
  ControlPointValue delta;
  // Null means that there is no bound on this side; the same holds for the maximum.
  const ControlPointValue* minimum;
  const ControlPointValue* maximum;
  ControlPointValue expected;
};

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, AdjustsAddsClampsAndFallsBackToTheDelta) {
  const ControlPointValue twelve(int32_t(12));
  const ControlPointValue twenty(int32_t(20));
  const AdjustRow rows[] = {
      {"ClampedToMaximum", true, Int(10), Int(5), nullptr, &twelve, Int(12)},
      {"ClampedToMinimum", true, Int(10), Int(5), &twenty, nullptr, Int(20)},
      {"InsideBounds", true, Int(10), Int(-4), nullptr, &twelve, Int(6)},
      {"AbsentTakesTheDelta", false, ControlPointValue(), Int(5), nullptr, nullptr, Int(5)},
      {"OtherTypeLeavesTheValue", true, Int(10), ControlPointValue(1.5f), nullptr, nullptr, Int(10)},
      {"StringsConcatenate", true, ControlPointValue("ab"), ControlPointValue("cd"), nullptr, nullptr,
       ControlPointValue("abcd")},
  };
  // The sum is formed first and then held to the bounds: 10 + 5 = 15 is cut to 12 by the maximum
  // or raised to 20 by the minimum. A delta of another type is not converted, so the value stays
  // 10.
  for (const AdjustRow& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingScheduler fresh;
    if (row.hasCurrent) {
      ASSERT_EQ(fresh.SetLocalValueAt(kSystemLabel, row.current), 0);
    }
    const SingleValueSet minimums(row.minimum != nullptr ? *row.minimum : ControlPointValue());
    const SingleValueSet maximums(row.maximum != nullptr ? *row.maximum : ControlPointValue());
    ASSERT_EQ(fresh.AdjustLocalValues(ListOf({kSystemLabel}), SingleValueSet(row.delta),
                                      row.minimum != nullptr ? &minimums : nullptr,
                                      row.maximum != nullptr ? &maximums : nullptr, true),
              0);
    ASSERT_NE(fresh.GetLocalValue(kSystemLabel), nullptr);
    EXPECT_EQ(*fresh.GetLocalValue(kSystemLabel), row.expected);
  }
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, AdjustedValueTakesTheAuxiliaryWordOfTheDeltaOrBound) {
  ASSERT_EQ(Set(kLocalPageSize, Int(10, 3)), 0);
  // 10 + 1 gives 11 with the delta's auxiliary word 8, replacing 3. In the next step 11 + 5 = 16
  // passes the maximum, so value and word both come from the bound: 13 and 40.
  ASSERT_EQ(s.AdjustLocalValues(ListOf({kLocalPageSize}), *ValuesOf({Int(1, 8)}), nullptr, nullptr, true), 0);
  EXPECT_EQ(s.GetLocalValue(kLocalPageSize)->GetAuxiliaryWord(), 8);
  const ControlPointValueSetRef maximum = ValuesOf({Int(13, 40)});
  ASSERT_EQ(s.AdjustLocalValues(ListOf({kLocalPageSize}), *ValuesOf({Int(5, 8)}), nullptr, maximum.GetItem(), true), 0);
  EXPECT_EQ(*s.GetLocalValue(kLocalPageSize), Int(13));
  EXPECT_EQ(s.GetLocalValue(kLocalPageSize)->GetAuxiliaryWord(), 40);
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, AdjustKeepsBoundsInStepPastFrameAddresses) {
  const A second(kPageGroup, kSize, 1);
  ASSERT_EQ(s.SetLocalValues(ListOf({kLocalPageSize, second}), *ValuesOf({Int(10), Int(10)}), true), 0);
  // The frame-bound first pair must not shift the bounds of the local ones.
  const ControlPointValueSetRef maximums = ValuesOf({Int(0), Int(100), Int(13)});
  // Each bound belongs to the address at its position, skipped or not. The local sums are both 15;
  // the first is held against 100 and stays, the second against 13. Bounds that lagged by one
  // would give 0 and 15.
  ASSERT_EQ(s.AdjustLocalValues(ListOf({kRemote, kLocalPageSize, second}), *ValuesOf({Int(1), Int(5), Int(5)}), nullptr,
                                maximums.GetItem(), true),
            0);
  EXPECT_EQ(*s.GetLocalValue(kLocalPageSize), Int(15));
  EXPECT_EQ(*s.GetLocalValue(second), Int(13));
  EXPECT_EQ(s.GetLocalValue(kRemote), nullptr);
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, AdjustsACrosspointTime) {
  ASSERT_EQ(Set(BusWait(1, 2), Int(100)), 0);
  s.ClearRecords();
  // The time table takes the sum, 100 + 50 = 150, in the same single begin and done as a table
  // value.
  ASSERT_EQ(s.AdjustLocalValues(ListOf({BusWait(1, 2)}), *ValuesOf({Int(50)}), nullptr, nullptr, true), 0);
  EXPECT_EQ(*s.GetBusOutputTimeTable().Find(BusWait(1, 2)), 150);
  EXPECT_EQ(s.deliveries.back(), (ValuePairs{{BusWait(1, 2), Int(150)}}));
  EXPECT_EQ(s.localBegins, 1);
  EXPECT_EQ(s.localDones, 1);
}

// ---- Labels and direct stores ----

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, ClearLabelValuesUnsetsOnlyLabels) {
  const A scriptLabel(kScript, kLabel, 0);
  ASSERT_EQ(Set(kSystemLabel, ControlPointValue("main")), 0);
  ASSERT_EQ(Set(scriptLabel, ControlPointValue("boot")), 0);
  ASSERT_EQ(Set(kLocalPageSize, Int(3)), 0);
  s.ClearRecords();
  ASSERT_EQ(s.ClearLabelValues(), 0);
  EXPECT_EQ(s.GetLocalValue(kSystemLabel), nullptr);
  EXPECT_EQ(s.GetLocalValue(scriptLabel), nullptr);
  EXPECT_EQ(*s.GetLocalValue(kLocalPageSize), Int(3));
  ASSERT_EQ(s.deliveries.size(), 1u);
  ASSERT_EQ(s.deliveries[0].size(), 2u);
  // Both labels go out unset in one delivery. Their order is not fixed, so each pair is tested
  // against either address.
  for (const auto& [address, value] : s.deliveries[0]) {
    EXPECT_TRUE(address == kSystemLabel || address == scriptLabel);
    EXPECT_EQ(value.GetType(), kValueTypeUnset);
  }
  s.ClearRecords();
  ASSERT_EQ(s.ClearLabelValues(), 0);
  EXPECT_TRUE(s.deliveries.empty());
}

TEST_F(Zeb9SubscriptionSchedulerLocalValuesTest, StoreLocalValueRecordsOnlyChanges) {
  const A duration(kReelix, kTrack, kDuration, 0, 5);
  ControlPointValueTable changes;
  // Stores the value at once but only notes the change in the table passed in, so a caller can
  // gather several stores into one delivery. An equal value adds nothing to it.
  ASSERT_EQ(s.StoreLocalValue(changes, duration, ControlPointValue(int64_t(48000))), 0);
  EXPECT_EQ(changes.GetNumItems(), 1u);
  EXPECT_EQ(*s.GetLocalValue(duration), ControlPointValue(int64_t(48000)));
  changes.Clear();
  ASSERT_EQ(s.StoreLocalValue(changes, duration, ControlPointValue(int64_t(48000))), 0);
  EXPECT_EQ(changes.GetNumItems(), 0u);
  EXPECT_TRUE(s.deliveries.empty());  // the caller delivers its table
}

}  // namespace
}  // namespace msgkit::testkit
