// OrvLogEntryTest.cpp — show-log entries: archives, defaults, source names, debug text.
#include "db/OrvLogEntry.h"

#include "DBObjectTestSupport.h"
#include "db/OrvChatEntry.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::RestoreFromBytes;

TEST(OrvLogEntryTest, InformationalEntryWithoutSourceArchivesNeitherField) {
  OrvLogEntry entry(4, "started", -1);
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbos', [rec('o_name', 'CSTR', cstr([b'started'])),
    rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(entry), expected);
}

TEST(OrvLogEntryTest, ArchivesSeverityAsByteAndSource) {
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
  OrvLogEntry entry(1, "x", 3);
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
    in.SetSeverity(random.Bool() ? 4 : uint8_t(random.Int(0, 255)));
    in.SetSource(random.Bool() ? -1 : int32_t(random.Uint()));
    OrvLogEntry out(0, "stale", 5);
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

}  // namespace
}  // namespace msgkit
