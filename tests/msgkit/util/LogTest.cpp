// LogTest.cpp — dispatch to console, log file and sinks; levels, prefix, re-entrancy.
#include "msgkit/util/Log.h"

#include "msgkit/support/TimeZoneOverride.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/LogCallback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using ::testing::MatchesRegex;

// Matches "MM/DD hh:mm:ss] " by shape, since the messages carry the current time. Callers put the
// escaped "[", the level letter and a space in front.
constexpr const char* kPrefixTime = "[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\] ";

// Holds no time, unlike the level and text, because the tests cannot predict the clock value of a
// message.
struct CapturedLine {
  int32_t level;
  std::string text;
  bool operator==(const CapturedLine&) const = default;
};

void PrintTo(const CapturedLine& r, std::ostream* out) { *out << r.level << ":\"" << r.text << "\""; }

class CaptureLines : public LogLineCallback {
 public:
  void ReceiveLogLine(int64_t, int32_t level, const char* line) override {
    lines.push_back({level, line});
  }
  std::vector<CapturedLine> lines;
};

// Console output goes to a temporary file, one line sink is registered, and the levels
// and sinks are put back afterwards.
class LogTest : public ::testing::Test {
 protected:
  // The console stream is swapped before the test body runs, and the old one is kept for TearDown.
  // The capturing sink is registered here too, so it comes before any sink that a test adds.
  void SetUp() override {
    console_ = tmpfile();
    ASSERT_NE(console_, nullptr);
    previousConsole_ = SetConsoleLogStream(console_);
    capture_ = Ref<CaptureLines>(NewObject<CaptureLines>());
    ASSERT_TRUE(capture_);
    ASSERT_EQ(RegisterLogCallback(capture_), 0);
  }
  // The sinks go first, so the announcements of the two level changes no longer reach them. The
  // previous stream is put back before the temporary file is closed; otherwise the logger would be
  // left writing to a closed stream.
  void TearDown() override {
    (void)RemoveAllLogCallbacks();
    (void)ChangeConsoleLogLevel(kLogInfo);
    (void)ChangeFileLogLevel(kLogNone);
    (void)SetConsoleLogStream(previousConsole_);
    fclose(console_);
  }
  std::string ConsoleText() {
    // The stream is used for both writing and reading, so pending output has to be flushed and the
    // position reset before the first read. Reading on to the end of the file leaves the position
    // there, and later log output follows the old text.
    fflush(console_);
    rewind(console_);
    std::string text;
    char chunk[1024];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), console_)) > 0) text.append(chunk, got);
    return text;
  }
  void ClearConsole() {
    // Flushing first keeps buffered text from reaching the file after it was emptied. Without the
    // rewind, the next write would start at the old offset and leave a gap of zero bytes before
    // it.
    fflush(console_);
    if (ftruncate(fileno(console_), 0) != 0) ADD_FAILURE() << "cannot empty console file";
    rewind(console_);
  }

  FILE* console_ = nullptr;
  FILE* previousConsole_ = nullptr;
  Ref<CaptureLines> capture_;
};

TEST_F(LogTest, ConsoleShowsLevelFourButNotFiveByDefault) {
  EXPECT_EQ(ConsoleLogLevel(), kLogInfo);
  EXPECT_EQ(WriteLogLine(kLogInfo, "shown %d\n", 4), 0);
  // A message above the console level is not an error: the call still returns 0, and the sink
  // still gets the line.
  EXPECT_EQ(WriteLogLine(kLogDebug, "hidden %d\n", 5), 0);
  // The regex has to match the whole text, so this also proves that "hidden 5" is missing from the
  // console.
  EXPECT_THAT(ConsoleText(), MatchesRegex(std::string("\\[I ") + kPrefixTime + "shown 4\n"));
  // Sinks receive every level; the prefix never reaches them.
  EXPECT_EQ(capture_->lines,
            (std::vector<CapturedLine>{{kLogInfo, "shown 4"}, {kLogDebug, "hidden 5"}}));
}

TEST_F(LogTest, EachLevelCarriesItsLetterToConsoleAndSinks) {
  (void)ChangeConsoleLogLevel(9);
  // The console level was raised to 9 so that the row with level 9 is shown as well. That change
  // logs a line of its own, which is dropped here together with the sink's copy.
  ClearConsole();
  capture_->lines.clear();
  struct Row {
    int32_t level;
    char letter;
  };
  // Levels 9 and -1 lie on either side of the named range. Both get the letter '?', but the sink
  // must still see the number unchanged.
  const Row rows[] = {{0, 'N'}, {1, 'C'}, {2, 'E'}, {3, 'W'}, {4, 'I'},
                      {5, 'D'}, {6, 'T'}, {9, '?'}, {-1, '?'}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    ClearConsole();
    capture_->lines.clear();
    EXPECT_EQ(WriteLogLine(row.level, "level %i\n", row.level), 0);
    // A bare '?' is a regex operator and would make the bracket before it optional, so it has to
    // be escaped.
    const std::string escapedLetter = row.letter == '?' ? "\\?" : std::string(1, row.letter);
    EXPECT_THAT(ConsoleText(), MatchesRegex("\\[" + escapedLetter + " " + kPrefixTime + "level " +
                                            std::to_string(row.level) + "\n"));
    EXPECT_EQ(capture_->lines,
              (std::vector<CapturedLine>{{row.level, "level " + std::to_string(row.level)}}));
  }
}

TEST_F(LogTest, LevelChangesAnnounceThemselvesAtDebugLevel) {
  // The console starts at level 4 and the announcement is sent at level 5. It shows up only
  // because the new level is already in force when the announcement is logged.
  EXPECT_EQ(ChangeConsoleLogLevel(kLogDebug), 0);
  EXPECT_EQ(ChangeConsoleLogLevel(12), 0);  // stored without range check
  EXPECT_EQ(ConsoleLogLevel(), 12);
  // The file level is kLogNone here, so the console's 12 is the higher of the two.
  EXPECT_EQ(MaxLogLevel(), 12);
  EXPECT_THAT(ConsoleText(),
              MatchesRegex(std::string("\\[D ") + kPrefixTime + "Console logging level set to: Debug\n" +
                           "\\[D " + kPrefixTime + "Console logging level set to: \\?\\?\\?\n"));
  EXPECT_EQ(capture_->lines,
            (std::vector<CapturedLine>{{kLogDebug, "Console logging level set to: Debug"},
                                   {kLogDebug, "Console logging level set to: ???"}}));
}

TEST_F(LogTest, LineBegunWithPrefixIsCompletedByLogText) {
  EXPECT_EQ(WriteLogLine(kLogInfo, "Loading %s...", "show"), 0);
  EXPECT_TRUE(capture_->lines.empty());
  // The line is begun at info and finished at warning. The sink reports warning, the level of the
  // completing call, while the console keeps the 'I' that was printed when the line began. The
  // second call must not print another prefix in the middle of the line.
  EXPECT_EQ(WriteLogText(kLogWarning, " done\n"), 0);
  EXPECT_EQ(capture_->lines, (std::vector<CapturedLine>{{kLogWarning, "Loading show... done"}}));
  EXPECT_THAT(ConsoleText(), MatchesRegex(std::string("\\[I ") + kPrefixTime + "Loading show\\.\\.\\. done\n"));
}

TEST_F(LogTest, FlushHandsOverUnfinishedLine) {
  EXPECT_EQ(WriteLogLine(kLogError, "no newline"), 0);
  EXPECT_TRUE(capture_->lines.empty());
  // The sink gets lines only once they are complete, so without this call the text would stay
  // pending in it.
  EXPECT_EQ(FlushLogSinks(), 0);
  EXPECT_EQ(capture_->lines, (std::vector<CapturedLine>{{kLogError, "no newline"}}));
}

// Logs from inside its own call; the nested message must go nowhere.
class LoggingSink : public LogCallback {
 public:
  void ReceiveLogMessage(int64_t, int32_t, const char*, va_list) override {
    ++calls;
    nestedResult = WriteLogLine(kLogCritical, "nested\n");
  }
  int calls = 0;
  // Starts at -1 so that a 0 can only come from the nested call.
  int32_t nestedResult = -1;
};

TEST_F(LogTest, MessageLoggedFromInsideSinkIsDropped) {
  Ref<LoggingSink> sink(NewObject<LoggingSink>());
  ASSERT_TRUE(sink);
  ASSERT_EQ(RegisterLogCallback(sink), 0);
  EXPECT_EQ(WriteLogLine(kLogInfo, "outer\n"), 0);
  // A nested message that was dispatched would call this sink again, which would log again without
  // end. One call shows that the nesting stops at the first level.
  EXPECT_EQ(sink->calls, 1);
  // Dropping the message is reported as 0, so a sink cannot tell from the result that its text was
  // lost.
  EXPECT_EQ(sink->nestedResult, 0);
  EXPECT_EQ(capture_->lines, (std::vector<CapturedLine>{{kLogInfo, "outer"}}));
  EXPECT_EQ(ConsoleText().find("nested"), std::string::npos);
}

// Unregisters a sink (itself, or one registered after it) during dispatch.
class UnregisteringSink : public LogCallback {
 public:
  void ReceiveLogMessage(int64_t, int32_t, const char*, va_list) override {
    ++calls;
    if (target) unregisterResult = UnregisterLogCallback(target);
    // Letting go of the target limits the unregistering to the first call. When the target is the
    // sink itself, it also ends the reference the object holds to itself, which would otherwise
    // keep it alive for good.
    target.ReleaseItem();
  }
  int calls = 0;
  // Starts at 1, a value different from both the 0 for success and the -1 for a sink that is not
  // registered.
  int32_t unregisterResult = 1;
  LogCallbackRef target;
};

TEST_F(LogTest, SinkMayUnregisterItselfDuringDispatch) {
  // Only the table holds it, so unregistering would free it mid-call without the
  // dispatcher's own reference.
  UnregisteringSink* raw = NewObject<UnregisteringSink>();
  ASSERT_NE(raw, nullptr);
  raw->AddReference();  // keep it readable after the table lets go
  {
    // This reference ends with the block. What remains is the table's reference, the sink's own
    // through its target, and the extra count taken above. The first message then ends the first
    // two.
    LogCallbackRef sink(raw);
    raw->target = sink;
    ASSERT_EQ(RegisterLogCallback(sink), 0);
  }
  EXPECT_EQ(WriteLogLine(kLogInfo, "first\n"), 0);
  EXPECT_EQ(WriteLogLine(kLogInfo, "second\n"), 0);
  // The first message made the sink unregister itself, so the second no longer reaches it.
  EXPECT_EQ(raw->calls, 1);
  EXPECT_EQ(raw->unregisterResult, 0);
  // Sinks after it in the table still got both messages.
  EXPECT_EQ(capture_->lines.size(), 2u);
  // The owner takes its own count before the extra one is dropped, so the count cannot reach zero
  // in between. The object is then freed when the owner goes out of scope.
  LogCallbackRef owner(raw);
  (void)raw->DropReference();  // hand the extra count over to `owner`
}

TEST_F(LogTest, SinkUnregisteredByEarlierSinkIsNotCalled) {
  (void)RemoveAllLogCallbacks();
  // The fixture's sink was removed above, which leaves only these two in the table, in the order
  // they are registered. The local references keep both readable after one of them is
  // unregistered.
  Ref<UnregisteringSink> first(NewObject<UnregisteringSink>());
  Ref<CaptureLines> second(NewObject<CaptureLines>());
  ASSERT_TRUE(first && second);
  first->target = second;
  ASSERT_EQ(RegisterLogCallback(first), 0);
  ASSERT_EQ(RegisterLogCallback(second), 0);
  EXPECT_EQ(WriteLogLine(kLogInfo, "only first\n"), 0);
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(first->unregisterResult, 0);
  // The second sink was still registered when the message was sent. Its empty list shows that a
  // removal takes effect within the running dispatch, not just from the next message on.
  EXPECT_TRUE(second->lines.empty());
}

// Registers more sinks from inside its call, enough to make the table grow.
class RegisteringSink : public LogCallback {
 public:
  void ReceiveLogMessage(int64_t, int32_t, const char*, va_list) override {
    for (Ref<CaptureLines>& sink : added) {
      // The sinks are created on the first message and kept. On later messages the same ten are
      // registered again, which must return 0 without adding second entries.
      if (!sink) sink = Ref<CaptureLines>(NewObject<CaptureLines>());
      if (!sink || RegisterLogCallback(sink) != 0) ++failures;
    }
  }
  Ref<CaptureLines> added[10];
  int failures = 0;
};

TEST_F(LogTest, SinkMayRegisterSinksDuringDispatch) {
  Ref<RegisteringSink> registering(NewObject<RegisteringSink>());
  Ref<CaptureLines> last(NewObject<CaptureLines>());
  ASSERT_TRUE(registering && last);
  ASSERT_EQ(RegisterLogCallback(registering), 0);
  ASSERT_EQ(RegisterLogCallback(last), 0);
  EXPECT_EQ(WriteLogLine(kLogInfo, "grow\n"), 0);
  EXPECT_EQ(registering->failures, 0);
  // The walk went on past the growth: sinks registered before it still got the message.
  EXPECT_EQ(last->lines, (std::vector<CapturedLine>{{kLogInfo, "grow"}}));
  EXPECT_EQ(WriteLogLine(kLogInfo, "again\n"), 0);
  // Only the last line of each added sink is checked. Whether a sink added during "grow" already
  // receives that message is left open; from "again" on it has to be served.
  for (const Ref<CaptureLines>& sink : registering->added) {
    ASSERT_TRUE(sink);
    ASSERT_FALSE(sink->lines.empty());
    EXPECT_EQ(sink->lines.back(), (CapturedLine{kLogInfo, "again"}));
  }
}

TEST_F(LogTest, RegisteringTwiceKeepsOneEntry) {
  // SetUp has already registered this sink, so this is the second time. It succeeds, yet "once"
  // arrives once.
  ASSERT_EQ(RegisterLogCallback(capture_), 0);
  EXPECT_EQ(WriteLogLine(kLogInfo, "once\n"), 0);
  EXPECT_EQ(capture_->lines.size(), 1u);
  EXPECT_EQ(UnregisterLogCallback(capture_), 0);
  // One removal was enough despite two registrations, so the table keeps no count per sink.
  // Removing it again yields -1.
  EXPECT_EQ(UnregisterLogCallback(capture_), -1);
  EXPECT_EQ(WriteLogLine(kLogInfo, "gone\n"), 0);
  EXPECT_EQ(capture_->lines.size(), 1u);
}

TEST_F(LogTest, RemoveAllLogCallbacksSucceedsAndSilencesEverySink) {
  Ref<CaptureLines> other(NewObject<CaptureLines>());
  ASSERT_TRUE(other);
  ASSERT_EQ(RegisterLogCallback(other), 0);
  EXPECT_EQ(RemoveAllLogCallbacks(), 0);
  EXPECT_EQ(WriteLogLine(kLogInfo, "nobody listens\n"), 0);
  EXPECT_TRUE(capture_->lines.empty());
  EXPECT_TRUE(other->lines.empty());
}

TEST(LogLevelNameTest, NamesKeywordsAndParsing) {
  struct Row {
    int32_t level;
    const char* displayName;
    const char* keyword;
  };
  // Levels 7 and -1 sit just outside the valid range of 0 to 6 and check the fallback at both
  // ends.
  const Row rows[] = {{0, "None", "none"},
                      {1, "Critical Errors Only", "critical"},
                      {2, "Errors Only", "errors"},
                      {3, "Warnings and Errors Only", "warnings"},
                      {4, "Informational", "info"},
                      {5, "Debug", "debug"},
                      {6, "Trace", "trace"},
                      {7, "???", "???"},
                      {-1, "???", "???"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    EXPECT_STREQ(LogLevelDisplayName(row.level), row.displayName);
    EXPECT_STREQ(LogLevelKeyword(row.level), row.keyword);
    if (row.level >= 0 && row.level <= 6) {
      EXPECT_EQ(ParseLogLevelKeyword(row.keyword), row.level);
    }
  }
  EXPECT_EQ(ParseLogLevelKeyword("Debug"), -1);  // case-sensitive
  EXPECT_EQ(ParseLogLevelKeyword("debug"), 5);
  EXPECT_EQ(ParseLogLevelKeyword("???"), -1);
  EXPECT_EQ(ParseLogLevelKeyword(""), -1);
  // A null keyword is accepted and treated like an unknown one.
  EXPECT_EQ(ParseLogLevelKeyword(nullptr), -1);
}

using msgkit_test::TimeZoneOverride;

TEST(LogPrefixTest, FormatsLevelLetterAndLocalTime) {
  // Fixes the local zone to UTC, so the expected strings do not depend on the machine that runs
  // the test.
  TimeZoneOverride zone("UTC0");
  struct Row {
    const char* name;
    int32_t level;
    int64_t timeSeconds;
    const char* expected;
  };
  // The prefix has no year, so the epoch and the year 2100 give the same date and time text. The
  // last value is larger than 2147483647, the limit of a signed 32-bit number, and would come out
  // wrong if the time were narrowed on the way.
  const Row rows[] = {
      {"Epoch", kLogNone, 0, "[N 01/01 00:00:00] "},
      {"Info", kLogInfo, 1700000000, "[I 11/14 22:13:20] "},
      {"OutOfRangeLevel", 9, 1700000000, "[? 11/14 22:13:20] "},
      {"After2038", kLogWarning, 4102444800, "[W 01/01 00:00:00] "},  // 2100-01-01
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    char buffer[64];
    FormatLogLinePrefix(buffer, row.level, row.timeSeconds);
    EXPECT_STREQ(buffer, row.expected);
  }
  // POSIX zone strings count west as positive, so "-2" means two hours ahead of UTC. 22:13:20 on
  // 11/14 becomes 00:13:20 on 11/15, which shows that the date moves along with the hour.
  TimeZoneOverride east("XYZ-2");  // two hours east: the prefix shows local time
  char buffer[64];
  FormatLogLinePrefix(buffer, kLogInfo, 1700000000);
  EXPECT_STREQ(buffer, "[I 11/15 00:13:20] ");
}

// Runs each test in a fresh temporary folder as the current directory.
class LogFileTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    // This must be a writable array, because mkdtemp replaces the X characters in place with the
    // name it chose.
    char pattern[] = "/tmp/msgkit-logtest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // With a null buffer getcwd allocates the result itself, so it is copied and then freed.
    char* old = getcwd(nullptr, 0);
    ASSERT_NE(old, nullptr);
    previousFolder_ = old;
    free(old);
    // The log file is created in the current directory under a relative name, so this change keeps
    // each test's files apart from others.
    ASSERT_EQ(chdir(folder_.c_str()), 0);
  }
  void TearDown() override {
    (void)ChangeFileLogLevel(kLogNone);
    // The file is closed before its folder is cleared. The size limit and the role outlive a
    // single test, so they are put back as well.
    CloseLogFile();
    SetLogFileMaxBytes(kDefaultLogFileMaxBytes);
    SetLogFileRole("");
    // rmdir removes only empty folders, so the files have to go first.
    for (const std::string& name : FileNames()) (void)unlink((folder_ + "/" + name).c_str());
    (void)chdir(previousFolder_.c_str());
    (void)rmdir(folder_.c_str());
    // The base class comes last, because its console stream and sink are still needed for the
    // announcement of the file level change above.
    LogTest::TearDown();
  }
  // Returns names without the folder, in whatever order readdir gives them; tests that expect two
  // files sort the list first. A folder that cannot be opened looks the same as an empty one.
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    DIR* dir = opendir(folder_.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
  }
  static std::string ReadFile(const std::string& name) {
    std::string text;
    FILE* file = fopen(name.c_str(), "rb");
    // A missing file reads as empty text, so tests check that the file exists before they rely on
    // its content.
    if (file == nullptr) return text;
    char chunk[1024];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) text.append(chunk, got);
    fclose(file);
    return text;
  }
  // The file name a message at `timeSeconds` would open, for role "show".
  static std::string NameAt(time_t timeSeconds) {
    tm local{};
    localtime_r(&timeSeconds, &local);
    char name[64];
    // tm_mon counts from 0, hence the + 1. A message at 22:13 on 14 November gives
    // "show_11142213.log". Seconds are not part of the name, so runs within the same minute share
    // a file.
    snprintf(name, sizeof(name), "show_%02i%02i%02i%02i.log", local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min);
    return name;
  }

  std::string folder_;
  std::string previousFolder_;
};

TEST_F(LogFileTest, FileLevelZeroCreatesNoFile) {
  EXPECT_EQ(FileLogLevel(), kLogNone);
  // Even the critical level 1 is above a file level of 0, so no file may be opened.
  EXPECT_EQ(WriteLogLine(kLogCritical, "console only\n"), 0);
  EXPECT_TRUE(FileNames().empty());
}

TEST_F(LogFileTest, RaisingFileLevelCreatesRoleFileStartingWithItsAnnouncement) {
  SetLogFileRole("show");
  // No message is logged by the test itself. The announcement at debug level is what creates the
  // file, and it passes because the new file level is already in force.
  EXPECT_EQ(ChangeFileLogLevel(kLogDebug), 0);
  EXPECT_EQ(FileLogLevel(), kLogDebug);
  const std::vector<std::string> names = FileNames();
  ASSERT_EQ(names.size(), 1u);
  ASSERT_THAT(names[0], MatchesRegex("show_[0-9]{8}\\.log"));
  const std::string text = ReadFile(names[0]);
  ASSERT_THAT(text, MatchesRegex(std::string("\\[D ") + kPrefixTime +
                                 "File logging level set to: Debug\n"));
  // Name and prefix come from the same moment: month, day, hour and minute agree.
  const std::string digits = names[0].substr(5, 8);
  // "show_" takes 5 characters, so the name "show_11142213.log" gives the digits "11142213". In a
  // line starting "[D 11/14 22:13:20] " the month is at offset 3, the day at 6, the hour at 9 and
  // the minute at 12.
  EXPECT_EQ(text.substr(3, 2), digits.substr(0, 2));
  EXPECT_EQ(text.substr(6, 2), digits.substr(2, 2));
  EXPECT_EQ(text.substr(9, 2), digits.substr(4, 2));
  EXPECT_EQ(text.substr(12, 2), digits.substr(6, 2));
}

TEST_F(LogFileTest, EveryLevelWithinFileLevelIsWrittenWithPrefix) {
  SetLogFileRole("show");
  (void)ChangeFileLogLevel(kLogTrace);
  // The loop goes one step past kLogTrace. That last message must be missing from the file, and
  // the whole-text match below would fail if it were there.
  for (int32_t level = kLogNone; level <= kLogTrace + 1; ++level) {
    (void)WriteLogLine(level, "at %i\n", level);
  }
  const std::vector<std::string> names = FileNames();
  ASSERT_EQ(names.size(), 1u);
  std::string expected = std::string("\\[D ") + kPrefixTime + "File logging level set to: Trace\n";
  // Indexed by level, from 'N' for 0 to 'T' for 6.
  const char letters[] = "NCEWIDT";
  for (int32_t level = kLogNone; level <= kLogTrace; ++level) {
    expected += std::string("\\[") + letters[level] + " " + kPrefixTime + "at " +
                std::to_string(level) + "\n";
  }
  EXPECT_THAT(ReadFile(names[0]), MatchesRegex(expected));
}

TEST_F(LogFileTest, ExistingFileIsAppendedNotTruncated) {
  SetLogFileRole("show");
  const time_t now = time(nullptr);
  // The file this minute or, should the minute turn meanwhile, the next one.
  for (const std::string& name : {NameAt(now), NameAt(now + 60)}) {
    FILE* file = fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("earlier run\n", file);
    fclose(file);
  }
  (void)ChangeFileLogLevel(kLogDebug);
  int appended = 0;
  for (const std::string& name : FileNames()) {
    const std::string text = ReadFile(name);
    // One of the two prepared files belongs to the minute that was not used, and it must keep its
    // text as it was.
    if (text == "earlier run\n") continue;
    ++appended;
    EXPECT_THAT(text, MatchesRegex(std::string("earlier run\n\\[D ") + kPrefixTime +
                                   "File logging level set to: Debug\n"));
  }
  // The logger has to pick exactly one of the prepared names. A count of 0 would mean that it
  // wrote elsewhere or replaced nothing but its own file.
  EXPECT_EQ(appended, 1);
}

TEST_F(LogFileTest, RoleCannotLeaveTheFolder) {
  SetLogFileRole("../up");
  (void)ChangeFileLogLevel(kLogDebug);
  const std::vector<std::string> names = FileNames();
  ASSERT_EQ(names.size(), 1u);
  // The two dots and the slash each become an underscore, so "../up" turns into "___up". If the
  // slash were kept, the file would land in the parent folder and the list here would be empty.
  EXPECT_THAT(names[0], MatchesRegex("___up_[0-9]{8}\\.log"));
}

TEST_F(LogFileTest, LoweringFileLevelStopsWriting) {
  SetLogFileRole("show");
  (void)ChangeFileLogLevel(kLogDebug);
  (void)ChangeFileLogLevel(kLogNone);
  (void)WriteLogLine(kLogCritical, "not in the file\n");
  const std::vector<std::string> names = FileNames();
  // Lowering the level leaves the existing file in place; only the writing stops.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(ReadFile(names[0]).find("not in the file"), std::string::npos);
}

TEST_F(LogFileTest, FloodRotatesToOneOlderCopyAtTheSizeLimitWithoutSplittingLines) {
  SetLogFileRole("show");
  SetLogFileMaxBytes(kMinLogFileMaxBytes);
  (void)ChangeFileLogLevel(kLogInfo);
  constexpr int kLines = 2000;  // about 40 times the limit
  // A rotation between the two calls of a continued line would leave half of it in each file. The
  // match on whole lines below would then fail.
  for (int i = 0; i < kLines; ++i) {
    // Every third line comes in two calls, as a line continued by WriteLogText.
    if (i % 3 == 0) {
      (void)WriteLogLine(kLogInfo, "flood %04d ", i);
      (void)WriteLogText(kLogInfo, "continued\n");
    } else {
      (void)WriteLogLine(kLogInfo, "flood %04d whole line\n", i);
    }
  }
  std::vector<std::string> names = FileNames();
  // A name sorts before the same name with a suffix, so the current file comes first and its ".1"
  // copy second.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  ASSERT_THAT(names[0], MatchesRegex("show_[0-9]{8}\\.log"));
  EXPECT_EQ(names[1], names[0] + ".1");
  const std::string older = ReadFile(names[1]);
  const std::string current = ReadFile(names[0]);
  // A file may pass the limit by the line being finished, because lines are not split. The longest
  // one here has 19 characters of prefix and 22 of text, 41 in total, which is below this
  // allowance.
  constexpr size_t kLongestLine = 64;
  EXPECT_LE(older.size(), kMinLogFileMaxBytes + kLongestLine);
  EXPECT_LE(current.size(), kMinLogFileMaxBytes + kLongestLine);
  // The two files hold the newest lines, whole and in order, ending with the last one.
  const std::string line = std::string("\\[I ") + kPrefixTime + "flood [0-9]{4} (whole line|continued)\n";
  // The announcement of the file level does not appear in this pattern: it is sent at debug level,
  // above the file's info level.
  EXPECT_THAT(older, MatchesRegex("(" + line + ")+"));
  EXPECT_THAT(current, MatchesRegex("(" + line + ")+"));
  // The older copy goes first, so the numbers must run on across the point where the file was
  // moved aside.
  const std::string both = older + current;
  // -1 means that no number was seen yet. The first surviving line may have any number, since
  // earlier ones were discarded with previous copies; after that each must be one higher than the
  // last.
  int expected = -1;
  for (size_t at = both.find("flood "); at != std::string::npos; at = both.find("flood ", at + 1)) {
    // Skips the 6 characters of "flood ". atoi reads decimal even with leading zeros, so "0012"
    // gives 12.
    const int number = atoi(both.c_str() + at + 6);
    if (expected >= 0) {
      EXPECT_EQ(number, expected) << "lines lost or repeated";
    }
    expected = number + 1;
  }
  // The last number has to be 1999, which leaves 2000 here. It also fails if no line was found at
  // all.
  EXPECT_EQ(expected, kLines);
}

// A daemon's standard output and error go to its role log; the console lines that fill it
// must move it aside while the daemon runs, not at its next start.
TEST_F(LogFileTest, DaemonOutputFileRotatesWhileRunningWithoutSplittingLines) {
  const std::string path = folder_ + "/cued.log";
  // O_APPEND makes each write go to the current end of the file.
  const int output = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(output, 0);
  // Text still buffered from before has to reach the real output, not the log file that replaces
  // it below.
  fflush(stdout);
  fflush(stderr);
  const int savedOut = dup(STDOUT_FILENO);
  const int savedError = dup(STDERR_FILENO);
  ASSERT_GE(savedOut, 0);
  ASSERT_GE(savedError, 0);
  ASSERT_GE(dup2(output, STDOUT_FILENO), 0);
  ASSERT_GE(dup2(output, STDERR_FILENO), 0);
  // Descriptors 1 and 2 now keep the file open, so the first one is no longer needed.
  close(output);
  (void)SetConsoleLogStream(nullptr);  // standard error, as a daemon has it
  SetConsoleOutputRotation(path.c_str(), kMinLogFileMaxBytes);
  constexpr int kLines = 2000;  // about 20 times the limit
  // No assertion is made from here until the descriptors are restored. Its report would go into
  // the log file, and a fatal one would leave the rest of the test run without its output.
  for (int i = 0; i < kLines; ++i) (void)WriteLogLine(kLogInfo, "console %04d of the show\n", i);
  // Rotation is switched off while standard error still points to the log file, so later console
  // output cannot set it off.
  SetConsoleOutputRotation("", 0);
  (void)SetConsoleLogStream(console_);
  // Anything left in the buffer belongs to the log file and has to be written before descriptor 2
  // points elsewhere again.
  fflush(stderr);
  (void)dup2(savedOut, STDOUT_FILENO);
  (void)dup2(savedError, STDERR_FILENO);
  close(savedOut);
  close(savedError);

  std::vector<std::string> names = FileNames();
  std::sort(names.begin(), names.end());
  // Repeated rotations replace the one older copy, so no third file may be left.
  ASSERT_EQ(names, (std::vector<std::string>{"cued.log", "cued.log.1"}));
  const std::string older = ReadFile(path + ".1");
  // Read by path, so this shows that new lines go to a file under the original name again after a
  // rotation, not on into the one moved aside.
  const std::string current = ReadFile(path);
  constexpr size_t kLongestLine = 64;
  EXPECT_LE(older.size(), kMinLogFileMaxBytes + kLongestLine);
  EXPECT_LE(current.size(), kMinLogFileMaxBytes + kLongestLine);
  const std::string line = std::string("\\[I ") + kPrefixTime + "console [0-9]{4} of the show\n";
  EXPECT_THAT(older, MatchesRegex("(" + line + ")+"));
  EXPECT_THAT(current, MatchesRegex("(" + line + ")+"));
  // The newest lines, whole and in order, ending with the last one.
  const std::string both = older + current;
  int expected = -1;
  for (size_t at = both.find("console "); at != std::string::npos; at = both.find("console ", at + 1)) {
    // The number starts 8 characters in, after "console ".
    const int number = atoi(both.c_str() + at + 8);
    if (expected >= 0) {
      EXPECT_EQ(number, expected) << "lines lost or repeated";
    }
    expected = number + 1;
  }
  // Together with the checks in the loop, this shows that the two files hold an unbroken run of
  // lines up to number 1999.
  EXPECT_EQ(expected, kLines);
}

}  // namespace
}  // namespace msgkit
