// PythonPeer.h — one run of an independent Python peer script, with its output and a line to continue on.
#pragma once

#include "support/PipeWrite.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace msgkit_test {

/// Runs `python3 <script> <scenario> <port> [<argument>...]` with its standard output and error on one
/// pipe and its standard input on another, so a scenario can print "READY …" and wait for
/// the test program to act before it goes on.
class PythonPeer {
 public:
  static constexpr std::chrono::seconds kDeadline{30};

  PythonPeer(const std::string& script, const std::string& scenario, uint16_t port,
             const std::vector<std::string>& arguments = {}) {
    int out[2];
    int in[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(in, O_CLOEXEC) != 0) {
      close(out[0]);
      close(out[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    const std::string portText = std::to_string(port);
    std::vector<char*> argv = {const_cast<char*>(SONAVO_PYTHON3), const_cast<char*>(script.c_str()),
                               const_cast<char*>(scenario.c_str()), const_cast<char*>(portText.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, SONAVO_PYTHON3, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    output_ = out[0];
    input_ = in[1];
  }
  ~PythonPeer() {
    if (input_ >= 0) close(input_);  // a peer waiting for its go line ends at end of input
    if (pid_ > 0) (void)Finish();
    if (output_ >= 0) close(output_);
  }
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  [[nodiscard]] bool Started() const { return pid_ > 0; }
  [[nodiscard]] const std::string& Output() const { return text_; }

  /// Reads until a line beginning with `prefix` has come; false at the end of the output
  /// or after the deadline.
  [[nodiscard]] bool WaitForLine(const std::string& prefix) { return WaitForLineFrom(0, prefix); }
  /// As WaitForLine, for lines that begin at `offset` of the output (an earlier
  /// Output().size()) or later.
  [[nodiscard]] bool WaitForLineFrom(size_t offset, const std::string& prefix) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    size_t scanned = offset;
    while (true) {
      for (size_t end; (end = text_.find('\n', scanned)) != std::string::npos; scanned = end + 1) {
        if (text_.compare(scanned, prefix.size(), prefix) == 0) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
  }
  /// Lets a scenario waiting after "READY" go on.
  [[nodiscard]] bool Continue() {
    const char line[] = "GO\n";
    return WriteToChild(input_, line, sizeof(line) - 1);
  }
  /// Writes one line (without its newline) to a scenario that reads its standard input.
  [[nodiscard]] bool SendLine(const std::string& text) {
    const std::string line = text + "\n";
    return WriteToChild(input_, line.data(), line.size());
  }
  /// Sends `signal` to the peer (SIGSTOP and SIGCONT stall and resume it); 0 or -1.
  int Signal(int signal) const { return pid_ > 0 ? kill(pid_, signal) : -1; }
  /// Reads the rest of the output and returns the exit code (-1 when it did not exit).
  int Finish() {
    while (ReadSome(-1)) {
    }
    int status = 0;
    const pid_t pid = pid_;
    pid_ = -1;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  bool ReadSome(int timeoutMs) {
    if (output_ < 0) return false;
    pollfd entry{output_, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) <= 0) return false;
    char chunk[4096];
    const ssize_t got = read(output_, chunk, sizeof(chunk));
    if (got <= 0) return false;
    text_.append(chunk, static_cast<size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int output_ = -1;
  int input_ = -1;
  std::string text_;
};

}  // namespace msgkit_test
