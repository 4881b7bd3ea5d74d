// SetupSystem.h — the set-up object every program builds first in main().
#pragma once

#include "msgkit/system/ProcessMutex.h"

#include <cstdint>

namespace msgkit {

/// Base of the set-up objects. Each lives on the stack of main() (or nests inside an
/// outer one) and must be destroyed in the reverse order of construction.
class SetupSystem {
 public:
  SetupSystem(const SetupSystem&) = delete;
  SetupSystem& operator=(const SetupSystem&) = delete;
  virtual ~SetupSystem() = default;

 protected:
  SetupSystem() = default;
};

/// Starts the socket layer for the outermost instance and stops it with that instance.
/// POSIX sockets need no start, so only the nesting is kept.
class NetworkSetupSystem : public SetupSystem {
 public:
  NetworkSetupSystem();
  ~NetworkSetupSystem() override;
};

/// The outermost instance decides single-threaded mode and provides the global lock
/// (`GlobalMutex`) until it is destroyed; nested instances change nothing.
class ThreadSetupSystem : public SetupSystem {
 public:
  explicit ThreadSetupSystem(bool singleThreadedOnly);
  ~ThreadSetupSystem() override;

 private:
  ProcessMutex mutex_;
};

/// Floating-point set-up; nothing is needed on this platform.
class MathSetupSystem : public SetupSystem {};

/// Everything a program needs before it logs, pools objects, starts threads or reads the
/// clocks. Build it as the first statement of main(); its destructor empties every object
/// pool, then ends thread and network set-up. Pass true only for programs that never
/// start a thread: every mutex made afterwards is then disabled.
class CompleteSetupSystem : public SetupSystem {
 public:
  explicit CompleteSetupSystem(bool singleThreadedOnly = false);
  ~CompleteSetupSystem() override;

 private:
  // Constructed in this order and destroyed in reverse.
  NetworkSetupSystem network_;
  ThreadSetupSystem thread_;
  MathSetupSystem math_;
};

/// Number of network set-up objects alive (0 outside any set-up).
[[nodiscard]] int32_t NetworkSetupNestingCount();

}  // namespace msgkit
