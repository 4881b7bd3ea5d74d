// SyncMapDataTest.cpp — sync map content and entries: 'dbov' archives, defaults, texts and round trips.
#include "db/SyncMapData.h"

#include "DBObjectTestSupport.h"
#include "db/OrvDBObject.h"
#include "msgkit/message/MessagePeer.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

// Checks sync map content and its entries by comparing flattened archives byte for byte with ones
// described in Python scripts, and by reading such bytes back into objects. Saving goes through
// DataBytes, which also checks the what-code. Reading goes through Restore or RestoreSyncMapEntry,
// which unflatten into a temporary Message before filling the object. Further tests cover
// defaults, reads past the last index, printed text and random round trips.
Bytes DataBytes(const SyncMapData& data) {
  Message archive;
  EXPECT_EQ(data.SaveToMessage(archive), 0);
  EXPECT_EQ(archive.what, kSyncMapDataTypeCode);
  return FlattenedBytes(archive);
}

// The ASSERT macros need a void function, and a failure leaves only this helper: the calling test
// goes on and compares whatever data holds by then.
void Restore(const Bytes& bytes, SyncMapData& data) {
  Message archive;
  ASSERT_EQ(archive.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  ASSERT_EQ(data.SetFromMessage(archive), 0);
}

void RestoreSyncMapEntry(const Bytes& bytes, SyncMapEntry& entry) {
  Message archive;
  ASSERT_EQ(archive.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  ASSERT_EQ(entry.SetFromMessage(archive), 0);
}

TEST(SyncMapDataTest, DefaultSavesGroupOffsetAndEnabledOnly) {
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbov', [rec('smd_group', 'SHRT', struct.pack('<h', 0)),
    rec('smd_offset', 'LONG', struct.pack('<i', 0)), rec('smd_enabled', 'BOOL', b'\x01')]).hex())
)PY");
  SyncMapData data;
  EXPECT_EQ(DataBytes(data), expected);
}

TEST(SyncMapDataTest, ArchiveMatchesPeerFieldByField) {
  // The disabled entry e1 carries sme_act, while the enabled e2 has no such record. The other
  // fields are written even at their defaults, as e2 shows. Since the comparison is on bytes, the
  // order of the records counts too.
  const Bytes expected = PythonBytes(R"PY(
e1 = msg(0, [rec('sme_act', 'BOOL', b'\x00'),
    rec('sme_var', 'FLOT', struct.pack('<8f', 2.0, 0.5, -1.0, 3.0, 90.0, 0.25, -0.5, 0.75)),
    rec('sme_map', 'LONG', struct.pack('<ii', 12, -1)), rec('sme_dur', 'LONG', struct.pack('<i', 300)),
    rec('sme_rep', 'LONG', struct.pack('<i', 0)), rec('sme_time', 'LONG', struct.pack('<i', 45)),
    rec('sme_traj', 'LONG', struct.pack('<i', -7)), rec('sme_bus', 'SHRT', struct.pack('<h', 3))])
e2 = msg(0, [rec('sme_var', 'FLOT', struct.pack('<8f', 1, 1, 0, 0, 0, 0, 0, 1)),
    rec('sme_map', 'LONG', struct.pack('<ii', 0, -1)), rec('sme_dur', 'LONG', struct.pack('<i', -1)),
    rec('sme_rep', 'LONG', struct.pack('<i', 1)), rec('sme_time', 'LONG', struct.pack('<i', 0)),
    rec('sme_traj', 'LONG', struct.pack('<i', 0)), rec('sme_bus', 'SHRT', struct.pack('<h', 0))])
sys.stdout.write(msg('dbov', [rec('smd_group', 'SHRT', struct.pack('<h', -2)),
    rec('smd_offset', 'LONG', struct.pack('<i', 108000)), rec('smd_enabled', 'BOOL', b'\x00'),
    rec('smd_e', 'MSGG', msgg([e1, e2]))]).hex())
)PY");
  SyncMapData data;
  data.SetGroup(-2);
  data.SetOffset(108000);
  data.SetEnabled(false);
  SyncMapEntry entry;
  entry.SetEnabled(false);
  const float shaping[] = {2.0f, 0.5f, -1.0f, 3.0f, 90.0f, 0.25f, -0.5f, 0.75f};
  // Index i is also the position in sme_var: 90.0 at index 4 is the fifth float of the record.
  for (uint32_t i = 0; i < kSyncMapShapingValueCount; ++i) entry.SetShapingValue(i, shaping[i]);
  // Only map 0 is set, so map 1 keeps its default and the record holds 12 and -1.
  entry.SetMap(0, 12);
  entry.SetDuration(300);
  entry.SetRepetitions(0);
  entry.SetTime(45);
  entry.SetTrajectory(-7);
  entry.SetBus(3);
  ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
  ASSERT_EQ(data.GetEntries().AppendItem(SyncMapEntry()), 0);
  EXPECT_EQ(DataBytes(data), expected);

  // Reading starts from the Python bytes and not from saved ones, so a mistake shared by saving
  // and restoring cannot cancel itself out.
  SyncMapData read;
  Restore(expected, read);
  EXPECT_TRUE(read == data);
}

TEST(SyncMapDataTest, MissingFieldsRestoreDefaults) {
  SyncMapData data;
  // These values and the entry differ from the defaults, so the checks below prove that restoring
  // resets what the archive lacks instead of leaving it alone.
  data.SetGroup(5);
  data.SetEnabled(false);
  ASSERT_EQ(data.GetEntries().AppendItem(SyncMapEntry()), 0);
  // Fields are found by name, so their order and the what-code do not matter.
  Restore(PythonBytes("sys.stdout.write(msg('xxxx', [rec('smd_offset', 'LONG', struct.pack('<i', 9))]).hex())"), data);
  EXPECT_EQ(data.GetGroup(), 0);
  EXPECT_EQ(data.GetOffset(), 9);
  EXPECT_TRUE(data.IsEnabled());
  EXPECT_TRUE(data.GetEntries().IsEmpty());
}

TEST(SyncMapDataTest, EntryRestoresDefaultsForMissingFieldsAndValues) {
  SyncMapEntry entry;
  // Enabled flag, map 1 and level are moved off true, -1 and 1.0, so the empty archive has to
  // bring them back.
  entry.SetEnabled(false);
  entry.SetMap(1, 4);
  entry.SetShapingValue(kSyncMapLevel, 0.0f);
  RestoreSyncMapEntry(PythonBytes("sys.stdout.write(msg(0, []).hex())"), entry);
  EXPECT_TRUE(entry.IsEnabled());
  EXPECT_EQ(entry.GetMap(0), 0);
  EXPECT_EQ(entry.GetMap(1), -1);
  EXPECT_EQ(entry.GetDuration(), -1);
  EXPECT_EQ(entry.GetRepetitions(), 1);
  EXPECT_EQ(entry.GetShapingValue(kSyncMapXScale), 1.0f);
  EXPECT_EQ(entry.GetShapingValue(kSyncMapYScale), 1.0f);
  EXPECT_EQ(entry.GetShapingValue(kSyncMapLevel), 1.0f);
  EXPECT_EQ(entry.GetShapingValue(kSyncMapRotation), 0.0f);
  EXPECT_EQ(entry.GetTime(), 0);
  EXPECT_EQ(entry.GetTrajectory(), 0);
  EXPECT_EQ(entry.GetBus(), 0);

  // Short arrays fill what they hold.
  RestoreSyncMapEntry(PythonBytes("sys.stdout.write(msg(0, [rec('sme_var', 'FLOT', struct.pack('<3f', 5, 6, 7)), "
                                  "rec('sme_map', 'LONG', struct.pack('<i', 8))]).hex())"),
                      entry);
  // The floats 5, 6 and 7 land in the first three slots, and the five slots after them get their
  // defaults, which are 0 for the Y offset but 1 for the level. The single sme_map value likewise
  // leaves map 1 at -1.
  EXPECT_EQ(entry.GetShapingValue(kSyncMapYScale), 6.0f);
  EXPECT_EQ(entry.GetShapingValue(kSyncMapXOffset), 7.0f);
  EXPECT_EQ(entry.GetShapingValue(kSyncMapYOffset), 0.0f);
  EXPECT_EQ(entry.GetShapingValue(kSyncMapLevel), 1.0f);
  EXPECT_EQ(entry.GetMap(0), 8);
  EXPECT_EQ(entry.GetMap(1), -1);
}

TEST(SyncMapDataTest, EntryTextShowsEveryField) {
  SyncMapEntry entry;
  // Time counts frames at 30 per second: 30 * 61 + 2 = 1832 frames are 1 minute, 1 second and 2
  // frames, printed as 00:01:01:02.
  entry.SetTime(30 * 61 + 2);
  entry.SetMap(1, 9);
  entry.SetBus(-1);
  EXPECT_STREQ(entry.ToString(2).Cstr(),
               "  enabled=1 time=00:01:01:02 trj=0 map=0/9 bus=-1 dur=-1 rep=1 xScale=1.000000 yScale=1.000000 "
               "xOff=0.000000 yOff=0.000000 rot=0.000000 div=0.000000 pan=0.000000 lev=1.000000");
  // A negative time prints as no text at all, so trj= follows time= after one blank.
  entry.SetTime(-5);
  EXPECT_NE(entry.ToString(0).FindText("time= trj="), -1);

  SyncMapData data;
  ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
  ASSERT_EQ(data.GetEntries().AppendItem(SyncMapEntry()), 0);
  // The indent is applied to each entry, and the last line ends in a newline as well.
  EXPECT_EQ(data.EntriesToString(1), String(" ") + entry.ToString(0) + "\n " + SyncMapEntry().ToString(0) + "\n");
  // Indexes past the end give a fallback value: -1 for a third map, 0 for a ninth shaping value.
  EXPECT_EQ(entry.GetMap(2), -1);
  EXPECT_EQ(entry.GetShapingValue(8), 0.0f);
}

TEST(SyncMapDataTest, PrintsSummaryAndEntries) {
  SyncMapData data;
  data.SetOffset(30 * 120);
  // The 16-bit -1 keeps its sign when widened to 32 bits, hence 4294967295 and not 65535.
  data.SetGroup(-1);  // printed as the unsigned number it is stored as
  ASSERT_EQ(data.GetEntries().AppendItem(SyncMapEntry()), 0);
  ::testing::internal::CaptureStdout();
  data.Print();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  const std::string expected = ": offset=00:02:00:00 groupID=4294967295 enabled=1 1 entries\n Entry 0: [" +
                               std::string(SyncMapEntry().ToString(0).Cstr()) + "]\n";
  // Only the class name and the text from the first colon and blank onwards are compared, so what
  // stands between them may differ from run to run.
  EXPECT_EQ(printed.rfind("SyncMapData ", 0), 0u);
  ASSERT_NE(printed.find(": "), std::string::npos);
  EXPECT_EQ(printed.substr(printed.find(": ")), expected);
}

TEST(SyncMapDataTest, RandomSyncMapsSurviveMessageBytes) {
  dbtest::RandomFields random(0x64626f76);
  for (int32_t round = 0; round < dbtest::kRoundTripCount; ++round) {
    SCOPED_TRACE(round);
    SyncMapData data;
    data.SetGroup(int16_t(random.Int(-32768, 32767)));
    data.SetOffset(int32_t(random.Uint()));
    data.SetEnabled(random.Bool());
    for (int32_t i = random.Int(0, 5); i > 0; --i) {
      SyncMapEntry entry;
      entry.SetEnabled(random.Bool());
      entry.SetTime(int32_t(random.Uint()));
      entry.SetTrajectory(int32_t(random.Uint()));
      entry.SetMap(0, int32_t(random.Uint()));
      // A random 32-bit number would hardly ever hit -1, the default of map 1, so it is picked
      // explicitly.
      entry.SetMap(1, random.Bool() ? -1 : int32_t(random.Uint()));
      entry.SetBus(int16_t(random.Int(-32768, 32767)));
      entry.SetDuration(int32_t(random.Uint()));
      entry.SetRepetitions(int32_t(random.Uint()));
      for (uint32_t v = 0; v < kSyncMapShapingValueCount; ++v) entry.SetShapingValue(v, random.Float());
      ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
    }
    SyncMapData read;
    // The archive must overwrite this group; a restore that ignored smd_group would leave 77 and
    // fail the comparison.
    read.SetGroup(77);
    Restore(DataBytes(data), read);
    EXPECT_TRUE(read == data);
  }
}

}  // namespace
}  // namespace msgkit
