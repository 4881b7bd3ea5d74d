// CheckpointCapture.h — records the execution checkpoints taken while it lives, and finds their source lines.
#pragma once

#include "msgkit/system/ExecutionCheckpoint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace checkpointtest {

/// Installs a recorder for its lifetime and keeps every checkpoint word it receives.
/// One capture at a time (the hook is one process-wide pointer).
class CheckpointCapture {
 public:
  CheckpointCapture() {
    Words().clear();
    msgkit::SetExecutionCheckpointRecorder(&Record);
  }
  ~CheckpointCapture() { msgkit::SetExecutionCheckpointRecorder(nullptr); }
  CheckpointCapture(const CheckpointCapture&) = delete;
  CheckpointCapture& operator=(const CheckpointCapture&) = delete;

  /// Words recorded so far; Clear() starts a new step.
  std::vector<uint32_t> Taken() const {
    std::lock_guard<std::mutex> hold(Lock());
    return Words();
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(Lock());
    Words().clear();
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<uint32_t>& Words() {
    static std::vector<uint32_t> words;
    return words;
  }
  static void Record(uint32_t word) {
    std::lock_guard<std::mutex> hold(Lock());
    Words().push_back(word);
  }
};

/// The lines of a file under the source tree ("src/support/BatchSysexSender.cpp"),
/// numbered from 1 (element 0 is empty).
inline std::vector<std::string> SourceLines(const std::string& relativePath) {
  std::vector<std::string> lines(1);
  std::ifstream in(std::string(SONAVO_SOURCE_DIR) + "/" + relativePath);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The name of the function whose body holds `line`: the nearest line above it that
/// starts a definition "... Class::Name(" at column 0.
inline std::string EnclosingFunction(const std::vector<std::string>& lines, uint32_t line) {
  for (uint32_t i = line; i > 0 && i < lines.size(); --i) {
    const std::string& text = lines[i];
    if (text.empty() || text[0] == ' ' || text[0] == '}' || text[0] == '/' || text[0] == '#') continue;
    const size_t open = text.find('(');
    const size_t scope = text.rfind("::", open);
    if (open == std::string::npos || scope == std::string::npos) continue;
    return text.substr(scope + 2, open - scope - 2);
  }
  return std::string();
}

/// The functions of `source` in which `words` were recorded. Every word must carry the
/// checkpoint mark and name a line of `source` that holds the checkpoint macro.
inline std::set<std::string> CheckpointedFunctions(const std::vector<uint32_t>& words,
                                                   const std::vector<std::string>& source) {
  std::set<std::string> functions;
  for (const uint32_t word : words) {
    EXPECT_EQ(word & 0xFFFF0000u, 0x2E2E0000u);
    const uint32_t line = word & 0xFFFFu;
    if (line >= source.size() || source[line].find("MSGKIT_EXECUTION_CHECKPOINT()") == std::string::npos) {
      ADD_FAILURE() << "checkpoint at line " << line << " is no checkpoint line of this file";
      continue;
    }
    functions.insert(EnclosingFunction(source, line));
  }
  return functions;
}

}  // namespace checkpointtest
