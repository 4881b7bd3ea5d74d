// PythonRoleTest.cpp — the built simframe program's "python" role: scripts, arguments, exit codes and the module search path.
#include "msgkit/system/TimeUtility.h"
#include "platform/ChildProcess.h"
#include "platform/UniqueDescriptor.h"
#include "util/OrvUtilityFunctions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test writes small Python scripts into a scratch folder holding its own simframe executable,
// starts that executable with the word "python" and a script path, and judges the run by its exit
// code and its combined output. The fixture builds and removes the folder, WriteFile fills it, and
// RunProgram does a whole run in one call. The streaming test drives the child by hand instead,
// because it must act while the script is still going. The search-path test also writes outside
// the scratch folder and changes the environment, so it undoes both itself.
constexpr uint64_t kPythonRunDeadlineMicros = 30'000'000;

// readlink adds no terminator and returns -1 on failure, so the length decides how much of the
// buffer counts; a failure gives an empty string. For /b/tests/prog the result is /b/tests,
// without a trailing slash.
std::string OwnFolder() {
  char self[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  const std::string path(self, length > 0 ? size_t(length) : 0);
  return path.substr(0, path.rfind('/'));
}

// Creates missing parent folders first: SetUp only composes the templates path, so the first
// script written there brings the folder into being. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& text) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream(path) << text;
}

struct ProgramResult {
  // Stays -1 when the pipe, the start or the wait fails, so such a run can't pass for a script
  // that ended with 0.
  int exitCode = -1;
  std::string output;
};

// Runs `args` with standard output and error on one pipe, to the end of its output.
ProgramResult RunProgram(const std::vector<std::string>& args) {
  ProgramResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  const platform::UniqueDescriptor readEnd(fds[0]);
  platform::UniqueDescriptor writeEnd(fds[1]);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  platform::ChildStdio stdio;
  stdio.output = writeEnd.Get();
  stdio.error = writeEnd.Get();
  platform::ChildProcess child;  // killed if still running when this returns
  if (child.Start(argv.data(), stdio) != 0) return result;
  // The parent's copy of the write end must go once the child has its own; otherwise read would
  // never report the end of the output and the loop would last the full 30 seconds.
  writeEnd.Reset();
  const uint64_t deadline = msgkit::CurrentRunTimeMicros() + kPythonRunDeadlineMicros;
  while (msgkit::CurrentRunTimeMicros() < deadline) {
    pollfd entry{readEnd.Get(), POLLIN, 0};
    // The 100 ms limit brings a silent child back to the deadline check; a timeout or an
    // interrupted poll just goes round again.
    if (poll(&entry, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(readEnd.Get(), buffer, sizeof(buffer));
    if (got <= 0) break;
    result.output.append(buffer, size_t(got));
  }
  int status = 0;
  // The wait gets a fresh 30 seconds, separate from the time spent reading.
  if (child.Wait(&status, kPythonRunDeadlineMicros) == 0) result.exitCode = platform::ExitCodeFromWaitStatus(status);
  return result;
}

// A copy of the program in a folder of its own, with a "templates" folder beside it,
// since the role finds its trusted modules next to the executable.
class PythonRoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the string must be writable and holds
    // the real folder name afterwards.
    std::string pattern = OwnFolder() + "/python-role-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    program_ = folder_ + "/simframe";
    const std::string built = OwnFolder().substr(0, OwnFolder().rfind('/')) + "/bin/simframe";
    // A hard link has its own path, so the running program sees this folder as its home; a
    // symbolic link would resolve back to the build's bin folder. Linking fails across file
    // systems, hence the copy.
    if (link(built.c_str(), program_.c_str()) != 0) {
      std::error_code error;
      ASSERT_TRUE(std::filesystem::copy_file(built, program_, error)) << built << ": " << error.message();
      std::filesystem::permissions(program_, std::filesystem::perms::owner_all, error);
    }
    templates_ = folder_ + "/templates/";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string folder_;
  std::string program_;
  std::string templates_;
};

TEST_F(PythonRoleTest, RunsTheScriptWithItsArgumentsAndEndsWithItsExitCode) {
  struct Row {
    const char* name;
    const char* script;
    int exitCode;
    const char* output;
  };
  const Row rows[] = {
      {"PrintsItsArguments", "import sys\nprint('args', sys.argv[1:])\n", 0, "args ['a', 'b']"},
      {"ExitCodeOfTheScript", "import sys\nsys.exit(7)\n", 7, ""},
      {"UncaughtError", "raise ValueError('broken script')\n", 1, "ValueError: broken script"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string script = templates_ + row.name + ".py";
    WriteFile(script, row.script);
    const ProgramResult result = RunProgram({program_, "python", script, "a", "b"});
    EXPECT_EQ(result.exitCode, row.exitCode) << result.output;
    EXPECT_NE(result.output.find(row.output), std::string::npos) << result.output;
  }
}

// The mixer daemon logs what a running script prints: a line must come through the pipe
// while the script still runs, not when it ends.
TEST_F(PythonRoleTest, PrintedLinesReachThePipeWhileTheScriptRuns) {
  const std::string script = templates_ + "ask.py";
  // The script blocks in readline after its first print, so "ready" arriving before the test
  // writes anything proves it was sent by a live script.
  WriteFile(script, "import sys\nprint('ready')\nsys.stdin.readline()\nprint('done')\n");
  int out[2];
  int in[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  const platform::UniqueDescriptor fromChild(out[0]);
  platform::UniqueDescriptor childOutput(out[1]);
  // Kept open to the end of the test, so the later write can't raise SIGPIPE even if the child has
  // already ended.
  const platform::UniqueDescriptor childInput(in[0]);
  platform::UniqueDescriptor toChild(in[1]);
  const char* const argv[] = {program_.c_str(), "python", script.c_str(), nullptr};
  platform::ChildStdio stdio;
  stdio.input = childInput.Get();
  stdio.output = childOutput.Get();
  stdio.error = childOutput.Get();
  platform::ChildProcess child;
  ASSERT_EQ(child.Start(argv, stdio), 0);
  childOutput.Reset();

  std::string output;
  const uint64_t deadline = msgkit::CurrentRunTimeMicros() + kPythonRunDeadlineMicros;
  // Searches everything gathered so far, since one word may be split over two reads.
  while (output.find("ready") == std::string::npos && msgkit::CurrentRunTimeMicros() < deadline) {
    pollfd entry{fromChild.Get(), POLLIN, 0};
    if (poll(&entry, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t got = read(fromChild.Get(), buffer, sizeof(buffer));
    if (got <= 0) break;
    output.append(buffer, size_t(got));
  }
  EXPECT_NE(output.find("ready"), std::string::npos) << "the line was held back: " << output;
  ASSERT_EQ(write(toChild.Get(), "\n", 1), 1);
  toChild.Reset();
  int status = 0;
  // "done" is left unread: it fits in the pipe's buffer, and the open read end lets the script's
  // last print succeed.
  ASSERT_EQ(child.Wait(&status, kPythonRunDeadlineMicros), 0);
  EXPECT_EQ(platform::ExitCodeFromWaitStatus(status), 0);
}

TEST_F(PythonRoleTest, TrustedFoldersComeFirstAndTheSupportFilesFolderIsNeverSearched) {
  // The support-files folder is shared beyond this test, so the process id keeps concurrent runs
  // from touching each other's modules.
  const std::string suffix = std::to_string(getpid());
  const std::string shadowed = "shadowed_" + suffix;
  const std::string planted = "planted_" + suffix;
  const std::string supportFiles = msgkit::GetSupportFilesFolder().Cstr();
  ASSERT_FALSE(supportFiles.empty());
  // The same module name exists in both folders with different text, so the printed line tells
  // which folder won; the planted name exists only in the support-files folder, so importing it
  // must fail.
  WriteFile(templates_ + "_support/" + shadowed + ".py", "print('trusted module')\n");
  WriteFile(supportFiles + shadowed + ".py", "print('support-files module')\n");
  WriteFile(supportFiles + planted + ".py", "print('support-files module')\n");
  const std::string script = templates_ + "main.py";
  WriteFile(script, "import " + shadowed + "\n"
                    "try:\n    import " + planted + "\nexcept ImportError:\n    print('planted module not found')\n");
  // The user's environment must not reach the interpreter either.
  ASSERT_EQ(setenv("PYTHONPATH", supportFiles.c_str(), 1), 0);
  const ProgramResult result = RunProgram({program_, "python", script});
  (void)unsetenv("PYTHONPATH");
  std::error_code ignored;
  // TearDown removes only the scratch folder, so these two files are deleted here, before the
  // results are checked.
  std::filesystem::remove(supportFiles + shadowed + ".py", ignored);
  std::filesystem::remove(supportFiles + planted + ".py", ignored);

  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("trusted module"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("planted module not found"), std::string::npos) << result.output;
  // Catches both failures at once: the wrong copy of the shadowed module, or the planted one being
  // found.
  EXPECT_EQ(result.output.find("support-files module"), std::string::npos) << result.output;
}

}  // namespace
