// SettingsWriteCounter.h — counts the writes of one settings-store key, seen from outside as the temporary files they make.
#pragma once

#include "support/FolderEventCounter.h"
#include "util/SettingsStore.h"

#include <sys/inotify.h>

#include <string>

namespace msgkit_test {

/// Every settings write makes a temporary file of its own ("key_<key>.<pid>.<n>.tmp") and
/// renames it onto the key's file; this counts the temporaries made for one key from the
/// moment it is made (under the current HOME). Renames are not counted: the kernel merges
/// identical rename notices that nobody has read yet. Count() never waits.
class SettingsWriteCounter {
 public:
  explicit SettingsWriteCounter(const std::string& key)
      : events_(msgkit::GetSettingsFolder("Quil_Registry", true).Cstr(), IN_CREATE,
                [prefix = "key_" + key + "."](const std::string& name) { return IsTemporaryOf(prefix, name); }) {}

  [[nodiscard]] bool Ok() const { return events_.Ok(); }
  int Count() { return events_.Count(); }

 private:
  static bool IsTemporaryOf(const std::string& prefix, const std::string& name) {
    return name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
  }

  FolderEventCounter events_;
};

}  // namespace msgkit_test
