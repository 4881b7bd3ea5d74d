// EventSchedulerTest.cpp — a player's event heap: due order, immediate events, cancel and generations, a full heap.
#include "zeb9/casl/EventScheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace msgkit::engine;

// Log of the userData of each callback that ran, in run order. The list is static because the
// scheduler takes a plain function pointer with no object behind it.
struct Ran {
  static std::vector<intptr_t>& List() {
    static std::vector<intptr_t> list;
    return list;
  }
  static void Record(int32_t, intptr_t userData) { List().push_back(userData); }
};

// Stands in for the port that short messages go to. Each row holds port, first byte and second
// byte.
struct SentNotes {
  static std::vector<std::vector<int32_t>>& List() {
    static std::vector<std::vector<int32_t>> list;
    return list;
  }
  static void Send(int32_t port, uint8_t first, uint8_t second) { List().push_back({port, first, second}); }
};

class EventSchedulerTest : public ::testing::Test {
 protected:
  // Both logs outlive a test, so entries from the previous one would show up here unless cleared.
  void SetUp() override {
    Ran::List().clear();
    SentNotes::List().clear();
    SetShortMessageSender(&SentNotes::Send);
  }
  // The sender is set outside the scheduler object, so it must be taken back or it stays in place
  // for later tests.
  void TearDown() override { SetShortMessageSender(nullptr); }
  EventScheduler scheduler_;
};

TEST_F(EventSchedulerTest, RunsDueEventsInTimeOrderAndQueueOrderWithinATick) {
  EXPECT_GE(scheduler_.Schedule(30, &Ran::Record, 3), 1);
  EXPECT_GE(scheduler_.Schedule(10, &Ran::Record, 1), 1);
  EXPECT_GE(scheduler_.Schedule(20, &Ran::Record, 2), 1);
  EXPECT_GE(scheduler_.Schedule(20, &Ran::Record, 22), 1);
  // Run takes an absolute tick, not a step: at 19 only the event due at 10 is ready.
  scheduler_.Run(19);
  EXPECT_EQ(Ran::List(), std::vector<intptr_t>({1}));
  scheduler_.Run(20);  // two events due at the same tick both run
  EXPECT_EQ(Ran::List(), std::vector<intptr_t>({1, 2, 22}));
  EXPECT_EQ(scheduler_.BaseTime(), 20);
  EXPECT_EQ(scheduler_.Count(), 1);
  // Later events count from the base time.
  EXPECT_GE(scheduler_.Schedule(5, &Ran::Record, 4), 1);
  // A delay of 5 from base time 20 is due at 25, so value 4 runs before value 3, which was queued
  // first but is due at 30.
  scheduler_.Run(40);
  EXPECT_EQ(Ran::List(), std::vector<intptr_t>({1, 2, 22, 4, 3}));
}

TEST_F(EventSchedulerTest, DelayBelowOneRunsAtOnce) {
  // -1 is also the answer of a full heap, so the return value alone does not tell whether the
  // callback ran.
  for (int32_t delay : {0, -3}) EXPECT_EQ(scheduler_.Schedule(delay, &Ran::Record, delay), -1);
  EXPECT_EQ(Ran::List(), std::vector<intptr_t>({0, -3}));
  EXPECT_EQ(scheduler_.Count(), 0);
  EXPECT_EQ(scheduler_.BaseTime(), 0);
}

TEST_F(EventSchedulerTest, FullHeapRefusesTheNextEventAndKeepsTheOthers) {
  // Delays fall as i rises, so each new event is due before all those already in the heap.
  for (int32_t i = 0; i < kMaxScheduledEvents; ++i) ASSERT_GE(scheduler_.Schedule(kMaxScheduledEvents - i, &Ran::Record, i), 1);
  EXPECT_EQ(scheduler_.Schedule(1, &Ran::Record, 9999), -1);
  scheduler_.Run(kMaxScheduledEvents);
  ASSERT_EQ(Ran::List().size(), size_t(kMaxScheduledEvents));
  // The last one scheduled, due at tick 1, comes first, so the values count down.
  for (int32_t i = 0; i < kMaxScheduledEvents; ++i) EXPECT_EQ(Ran::List()[size_t(i)], kMaxScheduledEvents - 1 - i);
}

TEST_F(EventSchedulerTest, CancelStillSendsShortMessages) {
  ASSERT_GE(scheduler_.Schedule(10, &ShortMessageEvent, PackShortMessage(3, 0x90, 0x40)), 1);
  ASSERT_GE(scheduler_.Schedule(10, &Ran::Record, 7), 1);
  // Cancelling sends the waiting short message right away, ahead of its tick 10, while the
  // ordinary callback is dropped without running.
  scheduler_.Cancel(true);
  EXPECT_EQ(SentNotes::List(), std::vector<std::vector<int32_t>>({{3, 0x90, 0x40}}));
  EXPECT_TRUE(Ran::List().empty());
  EXPECT_EQ(scheduler_.Count(), 0);
}

TEST_F(EventSchedulerTest, CancelOfOlderGenerationsDisablesOnlyThem) {
  ASSERT_GE(scheduler_.Schedule(10, &Ran::Record, 1), 1);
  ASSERT_GE(scheduler_.Schedule(10, &ShortMessageEvent, PackShortMessage(2, 0x80, 0x3C)), 1);
  // Splits the queue: the two events above belong to the older generation, the next one to the
  // current generation, which Cancel(false) spares.
  scheduler_.NewGeneration();
  ASSERT_GE(scheduler_.Schedule(10, &Ran::Record, 2), 1);
  scheduler_.Cancel(false);
  EXPECT_EQ(SentNotes::List().size(), 1u);
  scheduler_.Run(10);
  EXPECT_EQ(Ran::List(), std::vector<intptr_t>({2}));
  EXPECT_EQ(SentNotes::List().size(), 1u);  // the disabled event does not send again
}

TEST_F(EventSchedulerTest, FlushModesRunOrDropEverything) {
  ASSERT_GE(scheduler_.Schedule(100, &Ran::Record, 1), 1);
  ASSERT_GE(scheduler_.Schedule(50, &Ran::Record, 2), 1);
  scheduler_.SetFlushMode(FlushMode::kRunAll);
  // Run-all ignores due times but keeps their order, so 50 runs before 100. The mode then falls
  // back to run-due, and the base time becomes the 1 passed in, not 100.
  scheduler_.Run(1);
  EXPECT_EQ(Ran::List(), std::vector<intptr_t>({2, 1}));
  EXPECT_EQ(scheduler_.Mode(), FlushMode::kRunDue);
  EXPECT_EQ(scheduler_.BaseTime(), 1);
  ASSERT_GE(scheduler_.Schedule(5, &Ran::Record, 3), 1);
  scheduler_.CancelOf(3);
  // The event was due at 1 + 5 = 6, so this run would have reached it.
  scheduler_.Run(10);
  EXPECT_EQ(Ran::List().size(), 2u);
  ASSERT_GE(scheduler_.Schedule(5, &Ran::Record, 4), 1);
  scheduler_.SetFlushMode(FlushMode::kDiscardAll);
  // Due at 10 + 5 = 15, the event would run here in run-due mode; discard drops it instead.
  scheduler_.Run(100);
  EXPECT_EQ(Ran::List().size(), 2u);
  EXPECT_EQ(scheduler_.Count(), 0);
}

}  // namespace
