// TestProgramWatch.cpp — waits on a process descriptor of the test program.
#include "platform/TestProgramWatch.h"

#include "platform/ProcessIdentity.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace platform {
namespace {

[[noreturn]] void StopThisProcess() {
  (void)kill(getpid(), SIGTERM);
  (void)sleep(5);
  (void)kill(getpid(), SIGKILL);
  _exit(137);
}

}  // namespace

void EndWithTestProgram() {
  const char* marker = getenv(kTestProgramVariable);
  if (marker == nullptr) return;
  char* end = nullptr;
  const long pid = strtol(marker, &end, 10);
  if (pid <= 0 || end == nullptr || *end != ':') return;
  const unsigned long long started = strtoull(end + 1, nullptr, 10);
  if (pid_t(pid) == getpid()) return;  // the test program itself
  const int descriptor = OpenProcessDescriptor(pid_t(pid));
  if (descriptor < 0) {
    if (errno == ESRCH) StopThisProcess();  // the program is gone
    return;                                 // a kernel without process descriptors
  }
  // Read once the descriptor is open: another start time is a later process with its id.
  ProcessIdentity identity;
  if (ReadProcessIdentity(pid_t(pid), &identity) == 0 && identity.startTicks != started) StopThisProcess();
  std::thread([descriptor] {
    pollfd entry{descriptor, POLLIN, 0};
    while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
    StopThisProcess();
  }).detach();
}

}  // namespace platform
