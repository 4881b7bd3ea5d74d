// OscDump.h — liblo's oscdump on a loopback UDP port, for tests that check what a real OSC decoder reads.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace msgkit_test {

/// liblo's oscdump listening on a UDP port of this machine, its output read back.
class OscDump {
 public:
  OscDump() {
    sender_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A free port: bind one, read its number, let go; oscdump takes it a moment later.
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    if (probe >= 0) close(probe);
    int fds[2];
    if (port_ == 0 || pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    const std::string portText = std::to_string(port_);
    char* argv[] = {const_cast<char*>("oscdump"), const_cast<char*>("-L"), const_cast<char*>(portText.c_str()), nullptr};
    if (posix_spawnp(&pid_, "oscdump", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    output_ = fds[0];
  }
  ~OscDump() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
    if (sender_ >= 0) close(sender_);
  }
  void Send(const std::vector<uint8_t>& packet) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port_);
    (void)sendto(sender_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
  /// Sends `marker` (a message without arguments) until oscdump prints it, reading its
  /// output meanwhile; false after the deadline.
  bool SendUntilPrinted(const std::string& marker) {
    std::vector<uint8_t> packet(marker.begin(), marker.end());
    packet.resize((marker.size() + 4) & ~size_t(3), 0);
    for (uint8_t b : {uint8_t(','), uint8_t(0), uint8_t(0), uint8_t(0)}) packet.push_back(b);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (text.find(marker + " ") == std::string::npos) {
      if (pid_ <= 0 || std::chrono::steady_clock::now() > deadline) return false;
      Send(packet);
      pollfd entry{output_, POLLIN, 0};
      if (poll(&entry, 1, 100) > 0) {
        char chunk[4096];
        const ssize_t got = read(output_, chunk, sizeof(chunk));
        if (got <= 0) return false;
        text.append(chunk, size_t(got));
      }
    }
    return true;
  }
  std::string text;

 private:
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  int output_ = -1;
  int sender_ = -1;
};

}  // namespace msgkit_test
