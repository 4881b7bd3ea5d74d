// ChildProcess.cpp — a child process started from an argument vector (posix_spawn, no shell).
#include "platform/ChildProcess.h"

#include "platform/MonotonicClock.h"
#include "platform/ProcessIdentity.h"
#include "platform/UniqueDescriptor.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>
#include <cstring>

// Starts a program with posix_spawn and holds its process id until the child is reaped or handed
// off. `pid_` carries the whole state: `Start` sets it on success, and `Wait`, `KillAndReap` and
// `ReleaseToReaper` put it back to 0, after which `Start` may be called again. The destructor goes
// through `KillAndReap`, so a child that should outlive its object has to be released first.
// Released ids move to a list shared by the whole process, which shrinks only when
// `ReapReleasedChildren` is called.
extern char** environ;

namespace platform {

namespace {

// Holds the spawn attribute objects so every exit path destroys them.
class SpawnSetup {
 public:
  SpawnSetup() {
    actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSetup() {
    if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
    if (attributesReady_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  [[nodiscard]] bool IsReady() const { return actionsReady_ && attributesReady_; }
  posix_spawn_file_actions_t* Actions() { return &actions_; }
  posix_spawnattr_t* Attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool actionsReady_ = false;
  bool attributesReady_ = false;
};

}  // namespace

ChildProcess::~ChildProcess() { KillAndReap(); }

int32_t ChildProcess::Start(const char* const* argv, const ChildStdio& stdio, bool newSession) {
  // Starting over a held child would overwrite its id, and nobody could reap it any more.
  if (pid_ > 0) {
    errno = EBUSY;
    return -1;
  }
  if (argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') {
    errno = EINVAL;
    return -1;
  }
  SpawnSetup setup;
  if (!setup.IsReady()) {
    errno = ENOMEM;
    return -1;
  }
  posix_spawn_file_actions_t* actions = setup.Actions();
  int result = 0;
  const int wanted[3] = {stdio.input, stdio.output, stdio.error};
  for (int target = 0; target < 3 && result == 0; ++target) {
    if (wanted[target] >= 0) result = posix_spawn_file_actions_adddup2(actions, wanted[target], target);
  }
  // Only the three standard descriptors cross over: no socket or pipe of ours leaks.
  if (result == 0) result = posix_spawn_file_actions_addclosefrom_np(actions, 3);

  // The child starts with default signal handling and nothing blocked, whatever this
  // process (or the thread calling) has set up.
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  // The setters below only store values; posix_spawn applies a signal set or the new session only
  // when its flag is set here.
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (newSession) flags |= POSIX_SPAWN_SETSID;
  if (result == 0) result = posix_spawnattr_setsigdefault(setup.Attributes(), &all);
  if (result == 0) result = posix_spawnattr_setsigmask(setup.Attributes(), &none);
  if (result == 0) result = posix_spawnattr_setflags(setup.Attributes(), flags);
  // The posix_spawn family returns the error number instead of setting errno, so it is copied over
  // by hand, here and after the spawn.
  if (result != 0) {
    errno = result;
    return -1;
  }

  pid_t child = 0;
  char* const* args = const_cast<char* const*>(argv);  // posix_spawn never writes them
  result = strchr(argv[0], '/') != nullptr ? posix_spawn(&child, argv[0], actions, setup.Attributes(), args, environ)
                                           : posix_spawnp(&child, argv[0], actions, setup.Attributes(), args, environ);
  if (result != 0) {
    errno = result;
    return -1;
  }
  pid_ = child;
  return 0;
}

// WNOWAIT leaves the child waitable. With WNOHANG, waitid also succeeds while the child runs, and
// only `si_pid` staying 0 tells the two cases apart, hence the cleared `info`. ECHILD counts as
// ended; other errors count as still running.
bool ChildProcess::HasEnded() const {
  if (pid_ <= 0) return true;
  siginfo_t info;
  memset(&info, 0, sizeof(info));
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid != 0;
}

int32_t ChildProcess::Signal(int signal) {
  // The guard matters beyond the error code: kill() with id 0 would signal our own process group.
  if (pid_ <= 0) {
    errno = ESRCH;
    return -1;
  }
  return kill(pid_, signal) == 0 ? 0 : -1;
}

int32_t ChildProcess::Wait(int* outStatus, uint64_t timeoutMicros) {
  if (pid_ <= 0) {
    errno = ECHILD;
    return -1;
  }
  const bool limited = timeoutMicros != ~uint64_t{0};
  const uint64_t deadline = limited ? MonotonicMicros() + timeoutMicros : 0;
  UniqueDescriptor endSignal(limited ? OpenProcessDescriptor(pid_) : -1);
  for (;;) {
    int status = 0;
    // Asked before the deadline is checked, so a timeout of 0 still reaps a child that has already
    // ended.
    const pid_t got = waitpid(pid_, &status, limited ? WNOHANG : 0);
    if (got == pid_) {
      pid_ = 0;
      if (outStatus != nullptr) *outStatus = status;
      return 0;
    }
    if (got < 0 && errno != EINTR) {
      if (errno == ECHILD) pid_ = 0;  // reaped elsewhere: nothing left to hold
      return -1;
    }
    if (!limited || got < 0) continue;
    const uint64_t now = MonotonicMicros();
    if (now >= deadline) {
      errno = ETIMEDOUT;
      return -1;
    }
    // Without a process descriptor, look again every 5 ms.
    const uint64_t left = deadline - now;
    // Rounded up to whole milliseconds so the last stretch does not spin: 400 us left gives 1 ms,
    // not 0, and 2500 us gives 3. The 60 s cap keeps the value within int; the loop simply waits
    // again.
    int waitMillis = static_cast<int>(left / 1000 + 1 > 60'000 ? 60'000 : left / 1000 + 1);
    if (!endSignal.IsValid() && waitMillis > 5) waitMillis = 5;
    pollfd entry{endSignal.Get(), POLLIN, 0};
    (void)poll(&entry, endSignal.IsValid() ? 1 : 0, waitMillis);  // EINTR just loops
  }
}

int ChildProcess::OpenEndDescriptor() const {
  if (pid_ <= 0) {
    errno = ECHILD;
    return -1;
  }
  return OpenProcessDescriptor(pid_);
}

void ChildProcess::KillAndReap() {
  if (pid_ <= 0) return;
  // SIGKILL cannot be caught or ignored, so the blocking waitpid below is not left waiting on the
  // child's cooperation.
  if (!HasEnded()) (void)kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
}

namespace {

std::mutex releasedChildrenLock;
std::vector<pid_t> releasedChildren;

}  // namespace

void ChildProcess::ReleaseToReaper() {
  if (pid_ <= 0) return;
  {
    std::lock_guard<std::mutex> lock(releasedChildrenLock);
    releasedChildren.push_back(pid_);
  }
  // Cleared only after the push: if push_back throws, this object still holds the child.
  pid_ = 0;
}

// Waits for each listed id rather than for any child, which would take the status of children
// still held by a `ChildProcess`. With one child ended, one already reaped elsewhere and one
// running, the first two leave the list and 1 is returned.
uint32_t ReapReleasedChildren() {
  std::lock_guard<std::mutex> lock(releasedChildrenLock);
  std::erase_if(releasedChildren, [](pid_t pid) {
    int status = 0;
    pid_t done = -1;
    do {
      done = waitpid(pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    return done != 0;  // reaped, or no longer ours to reap
  });
  return uint32_t(releasedChildren.size());
}

// Exit code 3 gives 3, and death by SIGKILL (9) gives 137. A child that itself exits with 137
// looks the same.
int32_t ExitCodeFromWaitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace platform
