// FileWebServerTest.cpp — one request at a time over a socket pair: files and their roots, the not-found page, the link pages against a scripted hub.
#include "zebcpxd/FileWebServer.h"

#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

namespace {

using frame_link_test::Bytes;

// The token is 64 hex characters, so a form field "token=" plus the token plus "&" takes 6 + 64 +
// 1 = 71 bytes. The hand-built request lengths below depend on that count.
constexpr const char* kWebTestToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kOkHtml = "HTTP/1.0 200 OK\r\nContent-type: text/html\r\n\r\n";

void WriteWebFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

/// A scripted hub on 127.0.0.1: accepts one connection, records what it receives and
/// runs `script` with the connection once `afterFrames` frames have arrived.
class ScriptedLinkHub {
 public:
  // Binding to port 0 makes the kernel pick a free port, which getsockname reads back. The socket
  // already listens when the constructor returns, so a page can connect before the thread reaches
  // accept. If a step fails, port_ stays 0.
  ScriptedLinkHub(int afterFrames, std::function<void(int fd)> script) {
    listener_.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        listen(listener_.Get(), 4) == 0 &&
        getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    // The thread starts last: Serve uses the listener, and by now every member is initialised,
    // including those declared after thread_.
    thread_ = std::thread([this, afterFrames, script] { Serve(afterFrames, script); });
  }
  // Destroying a joinable std::thread would terminate the process, so the hub joins here unless
  // Received() or Connected() has already done it.
  ~ScriptedLinkHub() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] uint16_t Port() const { return port_; }
  /// Everything received, after the hub's thread ended (call once the page is done).
  Bytes Received() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return received_;
  }
  // Ends the hub like Received(), so no connection is accepted after this call. Ask only once the
  // page has been served.
  [[nodiscard]] bool Connected() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return connected_;
  }

 private:
  void Serve(int afterFrames, const std::function<void(int)>& script) {
    pollfd entry{listener_.Get(), POLLIN, 0};
    // The 20 ms timeout lets the loop notice stop_ even when no page ever connects.
    while (!stop_ && poll(&entry, 1, 20) == 0) {
    }
    // One last poll without waiting picks up a connection that was queued just before the stop
    // request. Without it, Connected() could report false for a page that did connect.
    if (stop_ && poll(&entry, 1, 0) <= 0) return;
    const platform::UniqueDescriptor fd(accept(listener_.Get(), nullptr, nullptr));
    connected_ = fd.IsValid();
    int frames = 0;
    // With afterFrames 0 the script runs straight after accept. The flag then keeps the loop below
    // from running it a second time.
    bool scripted = afterFrames == 0;
    if (scripted && script) script(fd.Get());
    while (true) {
      // After the stop request, whatever the page sent is already queued: read it up to the end.
      pollfd data{fd.Get(), POLLIN, 0};
      if (poll(&data, 1, 20) <= 0) {
        if (stop_) return;
        continue;
      }
      uint8_t chunk[512];
      const ssize_t got = recv(fd.Get(), chunk, sizeof(chunk), 0);
      // Zero means the page closed its end and a negative value means an error; both end the
      // thread.
      if (got <= 0) return;
      for (ssize_t i = 0; i < got; ++i) {
        received_.push_back(chunk[i]);
        // Frames are counted by their end byte, so one split over two reads still counts once. A
        // single read can carry several frames, which is why the test below uses >= and not ==.
        if (chunk[i] == 0xF7) ++frames;
      }
      if (!scripted && frames >= afterFrames) {
        scripted = true;
        if (script) script(fd.Get());
      }
    }
  }

  platform::UniqueDescriptor listener_;
  uint16_t port_ = 0;
  std::thread thread_;
  // Atomic because the test thread sets it while the hub thread polls it. connected_ and received_
  // need no lock, as the test reads them only after the join.
  std::atomic<bool> stop_{false};
  bool connected_ = false;
  Bytes received_;
};

// MSG_NOSIGNAL matters because the page may have closed already: a plain send would then raise
// SIGPIPE and end the whole test program.
void SendLinkBytes(int fd, const Bytes& bytes) { (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// A status reply of frame `index`: 17 values, hand-encoded low 7 bits first.
Bytes StatusReply(uint8_t index) {
  // Each pair decodes as low + 128 * high. Mix points 0x48, 0x01 give 72 + 128 = 200, and the
  // front temperature 0x50, 0x13 gives 80 + 19 * 128 = 2512, shown as 25.12. The index counts from
  // 0, so index 1 is frame 2 on the pages.
  Bytes payload{0x1F, 0x7E, 0x00, 0x3E, index, 0x21,
                0x2A, 0x00,   // DSP 42
                0x64, 0x00,   // DMEM 100
                0x02, 0x00,   // prev link working
                0x00, 0x00,   // next link none
                0x03, 0x00,   // latency 3/6 ms
                0x48, 0x01,   // mix points 200
                0x50, 0x13,   // front 25.12 degrees
                0x00, 0x00,   // back
                0x4A, 0x02,   // Vcc1 3.30
                0x00, 0x00,   // Vcc2
                0x30, 0x09,   // Vcc3 12.00
                0x00, 0x00, 0x00, 0x00,
                0x05, 0x00,   // project checksum
                0x06, 0x00,   // config checksum
                0x07, 0x00,   // boot ID
                0x08, 0x00};  // subscriptions
  return frame_link_test::Frame(payload);
}

// The text expected for the values in StatusReply, so the two must change together. Latency 3
// prints as 3/6 = 0.50 ms, Vcc3 is sent as 1200 but prints as -12.00, and the project checksum 5
// does not appear at all.
std::string FrameReport(int frameNumber) {
  return "<pre><hr><b>Data for Frame " + std::to_string(frameNumber) +
         ":</b><p>"
         "   DSP  Usage = 42%\r\n   DMEM Usage = 100%\r\n   Prev Link = Working (green)\r\n"
         "   Next Link = No Link (black)\r\n   Control Latency = 0.50ms\r\n   Mix Points Used = 200\r\n"
         "   Front Temperature = 25.12&deg;C\r\n   Back  Temperature = 0.00&deg;C\r\n   Vcc1 = +3.30\r\n"
         "   Vcc2 = +0.00\r\n   Vcc3 = -12.00\r\n   Dcc1 = +0.00\r\n   Dcc2 = +0.00\r\n   Config Checksum = 6\r\n"
         "   Boot ID = 7\r\n   Subscription Count = 8\r\n</pre>\r\n";
}

// Fixture: two roots with a few files, a folder outside them, and a server whose link
// port is set per test.
class FileWebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/webroots-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    // Parents stand before their children, because mkdir does not create missing parent folders.
    for (const char* folder : {"/support", "/support/docs", "/support/sub", "/flash", "/outside"}) {
      ASSERT_EQ(mkdir((base_ + folder).c_str(), 0700), 0);
    }
    WriteWebFile(base_ + "/support/notes.txt", "hello");
    WriteWebFile(base_ + "/support/docs/index.html", "<p>docs</p>");
    WriteWebFile(base_ + "/support/pic.JPG", "jpg");
    WriteWebFile(base_ + "/flash/b.txt", "flash");
    // Only the compressed name exists in the first root. The request for /b.txt must therefore
    // fall through to the second root's plain file.
    WriteWebFile(base_ + "/support/b.txt.gz", "gz");
    WriteWebFile(base_ + "/outside/secret.txt", "secret");
    // One link leads out of the root and the other stays inside it, so the tests can tell a check
    // of the link's destination from a ban on all links.
    ASSERT_EQ(symlink((base_ + "/outside/secret.txt").c_str(), (base_ + "/support/escape.txt").c_str()), 0);
    ASSERT_EQ(symlink("notes.txt", (base_ + "/support/inner.txt").c_str()), 0);
  }
  void TearDown() override { (void)system(("rm -rf '" + base_ + "'").c_str()); }

  // Runs one request through a fresh server and returns all it wrote until it closed. The default
  // linkPort is for requests that need no hub.
  std::string Serve(const std::string& request, uint16_t linkPort = 1) {
    msgkit::FileWebServer server(linkPort, kWebTestToken);
    server.SetRoot(0, (base_ + "/support").c_str());
    server.SetRoot(1, (base_ + "/flash").c_str());
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return "socketpair failed";
    platform::UniqueDescriptor browser(fds[0]);
    // The descriptor is captured by value, while the server is captured by reference and must
    // outlive the thread; the join before the return ensures that.
    std::thread serving([&server, fd = fds[1]] {
      server.ServeConnection(fd);
      // This close gives the reading loop below its end of stream. Without it recv would block
      // forever once the answer has been read.
      close(fd);
    });
    (void)send(browser.Get(), request.data(), request.size(), MSG_NOSIGNAL);
    (void)shutdown(browser.Get(), SHUT_WR);
    std::string answer;
    char chunk[4096];
    while (true) {
      const ssize_t got = recv(browser.Get(), chunk, sizeof(chunk), 0);
      if (got <= 0) break;
      answer.append(chunk, size_t(got));
    }
    // Joining comes after the reading: a server blocked on a full socket buffer could not finish
    // if nobody drained it.
    serving.join();
    return answer;
  }
  std::string Get(const std::string& target, uint16_t linkPort = 1) {
    return Serve("GET " + target + " HTTP/1.0\r\nHost: x\r\n\r\n", linkPort);
  }

  std::string base_;
};

TEST_F(FileWebServerTest, ServesFilesOnlyFromInsideTheRoots) {
  const std::string notFound = "HTTP/1.0 404 File Not Found\r\n";
  // The rows cover both roots, the index.html of a folder, a case-sensitive extension (.JPG is
  // served as a plain byte stream) and several spellings of a path that leaves the root, raw and
  // percent-encoded. /sub/ fails because that folder has no index.html.
  const struct {
    const char* target;
    std::string answer;  // the whole answer, or the not-found status line as a prefix
  } rows[] = {
      {"/notes.txt", "HTTP/1.0 200 OK\r\nContent-type: text/plain\r\n\r\nhello"},
      {"/docs/", "HTTP/1.0 200 OK\r\nContent-type: text/html\r\n\r\n<p>docs</p>"},
      {"/pic.JPG", "HTTP/1.0 200 OK\r\nContent-type: application/octet-stream\r\n\r\njpg"},
      {"/b.txt", "HTTP/1.0 200 OK\r\nContent-type: text/plain\r\n\r\nflash"},  // second root
      {"/inner.txt", "HTTP/1.0 200 OK\r\nContent-type: text/plain\r\n\r\nhello"},
      {"/escape.txt", notFound},  // a symlink out of the root
      {"/docs/../notes.txt", notFound},
      {"/%2e%2e/outside/secret.txt", notFound},
      {"/..%2foutside/secret.txt", notFound},
      {"//notes.txt", notFound},
      {"notes.txt", notFound},
      {"/sub", notFound},  // a folder is no file
      {"/sub/", notFound},
      {"/missing.txt", notFound},
      {"/notes.txt?x=1", notFound},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    const std::string answer = Get(row.target);
    // rfind with position 0 can match only at the start, so it works as a "starts with" test. The
    // body of the not-found page is left unchecked here.
    if (row.answer == notFound) {
      EXPECT_EQ(answer.rfind(notFound, 0), 0u) << answer;
    } else {
      EXPECT_EQ(answer, row.answer);
    }
  }
  // A cut target names another file: never served.
  const std::string longTarget = "/" + std::string(126, 'n') + ".txt";
  // The target has 1 + 126 + 4 = 131 characters. Cutting it to 127 would leave exactly the name of
  // this file, so an answer containing "cut" would show that the server had shortened the path.
  WriteWebFile(base_ + "/support/" + std::string(126, 'n'), "cut");
  EXPECT_EQ(Get(longTarget).rfind(notFound, 0), 0u);
}

TEST_F(FileWebServerTest, UnreadableRequestsGetNoAnswer) {
  // In turn: no HTTP version, no blank line after the headers, nothing at all, and a line that is
  // no request. The unfinished ones end because Serve shuts down its sending side.
  for (const char* request : {"GET /notes.txt\r\n\r\n", "GET /notes.txt HTTP/1.0\r\n", "", "GARBAGE\r\n\r\n"}) {
    EXPECT_EQ(Serve(request), "") << request;
  }
  // The body is never sent, so the refusal has to come from the declared length alone.
  EXPECT_EQ(Serve("POST /sysex HTTP/1.0\r\nContent-Length: 9000\r\n\r\n").rfind("HTTP/1.0 413 ", 0), 0u);
}

TEST_F(FileWebServerTest, StatusPageListsEachWantedFrameOnce) {
  // The hub answers for frames 8, 2, 2 and 5, while the target asks for 2, 5, 2 and 40. The page
  // must skip the unwanted frame, print frame 2 once despite the double reply, and leave both the
  // repeated 2 and the 40 out of its heading.
  Bytes replies = StatusReply(7);  // frame 8: not wanted
  for (uint8_t index : {1, 1, 4}) {
    const Bytes reply = StatusReply(index);
    replies.insert(replies.end(), reply.begin(), reply.end());
  }
  // The script waits for two frames, the registration and the status request. It borrows replies
  // by reference, which works because the hub is declared later and so is destroyed, and joined,
  // first.
  ScriptedLinkHub hub(2, [&replies](int fd) { SendLinkBytes(fd, replies); });
  const std::string page = Get("/status?2,5,2,40", hub.Port());
  const std::string expected = "HTTP/1.0 200 OK\r\n" + std::string(
      "Content-type: text/html\r\n\r\n<head><title>Zeb-9 System Status</title>\r\n"
      "<meta http-equiv=\"Refresh\" content=\"30;/status?2,5,2,40\">\r\n</head>\r\n<body>\r\n"
      "<i>Getting status of frame 2, 5</i>") +
      FrameReport(2) + FrameReport(5) + "<p><hr><i>End of Report</i></body>\r\n";
  EXPECT_EQ(page, expected);
  // One request follows the registration however many frames the page lists: 11 + 8 bytes for two
  // frames.
  const Bytes registrationAndRequest{0xF0, 0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x01, 0x00, 0x00, 0x73, 0xF7,
                                     0xF0, 0x1F, 0x7E, 0x00, 0x3F, 0x21, 0x03, 0xF7};
  EXPECT_EQ(hub.Received(), registrationAndRequest);
}

TEST_F(FileWebServerTest, SmallStatusShowsTheSimulatorByName) {
  // Frame 25 on the page is matched by reply index 56, not 24, so the usual "index plus one" rule
  // does not hold for it.
  ScriptedLinkHub hub(2, [](int fd) { SendLinkBytes(fd, StatusReply(56)); });
  const std::string page = Get("/smallstatus?25", hub.Port());
  EXPECT_NE(page.find("<i>Getting status of frame 25</i><br><b>zarudoduvo:</b> DSP=42% DMEM=100%<br>"
                      "<i>End of Report</i></body>\r\n"),
            std::string::npos)
      << page;
}

TEST_F(FileWebServerTest, StatusPageEscapesTheTargetAndReportsAMissingHub) {
  const uint16_t closedPort = frame_link_test::ServerPort();  // nobody listens there
  // The target is echoed into an attribute, so its quote and angle brackets must come out as
  // entities. The page head is still written when the connection fails, and the error appears in
  // the body.
  const std::string page = Get("/status?\"><script>", closedPort);
  EXPECT_NE(page.find("content=\"30;/status?&quot;&gt;&lt;script&gt;\">"), std::string::npos) << page;
  EXPECT_NE(page.find("<i>Error, couldn't connect to zebtcpcomd!</i></body>\r\n"), std::string::npos) << page;
}

TEST_F(FileWebServerTest, SysexFormWithTheTokenIsSentAndEchoed) {
  // A null script makes the hub a pure recorder. The later comparison shows that the sysex goes
  // out alone, with no registration before it.
  ScriptedLinkHub hub(1, nullptr);
  // The commas are sent as %2C, so the echoed text also shows that the form value is decoded
  // before it is parsed.
  const std::string body = std::string("token=") + kWebTestToken + "&sysex=F0%2C1F%2C7E%2C00%2C3F%2C21%2C03%2CF7";
  const std::string page = Serve("POST /sysex HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                                 hub.Port());
  EXPECT_EQ(page, kOkHtml + "<head><title>Zeb-9 Send Sysex</title>\r\n</head>\r\n<body>\r\n"
                            "<i>Sent Sysex:</i>&nbsp;<b>F0,1F,7E,00,3F,21,03,F7</b></body>\r\n");
  EXPECT_EQ(hub.Received(), (Bytes{0xF0, 0x1F, 0x7E, 0x00, 0x3F, 0x21, 0x03, 0xF7}));
}

TEST_F(FileWebServerTest, SysexWithoutTheTokenIsForbiddenAndNothingIsSent) {
  const std::string sysex = "sysex=F0,1F,7E,00,3F,21,03,F7";
  // Same length as the real token with only the last character changed, so a comparison that stops
  // early would wrongly accept it.
  const std::string wrong(std::string(kWebTestToken).substr(0, 63) + "0");
  const struct {
    const char* name;
    std::string request;
  } rows[] = {
      {"Get", "GET /sysex?F0,1F,7E,00,3F,21,03,F7 HTTP/1.0\r\n\r\n"},
      {"GetWithToken", std::string("GET /sysex?token=") + kWebTestToken + "&" + sysex + " HTTP/1.0\r\n\r\n"},
      {"NoToken", "POST /sysex HTTP/1.0\r\nContent-Length: " + std::to_string(sysex.size()) + "\r\n\r\n" + sysex},
      {"WrongToken", "POST /sysex HTTP/1.0\r\nContent-Length: " + std::to_string(sysex.size() + 71) +
                         "\r\n\r\ntoken=" + wrong + "&" + sysex},
      {"TokenPrefix", "POST /sysex HTTP/1.0\r\nContent-Length: " + std::to_string(sysex.size() + 17) +
                          "\r\n\r\ntoken=0123456789&" + sysex},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own hub, since Connected() ends the hub and its result must not carry
    // over. The 17 extra bytes of the last row are "token=" (6), ten token characters and "&".
    ScriptedLinkHub hub(1, nullptr);
    const std::string page = Serve(row.request, hub.Port());
    EXPECT_EQ(page.rfind("HTTP/1.0 403 Forbidden\r\n", 0), 0u) << page;
    // The not-found page offers "sysex?..." links: the refusal says what it takes and that nothing went out.
    EXPECT_NE(page.find("POST of the send-sysex form carrying this instance's token; nothing was sent"),
              std::string::npos) << page;
    EXPECT_FALSE(hub.Connected());
  }
}

TEST_F(FileWebServerTest, AlertMonitorWritesWantedAlertsUntilTheBrowserLeaves) {
  // Index 5 is frame 6 and index 3 is frame 4, the one asked for. The unwanted alert is sent
  // first, so once the wanted one is on the page the other has already been passed over, which
  // gives the final check its meaning.
  const Bytes otherFrame = frame_link_test::Frame({0x1F, 0x7E, 0x00, 0x3E, 0x05, 0x01, 0x02, 'n', 'o'});
  const Bytes wanted = frame_link_test::Frame({0x1F, 0x7E, 0x00, 0x3E, 0x03, 0x01, 0x05, 'a', '<', 'b', '>', 'c'});
  ScriptedLinkHub hub(1, [&](int fd) {
    SendLinkBytes(fd, otherFrame);
    SendLinkBytes(fd, wanted);
  });
  // Serve() cannot be used here: it reads until the server closes, but this page goes on until the
  // browser leaves. The sending side also stays open.
  msgkit::FileWebServer server(hub.Port(), kWebTestToken);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  platform::UniqueDescriptor browser(fds[0]);
  std::thread serving([&server, fd = fds[1]] {
    server.ServeConnection(fd);
    close(fd);
  });
  const std::string request = "GET /alerts?4 HTTP/1.0\r\n\r\n";
  (void)send(browser.Get(), request.data(), request.size(), MSG_NOSIGNAL);
  std::string page;
  const int64_t deadline = frame_link_test::NowMillis() + frame_link_test::kDeadlineMillis;
  // Waits for the line end after the alert as well, because a read may stop in the middle of the
  // line.
  while (page.find("ALERT: ") == std::string::npos || page.find("\r\n", page.find("ALERT: ")) == std::string::npos) {
    pollfd entry{browser.Get(), POLLIN, 0};
    // The deadline turns a missing alert into a failed match below instead of a test that hangs.
    if (frame_link_test::NowMillis() > deadline || poll(&entry, 1, 100) < 0) break;
    char chunk[1024];
    // A poll that timed out leaves revents at 0, and got = 0 then means "nothing yet". With
    // revents set, got = 0 means the server closed.
    const ssize_t got = entry.revents != 0 ? recv(browser.Get(), chunk, sizeof(chunk), 0) : 0;
    if (got < 0 || (got == 0 && entry.revents != 0)) break;
    page.append(chunk, size_t(got));
  }
  browser.Reset();  // the browser leaves: the monitor must end
  serving.join();
  // The time varies, so only its shape is matched. Frame 4 appears as "Zeb 3", counted from 0, and
  // the alert text must be escaped.
  EXPECT_TRUE(std::regex_search(page, std::regex("<p><i>Monitoring alerts from frame 4</i><hr><pre>"
                                                 "[0-9]{2}:[0-9]{2}:[0-9]{2} Zeb 3 ALERT: a&lt;b&gt;c\r\n$")))
      << page;
  EXPECT_EQ(page.find("ALERT: no"), std::string::npos);
}

}  // namespace
