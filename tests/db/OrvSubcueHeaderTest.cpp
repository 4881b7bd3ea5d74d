// OrvSubcueHeaderTest.cpp — subcue headers and entries, subcue type headers and support file headers.
#include "db/OrvSubcueHeader.h"

#include "DBObjectTestSupport.h"
#include "db/OrvCue.h"
#include "db/OrvSubcueEntry.h"
#include "db/OrvSubcueTypeHeader.h"
#include "db/OrvSupportFileHeader.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::RestoreFromBytes;

TEST(OrvSubcueHeaderTest, NewHeaderArchivesOnlyDates) {
  // A new header has type 0 and an empty type text, and neither is written. The date pair is
  // written even when both values are 0.
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dboe', [rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(OrvSubcueHeader()), expected);
}

TEST(OrvSubcueHeaderTest, ArchivesTypeAndTypeText) {
  OrvSubcueHeader header;
  // This constant is stored as 3, the number packed in the expected bytes below.
  header.SetSubcueType(kSubcueTypePlaybackDeck);
  header.SetTypeText("Reverb");
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dboe', [rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0)),
    rec('sc_type', 'LONG', struct.pack('<i', 3)), rec('sc_tstr', 'CSTR', cstr([b'Reverb']))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(header), expected);
  EXPECT_STREQ(header.ToString().Cstr(), "OrvSubcueHeader: name=[] type=[3] typeString=[Reverb]");
  header.SetSubcueType(-1);
  // The type is signed, but the text prints it as an unsigned number, so -1 appears as 4294967295.
  EXPECT_STREQ(header.ToString().Cstr(), "OrvSubcueHeader: name=[] type=[4294967295] typeString=[Reverb]");
}

TEST(OrvSubcueHeaderTest, AutoSelectTypesAreMixerSettingsAndPlaybackDeck) {
  // The two accepted types are 0 and 3, which are not neighbours, so a simple range check would
  // not do. The negative value makes sure that an invalid type is not accepted.
  EXPECT_TRUE(IsAutoSelectSubcueType(0));
  EXPECT_FALSE(IsAutoSelectSubcueType(1));
  EXPECT_FALSE(IsAutoSelectSubcueType(2));
  EXPECT_TRUE(IsAutoSelectSubcueType(3));
  EXPECT_FALSE(IsAutoSelectSubcueType(-1));
}

TEST(OrvSubcueHeaderTest, RoundTripsRandomHeaders) {
  dbtest::RandomFields random(404);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvSubcueHeader in;
    random.FillCommon(in);
    // Half of the headers get type 0, which is left out of the archive. The range for the others
    // includes negative types, which must survive as well.
    in.SetSubcueType(random.Bool() ? 0 : random.Int(-5, 5));
    in.SetTypeText(random.Text());
    OrvSubcueHeader out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

TEST(OrvSubcueEntryTest, WritesOnlyRealIdAndPositiveWait) {
  struct Row {
    const char* name;
    int32_t id;
    float wait;
    bool hasId;
    bool hasWait;
  };
  // An ID is written from 0 upward, but a wait time only when it is greater than 0. That is why ID
  // 0 appears in the archive and a wait of 0 does not.
  const Row rows[] = {
      {"Defaults", -1, 0.0f, false, false},
      {"NegativeWait", -1, -1.0f, false, false},
      {"IdZero", 0, 0.0f, true, false},
      {"Both", 12, 2.5f, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvSubcueEntry entry;
    entry.SetSubcueID(row.id);
    entry.SetWaitTimeSeconds(row.wait);
    Message archive;
    ASSERT_EQ(entry.SaveToMessage(archive), 0);
    // Passing the type code makes this check the type of the field as well as its presence.
    EXPECT_EQ(archive.HasField("se_scid", kInt32TypeCode), row.hasId);
    EXPECT_EQ(archive.HasField("se_wt", kFloatTypeCode), row.hasWait);
    OrvSubcueEntry restored;
    ASSERT_EQ(restored.SetFromMessage(archive), 0);
    EXPECT_EQ(restored.GetSubcueID(), row.id);
    // A negative wait is not stored, so it is restored as 0: the row with -1.0 comes back with
    // 0.0.
    EXPECT_EQ(restored.GetWaitTimeSeconds(), row.wait > 0 ? row.wait : 0.0f);
  }
}

TEST(OrvSubcueEntryTest, GoldenArchiveAndDebugText) {
  OrvSubcueEntry entry;
  entry.SetSubcueID(7);
  entry.SetWaitTimeSeconds(1.5f);
  // An entry writes no date record here, unlike the headers in this group, whose archives begin
  // with one.
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbof', [rec('se_scid', 'LONG', struct.pack('<i', 7)), rec('se_wt', 'FLOT', struct.pack('<f', 1.5))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(entry), expected);
  EXPECT_STREQ(entry.ToString().Cstr(), "OrvSubcueEntry: name=[] subcueID=[7] waitTime=[1.500000]");
}

TEST(OrvSubcueEntryTest, RoundTripsRandomEntries) {
  dbtest::RandomFields random(505);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvSubcueEntry in;
    random.FillCommon(in);
    in.SetSubcueID(random.Bool() ? -1 : random.Int(0, INT32_MAX));
    // Waits run from 0.1 to 999.0 seconds in tenths. Negative values are left out because they
    // would come back as 0 and break the comparison.
    in.SetWaitTimeSeconds(random.Bool() ? 0.0f : float(random.Int(1, 9990)) / 10.0f);
    OrvSubcueEntry out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

TEST(OrvSubcueTypeHeaderTest, GoldenArchiveAndDebugText) {
  OrvSubcueTypeHeader header;
  header.SetCategory("Bands");
  header.SetDisplayOrder(-2.0f);
  // The display order is stored as a float and may be negative. The debug text prints it under the
  // label "weight".
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dboq', [rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0)),
    rec('sth_cat', 'CSTR', cstr([b'Bands'])), rec('sth_dow', 'FLOT', struct.pack('<f', -2))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(header), expected);
  EXPECT_STREQ(header.ToString().Cstr(), "OrvSubcueTypeHeader: name=[] category=[Bands] weight=[-2.000000]");
  header.SetCategory("%2");  // a category is never read as a placeholder
  EXPECT_STREQ(header.ToString().Cstr(), "OrvSubcueTypeHeader: name=[] category=[%2] weight=[-2.000000]");
}

TEST(OrvSubcueTypeHeaderTest, RoundTripsRandomHeaders) {
  dbtest::RandomFields random(606);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvSubcueTypeHeader in;
    random.FillCommon(in);
    in.SetCategory(random.Text());
    in.SetDisplayOrder(random.Float());
    OrvSubcueTypeHeader out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

TEST(OrvSupportFileHeaderTest, SizeHintZeroIsNotArchived) {
  OrvSupportFileHeader header;
  Message archive;
  // A hint of 0 looks the same as no hint in the archive, and a restore has to give 0 in both
  // cases.
  ASSERT_EQ(header.SaveToMessage(archive), 0);
  EXPECT_FALSE(archive.HasField("sf_h"));
  EXPECT_STREQ(header.ToString().Cstr(), "OrvSupportFileHeader: name=[] expandedSizeHint=[0]");
  // The largest 32-bit value shows that the hint is unsigned. The record type is still LONG, so
  // the bytes are the same as for -1, but the text must print 4294967295.
  header.SetExpandedSizeHint(0xFFFFFFFFu);
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dboy', [rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0)), rec('sf_h', 'LONG', struct.pack('<I', 0xFFFFFFFF))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(header), expected);
  EXPECT_STREQ(header.ToString().Cstr(), "OrvSupportFileHeader: name=[] expandedSizeHint=[4294967295]");
}

TEST(OrvSupportFileHeaderTest, AnotherKindsArchiveKeepsCommonFieldsButReadsHint) {
  OrvSupportFileHeader header;
  header.SetName("notes.txt");
  header.SetExpandedSizeHint(10);
  // The archive has the code of a cue. The common part refuses it, so the header keeps its name,
  // but the hint is read by its field name and changes from 10 to 77. The call returns 0, so
  // success does not prove that the kind matched.
  const Bytes cueArchive = PythonBytes(R"PY(
sys.stdout.write(msg('dbod', [rec('o_name', 'CSTR', cstr([b'Cue'])), rec('sf_h', 'LONG', struct.pack('<i', 77))]).hex())
)PY");
  EXPECT_EQ(RestoreFromBytes(cueArchive, header), 0);
  EXPECT_STREQ(header.GetName().Cstr(), "notes.txt");
  EXPECT_EQ(header.GetExpandedSizeHint(), 77u);
}

TEST(OrvSupportFileHeaderTest, RoundTripsRandomHeaders) {
  dbtest::RandomFields random(707);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvSupportFileHeader in;
    random.FillCommon(in);
    // The hint is drawn as 0 in about half of the rounds, so the case where the field is missing
    // is covered as often as the one where it is written.
    in.SetExpandedSizeHint(random.Bool() ? 0 : random.Uint());
    OrvSupportFileHeader out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

TEST(OrvSubcueHeaderTest, KindsAreNotEqualAcrossClasses) {
  // Mixed kinds compare through the base (two overrides would otherwise tie).
  using Base = const OrvDBObject&;
  // All objects here are freshly built and have no values set, so a difference in kind has to be
  // enough to make them unequal.
  EXPECT_FALSE(OrvSubcueHeader() == Base(OrvSubcueTypeHeader()));
  EXPECT_FALSE(OrvSupportFileHeader() == Base(OrvSubcueHeader()));
  EXPECT_FALSE(OrvSubcueEntry() == Base(OrvCue()));
}

}  // namespace
}  // namespace msgkit
