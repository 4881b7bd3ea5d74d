// OrvCueTest.cpp — cues, cue entries and cue lists: archives, defaults, equality, debug texts.
#include "db/OrvCue.h"

#include "DBObjectTestSupport.h"
#include "db/OrvCueEntry.h"
#include "db/OrvCueList.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::RestoreFromBytes;

TEST(OrvCueTest, NewCueArchivesOverlapFlagOnly) {
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbod', [rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0)),
    rec('c_flags', 'LONG', struct.pack('<i', 1))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(OrvCue()), expected);
}

TEST(OrvCueTest, ArchivesFlagsAndChannelAssignments) {
  OrvCue cue;
  cue.SetName("Act 1");
  cue.SetFlags(0x80000003u);
  cue.SetChannelAssignments("1-4:A");
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbod', [rec('o_name', 'CSTR', cstr([b'Act 1'])), rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0)),
    rec('c_flags', 'LONG', struct.pack('<I', 0x80000003)), rec('c_rlch', 'CSTR', cstr([b'1-4:A']))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(cue), expected);
}

TEST(OrvCueTest, MissingFlagsRestoreAsZeroNotOverlap) {
  OrvCue cue;
  ASSERT_EQ(RestoreFromBytes(PythonBytes("sys.stdout.write(msg('dbod', []).hex())\n"), cue), 0);
  EXPECT_EQ(cue.GetFlags(), 0u);
  EXPECT_FALSE(cue.IsOverlap());

  OrvCue zero;
  zero.SetFlags(0);
  Message archive;
  ASSERT_EQ(zero.SaveToMessage(archive), 0);
  EXPECT_FALSE(archive.HasField("c_flags"));
}

TEST(OrvCueTest, ChannelAssignmentsTakeNoPartInEquality) {
  OrvCue a, b;
  a.SetChannelAssignments("1-2");
  EXPECT_TRUE(a == b);
  b.SetFlags(0);
  EXPECT_FALSE(a == b);
  OrvCueList list;
  EXPECT_FALSE(OrvCue() == static_cast<const OrvDBObject&>(list));
}

TEST(OrvCueTest, CopyKeepsChannelAssignments) {
  OrvCue cue;
  cue.SetChannelAssignments("5-8");
  OrvCue copy(cue);
  copy.SetName("Copy");
  Message archive;
  ASSERT_EQ(copy.SaveToMessage(archive), 0);
  String text;
  ASSERT_EQ(archive.ReadString("c_rlch", text), 0);
  EXPECT_STREQ(text.Cstr(), "5-8");
}

TEST(OrvCueTest, DebugText) {
  OrvCue cue;
  cue.SetName("Q");
  cue.SetFlags(0xFFFFFFFFu);
  cue.SetChannelAssignments("1-2");
  EXPECT_STREQ(cue.ToString().Cstr(), "OrvCue: name=[Q] flags=[4294967295] rltdChans=[1-2]");
}

TEST(OrvCueTest, RoundTripsRandomCues) {
  dbtest::RandomFields random(202);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvCue in;
    random.FillCommon(in);
    in.SetFlags(random.Bool() ? 0 : random.Uint());
    in.SetChannelAssignments(random.Text());
    OrvCue out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
    EXPECT_EQ(out.GetChannelAssignments(), in.GetChannelAssignments());
  }
}

TEST(OrvCueEntryTest, NewEntryArchivesAllFiveFields) {
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dboc', [rec('ce_cueid', 'LONG', struct.pack('<i', -1)),
    rec('ce_timestamp', 'LONG', struct.pack('<i', 0)), rec('ce_afid', 'LONG', struct.pack('<i', -1)),
    rec('ce_delay', 'LONG', struct.pack('<i', 1000)), rec('ce_trig', 'LONG', struct.pack('<i', 0))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(OrvCueEntry()), expected);
}

TEST(OrvCueEntryTest, MissingDelayRestoresAsZero) {
  OrvCueEntry entry;
  entry.SetCueID(4);
  ASSERT_EQ(RestoreFromBytes(PythonBytes("sys.stdout.write(msg('dboc', [rec('ce_afid', 'LONG', "
                                         "struct.pack('<i', -2))]).hex())\n"),
                             entry),
            0);
  EXPECT_EQ(entry.GetAutoFollowDelayMillis(), 0u);
  EXPECT_EQ(entry.GetCueID(), -1);
  EXPECT_EQ(entry.GetTimeStampFrames(), 0u);
  EXPECT_EQ(entry.GetAutoFollowID(), kAutoFollowNextEntry);
  EXPECT_EQ(entry.GetTriggerMode(), 0);
}

TEST(OrvCueEntryTest, DebugTextPrintsUnsignedFieldsUnsigned) {
  OrvCueEntry entry;
  entry.SetName("E");
  entry.SetCueID(3);
  entry.SetTimeStampFrames(0xFFFFFFFFu);
  entry.SetAutoFollowID(kAutoFollowNextEntry);
  entry.SetTriggerMode(3);
  EXPECT_STREQ(entry.ToString().Cstr(),
               "OrvCueEntry: name=[E] cueID=[3] timeStampFrames=[4294967295] autoFollowID=[-2] "
               "autoFollowDelay=[1000] triggerMode=[3]");
}

TEST(OrvCueEntryTest, TriggerModeTexts) {
  EXPECT_STREQ(GetCueTriggerModeText(0), "Manual");
  EXPECT_STREQ(GetCueTriggerModeText(1), "Auto Follow");
  EXPECT_STREQ(GetCueTriggerModeText(2), "TC-Fwd ONLY");
  EXPECT_STREQ(GetCueTriggerModeText(3), "Time Code");
  EXPECT_EQ(GetCueTriggerModeText(4), nullptr);
}

TEST(OrvCueEntryTest, EqualityComparesEveryField) {
  OrvCueEntry base;
  void (*changes[])(OrvCueEntry&) = {
      [](OrvCueEntry& e) { e.SetCueID(1); },        [](OrvCueEntry& e) { e.SetTimeStampFrames(1); },
      [](OrvCueEntry& e) { e.SetAutoFollowID(-2); }, [](OrvCueEntry& e) { e.SetAutoFollowDelayMillis(0); },
      [](OrvCueEntry& e) { e.SetTriggerMode(1); },  [](OrvCueEntry& e) { e.SetName("n"); },
  };
  for (auto change : changes) {
    OrvCueEntry other;
    change(other);
    EXPECT_FALSE(base == other) << other.ToString().Cstr();
  }
  OrvCueEntry dated;
  dated.SetCreationTime(9);
  EXPECT_TRUE(base == dated);
}

TEST(OrvCueEntryTest, RoundTripsRandomEntries) {
  dbtest::RandomFields random(303);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvCueEntry in;
    random.FillCommon(in);
    in.SetCueID(int32_t(random.Uint()));
    in.SetTimeStampFrames(random.Uint());
    in.SetAutoFollowID(random.Int(-2, 100));
    in.SetAutoFollowDelayMillis(random.Uint());
    in.SetTriggerMode(random.Int(0, 3));
    OrvCueEntry out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

TEST(OrvCueListTest, ArchivesCommonFieldsAndDatesOnly) {
  OrvCueList list;
  list.SetName("Main");
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbob', [rec('o_name', 'CSTR', cstr([b'Main'])), rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(list), expected);
  EXPECT_STREQ(list.ToString().Cstr(), "OrvCueList: name=[Main]");
}

}  // namespace
}  // namespace msgkit
