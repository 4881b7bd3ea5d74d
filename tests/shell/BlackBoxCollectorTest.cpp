// BlackBoxCollectorTest.cpp — the troubleshooting collector against a stand-in controller shell.
#include "shell/blackbox/BlackBoxCollector.h"

#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

// A controller's debug shell on a free loopback port: answers each command line with two
// lines naming it and closes, `connections` times.
class ShellPeer {
 public:
  explicit ShellPeer(int connections) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd_, 16) == 0 &&
          getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    port_ = ntohs(address.sin_port);
    if (ok_) thread_ = std::thread([this, connections] { Serve(connections); });
  }
  ~ShellPeer() {
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] uint16_t Port() const { return port_; }
  std::vector<std::string> received;  // the raw request bytes, once the peer is done

 private:
  void Serve(int connections) {
    for (int i = 0; i < connections; i++) {
      const int peer = accept(fd_, nullptr, nullptr);
      if (peer < 0) return;
      std::string request;
      char c = 0;
      while (request.find("\r\n") == std::string::npos && read(peer, &c, 1) == 1) request += c;
      received.push_back(request);
      const std::string command = request.substr(0, request.find('\n'));
      const std::string answer = "first of " + command + "\r\nsecond of " + command + "\n";
      (void)!write(peer, answer.data(), answer.size());
      close(peer);
    }
  }
  int fd_;
  bool ok_ = false;
  uint16_t port_ = 0;
  std::thread thread_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
  return n;
}

TEST(BlackBoxCollectorTest, EachCommandGetsItsSectionWithTheShellsLines) {
  msgkit_test::ScopedTemporaryFolder folder;
  ASSERT_EQ(folder.Create("sonavo-blackbox"), 0);
  ShellPeer shell(10);
  ASSERT_TRUE(shell.Ok());
  const std::string path = folder.Path() + "/TroubleShootingInfo_127.0.0.1.txt";
  // Every connection closes after its answer: the collection ends then, not at its time limit.
  ASSERT_EQ(RunBlackBox("127.0.0.1", path.c_str(), nullptr, shell.Port(), 120000000), 0);
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.rfind("This file is the troubleshooting/black box information file for [" + path + "]\n\n", 0), 0u);
  EXPECT_EQ(Count(text, "\n\n------------------------------------------\nBegin debug data dump for command [edebug "),
            10u);
  for (const char* command : {"top -d 1", "/root/zebcpxd trace", "/bin/arpscan"}) {
    SCOPED_TRACE(command);
    const std::string section = std::string("[edebug ") + command + "]\nfirst of " + command + "\nsecond of " + command + "\n";
    EXPECT_NE(text.find(section), std::string::npos) << text;
  }
  ASSERT_EQ(shell.received.size(), 10u);
  EXPECT_EQ(shell.received[0], "top -d 1\n\n\n\n\r\n");  // the command, four line ends, the gateway's CR LF
}

TEST(BlackBoxCollectorTest, AControllerThatRefusesGivesTitlesOnlyAndAMissingFolderFails) {
  msgkit_test::ScopedTemporaryFolder folder;
  ASSERT_EQ(folder.Create("sonavo-blackbox"), 0);
  uint16_t closedPort = 0;
  {
    ShellPeer gone(0);  // its port, free again once it has closed
    ASSERT_TRUE(gone.Ok());
    closedPort = gone.Port();
  }
  const std::string path = folder.Path() + "/refused.txt";
  ASSERT_EQ(RunBlackBox("127.0.0.1", path.c_str(), nullptr, closedPort, 120000000), 0);
  const std::string text = ReadFile(path);
  EXPECT_EQ(Count(text, "Begin debug data dump for command [edebug "), 10u);
  EXPECT_EQ(text.find("first of"), std::string::npos);

  const std::string nowhere = folder.Path() + "/missing/out.txt";
  EXPECT_EQ(RunBlackBox("127.0.0.1", nowhere.c_str(), nullptr, closedPort, 120000000), -1);
}

TEST(BlackBoxCollectorTest, DefaultNameTakesTheHostWithItsInstance) {
  char name[256];
  const std::string made = MakeBlackBoxFileName("10.0.0.5:1", name, sizeof(name));
  EXPECT_EQ(made.rfind("BlackBox_10.0.0.5_1_", 0), 0u) << made;
  EXPECT_EQ(made.find_first_of("/: "), std::string::npos) << made;
  EXPECT_EQ(made.substr(made.size() - 4), ".txt");
}

// Refused before anything is written or sent: a host that does not resolve (never 0.0.0.0)
// and a command that would end its shell line early.
TEST(BlackBoxCollectorTest, RefusesAnUnresolvableHostAndALineEndBeforeWritingTheFile) {
  msgkit_test::ScopedTemporaryFolder folder;
  ASSERT_EQ(folder.Create("sonavo-blackbox"), 0);
  const struct {
    const char* host;
    const char* command;
  } rows[] = {{"no-such-host.invalid", nullptr}, {"no-such-host.invalid:1", "ps"}, {"", nullptr},
              {":3", nullptr},                   {"127.0.0.1", "ps\nreboot"},     {"127.0.0.1", "ps\r"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.host);
    const std::string path = folder.Path() + "/refused.txt";
    EXPECT_EQ(RunBlackBox(row.host, path.c_str(), row.command, 1, 1000000), -1);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
  }
}

TEST(BlackBoxCollectorTest, EchoReplacesControlCharactersButTab) {
  const struct {
    const char* line;
    const char* echo;
  } rows[] = {{"plain text", "plain text"},
              {"col\tumn", "col\tumn"},
              {"\x1b[2Jclear", "?[2Jclear"},
              {"bell\a del\x7f", "bell? del?"},
              {"caf\xc3\xa9", "caf\xc3\xa9"}};
  for (const auto& row : rows) {
    char out[64];
    MakeBlackBoxEchoText(row.line, out, sizeof(out));
    EXPECT_STREQ(out, row.echo);
  }
  char small[4];
  MakeBlackBoxEchoText("abcdef", small, sizeof(small));
  EXPECT_STREQ(small, "abc");
}

TEST(BlackBoxCollectorTest, ShellPortComesFromTheSetting) {
  const struct {
    const char* value;  // null: unset
    uint16_t port;
  } rows[] = {{nullptr, 24}, {"", 24}, {"2424", 2424}, {"65535", 65535}, {"0", 24},
              {"65536", 24}, {"24x", 24}, {"-5", 24}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value != nullptr ? row.value : "unset");
    if (row.value == nullptr) {
      unsetenv(kBlackBoxShellPortVariable);
    } else {
      setenv(kBlackBoxShellPortVariable, row.value, 1);
    }
    EXPECT_EQ(GetBlackBoxShellPort(), row.port);
  }
  unsetenv(kBlackBoxShellPortVariable);
}

// A query keeps its answer up to the limit, then one line says the rest was dropped.
TEST(BlackBoxCollectorTest, AnAnswerPastTheLimitEndsWithOneTruncationLine) {
  msgkit_test::ScopedTemporaryFolder folder;
  ASSERT_EQ(folder.Create("sonavo-blackbox"), 0);
  ShellPeer shell(10);
  ASSERT_TRUE(shell.Ok());
  setenv(kBlackBoxShellPortVariable, std::to_string(shell.Port()).c_str(), 1);
  const std::string path = folder.Path() + "/limited.txt";
  const int32_t result = RunBlackBox("127.0.0.1:4", path.c_str(), nullptr, 0, 120000000, 20);
  unsetenv(kBlackBoxShellPortVariable);
  ASSERT_EQ(result, 0);
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("[edebug top -d 1]\nfirst of top -d 1\n[answer truncated after 20 bytes]\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("second of top -d 1"), std::string::npos) << text;
  EXPECT_EQ(Count(text, "[answer truncated after 20 bytes]"), 10u);
}

}  // namespace
}  // namespace msgkit
