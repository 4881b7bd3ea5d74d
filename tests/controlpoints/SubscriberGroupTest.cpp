// SubscriberGroupTest.cpp — records subscribed alike share one group; runs noted for a group reach its members once.
#include "controlpoints/SubscriberGroup.h"

#include "controlpoints/CallbackRecord.h"
#include "controlpoints/IControlPointValueSubscriber.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Takes runs; records each as "p0,p1,..." and the queue it got.
class RunSubscriber : public IControlPointValueSubscriber {
 public:
  // Opts in to runs. Without this a subscriber is kept in a record's plain list instead of a group
  // and gets its values one at a time.
  RunSubscriber() { SetTakesBurstRuns(true); }
  // The prefix keeps a value told singly apart from a run, whose text holds positions in the burst
  // and not values.
  void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue& value) override {
    events.push_back("plain " + std::to_string(value.GetInt32()));
  }
  void ControlPointValuesInBurst(const ValueBurst&, const Ref<const BurstPositions>& positions) override {
    std::string text;
    for (uint32_t i = 0; i < positions->items.GetNumItems(); ++i) {
      text += (i > 0 ? "," : "") + std::to_string(positions->items[i]);
    }
    events.push_back(text);
    // Kept only to compare identities, which shows whether two members were handed the same queue
    // or copies of it. It does not keep the queue alive, so it must not be dereferenced later.
    runs.push_back(positions.GetItem());
  }
  std::vector<std::string> events;
  std::vector<const BurstPositions*> runs;
};

// The addresses differ only in their last component, 0 up to count - 1, so the records are
// distinct but otherwise alike.
std::vector<CallbackRecordRef> Records(int count) {
  std::vector<CallbackRecordRef> records;
  for (int i = 0; i < count; ++i) records.push_back(CreateCallbackRecord(ControlPointAddress(-114, -94, int16_t(i))));
  return records;
}

TEST(SubscriberGroupTest, RecordsSubscribedAlikeShareOneGroup) {
  std::vector<CallbackRecordRef> records = Records(3);
  RunSubscriber a;
  RunSubscriber b;
  // Each subscribes to every record in turn, as a client's request does.
  for (RunSubscriber* subscriber : {&a, &b}) {
    for (CallbackRecordRef& record : records) ASSERT_EQ(record->RetainSubscriber(subscriber, nullptr), 0);
  }
  // Compared by address throughout the test. The third record stays in this group to the end, so
  // the group lives on and no later group can turn up at the same address.
  const SubscriberGroup* shared = records[0]->GetGroup().GetItem();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->GetMembers().GetNumItems(), 2u);
  EXPECT_EQ(records[1]->GetGroup().GetItem(), shared);
  EXPECT_EQ(records[2]->GetGroup().GetItem(), shared);

  // The same departure from the same group lands in one group again.
  ASSERT_EQ(records[0]->ReleaseSubscriber(&a), 0);
  // Both records left the same group through the same subscriber, so they meet in one new group
  // holding only b. The third record's membership is unaffected.
  ASSERT_EQ(records[1]->ReleaseSubscriber(&a), 0);
  EXPECT_EQ(records[0]->GetGroup().GetItem(), records[1]->GetGroup().GetItem());
  EXPECT_NE(records[0]->GetGroup().GetItem(), shared);
  ASSERT_EQ(records[0]->GetGroup()->GetMembers().GetNumItems(), 1u);
  EXPECT_EQ(records[0]->GetGroup()->GetMembers()[0], &b);

  // A subscriber joining in another order makes another group.
  std::vector<CallbackRecordRef> others = Records(1);
  // The members are the same two, but b comes before a here, and order is part of what makes a
  // group.
  ASSERT_EQ(others[0]->RetainSubscriber(&b, nullptr), 0);
  ASSERT_EQ(others[0]->RetainSubscriber(&a, nullptr), 0);
  EXPECT_NE(others[0]->GetGroup().GetItem(), shared);

  // The last one leaving leaves no group.
  ASSERT_EQ(records[0]->ReleaseSubscriber(&b), 0);
  EXPECT_FALSE(records[0]->GetGroup().IsValid());
  EXPECT_EQ(records[0]->GetNumSubscribers(), 0u);
}

TEST(SubscriberGroupTest, GroupsThatWentAwayAreMadeAfresh) {
  // Every group is gone between the rounds: the remembered additions must not name them.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The records live for one round only, and the round ends with both of them free of
    // subscribers. The next round repeats the same additions, possibly with new groups at reused
    // addresses, and has to end with a proper group of two again.
    std::vector<CallbackRecordRef> records = Records(2);
    RunSubscriber a;
    RunSubscriber b;
    for (RunSubscriber* subscriber : {&a, &b}) {
      for (CallbackRecordRef& record : records) ASSERT_EQ(record->RetainSubscriber(subscriber, nullptr), 0);
    }
    EXPECT_EQ(records[0]->GetGroup().GetItem(), records[1]->GetGroup().GetItem());
    ASSERT_EQ(records[0]->GetGroup()->GetMembers().GetNumItems(), 2u);
    // One record drops its subscribers all at once and the other one by one, so both ways of
    // emptying a group are covered.
    records[0]->ClearSubscribers();
    ASSERT_EQ(records[1]->ReleaseSubscriber(&a), 0);
    ASSERT_EQ(records[1]->ReleaseSubscriber(&b), 0);
  }
}

TEST(SubscriberGroupTest, EachMemberGetsTheGroupsRunOnceAsOneSharedQueue) {
  std::vector<CallbackRecordRef> records = Records(3);
  RunSubscriber a;
  RunSubscriber b;
  RunSubscriber c;
  // Each subscribes to every record in turn, as a client's request does.
  for (RunSubscriber* subscriber : {&a, &b}) {
    for (CallbackRecordRef& record : records) ASSERT_EQ(record->RetainSubscriber(subscriber, nullptr), 0);
  }
  // Joins the middle record alone, which moves that record to a group of a, b and c while the
  // outer two keep the group of a and b.
  ASSERT_EQ(records[1]->RetainSubscriber(&c, nullptr), 0);
  ValueBurstRef burst(new ValueBurst);
  PendingSubscriberTable marks;
  // The entry starts out false so the test can tell when it changes: it must still be false after
  // the pass and true once the runs are flushed.
  ASSERT_EQ(marks.PutValue(&a, false), 0);
  for (uint32_t i = 0; i < records.size(); ++i) {
    records[i]->GetValue() = ControlPointValue(int32_t(i));
    // Append returns the position of the new entry. The same position goes to NotifySubscribers,
    // which notes it for the record's group, and it is what later appears in the run.
    ASSERT_EQ(burst->Append(records[i]->GetAddress(), records[i]->GetValue()), int64_t(i));
    records[i]->NotifySubscribers(nullptr, &marks, burst, i);
  }
  EXPECT_TRUE(a.events.empty()) << "told during the pass";
  EXPECT_FALSE(*marks.GetValuePointer(&a)) << "marked before it was told";
  ASSERT_TRUE(HasPendingBurstRuns());
  // Delivery happens here, one run per group in the order the groups were first noted. Positions 0
  // and 2 therefore arrive together before position 1, so a member of several groups does not see
  // burst order across them.
  FlushPendingBurstRuns();
  EXPECT_FALSE(HasPendingBurstRuns());
  // Records 0 and 2 share the group of a and b; record 1's group also holds c.
  EXPECT_EQ(a.events, (std::vector<std::string>{"0,2", "1"}));
  EXPECT_EQ(b.events, (std::vector<std::string>{"0,2", "1"}));
  EXPECT_EQ(c.events, std::vector<std::string>{"1"});
  ASSERT_EQ(a.runs.size(), 2u);
  ASSERT_EQ(b.runs.size(), 2u);
  EXPECT_EQ(a.runs[0], b.runs[0]) << "members of one group got copies";
  EXPECT_EQ(a.runs[1], c.runs[0]) << "members of one group got copies";
  EXPECT_TRUE(*marks.GetValuePointer(&a));
}

TEST(SubscriberGroupTest, PlainValueToAMemberFollowsItsNotedRun) {
  std::vector<CallbackRecordRef> records = Records(2);
  RunSubscriber a;
  for (CallbackRecordRef& record : records) ASSERT_EQ(record->RetainSubscriber(&a, nullptr), 0);
  ValueBurstRef burst(new ValueBurst);
  records[0]->GetValue() = ControlPointValue(int32_t(5));
  ASSERT_EQ(burst->Append(records[0]->GetAddress(), records[0]->GetValue()), 0);
  // Notes position 0 for the group without telling anyone yet.
  records[0]->NotifySubscribers(nullptr, nullptr, burst, 0);
  records[1]->GetValue() = ControlPointValue(int32_t(7));
  // Without a burst the value is told at once. The run noted earlier has to go out first, or the
  // subscriber would see the newer value before the older one; here that happens without an
  // explicit flush, and nothing is left pending.
  records[1]->NotifySubscribers(nullptr, nullptr);
  EXPECT_EQ(a.events, (std::vector<std::string>{"0", "plain 7"}));
  EXPECT_FALSE(HasPendingBurstRuns());
}

// Takes plain values only.
class PlainSubscriber : public IControlPointValueSubscriber {
 public:
  void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue&) override {}
};

// Subscribers that take runs sit in the record's group and the others in its list, so the answer
// has to consider both places. One in each means that neither is the only one.
TEST(SubscriberGroupTest, OnlySubscriberIsFoundInTheListOrTheGroup) {
  RunSubscriber a;
  RunSubscriber b;
  PlainSubscriber p;
  IControlPointValueSubscriber* const all[] = {&a, &b, &p};
  struct Case {
    const char* what;
    std::vector<IControlPointValueSubscriber*> retained;
    std::vector<IControlPointValueSubscriber*> released;
    IControlPointValueSubscriber* only;  // null: none is the only one
  };
  // Retaining the same subscriber twice does not make it two, so "one subscribed twice" still
  // finds a alone. In the rows with releases, the one that remains counts as the only one, whether
  // the group or the list shrank.
  const Case cases[] = {
      {"one in a group", {&a}, {}, &a},
      {"one in the list", {&p}, {}, &p},
      {"two in a group", {&a, &b}, {}, nullptr},
      {"one in each", {&a, &p}, {}, nullptr},
      {"group of two, one left", {&a, &b}, {&a}, &b},
      {"one subscribed twice", {&a, &a}, {}, &a},
      {"list and group, the list left", {&p, &a}, {&p}, &a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CallbackRecordRef> records = Records(1);
    for (IControlPointValueSubscriber* s : c.retained) ASSERT_EQ(records[0]->RetainSubscriber(s, nullptr), 0);
    for (IControlPointValueSubscriber* s : c.released) ASSERT_EQ(records[0]->ReleaseSubscriber(s), 0);
    // Asks about all three subscribers, so a row also fails if one that left, or never joined, is
    // reported.
    for (IControlPointValueSubscriber* s : all) EXPECT_EQ(records[0]->IsOnlySubscriber(s), s == c.only);
  }
}

TEST(SubscriberGroupTest, ExcludedMemberLeavesTheOthersToldOneByOne) {
  std::vector<CallbackRecordRef> records = Records(1);
  RunSubscriber a;
  RunSubscriber writer;
  ASSERT_EQ(records[0]->RetainSubscriber(&a, nullptr), 0);
  ASSERT_EQ(records[0]->RetainSubscriber(&writer, nullptr), 0);
  ValueBurstRef burst(new ValueBurst);
  records[0]->GetValue() = ControlPointValue(int32_t(3));
  ASSERT_EQ(burst->Append(records[0]->GetAddress(), records[0]->GetValue()), 0);
  // A group's run goes to all its members, so it can't be used when one of them must be left out.
  // The remaining member gets the plain value even though a burst and a position were passed.
  records[0]->NotifySubscribers(&writer, nullptr, burst, 0);
  // Sends out any run that might have been noted after all, so the checks below would catch one
  // reaching either subscriber.
  FlushPendingBurstRuns();
  EXPECT_EQ(a.events, std::vector<std::string>{"plain 3"});
  EXPECT_TRUE(writer.events.empty()) << "the writer heard its own value";
}

}  // namespace
}  // namespace msgkit
