// SharedUsageLimitProxyMemoryAllocatorTest.cpp — the instance total in shared memory: 100 KiB steps, reserve, limit, slots.
#include "zebcpxd/SharedUsageLimitProxyMemoryAllocator.h"

#include "msgkit/util/AllocationFailure.h"
#include "support/LogCapture.h"
#include "zebcpxd/AutoCleanupProxyMemoryAllocator.h"
#include "platform/PrivateFolder.h"
#include "zebcpxd/ZebcpxdTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

using zebcpxd_test::AreaBytes;
using zebcpxd_test::ScopedInstanceKey;
using zebcpxd_test::WordAt;
using zebcpxd_test::WriteWords;

constexpr uint32_t kMegabyte = 1024 * 1024;

int countCleanupCalls = 0;
void CountCleanup() { ++countCleanupCalls; }

class SharedUsageTest : public ::testing::Test {
 protected:
  SharedUsageLimitProxyMemoryAllocatorRef Make(int32_t slot, uint32_t limit,
                                               const MemoryAllocatorRef& slave = MemoryAllocatorRef()) {
    SharedUsageLimitProxyMemoryAllocatorRef allocator(
        NewObject<SharedUsageLimitProxyMemoryAllocator>(key_.Text().c_str(), slot, 6, slave, limit));
    EXPECT_TRUE(allocator);
    EXPECT_TRUE(allocator->HasArea());
    return allocator;
  }
  uint32_t Total() { return WordAt(AreaBytes(key_.Text()), 0); }
  uint32_t Slot(int32_t slot) { return WordAt(AreaBytes(key_.Text()), 4 + 4 * size_t(slot)); }

  ScopedInstanceKey key_{"Mem"};
};

TEST_F(SharedUsageTest, TakesWholeStepsOf100KiBFromTheTotal) {
  const auto allocator = Make(2, 0xFFFFFFFFu);
  EXPECT_EQ(AreaBytes(key_.Text()).size(), 28u);  // total + six slots
  EXPECT_EQ(allocator->AboutToAllocate(0, 1000), 0);
  EXPECT_EQ(Total(), 102400u);
  EXPECT_EQ(Slot(2), 102400u);
  EXPECT_EQ(allocator->GetLocalReserve(), 101400u);
  EXPECT_EQ(allocator->AboutToAllocate(0, 101400), 0);  // fits the reserve: the area is not touched
  EXPECT_EQ(Total(), 102400u);
  EXPECT_EQ(allocator->AboutToAllocate(0, 250000), 0);  // (250000 / 102400) * 102400 + 102400
  EXPECT_EQ(Total(), 102400u + 307200u);
}

TEST_F(SharedUsageTest, FreeingAboveTwoStepsOfReserveKeepsExactlyOneStep) {
  const auto allocator = Make(1, 0xFFFFFFFFu);
  ASSERT_EQ(allocator->AboutToAllocate(0, 307200), 0);  // a step of 409600 taken, 102400 left over
  EXPECT_EQ(Total(), 409600u);
  allocator->AboutToFree(0, 256000);
  EXPECT_EQ(allocator->GetLocalReserve(), 102400u);
  EXPECT_EQ(Total(), 153600u);
  EXPECT_EQ(Slot(1), 153600u);
  allocator->AboutToFree(0, 50000);  // 152400 in reserve: below two steps, kept
  EXPECT_EQ(allocator->GetLocalReserve(), 152400u);
  EXPECT_EQ(Total(), 153600u);
}

TEST_F(SharedUsageTest, SecondDaemonIsRefusedAtTheInstanceLimit) {
  const auto first = Make(0, kMegabyte);
  ASSERT_EQ(first->AboutToAllocate(0, 200 * 1024), 0);  // the first daemon holds 200 KiB (a 300 KiB step)

  Ref<AutoCleanupProxyMemoryAllocator> cleanup(NewObject<AutoCleanupProxyMemoryAllocator>());
  ASSERT_TRUE(cleanup);
  ASSERT_EQ(cleanup->GetCallbacks().AppendItem(OutOfMemoryCallbackRef(NewObject<FunctionOutOfMemoryCallback>(&CountCleanup))), 0);
  const auto second = Make(1, kMegabyte, cleanup);
  SetGlobalMemoryAllocator(second);
  countCleanupCalls = 0;
  void* block = msgkitAlloc(900 * 1024);
  SetGlobalMemoryAllocator(MemoryAllocatorRef());
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(countCleanupCalls, 2);
  EXPECT_TRUE(second->HasAllocationFailed());
  EXPECT_TRUE(cleanup->HasAllocationFailed());
  EXPECT_EQ(Slot(1), 0u);
  EXPECT_EQ(Total(), 307200u);
  EXPECT_EQ(second->GetNumAvailableBytes(0), kMegabyte - 307200u);
}

TEST_F(SharedUsageTest, ARestartRemovesThePredecessorsUsageFromTheTotal) {
  ASSERT_TRUE(WriteWords(key_.Text(), 28, 0, {500000, 0, 300000, 200000}));
  const auto restarted = Make(1, 0xFFFFFFFFu);
  EXPECT_EQ(Total(), 200000u);
  EXPECT_EQ(Slot(1), 0u);
  EXPECT_EQ(Slot(2), 200000u);
}

TEST_F(SharedUsageTest, GivesItsSlotBackWhenDestroyed) {
  {
    const auto allocator = Make(4, 0xFFFFFFFFu);
    ASSERT_EQ(allocator->AboutToAllocate(0, 5000), 0);
    const auto other = Make(3, 0xFFFFFFFFu);
    ASSERT_EQ(other->AboutToAllocate(0, 5000), 0);
    EXPECT_EQ(Total(), 204800u);
    uint32_t usage[6] = {};
    ASSERT_EQ(allocator->GetPerSlotUsage(usage), 0);
    EXPECT_EQ(usage[3], 102400u);
    EXPECT_EQ(usage[4], 102400u);
  }
  EXPECT_EQ(Total(), 0u);
  EXPECT_EQ(Slot(4), 0u);
}

TEST_F(SharedUsageTest, NeverGivesBackMoreThanItsSlotHolds) {
  ASSERT_TRUE(WriteWords(key_.Text(), 28, 0, {500000, 0, 0, 500000}));  // another daemon's bytes
  const auto allocator = Make(0, 0xFFFFFFFFu);
  ASSERT_EQ(allocator->AboutToAllocate(0, 1000), 0);
  EXPECT_EQ(Total(), 602400u);
  EXPECT_EQ(allocator->AdjustSharedUsage(-1000000), 0);
  EXPECT_EQ(Slot(0), 0u);
  EXPECT_EQ(Total(), 500000u);
}

TEST_F(SharedUsageTest, AReaderWithoutASlotReadsButNeverReserves) {
  ASSERT_TRUE(WriteWords(key_.Text(), 28, 0, {300000, 100000, 200000}));
  const auto reader = Make(-1, kMegabyte);
  uint32_t usage[6] = {};
  ASSERT_EQ(reader->GetPerSlotUsage(usage), 0);
  EXPECT_EQ(usage[0], 100000u);
  EXPECT_EQ(usage[1], 200000u);
  EXPECT_EQ(reader->GetNumAvailableBytes(0), kMegabyte - 300000u);
  EXPECT_EQ(reader->AboutToAllocate(0, 10), -1);
  EXPECT_EQ(Total(), 300000u);
}

// Whether another open of the area's file gets its lock at once: a lock left held by this
// process would stop every other daemon of the instance at its next allocation.
bool AreaLockIsFree(const std::string& name) {
  char folder[PATH_MAX];
  if (platform::PrivateUserFolder(folder, sizeof(folder)) != 0) return false;
  const std::string path = std::string(folder) + "/" + name + "__file";
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

TEST_F(SharedUsageTest, AReaderOnAnotherThreadNeverLeavesTheAreaLockedOrTheCountsWrong) {
  // The mixer daemon reads the usage on its own thread while allocations adjust it.
  const auto allocator = Make(1, 64 * kMegabyte);
  constexpr int kRounds = 20000;
  std::atomic<bool> reading{true};
  std::atomic<int> failedReads{0};
  std::thread reader([&] {
    uint32_t usage[6] = {};
    uint32_t total = 0;
    while (reading.load()) {
      if (allocator->GetPerSlotUsage(usage) != 0 || allocator->GetTotalUsage(&total) != 0) ++failedReads;
    }
  });
  int refused = 0;
  for (int i = 0; i < kRounds; ++i) {
    // Past two steps of reserve each way: every round takes from the total and gives back.
    if (allocator->AdjustSharedUsage(300 * 1024) != 0) ++refused;
    if (allocator->AdjustSharedUsage(-300 * 1024) != 0) ++refused;
  }
  reading = false;
  reader.join();
  // Checked first: reading the counts would wait for a lock left held.
  ASSERT_TRUE(AreaLockIsFree(key_.Text()));
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(failedReads.load(), 0);
  EXPECT_EQ(Total(), 0u);
  EXPECT_EQ(Slot(1), 0u);
}

// A daemon stopped (SIGSTOP) while it holds the area's lock keeps it for as long as it is
// stopped. A second open of the area is such a holder: its lock excludes this process's
// allocator just as another process's would.
TEST_F(SharedUsageTest, StepsAndReadingsNeverWaitForAHolderOfTheAreaLock) {
  const auto allocator = Make(2, 64 * kMegabyte);
  SharedMemoryArea holder;
  ASSERT_EQ(holder.Open(key_.Text().c_str(), 0, true), 0);
  ASSERT_TRUE(holder.IsLocked());
  std::future<std::vector<int32_t>> steps = std::async(std::launch::async, [&allocator] {
    uint32_t usage[6] = {};
    uint32_t total = 0;
    return std::vector<int32_t>{allocator->AboutToAllocate(0, 300 * 1024), allocator->GetPerSlotUsage(usage),
                                allocator->GetTotalUsage(&total), (allocator->AboutToFree(0, 300 * 1024), 0)};
  });
  const bool returned = steps.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  holder.Unlock();  // lets a blocked step finish either way
  ASSERT_TRUE(returned) << "a step waited for the area's lock";
  EXPECT_EQ(steps.get(), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(Total(), 102400u);  // one step kept as reserve
  EXPECT_EQ(Slot(2), 102400u);
}

// The cue server's helper threads (project writer, templates, password checks) allocate
// beside its loop, and a daemon runs without the global lock: every change of the
// reserve must hold while threads race, or an allocation is refused though the instance
// has no limit, and the bytes counted drift from the bytes held.
TEST_F(SharedUsageTest, ThreadsAllocatingAtOnceAreNeverRefusedAndBalanceTheirBytes) {
  const auto allocator = Make(2, 0xFFFFFFFFu);
  constexpr int kThreads = 4;
  constexpr int kRounds = 50000;
  std::atomic<int> refused{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      // Sizes that cross steps both ways: taking from the total and handing back.
      const uint32_t sizes[] = {64, 150'000, 4'000, 230'000 + 1000 * uint32_t(t)};
      for (int i = 0; i < kRounds; ++i) {
        const uint32_t size = sizes[i % 4];
        if (allocator->AboutToAllocate(0, size) != 0) {
          ++refused;
          continue;
        }
        allocator->AboutToFree(0, size);
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(refused.load(), 0);
  // Everything was given back: what the slot holds is exactly the reserve left.
  EXPECT_EQ(Slot(2), allocator->GetLocalReserve());
  EXPECT_EQ(Total(), Slot(2));
  EXPECT_LE(allocator->GetLocalReserve(), SharedUsageLimitProxyMemoryAllocator::kMaxReserveBytes);
}

TEST_F(SharedUsageTest, WithoutItsAreaItLogsOnceAndRefusesEverything) {
  msgkit_test::LogCapture log;
  const SharedUsageLimitProxyMemoryAllocatorRef allocator(
      NewObject<SharedUsageLimitProxyMemoryAllocator>("not/a/plain/name", 0, 6, MemoryAllocatorRef(), kMegabyte));
  ASSERT_TRUE(allocator);
  EXPECT_FALSE(allocator->HasArea());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("SharedUsageLimitProxyMemoryAllocator:  Couldn't initialize shared memory area [not/a/plain/name]!"),
            std::string::npos);
  uint32_t usage[6];
  EXPECT_EQ(allocator->GetPerSlotUsage(usage), -1);
  EXPECT_EQ(allocator->AboutToAllocate(0, 10), -1);
}

}  // namespace
}  // namespace msgkit
