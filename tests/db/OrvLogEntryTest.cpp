// OrvLogEntryTest.cpp — show-log entries: archives, defaults, source names read both ways, debug text, file lines and names.
#include "db/OrvLogEntry.h"

#include "DBObjectTestSupport.h"
#include "db/OrvChatEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::RestoreFromBytes;

// Severity 4 and source -1 are the defaults and are left out of the archive, while the date pair
// is written even when both values are 0. The expected bytes come from a Python script, not from
// the class under test, so a mistake in the class cannot hide on both sides.
TEST(OrvLogEntryTest, InformationalEntryWithoutSourceArchivesNeitherField) {
  OrvLogEntry entry(4, "started", -1);
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbos', [rec('o_name', 'CSTR', cstr([b'started'])),
    rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(entry), expected);
}

TEST(OrvLogEntryTest, ArchivesSeverityAsByteAndSource) {
  // 200 does not fit a signed byte, so this value shows that the severity is stored as an unsigned
  // one.
  OrvLogEntry entry(200, "lost frame", 120);
  entry.SetCreationTime(1700000000000000ull);
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbos', [rec('o_name', 'CSTR', cstr([b'lost frame'])),
    rec('o_cdate', 'LLNG', struct.pack('<qq', 1700000000000000, 0)),
    rec('le_sev', 'BYTE', struct.pack('<B', 200)), rec('le_src', 'LONG', struct.pack('<i', 120))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(entry), expected);
}

TEST(OrvLogEntryTest, MissingOrMistypedFieldsRestoreDefaults) {
  // Start from values that differ from the defaults, so the checks below prove that the restore
  // resets the fields instead of leaving them alone.
  OrvLogEntry entry(1, "x", 3);
  // The severity is present but stored as a LONG where a BYTE is expected, so it counts as
  // missing: the stored 2 is ignored and the default 4 is used. The call still succeeds.
  ASSERT_EQ(RestoreFromBytes(PythonBytes("sys.stdout.write(msg('dbos', [rec('le_sev', 'LONG', struct.pack('<i', 2))]).hex())\n"),
                             entry),
            0);
  EXPECT_EQ(entry.GetSeverity(), 4);
  EXPECT_EQ(entry.GetSource(), -1);
  EXPECT_STREQ(entry.GetName().Cstr(), "");

  ASSERT_EQ(RestoreFromBytes(PythonBytes(R"PY(
sys.stdout.write(msg('dbos', [rec('le_sev', 'BYTE', struct.pack('<B', 2)), rec('le_src', 'LONG', struct.pack('<i', -3))]).hex())
)PY"),
                             entry),
            0);
  EXPECT_EQ(entry.GetSeverity(), 2);
  EXPECT_EQ(entry.GetSource(), -3);

  // An archive of another kind is refused with -1 before any field changes, so the severity is
  // still the 2 from the restore above.
  OrvChatEntry chat;
  Message archive;
  ASSERT_EQ(chat.SaveToMessage(archive), 0);
  EXPECT_EQ(entry.SetFromMessage(archive), -1);
  EXPECT_EQ(entry.GetSeverity(), 2);
}

TEST(OrvLogEntryTest, SourceNames) {
  struct Row {
    int32_t source;
    const char* name;
  };
  // Codes 0 to 63 read "DSP" with the code plus one, and 64 to 127 read "Tapx" with the code minus
  // 63, so 119 gives "Tapx 56". 56 and 120 have names of their own, as do -4 to -1. Other values
  // print as a dotted address, high byte first: -5 is 0xFFFFFFFB, hence 255.255.255.251.
  const Row rows[] = {
      {-4, "tkd"},          {-3, "cued"},          {-2, "ravozo"},    {-1, "n/a"},
      {0, "DSP 1"},         {55, "DSP 56"},        {56, "zizirer"},   {57, "DSP 58"},
      {63, "DSP 64"},       {64, "Tapx 1"},        {119, "Tapx 56"},  {120, "VTapx"},
      {127, "Tapx 64"},     {128, "0.0.0.128"},    {-5, "255.255.255.251"},
      {0x0A000001, "10.0.0.1"}, {int32_t(0xC0A80105u), "192.168.1.5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    EXPECT_STREQ(GetLogEntrySourceName(row.source).Cstr(), row.name);
  }
}

TEST(OrvLogEntryTest, DebugTextPrintsSourceUnsigned) {
  EXPECT_STREQ(OrvLogEntry(4, "Hello", -1).ToString().Cstr(),
               "OrvLogEntry: name=[Hello] severity=[4] sourceID=[4294967295]");
  EXPECT_STREQ(OrvLogEntry(255, "", 7).ToString().Cstr(), "OrvLogEntry: name=[] severity=[255] sourceID=[7]");
}

// The name and the creation time take part in the comparison too, as the last two checks show.
TEST(OrvLogEntryTest, EqualityComparesSeverityAndSource) {
  const OrvLogEntry base(4, "a", -1);
  EXPECT_TRUE(base == OrvLogEntry(base));
  EXPECT_FALSE(base == OrvLogEntry(3, "a", -1));
  EXPECT_FALSE(base == OrvLogEntry(4, "a", 0));
  EXPECT_FALSE(base == OrvLogEntry(4, "b", -1));
  OrvLogEntry later(base);
  later.SetCreationTime(1);
  EXPECT_FALSE(base == later);
}

TEST(OrvLogEntryTest, RoundTripsRandomEntries) {
  dbtest::RandomFields random(707);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvLogEntry in;
    random.FillCommon(in);
    // Half of the draws take the default, so both the omitted and the written form of each field
    // get exercised.
    in.SetSeverity(random.Bool() ? 4 : uint8_t(random.Int(0, 255)));
    in.SetSource(random.Bool() ? -1 : int32_t(random.Uint()));
    // The target begins with stale values, so a field left out of the archive must be reset for
    // the comparison to hold.
    OrvLogEntry out(0, "stale", 5);
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

// Every text the Source column can show reads back as the code it came from; texts it
// never shows (the old daemon name "mixerd", numbers out of range, addresses that the
// DSP, playback or daemon names stand for) name no source.
TEST(OrvLogEntryTest, SourceNamesReadBackExactly) {
  struct Row {
    const char* text;
    int32_t source;  // kNone: refused
  };
  constexpr int32_t kNone = 0x7FFFFFFF;
  const Row rows[] = {
      {"tkd", -4},           {"cued", -3},           {"ravozo", -2},         {"n/a", -1},
      {"zizirer", 56},       {"DSP 1", 0},           {"DSP 56", 55},         {"DSP 58", 57},
      {"DSP 64", 63},        {"VTapx", 120},         {"Tapx 1", 64},         {"Tapx 56", 119},
      {"Tapx 58", 121},      {"Tapx 64", 127},       {"0.0.0.128", 128},     {"10.0.0.1", 0x0A000001},
      {"255.255.255.251", -5},
      {"mixerd", kNone},     {"zebzizirer", kNone},  {"DSP", kNone},         {"DSP 0", kNone},
      {"DSP 57", kNone},     {"DSP 65", kNone},      {"DSP 05", kNone},      {"DSP -1", kNone},
      {"DSP 5x", kNone},     {"Tapx 57", kNone},     {"Tapx 65", kNone},     {"Tapx", kNone},
      {"TKD", kNone},        {"vtapx", kNone},       {"", kNone},            {"0.0.0.5", kNone},
      {"255.255.255.254", kNone}, {"10.0.0", kNone}, {"10.0.0.256", kNone},  {"DSP 99999999999", kNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // A value that no row expects shows that a refused text leaves the output argument untouched.
    int32_t source = 12345;
    if (row.source == kNone) {
      EXPECT_EQ(ParseLogEntrySourceName(row.text, source), -1);
      EXPECT_EQ(source, 12345);
    } else {
      ASSERT_EQ(ParseLogEntrySourceName(row.text, source), 0);
      EXPECT_EQ(source, row.source);
    }
  }
}

// 7 May 2024 13:45:09 UTC.
constexpr uint64_t kMay7th2024At134509Micros = 1715089509000000ull;

/// TZ set to an hour east of UTC (no summer time) for one test.
class ScopedCentralEuropeanTime {
 public:
  ScopedCentralEuropeanTime() {
    const char* zone = getenv("TZ");
    hadZone_ = zone != nullptr;
    // Copy the text before calling setenv, which may invalidate the pointer getenv returned.
    if (hadZone_) saved_ = zone;
    // POSIX counts offsets westward, so "CET-1" means one hour ahead of UTC.
    setenv("TZ", "CET-1", 1);
    tzset();
  }
  ~ScopedCentralEuropeanTime() {
    if (hadZone_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      // A variable that did not exist is removed again, since setting it to an empty text would be
      // a different state.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadZone_ = false;
  std::string saved_;
};

TEST(OrvLogEntryTest, FileLinesNameTheLevelAndShowTheTimeAsTheCallerSays) {
  // This has to be a named object: a temporary would restore the old zone at the end of the
  // statement.
  const ScopedCentralEuropeanTime zone;
  struct Row {
    const char* name;
    uint8_t severity;
    int32_t source;
    uint64_t time;
    const char* comment;
    const char* severityName;
    const char* unknown;
    bool asStored;
    const char* line;
  };
  // A null severity name selects the log keyword, an empty comment drops its brackets, and time 0
  // prints the caller's text for unknown. With asStored false the UTC time moves to the local
  // zone, here from 13:45:09 to 14:45:09.
  const Row rows[] = {
      {"window names, as stored", 3, -3, kMay7th2024At134509Micros, "comment", "Warn", "Unknown", true,
       "2024/05/07 13:45:09: [cued] [Warn] [text] [comment]"},
      {"log keywords, local time", 3, -3, kMay7th2024At134509Micros, "", nullptr, "Unknown", false,
       "2024/05/07 14:45:09: [cued] [warnings] [text]"},
      {"time unknown, own text", 4, 120, 0, "", "Info", "Unbekannt", true, "Unbekannt: [VTapx] [Info] [text]"},
      {"client address", 1, 0x0A000005, 0, "c", "Critical", "Unknown", true,
       "Unknown: [10.0.0.5] [Critical] [text] [c]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvLogEntry entry(row.severity, "text", row.source);
    entry.SetCreationTime(row.time);
    entry.SetComment(row.comment);
    EXPECT_STREQ(FormatLogEntryLine(entry, row.severityName, row.unknown, row.asStored).Cstr(), row.line);
  }
}

TEST(OrvLogEntryTest, FileNamesShowTheServerAndTheLocalTime) {
  const ScopedCentralEuropeanTime zone;
  // 13:45:09 local time.
  const uint64_t utcMicros = kMay7th2024At134509Micros - 3600000000ull;
  // The colon becomes an underscore while single dots stay. In the next case the second of two
  // adjacent dots is replaced too, along with the slashes.
  EXPECT_STREQ(MakeLogFileName("10.0.0.5:2", utcMicros).Cstr(), "Sonavo_Log_10.0.0.5_2_2024_05_07_13_45_09.txt");
  EXPECT_STREQ(MakeLogFileName("../x/y", utcMicros).Cstr(), "Sonavo_Log_.__x_y_2024_05_07_13_45_09.txt");  // never a path
}

}  // namespace
}  // namespace msgkit
