// SonavoProcessTest.cpp — the sonavo program as a process: help, child-window errors, host daemon, permissions by file name.
#include "SonavoTestSupport.h"
#include "msgkit/message/Message.h"
#include "util/SettingsStore.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace sonavo_test {
namespace {

TEST(SonavoProcessTest, HelpInAnyCasePrintsUsageAndProbesNothing) {
  SonavoEnvironment env;
  for (const char* word : {"help", "HELP", "hElP"}) {
    SCOPED_TRACE(word);
    SonavoRun run({SonavoPath(), word, "ignored.quilLayout"});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Finish(), 5);
    EXPECT_TRUE(run.WaitForOutput("Usage:  " + SonavoPath() + " [layout_file] [...]\n")) << run.Output();
    EXPECT_EQ(run.Count("Spawning hostd"), 0);
  }
  EXPECT_FALSE(SonavoEnvironment::Accepts(env.ProbePort()));
}

TEST(SonavoProcessTest, ChildWithAnUnreadableStartupMessageReportsItAndEnds) {
  SonavoEnvironment env;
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
    SonavoRun run({SonavoPath(), "stdin"}, row.input);
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.Finish(), 10);
    EXPECT_TRUE(run.WaitForOutput(row.text)) << run.Output();
    EXPECT_EQ(run.Count("Spawning hostd"), 0);  // a child never probes
  }
}

TEST(SonavoProcessTest, TwoStartsShareOneHostDaemonThatEndsAfterItsLastClient) {
  SonavoEnvironment env;
  SonavoRun first({SonavoPath(), "display=debug"});
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitForOutput("Spawning hostd")) << first.Output();
  ASSERT_TRUE(first.WaitForOutput("Opened window [Mixer Configuration]")) << first.Output();
  ASSERT_TRUE(SonavoEnvironment::WaitFor([&] { return SonavoEnvironment::Accepts(env.ProbePort()); }));

  SonavoRun second({SonavoPath(), "display=debug"});
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(second.WaitForOutput("Opened window [Mixer Configuration]")) << second.Output();
  EXPECT_EQ(second.Count("Spawning hostd"), 0) << second.Output();
  EXPECT_EQ(second.Count("hostd answers on port " + std::to_string(env.ProbePort())), 1) << second.Output();
  EXPECT_EQ(first.Count("Opened window"), 1);

  // The daemon outlives both programs and ends once a client has come and gone.
  first.Kill();
  second.Kill();
  EXPECT_TRUE(SonavoEnvironment::Accepts(env.ProbePort()));
  EXPECT_TRUE(env.EndHostDaemon());
  EXPECT_TRUE(first.WaitForOutput("hostd process exiting.")) << first.Output();
}

TEST(SonavoProcessTest, HostDaemonModeEndsWhenItsPortIsTaken) {
  SonavoEnvironment env;
  const platform::UniqueDescriptor taken = ListenOnLoopback(env.ServicePort());
  ASSERT_GE(taken.Get(), 0);
  SonavoRun run({SonavoPath(), "hostd"});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.Finish(), -1);
  EXPECT_TRUE(run.WaitForOutput("Error adding hostd port " + std::to_string(env.ServicePort()) + ", aborting"))
      << run.Output();
}

TEST(SonavoProcessTest, ProgramNamedAfterAWindowTypeOpensOnlyThatType) {
  SonavoEnvironment env;
  const std::string matrixProgram = env.Home() + "/Sonavo Matrix";
  ASSERT_EQ(symlink(SonavoPath().c_str(), matrixProgram.c_str()), 0);
  // The stored default type is another one; the program's name wins.
  ASSERT_EQ(msgkit::SaveMessageToRegistry("defaultwintype", msgkit::Message(msgkit::MakeTypeCode("ovwD"))), 0);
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
  EXPECT_EQ(run.Count("Opened window ["), 1) << run.Output();
}

TEST(SonavoProcessTest, EmptyHomeOpensOneMixerConfigurationWindow) {
  SonavoEnvironment env;
  SonavoRun run({SonavoPath(), "display=debug"});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForOutput("Opened window [Mixer Configuration]")) << run.Output();
  EXPECT_EQ(run.Count("Opened window ["), 1) << run.Output();
}

}  // namespace
}  // namespace sonavo_test
