// SonavoTestSupport.h — runs the sonavo program with a private home folder and host-daemon ports of its own.
#pragma once

#include "platform/ChildProcess.h"
#include "platform/UniqueDescriptor.h"
#include "support/ScopedTemporaryFolder.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sonavo_test {

using frame_link_test::kDeadlineMillis;
using frame_link_test::NowMillis;

inline std::string SonavoPath() { return frame_link_test::BuildFolder() + "/bin/sonavo"; }

/// A temporary home folder, and SONAVO_HOSTD naming two free ports and a short delay, for
/// this test process and every program it starts.
class SonavoEnvironment {
 public:
  SonavoEnvironment() {
    servicePort_ = frame_link_test::ServerPort();
    probePort_ = frame_link_test::ServerPort();
    while (probePort_ == servicePort_) probePort_ = frame_link_test::ServerPort();
    const std::string hostd = std::to_string(servicePort_) + ":" + std::to_string(probePort_) + ":200";
    setenv("SONAVO_HOSTD", hostd.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  ~SonavoEnvironment() {
    // A daemon that a normal start spawned may still be starting: wait for it, so that
    // it is ended here rather than left behind.
    if (daemonExpected_) (void)WaitFor([&] { return Accepts(probePort_); });
    EndHostDaemon();
  }
  [[nodiscard]] const std::string& Home() const { return home_.Path(); }
  /// Call before a normal start of the program, which spawns a host daemon.
  void ExpectHostDaemon() { daemonExpected_ = true; }
  [[nodiscard]] uint16_t ServicePort() const { return servicePort_; }
  [[nodiscard]] uint16_t ProbePort() const { return probePort_; }

  /// True when something accepts a connection on 127.0.0.1:`port` now.
  static bool Accepts(uint16_t port) {
    const platform::UniqueDescriptor fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  static bool WaitFor(const std::function<bool()>& condition) {
    const int64_t deadline = NowMillis() + kDeadlineMillis;
    while (!condition()) {
      if (NowMillis() > deadline) return false;
      pollfd none{-1, 0, 0};
      (void)poll(&none, 0, 20);
    }
    return true;
  }
  /// A daemon of ours ends once its last client has left; be that client, then wait
  /// until the probe port is closed.
  bool EndHostDaemon() {
    if (!Accepts(probePort_)) return true;
    (void)Accepts(servicePort_);
    return WaitFor([&] { return !Accepts(probePort_); });
  }

 private:
  msgkit_test::ScopedTemporaryFolder home_{"sonavo-shell", "HOME"};  // removed after the daemon ended
  uint16_t servicePort_ = 0;
  uint16_t probePort_ = 0;
  bool daemonExpected_ = false;
};

/// A listener on 127.0.0.1:`port` (invalid when the port cannot be had).
inline platform::UniqueDescriptor ListenOnLoopback(uint16_t port) {
  platform::UniqueDescriptor fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd.Get(), 4) != 0) {
    fd.Reset();
  }
  return fd;
}

/// One run of a program with the given standard input; standard output and error are
/// gathered by a reader thread. Killed at the end of the test if still running.
class SonavoRun {
 public:
  explicit SonavoRun(const std::vector<std::string>& args, const std::string& input = std::string()) {
    // A socket pair rather than a pipe: a host daemon started by the program keeps the
    // write end open, and shutdown() still wakes our reader at the end of the test.
    int out[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0) return;
    const platform::UniqueDescriptor readEnd(out[0]);
    const platform::UniqueDescriptor writeEnd(out[1]);
    // Standard input from a file that holds `input` (an empty one for none).
    char inputPath[] = "/tmp/sonavo-stdin-XXXXXX";
    const platform::UniqueDescriptor inputFd(mkstemp(inputPath));
    if (inputFd.Get() < 0) return;
    (void)unlink(inputPath);
    if (!input.empty() && write(inputFd.Get(), input.data(), input.size()) != ssize_t(input.size())) return;
    (void)lseek(inputFd.Get(), 0, SEEK_SET);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    platform::ChildStdio stdio;
    stdio.input = inputFd.Get();
    stdio.output = writeEnd.Get();
    stdio.error = writeEnd.Get();
    started_ = child_.Start(argv.data(), stdio) == 0;
    readFd_ = dup(readEnd.Get());
    reader_ = std::thread([this] { ReadAll(); });
  }
  ~SonavoRun() {
    if (child_.IsStarted()) child_.KillAndReap();
    if (readFd_ >= 0) (void)shutdown(readFd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    if (readFd_ >= 0) close(readFd_);
  }
  SonavoRun(const SonavoRun&) = delete;
  SonavoRun& operator=(const SonavoRun&) = delete;

  [[nodiscard]] bool Started() const { return started_; }
  /// Kills the program (SIGKILL) and reaps it; its output stays readable.
  void Kill() { child_.KillAndReap(); }
  bool WaitForOutput(const std::string& text, int count = 1) {
    return SonavoEnvironment::WaitFor([&] { return Count(text) >= count; });
  }
  [[nodiscard]] int Count(const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) ++n;
    return n;
  }
  [[nodiscard]] std::string Output() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  /// Waits for the end; the exit code as a signed byte (-1 past the deadline or by a signal).
  int Finish() {
    int status = 0;
    if (child_.Wait(&status, uint64_t(kDeadlineMillis) * 1000) != 0) return -1000;
    // Output written before the exit may still be in the socket: wait for it to be read.
    (void)SonavoEnvironment::WaitFor([&] { return Pending() == 0; });
    return WIFEXITED(status) ? int(int8_t(WEXITSTATUS(status))) : -1000;
  }

 private:
  void ReadAll() {
    char chunk[4096];
    while (true) {
      const ssize_t got = read(readFd_, chunk, sizeof(chunk));
      if (got <= 0) return;
      const std::lock_guard<std::mutex> lock(mutex_);
      output_.append(chunk, size_t(got));
    }
  }
  int Pending() const {
    int bytes = 0;
    return ioctl(readFd_, FIONREAD, &bytes) == 0 ? bytes : 0;
  }

  platform::ChildProcess child_;
  int readFd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
  bool started_ = false;
};

}  // namespace sonavo_test
