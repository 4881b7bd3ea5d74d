// FileWebServerProcessTest.cpp — "simframe filewebserve" as a real process, checked with curl, ncat and Python's http.client.
#include "msgkit/system/SharedMemoryArea.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using frame_link_test::ProcessRun;

bool HasTool(const char* path) { return access(path, X_OK) == 0; }

std::string RunTool(const std::vector<std::string>& args, int* exitCode = nullptr) {
  ProcessRun run(args);
  const int code = run.Finish();
  if (exitCode != nullptr) *exitCode = code;
  return run.Output();
}

// Is a TCP socket listening on `hexAddress` (as /proc/net/tcp writes it) and `port`?
bool ListensOn(const char* hexAddress, uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[32];
  snprintf(wanted, sizeof(wanted), "%s:%04X", hexAddress, unsigned(port));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream words(line);
    std::string slot, local, remote, state;
    words >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

// A raw client connection to 127.0.0.1:`port`; invalid when the connect failed.
platform::UniqueDescriptor ConnectWebClient(uint16_t port) {
  platform::UniqueDescriptor fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!fd.IsValid() || connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return {};
  return fd;
}

bool SendRequestText(int fd, const std::string& text) {
  return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Reads until `text` has arrived (true) or the peer closed / the deadline passed (false);
// `*closed` tells a close.
bool ReadPageUntil(int fd, const std::string& text, bool* closed = nullptr) {
  std::string seen;
  const int64_t deadline = frame_link_test::NowMillis() + frame_link_test::kDeadlineMillis;
  while (seen.find(text) == std::string::npos) {
    const int64_t left = deadline - frame_link_test::NowMillis();
    pollfd entry{fd, POLLIN, 0};
    if (left <= 0 || poll(&entry, 1, int(left)) <= 0) return false;
    char chunk[4096];
    const ssize_t got = recv(fd, chunk, sizeof(chunk), 0);
    if (got <= 0) {
      if (closed != nullptr) *closed = true;
      return false;
    }
    seen.append(chunk, size_t(got));
  }
  return true;
}

// Fixture: a private runtime folder for the server (its instance folder, token and
// support files) and the server process.
class FileWebServerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/webproc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    instance_ = runtime_ + "/sonavo/instance-0";
    for (const std::string& folder : {runtime_ + "/sonavo", instance_, instance_ + "/supportfiles"}) {
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    }
    std::ofstream(instance_ + "/supportfiles/notes.txt") << "hello";
  }
  void TearDown() override {
    if (server_) {
      const std::string output = server_->Output();
      EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
      EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }
    server_.reset();
    (void)system(("rm -rf '" + runtime_ + "'").c_str());
  }

  void StartServer(const std::vector<std::string>& words) {
    std::vector<std::string> args{"/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime_, frame_link_test::SimframePath(),
                                  "filewebserve"};
    args.insert(args.end(), words.begin(), words.end());
    args.push_back("shmem=" + key_.Text());
    server_ = std::make_unique<ProcessRun>(args);
    ASSERT_TRUE(server_->Started());
  }
  void StartListening(uint16_t linkPort = 0) {
    ASSERT_NO_FATAL_FAILURE(StartServer(
        {"httpport=" + std::to_string(port_), "linkport=" + std::to_string(linkPort != 0 ? linkPort : linkPort_)}));
    ASSERT_TRUE(server_->WaitForOutput("Listening for incoming HTTP connections on port " + std::to_string(port_)))
        << server_->Output();
  }
  std::string Url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port_) + target; }
  std::string Token() const {
    std::string token;
    std::ifstream(instance_ + "/operator.token") >> token;
    return token;
  }

  zebcpxd_test::ScopedInstanceKey key_{"Web"};
  std::string runtime_;
  std::string instance_;
  uint16_t port_ = frame_link_test::ServerPort();
  uint16_t linkPort_ = frame_link_test::ServerPort();
  std::unique_ptr<ProcessRun> server_;
};

TEST_F(FileWebServerProcessTest, CurlGetsFilesAndTheNotFoundPage) {
  if (!HasTool("/usr/bin/curl")) GTEST_SKIP() << "curl is not installed";
  ASSERT_NO_FATAL_FAILURE(StartListening());
  const std::string file = RunTool({"/usr/bin/curl", "--http1.0", "-sv", Url("/notes.txt")});
  EXPECT_NE(file.find("< HTTP/1.0 200 OK"), std::string::npos) << file;
  EXPECT_NE(file.find("< Content-type: text/plain"), std::string::npos) << file;
  EXPECT_NE(file.find("hello"), std::string::npos) << file;

  for (const char* target : {"/supportfiles/../supportfiles/notes.txt", "/../instance-0/supportfiles/notes.txt",
                             "/%2e%2e/operator.token", "/operator.token"}) {
    const std::string answer =
        RunTool({"/usr/bin/curl", "--http1.0", "-sv", "--path-as-is", Url(target)});
    EXPECT_NE(answer.find("< HTTP/1.0 404 File Not Found"), std::string::npos) << target << "\n" << answer;
    EXPECT_EQ(answer.find(Token()), std::string::npos) << target;
  }
}

TEST_F(FileWebServerProcessTest, RawRequestsWithoutTwoBlanksGetNoAnswer) {
  if (!HasTool("/usr/bin/ncat")) GTEST_SKIP() << "ncat is not installed";
  ASSERT_NO_FATAL_FAILURE(StartListening());
  const std::string port = std::to_string(port_);
  EXPECT_EQ(RunTool({"/bin/sh", "-c", "printf 'GET /notes.txt\\r\\n\\r\\n' | /usr/bin/ncat 127.0.0.1 " + port}), "");
  const std::string answer =
      RunTool({"/bin/sh", "-c", "printf 'GET /notes.txt HTTP/1.0\\r\\n\\r\\n' | /usr/bin/ncat 127.0.0.1 " + port});
  EXPECT_EQ(answer, "HTTP/1.0 200 OK\r\nContent-type: text/plain\r\n\r\nhello");
}

TEST_F(FileWebServerProcessTest, SysexNeedsAPostWithTheInstanceToken) {
  if (!HasTool("/usr/bin/curl")) GTEST_SKIP() << "curl is not installed";
  const frame_link_test::UpstreamListener hub;  // stands in for the hub; only the page's answer is checked
  ASSERT_NO_FATAL_FAILURE(StartListening(hub.Port()));
  const std::string sysex = "F0,1F,7E,00,3F,21,03,F7";
  const std::string refused = RunTool({"/usr/bin/curl", "--http1.0", "-sv", Url("/sysex?" + sysex)});
  EXPECT_NE(refused.find("< HTTP/1.0 403 Forbidden"), std::string::npos) << refused;

  const std::string token = Token();
  ASSERT_EQ(token.size(), 64u);
  struct stat info {};
  ASSERT_EQ(stat((instance_ + "/operator.token").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // An independent client: Python's http.client posting the form.
  const std::string script =
      "import http.client, sys, urllib.parse\n"
      "c = http.client.HTTPConnection('127.0.0.1', int(sys.argv[1]), timeout=20)\n"
      "body = urllib.parse.urlencode({'token': sys.argv[2], 'sysex': sys.argv[3]})\n"
      "c.request('POST', '/sysex', body, {'Content-Type': 'application/x-www-form-urlencoded'})\n"
      "r = c.getresponse()\n"
      "print(r.status, r.read().decode())\n";
  const std::string sent = RunTool({SONAVO_PYTHON3, "-c", script, std::to_string(port_), token, sysex});
  EXPECT_NE(sent.find("200 "), std::string::npos) << sent;
  EXPECT_NE(sent.find("<b>F0,1F,7E,00,3F,21,03,F7</b>"), std::string::npos) << sent;
  const std::string wrong = RunTool({SONAVO_PYTHON3, "-c", script, std::to_string(port_), token.substr(1) + "0", sysex});
  EXPECT_NE(wrong.find("403 "), std::string::npos) << wrong;
  EXPECT_EQ(server_->Output().find(token), std::string::npos);  // never logged
}

TEST_F(FileWebServerProcessTest, TakesTheNextPortAndBindsLoopbackUnlessPublic) {
  const frame_link_test::UpstreamListener taken;  // 127.0.0.1, a port the server cannot have
  ASSERT_NO_FATAL_FAILURE(StartServer({"httpport=" + std::to_string(taken.Port()), "port=" + std::to_string(port_)}));
  ASSERT_TRUE(server_->WaitForOutput("Listening for incoming HTTP connections on port " + std::to_string(port_)))
      << server_->Output();
  EXPECT_EQ(server_->Count("Couldn't bind to port " + std::to_string(taken.Port()) + "!\n"), 1);
  EXPECT_TRUE(ListensOn("0100007F", port_));
  EXPECT_FALSE(ListensOn("00000000", port_));

  const uint16_t publicPort = frame_link_test::ServerPort();
  ProcessRun open({"/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime_, frame_link_test::SimframePath(), "filewebserve",
                   "public", "httpport=" + std::to_string(publicPort), "shmem=" + key_.Text()});
  ASSERT_TRUE(open.WaitForOutput("Listening for incoming HTTP connections on port " + std::to_string(publicPort)))
      << open.Output();
  EXPECT_TRUE(ListensOn("00000000", publicPort));
}

TEST_F(FileWebServerProcessTest, StatusPageShowsTheSimulatorBehindTheHub) {
  if (!HasTool("/usr/bin/curl")) GTEST_SKIP() << "curl is not installed";
  zebcpxd_test::ScopedInstanceKey hubKey("Wh");
  zebcpxd_test::ScopedInstanceKey simKey("Ws");
  ProcessRun hub({frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(linkPort_), "noudp",
                  "catchsignals", "shmem=" + hubKey.Text()});
  ProcessRun simulator({frame_link_test::SimframePath(), "zarudoduvo", "host=127.0.0.1:" + std::to_string(linkPort_),
                        "catchsignals", "shmem=" + simKey.Text()});
  ASSERT_TRUE(simulator.WaitForOutput("boot ID is ")) << simulator.Output();
  ASSERT_NO_FATAL_FAILURE(StartListening());
  std::smatch match;
  const std::string simOutput = simulator.Output();
  ASSERT_TRUE(std::regex_search(simOutput, match, std::regex("boot ID is ([0-9]+)")));
  // The simulator's hello may still be on its way to the hub: ask until it answers.
  std::string page;
  for (int attempt = 0; attempt < 6 && page.find("Data for zarudoduvo") == std::string::npos; ++attempt) {
    page = RunTool({"/usr/bin/curl", "--http1.0", "-s", Url("/status?25")});
  }
  EXPECT_NE(page.find("<i>Getting status of frame 25</i><pre><hr><b>Data for zarudoduvo:</b><p>   DSP  Usage = 0%\r\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("   Boot ID = " + match[1].str() + "\r\n"), std::string::npos) << page;
  EXPECT_EQ(page.find("Prev Link"), std::string::npos) << page;  // not shown for the simulator
  EXPECT_NE(page.find("<p><hr><i>End of Report</i></body>\r\n"), std::string::npos) << page;
}

TEST_F(FileWebServerProcessTest, StopallStopsTheWebServerOfItsInstance) {
  ASSERT_NO_FATAL_FAILURE(StartServer({"httpport=" + std::to_string(port_), "catchsignals"}));
  ASSERT_TRUE(server_->WaitForOutput("Listening for incoming HTTP connections on port " + std::to_string(port_)))
      << server_->Output();
  // Another instance's stop leaves it running; its own instance's stop ends it.
  const zebcpxd_test::ScopedInstanceKey other("Wo");
  int code = -1;
  (void)RunTool({"/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime_, frame_link_test::SimframePath(), "stopall",
                 "shmem=" + other.Text()},
                &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(server_->Count("Web server exiting."), 0);
  const std::string stop = RunTool({"/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime_, frame_link_test::SimframePath(),
                                    "stopall", "shmem=" + key_.Text()},
                                   &code);
  EXPECT_EQ(code, 0) << stop;
  EXPECT_NE(stop.find("Stopping filewebserve (process "), std::string::npos) << stop;
  EXPECT_EQ(server_->Finish(), 0) << server_->Output();
  EXPECT_EQ(server_->Count("Web server exiting."), 1);
}

TEST_F(FileWebServerProcessTest, AnswersABystanderWhileSlowClientsAndAlertPagesStayOpen) {
  if (!HasTool("/usr/bin/curl")) GTEST_SKIP() << "curl is not installed";
  const frame_link_test::UpstreamListener hub;  // takes the pages' links and never answers
  ASSERT_NO_FATAL_FAILURE(StartListening(hub.Port()));
  std::vector<platform::UniqueDescriptor> alerts;
  for (int i = 0; i < 5; ++i) {
    alerts.push_back(ConnectWebClient(port_));
    ASSERT_TRUE(alerts.back().IsValid());
    ASSERT_TRUE(SendRequestText(alerts.back().Get(), "GET /alerts HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(ReadPageUntil(alerts.back().Get(), "<pre>")) << "alert page " << i;  // monitoring now
  }
  // Slow clients: each has sent part of its request line and sends no more.
  std::vector<platform::UniqueDescriptor> slow;
  for (int i = 0; i < 100; ++i) {
    slow.push_back(ConnectWebClient(port_));
    ASSERT_TRUE(slow.back().IsValid()) << "slow client " << i;
    ASSERT_TRUE(SendRequestText(slow.back().Get(), "GET /no"));
  }
  // --max-time only ends a server that never answers; the page itself must arrive.
  const std::string file = RunTool({"/usr/bin/curl", "--http1.0", "-s", "--max-time", "30", Url("/notes.txt")});
  EXPECT_EQ(file, "hello");
  const std::string status = RunTool({"/usr/bin/curl", "--http1.0", "-s", "--max-time", "30", Url("/status?2")});
  EXPECT_NE(status.find("<i>Getting status of frame 2</i><p><hr><i>End of Report</i></body>\r\n"), std::string::npos)
      << status;
  // Past 64 unfinished requests of one address, the oldest ones were closed to make room.
  bool closed = false;
  EXPECT_FALSE(ReadPageUntil(slow.front().Get(), "HTTP", &closed));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(server_->WaitForOutput("Closed the oldest unfinished HTTP request from 127.0.0.1")) << server_->Output();
  // The alert pages are still open.
  for (const platform::UniqueDescriptor& page : alerts) {
    pollfd entry{page.Get(), POLLIN, 0};
    EXPECT_EQ(poll(&entry, 1, 0), 0);
  }
}

// Every client is on this machine, so one address's slow readers and waiting status pages
// are a crowd of local programs: they must not shut out the other requests of that address.
TEST_F(FileWebServerProcessTest, SlowReadersAndWaitingPagesLeaveEveryOtherRequestAnswered) {
  if (!HasTool("/usr/bin/curl")) GTEST_SKIP() << "curl is not installed";
  const frame_link_test::UpstreamListener hub;  // takes the pages' links and never answers
  {
    std::ofstream big(instance_ + "/supportfiles/big.bin");
    const std::string block(1 << 20, 'b');
    for (int i = 0; i < 16; ++i) big << block;  // far more than the sockets hold
  }
  ASSERT_NO_FATAL_FAILURE(StartListening(hub.Port()));
  std::vector<platform::UniqueDescriptor> readers;
  for (int i = 0; i < 40; ++i) {
    readers.push_back(ConnectWebClient(port_));
    ASSERT_TRUE(readers.back().IsValid()) << "reader " << i;
    ASSERT_TRUE(SendRequestText(readers.back().Get(), "GET /big.bin HTTP/1.0\r\n\r\n"));
    // It reads the start of the answer and no more.
    ASSERT_TRUE(ReadPageUntil(readers.back().Get(), "HTTP/1.0 200 OK\r\n")) << "reader " << i;
  }
  std::vector<platform::UniqueDescriptor> pages;
  for (int i = 0; i < 20; ++i) {
    pages.push_back(ConnectWebClient(port_));
    ASSERT_TRUE(pages.back().IsValid()) << "status page " << i;
    ASSERT_TRUE(SendRequestText(pages.back().Get(), "GET /status?2 HTTP/1.0\r\n\r\n"));
  }
  for (int i = 0; i < 10; ++i) {
    const std::string file = RunTool({"/usr/bin/curl", "--http1.0", "-s", "--max-time", "30", Url("/notes.txt")});
    EXPECT_EQ(file, "hello") << "request " << i;
  }
  // Each status page gets its turn and its whole page (a report, or the missing link).
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_TRUE(ReadPageUntil(pages[i].Get(), "</body>\r\n")) << "status page " << i;
  }
}

// A local program that asks for refused pages in a loop must not fill the disk with a
// line per request: a few lines a second, then a count.
TEST_F(FileWebServerProcessTest, RefusedRequestsAreFoldedIntoACount) {
  ASSERT_NO_FATAL_FAILURE(StartListening());
  const auto refusedOnce = [&] {
    const platform::UniqueDescriptor client = ConnectWebClient(port_);
    ASSERT_TRUE(client.IsValid());
    ASSERT_TRUE(SendRequestText(client.Get(), "GET /sysex?F0,1F HTTP/1.0\r\n\r\n"));
    EXPECT_TRUE(ReadPageUntil(client.Get(), "403 Forbidden"));
  };
  for (int i = 0; i < 300; ++i) ASSERT_NO_FATAL_FAILURE(refusedOnce());
  // The count comes with the first line of a later second.
  const int64_t deadline = frame_link_test::NowMillis() + frame_link_test::kDeadlineMillis;
  while (server_->Count("more: sysex requests refused without the instance token") == 0 &&
         frame_link_test::NowMillis() < deadline) {
    ASSERT_NO_FATAL_FAILURE(refusedOnce());
    pollfd none{-1, 0, 0};
    (void)poll(&none, 0, 100);
  }
  EXPECT_GE(server_->Count("more: sysex requests refused without the instance token"), 1) << server_->Output();
  EXPECT_LT(server_->Count("Refused a sysex request without the instance token"), 60) << server_->Output();
}

TEST_F(FileWebServerProcessTest, RefusesPeersTheAllowedClientTableDoesNotList) {
  if (!HasTool("/usr/bin/curl")) GTEST_SKIP() << "curl is not installed";
  // The instance's table lists one other address only, so even a loopback peer is refused.
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1), 0);  // the server's private folder
  {
    msgkit::SharedMemoryArea table;
    ASSERT_EQ(table.Open((key_.Text() + "_allowedips").c_str(), 4, true), 0);
    const uint8_t tenNineNineNine[4] = {9, 9, 9, 10};  // 10.9.9.9, first octet most significant
    memcpy(table.AreaPointer(), tenNineNineNine, sizeof(tenNineNineNine));
  }
  ASSERT_NO_FATAL_FAILURE(StartListening());
  int code = 0;
  const std::string answer = RunTool({"/usr/bin/curl", "--http1.0", "-sv", Url("/notes.txt")}, &code);
  EXPECT_NE(code, 0) << answer;
  EXPECT_EQ(answer.find("hello"), std::string::npos) << answer;
  EXPECT_TRUE(server_->WaitForOutput("Refusing HTTP connection from 127.0.0.1")) << server_->Output();
}

}  // namespace
