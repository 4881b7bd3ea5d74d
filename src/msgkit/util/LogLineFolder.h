// LogLineFolder.h — folds a run of log lines from one call site into a count.
#pragma once

#include <cstdint>
#include <mutex>

namespace msgkit {

/// Lets one call site write a few lines per window of run time and counts the rest, so
/// a thousand peers failing the same way cost a handful of lines and one count ("...
/// and 997 more: <what>"), not a line each. The count of a window is written before the
/// site's first line of a later window. Usually a function-local static; any thread.
class LogLineFolder {
 public:
  static constexpr uint32_t kDefaultShownPerWindow = 3;
  static constexpr uint64_t kDefaultWindowMicros = 1'000'000;

  /// `what` names the folded lines in the count line; it must outlive the folder (a literal).
  explicit LogLineFolder(const char* what, uint32_t shownPerWindow = kDefaultShownPerWindow,
                         uint64_t windowMicros = kDefaultWindowMicros)
      : what_(what), shownPerWindow_(shownPerWindow), windowMicros_(windowMicros) {}

  /// Whether the site may write its line (at `level`) now; false when it was counted.
  [[nodiscard]] bool Admit(int32_t level);

 private:
  std::mutex mutex_;
  const char* what_;
  uint32_t shownPerWindow_;
  uint64_t windowMicros_;
  uint64_t windowStartMicros_ = 0;
  uint32_t shown_ = 0;
  uint64_t folded_ = 0;
  bool started_ = false;
};

}  // namespace msgkit
