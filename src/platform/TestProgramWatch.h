// TestProgramWatch.h — a process started under a test program ends with that program, also when it detached as a daemon.
#pragma once

namespace platform {

/// The environment variable the tests' main sets to "<pid>:<start ticks>" of the test
/// program; everything it starts inherits it.
inline constexpr char kTestProgramVariable[] = "SONAVO_TEST_PROGRAM";

/// Without the variable, nothing. With it, a thread waits for that test program to end
/// (a killed test run included) and then stops this process: SIGTERM, SIGKILL 5 s later.
/// A program already gone stops it at once. Call at the start of main and again after a
/// fork that detaches (the thread stays with the parent).
void EndWithTestProgram();

}  // namespace platform
