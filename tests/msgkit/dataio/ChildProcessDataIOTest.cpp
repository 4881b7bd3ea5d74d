// ChildProcessDataIOTest.cpp — real child processes behind both modes: output, input, end of stream, closing, failures.
#include "msgkit/dataio/ChildProcessDataIO.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "support/CheckpointCapture.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr uint64_t kChildDeadlineMicros = 10'000'000;

Ref<ChildProcessDataIO> Launched(bool blocking, std::vector<const char*> argv) {
  Ref<ChildProcessDataIO> io(NewObject<ChildProcessDataIO>(blocking));
  EXPECT_TRUE(io);
  if (!io) return io;
  EXPECT_EQ(io->LaunchChildProcess(static_cast<int32_t>(argv.size()), argv.data()), 0);
  return io;
}

// Reads (socket-pair mode) until the end of the stream or the deadline. `*sawEnd` tells
// whether the stream ended.
std::string ReadUntilEnd(ChildProcessDataIO& io, bool* sawEnd) {
  std::string out;
  *sawEnd = false;
  const uint64_t deadline = CurrentRunTimeMicros() + kChildDeadlineMicros;
  while (CurrentRunTimeMicros() < deadline) {
    pollfd entry{io.SelectSocket(), POLLIN, 0};
    (void)poll(&entry, 1, 100);
    uint8_t buffer[4096];
    const int32_t got = io.Read(buffer, sizeof(buffer));
    if (got < 0) {
      *sawEnd = true;
      break;
    }
    out.append(reinterpret_cast<char*>(buffer), size_t(got));
  }
  return out;
}

// Reads (socket-pair mode) until `wanted` bytes came or the deadline passed.
std::string ReadAtLeast(ChildProcessDataIO& io, size_t wanted) {
  std::string out;
  const uint64_t deadline = CurrentRunTimeMicros() + kChildDeadlineMicros;
  while (out.size() < wanted && CurrentRunTimeMicros() < deadline) {
    pollfd entry{io.SelectSocket(), POLLIN, 0};
    (void)poll(&entry, 1, 100);
    uint8_t buffer[4096];
    const int32_t got = io.Read(buffer, sizeof(buffer));
    if (got < 0) break;
    out.append(reinterpret_cast<char*>(buffer), size_t(got));
  }
  return out;
}

bool ProcessExists(int32_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

TEST(ChildProcessDataIOTest, RelaysEverythingAQuickChildPrintsThenTheEnd) {
  Ref<ChildProcessDataIO> io = Launched(false, {"/bin/sh", "-c", "printf 'hello\\nworld\\n'; echo oops 1>&2"});
  ASSERT_TRUE(io);
  ASSERT_GE(io->SelectSocket(), 0);
  bool sawEnd = false;
  EXPECT_EQ(ReadUntilEnd(*io, &sawEnd), "hello\nworld\noops\n");
  EXPECT_TRUE(sawEnd);
}

TEST(ChildProcessDataIOTest, KeepsOutputFarLargerThanTheRelayBufferWhenTheChildExitsAtOnce) {
  // 100,000 bytes are still in the pipe when the child has ended; none may be lost.
  Ref<ChildProcessDataIO> io =
      Launched(false, {SONAVO_PYTHON3, "-c", "import sys; sys.stdout.write('x' * 99999 + 'y')"});
  ASSERT_TRUE(io);
  bool sawEnd = false;
  const std::string out = ReadUntilEnd(*io, &sawEnd);
  EXPECT_TRUE(sawEnd);
  ASSERT_EQ(out.size(), 100000u);
  EXPECT_EQ(out.back(), 'y');
}

TEST(ChildProcessDataIOTest, WritesReachTheChildsInput) {
  Ref<ChildProcessDataIO> io = Launched(false, {"/bin/cat"});
  ASSERT_TRUE(io);
  const std::string text = "ping\n";
  ASSERT_EQ(io->Write(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size())), 5);
  EXPECT_EQ(ReadAtLeast(*io, 5), "ping\n");
}

TEST(ChildProcessDataIOTest, ClosingKillsAndReapsARunningChild) {
  for (const bool blocking : {false, true}) {
    SCOPED_TRACE(blocking ? "blocking" : "socket pair");
    Ref<ChildProcessDataIO> io = Launched(blocking, {"/bin/sleep", "30"});
    ASSERT_TRUE(io);
    const int32_t pid = io->GetChildProcessId();
    ASSERT_GT(pid, 0);
    io->CloseStream();  // returns only once the child is gone
    EXPECT_FALSE(ProcessExists(pid));
    EXPECT_EQ(io->GetChildProcessId(), 0);
    uint8_t byte = 0;
    EXPECT_EQ(io->Read(&byte, 1), -1);
    EXPECT_EQ(io->Write(&byte, 1), -1);
  }
}

// After the end of the stream, closing reaps the child and keeps how it ended; a child
// that closing itself killed has no exit code of its own.
TEST(ChildProcessDataIOTest, ClosingAfterTheEndKeepsTheChildsExitCode) {
  const struct {
    const char* name;
    const char* script;
    int32_t code;
  } kEnds[] = {{"success", "exit 0", 0}, {"failure", "echo failed; exit 3", 3}, {"signal", "kill -TERM $$", 128 + SIGTERM}};
  for (const auto& end : kEnds) {
    SCOPED_TRACE(end.name);
    Ref<ChildProcessDataIO> io = Launched(false, {"/bin/sh", "-c", end.script});
    ASSERT_TRUE(io);
    EXPECT_EQ(io->GetExitCode(), -1);  // not known before the child was reaped
    bool sawEnd = false;
    (void)ReadUntilEnd(*io, &sawEnd);
    ASSERT_TRUE(sawEnd);
    io->CloseStream();
    EXPECT_EQ(io->GetExitCode(), end.code);
  }
  Ref<ChildProcessDataIO> running = Launched(false, {"/bin/sleep", "30"});
  ASSERT_TRUE(running);
  running->CloseStream();
  EXPECT_EQ(running->GetExitCode(), -1);
}

TEST(ChildProcessDataIOTest, BlockingModeReadsAndWritesThePipesThenSeesTheEnd) {
  Ref<ChildProcessDataIO> io = Launched(true, {"/bin/sh", "-c", "read line; echo \"got $line\""});
  ASSERT_TRUE(io);
  EXPECT_EQ(io->SelectSocket(), -1);
  const std::string text = "abc\n";
  ASSERT_EQ(io->Write(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size())), 4);
  char buffer[64];
  std::string out;
  int32_t got;
  while ((got = io->Read(reinterpret_cast<uint8_t*>(buffer), sizeof(buffer))) > 0) out.append(buffer, size_t(got));
  EXPECT_EQ(got, -1);
  EXPECT_EQ(out, "got abc\n");
}

TEST(ChildProcessDataIOTest, WritingToAChildThatStoppedReadingFailsWithoutKillingUs) {
  // Blocking mode: the pipe's reader is gone (closed before "ready"), which would raise SIGPIPE.
  Ref<ChildProcessDataIO> blocking = Launched(true, {"/bin/sh", "-c", "exec 0<&-; echo ready; exec sleep 30"});
  ASSERT_TRUE(blocking);
  uint8_t buffer[16];
  ASSERT_EQ(blocking->Read(buffer, sizeof(buffer)), 6);
  std::vector<uint8_t> lots(1 << 16, 'z');
  EXPECT_EQ(blocking->Write(lots.data(), uint32_t(lots.size())), -1);
  blocking->CloseStream();

  // Socket-pair mode: the child's output still arrives although its input is broken.
  Ref<ChildProcessDataIO> relayed = Launched(false, {"/bin/sh", "-c", "exec 0<&-; echo done"});
  ASSERT_TRUE(relayed);
  (void)relayed->Write(lots.data(), uint32_t(lots.size()));
  bool sawEnd = false;
  EXPECT_EQ(ReadUntilEnd(*relayed, &sawEnd), "done\n");
  EXPECT_TRUE(sawEnd);
}

TEST(ChildProcessDataIOTest, ChildInheritsOnlyItsStandardDescriptors) {
  int32_t a = -1;
  int32_t b = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&a, &b, false), 0);
  // The listing itself opens one descriptor (3) for the folder it reads.
  Ref<ChildProcessDataIO> io = Launched(false, {"/bin/ls", "/proc/self/fd"});
  ASSERT_TRUE(io);
  bool sawEnd = false;
  EXPECT_EQ(ReadUntilEnd(*io, &sawEnd), "0\n1\n2\n3\n");
  CloseSocketDescriptor(a);
  CloseSocketDescriptor(b);
}

TEST(ChildProcessDataIOTest, SplitsAReadyCommandLineIntoWordsWithoutAShell) {
  // The double quotes keep "printf 'a b'" one word; the shell that runs is the one named.
  const char* line = "/bin/sh -c \"printf 'a  b'; printf ' %s' $0\"";
  Ref<ChildProcessDataIO> io(NewObject<ChildProcessDataIO>(false));
  ASSERT_TRUE(io);
  ASSERT_EQ(io->LaunchChildProcess(-1, &line), 0);
  bool sawEnd = false;
  EXPECT_EQ(ReadUntilEnd(*io, &sawEnd), "a  b /bin/sh");
}

TEST(ChildProcessDataIOTest, JoinsWordsWithSingleBlanksForDisplay) {
  struct Row {
    const char* name;
    std::vector<const char*> words;
    const char* expected;
  };
  const Row rows[] = {
      {"WordEndingInBlankGetsNoSecond", {"a", "b ", "c"}, "a b c"},
      {"PlainWords", {"cued", "nice", "port=14002"}, "cued nice port=14002"},
      {"OneWord", {"x"}, "x"},
      {"NoWords", {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(ChildProcessDataIO::CommandLineText(int32_t(row.words.size()), row.words.data()).Cstr(), row.expected);
  }
}

TEST(ChildProcessDataIOTest, RefusesLaunchesThatCannotWorkAndStaysClosed) {
  struct Row {
    const char* name;
    std::vector<const char*> words;
  };
  const Row rows[] = {
      {"MissingProgram", {"/nonexistent/program"}},
      {"ProgramNotOnPath", {"no-such-program-anywhere-1234"}},
      {"NoWords", {}},
      {"EmptyProgramName", {""}},
  };
  for (const bool blocking : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      Ref<ChildProcessDataIO> io(NewObject<ChildProcessDataIO>(blocking));
      ASSERT_TRUE(io);
      EXPECT_EQ(io->LaunchChildProcess(int32_t(row.words.size()), row.words.data()), -1);
      uint8_t byte = 0;
      EXPECT_EQ(io->Read(&byte, 1), -1);
      EXPECT_EQ(io->Write(&byte, 1), -1);
      EXPECT_EQ(io->SelectSocket(), -1);
    }
  }
}

TEST(ChildProcessDataIOTest, ReadsAndWritesFailBeforeALaunchAndALaunchHappensOnce) {
  Ref<ChildProcessDataIO> io(NewObject<ChildProcessDataIO>(false));
  ASSERT_TRUE(io);
  uint8_t byte = 0;
  EXPECT_EQ(io->Read(&byte, 1), -1);
  EXPECT_EQ(io->Write(&byte, 1), -1);
  const char* cat[] = {"/bin/cat"};
  ASSERT_EQ(io->LaunchChildProcess(1, cat), 0);
  EXPECT_EQ(io->LaunchChildProcess(1, cat), -1);
}

// A daemon's trace ring shows how far a launch got and when the stream was closed; the
// relay thread records nothing (the ring belongs to the loop thread).
TEST(ChildProcessDataIOTest, LaunchAndCloseRecordCheckpointsFromTheirOwnBodies) {
  const std::vector<std::string> source = checkpointtest::SourceLines("src/msgkit/dataio/ChildProcessDataIO.cpp");
  ASSERT_GT(source.size(), 100u);
  checkpointtest::CheckpointCapture capture;
  Ref<ChildProcessDataIO> io = Launched(false, {"/bin/cat"});
  ASSERT_TRUE(io);
  const std::vector<uint32_t> launch = capture.Taken();
  EXPECT_EQ(checkpointtest::CheckpointedFunctions(launch, source), std::set<std::string>{"LaunchChildProcess"});
  EXPECT_EQ(std::set<uint32_t>(launch.begin(), launch.end()).size(), 4u);  // entry, pipes, start, relay
  capture.Clear();
  io->CloseStream();
  EXPECT_EQ(checkpointtest::CheckpointedFunctions(capture.Taken(), source), std::set<std::string>{"CloseStream"});
}

TEST(ChildProcessDataIOTest, LeavesTheChildRunningWhenToldNeitherToKillNorToWait) {
  Ref<ChildProcessDataIO> io = Launched(false, {"/bin/sleep", "30"});
  ASSERT_TRUE(io);
  const int32_t pid = io->GetChildProcessId();
  io->SetKillChildOnClose(false);
  io->SetWaitForChildOnClose(false);
  io->CloseStream();
  EXPECT_TRUE(ProcessExists(pid));
  // Still our child: end and reap it here.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
}

}  // namespace
}  // namespace msgkit
