// ScopedRuntimeFolder.h — a private XDG_RUNTIME_DIR for the servers a test starts, removed afterwards.
#pragma once

#include <stdlib.h>

#include <string>

namespace cued_process_test {

// A private runtime folder of the test's own (XDG_RUNTIME_DIR), so the servers it starts
// keep their instance files, the operator token among them, apart from every other
// test's; removed after everything else.
class ScopedRuntimeFolder {
 public:
  ScopedRuntimeFolder() {
    char pattern[] = "/tmp/cued-run-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
    if (!path_.empty()) setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~ScopedRuntimeFolder() {
    if (path_.empty()) return;
    const std::string command = "rm -rf '" + path_ + "'";
    (void)system(command.c_str());  // best effort
  }
  ScopedRuntimeFolder(const ScopedRuntimeFolder&) = delete;
  ScopedRuntimeFolder& operator=(const ScopedRuntimeFolder&) = delete;

  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace cued_process_test
