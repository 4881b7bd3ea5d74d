// HostDaemonSpawnerTest.cpp — the host daemon's ports and delay from the environment.
#include "qtsupport/HostDaemonSpawner.h"

#include "support/LogCapture.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <string>

#include <stdlib.h>

namespace msgkit {
namespace {

TEST(HostDaemonSpawnerTest, EnvironmentSetsPortsAndDelayOnlyWhenWellFormed) {
  const struct {
    const char* name;
    const char* value;  // null: unset
    uint16_t service;
    uint16_t probe;
    uint64_t delayMicros;
  } kCases[] = {
      {"Unset", nullptr, 14003, 14004, 15'000'000},
      {"Empty", "", 14003, 14004, 15'000'000},
      {"AllThree", "24003:24004:500", 24003, 24004, 500'000},
      {"PortZero", "0:24004:500", 14003, 14004, 15'000'000},
      {"PortTooLarge", "70000:24004:500", 14003, 14004, 15'000'000},
      {"MissingDelay", "24003:24004", 14003, 14004, 15'000'000},
      {"TrailingText", "24003:24004:500x", 14003, 14004, 15'000'000},
      {"Words", "service:probe:delay", 14003, 14004, 15'000'000},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    if (row.value == nullptr) {
      unsetenv(kHostDaemonEnvironmentVariable);
    } else {
      setenv(kHostDaemonEnvironmentVariable, row.value, 1);
    }
    const HostDaemonEndpoints endpoints = GetHostDaemonEndpoints();
    EXPECT_EQ(endpoints.servicePort, row.service);
    EXPECT_EQ(endpoints.probePort, row.probe);
    EXPECT_EQ(endpoints.noClientsDelayMicros, row.delayMicros);
  }
  unsetenv(kHostDaemonEnvironmentVariable);
}

TEST(HostDaemonSpawnerTest, NoAnswerOnTheProbePortStartsTheDaemonAndReportsAFailedStart) {
  const std::string ports = std::to_string(frame_link_test::ServerPort()) + ":" +
                            std::to_string(frame_link_test::ServerPort()) + ":100";
  setenv(kHostDaemonEnvironmentVariable, ports.c_str(), 1);
  msgkit_test::LogCapture log(kLogInfo);
  SpawnHostDaemon("/nonexistent/sonavo");
  unsetenv(kHostDaemonEnvironmentVariable);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].find("Spawning hostd"), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[1].find("Error, couldn't launch hostd!"), std::string::npos) << log.lines[1];
}

}  // namespace
}  // namespace msgkit
