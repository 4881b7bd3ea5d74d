// FrameLinkTestSupport.h — test peers of the frame link hub: the daemon process, sysex peers over TCP, UDP and a pseudo-terminal.
#pragma once

#include "platform/ChildProcess.h"
#include "platform/TestResourceLock.h"
#include "platform/TestServerPort.h"
#include "platform/UniqueDescriptor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace frame_link_test {

using Bytes = std::vector<uint8_t>;

/// Generous: the hub restarts after 2 s and a TCP upstream connect may take a moment.
constexpr int64_t kDeadlineMillis = 20'000;
/// For "simframe startall": after starting the daemons it waits up to 30 s itself for
/// the instance to be ready, which a loaded machine may take.
constexpr int64_t kStartallDeadlineMillis = 60'000;

inline int64_t NowMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

/// The frame around a payload (1F 7E ...): F0, payload, checksum, F7. The checksum is
/// the negated 7-bit sum of the payload, written out here independently of the hub.
inline Bytes Frame(const Bytes& payload) {
  Bytes framed{0xF0};
  uint32_t sum = 0;
  for (uint8_t b : payload) {
    framed.push_back(b);
    sum += b;
  }
  framed.push_back(uint8_t((0x100 - (sum & 0xFF)) & 0x7F));
  framed.push_back(0xF7);
  return framed;
}

inline bool StartsWith(const Bytes& bytes, const Bytes& prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

inline std::string Hex(const Bytes& bytes) {
  std::string text;
  char piece[4];
  for (uint8_t b : bytes) {
    snprintf(piece, sizeof(piece), "%02x ", b);
    text += piece;
  }
  return text;
}

/// Splits a byte stream into sysex payloads: the bytes between F0 and F7, for frame sysex
/// (1F 7E …) without the checksum, which it checks.
class SysexAssembler {
 public:
  /// Takes one byte; true when it ended a frame, which is then in `*frame`.
  bool Take(uint8_t b, Bytes* frame) {
    if (b == 0xF0) {
      pending_.clear();
      inFrame_ = true;
      return false;
    }
    if (!inFrame_) return false;
    if (b != 0xF7) {
      pending_.push_back(b);
      return false;
    }
    inFrame_ = false;
    if (pending_.size() >= 3 && pending_[0] == 0x1F && pending_[1] == 0x7E) {
      uint32_t sum = 0;
      for (uint8_t c : pending_) sum += c;
      if ((sum & 0x7F) != 0) ++badChecksums_;
      pending_.pop_back();
    }
    frame->swap(pending_);
    pending_.clear();
    return true;
  }
  /// Frame sysex whose checksum did not add up (the hub must never send one).
  [[nodiscard]] int BadChecksums() const { return badChecksums_; }

 private:
  Bytes pending_;
  bool inFrame_ = false;
  int badChecksums_ = 0;
};

/// Link command 0 to every device: declare client `type` (with its two index bytes).
inline Bytes DeclareType(uint8_t type, uint8_t index1 = 0, uint8_t index2 = 0) {
  return {0x1F, 0x7E, 0x30, 0x3F, 0x00, type, index1, index2};
}

/// A port for a server of a test, below the ephemeral range and reserved for this process.
using test_resource::ServerPort;

/// One end of a byte stream that speaks frame sysex: a TCP connection or a pty master.
class SysexPeer {
 public:
  SysexPeer() = default;
  explicit SysexPeer(int fd) : fd_(fd) {}

  /// Connects to the hub on 127.0.0.1:`port`, trying until it listens.
  static SysexPeer Connect(uint16_t port) {
    const int64_t deadline = NowMillis() + kDeadlineMillis;
    while (NowMillis() < deadline) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return SysexPeer(fd);
      close(fd);
      pollfd none{-1, 0, 0};
      (void)poll(&none, 0, 50);  // the daemon is still starting: ask again shortly
    }
    return SysexPeer();
  }

  [[nodiscard]] bool IsOpen() const { return fd_.Get() >= 0; }
  [[nodiscard]] int Fd() const { return fd_.Get(); }

  bool SendRaw(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t sent = send(fd_.Get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) {
        const ssize_t written = write(fd_.Get(), bytes.data() + done, bytes.size() - done);  // a pty is no socket
        if (written <= 0) return false;
        done += size_t(written);
        continue;
      }
      done += size_t(sent);
    }
    return true;
  }
  bool Send(const Bytes& payload) { return SendRaw(Frame(payload)); }

  /// The first frame (not yet taken) whose payload starts with `prefix`; nothing when
  /// none arrives in time or the stream ends. Frames passed over stay for later calls.
  std::optional<Bytes> WaitFor(const Bytes& prefix) {
    const int64_t deadline = NowMillis() + kDeadlineMillis;
    while (true) {
      for (auto it = frames_.begin(); it != frames_.end(); ++it) {
        if (StartsWith(*it, prefix)) {
          Bytes found = *it;
          frames_.erase(it);
          return found;
        }
      }
      if (NowMillis() >= deadline || !ReadSome(deadline)) return std::nullopt;
    }
  }
  /// The next frame in arrival order.
  std::optional<Bytes> Next() {
    const int64_t deadline = NowMillis() + kDeadlineMillis;
    while (frames_.empty()) {
      if (NowMillis() >= deadline || !ReadSome(deadline)) return std::nullopt;
    }
    Bytes found = frames_.front();
    frames_.pop_front();
    return found;
  }
  /// True once the peer closed the stream (within the deadline).
  bool WaitClosed() {
    const int64_t deadline = NowMillis() + kDeadlineMillis;
    while (NowMillis() < deadline) {
      if (!ReadSome(deadline)) return closed_;
    }
    return false;
  }
  /// Frames whose checksum did not add up (the hub must never send one).
  [[nodiscard]] int BadChecksums() const { return assembler_.BadChecksums(); }
  void Close() { fd_.Reset(); }

 private:
  // False at the end of the stream or past the deadline.
  bool ReadSome(int64_t deadline) {
    if (closed_ || fd_.Get() < 0) return false;
    pollfd entry{fd_.Get(), POLLIN, 0};
    const int64_t left = deadline - NowMillis();
    if (left <= 0) return false;
    if (poll(&entry, 1, int(left > 200 ? 200 : left)) <= 0) return true;
    uint8_t chunk[4096];
    const ssize_t got = read(fd_.Get(), chunk, sizeof(chunk));
    if (got <= 0) {
      closed_ = true;
      return false;
    }
    for (ssize_t i = 0; i < got; ++i) Take(chunk[i]);
    return true;
  }
  void Take(uint8_t b) {
    Bytes frame;
    if (assembler_.Take(b, &frame)) frames_.push_back(std::move(frame));
  }

  platform::UniqueDescriptor fd_;
  SysexAssembler assembler_;
  bool closed_ = false;
  std::deque<Bytes> frames_;
};

/// A listening socket on 127.0.0.1 standing in for a frame's controller card.
class UpstreamListener {
 public:
  UpstreamListener() {
    fd_.Reset(socket(AF_INET, SOCK_STREAM, 0));
    const int on = 1;
    (void)setsockopt(fd_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // A reserved port below the ephemeral range: a listener the test closes and opens
    // again finds its port still free.
    const uint16_t port = ServerPort();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (port != 0 && bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        listen(fd_.Get(), 8) == 0) {
      port_ = port;
    }
  }
  [[nodiscard]] uint16_t Port() const { return port_; }
  [[nodiscard]] std::string HostOption() const { return "host=127.0.0.1:" + std::to_string(port_); }
  /// The hub's next connection (within the deadline).
  SysexPeer Accept() {
    pollfd entry{fd_.Get(), POLLIN, 0};
    if (poll(&entry, 1, int(kDeadlineMillis)) <= 0) return SysexPeer();
    return SysexPeer(accept(fd_.Get(), nullptr, nullptr));
  }
  void Close() { fd_.Reset(); }

 private:
  platform::UniqueDescriptor fd_;
  uint16_t port_ = 0;
};

/// A hub that admits nobody, on 127.0.0.1:`port`: it accepts each connection and closes it
/// at once, as a hub closes a client it does not admit. Records when each one came.
class RefusingListener {
 public:
  explicit RefusingListener(uint16_t port) {
    fd_.Reset(socket(AF_INET, SOCK_STREAM, 0));
    const int on = 1;
    (void)setsockopt(fd_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening_ = bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd_.Get(), 8) == 0;
  }
  [[nodiscard]] bool IsListening() const { return listening_; }
  /// Refuses connections until `count` have come or `deadlineMillis` has passed; the
  /// monotonic times (ms) at which they came.
  std::vector<int64_t> RefuseConnections(size_t count, int64_t deadlineMillis) {
    std::vector<int64_t> times;
    const int64_t deadline = NowMillis() + deadlineMillis;
    while (times.size() < count && NowMillis() < deadline) {
      pollfd entry{fd_.Get(), POLLIN, 0};
      if (poll(&entry, 1, int(deadline - NowMillis())) <= 0) continue;
      const platform::UniqueDescriptor peer(accept(fd_.Get(), nullptr, nullptr));
      if (peer.IsValid()) times.push_back(NowMillis());
    }
    return times;
  }

 private:
  platform::UniqueDescriptor fd_;
  bool listening_ = false;
};

/// The program under test: <build>/bin/simframe, beside the tests folder.
inline std::string BuildFolder() {
  char self[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string path(self, length > 0 ? size_t(length) : 0);
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/'));
}
inline std::string SimframePath() { return BuildFolder() + "/bin/simframe"; }

/// A program run with standard output and error gathered by a reader thread (so a
/// chatty child never blocks on a full pipe). Killed at the end of the test if still running.
class ProcessRun {
 public:
  explicit ProcessRun(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const platform::UniqueDescriptor readEnd(fds[0]);
    const platform::UniqueDescriptor writeEnd(fds[1]);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    platform::ChildStdio stdio;
    stdio.output = writeEnd.Get();
    stdio.error = writeEnd.Get();
    started_ = child_.Start(argv.data(), stdio) == 0;
    readFd_ = dup(readEnd.Get());
    reader_ = std::thread([this] { ReadAll(); });
  }
  ~ProcessRun() {
    if (child_.IsStarted()) child_.KillAndReap();
    if (reader_.joinable()) reader_.join();
    if (readFd_ >= 0) close(readFd_);
  }
  ProcessRun(const ProcessRun&) = delete;
  ProcessRun& operator=(const ProcessRun&) = delete;

  [[nodiscard]] bool Started() const { return started_; }
  /// True once `text` has appeared `count` times in the output (within the deadline).
  bool WaitForOutput(const std::string& text, int count = 1) {
    const int64_t deadline = NowMillis() + kDeadlineMillis;
    while (NowMillis() < deadline) {
      if (Count(text) >= count) return true;
      pollfd none{-1, 0, 0};
      (void)poll(&none, 0, 20);
    }
    return Count(text) >= count;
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
  int Signal(int signal) { return child_.Signal(signal); }
  [[nodiscard]] pid_t Pid() const { return child_.Pid(); }
  /// Waits for the end and returns the exit code (-1 past `waitMillis` or by a signal).
  int Finish(int64_t waitMillis = kDeadlineMillis) {
    int status = 0;
    if (child_.Wait(&status, uint64_t(waitMillis) * 1000) != 0) return -1;
    if (reader_.joinable()) reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

  platform::ChildProcess child_;
  int readFd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
  bool started_ = false;
};

}  // namespace frame_link_test
