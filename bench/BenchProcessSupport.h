// BenchProcessSupport.h — what the benchmarks that run the daemons as processes share: clocks, program
// paths, free ports, quiet children, process CPU, plain and message-framed loopback clients.
#pragma once

#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/iogateway/AbstractGatewayMessageReceiver.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "platform/ChildProcess.h"
#include "platform/UniqueDescriptor.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench_process {

inline int64_t NowNanos(clockid_t clock = CLOCK_MONOTONIC) {
  timespec now{};
  clock_gettime(clock, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline void SleepNanos(int64_t nanos) {
  if (nanos <= 0) return;
  timespec pause{time_t(nanos / 1'000'000'000), long(nanos % 1'000'000'000)};
  (void)nanosleep(&pause, nullptr);
}

/// The build folder: the parent of the folder this benchmark program runs from.
inline std::string BuildFolder() {
  char self[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string path(self, length > 0 ? size_t(length) : 0);
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/'));
}

inline std::string SimframePath() { return BuildFolder() + "/bin/simframe"; }

/// A file of the source tree, named from its top (e.g. "tests/ravozo/fake_frame.py").
inline std::string SourcePath(const std::string& relative) {
  std::string here(__FILE__);  // <top>/bench/BenchProcessSupport.h
  // A relative name is the compiler's, from the build folder, not from where the program runs.
  if (here.empty() || here[0] != '/') here = BuildFolder() + "/" + here;
  for (int i = 0; i < 2; ++i) here = here.substr(0, here.rfind('/'));
  return here + "/" + relative;
}

/// A loopback TCP port that is free now (from the ephemeral range); 0 when none could be had.
inline uint16_t FreeLoopbackPort() {
  const platform::UniqueDescriptor fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

/// User plus system CPU time in clock ticks from a stat file (/proc/<pid>/stat, or a thread's
/// /proc/<pid>/task/<tid>/stat); 0 when it cannot be read.
inline uint64_t ProcessCpuTicksAt(const char* path) {
  FILE* f = fopen(path, "re");
  if (f == nullptr) return 0;
  char text[1024] = {};
  const size_t got = fread(text, 1, sizeof(text) - 1, f);
  fclose(f);
  text[got] = '\0';
  const char* after = strrchr(text, ')');
  if (after == nullptr || after[1] == '\0') return 0;
  unsigned long long user = 0, system = 0;
  // After the name: the state, ten numbers, then user and system time.
  if (sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) return 0;
  return user + system;
}

/// User plus system CPU time of process `pid` so far, in clock ticks (from /proc/<pid>/stat).
inline uint64_t ProcessCpuTicks(pid_t pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/stat", int(pid));
  return ProcessCpuTicksAt(path);
}

/// User plus system CPU time of process `pid` so far, in microseconds: each live thread's run
/// time in nanoseconds (/proc/<pid>/task/<tid>/schedstat), plus, at clock-tick grain, what
/// threads that have ended ran. Where the run times cannot be read, the ticks alone.
inline double ProcessCpuMicros(pid_t pid) {
  const double tickMicros = 1e6 / double(sysconf(_SC_CLK_TCK));
  const uint64_t processTicks = ProcessCpuTicks(pid);
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/task", int(pid));
  DIR* tasks = opendir(path);
  if (tasks == nullptr) return double(processTicks) * tickMicros;
  uint64_t runNanos = 0;
  uint64_t liveTicks = 0;
  bool read = true;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] < '0' || task->d_name[0] > '9') continue;
    const pid_t tid = pid_t(atoi(task->d_name));
    snprintf(path, sizeof(path), "/proc/%d/task/%d/schedstat", int(pid), int(tid));
    FILE* f = fopen(path, "re");
    unsigned long long nanos = 0;
    const bool got = f != nullptr && fscanf(f, "%llu", &nanos) == 1;
    if (f != nullptr) fclose(f);
    if (!got) {
      read = false;  // ended meanwhile, or no run times in this kernel
      break;
    }
    runNanos += nanos;
    snprintf(path, sizeof(path), "/proc/%d/task/%d/stat", int(pid), int(tid));
    liveTicks += ProcessCpuTicksAt(path);
  }
  closedir(tasks);
  if (!read) return double(processTicks) * tickMicros;
  const uint64_t endedTicks = processTicks > liveTicks ? processTicks - liveTicks : 0;
  return double(runNanos) / 1000.0 + double(endedTicks) * tickMicros;
}

/// VmRSS of `pid` in KiB, or -1.
inline long ResidentKiB(pid_t pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/status", int(pid));
  FILE* file = fopen(path, "r");
  if (file == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof(line), file) != nullptr) {
    if (strncmp(line, "VmRSS:", 6) == 0) kib = strtol(line + 6, nullptr, 10);
  }
  fclose(file);
  return kib;
}

/// VmRSS of `pid` in MiB, 0 when it cannot be read.
inline double ResidentMegabytes(pid_t pid) {
  const long kib = ResidentKiB(pid);
  return kib < 0 ? 0.0 : double(kib) / 1024.0;
}

/// A child program with its standard streams on /dev/null, stopped with SIGTERM (then killed) at the end.
class QuietChild {
 public:
  explicit QuietChild(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const platform::UniqueDescriptor quiet(open("/dev/null", O_RDWR | O_CLOEXEC));
    platform::ChildStdio stdio;
    stdio.input = quiet.Get();
    stdio.output = quiet.Get();
    stdio.error = quiet.Get();
    started_ = child_.Start(argv.data(), stdio) == 0;
  }
  ~QuietChild() { Stop(); }
  QuietChild(const QuietChild&) = delete;
  QuietChild& operator=(const QuietChild&) = delete;

  void Stop() {
    if (!child_.IsStarted()) return;
    (void)child_.Signal(SIGTERM);
    if (child_.Wait(nullptr, 5'000'000) != 0) child_.KillAndReap();
  }
  [[nodiscard]] bool Started() const { return started_; }
  [[nodiscard]] pid_t Pid() const { return child_.Pid(); }

 private:
  platform::ChildProcess child_;
  bool started_ = false;
};

/// A frame-link sysex: F0, the payload, its checksum (the negated 7-bit sum), F7.
inline std::vector<uint8_t> FrameSysex(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> framed;
  framed.reserve(payload.size() + 3);
  framed.push_back(0xF0);
  uint32_t sum = 0;
  for (const uint8_t b : payload) {
    framed.push_back(b);
    sum += b;
  }
  framed.push_back(uint8_t(-sum & 0x7F));
  framed.push_back(0xF7);
  return framed;
}

inline bool SendAll(int fd, const void* bytes, size_t size) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t sent = send(fd, at, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += sent;
    size -= size_t(sent);
  }
  return true;
}

/// A no-delay loopback connection to `port`, retried every 25 ms while the listener starts; -1 after `attempts`.
inline int ConnectLoopback(uint16_t port, int attempts = 400) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      const int on = 1;
      (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
      return fd;
    }
    close(fd);
    SleepNanos(25'000'000);
  }
  return -1;
}

class Inbox : public msgkit::AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const msgkit::MessageRef& message, void*) override { messages.push_back(message); }
  std::vector<msgkit::MessageRef> messages;
};

/// A blocking message-protocol connection owned by one thread.
class MessageClient {
 public:
  explicit MessageClient(uint16_t port) {
    using namespace msgkit;
    for (int attempt = 0; attempt < 200 && socket_ < 0; ++attempt) {
      socket_ = ConnectToAddress(kLoopbackIPAddress, port);
      if (socket_ < 0) SleepNanos(50'000'000);
    }
    if (socket_ < 0) return;
    gateway_ = Ref<MessageIOGateway>(NewObject<MessageIOGateway>());
    DataIORef stream(NewObject<TCPSocketDataIO>(socket_, false));
    if (!gateway_ || !stream) {
      if (!stream) CloseSocketDescriptor(socket_);  // otherwise the stream closes it
      socket_ = -1;
      return;
    }
    gateway_->ReplaceDataIO(stream);
  }
  [[nodiscard]] bool Ok() const { return socket_ >= 0; }
  [[nodiscard]] int32_t Socket() const { return socket_; }

  bool Send(const msgkit::MessageRef& msg) {
    using msgkit::AbstractMessageIOGateway;
    if (!msg || gateway_->QueueMessage(msg) != 0) return false;
    while (gateway_->HasPendingOutput()) {
      if (gateway_->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit) < 0) return false;
      if (gateway_->HasPendingOutput()) {
        pollfd entry{socket_, POLLOUT, 0};
        (void)poll(&entry, 1, 100);
      }
    }
    return true;
  }

  /// The messages that arrive within `waitMillis`.
  std::vector<msgkit::MessageRef> Receive(int waitMillis) {
    pollfd entry{socket_, POLLIN, 0};
    inbox_.messages.clear();
    if (poll(&entry, 1, waitMillis) > 0) {
      (void)gateway_->ReceiveMessages(inbox_, msgkit::AbstractMessageIOGateway::kNoByteLimit);
    }
    return inbox_.messages;
  }

 private:
  int32_t socket_ = -1;
  msgkit::Ref<msgkit::MessageIOGateway> gateway_;
  Inbox inbox_;
};

}  // namespace bench_process
