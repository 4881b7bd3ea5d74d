// OrvChatEntryTest.cpp — chat lines: archive order, source address, refusal, debug text.
#include "db/OrvChatEntry.h"

#include "DBObjectTestSupport.h"
#include "db/OrvLogEntry.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::RestoreFromBytes;

TEST(OrvChatEntryTest, ArchivesAddressBeforeCommonFields) {
  OrvChatEntry entry(0xC0A80102u, "alice", "line check");
  entry.SetCreationTime(1234567);
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbo|', [rec('ce_ip', 'LONG', struct.pack('<I', 0xC0A80102)),
    rec('o_name', 'CSTR', cstr([b'alice'])), rec('o_cmt', 'CSTR', cstr([b'line check'])),
    rec('o_cdate', 'LLNG', struct.pack('<qq', 1234567, 0))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(entry), expected);
}

TEST(OrvChatEntryTest, ZeroAddressIsNotArchivedAndPrintsAsZeros) {
  const OrvChatEntry entry(0, "bob", "hi");
  Message archive;
  ASSERT_EQ(entry.SaveToMessage(archive), 0);
  EXPECT_FALSE(archive.HasField("ce_ip"));
  EXPECT_STREQ(entry.ToString().Cstr(), "OrvChatEntry: name=[bob] comment=[hi] sourceip=0.0.0.0");
  EXPECT_STREQ(OrvChatEntry(0x0A000001u, "c", "").ToString().Cstr(), "OrvChatEntry: name=[c] sourceip=10.0.0.1");
}

TEST(OrvChatEntryTest, RestoresAddressAndMissingAddressIsZero) {
  OrvChatEntry entry(5, "old", "");
  ASSERT_EQ(RestoreFromBytes(PythonBytes(R"PY(
sys.stdout.write(msg('dbo|', [rec('o_name', 'CSTR', cstr([b'carol'])),
    rec('ce_ip', 'LONG', struct.pack('<I', 0x7F000001))]).hex())
)PY"),
                             entry),
            0);
  EXPECT_EQ(entry.GetSourceAddress(), 0x7F000001u);
  EXPECT_STREQ(entry.GetName().Cstr(), "carol");
  ASSERT_EQ(RestoreFromBytes(PythonBytes("sys.stdout.write(msg(0, []).hex())\n"), entry), 0);
  EXPECT_EQ(entry.GetSourceAddress(), 0u);
}

TEST(OrvChatEntryTest, AnotherKindIsRefusedAndEntryKeepsItsAddress) {
  OrvChatEntry entry(0x0A0A0A0Au, "dave", "text");
  Message archive;
  ASSERT_EQ(OrvLogEntry(4, "log", -1).SaveToMessage(archive), 0);
  ASSERT_EQ(archive.AppendInt32("ce_ip", 1), 0);
  EXPECT_EQ(entry.SetFromMessage(archive), -1);
  EXPECT_EQ(entry.GetSourceAddress(), 0x0A0A0A0Au);
  EXPECT_STREQ(entry.GetName().Cstr(), "dave");
}

TEST(OrvChatEntryTest, EqualityComparesAddress) {
  const OrvChatEntry base(1, "u", "t");
  EXPECT_TRUE(base == OrvChatEntry(1, "u", "t"));
  EXPECT_FALSE(base == OrvChatEntry(2, "u", "t"));
  EXPECT_FALSE(base == OrvChatEntry(1, "u", "T"));
  EXPECT_FALSE(base == static_cast<const OrvDBObject&>(OrvLogEntry()));
}

TEST(OrvChatEntryTest, RoundTripsRandomEntries) {
  dbtest::RandomFields random(909);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvChatEntry in;
    random.FillCommon(in);
    in.SetSourceAddress(random.Bool() ? 0 : random.Uint());
    OrvChatEntry out(77, "stale", "stale");
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

}  // namespace
}  // namespace msgkit
