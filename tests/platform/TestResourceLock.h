// TestResourceLock.h — a named file lock that reserves a port or an instance number against every other test process of this user.
#pragma once

#include "platform/UniqueDescriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace test_resource {

/// Takes the lock "sonavo-test-<kind>-<uid>-<id>.lock" in the temporary folder, such as
/// ("port", 24001) or ("instance", 7); an invalid descriptor when another process holds it.
/// A file lock goes with its process however that ends, so a crashed test never leaves a
/// resource reserved.
inline platform::UniqueDescriptor Lock(const char* kind, uint32_t id) {
  const char* folder = getenv("TMPDIR");
  const std::string path = std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") + "/sonavo-test-" + kind +
                           "-" + std::to_string(getuid()) + "-" + std::to_string(id) + ".lock";
  platform::UniqueDescriptor lock(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.IsValid() && flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) lock.Reset();
  return lock;
}

}  // namespace test_resource
