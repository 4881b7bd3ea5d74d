// SignalCatcherTest.cpp — Control-C and SIGTERM as a shutdown request, and the second signal that still ends.
#include "platform/SignalCatcher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Raises real signals in the test process and checks that the first becomes a pending request with
// a readable descriptor, while a second one during that request still kills. Handlers and request
// are process-wide, so TearDown resets both to keep one test's state out of the next.
class SignalCatcherTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::RemoveShutdownSignalHandlers();
    platform::ClearShutdownSignal();
  }
};

bool IsReadable(int fd) {
  struct pollfd entry = {fd, POLLIN, 0};
  // The zero timeout makes poll report the present state at once, so checking a drained descriptor
  // cannot hang.
  return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

TEST_F(SignalCatcherTest, CaughtSignalBecomesRequestAndWakesDescriptor) {
  for (int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    ASSERT_EQ(platform::InstallShutdownSignalHandlers(), 0);
    ASSERT_GE(platform::ShutdownSignalFd(), 0);
    EXPECT_FALSE(platform::IsShutdownRequested());
    ASSERT_EQ(raise(signalNumber), 0);  // the process survives it
    EXPECT_TRUE(platform::IsShutdownRequested());
    EXPECT_TRUE(IsReadable(platform::ShutdownSignalFd()));
    // With the request still pending, the SIGTERM round's raise would end the test program.
    platform::ClearShutdownSignal();
    EXPECT_FALSE(platform::IsShutdownRequested());
    EXPECT_FALSE(IsReadable(platform::ShutdownSignalFd()));
  }
}

TEST_F(SignalCatcherTest, SecondSignalWhileRequestPendingEndsProcess) {
  // The fatal signal has to strike a forked child, and exit codes 2 to 4 tell which step failed
  // there.
  const pid_t child = fork();
  if (child == 0) {
    if (platform::InstallShutdownSignalHandlers() != 0) _exit(2);
    raise(SIGINT);
    if (!platform::IsShutdownRequested()) _exit(3);
    raise(SIGINT);  // nobody handled the first: this one ends the process
    _exit(4);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
