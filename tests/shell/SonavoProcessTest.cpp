// SonavoProcessTest.cpp — the sonavo program as a process: help, child-window errors, host daemon, permissions by file name.
#include "SonavoTestSupport.h"
#include "msgkit/message/Message.h"
#include "util/SettingsStore.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace sonavo_test {
namespace {

// Runs the built program as a child process and judges it by its exit code and by the text it
// prints. A SonavoEnvironment comes first in each test, since the home folder and ports it puts
// into the process environment must be there when a SonavoRun starts its child. Runs declared
// after it are destroyed before it, so the programs are gone when its destructor ends the host
// daemon. Tests whose program may spawn a daemon call ExpectHostDaemon before the start, which
// makes that destructor wait for a daemon still coming up.
TEST(SonavoProcessTest, HelpInAnyCasePrintsUsageAndProbesNothing) {
  SonavoEnvironment env;
  for (const char* word : {"help", "HELP", "hElP"}) {
    SCOPED_TRACE(word);
    SonavoRun run({SonavoPath(), word, "ignored.quilLayout"});
    ASSERT_TRUE(run.Started());
    // Finish returns the exit code only after waiting for the output socket to be drained.
    EXPECT_EQ(run.Finish(), 5);
    EXPECT_TRUE(run.WaitForOutput("Usage:  " + SonavoPath() + " [layout_file] [...]\n")) << run.Output();
    EXPECT_EQ(run.Count("Spawning hostd"), 0);
  }
  // Nothing listens on the probe port after three runs, so none of them left a daemon behind.
  EXPECT_FALSE(SonavoEnvironment::Accepts(env.ProbePort()));
}

TEST(SonavoProcessTest, ChildWithAnUnreadableStartupMessageReportsItAndEnds) {
  SonavoEnvironment env;
  // The reported size counts the leading flag byte, for example 1 + 24 letters = 25 in the last
  // row. That row joins two strings because a hex escape takes in every hex digit after it, and
  // the letter A is one.
  const struct {
    const char* name;
    std::string input;
    const char* text;
  } kCases[] = {
      {"FlagByteOnly", "\x01", "Error parsing window startup message (1 bytes)"},
      {"Garbled", "\x01not letters of any message!", "Error parsing window startup message (28 bytes)"},
      // Letters of a header that claims one field it does not have.
      {"FieldMissing", std::string("\x01") + "AANAOHGPBAAADDEFDHHGAAAA", "Error parsing window startup message (25 bytes)"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    // With the argument "stdin" the program takes its startup message from standard input, which
    // SonavoRun fills from the row's bytes.
    SonavoRun run({SonavoPath(), "stdin"}, row.input);
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Finish(), 10);
    EXPECT_TRUE(run.WaitForOutput(row.text)) << run.Output();
    EXPECT_EQ(run.Count("Spawning hostd"), 0);  // a child never probes
  }
}

TEST(SonavoProcessTest, TwoStartsShareOneHostDaemonThatEndsAfterItsLastClient) {
  SonavoEnvironment env;
  env.ExpectHostDaemon();
  SonavoRun first({SonavoPath(), "display=debug"});
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitForOutput("Spawning hostd")) << first.Output();
  ASSERT_TRUE(first.WaitForOutput("Opened window [Mixer Configuration]")) << first.Output();
  // An open window does not prove that the daemon is listening yet. The second program must find
  // it by its probe port, or it would have a reason to spawn one itself.
  ASSERT_TRUE(SonavoEnvironment::WaitFor([&] { return SonavoEnvironment::Accepts(env.ProbePort()); }));

  SonavoRun second({SonavoPath(), "display=debug"});
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(second.WaitForOutput("Opened window [Mixer Configuration]")) << second.Output();
  EXPECT_EQ(second.Count("Spawning hostd"), 0) << second.Output();
  // The line names the probe port of this environment, so the second program found the daemon
  // through the probe rather than merely staying silent about spawning.
  EXPECT_EQ(second.Count("hostd answers on port " + std::to_string(env.ProbePort())), 1) << second.Output();
  EXPECT_EQ(first.Count("Opened window"), 1);

  // The daemon outlives both programs and ends once a client has come and gone.
  first.Kill();
  // Both programs die by SIGKILL and cannot say goodbye to the daemon, yet the probe port must
  // still answer on the next line.
  second.Kill();
  EXPECT_TRUE(SonavoEnvironment::Accepts(env.ProbePort()));
  // EndHostDaemon connects to the service port and leaves again, acting as the last client, then
  // waits until the probe port refuses connections.
  EXPECT_TRUE(env.EndHostDaemon());
  // The daemon inherited the output socket of the program that spawned it, so its last words
  // arrive in the first run even though that program is dead.
  EXPECT_TRUE(first.WaitForOutput("hostd process exiting.")) << first.Output();
}

TEST(SonavoProcessTest, HostDaemonModeEndsWhenItsPortIsTaken) {
  SonavoEnvironment env;
  // The descriptor holds the port until the end of the test; closing it earlier would let the
  // daemon start.
  const platform::UniqueDescriptor taken = ListenOnLoopback(env.ServicePort());
  ASSERT_GE(taken.Get(), 0);
  SonavoRun run({SonavoPath(), "hostd"});
  ASSERT_TRUE(run.Started());
  // Exit status 255 read as a signed byte gives -1. A timeout or a death by signal would give
  // -1000, so neither can pass for the expected end.
  EXPECT_EQ(run.Finish(), -1);
  EXPECT_TRUE(run.WaitForOutput("Error adding hostd port " + std::to_string(env.ServicePort()) + ", aborting"))
      << run.Output();
}

// Another program listens on the host daemon's service port and drops every connection:
// the window loses its host connection at every retry (every 5 s). A daemon started for
// each loss would fail on the taken port each time; none is started, and the reason is
// said once.
TEST(SonavoProcessTest, AHostDaemonPortTakenByAnotherProgramStartsNoDaemonAtEveryRetry) {
  SonavoEnvironment env;
  const platform::UniqueDescriptor taken = ListenOnLoopback(env.ServicePort());
  ASSERT_GE(taken.Get(), 0);
  // Both variables are shared between the dropper thread and the test thread, hence atomic.
  std::atomic<int> dropped{0};
  std::atomic<bool> stop{false};
  std::thread dropper([&] {
    while (!stop.load()) {
      // The wait is limited to 50 ms so that the thread sees the stop flag soon; a bare accept
      // could block for good once the program is gone and leave join hanging.
      pollfd wait{taken.Get(), POLLIN, 0};
      if (poll(&wait, 1, 50) != 1) continue;
      const int peer = accept(taken.Get(), nullptr, nullptr);
      if (peer < 0) continue;
      close(peer);
      ++dropped;
    }
  });
  SonavoRun run({SonavoPath(), "display=debug"});
  ASSERT_TRUE(run.Started());
  // The first connection and two retries.
  const bool retried = SonavoEnvironment::WaitFor([&] { return dropped.load() >= 3; });
  // The program is killed and the thread joined before the result is asserted. A failing ASSERT
  // returns from the test, and destroying a thread that is still joinable ends the whole process.
  run.Kill();
  stop = true;
  dropper.join();
  ASSERT_TRUE(retried) << "the window did not retry its host connection\n" << run.Output();
  EXPECT_EQ(run.Count("Spawning hostd"), 0) << run.Output();
  // At least three connections were lost by now, so a count of one shows that the reason is not
  // repeated at each retry.
  EXPECT_EQ(run.Count("Not starting hostd: port " + std::to_string(env.ServicePort()) +
                      " on 127.0.0.1 cannot be opened (Address already in use)"),
            1)
      << run.Output();
}

TEST(SonavoProcessTest, ProgramNamedAfterAWindowTypeOpensOnlyThatType) {
  SonavoEnvironment env;
  env.ExpectHostDaemon();
  // The link leads to the same binary; only the name it is started by differs, and that name
  // selects the permitted type.
  const std::string matrixProgram = env.Home() + "/Sonavo Matrix";
  ASSERT_EQ(symlink(SonavoPath().c_str(), matrixProgram.c_str()), 0);
  // The stored default type is another one; the program's name wins.
  ASSERT_EQ(msgkit::SaveMessageToRegistry("defaultwintype", msgkit::Message(msgkit::MakeTypeCode("ovwD"))), 0);
  // The layout asks for two windows, neither of them a Matrix window, so both must be refused and
  // the Matrix window has to come from the program's name.
  msgkit::Message layout(msgkit::MakeTypeCode("qgui"));
  for (const uint32_t type : {msgkit::MakeTypeCode("ovw>"), msgkit::MakeTypeCode("ovwD")}) {
    ASSERT_EQ(layout.AppendMessageCopy("_subs", msgkit::Message(type)), 0);
  }
  const std::string layoutPath = env.Home() + "/other.quilLayout";
  ASSERT_EQ(msgkit::SaveMessageToFile(layoutPath.c_str(), layout, 9), 0);

  SonavoRun run({matrixProgram, layoutPath, "display=debug"});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForOutput("Opened window [Matrix]")) << run.Output();
  EXPECT_EQ(run.Count("Couldn't open window of type [Mixer Configuration], permission denied!"), 1) << run.Output();
  EXPECT_EQ(run.Count("Couldn't open window of type [Transport], permission denied!"), 1) << run.Output();
  // The text stops at the bracket and so counts opened windows of any type: the Matrix window and
  // no other.
  EXPECT_EQ(run.Count("Opened window ["), 1) << run.Output();
}

TEST(SonavoProcessTest, MultiProcessLayoutStartsItselfPerWindowAndQuitsOnceAllHaveTheirState) {
  SonavoEnvironment env;
  env.ExpectHostDaemon();
  const std::string records = env.Home() + "/records";
  ASSERT_EQ(mkdir(records.c_str(), 0700), 0);
  // Set before the run starts, because the launcher and the processes started from it get their
  // environment by inheritance.
  setenv("SONAVO_RECORD_DIR", records.c_str(), 1);
  setenv("SONAVO_PROGRAM", SonavoPath().c_str(), 1);
  msgkit::Message prefs;
  ASSERT_EQ(prefs.AppendBool("multiprocess_enabled", true), 0);
  ASSERT_EQ(msgkit::SaveMessageToRegistry("prefs", prefs), 0);
  msgkit::Message layout(msgkit::MakeTypeCode("qgui"));
  for (const uint32_t type : {msgkit::MakeTypeCode("ovw<"), msgkit::MakeTypeCode("ovwD")}) {
    ASSERT_EQ(layout.AppendMessageCopy("_subs", msgkit::Message(type)), 0);
  }
  const std::string layoutPath = env.Home() + "/two.quilLayout";
  const std::string requestPath = env.Home() + "/show.request";
  ASSERT_EQ(msgkit::SaveMessageToFile(layoutPath.c_str(), layout, 6), 0);
  ASSERT_EQ(msgkit::SaveMessageToFile(requestPath.c_str(), msgkit::Message(msgkit::MakeTypeCode("Creq")), 0), 0);

  const std::string launcher = std::string(SONAVO_SOURCE_DIR) + "/tests/shell/sonavo_or_record.py";
  SonavoRun run({launcher, layoutPath, requestPath});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.Finish(), 0) << run.Output();  // nothing of its own to show
  // Finish waited for the launcher alone. The processes started per window write their records in
  // their own time, so the files are polled for. Names containing a dot are passed over, which
  // also skips the folder's "." and ".." entries.
  ASSERT_TRUE(SonavoEnvironment::WaitFor([&] {
    int files = 0;
    if (DIR* dir = opendir(records.c_str())) {
      while (const dirent* entry = readdir(dir)) files += strchr(entry->d_name, '.') == nullptr ? 1 : 0;
      closedir(dir);
    }
    return files == 2;
  }));
  int withRequest = 0;
  DIR* dir = opendir(records.c_str());
  ASSERT_NE(dir, nullptr);
  while (const dirent* entry = readdir(dir)) {
    if (strchr(entry->d_name, '.') != nullptr) continue;
    std::ifstream in(records + "/" + entry->d_name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t newline = bytes.find('\n');
    // Without this check, a record lacking a newline would go on with npos + 2, which wraps round
    // to 1 and would parse from the wrong place.
    ASSERT_NE(newline, std::string::npos);
    // Each window's process gets the arguments of the original call again, with "stdin" added as
    // the last one.
    EXPECT_EQ(bytes.substr(0, newline), layoutPath + "\t" + requestPath + "\tstdin");
    msgkit::Message state;
    // Skips the newline and the single byte ahead of the flattened message: with the newline at
    // index 40, the message starts at 42.
    const std::string flat = bytes.substr(newline + 2);
    ASSERT_EQ(state.Unflatten(reinterpret_cast<const uint8_t*>(flat.data()), uint32_t(flat.size())), 0);
    msgkit::String request;
    if (state.ReadString("uploadproject", request) == 0) {
      ++withRequest;
      EXPECT_EQ(std::string(request.Cstr()), requestPath);
      EXPECT_EQ(state.what, msgkit::MakeTypeCode("ovw<"));  // the first window of the layout
    }
  }
  closedir(dir);
  // Two records exist but only one carries the request, so the project request is handed on once
  // and not once per window.
  EXPECT_EQ(withRequest, 1);
  unsetenv("SONAVO_RECORD_DIR");
  unsetenv("SONAVO_PROGRAM");
}

TEST(SonavoProcessTest, EmptyHomeOpensOneMixerConfigurationWindow) {
  SonavoEnvironment env;
  env.ExpectHostDaemon();
  SonavoRun run({SonavoPath(), "display=debug"});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForOutput("Opened window [Mixer Configuration]")) << run.Output();
  // The wait above needs one opened window; this count excludes a second one of any type.
  EXPECT_EQ(run.Count("Opened window ["), 1) << run.Output();
}

}  // namespace
}  // namespace sonavo_test
