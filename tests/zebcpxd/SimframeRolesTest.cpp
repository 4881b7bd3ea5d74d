// SimframeRolesTest.cpp — role choice by first argument, instance number and display name, ports and key.
#include "zebcpxd/SimframeRoles.h"

#include "msgkit/system/SharedMemoryArea.h"
#include "zebcpxd/ZebcpxdTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

// Daemon names count anywhere inside the first argument, so "xravozoy" still selects the
// dispatcher. Words such as "stopall" and "faketk" must match as a whole: with a suffix they fall
// back to the server window.
TEST(SimframeRolesTest, PicksTheRoleFromTheFirstArgument) {
  struct Row {
    const char* name;
    std::vector<const char*> argv;
    SimframeRole role;
  };
  const Row rows[] = {
      {"NoArgument", {"Simframe"}, SimframeRole::kServerWindow},
      {"StopallExactly", {"Simframe", "stopall"}, SimframeRole::kDaemonDispatcher},
      {"StopallWithSuffix", {"Simframe", "stopall2"}, SimframeRole::kServerWindow},
      {"DaemonName", {"Simframe", "ravozo", "port=14001"}, SimframeRole::kDaemonDispatcher},
      {"DaemonNameInside", {"Simframe", "xravozoy"}, SimframeRole::kDaemonDispatcher},
      {"OldMixerName", {"Simframe", "mixerd"}, SimframeRole::kServerWindow},
      {"ServiceWord", {"Simframe", "setallowedclients", "10.0.0.7"}, SimframeRole::kDaemonDispatcher},
      {"MemoryReadOut", {"Simframe", "mem"}, SimframeRole::kDaemonDispatcher},
      {"Python", {"Simframe", "python"}, SimframeRole::kDaemonDispatcher},
      {"ConsoleModule", {"Simframe", "faketk", "id=2"}, SimframeRole::kConsoleModule},
      {"ConsoleModuleWithSuffix", {"Simframe", "faketk2"}, SimframeRole::kServerWindow},
      {"WindowOption", {"Simframe", "id=3"}, SimframeRole::kServerWindow},
      {"DaemonNameLaterDoesNotCount", {"Simframe", "id=3", "cued"}, SimframeRole::kServerWindow},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // argv[0] is the program, so the choice rests on argv[1] alone; "cued" after "id=3" has no
    // effect.
    EXPECT_EQ(ChooseSimframeRole(int32_t(row.argv.size()), row.argv.data()), row.role);
  }
}

// The number is first taken modulo 65536, then capped at 100, and each instance moves every port
// by 100. So 65537 becomes 1 and gives 2980 + 100 = 3080; with the cap first it would have become
// 100.
TEST(SimframeRolesTest, DerivesEveryPortFromTheEffectiveInstanceNumber) {
  struct Row {
    uint32_t instance;
    InstancePorts ports;
    const char* key;
  };
  const Row rows[] = {
      {0, {2980, 14001, 14002, 12304, 8000, 14005, 8080}, "Simframe-0"},
      {3, {3280, 14301, 14302, 12604, 8300, 14305, 8380}, "Simframe-3"},
      {250, {12980, 24001, 24002, 22304, 18000, 24005, 18080}, "Simframe-250"},  // ports of instance 100
      {65537, {3080, 14101, 14102, 12404, 8100, 14105, 8180}, "Simframe-65537"},  // modulo 65536 first
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.instance);
    const InstancePorts ports = PortsForInstance(row.instance);
    EXPECT_EQ(ports.frameLink, row.ports.frameLink);
    EXPECT_EQ(ports.ravozo, row.ports.ravozo);
    EXPECT_EQ(ports.cued, row.ports.cued);
    EXPECT_EQ(ports.udp, row.ports.udp);
    EXPECT_EQ(ports.cuedHtmlLog, row.ports.cuedHtmlLog);
    EXPECT_EQ(ports.osc, row.ports.osc);
    EXPECT_EQ(ports.webServer, row.ports.webServer);
    // The key keeps the full number. Instances 100 and 250 share their ports but not their shared
    // memory.
    EXPECT_STREQ(InstanceKey(row.instance).Cstr(), row.key);
  }
}

// An option that is present and not empty decides even when it is not a number: "abc" gives 0, not
// the 3 of the program name. An empty one counts as absent. The display name drops the folder and
// ".exe", and gains " ID=7" only when the option gave a number other than zero.
TEST(SimframeRolesTest, TakesTheInstanceFromTheIdOptionElseFromTheProgramName) {
  struct Row {
    const char* name;
    const char* path;
    const char* id;
    uint32_t instance;
    const char* displayName;
  };
  const Row rows[] = {
      {"NameOnly", "/opt/sonavo/Simframe_ID3", nullptr, 3, "Simframe_ID3"},
      {"OptionWins", "/opt/sonavo/Simframe_ID3", "7", 7, "Simframe_ID3 ID=7"},
      {"OptionZero", "/opt/sonavo/Simframe_ID3", "0", 0, "Simframe_ID3"},
      {"OptionNotANumber", "Simframe_ID3", "abc", 0, "Simframe_ID3"},
      {"EmptyOptionFallsBackToName", "Simframe_ID4", "", 4, "Simframe_ID4"},
      {"ExeCut", "bin/Simframe_ID5.exe", nullptr, 5, "Simframe_ID5"},
      {"NoNumberAfterMarker", "Simframe_IDx", nullptr, 0, "Simframe_IDx"},
      {"PlainName", "/usr/bin/simframe", nullptr, 0, "simframe"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const InstanceChoice choice = ChooseInstance(row.path, row.id);
    EXPECT_EQ(choice.instance, row.instance);
    EXPECT_STREQ(choice.displayName.Cstr(), row.displayName);
  }
}

TEST(SimframeRolesTest, RemovesTheMemoryTotalAreaOfTheInstance) {
  const zebcpxd_test::ScopedInstanceKey key("Role");
  EXPECT_EQ(RemoveInstanceMemoryArea(key.Key()), 0);  // nothing there: nothing to do
  {
    SharedMemoryArea area;
    // 28 bytes is the size of the real area, a total and six slots of 4 bytes each. The inner
    // scope closes it again, because an area still held open cannot be deleted.
    ASSERT_EQ(area.Open(key.Text().c_str(), 28, false), 0);
  }
  EXPECT_EQ(RemoveInstanceMemoryArea(key.Key()), 0);
  SharedMemoryArea gone;
  // Size 0 never creates an area, so the failure proves that it is gone.
  EXPECT_EQ(gone.Open(key.Text().c_str(), 0, false), -1);
}

}  // namespace
}  // namespace msgkit
