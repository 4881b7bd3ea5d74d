// MiscUtilityFunctionsTest.cpp — argument words, lines and files, standard options, time texts, byte helpers.
#include "msgkit/util/MiscUtilityFunctions.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogCallback.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "platform/SignalCatcher.h"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using msgkit::Message;
using msgkit::MessageRef;
using msgkit::String;

// The string values of one field, in order (empty when absent or of another type).
std::vector<std::string> Values(const Message& message, const char* name) {
  std::vector<std::string> values;
  String value;
  for (uint32_t i = 0; message.ReadString(name, i, value) == 0; ++i) values.emplace_back(value.Cstr());
  return values;
}

using Fields = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Every field as name -> string values, in field order; a non-string field shows as "<type>".
Fields AllFields(const Message& message) {
  Fields fields;
  msgkit::MessageFieldIterator it = message.IterateFieldNames();
  while (const String* name = it.NextName()) {
    if (message.HasField(*name, msgkit::kStringTypeCode)) {
      fields.emplace_back(name->Cstr(), Values(message, name->Cstr()));
    } else {
      fields.emplace_back(name->Cstr(), std::vector<std::string>{"<type>"});
    }
  }
  return fields;
}

// Collects every logged line while registered.
class LogLineCollector : public msgkit::LogLineCallback {
 public:
  void ReceiveLogLine(int64_t, int32_t level, const char* line) override { lines.emplace_back(level, line); }
  bool Saw(int32_t level, const std::string& text) const {
    for (const auto& [lineLevel, line] : lines) {
      if (lineLevel == level && line == text) return true;
    }
    return false;
  }
  std::vector<std::pair<int32_t, std::string>> lines;
};

class CollectLog {
 public:
  CollectLog() : collector_(new LogLineCollector()) {
    EXPECT_EQ(msgkit::RegisterLogCallback(msgkit::LogCallbackRef(collector_)), 0);
  }
  ~CollectLog() { (void)msgkit::UnregisterLogCallback(msgkit::LogCallbackRef(collector_)); }
  const LogLineCollector& operator*() const { return *collector_; }
  const LogLineCollector* operator->() const { return collector_; }

 private:
  LogLineCollector* collector_;  // owned by the sink table's reference while registered
};

// ---------------------------------------------------------------- words and vectors

TEST(MiscUtilityFunctionsTest, ParsesArgumentVectorIntoStringFields) {
  const char* argv[] = {"/usr/bin/cued", "profile", "Display=DEBUG", "-log=info", "x=1", "x=2"};
  Message args;
  ASSERT_EQ(msgkit::ParseArgumentsIntoMessage(6, argv, args), 0);
  const Fields expected = {
      {"/usr/bin/cued", {""}}, {"profile", {""}}, {"display", {"DEBUG"}}, {"log", {"info"}}, {"x", {"1", "2"}},
  };
  EXPECT_EQ(AllFields(args), expected);
}

TEST(MiscUtilityFunctionsTest, ParsesSingleWords) {
  struct Case {
    const char* word;
    const char* name;  // null: nothing added
    const char* value;
  };
  const Case kCases[] = {
      {"--port=2960", "port", "2960"},
      {"  -Host = Some Box \r\n", "host", "Some Box"},
      {"Bare", "Bare", ""},
      {"---", nullptr, nullptr},
      {"=value", nullptr, nullptr},
      {"  ", nullptr, nullptr},
      {"name=", "name", ""},
      {"a=b=c", "a", "b=c"},
      {"-x-y", "x-y", ""},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.word);
    Message args;
    ASSERT_EQ(msgkit::ParseArgument(row.word, args), 0);
    if (row.name == nullptr) {
      EXPECT_EQ(args.GetNumFields(), 0u);
      continue;
    }
    ASSERT_EQ(args.GetNumFields(), 1u);
    EXPECT_EQ(Values(args, row.name), std::vector<std::string>{row.value});
  }
}

TEST(MiscUtilityFunctionsTest, ArgumentReplacesFieldOfAnotherType) {
  Message args;
  ASSERT_EQ(args.AppendInt32("port", 7), 0);
  ASSERT_EQ(msgkit::ParseArgument("port=8", args), 0);
  EXPECT_EQ(Values(args, "port"), std::vector<std::string>{"8"});
}

// ---------------------------------------------------------------- lines

TEST(MiscUtilityFunctionsTest, ParsesArgumentLines) {
  struct Case {
    const char* name;
    const char* line;
    Fields expected;
  };
  const Case kCases[] = {
      {"QuotedValueAndComment", R"(title = "two words"   # the rest is a comment)", {{"title", {"two words"}}}},
      {"AllJoinForms", "a=1 b =2 c= 3 d = 4 e", {{"a", {"1"}}, {"b", {"2"}}, {"c", {"3"}}, {"d", {"4"}}, {"e", {""}}}},
      {"HashInsideQuotes", R"(msg="# not a comment" x=1)", {{"msg", {"# not a comment"}}, {"x", {"1"}}}},
      {"EscapedQuoteKept", R"(q=say\"hi)", {{"q", {R"(say\"hi)"}}}},
      {"QuotesJoinWordParts", R"(path="/a b"/c)", {{"path", {"/a b/c"}}}},
      {"TabsSplitWords", "a=1\tb=2\r\n", {{"a", {"1"}}, {"b", {"2"}}}},
      {"EqualsWithoutValueAtEnd", "name =", {{"name", {""}}}},
      {"TrailingEqualsWithoutValue", "name=", {{"name", {""}}}},
      {"CommentOnly", "   # nothing here", {}},
      {"Empty", "", {}},
      {"UnclosedQuoteRunsToEnd", R"(t="a b # c)", {{"t", {"a b # c"}}}},
      {"RepeatedNamesAppend", "x=1 x=2", {{"x", {"1", "2"}}}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Message args;
    ASSERT_EQ(msgkit::ParseArgumentLine(row.line, args), 0);
    EXPECT_EQ(AllFields(args), row.expected);
  }
}

// ---------------------------------------------------------------- files

// Writes `text` to an unlinked temporary file and rewinds it.
FILE* TextFile(const std::string& text) {
  FILE* file = tmpfile();
  if (file == nullptr) return nullptr;
  fwrite(text.data(), 1, text.size(), file);
  rewind(file);
  return file;
}

TEST(MiscUtilityFunctionsTest, ParsesArgumentFileWithNestedBlocks) {
  FILE* file = TextFile(
      "port=2960  # listening port\n"
      "BEGIN Mixer # the mixer block\n"
      "  host = \"mixer box\"\n"
      "  begin inner\n"
      "    level=3\n"
      "  end\n"
      "end\n"
      "name = last\n");
  ASSERT_NE(file, nullptr);
  Message args;
  ASSERT_EQ(msgkit::ParseArgumentFile(file, args), 0);
  fclose(file);

  EXPECT_EQ(Values(args, "port"), std::vector<std::string>{"2960"});
  EXPECT_EQ(Values(args, "name"), std::vector<std::string>{"last"});
  MessageRef mixer;
  ASSERT_EQ(args.ReadMessage("mixer", mixer), 0);
  EXPECT_EQ(Values(*mixer, "host"), std::vector<std::string>{"mixer box"});
  MessageRef inner;
  ASSERT_EQ(mixer->ReadMessage("inner", inner), 0);
  EXPECT_EQ(Values(*inner, "level"), std::vector<std::string>{"3"});
}

TEST(MiscUtilityFunctionsTest, EndLineStopsTheFile) {
  FILE* file = TextFile("a=1\nend\nb=2\n");
  ASSERT_NE(file, nullptr);
  Message args;
  ASSERT_EQ(msgkit::ParseArgumentFile(file, args), 0);
  fclose(file);
  EXPECT_TRUE(args.HasField("a"));
  EXPECT_FALSE(args.HasField("b"));
}

TEST(MiscUtilityFunctionsTest, RefusesBlocksNestedTooDeep) {
  // Each "begin" would otherwise cost a stack frame: a hostile file could overflow it.
  std::string text;
  for (uint32_t i = 0; i <= msgkit::kMaxArgumentBlockDepth; ++i) text += "begin b\n";
  FILE* file = TextFile(text);
  ASSERT_NE(file, nullptr);
  Message args;
  CollectLog log;
  EXPECT_EQ(msgkit::ParseArgumentFile(file, args), -1);
  fclose(file);
  EXPECT_FALSE(log->lines.empty());

  std::string fits;
  for (uint32_t i = 0; i < msgkit::kMaxArgumentBlockDepth; ++i) fits += "begin b\n";
  file = TextFile(fits + "deep=yes\n");
  ASSERT_NE(file, nullptr);
  Message ok;
  EXPECT_EQ(msgkit::ParseArgumentFile(file, ok), 0);
  fclose(file);
}

TEST(MiscUtilityFunctionsTest, ArgumentFileReportsMissingLineBuffer) {
  FILE* file = TextFile("a=1\n");
  ASSERT_NE(file, nullptr);
  Message args;
  CollectLog log;
  msgkit::SetAllocationFailureCountdown(1);  // the line buffer is the first allocation
  EXPECT_EQ(msgkit::ParseArgumentFile(file, args), -1);
  msgkit::SetAllocationFailureCountdown(0);
  fclose(file);
  EXPECT_FALSE(args.HasField("a"));
  ASSERT_FALSE(log->lines.empty());
  EXPECT_EQ(log->lines[0].first, msgkit::kLogCritical);
  EXPECT_EQ(log->lines[0].second.rfind("ERROR--OUT OF MEMORY!  (..\\..\\msgkit\\util\\MiscUtilityFunctions:", 0), 0u)
      << log->lines[0].second;
}

// ---------------------------------------------------------------- ports and hosts

TEST(MiscUtilityFunctionsTest, ParsesPortArguments) {
  struct Case {
    const char* value;  // null: field absent
    int32_t result;
    uint16_t port;
  };
  const Case kCases[] = {
      {"2960", 0, 2960}, {"65536", -1, 77}, {"65537", 0, 1}, {"0", -1, 77}, {"junk", -1, 77}, {nullptr, -1, 77},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.value != nullptr ? row.value : "absent");
    Message args;
    if (row.value != nullptr) {
      ASSERT_EQ(args.AppendString("port", row.value), 0);
    }
    uint16_t port = 77;
    EXPECT_EQ(msgkit::ParsePortArgument(args, "port", &port), row.result);
    EXPECT_EQ(port, row.port);
  }
}

TEST(MiscUtilityFunctionsTest, ParsesHostPortArguments) {
  struct Case {
    const char* value;
    const char* host;
    uint16_t port;
  };
  const Case kCases[] = {
      {"mixer.local", "mixer.local", 77},
      {"10.0.0.2:14101", "10.0.0.2", 14101},
      {"box:0", "box", 77},
      {"box:", "box", 77},
      {"box:1:2", "box", 1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.value);
    Message args;
    ASSERT_EQ(args.AppendString("host", row.value), 0);
    String host;
    uint16_t port = 77;
    ASSERT_EQ(msgkit::ParseHostPortArgument(args, "host", &host, &port), 0);
    EXPECT_STREQ(host.Cstr(), row.host);
    EXPECT_EQ(port, row.port);
  }
  Message empty;
  String host("kept");
  uint16_t port = 77;
  EXPECT_EQ(msgkit::ParseHostPortArgument(empty, "host", &host, &port), -1);
  EXPECT_STREQ(host.Cstr(), "kept");
}

// ---------------------------------------------------------------- standard options

// Restores the log levels, the localhost override and signal handling after each test.
class StandardArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    consoleLevel_ = msgkit::ConsoleLogLevel();
    fileLevel_ = msgkit::FileLogLevel();
    localhost_ = msgkit::LocalhostAddressOverride();
  }
  void TearDown() override {
    msgkit::ChangeConsoleLogLevel(consoleLevel_);
    msgkit::ChangeFileLogLevel(fileLevel_);
    msgkit::SetLocalhostAddressOverride(localhost_);
    platform::RemoveShutdownSignalHandlers();
    platform::ClearShutdownSignal();
  }
  static Message Args(const char* line) {
    Message args;
    EXPECT_EQ(msgkit::ParseArgumentLine(line, args), 0);
    return args;
  }

 private:
  int32_t consoleLevel_ = 0;
  int32_t fileLevel_ = 0;
  uint32_t localhost_ = 0;
};

TEST_F(StandardArgumentsTest, SetsLogLevelsByKeyword) {
  msgkit::ApplyStandardArguments(Args("display=trace log=errors"));
  EXPECT_EQ(msgkit::ConsoleLogLevel(), msgkit::kLogTrace);
  EXPECT_EQ(msgkit::FileLogLevel(), msgkit::kLogError);
}

TEST_F(StandardArgumentsTest, ReportsUnknownLogLevelKeywords) {
  const int32_t before = msgkit::ConsoleLogLevel();
  CollectLog log;
  // Keywords match case-sensitively, so DEBUG is unknown.
  msgkit::ApplyStandardArguments(Args("Display=DEBUG log=loud"));
  EXPECT_TRUE(log->Saw(msgkit::kLogInfo, "Error, unknown display log level type [DEBUG]"));
  EXPECT_TRUE(log->Saw(msgkit::kLogInfo, "Error, unknown file log level type [loud]"));
  EXPECT_EQ(msgkit::ConsoleLogLevel(), before);
}

TEST_F(StandardArgumentsTest, SetsLocalhostOverride) {
  CollectLog log;
  msgkit::ApplyStandardArguments(Args("localhost=192.168.7.20"));
  EXPECT_EQ(msgkit::LocalhostAddressOverride(), 0xC0A80714u);
  EXPECT_TRUE(log->Saw(msgkit::kLogInfo, "IP address [192.168.7.20] will be used as the localhost address."));
}

TEST_F(StandardArgumentsTest, ReportsUnparsableLocalhost) {
  msgkit::SetLocalhostAddressOverride(0);
  CollectLog log;
  msgkit::ApplyStandardArguments(Args("localhost=nowhere"));
  EXPECT_EQ(msgkit::LocalhostAddressOverride(), 0u);
  EXPECT_TRUE(log->Saw(msgkit::kLogError, "Error parsing localhost IP address [nowhere]!"));
}

TEST_F(StandardArgumentsTest, CatchSignalsTurnsControlCIntoShutdownRequest) {
  msgkit::ApplyStandardArguments(Args("catchsignals"));
  ASSERT_EQ(raise(SIGINT), 0);  // would end the test program without the handler
  EXPECT_TRUE(platform::IsShutdownRequested());
}

// Runs `body` in a forked child whose standard output and error (the console log) go to
// `outputPath`; returns the child's wait status.
template <class Body>
int RunInChild(const std::string& outputPath, Body body) {
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    FILE* out = freopen(outputPath.c_str(), "w", stdout);
    if (out == nullptr || dup2(STDOUT_FILENO, STDERR_FILENO) < 0) _exit(99);
    body();
    fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return status;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ScratchPath(const char* leaf) {
  return std::string(::testing::TempDir()) + "h6-misc-" + std::to_string(getpid()) + "-" + leaf;
}

TEST_F(StandardArgumentsTest, DaemonOptionContinuesInDetachedChild) {
  const std::string output = ScratchPath("daemon-log");
  const std::string marker = ScratchPath("daemon-marker");
  (void)remove(marker.c_str());
  const int status = RunInChild(output, [&] {
    const pid_t starter = getpid();
    msgkit::ApplyStandardArguments(Args("daemon"));
    // Only the daemon child gets here: the starting process has ended with code 0.
    FILE* file = fopen(marker.c_str(), "w");
    if (file == nullptr) _exit(5);
    fprintf(file, "%d %d", getpid() != starter ? 1 : 0, getsid(0) == getpid() ? 1 : 0);
    fclose(file);
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(ReadFile(output).find("Spawning off a daemon-child..."), std::string::npos);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string seen;
  while (seen.size() < 3 && std::chrono::steady_clock::now() < deadline) seen = ReadFile(marker);
  EXPECT_EQ(seen, "1 1");  // another process, leading its own session
  (void)remove(output.c_str());
  (void)remove(marker.c_str());
}

// Makes every later process creation of this process fail with EAGAIN.
bool ForbidProcessCreation() {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fork, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAGAIN & SECCOMP_RET_DATA)),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST_F(StandardArgumentsTest, DaemonOptionExitsWithCode10WhenNoChildCanStart) {
  const std::string output = ScratchPath("nodaemon-log");
  const int status = RunInChild(output, [&] {
    // Ends the child with the code given to exit() before a sanitizer's exit-time leak
    // check runs, which would need a thread that can no longer be created.
    on_exit([](int code, void*) { fflush(nullptr); _exit(code); }, nullptr);
    if (!ForbidProcessCreation()) _exit(98);
    msgkit::ApplyStandardArguments(Args("daemon"));
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 98) GTEST_SKIP() << "seccomp filters are not available here";
  EXPECT_EQ(WEXITSTATUS(status), 10);
  const std::string text = ReadFile(output);
  EXPECT_NE(text.find("Spawning off a daemon-child..."), std::string::npos);
  EXPECT_NE(text.find("Couldn't spawn daemon-child process!"), std::string::npos);
  (void)remove(output.c_str());
}

TEST(MiscUtilityFunctionsTest, DetachAsDaemonRedirectsOutputAndChangesFolder) {
  char folder[] = "/tmp/h6-daemon-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string output = std::string(folder) + "/out.txt";
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    bool isParent = true;
    if (msgkit::DetachAsDaemon(&isParent, folder, output.c_str(), true) != 0) _exit(2);
    if (isParent) _exit(0);
    char cwd[512];
    printf("cwd=%s stdin=%d\n", getcwd(cwd, sizeof(cwd)) != nullptr ? cwd : "?", static_cast<int>(read(0, cwd, 1)));
    fflush(stdout);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string expected = std::string("cwd=") + folder + " stdin=0\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string seen;
  while (seen != expected && std::chrono::steady_clock::now() < deadline) seen = ReadFile(output);
  EXPECT_EQ(seen, expected);
  (void)remove(output.c_str());
  (void)rmdir(folder);
}

// ---------------------------------------------------------------- numbers

TEST(MiscUtilityFunctionsTest, ParsesDecimalNumbers) {
  struct Case {
    const char* text;
    uint64_t unsignedValue;
    int64_t signedValue;
  };
  const Case kCases[] = {
      {"-12abc", 0, -12},
      {"abc", 0, 0},
      {"--5", 0, 5},
      {"x-7", 0, -7},
      {"42 43", 42, 42},
      {"18446744073709551615", 18446744073709551615ull, -1},
      {"18446744073709551616", 0, 0},  // 2^64 wraps
      {"9223372036854775807", 9223372036854775807ull, 9223372036854775807ll},
      {"", 0, 0},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(msgkit::ParseUnsignedDecimal64(row.text), row.unsignedValue);
    EXPECT_EQ(msgkit::ParseSignedInt64(row.text), row.signedValue);
  }
}

// ---------------------------------------------------------------- time

// Runs a test in a fixed time zone with daylight saving (central Europe, no tz database
// needed), restoring the zone afterwards.
class TimeStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = getenv("TZ");
    hadZone_ = zone != nullptr;
    if (hadZone_) savedZone_ = zone;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", savedZone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string savedZone_;
  bool hadZone_ = false;
};

constexpr uint64_t kMicros = 1000000;

TEST_F(TimeStringTest, FormatsAndParsesBothTimeTypes) {
  struct Case {
    const char* name;
    int64_t seconds;  // since 1970 (values from Python's calendar.timegm)
    uint32_t timeType;
    const char* text;
  };
  const Case kCases[] = {
      {"EpochAsLocalValue", 0, msgkit::kTimeTypeLocal, "1970/01/01 00:00:00"},
      {"EpochUtcShownInWinterTime", 0, msgkit::kTimeTypeUtc, "1970/01/01 01:00:00"},
      {"SummerTimeUtc", 1719828000, msgkit::kTimeTypeUtc, "2024/07/01 12:00:00"},
      {"SummerLocalValue", 1719828000, msgkit::kTimeTypeLocal, "2024/07/01 10:00:00"},
      {"Past2038Utc", 2147483648, msgkit::kTimeTypeUtc, "2038/01/19 04:14:08"},
      {"Year2100Local", 4107542399, msgkit::kTimeTypeLocal, "2100/02/28 23:59:59"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    const uint64_t micros = static_cast<uint64_t>(row.seconds) * kMicros;
    EXPECT_STREQ(msgkit::FormatTimeString(micros, row.timeType).Cstr(), row.text);
    EXPECT_EQ(msgkit::ParseTimeString(row.text, row.timeType), micros);
  }
}

TEST_F(TimeStringTest, SplitsTimeIntoZeroBasedMonthAndDay) {
  int32_t year, month, day, hour, minute, second;
  ASSERT_EQ(msgkit::SplitTimeValue(1719828000 * kMicros + 999999, &year, &month, &day, &hour, &minute, &second,
                                   msgkit::kTimeTypeLocal),
            0);
  EXPECT_EQ(year, 2024);
  EXPECT_EQ(month, 6);
  EXPECT_EQ(day, 0);
  EXPECT_EQ(hour, 10);
  EXPECT_EQ(minute, 0);
  EXPECT_EQ(second, 0);
}

TEST_F(TimeStringTest, ParsesPartialAndOutOfRangeTexts) {
  struct Case {
    const char* text;
    int64_t seconds;  // as a local-time value
  };
  const Case kCases[] = {
      {"2024/03/00", 1709164800},          // day 0: the last day of February 2024
      {"2024/7/1 10:0", 1719828000},       // missing seconds count as 0
      {"2024-07-01", 1703980800},          // "-" is no separator: year 2024, month 0, day 0
      {"", -2209075200},                   // nothing: 1900, January, day 0 = 1899-12-31
      {"2023/12/31 24:00:00", 1704067200}, // hour 24 rolls into the next year
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(msgkit::ParseTimeString(row.text, msgkit::kTimeTypeLocal),
              static_cast<uint64_t>(row.seconds) * kMicros);
  }
}

TEST(MiscUtilityFunctionsTest, ConvertsFrameCountsAtThirtyPerSecond) {
  uint8_t hours, minutes, seconds, frames;
  msgkit::CalculateRunTimeFrames(108031, &hours, &minutes, &seconds, &frames);
  EXPECT_EQ(hours, 1);
  EXPECT_EQ(minutes, 0);
  EXPECT_EQ(seconds, 1);
  EXPECT_EQ(frames, 1);
  msgkit::CalculateRunTimeFrames(24 * 108000 + 1800 * 59 + 30 * 59 + 29, &hours, &minutes, &seconds, &frames);
  EXPECT_EQ(hours, 0);  // hours wrap at a day
  EXPECT_EQ(minutes, 59);
  EXPECT_EQ(seconds, 59);
  EXPECT_EQ(frames, 29);
  EXPECT_EQ(msgkit::TimeCodeFieldsToFrameCount(1, 0, 1, 1), 108031);
  EXPECT_EQ(msgkit::TimeCodeFieldsToFrameCount(23, 59, 59, 29), 2591999);
}

// ---------------------------------------------------------------- text and bytes

TEST(MiscUtilityFunctionsTest, EncodesBytesAsNibbleLetters) {
  const uint8_t bytes[] = {0x5A, 0x00, 0xFF, 0x10};
  String letters;
  ASSERT_EQ(msgkit::BytesToNibbleLetters(bytes, sizeof(bytes), &letters), 0);
  EXPECT_STREQ(letters.Cstr(), "KFAAPPAB");

  msgkit::ByteBufferRef decoded = msgkit::ObtainByteBufferFromPool(0);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(msgkit::NibbleLettersToBytes("KFAAPPABC", decoded.GetItem()), 0);  // odd letter ignored
  ASSERT_EQ(decoded->GetNumBytes(), sizeof(bytes));
  EXPECT_EQ(memcmp(decoded->GetBuffer(), bytes, sizeof(bytes)), 0);

  EXPECT_STREQ(msgkit::StringToNibbleLetters("Hi").Cstr(), "IEJG");
  EXPECT_STREQ(msgkit::NibbleLettersToString("IEJG").Cstr(), "Hi");
  EXPECT_STREQ(msgkit::StringToNibbleLetters("").Cstr(), "");
}

TEST(MiscUtilityFunctionsTest, StripsTerminalEscapes) {
  struct Case {
    const char* name;
    const char* text;
    const char* stripped;
  };
  const Case kCases[] = {
      {"Colour", "\x1b[1;31mred\x1b[0m plain", "red plain"},
      {"ClearLine", "a\x1b[Kb", "ab"},
      {"SaveRestore", "\x1b[sx\x1b[u", "x"},
      {"EqualsMode", "\x1b[=7hz", "z"},
      {"CutOffRunsToEnd", "keep\x1b[12;", "keep"},
      {"EscAtEnd", "keep\x1b[", "keep"},
      {"LoneEscKept", "a\x1b" "b", "a\x1b" "b"},
      {"JoinedByRemoval", "\x1b\x1b[K[0m!", "!"},
      {"NoEscapes", "nothing to do", "nothing to do"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    String text(row.text);
    msgkit::StripAnsiEscapes(text);
    EXPECT_STREQ(text.Cstr(), row.stripped);
  }
}

TEST(MiscUtilityFunctionsTest, FindsByteSequences) {
  const uint8_t bytes[] = {'a', 'a', 'a', 'b'};
  struct Case {
    const char* pattern;
    uint32_t range;
    int32_t offset;  // -1: not found
  };
  const Case kCases[] = {
      {"aab", 4, 1}, {"", 4, 0}, {"aaab", 4, 0}, {"aaabb", 4, -1}, {"b", 3, -1}, {"c", 4, -1}, {"", 0, 0},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.pattern);
    const uint8_t* found = msgkit::FindByteSequence(bytes, row.range, reinterpret_cast<const uint8_t*>(row.pattern),
                                                    static_cast<uint32_t>(strlen(row.pattern)));
    EXPECT_EQ(found == nullptr ? -1 : static_cast<int32_t>(found - bytes), row.offset);
  }
}

}  // namespace
