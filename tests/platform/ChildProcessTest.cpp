// ChildProcessTest.cpp — spawning from argument vectors, waiting with a limit, and signals only to verified processes.
#include "platform/ChildProcess.h"

#include "platform/MonotonicClock.h"
#include "platform/ProcessIdentity.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Starts real short-lived programs through ChildProcess and checks how their ends are waited for,
// reported and cleaned up. Start takes an argument vector closed by a null entry; from then on the
// handle holds the child until a successful Wait, KillAndReap or ReleaseToReaper. Released
// children are collected by repeated calls of ReapReleasedChildren. VerifiedProcess is the other
// way to reach a process: it opens an id only together with an identity read earlier.
TEST(ChildProcessTest, ReportsTheExitCodeOrTheSignalThatEndedTheChild) {
  struct Row {
    const char* name;
    const char* script;
    // A child ended by a signal is expected as 128 plus the signal's number: SIGTERM is 15 on
    // Linux, so that row expects 143.
    int32_t exitCode;
  };
  const Row rows[] = {
      {"NormalExit", "exit 7", 7},
      {"KilledBySignal", "kill -TERM $$", 128 + SIGTERM},
      {"Success", "true", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChildProcess child;
    const char* argv[] = {"/bin/sh", "-c", row.script, nullptr};
    ASSERT_EQ(child.Start(argv, ChildStdio()), 0);
    int status = 0;
    ASSERT_EQ(child.Wait(&status, 10'000'000), 0);
    EXPECT_EQ(ExitCodeFromWaitStatus(status), row.exitCode);
    EXPECT_FALSE(child.IsStarted());
  }
}

TEST(ChildProcessTest, AWaitWithALimitLeavesARunningChildHeld) {
  ChildProcess child;
  const char* argv[] = {"sleep", "60", nullptr};  // found on PATH
  ASSERT_EQ(child.Start(argv, ChildStdio()), 0);
  EXPECT_EQ(child.Wait(nullptr, 1000), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_TRUE(child.IsStarted());
  EXPECT_FALSE(child.HasEnded());
  const pid_t pid = child.Pid();
  child.KillAndReap();
  // Signal 0 delivers nothing and only asks whether the id exists. A zombie would still be found,
  // so the failure shows that the child was reaped, not just killed.
  EXPECT_EQ(kill(pid, 0), -1);
}

// A child handed to the reaper is reaped once it ends (no zombie), one still running is kept.
TEST(ChildProcessTest, ReleasedChildrenAreReapedOnceTheyEnd) {
  ChildProcess quick;
  ChildProcess slow;
  const char* quickArgv[] = {"true", nullptr};
  const char* slowArgv[] = {"sleep", "60", nullptr};
  ASSERT_EQ(quick.Start(quickArgv, ChildStdio()), 0);
  ASSERT_EQ(slow.Start(slowArgv, ChildStdio()), 0);
  const pid_t quickPid = quick.Pid();
  const pid_t slowPid = slow.Pid();
  quick.ReleaseToReaper();
  slow.ReleaseToReaper();
  EXPECT_FALSE(quick.IsStarted());

  // The count returned is of released children not yet reaped: it falls from 2 to 1 once `true`
  // ends. The deadline keeps either loop from hanging.
  const uint64_t deadline = MonotonicMicros() + 10'000'000;
  while (ReapReleasedChildren() > 1 && MonotonicMicros() < deadline) usleep(1000);
  EXPECT_EQ(ReapReleasedChildren(), 1u);
  errno = 0;
  EXPECT_EQ(waitpid(quickPid, nullptr, WNOHANG), -1);  // already reaped: not our child any more
  EXPECT_EQ(errno, ECHILD);

  ASSERT_EQ(kill(slowPid, SIGKILL), 0);
  while (ReapReleasedChildren() > 0 && MonotonicMicros() < deadline) usleep(1000);
  EXPECT_EQ(ReapReleasedChildren(), 0u);
}

TEST(ChildProcessTest, RefusesWhatCannotBeStarted) {
  ChildProcess child;
  const char* missing[] = {"/nonexistent/program", nullptr};
  EXPECT_EQ(child.Start(missing, ChildStdio()), -1);
  const char* empty[] = {nullptr};
  EXPECT_EQ(child.Start(empty, ChildStdio()), -1);
  EXPECT_EQ(child.Signal(SIGTERM), -1);
  EXPECT_EQ(child.Wait(), -1);
}

TEST(ChildProcessTest, AVerifiedHandleSignalsOnlyTheProcessWhoseIdentityMatches) {
  ChildProcess child;
  const char* argv[] = {"/bin/sleep", "60", nullptr};
  ASSERT_EQ(child.Start(argv, ChildStdio()), 0);
  ProcessIdentity identity;
  ASSERT_EQ(ReadProcessIdentity(child.Pid(), &identity), 0);
  EXPECT_TRUE(identity.IsKnown());

  ProcessIdentity later = identity;
  later.startTicks += 1;  // the same id, started later: another process
  VerifiedProcess impostor;
  EXPECT_EQ(impostor.Open(child.Pid(), later), -1);
  EXPECT_EQ(errno, ESTALE);
  ProcessIdentity otherProgram = identity;
  otherProgram.executableInode += 1;
  EXPECT_EQ(impostor.Open(child.Pid(), otherProgram), -1);
  // The refused opens left this handle without a process, so even SIGKILL reaches nobody.
  EXPECT_EQ(impostor.Signal(SIGKILL), -1);
  EXPECT_FALSE(child.HasEnded());

  VerifiedProcess process;
  ASSERT_EQ(process.Open(child.Pid(), identity), 0);
  EXPECT_EQ(process.WaitForEnd(1000), -1);
  ASSERT_EQ(process.Signal(SIGTERM), 0);
  EXPECT_EQ(process.WaitForEnd(10'000'000), 0);
  int status = 0;
  // WaitForEnd saw the end but did not collect the status, so the child's own handle can still
  // read it.
  ASSERT_EQ(child.Wait(&status), 0);
  EXPECT_EQ(ExitCodeFromWaitStatus(status), 128 + SIGTERM);
  VerifiedProcess gone;
  // The fallback id lies above the highest id Linux hands out.
  EXPECT_EQ(gone.Open(child.Pid() > 0 ? child.Pid() : 999999999, identity), -1);
}

}  // namespace
}  // namespace platform
