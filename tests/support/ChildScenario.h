// ChildScenario.h — runs a named piece of a test program in a child process, before main().
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// The shared test main builds the process set-up object before any test runs. Behaviour
// that needs a process without one (or with a different one) runs as a scenario: the test
// starts this same program again with MSGKIT_CHILD_SCENARIO set, and the scenario runs
// during static initialisation — before main — then ends the child with its result.
namespace msgkit_test {

inline constexpr const char* kScenarioVariable = "MSGKIT_CHILD_SCENARIO";

/// Runs `scenario` and ends the process with its result when this process was started
/// for `name`; otherwise does nothing. Used through MSGKIT_CHILD_SCENARIO.
inline bool RunIfChildScenario(const char* name, int (*scenario)()) {
  const char* wanted = getenv(kScenarioVariable);
  if (wanted == nullptr || strcmp(wanted, name) != 0) return false;
  const int code = scenario();
  fflush(stdout);
  fflush(stderr);
  _exit(code);
}

struct ChildResult {
  bool exited = false;   // ended through exit, not by a signal
  int exitCode = -1;
  std::string output;    // everything the child wrote to standard output and error
};

/// Starts this program again for scenario `name` and waits for it to end.
inline ChildResult RunChildScenario(const char* name) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (strncmp(*entry, kScenarioVariable, strlen(kScenarioVariable)) != 0) {
      environment.emplace_back(*entry);
    }
  }
  environment.push_back(std::string(kScenarioVariable) + "=" + name);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char program[] = "/proc/self/exe";
  char* argv[] = {program, nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  fflush(stdout);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return result;
  }
  char chunk[4096];
  ssize_t got;
  while ((got = read(fds[0], chunk, sizeof(chunk))) != 0) {
    if (got > 0) {
      result.output.append(chunk, size_t(got));
    } else if (errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.exited = true;
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace msgkit_test

/// Defines a scenario body `int()` run by RunChildScenario(#name) in a child process.
#define MSGKIT_CHILD_SCENARIO(name)                                                   \
  static int name##Scenario();                                                        \
  [[maybe_unused]] static const bool name##ScenarioRegistered =                        \
      ::msgkit_test::RunIfChildScenario(#name, &name##Scenario);                      \
  static int name##Scenario()
