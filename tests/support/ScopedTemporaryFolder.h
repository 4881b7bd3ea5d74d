// ScopedTemporaryFolder.h — a fresh folder under /tmp for one test, optionally named by an environment variable, removed afterwards.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace msgkit_test {

/// A folder /tmp/<prefix>-XXXXXX that lives as long as the object: a private HOME or
/// XDG_RUNTIME_DIR for the code under test (and every program it starts), or a plain
/// scratch folder. The variable gets its earlier value back, and the folder is removed
/// with all it holds, when the object goes. Path() is empty when the folder could not be
/// made; a test asserts on Create()'s result or on Path().
class ScopedTemporaryFolder {
 public:
  ScopedTemporaryFolder() = default;
  /// Creates at once; see Create().
  explicit ScopedTemporaryFolder(const char* prefix, const char* variable = nullptr) { (void)Create(prefix, variable); }
  ~ScopedTemporaryFolder() { Release(); }
  ScopedTemporaryFolder(const ScopedTemporaryFolder&) = delete;
  ScopedTemporaryFolder& operator=(const ScopedTemporaryFolder&) = delete;

  /// Makes the folder and, with a `variable`, points that variable at it. A fixture calls this
  /// from SetUp, so the variable changes at the same point of the set-up as before. Returns
  /// 0, or -1 when the folder cannot be made (the variable is then left alone). Any folder
  /// made by an earlier call is released first.
  [[nodiscard]] int32_t Create(const char* prefix, const char* variable = nullptr) {
    Release();
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return -1;
    path_ = pattern;
    if (variable != nullptr) {
      variable_ = variable;
      const char* old = getenv(variable);
      if (old != nullptr) oldValue_ = old;
      setenv(variable, path_.c_str(), 1);
    }
    return 0;
  }

  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  void Release() {
    if (!variable_.empty()) {
      if (oldValue_.has_value()) {
        setenv(variable_.c_str(), oldValue_->c_str(), 1);
      } else {
        unsetenv(variable_.c_str());
      }
    }
    if (!path_.empty()) {
      std::error_code error;
      (void)std::filesystem::remove_all(path_, error);  // best effort: a leftover folder fails no test
    }
    path_.clear();
    variable_.clear();
    oldValue_.reset();
  }

  std::string path_;
  std::string variable_;
  std::optional<std::string> oldValue_;
};

}  // namespace msgkit_test
