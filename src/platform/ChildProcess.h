// ChildProcess.h — a child process started from an argument vector (posix_spawn, no shell).
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace platform {

/// Descriptors the child gets as its standard input, output and error; -1 keeps the
/// parent's own.
struct ChildStdio {
  int input = -1;
  int output = -1;
  int error = -1;
};

/// One child of this process. Because an unreaped child's id cannot be reused, signals
/// sent through this object always reach the process it started. Destroying an object
/// whose child still runs kills (SIGKILL) and reaps it, so nothing is left behind; call
/// `Wait` first for an orderly end. One thread at a time, except that `HasEnded` may run
/// on another thread while the owner does nothing else with the object. Failures return
/// -1 with errno set and log nothing.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  /// Starts `argv[0]` (looked up in PATH when it holds no "/") with the null-terminated
  /// argument vector `argv`, never through a shell. Every descriptor above 2 is closed in
  /// the child, so it inherits no socket or pipe of ours. With `newSession` the child
  /// leads a session of its own (no controlling terminal, out of our process group).
  /// -1 (errno) when the program cannot be started or a child is already held.
  [[nodiscard]] int32_t Start(const char* const* argv, const ChildStdio& stdio, bool newSession = false);

  /// The child's id; 0 before `Start` and after it has been reaped.
  [[nodiscard]] pid_t Pid() const { return pid_; }
  [[nodiscard]] bool IsStarted() const { return pid_ > 0; }

  /// True once the child has ended; the child is not reaped, so `Wait` still reports it.
  [[nodiscard]] bool HasEnded() const;
  /// Sends `signal` to the (unreaped) child. -1 (ESRCH) when no child is held.
  [[nodiscard]] int32_t Signal(int signal);
  /// Waits up to `timeoutMicros` (~0: no limit) for the child's end and reaps it; the
  /// wait status goes to `*outStatus` when given. -1: ETIMEDOUT (still running, still
  /// held), ECHILD (no child).
  [[nodiscard]] int32_t Wait(int* outStatus = nullptr, uint64_t timeoutMicros = ~uint64_t{0});
  /// Kills (SIGKILL) and reaps the child when one is held.
  void KillAndReap();
  /// Forgets the child without signalling or waiting: it runs on, and the system reaps
  /// it once this process has ended.
  void Release() { pid_ = 0; }
  /// Forgets the child like `Release`, but hands it to `ReapReleasedChildren`, so a
  /// long-running parent that outlives it leaves no zombie behind.
  void ReleaseToReaper();
  /// A new descriptor (the caller closes it) that becomes readable when the child ends,
  /// for poll(); -1 (errno) when there is no child or the kernel offers none.
  [[nodiscard]] int OpenEndDescriptor() const;

 private:
  pid_t pid_ = 0;
};

/// Reaps, without blocking, every child handed over by `ReleaseToReaper` that has ended;
/// the number still running. Any thread.
[[nodiscard]] uint32_t ReapReleasedChildren();

/// The exit code a wait status stands for: the code of a normal exit, 128 + the signal
/// for a child killed by one, -1 otherwise.
[[nodiscard]] int32_t ExitCodeFromWaitStatus(int status);

}  // namespace platform
