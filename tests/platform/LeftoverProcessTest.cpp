// LeftoverProcessTest.cpp — processes of test programs that ended are ended by the next run; a running program's and unmarked ones are left alone.
#include "platform/ChildProcess.h"
#include "platform/TestLeftovers.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

// Starts `sleep` with the marker `marker` (none when null), the program's own restored.
void StartMarked(platform::ChildProcess& child, const char* marker) {
  const std::string own = getenv(test_resource::kTestProgramVariable);
  if (marker != nullptr) {
    ASSERT_EQ(setenv(test_resource::kTestProgramVariable, marker, 1), 0);
  } else {
    ASSERT_EQ(unsetenv(test_resource::kTestProgramVariable), 0);
  }
  const char* const argv[] = {"sleep", "60", nullptr};
  const int32_t started = child.Start(argv, platform::ChildStdio());
  ASSERT_EQ(setenv(test_resource::kTestProgramVariable, own.c_str(), 1), 0);
  ASSERT_EQ(started, 0);
}

TEST(LeftoverProcessTest, OnlyProcessesOfEndedTestProgramsAreEnded) {
  ASSERT_NE(getenv(test_resource::kTestProgramVariable), nullptr) << "the test main marks the program";
  const std::string own = getenv(test_resource::kTestProgramVariable);
  EXPECT_TRUE(test_resource::TestProgramRuns(own));
  // This program's start time, one tick later: a program of the same id that ended.
  const std::string reused = std::to_string(getpid()) + ":" + std::to_string(test_resource::ProcessStartTicks(getpid()) + 1);
  struct Case {
    const char* name;
    const char* marker;  // null: none
    bool ended;
  };
  const Case kCases[] = {
      {"NoSuchProgram", "999999999:5", true},
      {"IdReusedByAnotherProgram", reused.c_str(), true},
      {"ThisProgram", own.c_str(), false},
      {"Unmarked", nullptr, false},
  };
  platform::ChildProcess children[std::size(kCases)];
  for (size_t i = 0; i < std::size(kCases); ++i) StartMarked(children[i], kCases[i].marker);
  EXPECT_GE(test_resource::EndLeftoversOfEndedTestPrograms(), 2u);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].name);
    int status = 0;
    if (kCases[i].ended) {
      ASSERT_EQ(children[i].Wait(&status, 10'000'000), 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
      EXPECT_FALSE(children[i].HasEnded());
    }
  }
}

}  // namespace
