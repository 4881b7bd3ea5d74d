// CueProjectAutosave.h — keeps the cue server's project in a file of its private folder, written off the server loop.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {

/// Name of the file, in the instance's private folder, that holds the project.
constexpr const char* kCueAutosaveFileName = "cued-project.qprj";
/// Shortest time between two writes of the project.
constexpr uint64_t kCueAutosaveIntervalMicros = 1'000'000;
/// A failed write is tried again after this long, then after twice as long each time,
/// up to `kCueAutosaveMaxRetryMicros`, until the file is written.
constexpr uint64_t kCueAutosaveFirstRetryMicros = 500'000;
constexpr uint64_t kCueAutosaveMaxRetryMicros = 4'000'000;

/// Writes the newest flattened project handed to it to one file, atomically (a
/// temporary file beside it, synced, then renamed over it), on a thread of its own, so
/// a kill at any moment leaves the previous or the new file whole. Submissions that come
/// while a write runs are coalesced to the newest. Owned by the cue server program;
/// Submit from any one thread. A project that could not be written (a full or read-only
/// folder) is tried again on a timer with back-off until it is on disk, or a newer one
/// replaces it; the failure is logged when it starts or its reason changes, and the
/// recovery once. The destructor finishes the pending write (trying a failed one once more).
class CueProjectAutosave {
 public:
  explicit CueProjectAutosave(std::string path);
  ~CueProjectAutosave();
  CueProjectAutosave(const CueProjectAutosave&) = delete;
  CueProjectAutosave& operator=(const CueProjectAutosave&) = delete;

  /// Hands the flattened project file Message to the writer, replacing one not yet written.
  void Submit(std::vector<uint8_t> bytes);
  /// Waits until every submission so far is written (or failed once). For tests and exit.
  void Flush();
  /// True while the newest project handed over is not on disk (its write failed).
  [[nodiscard]] bool IsFailing() const;
  [[nodiscard]] const std::string& Path() const { return path_; }

  /// The project Message (as a project session takes it) of the file at `path`, into
  /// `out`. 1 when there is no file, 0 when loaded, -1 (logged, with the file moved aside
  /// to "<path>.unreadable") when the file cannot be read as a project.
  [[nodiscard]] static int32_t Load(const std::string& path, Message& out);

 private:
  void Run();
  /// 0, or -1 with what failed and where in `*problem` (not logged here: the writer logs
  /// a failure once, not at every retry).
  [[nodiscard]] int32_t WriteFile(const std::vector<uint8_t>& bytes, std::string* problem) const;
  /// Logs a failed write when it starts or its reason changes; a written one after failures.
  void NoteOutcome(int32_t result, const std::string& problem);

  std::string path_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<uint8_t> pending_;
  bool hasPending_ = false;
  bool writing_ = false;
  bool stopping_ = false;
  bool failing_ = false;      // the newest project handed over is not on disk
  std::string lastProblem_;   // what the last failed write said
  std::thread writer_;
};

/// The path of the project file of instance `instance` ("" when its private folder
/// cannot be made; logged).
[[nodiscard]] std::string CueAutosavePath(uint32_t instance);

}  // namespace msgkit
