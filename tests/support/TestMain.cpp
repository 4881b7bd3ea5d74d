// TestMain.cpp — shared main of the test programs: builds the process set-up object first and gives the program a private home folder.
#include "msgkit/system/SetupSystem.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>

// Fontconfig keeps one-time caches to the end of the process; they are not our leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  // Settings, layouts and recent files live under the home folder: a test that does not make
  // a home of its own must neither read the user's nor write into it (nor meet another test's
  // there). Programs the tests start inherit it.
  msgkit_test::ScopedTemporaryFolder home;
  if (home.Create("sonavo-test-home", "HOME") != 0) {
    perror("test main: private home folder");
    return 1;
  }
  msgkit::CompleteSetupSystem setup;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
