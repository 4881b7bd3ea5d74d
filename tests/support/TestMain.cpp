// TestMain.cpp — shared main of the test programs: builds the process set-up object first.
#include "msgkit/system/SetupSystem.h"

#include <gtest/gtest.h>

// Fontconfig keeps one-time caches to the end of the process; they are not our leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  msgkit::CompleteSetupSystem setup;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
