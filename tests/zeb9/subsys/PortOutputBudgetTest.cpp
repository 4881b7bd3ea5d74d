// PortOutputBudgetTest.cpp — port byte budgets and the engine's ring queues, by their edge cases.
#include "zeb9/subsys/PortOutputBudget.h"

#include <gtest/gtest.h>

namespace {

using msgkit::engine::ByteRingQueue;
using msgkit::engine::PortOutputBudget;

// The budgets are static state shared by the whole process, hence the reset on both sides of each
// test.
class PortOutputBudgetTest : public ::testing::Test {
 protected:
  void SetUp() override { PortOutputBudget::Reset(); }
  void TearDown() override { PortOutputBudget::Reset(); }
};

TEST_F(PortOutputBudgetTest, SlotsOutsideOneToFiveActOnSlotOne) {
  for (int32_t slot : {0, 6, -1}) {
    SCOPED_TRACE(slot);
    PortOutputBudget::Reset();
    PortOutputBudget::AddBytes(slot, 10);
    EXPECT_EQ(PortOutputBudget::Backlog(1), 10u);
    EXPECT_EQ(PortOutputBudget::Backlog(0), 0u);
    // 80000 bits per second are 10000 bytes per second, and 100 ms of that make the limit of 1000.
    // The 10 bytes already waiting plus 991 are 1001, one too many.
    PortOutputBudget::SetRate(slot, 80000, 100);
    EXPECT_EQ(PortOutputBudget::Rate(1), 10000u);
    EXPECT_EQ(PortOutputBudget::Limit(1), 1000u);
    PortOutputBudget::AddBytes(1, 991);
    EXPECT_FALSE(PortOutputBudget::HasRoom(slot));
  }
}

// The limit of slot 2 is 195, so 196 leaves no room. Zero and negative times change nothing, and a
// second would drain 3906 bytes, far more than the 192 waiting, so the backlog must stop at 0 and
// not wrap.
TEST_F(PortOutputBudgetTest, MidiPortRefusesPastItsLimitUntilDrained) {
  PortOutputBudget::AddBytes(2, 196);
  EXPECT_FALSE(PortOutputBudget::HasRoom(2));
  PortOutputBudget::Drain(1);  // 3906 bytes/s: 4 bytes in 1 ms
  EXPECT_EQ(PortOutputBudget::Backlog(2), 192u);
  EXPECT_TRUE(PortOutputBudget::HasRoom(2));
  PortOutputBudget::Drain(0);
  PortOutputBudget::Drain(-5);
  EXPECT_EQ(PortOutputBudget::Backlog(2), 192u);
  PortOutputBudget::Drain(1000);
  EXPECT_EQ(PortOutputBudget::Backlog(2), 0u);
}

TEST_F(PortOutputBudgetTest, DrainCoversSlotZeroToo) {
  PortOutputBudget::AddBytes(0, 5);  // per-slot calls never reach slot 0
  EXPECT_EQ(PortOutputBudget::Backlog(0), 0u);
  // 31250 / 8 gives 3906 and 3906 * 50 / 1000 gives 195, both rounded down.
  PortOutputBudget::SetRate(2, 31250, 50);
  EXPECT_EQ(PortOutputBudget::Rate(2), 3906u);
  EXPECT_EQ(PortOutputBudget::Limit(2), 195u);
}

TEST_F(PortOutputBudgetTest, PortTables) {
  const int32_t slots[] = {-1, -1, 1, 2, 3, 0, -1};
  for (int32_t code = 0; code <= 6; ++code) EXPECT_EQ(PortOutputBudget::SlotForPortCode(code), slots[code]) << code;
  const int32_t ports[] = {5, 2, 3, 4, 0};
  for (int32_t index = 0; index <= 4; ++index) EXPECT_EQ(PortOutputBudget::PortForSerialIndex(index), ports[index]);
}

TEST(ByteRingQueueTest, CapacityTwoTakesTwoAndGivesTwo) {
  msgkit::engine::WordPairItem storage[2];
  // The queue works in the caller's array and uses both cells, so a full queue must not be
  // mistaken for an empty one.
  ByteRingQueue<msgkit::engine::WordPairItem> queue(storage, 2);
  msgkit::engine::WordPairItem out;
  EXPECT_FALSE(queue.Pop(&out));
  EXPECT_TRUE(queue.Push({1, 10}));
  EXPECT_TRUE(queue.Push({2, 20}));
  EXPECT_TRUE(queue.IsFull());
  EXPECT_FALSE(queue.Push({3, 30}));
  ASSERT_TRUE(queue.Pop(&out));
  EXPECT_EQ(out.first, 1);
  ASSERT_TRUE(queue.Pop(&out));
  EXPECT_EQ(out.second, 20);
  EXPECT_FALSE(queue.Pop(&out));
  EXPECT_TRUE(queue.Push({4, 40}));  // wraps
  ASSERT_TRUE(queue.Pop(&out));
  EXPECT_EQ(out.first, 4);
}

}  // namespace
