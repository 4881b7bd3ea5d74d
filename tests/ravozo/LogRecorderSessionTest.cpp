// LogRecorderSessionTest.cpp — the log recorder against a scripted cue server, and the files it writes.
#include "ravozo/LogRecorderSession.h"

#include "db/OrvLogEntry.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using test::LoopThread;
using test::TestClient;

constexpr uint64_t kMarch5th2024At070809Micros = 1709622489ull * 1000000;  // UTC

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t CountLines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

/// A private home folder (so the settings folder is the test's own) and UTC as local time,
/// both undone at the end.
class SettingsHome {
 public:
  SettingsHome() {
    char pattern[] = "/tmp/hostmix-home-XXXXXX";
    dir_ = mkdtemp(pattern) != nullptr ? pattern : "";
    EXPECT_FALSE(dir_.empty());
    const char* home = getenv("HOME");
    oldHome_ = home != nullptr ? home : "";
    setenv("HOME", dir_.c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~SettingsHome() {
    setenv("HOME", oldHome_.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& Dir() const { return dir_; }
  std::string LogFolder() const { return dir_ + "/Sonavo_Settings/Quil_Logs"; }
  /// Stores a settings key as the settings store holds it: one flattened Message.
  void StoreKey(const char* key, const Message& msg) const {
    const std::string folder = dir_ + "/Sonavo_Settings/Quil_Registry";
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> bytes(msg.FlattenedSize());
    msg.Flatten(bytes.data());
    std::ofstream(folder + "/key_" + key, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   std::streamsize(bytes.size()));
  }

 private:
  std::string dir_;
  std::string oldHome_;
};

MessageRef ArchivedEntry(uint8_t severity, const char* text, int32_t source, uint64_t timeMicros,
                         const char* comment = "") {
  OrvLogEntry entry(severity, text, source);
  entry.SetCreationTime(timeMicros);
  entry.SetComment(comment);
  MessageRef archive = ObtainMessageFromPool(0);
  EXPECT_EQ(entry.SaveToMessage(*archive), 0);
  return archive;
}

struct LineCase {
  const char* name;
  uint8_t severity;
  int32_t source;
  uint64_t time;
  const char* text;
  const char* comment;
  const char* line;
};

TEST(LogRecorderSessionTest, FormatsEachEntryAsTheLogFileLine) {
  setenv("TZ", "UTC", 1);
  tzset();
  const LineCase kCases[] = {
      {"TimeSourceSeverityTextComment", 2, -3, kMarch5th2024At070809Micros, "Disk full", "drive 2",
       "2024/03/05 07:08:09: [cued] [errors] [Disk full] [drive 2]"},
      {"TimeZeroIsUnknown", 3, -2, 0, "Late cue", "", "Unknown: [ravozo] [warnings] [Late cue]"},
      {"DspSourceCountsFromOne", 6, 5, kMarch5th2024At070809Micros, "x", "", "2024/03/05 07:08:09: [DSP 6] [trace] [x]"},
      {"UnknownSeverity", 9, -1, 0, "odd", "", "Unknown: [n/a] [???] [odd]"},
  };
  for (const LineCase& row : kCases) {
    SCOPED_TRACE(row.name);
    OrvLogEntry entry(row.severity, row.text, row.source);
    entry.SetCreationTime(row.time);
    entry.SetComment(row.comment);
    EXPECT_STREQ(FormatLogEntryLine(entry).Cstr(), row.line);
  }
}

struct NameCase {
  const char* name;
  std::string recorder;
  std::string file;
};

// Recorder names come from a window's "host" text: whatever it holds, the file name must
// stay one plain name inside the log folder.
TEST(LogRecorderSessionTest, FileNamesAreAlwaysPlainNamesInTheLogFolder) {
  setenv("TZ", "UTC", 1);
  tzset();
  const std::string kStamp = "_2024_03_05_07_08_09.txt";
  const NameCase kCases[] = {
      {"PlainHost", "cue-1.local", "Sonavo_Log_cue-1.local" + kStamp},
      {"InstanceSuffix", "10.0.0.7x3", "Sonavo_Log_10.0.0.7x3" + kStamp},
      {"ParentFolders", "../../etc/passwd", "Sonavo_Log_.__.__etc_passwd" + kStamp},
      {"Backslash", "a\\b", "Sonavo_Log_a_b" + kStamp},
      {"DotRun", "....", "Sonavo_Log_.___" + kStamp},
      {"BlanksAndColons", "my host:1", "Sonavo_Log_my_host_1" + kStamp},
      {"ControlCharacters", "a\nb\tc", "Sonavo_Log_a_b_c" + kStamp},
      // Pattern characters would let one recorder's node match another's name.
      {"PatternCharacters", "cue*?[1]", "Sonavo_Log_cue___1_" + kStamp},
      {"Empty", "", "Sonavo_Log_" + kStamp},
      {"TooLong", std::string(300, 'a'), "Sonavo_Log_" + std::string(kMaxRecorderNameChars, 'a') + kStamp},
  };
  for (const NameCase& row : kCases) {
    SCOPED_TRACE(row.name);
    const String file = MakeLogFileName(String(row.recorder.c_str()), kMarch5th2024At070809Micros);
    EXPECT_EQ(std::string(file.Cstr()), row.file);
    EXPECT_EQ(std::string(file.Cstr()).find('/'), std::string::npos);
    EXPECT_EQ(std::string(file.Cstr()).find(".."), std::string::npos);
  }
}

TEST(LogRecorderSessionTest, StartsANewFileAfterFiftyThousandLines) {
  SettingsHome home;
  ClientLoggingSessionRef recorder(NewObject<ClientLoggingSession>(String("rollover")));
  ASSERT_TRUE(recorder);
  for (uint32_t i = 1; i <= kMaxLogLinesPerFile; ++i) recorder->WriteLine(String("line"));
  const std::string first = recorder->GetLogFilePath().Cstr();
  EXPECT_EQ(first.rfind(home.LogFolder() + "/Sonavo_Log_rollover_", 0), 0u);
  recorder->WriteLine(String("line 50001"));
  const std::string second = recorder->GetLogFilePath().Cstr();
  ASSERT_NE(first, second);  // a rollover within the same second must not reopen the old file

  const std::string old = ReadFile(first);
  EXPECT_EQ(old.rfind("------------ BEGIN LOGGING SESSION: [" + first + "]\r\nline\r\n", 0), 0u);
  EXPECT_EQ(CountLines(old), kMaxLogLinesPerFile + 2);
  const std::string end = "------------ END LOGGING SESSION: [" + first + "] (maximum log file size reached)\r\n";
  ASSERT_GE(old.size(), end.size());
  EXPECT_EQ(old.substr(old.size() - end.size()), end);

  recorder.ReleaseItem();  // the host daemon exits
  EXPECT_EQ(ReadFile(second), "------------ BEGIN LOGGING SESSION: [" + second + "]\r\nline 50001\r\n" +
                                  "------------ END LOGGING SESSION: [" + second + "] (hostd exiting)\r\n");
}

TEST(LogRecorderSessionTest, WithoutASettingsFolderTheFileGoesToTheCurrentFolder) {
  SettingsHome home;
  setenv("HOME", (home.Dir() + "/missing").c_str(), 1);
  char oldFolder[4096];
  ASSERT_NE(getcwd(oldFolder, sizeof(oldFolder)), nullptr);
  ASSERT_EQ(chdir(home.Dir().c_str()), 0);
  {
    ClientLoggingSessionRef recorder(NewObject<ClientLoggingSession>(String("bare")));
    recorder->WriteLine(String("hello"));
    const std::string path = recorder->GetLogFilePath().Cstr();
    EXPECT_EQ(path.find('/'), std::string::npos);
    EXPECT_EQ(ReadFile(home.Dir() + "/" + path),
              "------------ BEGIN LOGGING SESSION: [" + path + "]\r\nhello\r\n");
  }
  ASSERT_EQ(chdir(oldFolder), 0);
}

/// A recorder in a host server on a loop thread, connected to a cue server the test
/// plays: it accepts the recorder's connection and speaks for the server.
class LogRecorderLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = CreateListeningSocket(0, 5, &port_, kLoopbackIPAddress);
    ASSERT_GE(listener_, 0);
    loop_ = std::make_unique<LoopThread>(hostServer_);
    loop_->Start();
    ASSERT_TRUE(loop_->RunOnLoop([this] {
      ClientLoggingSessionRef recorder(NewObject<ClientLoggingSession>(String("cue-a")));
      recorder_ = recorder.GetItem();
      ASSERT_EQ(hostServer_.AddNewConnectSession(recorder, kLoopbackIPAddress, port_), 0);
    }));
    ASSERT_TRUE(Accept(cue_));
  }
  void TearDown() override {
    if (loop_) (void)loop_->Stop();
    hostServer_.Cleanup();
    loop_.reset();
    CloseSocketDescriptor(listener_);
  }

  bool Accept(TestClient& client) {
    pollfd entry{listener_, POLLIN, 0};
    if (poll(&entry, 1, 10000) != 1) return false;
    const int32_t socket = AcceptConnection(listener_);
    if (socket < 0) return false;
    client.Adopt(socket);
    return true;
  }
  /// The next message from the recorder that is not a ping.
  static MessageRef NextRequest(TestClient& client) {
    for (;;) {
      MessageRef msg = client.Receive();
      if (!msg || msg->what != kCommandPing) return msg;
    }
  }
  /// Checks the messages a recorder sends on connecting: the logger mark, then the log
  /// subscription (no chat name is stored in the test's settings).
  static void ExpectAnnouncement(TestClient& client) {
    MessageRef logger = NextRequest(client);
    ASSERT_TRUE(logger);
    EXPECT_EQ(logger->what, kCommandSetData);
    MessageRef marker;
    EXPECT_EQ(logger->ReadMessage("svlogger", marker), 0);
    MessageRef subscribe = NextRequest(client);
    ASSERT_TRUE(subscribe);
    EXPECT_EQ(subscribe->what, kCommandSetParameters);
    bool on = false;
    EXPECT_EQ(subscribe->ReadBool("SUBSCRIBE:svproj/log/*", on), 0);
    EXPECT_TRUE(on);
  }

  SettingsHome home_;
  ReflectServer hostServer_;
  std::unique_ptr<LoopThread> loop_;
  int32_t listener_ = -1;
  uint16_t port_ = 0;
  ClientLoggingSession* recorder_ = nullptr;  // owned by the host server
  TestClient cue_;
};

TEST_F(LogRecorderLinkTest, AnnouncesItselfAndSubscribesToTheLog) { ExpectAnnouncement(cue_); }

TEST_F(LogRecorderLinkTest, SendsTheStoredChatNameAndRepeatsItWhenAUserRenames) {
  ExpectAnnouncement(cue_);
  Message chat;
  ASSERT_EQ(chat.AppendString("name", "Alice"), 0);
  home_.StoreKey("defaultchatname", chat);
  ASSERT_TRUE(cue_.SendWhat(MakeTypeCode("Cp2r")));
  MessageRef hint = NextRequest(cue_);
  ASSERT_TRUE(hint);
  MessageRef user;
  String name;
  ASSERT_EQ(hint->ReadMessage("unamehint", user), 0);
  ASSERT_EQ(user->ReadString("uname", name), 0);
  EXPECT_STREQ(name.Cstr(), "Alice");
}

TEST_F(LogRecorderLinkTest, WritesEveryLogEntryAsOneLine) {
  ExpectAnnouncement(cue_);
  MessageRef update = ObtainMessageFromPool(kResultDataItems);
  ASSERT_EQ(update->AppendMessage("h/1/svproj/default/log/a",
                                  ArchivedEntry(2, "Disk full", -3, kMarch5th2024At070809Micros, "drive 2")),
            0);
  ASSERT_EQ(update->AppendMessage("h/1/svproj/default/log/b", ArchivedEntry(3, "Late cue", -2, 0)), 0);
  // Not a log entry: skipped. Removed paths are no entries either.
  ASSERT_EQ(update->AppendMessage("h/1/svproj/default/log/b", ObtainMessageFromPool(MakeTypeCode("abcd"))), 0);
  ASSERT_EQ(update->AppendString(kFieldRemovedData, "h/1/svproj/default/log/z"), 0);
  ASSERT_TRUE(cue_.Send(update));

  // The notice goes out after the lines of the update are written.
  MessageRef notice = NextRequest(cue_);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->what, MakeTypeCode("CueC"));
  String key;
  EXPECT_EQ(notice->ReadString(kFieldKeys, key), 0);
  EXPECT_STREQ(key.Cstr(), "log");
  MessageRef appended;
  ASSERT_EQ(notice->ReadMessage("append", appended), 0);
  OrvLogEntry entry;
  ASSERT_EQ(entry.SetFromMessage(*appended), 0);

  std::vector<std::string> files;
  for (const auto& file : std::filesystem::directory_iterator(home_.LogFolder())) files.push_back(file.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string& path = files[0];
  EXPECT_EQ(path.rfind(home_.LogFolder() + "/Sonavo_Log_cue-a_", 0), 0u);
  EXPECT_EQ(std::string(entry.GetName().Cstr()), "Sonavo is logging to file [" + path + "]");
  EXPECT_EQ(entry.GetSeverity(), 4);
  EXPECT_EQ(ReadFile(path), "------------ BEGIN LOGGING SESSION: [" + path + "]\r\n" +
                                "2024/03/05 07:08:09: [cued] [errors] [Disk full] [drive 2]\r\n" +
                                "Unknown: [ravozo] [warnings] [Late cue]\r\n");
}

TEST_F(LogRecorderLinkTest, MessagesOfOtherSessionsNeverReachTheCueServer) {
  ExpectAnnouncement(cue_);
  ASSERT_TRUE(loop_->RunOnLoop([this] {
    recorder_->MessageReceivedFromSession(loop_->Control(), ObtainMessageFromPool(MakeTypeCode("ovt0")), nullptr);
    recorder_->SetLogFileOpen(true, false);  // sends its notice after anything queued before
  }));
  MessageRef next = NextRequest(cue_);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->what, MakeTypeCode("CueC"));
}

TEST_F(LogRecorderLinkTest, ReconnectsAndAnnouncesAgainAfterSilence) {
  ExpectAnnouncement(cue_);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(loop_->RunOnLoop([this] {
    recorder_->SetSilenceLimit(0);
    recorder_->CheckAlive();
  }));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Reconnect!!!\n"), std::string::npos);
  EXPECT_TRUE(cue_.WaitForClose());
  TestClient again;
  ASSERT_TRUE(Accept(again));
  ExpectAnnouncement(again);
}

}  // namespace
}  // namespace msgkit
