// FolderEventCounter.h — counts the file events of one kind in a folder, for the names a test picks, as inotify reports them.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>

namespace msgkit_test {

/// Counts the events in `mask` (IN_OPEN, IN_CREATE, ...) on entries of `folder` whose name
/// `counted` accepts, from the moment it is made. Count() never waits. The kernel merges
/// identical notices nobody has read yet, so count events that differ (each write makes a
/// temporary of its own) or read between them.
class FolderEventCounter {
 public:
  FolderEventCounter(const std::string& folder, uint32_t mask, std::function<bool(const std::string&)> counted)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), counted_(std::move(counted)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), mask) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FolderEventCounter() {
    if (fd_ >= 0) close(fd_);
  }
  FolderEventCounter(const FolderEventCounter&) = delete;
  FolderEventCounter& operator=(const FolderEventCounter&) = delete;

  [[nodiscard]] bool Ok() const { return fd_ >= 0; }
  int Count() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; fd_ >= 0 && (got = read(fd_, buffer, sizeof(buffer))) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && counted_(event->name)) count_++;
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    return count_;
  }

 private:
  int fd_;
  std::function<bool(const std::string&)> counted_;
  int count_ = 0;
};

}  // namespace msgkit_test
