// TestProgramWatch.h — a process started under a test program ends with that program, also when it detached as a daemon.
#pragma once

namespace platform {

/// The environment variable the tests' main sets to "<pid>:<start ticks>" of the test
/// program; everything it starts inherits it.
inline constexpr char kTestProgramVariable[] = "SONAVO_TEST_PROGRAM";

/// Without the variable, nothing. With it, a thread waits for that test program to end
/// (a killed test run included) and then stops this process: SIGTERM, SIGKILL 5 s later.
/// A program already gone stops it at once. Call at the start of main, or in a process that
/// will detach only after that fork (the thread would stay with the parent, and a thread
/// started just before a fork can leave the child a lock that is never released).
void EndWithTestProgram();

}  // namespace platform
