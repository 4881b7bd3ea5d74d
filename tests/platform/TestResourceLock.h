// TestResourceLock.h — a named file lock that reserves a port or an instance number against every other test process of this user.
#pragma once

#include "platform/UniqueDescriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace test_resource {

/// Takes the lock "<kind>-<id>.lock", such as ("port", 24001) or ("instance", 7), in the
/// folder "sonavo-test-locks-<uid>" of the temporary folder; an invalid descriptor when
/// another process holds it. A file lock goes with its process however that ends, so a
/// crashed test never leaves a resource reserved.
inline platform::UniqueDescriptor Lock(const char* kind, uint32_t id) {
  const char* temporary = getenv("TMPDIR");
  const std::string folder = std::string(temporary != nullptr && *temporary != 0 ? temporary : "/tmp") +
                             "/sonavo-test-locks-" + std::to_string(getuid());
  (void)mkdir(folder.c_str(), 0700);  // made by the first test; the open below decides
  const std::string path = folder + "/" + kind + "-" + std::to_string(id) + ".lock";
  platform::UniqueDescriptor lock(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.IsValid() && flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) lock.Reset();
  return lock;
}

}  // namespace test_resource
