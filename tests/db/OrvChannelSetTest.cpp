// OrvChannelSetTest.cpp — index sets: index type, default and allowed indices.
#include "db/OrvChannelSet.h"

#include "DBObjectTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::RestoreFromBytes;

class OrvChannelSetTest : public testkit::WithFrameTranslator {};

TEST_F(OrvChannelSetTest, NewSetArchivesIndexTypeAndEmptyMarkers) {
  // Index type -1 in the address-list form: count 1, header n=1 w=1, -1 + 128.
  const Bytes expected = PythonBytes(R"PY(
cat = msg('csi1', [rec('cpas', 'RAWT', raw([u32(1) + bytes([0x11, 127])]))])
sys.stdout.write(msg('dbom', [rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0)), rec('cs_cat', 'MSGG', msgg([cat])),
    rec('cs_allow', 'BOOL', b'\x01'), rec('cs_ranges', 'BOOL', b'\x01')]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(OrvChannelSet()), expected);
}

TEST_F(OrvChannelSetTest, GoldenArchiveAndDebugText) {
  OrvChannelSet set;
  set.SetName("Drums");
  set.SetIndexType(ControlPointAddress(component::kInput));
  ASSERT_EQ(set.GetDefaultIndices().AppendRange(IndexRange(0, 4)), 0);
  ASSERT_EQ(set.GetDefaultIndices().AppendRange(IndexRange(6, 6)), 0);
  ASSERT_EQ(set.GetAllowedIndices().AppendRange(IndexRange(0, 15)), 0);
  const Bytes expected = PythonBytes(R"PY(
cat = msg('csi1', [rec('cpas', 'RAWT', raw([u32(1) + bytes([0x11, 128 - 114])]))])
sys.stdout.write(msg('dbom', [rec('o_name', 'CSTR', cstr([b'Drums'])), rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0)),
    rec('cs_cat', 'MSGG', msgg([cat])), rec('cs_allow', 'LONG', struct.pack('<I', 15 << 16)),
    rec('cs_ranges', 'LONG', struct.pack('<II', 4 << 16, 6 | (6 << 16)))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(set), expected);
  EXPECT_STREQ(set.ToString().Cstr(),
               "OrvChannelSet: name=[Drums] defaultRanges=[1-5,7] allowedRanges=[1-16] category=[Input]");
  EXPECT_STREQ(OrvChannelSet().ToString().Cstr(), "OrvChannelSet: name=[] defaultRanges=[*] allowedRanges=[*] category=[Unknown]");
}

TEST_F(OrvChannelSetTest, MissingOrEmptyIndexTypeGivesDefault) {
  const struct {
    const char* name;
    const char* script;
  } rows[] = {
      {"NoCategory", "sys.stdout.write(msg('dbom', []).hex())\n"},
      {"EmptyList", "sys.stdout.write(msg('dbom', [rec('cs_cat', 'MSGG', msgg([msg('csi1', [rec('cpas', 'RAWT', "
                    "raw([u32(0)]))])]))]).hex())\n"},
      {"OtherSetKind", "sys.stdout.write(msg('dbom', [rec('cs_cat', 'MSGG', msgg([msg('csi5', [])]))]).hex())\n"},
      {"NotAMessage", "sys.stdout.write(msg('dbom', [rec('cs_cat', 'LONG', struct.pack('<i', 3))]).hex())\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    OrvChannelSet set;
    set.SetIndexType(ControlPointAddress(component::kAux));
    ASSERT_EQ(set.GetDefaultIndices().AppendRange(IndexRange(1, 2)), 0);
    ASSERT_EQ(RestoreFromBytes(PythonBytes(row.script), set), 0);
    EXPECT_EQ(set.GetIndexType(), ControlPointAddress(-1));
    EXPECT_TRUE(set.GetDefaultIndices().IsEmpty());
    EXPECT_TRUE(set.GetAllowedIndices().IsEmpty());
  }
}

TEST_F(OrvChannelSetTest, IndexTypeFlagTakesNoPartInEquality) {
  OrvChannelSet a, b;
  ControlPointAddress flagged(component::kInput);
  flagged.SetFlag(7);
  a.SetIndexType(ControlPointAddress(component::kInput));
  b.SetIndexType(flagged);
  EXPECT_TRUE(a == b);
  ASSERT_EQ(b.GetAllowedIndices().AppendRange(IndexRange(0, 0)), 0);
  EXPECT_FALSE(a == b);
}

TEST_F(OrvChannelSetTest, RoundTripsRandomSets) {
  dbtest::RandomFields random(1101);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvChannelSet in;
    random.FillCommon(in);
    ControlPointAddress type;
    for (uint32_t c = 0; c < 8; ++c) type.SetComponent(c, random.Bool() ? 0 : int16_t(random.Int(-32768, 32767)));
    in.SetIndexType(type);
    for (IndexRangeSet* ranges : {&in.GetDefaultIndices(), &in.GetAllowedIndices()}) {
      const int32_t n = random.Int(0, 3);
      for (int32_t k = 0; k < n; ++k) {
        ASSERT_EQ(ranges->AppendRange(IndexRange(int16_t(random.Int(-10, 500)), int16_t(random.Int(-10, 500)))), 0);
      }
    }
    OrvChannelSet out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

}  // namespace
}  // namespace msgkit
