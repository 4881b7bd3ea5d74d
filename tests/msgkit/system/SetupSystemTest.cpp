// SetupSystemTest.cpp — set-up nesting, single-threaded mode and the global lock.
#include "msgkit/system/SetupSystem.h"

#include "msgkit/system/ProcessMutex.h"
#include "msgkit/util/Log.h"
#include "support/ChildScenario.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

constexpr const char* kNoSetupText =
    "Please instantiate a CompleteSetupSystem object on the stack before doing any logging "
    "(at beginning of main() is preferred)\n";

// Runs before main: no set-up object exists yet.
MSGKIT_CHILD_SCENARIO(LogWithoutSetup) {
  if (GlobalMutex() != nullptr) return 1;
  (void)WriteLogLine(kLogInfo, "must not appear\n");
  return 2;  // logging returned instead of ending the process
}

MSGKIT_CHILD_SCENARIO(SingleThreadedSetup) {
  CompleteSetupSystem setup(true);
  ProcessMutex* global = GlobalMutex();
  if (global == nullptr) return 1;  // must be a disabled mutex, not a missing one
  if (global->IsEnabled()) return 2;
  ProcessMutex later;
  if (later.IsEnabled()) return 3;
  if (later.Acquire() != 0 || later.Acquire() != 0) return 4;
  if (later.Release() != 0 || later.Release() != 0) return 5;
  if (WriteLogLine(kLogInfo, "logged single-threaded\n") != 0) return 6;
  return 0;
}

// Only the outermost set-up decides the mode and provides the global lock; once the
// outermost one is gone, logging refuses to run again.
MSGKIT_CHILD_SCENARIO(NestedSetup) {
  {
    CompleteSetupSystem outer;
    ProcessMutex* global = GlobalMutex();
    if (global == nullptr || !global->IsEnabled()) return 1;
    if (NetworkSetupNestingCount() != 1) return 2;
    {
      CompleteSetupSystem inner(true);  // nested: its flag is ignored
      if (GlobalMutex() != global) return 3;
      if (NetworkSetupNestingCount() != 2) return 4;
      ProcessMutex made;
      if (!made.IsEnabled()) return 5;
    }
    if (GlobalMutex() != global || !global->IsEnabled()) return 6;
    if (NetworkSetupNestingCount() != 1) return 7;
  }
  if (GlobalMutex() != nullptr) return 8;
  if (NetworkSetupNestingCount() != 0) return 9;
  (void)WriteLogLine(kLogInfo, "must not appear\n");
  return 10 + 1;  // logging returned instead of ending the process
}

TEST(SetupSystemTest, LoggingWithoutSetupPrintsInstructionAndExitsWithTen) {
  const msgkit_test::ChildResult child = msgkit_test::RunChildScenario("LogWithoutSetup");
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exitCode, 10);
  EXPECT_EQ(child.output, kNoSetupText);
}

TEST(SetupSystemTest, SingleThreadedSetupGivesDisabledGlobalLockAndLoggingStillWorks) {
  const msgkit_test::ChildResult child = msgkit_test::RunChildScenario("SingleThreadedSetup");
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_NE(child.output.find("] logged single-threaded\n"), std::string::npos) << child.output;
}

TEST(SetupSystemTest, NestedSetupKeepsOuterGlobalLockUntilOuterEnds) {
  const msgkit_test::ChildResult child = msgkit_test::RunChildScenario("NestedSetup");
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exitCode, 10) << "a scenario check failed when the code is not 10";
  EXPECT_EQ(child.output, kNoSetupText);
}

TEST(SetupSystemTest, MainSetupProvidesEnabledGlobalLock) {
  ProcessMutex* global = GlobalMutex();
  ASSERT_NE(global, nullptr);
  EXPECT_TRUE(global->IsEnabled());
  EXPECT_FALSE(IsSingleThreadedMode());
}

TEST(ProcessMutexTest, HolderMayAcquireAgain) {
  ProcessMutex mutex;
  ASSERT_EQ(mutex.Acquire(), 0);
  ASSERT_EQ(mutex.Acquire(), 0);  // a plain mutex would deadlock here
  ASSERT_EQ(mutex.Release(), 0);
  ASSERT_EQ(mutex.Release(), 0);
  // Fully released: another thread can take it (would hang if a release were missing).
  int32_t otherResult = -1;
  std::thread other([&] {
    otherResult = mutex.Acquire();
    if (otherResult == 0) otherResult = mutex.Release();
  });
  other.join();
  EXPECT_EQ(otherResult, 0);
}

TEST(ProcessMutexTest, SerialisesThreads) {
  ProcessMutex mutex;
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  volatile int64_t counter = 0;  // a plain read-modify-write: loses updates when unguarded
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (mutex.Acquire() != 0) return;
        counter = counter + 1;
        (void)mutex.Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, int64_t(kThreads) * kRounds);
}

TEST(ProcessMutexTest, DisabledMutexSucceedsWithoutLocking) {
  ProcessMutex mutex;
  mutex.Disable();
  EXPECT_FALSE(mutex.IsEnabled());
  EXPECT_EQ(mutex.Acquire(), 0);
  EXPECT_EQ(mutex.Release(), 0);
  EXPECT_EQ(mutex.Release(), 0);  // nothing to unbalance
}

}  // namespace
}  // namespace msgkit
