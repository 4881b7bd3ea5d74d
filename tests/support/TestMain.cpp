// TestMain.cpp — shared main of the test programs: builds the process set-up object first and gives the program a private home folder.
#include "msgkit/system/SetupSystem.h"
#include "platform/TestLeftovers.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

// Fontconfig keeps one-time caches to the end of the process; they are not our leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// The folders this program made, removed again at its very end: Qt writes its own settings
// when its last objects go, after main() has returned.
std::string removedAtExit[2];

void RemoveFoldersAtExit() {
  for (const std::string& folder : removedAtExit) {
    std::error_code error;
    if (!folder.empty()) (void)std::filesystem::remove_all(folder, error);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Everything this program starts carries its name, so a later run can end what an
  // interrupted one left running.
  test_resource::MarkTestProgram();
  // Before anything Qt keeps to the end of the process is made, so this runs after it went.
  (void)atexit(RemoveFoldersAtExit);
  // Settings, layouts and recent files live under the home folder: a test that does not make
  // a home of its own must neither read the user's nor write into it (nor meet another test's
  // there). Programs the tests start inherit it.
  msgkit_test::ScopedTemporaryFolder home;
  if (home.Create("sonavo-test-home", "HOME") != 0) {
    perror("test main: private home folder");
    return 1;
  }
  removedAtExit[0] = home.Path();
  // Qt's own settings (file dialogs) stay in this home whatever home a test sets for itself.
  if (setenv("XDG_CONFIG_HOME", (home.Path() + "/.config").c_str(), 1) != 0) {
    perror("test main: XDG_CONFIG_HOME");
    return 1;
  }
  // A window that finds no host daemon starts "sonavo hostd" looked up on PATH. A stand-in
  // that ends at once keeps a sonavo installed on this machine (whose daemon would outlive
  // the test and answer later ones) out of every test.
  msgkit_test::ScopedTemporaryFolder stubs;
  const std::string bin = stubs.Create("sonavo-test-bin") == 0 ? stubs.Path() : std::string();
  removedAtExit[1] = bin;
  const std::string stub = bin + "/sonavo";
  FILE* file = !bin.empty() ? fopen(stub.c_str(), "w") : nullptr;
  const bool written = file != nullptr && fputs("#!/bin/sh\nexit 0\n", file) >= 0;
  if (file == nullptr || fclose(file) != 0 || !written || chmod(stub.c_str(), 0700) != 0) {
    perror("test main: stand-in sonavo");
    return 1;
  }
  const char* path = getenv("PATH");
  const std::string searched = bin + ":" + (path != nullptr && path[0] != '\0' ? path : "/usr/bin:/bin");
  if (setenv("PATH", searched.c_str(), 1) != 0) {
    perror("test main: PATH");
    return 1;
  }
  msgkit::CompleteSetupSystem setup;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
