// CallbackRecordTest.cpp — counting subscribers, immediate and batched delivery, and recycling of records.
#include "controlpoints/CallbackRecord.h"

#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/ValueBurst.h"
#include "../support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace msgkit {
namespace {

const ControlPointAddress kInputLevel3(-114, -94, 3);

// Counts the values it hears; an optional hook runs inside each callback.
class CountingSubscriber : public IControlPointValueSubscriber {
 public:
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    heard.push_back(value);
    EXPECT_EQ(address, kInputLevel3);
    if (hook) hook();
  }
  std::vector<ControlPointValue> heard;
  std::function<void()> hook;
};

TEST(CallbackRecordTest, CountsRetainsOfOneSubscriber) {
  CallbackRecordRef record = CreateCallbackRecord(kInputLevel3);
  ASSERT_TRUE(record);
  CountingSubscriber s;
  ASSERT_EQ(record->RetainSubscriber(&s, nullptr), 0);
  ASSERT_EQ(record->RetainSubscriber(&s, nullptr), 0);
  EXPECT_EQ(record->GetNumSubscribers(), 1u);
  EXPECT_EQ(record->ReleaseSubscriber(&s), 0);
  EXPECT_EQ(record->GetNumSubscribers(), 1u);
  EXPECT_EQ(record->ReleaseSubscriber(&s), 0);
  EXPECT_EQ(record->GetNumSubscribers(), 0u);
  EXPECT_EQ(record->ReleaseSubscriber(&s), -1);
}

TEST(CallbackRecordTest, RetainOnUnsetValueCallsNothingButMarksPending) {
  CallbackRecordRef record = CreateCallbackRecord(kInputLevel3);
  ASSERT_TRUE(record);
  CountingSubscriber s;
  CountingSubscriber other;
  PendingSubscriberTable pending;
  ASSERT_EQ(pending.PutValue(&s, false), 0);
  ASSERT_EQ(record->RetainSubscriber(&s, &pending), 0);
  ASSERT_EQ(record->RetainSubscriber(&other, &pending), 0);  // not in the table: not added
  EXPECT_TRUE(s.heard.empty());
  EXPECT_TRUE(*pending.GetValuePointer(&s));
  EXPECT_FALSE(pending.ContainsKey(&other));
}

TEST(CallbackRecordTest, RetainOnKnownValueDeliversItOnceAtOnce) {
  CallbackRecordRef record = CreateCallbackRecord(kInputLevel3);
  ASSERT_TRUE(record);
  record->GetValue() = ControlPointValue(0.25f);
  CountingSubscriber s;
  ASSERT_EQ(record->RetainSubscriber(&s, nullptr), 0);
  ASSERT_EQ(s.heard.size(), 1u);
  EXPECT_EQ(s.heard[0], ControlPointValue(0.25f));
}

TEST(CallbackRecordTest, NotifySkipsTheExcludedAndMarksOnlyListedSubscribers) {
  CallbackRecordRef record = CreateCallbackRecord(kInputLevel3);
  ASSERT_TRUE(record);
  CountingSubscriber origin, listed, unlisted;
  for (CountingSubscriber* s : {&origin, &listed, &unlisted}) ASSERT_EQ(record->RetainSubscriber(s, nullptr), 0);
  PendingSubscriberTable pending;
  ASSERT_EQ(pending.PutValue(&origin, false), 0);
  ASSERT_EQ(pending.PutValue(&listed, false), 0);
  record->GetValue() = ControlPointValue(int32_t(7));
  record->NotifySubscribers(&origin, &pending);
  EXPECT_TRUE(origin.heard.empty());
  EXPECT_EQ(listed.heard.size(), 1u);
  EXPECT_EQ(unlisted.heard.size(), 1u);
  EXPECT_FALSE(*pending.GetValuePointer(&origin));
  EXPECT_TRUE(*pending.GetValuePointer(&listed));
  EXPECT_EQ(pending.GetNumItems(), 2u);
}

TEST(CallbackRecordTest, SubscriberReleasingItselfInsideTheCallbackKeepsTheWalkWhole) {
  CallbackRecordRef record = CreateCallbackRecord(kInputLevel3);
  ASSERT_TRUE(record);
  CountingSubscriber a, quitter, c;
  for (CountingSubscriber* s : {&a, &quitter, &c}) ASSERT_EQ(record->RetainSubscriber(s, nullptr), 0);
  quitter.hook = [&] { EXPECT_EQ(record->ReleaseSubscriber(&quitter), 0); };
  record->GetValue() = ControlPointValue(true);
  record->NotifySubscribers(nullptr, nullptr);
  record->NotifySubscribers(nullptr, nullptr);
  EXPECT_EQ(a.heard.size(), 2u);
  EXPECT_EQ(quitter.heard.size(), 1u);
  EXPECT_EQ(c.heard.size(), 2u);
}

TEST(CallbackRecordTest, SubscribersChangedByACallbackAreSkippedOrReachedOnce) {
  // Subscribers a, b, c, d; the one named `actor` acts when told, in each row's way. A
  // walk must reach each remaining subscriber once, whichever place the change hit,
  // also when the change happens inside a nested walk of the same record.
  enum Act : uint8_t { kReleaseOther, kRetainOther, kReleaseAfterNestedWalk };
  struct Row {
    const char* name;
    int actor;
    Act act;
    int other;
    std::vector<size_t> heard;  // per subscriber a..d, and e (never subscribed first)
  };
  const Row rows[] = {
      {"ReleaseOneNotYetTold", 1, kReleaseOther, 3, {1, 1, 1, 0, 0}},
      {"ReleaseOneAlreadyTold", 2, kReleaseOther, 0, {1, 1, 1, 1, 0}},
      {"RetainANewOne", 1, kRetainOther, 4, {1, 1, 1, 1, 1}},
      // The nested walk tells everyone once more; then the actor drops one already told.
      {"ReleaseInsideANestedWalk", 2, kReleaseAfterNestedWalk, 1, {2, 2, 2, 2, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CallbackRecordRef record = CreateCallbackRecord(kInputLevel3);
    ASSERT_TRUE(record);
    CountingSubscriber s[5];
    for (int i = 0; i < 4; ++i) ASSERT_EQ(record->RetainSubscriber(&s[i], nullptr), 0);
    record->GetValue() = ControlPointValue(int32_t(1));
    bool acted = false;
    s[row.actor].hook = [&] {
      if (acted) return;
      acted = true;
      if (row.act == kReleaseOther) EXPECT_EQ(record->ReleaseSubscriber(&s[row.other]), 0);
      if (row.act == kRetainOther) EXPECT_EQ(record->RetainSubscriber(&s[row.other], nullptr), 0);
      if (row.act == kReleaseAfterNestedWalk) {
        record->NotifySubscribers(nullptr, nullptr);
        EXPECT_EQ(record->ReleaseSubscriber(&s[row.other]), 0);
      }
    };
    s[4].heard.clear();  // a retain of a known value tells it at once: count walks only
    record->NotifySubscribers(nullptr, nullptr);
    if (row.act == kRetainOther) s[row.other].heard.erase(s[row.other].heard.begin());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s[i].heard.size(), row.heard[size_t(i)]) << "subscriber " << i;
  }
}

TEST(CallbackRecordTest, OwnerDroppingTheRecordInsideACallbackDoesNotEndItMidWalk) {
  // The owner forgets an address when its last subscriber leaves; here the first
  // subscriber's callback makes the owner drop its only reference.
  CallbackRecordRef owner = CreateCallbackRecord(kInputLevel3);
  ASSERT_TRUE(owner);
  CallbackRecord* record = owner.GetItem();
  CountingSubscriber first, second;
  ASSERT_EQ(record->RetainSubscriber(&first, nullptr), 0);
  ASSERT_EQ(record->RetainSubscriber(&second, nullptr), 0);
  first.hook = [&] { owner.ReleaseItem(); };
  record->GetValue() = ControlPointValue(1.0f);
  record->NotifySubscribers(nullptr, nullptr);
  EXPECT_EQ(first.heard.size(), 1u);
  EXPECT_EQ(second.heard.size(), 1u);  // reached, with the record still intact
}

TEST(CallbackRecordTest, OwnerDroppingTheBurstInsideACallbackDoesNotEndItMidWalk) {
  // The burst handed in is the owner's own reference; the first subscriber's callback
  // makes the owner drop it, and the second still reads its entry from it.
  ValueBurstRef owner(new ValueBurst);
  CallbackRecordRef record = CreateCallbackRecord(kInputLevel3);
  ASSERT_TRUE(record);
  CountingSubscriber first, second;
  ASSERT_EQ(record->RetainSubscriber(&first, nullptr), 0);
  ASSERT_EQ(record->RetainSubscriber(&second, nullptr), 0);
  record->GetValue() = ControlPointValue(2.0f);
  ASSERT_EQ(owner->Append(record->GetAddress(), record->GetValue()), 0);
  first.hook = [&] { owner.ReleaseItem(); };
  record->NotifySubscribers(nullptr, nullptr, owner, 0);
  ASSERT_EQ(second.heard.size(), 1u);
  EXPECT_EQ(second.heard[0], ControlPointValue(2.0f));
}

TEST(CallbackRecordTest, RecycledRecordComesBackEmptyWithTheNewAddress) {
  CountingSubscriber s;
  {
    CallbackRecordRef old = CreateCallbackRecord(kInputLevel3);
    ASSERT_TRUE(old);
    old->GetValue() = ControlPointValue(3.0f);
    ASSERT_EQ(old->RetainSubscriber(&s, nullptr), 0);
  }
  ControlPointAddress mute(-113, -91, 2);
  mute.SetFlag(5);
  CallbackRecordRef fresh = CreateCallbackRecord(mute);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->GetValue().GetType(), kValueTypeUnset);
  EXPECT_EQ(fresh->GetNumSubscribers(), 0u);
  EXPECT_EQ(fresh->GetAddress(), mute);
  EXPECT_EQ(fresh->GetAddress().GetFlag(), 5);
}

TEST(CallbackRecordTest, RetainReportsATableThatCannotGrow) {
  CallbackRecordRef record = CreateCallbackRecord(kInputLevel3);
  ASSERT_TRUE(record);
  record->GetValue() = ControlPointValue(1.0f);
  // Seven subscribers fill the first bucket array; the eighth needs a bigger one.
  CountingSubscriber seven[7];
  for (CountingSubscriber& other : seven) ASSERT_EQ(record->RetainSubscriber(&other, nullptr), 0);
  CountingSubscriber s;
  msgkit_test::LogCapture log;
  {
    msgkit_test::FailureGuard fail(1);
    EXPECT_EQ(record->RetainSubscriber(&s, nullptr), -1);
  }
  EXPECT_TRUE(s.heard.empty());
  EXPECT_EQ(record->GetNumSubscribers(), 7u);
  EXPECT_FALSE(log.lines.empty());
}

}  // namespace
}  // namespace msgkit
