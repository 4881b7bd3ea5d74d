// PeerProcess.h — a Python peer run as a child: orders on its standard input, its output gathered by a thread.
#pragma once

#include "platform/ChildProcess.h"
#include "support/PipeWrite.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace msgkit_test {

/// Runs `python3 <script> <args...>`; every line it prints is kept and can be waited for.
/// The child is killed and reaped when the object goes.
class PeerProcess {
 public:
  /// Generous: a peer that needs longer than this is broken, not slow.
  static constexpr std::chrono::milliseconds kDeadline{20'000};

  PeerProcess(const std::string& script, const std::vector<std::string>& args) {
    int out[2];
    int in[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(in, O_CLOEXEC) != 0) {
      close(out[0]);
      close(out[1]);
      return;
    }
    std::vector<std::string> all{SONAVO_PYTHON3, script};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& a : all) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    platform::ChildStdio stdio;
    stdio.input = in[0];
    stdio.output = out[1];
    stdio.error = out[1];
    started_ = child_.Start(argv.data(), stdio) == 0;
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    readFd_ = out[0];
    reader_ = std::thread([this] { ReadAll(); });
  }
  ~PeerProcess() {
    if (input_ >= 0) close(input_);
    if (child_.IsStarted()) child_.KillAndReap();
    if (reader_.joinable()) reader_.join();
    if (readFd_ >= 0) close(readFd_);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  [[nodiscard]] bool Started() const { return started_; }
  /// Sends one order line and waits for "DONE <first word>".
  bool Order(const std::string& line) {
    const std::string word = line.substr(0, line.find(' '));
    const int before = Count("DONE " + word + "\n");
    const std::string text = line + "\n";
    if (!WriteToChild(input_, text.data(), text.size())) return false;
    return WaitFor("DONE " + word + "\n", before + 1);
  }
  /// True once `text` has appeared `count` times in the output, waiting up to `wait`.
  /// False at once when the output has ended without it (the peer is gone: a peer that
  /// could not bind its port is known at once, not after the whole wait).
  bool WaitFor(const std::string& text, int count = 1, std::chrono::milliseconds wait = kDeadline) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      const bool ended = OutputEnded();
      if (Count(text) >= count) return true;
      if (ended) return false;
      pollfd none{-1, 0, 0};
      (void)poll(&none, 0, 10);
    }
    return Count(text) >= count;
  }
  int Count(const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++n;
    return n;
  }
  std::string Output() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  /// True once the peer's output has closed: nothing more will come.
  bool OutputEnded() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return outputEnded_;
  }
  /// The rest of the first line that starts with `prefix`, waiting for it; empty on time-out.
  /// The line may reach the pipe in pieces: it counts once its line feed is there.
  std::string LineAfter(const std::string& prefix) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
      const bool ended = OutputEnded();
      const std::string text = Output();
      size_t at = text.find(prefix);
      while (at != std::string::npos && at != 0 && text[at - 1] != '\n') at = text.find(prefix, at + 1);
      const size_t end = at == std::string::npos ? std::string::npos : text.find('\n', at);
      if (end != std::string::npos) return text.substr(at + prefix.size(), end - at - prefix.size());
      if (ended || std::chrono::steady_clock::now() >= deadline) return std::string();
      pollfd none{-1, 0, 0};
      (void)poll(&none, 0, 10);
    }
  }

 private:
  void ReadAll() {
    char chunk[4096];
    for (;;) {
      const ssize_t got = read(readFd_, chunk, sizeof(chunk));
      if (got < 0 && errno == EINTR) continue;
      const std::lock_guard<std::mutex> lock(mutex_);
      if (got <= 0) {
        outputEnded_ = true;
        return;
      }
      output_.append(chunk, size_t(got));
    }
  }

  platform::ChildProcess child_;
  bool started_ = false;
  bool outputEnded_ = false;
  int input_ = -1;
  int readFd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
};

}  // namespace msgkit_test
