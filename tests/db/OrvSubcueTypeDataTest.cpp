// OrvSubcueTypeDataTest.cpp — control-point set ids and index selections of subcue types.
#include "db/OrvSubcueTypeData.h"

#include "DBObjectTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::RestoreFromBytes;

// These addresses are the keys of the selection table. The golden archive shows them written by
// name, as 'Input' and 'Aux', not as numbers.
const ControlPointAddress kInputs(component::kInput);
const ControlPointAddress kAuxes(component::kAux);

class OrvSubcueTypeDataTest : public testkit::WithFrameTranslator {};

TEST_F(OrvSubcueTypeDataTest, EmptyDataArchivesEmptySelectionMessage) {
  // The two fields treat emptiness differently: without set ids there is no 'cps_ps' field at all,
  // while 'cps_cs' is written even without selections and then holds one empty message.
  const Bytes expected = PythonBytes("sys.stdout.write(msg('dbor', [rec('cps_cs', 'MSGG', msgg([msg(0, [])]))]).hex())\n");
  EXPECT_EQ(ArchiveBytes(OrvSubcueTypeData()), expected);
}

TEST_F(OrvSubcueTypeDataTest, GoldenArchive) {
  OrvSubcueTypeData data;
  // The ids go in as 4, 2 and are expected back in that order, so the archive keeps insertion
  // order and does not sort.
  ASSERT_EQ(data.GetControlPointSetIDs().AppendItem(4), 0);
  ASSERT_EQ(data.GetControlPointSetIDs().AppendItem(2), 0);
  IndexSelection inputs;
  inputs.indexSetId = 9;
  inputs.usesIndexSet = true;
  ASSERT_EQ(inputs.manualIndices.AppendRange(IndexRange(0, 7)), 0);
  // The untouched default still leaves two fields in the archive: 'sss_id' with -1, and 'sss_man'
  // as a true BOOL because there are no ranges to list. The false usesIndexSet flag leaves no
  // 'sss_iuh'.
  IndexSelection auxes;  // manual, all indices
  ASSERT_EQ(data.GetIndexSelections().PutValue(kInputs, inputs), 0);
  ASSERT_EQ(data.GetIndexSelections().PutValue(kAuxes, auxes), 0);
  // A manual range packs into one 32-bit number with its first index in the low half and its last
  // in the high half, so 0 to 7 becomes 0 | (7 << 16) = 458752. The type of 'sss_man' thus tells
  // the cases apart: LONG for listed ranges, BOOL for all indices.
  const Bytes expected = PythonBytes(R"PY(
inputs = msg(0, [rec('sss_iuh', 'BOOL', b'\x01'), rec('sss_id', 'LONG', struct.pack('<i', 9)),
                 rec('sss_man', 'LONG', struct.pack('<I', 0 | (7 << 16)))])
auxes = msg(0, [rec('sss_id', 'LONG', struct.pack('<i', -1)), rec('sss_man', 'BOOL', b'\x01')])
cs = msg(0, [rec('Input', 'MSGG', msgg([inputs])), rec('Aux', 'MSGG', msgg([auxes]))])
sys.stdout.write(msg('dbor', [rec('cps_ps', 'LONG', struct.pack('<ii', 4, 2)), rec('cps_cs', 'MSGG', msgg([cs]))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(data), expected);
  EXPECT_STREQ(data.ToString().Cstr(), "OrvSubcueTypeData: name=[]");
}

TEST_F(OrvSubcueTypeDataTest, RestoreSkipsEntriesThatAreNotAddressesOrMessages) {
  // Of the three entries only 'Input' can be used: 'NoSuchName' gives no address, and 'Aux' holds
  // a LONG where a message is needed. Neither makes the restore fail.
  const Bytes bytes = PythonBytes(R"PY(
sel = msg(0, [rec('sss_id', 'LONG', struct.pack('<i', 3))])
cs = msg(0, [rec('NoSuchName', 'MSGG', msgg([sel])), rec('Input', 'MSGG', msgg([sel])),
             rec('Aux', 'LONG', struct.pack('<i', 1))])
sys.stdout.write(msg('dbor', [rec('cps_cs', 'MSGG', msgg([cs]))]).hex())
)PY");
  OrvSubcueTypeData data;
  // This id is absent from the archive, so finding the list empty afterwards proves that a restore
  // replaces old content instead of adding to it.
  ASSERT_EQ(data.GetControlPointSetIDs().AppendItem(1), 0);
  ASSERT_EQ(RestoreFromBytes(bytes, data), 0);
  EXPECT_TRUE(data.GetControlPointSetIDs().IsEmpty());
  ASSERT_EQ(data.GetIndexSelections().GetNumItems(), 1u);
  const IndexSelection* selection = data.GetIndexSelections().GetValuePointer(kInputs);
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->indexSetId, 3);
  EXPECT_FALSE(selection->usesIndexSet);
  EXPECT_TRUE(selection->manualIndices.IsEmpty());
}

TEST_F(OrvSubcueTypeDataTest, MissingSelectionFieldsGiveDefaults) {
  const Bytes bytes = PythonBytes(R"PY(
cs = msg(0, [rec('Input', 'MSGG', msgg([msg(0, [])]))])
sys.stdout.write(msg('dbor', [rec('cps_cs', 'MSGG', msgg([cs]))]).hex())
)PY");
  // An empty selection message still creates an entry for its address. Its missing id reads as -1,
  // the same value that a default selection archives.
  OrvSubcueTypeData data;
  ASSERT_EQ(RestoreFromBytes(bytes, data), 0);
  const IndexSelection* selection = data.GetIndexSelections().GetValuePointer(kInputs);
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->indexSetId, -1);
  EXPECT_FALSE(selection->usesIndexSet);
}

TEST_F(OrvSubcueTypeDataTest, EqualityIgnoresUsesIndexSetFlag) {
  OrvSubcueTypeData a, b;
  IndexSelection selection;
  selection.indexSetId = 2;
  ASSERT_EQ(a.GetIndexSelections().PutValue(kInputs, selection), 0);
  // From here a and b differ only in this flag, and they must still compare equal.
  selection.usesIndexSet = true;
  ASSERT_EQ(b.GetIndexSelections().PutValue(kInputs, selection), 0);
  EXPECT_TRUE(a == b);
  // A range does count in the comparison, even one with a single index such as 1 to 1.
  ASSERT_EQ(selection.manualIndices.AppendRange(IndexRange(1, 1)), 0);
  ASSERT_EQ(b.GetIndexSelections().PutValue(kInputs, selection), 0);
  EXPECT_FALSE(a == b);
  // The copy starts out equal to a, so the added set id alone must make the difference.
  OrvSubcueTypeData c(a);
  ASSERT_EQ(c.GetControlPointSetIDs().AppendItem(5), 0);
  EXPECT_FALSE(a == c);
}

TEST_F(OrvSubcueTypeDataTest, RoundTripsRandomData) {
  dbtest::RandomFields random(808);
  const int16_t kinds[] = {component::kInput, component::kOutput, component::kAux, component::kBus,
                           component::kVGroup};
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvSubcueTypeData in;
    random.FillCommon(in);
    const int32_t ids = random.Int(0, 4);
    for (int32_t k = 0; k < ids; ++k) ASSERT_EQ(in.GetControlPointSetIDs().AppendItem(int32_t(random.Uint())), 0);
    for (int16_t kind : kinds) {
      // Skipping kinds at random also covers tables with gaps and tables with no selection at all.
      if (random.Bool()) continue;
      IndexSelection selection;
      selection.indexSetId = random.Int(-1, 50);
      selection.usesIndexSet = random.Bool();
      const int32_t ranges = random.Int(0, 3);
      for (int32_t r = 0; r < ranges; ++r) {
        // Both ends are drawn independently, so the first may be larger than the last.
        ASSERT_EQ(selection.manualIndices.AppendRange(IndexRange(int16_t(random.Int(0, 99)), int16_t(random.Int(0, 99)))), 0);
      }
      ASSERT_EQ(in.GetIndexSelections().PutValue(ControlPointAddress(kind), selection), 0);
    }
    OrvSubcueTypeData out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << i;
    EXPECT_EQ(out.GetIndexSelections().GetNumItems(), in.GetIndexSelections().GetNumItems());
  }
}

}  // namespace
}  // namespace msgkit
