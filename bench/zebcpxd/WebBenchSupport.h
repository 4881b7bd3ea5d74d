// WebBenchSupport.h — child programs for the web server and svdo benchmarks: spawn with extra environment, wait for a port, read CPU time, run a tool and keep its output.
#pragma once

#include "BenchProcessSupport.h"
#include "platform/TestServerPort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace web_bench {

/// The program folder beside bench/: <build>/bin.
inline std::string BinFolder() { return bench_process::BuildFolder() + "/bin"; }

/// A child process, ended (SIGTERM, then reaped) when the object goes away.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}, bool quiet = true) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  [[nodiscard]] pid_t Pid() const { return pid_; }
  /// Waits for the end; the exit code, or -1.
  int Wait() {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, 0);
    pid_ = -1;
    return (done > 0 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

/// True once 127.0.0.1:`port` accepts a connection (within 20 s).
inline bool WaitForPort(uint16_t port) {
  for (int attempt = 0; attempt < 400; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    if (connected) return true;
    pollfd none{-1, 0, 0};
    (void)poll(&none, 0, 50);
  }
  return false;
}

using bench_process::ProcessCpuMicros;

/// Runs a tool to its end and returns its standard output.
inline std::string RunAndRead(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string output;
  char chunk[4096];
  ssize_t got;
  while (spawned == 0 && (got = read(fds[0], chunk, sizeof(chunk))) > 0) output.append(chunk, size_t(got));
  close(fds[0]);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  return output;
}

/// A port below the ephemeral range, free now and reserved for this process.
inline uint16_t FreeBenchPort() { return test_resource::ServerPort(); }

/// One whole GET of `path` from 127.0.0.1:port (HTTP/1.0): nanoseconds to its end, or -1
/// when it failed, was not 200 or was shorter than `bodyBytes`.
inline int64_t FetchNanos(uint16_t port, const char* path, size_t bodyBytes) {
  const int64_t start = bench_process::NowNanos();
  const int fd = bench_process::ConnectLoopback(port, 1);
  if (fd < 0) return -1;
  const timeval limit{30, 0};  // fail-safe against a server that never answers
  (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  const std::string request = std::string("GET ") + path + " HTTP/1.0\r\n\r\n";
  std::string head;
  size_t received = 0;
  if (bench_process::SendAll(fd, request.data(), request.size())) {
    char chunk[16384];
    ssize_t got;
    while ((got = recv(fd, chunk, sizeof(chunk), 0)) > 0) {
      if (head.size() < 12) head.append(chunk, std::min(size_t(got), 12 - head.size()));
      received += size_t(got);
    }
  }
  close(fd);
  if (received < bodyBytes || head.compare(0, 12, "HTTP/1.0 200") != 0) return -1;
  return bench_process::NowNanos() - start;
}

}  // namespace web_bench
