// SettingsWriteCounter.h — counts the writes of one settings-store key, seen from outside as the temporary files they make.
#pragma once

#include "util/SettingsStore.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace msgkit_test {

/// Every settings write makes a temporary file of its own ("key_<key>.<pid>.<n>.tmp") and
/// renames it onto the key's file; this counts the temporaries made for one key from the
/// moment it is made (under the current HOME). Renames are not counted: the kernel merges
/// identical rename notices that nobody has read yet. Count() never waits.
class SettingsWriteCounter {
 public:
  explicit SettingsWriteCounter(const std::string& key)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), prefix_("key_" + key + ".") {
    const msgkit::String folder = msgkit::GetSettingsFolder("Quil_Registry", true);
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.Cstr(), IN_CREATE) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~SettingsWriteCounter() {
    if (fd_ >= 0) close(fd_);
  }
  SettingsWriteCounter(const SettingsWriteCounter&) = delete;
  SettingsWriteCounter& operator=(const SettingsWriteCounter&) = delete;

  [[nodiscard]] bool Ok() const { return fd_ >= 0; }
  int Count() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; fd_ >= 0 && (got = read(fd_, buffer, sizeof(buffer))) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && IsTemporaryOfKey(event->name)) count_++;
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    return count_;
  }

 private:
  bool IsTemporaryOfKey(const std::string& name) const {
    return name.size() > prefix_.size() + 4 && name.compare(0, prefix_.size(), prefix_) == 0 &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
  }

  int fd_;
  std::string prefix_;
  int count_ = 0;
};

}  // namespace msgkit_test
