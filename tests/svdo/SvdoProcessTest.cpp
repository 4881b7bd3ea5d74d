// SvdoProcessTest.cpp — the svdo program against an independent Python daemon stand-in: usage, delivery, exit codes.
#include "shell/blackbox/BlackBoxCollector.h"
#include "support/ScopedTemporaryFolder.h"
#include "svdo/SvdoTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using frame_link_test::ProcessRun;

const std::string kFakeDaemon = std::string(SONAVO_SOURCE_DIR) + "/tests/svdo/fake_daemon.py";

std::string SvdoPath() { return frame_link_test::BuildFolder() + "/bin/svdo"; }

const std::string kUsageText =
    "svdo v4.6.1 (Build #8819, Jan  2 2008)\n"
    "\n"
    "Usage: svdo (server_ip_address) (command)\n"
    "Where (command) is one of the following:\n"
    "  go [cuelistplayer]\n"
    "  stop [cuelistplayer]\n"
    "  top [cuelistplayer]\n"
    "  bottom [cuelistplayer]\n"
    "  prev [cuelistplayer]\n"
    "  next [cuelistplayer]\n"
    "  moveby (count) [cuelistplayer]\n"
    "  recall (subcue|cue) (id) [cuelistplayer]\n"
    "  update (subcue|cue) (id)\n"
    "  create (logentry|subcue|cue|cuelist|panoscape|trajectory|etc) (id=-1) (args...)\n"
    "  duplicate (subcue|cue|cuelist|panoscape|trajectory|etc) (id)\n"
    "  delete (subcue|cue|cuelist|panoscape|trajectory) (id)\n"
    "  set (controlpointaddresses) = (controlpointvalue)\n"
    "  copyset (controlpointaddresses) = (controlpointaddresses)\n"
    "  blackbox [shellcommand]\n"
    "    (reads the frame controller's debug shell, plain text and unauthenticated, into a file;\n"
    "     with a shell command it echoes that command's answer until stopped)\n"
    // What no daemon tells back is said, so that a 0 is not read as the frame's consent.
    "Exits 0 once the daemon took the command. What the frame makes of a recall or player\n"
    "command is not told back: one that reaches it before its first project waits there\n"
    "(10 s, 16 commands at most) and is then dropped with only a line in the project log.\n";

int RunSvdo(const std::vector<std::string>& words, std::string* output) {
  std::vector<std::string> args{SvdoPath()};
  args.insert(args.end(), words.begin(), words.end());
  ProcessRun run(args);
  const int code = run.Finish();
  *output = run.Output();
  return code;
}

/// The Python stand-in daemon, listening on a free instance's port of `basePort`.
class FakeDaemon {
 public:
  /// `mode`: how it answers svdo's questions (fake_daemon.py).
  explicit FakeDaemon(uint16_t basePort, const std::string& mode = "answer")
      : run_({SONAVO_PYTHON3, kFakeDaemon, std::to_string(basePort), mode}) {}
  /// "127.0.0.1:<instance>" once it listens; empty when it never does.
  std::string Host() {
    if (!run_.WaitForOutput("LISTEN ")) return "";
    std::smatch match;
    const std::string output = run_.Output();
    return std::regex_search(output, match, std::regex("LISTEN ([0-9]+)")) ? "127.0.0.1:" + match[1].str() : "";
  }
  /// True once a connection has delivered the Message that prints as `text`.
  bool Received(const std::string& text) { return run_.WaitForOutput(text); }
  std::string Output() { return run_.Output(); }

 private:
  ProcessRun run_;
};

TEST(SvdoProcessTest, PrintsTheUsageForWordsThatMakeNoCommand) {
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {}, {"127.0.0.1"}, {"127.0.0.1", "BlackBox"}, {"127.0.0.1", "moveby"}, {"127.0.0.1", "delete", "widget", "1"}}) {
    std::string output;
    EXPECT_EQ(RunSvdo(words, &output), 2);
    EXPECT_EQ(output, kUsageText);
  }
}

// The collector refuses a host it cannot resolve (1) and a command with a line end (2),
// both before it writes any file.
TEST(SvdoProcessTest, BlackBoxRefusesAnUnknownHostAndACommandWithALineEnd) {
  const struct {
    std::vector<std::string> words;
    int code;
    const char* said;
  } rows[] = {
      {{"no-such-host.invalid", "blackbox"}, 1, "Couldn't resolve the controller's host [no-such-host.invalid]"},
      {{"no-such-host.invalid:3", "blackbox", "ps"}, 1, "[no-such-host.invalid:3]"},
      {{"127.0.0.1", "blackbox", "ps\nreboot"}, 2, "may not hold a line end"},
      {{"127.0.0.1", "blackbox", "ps", "\rreboot"}, 2, "may not hold a line end"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.said);
    std::string output;
    EXPECT_EQ(RunSvdo(row.words, &output), row.code);
    EXPECT_NE(output.find(row.said), std::string::npos) << output;
    EXPECT_EQ(output.find("Usage:"), std::string::npos) << output;
    EXPECT_EQ(output.find("Writing debug output"), std::string::npos) << output;
  }
}

// A controller shell for one streaming query: takes the request, then writes each line the
// test hands it, and keeps the connection open until it ends.
class StreamingShell {
 public:
  StreamingShell() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd_, 4) == 0 &&
          getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    port_ = ntohs(address.sin_port);
  }
  ~StreamingShell() {
    if (peer_ >= 0) close(peer_);
    close(fd_);
  }
  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] uint16_t Port() const { return port_; }
  /// Accepts the query (within 20 s) and reads its request; empty when none came.
  std::string TakeRequest() {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 20000) != 1) return "";
    peer_ = accept(fd_, nullptr, nullptr);
    std::string request;
    char c = 0;
    while (peer_ >= 0 && request.find("\r\n") == std::string::npos && read(peer_, &c, 1) == 1) request += c;
    return request;
  }
  bool Write(const std::string& text) {
    return peer_ >= 0 && write(peer_, text.data(), text.size()) == ssize_t(text.size());
  }
  /// Ends the query's connection from the shell's side.
  void Hangup() {
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
  }

 private:
  int fd_;
  int peer_ = -1;
  bool ok_ = false;
  uint16_t port_ = 0;
};

// "svdo <host> blackbox <command>" sends the command alone and echoes each answer line, time
// stamped, to the terminal (control characters but tab shown as '?') and, raw, to the file,
// which is flushed line by line while it runs.
TEST(SvdoProcessTest, BlackBoxWithACommandStreamsItsAnswerToTheTerminalAndTheFile) {
  StreamingShell shell;
  ASSERT_TRUE(shell.Ok());
  msgkit_test::ScopedTemporaryFolder folder("svdo-blackbox");
  char here[PATH_MAX] = {};
  ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);  // the file goes where svdo runs
  setenv(msgkit::kBlackBoxShellPortVariable, std::to_string(shell.Port()).c_str(), 1);
  ProcessRun run({SvdoPath(), "127.0.0.1", "blackbox", "ps", "-a"});
  unsetenv(msgkit::kBlackBoxShellPortVariable);
  ASSERT_EQ(chdir(here), 0);

  EXPECT_EQ(shell.TakeRequest(), "ps -a\n\n\n\n\r\n");
  ASSERT_TRUE(run.WaitForOutput("Sending command [ps -a]...\n")) << run.Output();
  ASSERT_TRUE(shell.Write("first line\r\n"));
  ASSERT_TRUE(run.WaitForOutput(": [first line]\n")) << run.Output();
  ASSERT_TRUE(shell.Write("bell\x07" "and\ttab\n"));
  ASSERT_TRUE(run.WaitForOutput(": [bell?and\ttab]\n")) << run.Output();
  const std::regex stamped(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d: \[first line\]\n)");
  EXPECT_TRUE(std::regex_search(run.Output(), stamped)) << run.Output();

  // Both lines are in the file already, the second as the shell sent it.
  std::string file;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    if (entry.path().filename().string().rfind("BlackBox_127.0.0.1_", 0) != 0) continue;
    std::ifstream in(entry.path());
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_TRUE(std::regex_search(file, stamped)) << file;
  EXPECT_NE(file.find(": [bell\x07" "and\ttab]\n"), std::string::npos) << file;
  EXPECT_EQ(file.find('\r'), std::string::npos) << file;
  EXPECT_EQ(run.Signal(SIGTERM), 0);  // it runs until stopped
}

// The text of the one black-box file in `folder`; empty when there is none.
std::string BlackBoxFileText(const std::string& folder) {
  std::string file;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("BlackBox_127.0.0.1_", 0) != 0) continue;
    std::ifstream in(entry.path());
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return file;
}

// When the shell ends the command's connection, the command's closing separator and title
// line are in the file at once: svdo stopped afterwards by Control-C or by SIGTERM (it
// keeps running until stopped) leaves the whole file behind, nothing of it held back in a
// buffer that the signal throws away.
TEST(SvdoProcessTest, BlackBoxFileIsCompleteWhenStoppedBySignalAfterTheCommandEnded) {
  const struct {
    const char* name;
    int signal;
  } kStops[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};
  for (const auto& stop : kStops) {
    SCOPED_TRACE(stop.name);
    StreamingShell shell;
    ASSERT_TRUE(shell.Ok());
    msgkit_test::ScopedTemporaryFolder folder("svdo-blackbox-stop");
    char here[PATH_MAX] = {};
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    setenv(msgkit::kBlackBoxShellPortVariable, std::to_string(shell.Port()).c_str(), 1);
    ProcessRun run({SvdoPath(), "127.0.0.1", "blackbox", "uptime"});
    unsetenv(msgkit::kBlackBoxShellPortVariable);
    ASSERT_EQ(chdir(here), 0);

    ASSERT_EQ(shell.TakeRequest(), "uptime\n\n\n\n\r\n");
    ASSERT_TRUE(shell.Write("up 3 days\r\n"));
    ASSERT_TRUE(run.WaitForOutput(": [up 3 days]\n")) << run.Output();
    shell.Hangup();
    const std::string title = "Begin debug data dump for command [edebug uptime]\n";
    // The collector sees the end of the connection a moment later.
    const int64_t deadline = frame_link_test::NowMillis() + 5000;
    while (BlackBoxFileText(folder.Path()).find(title) == std::string::npos && frame_link_test::NowMillis() < deadline) {
      usleep(20000);
    }
    EXPECT_EQ(run.Signal(stop.signal), 0);
    EXPECT_EQ(run.Finish(), -1);  // ended by the signal
    const std::string file = BlackBoxFileText(folder.Path());
    const std::regex whole(R"(^This file is the troubleshooting/black box information file for \[BlackBox_127\.0\.0\.1_[0-9_]+\.txt\]\n\n)"
                           R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d: \[up 3 days\]\n)"
                           R"(\n\n-{42}\nBegin debug data dump for command \[edebug uptime\]\n$)");
    EXPECT_TRUE(std::regex_search(file, whole)) << "[" << file << "]";
  }
}

TEST(SvdoProcessTest, DeliversEachPayloadToItsDaemon) {
  const struct {
    uint16_t basePort;
    std::vector<std::string> words;
    std::string received;
  } rows[] = {
      {14001, {"moveby", "5", "2"}, "WHAT ovt?\nFIELD delta LONG [5]\nFIELD clplayerid LONG [1]\nEND\n"},
      {14001, {"go"}, "WHAT ovt9\nEND\n"},
      {14001, {"stop"}, "WHAT ovt8\nEND\n"},
      {14002, {"recall", "cue", "3,5-6", "2"},
       "WHAT CueG\nFIELD clplayerid LONG [1]\n"
       "FIELD !SnKy CSTR [default/cues/3, default/cues/5, default/cues/6]\nEND\n"},
      {14002, {"create", "logentry", "level=Warn", "text=hello"},
       "WHAT CueC\nFIELD !SnKy CSTR [log]\nFIELD append MSGG [{dbos: o_name=[hello] o_cdate=[0, 0] le_sev=[3]}]\nEND\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.words[0]);
    FakeDaemon daemon(row.basePort);
    const std::string host = daemon.Host();
    ASSERT_FALSE(host.empty());
    std::vector<std::string> words{host};
    words.insert(words.end(), row.words.begin(), row.words.end());
    std::string output;
    EXPECT_EQ(RunSvdo(words, &output), 0) << output;
    EXPECT_TRUE(daemon.Received(row.received)) << daemon.Output();
  }
}

// The daemon's answer decides the exit status: a refusal, an object created under its id
// that is not there afterwards, a new object that its folder does not gain, or a connection
// closed before the answer, fails and says so, naming the daemon's address and port and the
// refused command or the object.
TEST(SvdoProcessTest, ExitsOneWhenTheDaemonRefusesDropsOrLeavesBeforeTheOutcome) {
  const struct {
    std::string mode;
    std::vector<std::string> words;
    int code;
    std::string said;  // after "Error, the cue server at 127.0.0.1 port <port> "
  } rows[] = {
      {"answer", {"delete", "cue", "3"}, 0, ""},
      {"refuse", {"delete", "cue", "3"}, 1, "refused [CueH] of cue 3: no privilege"},
      {"refuse", {"create", "cue", "name=Intro"}, 1, "refused [CueB]: no privilege"},
      // The stand-in holds every object: cue 12 is there before the create, which says so.
      {"answer", {"create", "cue", "12", "name=Intro"}, 0, "replaced the cue 12 that was there [default/cues/12]"},
      {"empty", {"create", "cue", "12", "name=Intro"}, 1, "did not create cue 12 [default/cues/12]"},
      {"answer", {"create", "cue", "name=Intro"}, 0, ""},
      {"empty", {"create", "cue", "name=Intro"}, 1, "created no new cue in [default/cues/]"},
      {"close", {"create", "logentry", "text=hello"}, 1,
       "closed the connection before it told the outcome of [CueC]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode + " " + row.words[0]);
    FakeDaemon daemon(14002, row.mode);
    const std::string host = daemon.Host();
    ASSERT_FALSE(host.empty());
    std::vector<std::string> words{host};
    words.insert(words.end(), row.words.begin(), row.words.end());
    std::string output;
    EXPECT_EQ(RunSvdo(words, &output), row.code) << output;
    const std::string port = std::to_string(14002 + 100 * std::stoi(host.substr(host.find(':') + 1)));
    if (row.code == 0 && row.said.empty()) {
      EXPECT_EQ(output, "");
    } else if (row.code == 0) {
      EXPECT_NE(output.find("Note, the cue server at 127.0.0.1 port " + port + " " + row.said), std::string::npos)
          << output;
    } else {
      EXPECT_NE(output.find("Error, the cue server at 127.0.0.1 port " + port + " " + row.said), std::string::npos)
          << output;
    }
  }
}

TEST(SvdoProcessTest, ADaemonThatIsNotListeningFailsOnce) {
  // A port held bound and never listened on: refused, and nobody else can listen there meanwhile.
  const svdo_test::HeldInstancePort silent = svdo_test::HoldInstancePort(14001, false);
  const std::string host = silent.Host();
  ASSERT_FALSE(host.empty());
  std::string output;
  EXPECT_EQ(RunSvdo({host, "stop"}, &output), 1);
  // Said once, naming the address and port that refused.
  const std::string failure = "Couldn't connect to server 127.0.0.1 port " + std::to_string(silent.port) + "!\n";
  size_t count = 0;
  for (size_t at = output.find(failure); at != std::string::npos; at = output.find(failure, at + 1)) ++count;
  EXPECT_EQ(count, 1u) << output;
}

// Commands that cannot be sent say what failed, exit 1 without the usage, and open no connection.
TEST(SvdoProcessTest, RefusedCommandsNameWhatFailedAndSendNothing) {
  FakeDaemon daemon(14001);
  const std::string host = daemon.Host();
  ASSERT_FALSE(host.empty());
  const struct {
    std::vector<std::string> words;
    std::string said;
  } rows[] = {
      {{host, "set", "Input", "1", "Level", "=", "loud"}, "couldn't read value [loud] for [Input 1 Level]"},
      {{host, "set", "Input", "1", "Level", "=", "1e9"}, "value [1e9] is out of range for [Input 1 Level]"},
      {{"nosuchhost.invalid", "go"}, "Couldn't resolve server host [nosuchhost.invalid]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.said);
    std::string output;
    EXPECT_EQ(RunSvdo(row.words, &output), 1) << output;
    EXPECT_NE(output.find(row.said), std::string::npos) << output;
    EXPECT_EQ(output.find("Usage:"), std::string::npos) << output;
  }
  // A good command after them is the first and only thing the daemon receives.
  std::string output;
  ASSERT_EQ(RunSvdo({host, "go"}, &output), 0) << output;
  ASSERT_TRUE(daemon.Received("END\n")) << daemon.Output();
  EXPECT_EQ(daemon.Output().find("WHAT ovt4"), std::string::npos) << daemon.Output();
}

}  // namespace
