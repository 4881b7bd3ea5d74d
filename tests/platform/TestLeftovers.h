// TestLeftovers.h — marks every process a test program starts, and ends those whose test program is gone (a run killed before it could stop its daemons).
#pragma once

#include "platform/TestProgramWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace test_resource {

/// The environment variable that names the test program a process was started by, as
/// "<pid>:<start time>": inherited by everything it starts, daemons detached by
/// "simframe startall" among them, which end with that program.
using platform::kTestProgramVariable;

/// The start time (clock ticks since boot) of process `pid`, 0 when it does not run.
inline uint64_t ProcessStartTicks(pid_t pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/stat", int(pid));
  FILE* file = fopen(path, "re");
  if (file == nullptr) return 0;
  char text[1024];
  const size_t length = fread(text, 1, sizeof(text) - 1, file);
  fclose(file);
  text[length] = '\0';
  // The name may hold blanks and parentheses: fields are counted from its last ')'.
  const char* field = strrchr(text, ')');
  for (int number = 2; field != nullptr && number < 22; ++number) field = strchr(field + 1, ' ');
  return field != nullptr ? strtoull(field + 1, nullptr, 10) : 0;
}

/// Whether `marker` ("<pid>:<start time>") names a test program that still runs.
inline bool TestProgramRuns(const std::string& marker);

/// Sets the marker of this process for everything it starts (before any thread runs). A
/// program started by a running test program (a scenario child) keeps that program's.
inline void MarkTestProgram() {
  const char* inherited = getenv(kTestProgramVariable);
  if (inherited != nullptr && TestProgramRuns(inherited)) return;
  const std::string marker = std::to_string(getpid()) + ":" + std::to_string(ProcessStartTicks(getpid()));
  (void)setenv(kTestProgramVariable, marker.c_str(), 1);
}

/// Whether `marker` ("<pid>:<start time>") names a test program that still runs.
inline bool TestProgramRuns(const std::string& marker) {
  char* end = nullptr;
  const long pid = strtol(marker.c_str(), &end, 10);
  if (pid <= 0 || end == nullptr || *end != ':') return false;
  const uint64_t started = strtoull(end + 1, nullptr, 10);
  return started != 0 && ProcessStartTicks(pid_t(pid)) == started;
}

/// The marker in the environment process `pid` started with; empty without one.
inline std::string TestProgramOf(pid_t pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/environ", int(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string environment;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof(chunk))) > 0) environment.append(chunk, size_t(got));
  close(fd);
  const std::string prefix = std::string(kTestProgramVariable) + "=";
  for (size_t at = 0; at < environment.size(); at = environment.find('\0', at) + 1) {
    if (environment.compare(at, prefix.size(), prefix) == 0) return environment.c_str() + at + prefix.size();
    if (environment.find('\0', at) == std::string::npos) break;
  }
  return {};
}

/// Kills (SIGKILL) every process of this user whose test program no longer runs: what an
/// interrupted run left behind holds instances, ports and shared areas later runs need.
/// Processes without the marker (a user's own instances) and those of running test
/// programs are left alone. The number killed.
inline uint32_t EndLeftoversOfEndedTestPrograms() {
  std::vector<pid_t> leftovers;
  if (DIR* processes = opendir("/proc")) {
    while (const dirent* entry = readdir(processes)) {
      char* end = nullptr;
      const long pid = strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || pid <= 1 || pid == getpid()) continue;
      struct stat info;
      const std::string path = std::string("/proc/") + entry->d_name;
      if (stat(path.c_str(), &info) != 0 || info.st_uid != geteuid()) continue;
      const std::string marker = TestProgramOf(pid_t(pid));
      if (!marker.empty() && !TestProgramRuns(marker)) leftovers.push_back(pid_t(pid));
    }
    closedir(processes);
  }
  uint32_t killed = 0;
  for (const pid_t pid : leftovers) {
    if (kill(pid, SIGKILL) == 0) ++killed;
  }
  return killed;
}

}  // namespace test_resource
