// LaunchMarkerTest.cpp — a launch request goes to the window's handler in its own process, else out as the marker.
#include "zebcpxd/LaunchMarker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int windowLaunches = 0;
void CountWindowLaunch() { ++windowLaunches; }

TEST(LaunchMarkerTest, ADaemonPrintsTheMarkerAndTheWindowProcessStartsItsDaemons) {
  msgkit::SetLaunchMarkerHandler(nullptr);
  testing::internal::CaptureStdout();
  msgkit::AnnounceLaunchMarker();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "^!LaunchCookie!^");  // no line end: it may sit inside a line

  windowLaunches = 0;
  msgkit::SetLaunchMarkerHandler(&CountWindowLaunch);
  testing::internal::CaptureStdout();
  msgkit::AnnounceLaunchMarker();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(windowLaunches, 1);
  msgkit::SetLaunchMarkerHandler(nullptr);
}

}  // namespace
