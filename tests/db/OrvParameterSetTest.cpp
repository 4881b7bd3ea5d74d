// OrvParameterSetTest.cpp — control-point sets: address patterns, texts and wildcard checks.
#include "db/OrvParameterSet.h"

#include "DBObjectTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/DoubleMapping.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::RestoreFromBytes;

IndexedBlockAddressSet ContentPattern(const char* text) {
  IndexedBlockAddressSet set;
  // The helper returns a value, so it must use EXPECT_EQ: the ASSERT macros of gtest return
  // without a value and compile only in void functions.
  EXPECT_EQ(set.SetFromString(text, true), 0);
  return set;
}

// Answers single mappings for the dimensions it was given, nothing else.
class EightIndexLookup : public IWildcardLookup {
 public:
  explicit EightIndexLookup(std::initializer_list<ControlPointAddress> dimensions) {
    // Each given dimension is mapped to the eight indexes 0 to 7. EXPECT_EQ is used because ASSERT
    // macros do not work in constructors.
    for (const ControlPointAddress& d : dimensions) EXPECT_EQ(mappings_.PutValue(d, IndexRangeSet(IndexRange(0, 7))), 0);
  }
  Ref<IndexRangeSet> GetSingleMapping(const ControlPointAddress& address) const override {
    // The pointer refers to the entry inside the table, not to a copy, so a result must not
    // outlive this object. The const_cast only satisfies the type of Ref, and callers must not
    // change the set through it.
    const IndexRangeSet* set = mappings_.GetValuePointer(address);
    return Ref<IndexRangeSet>(const_cast<IndexRangeSet*>(set), false);
  }
  // The answer is an empty reference for every address, so a pattern can be resolved here through
  // single mappings alone.
  Ref<DoubleMapping> GetDoubleMappings(const ControlPointAddress&) const override { return Ref<DoubleMapping>(); }

 private:
  Hashtable<ControlPointAddress, IndexRangeSet> mappings_;
};

class OrvParameterSetTest : public testkit::WithFrameTranslator {};

TEST_F(OrvParameterSetTest, EmptySetArchivesNoSets) {
  // Without any patterns the ps_sets field is left out completely, while the date pair is still
  // written.
  const Bytes expected = PythonBytes("sys.stdout.write(msg('dbol', [rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0))]).hex())\n");
  EXPECT_EQ(ArchiveBytes(OrvParameterSet()), expected);
  EXPECT_STREQ(OrvParameterSet().ToString().Cstr(), "OrvParameterSet: name=[] contents=[]");
}

TEST_F(OrvParameterSetTest, GoldenArchiveAndContentsText) {
  OrvParameterSet set;
  ASSERT_EQ(set.GetContents().AppendItem(ContentPattern("Input 1-8 Level")), 0);
  ASSERT_EQ(set.GetContents().AppendItem(ContentPattern("Aux * Mute")), 0);
  // A block starts with its number of components. Each component then gives its length in bytes
  // and its ranges as pairs of 16-bit numbers. Indexes are stored from zero, so "1-8" becomes (0,
  // 7), and "*" becomes a component with no ranges and length 0. The first block takes 4 + 3 * 8 =
  // 28 bytes, the second 4 + 8 + 4 + 8 = 24.
  const Bytes expected = PythonBytes(R"PY(
def block(components):
    out = u32(len(components))
    for ranges in components:
        out += u32(4 * len(ranges)) + b''.join(struct.pack('<hh', a, b) for a, b in ranges)
    return out
a = msg('csi5', [rec('cpas', 'RAWT', raw([block([[(-114, -114)], [(0, 7)], [(-94, -94)]])]))])
b = msg('csi5', [rec('cpas', 'RAWT', raw([block([[(-112, -112)], [], [(-91, -91)]])]))])
sys.stdout.write(msg('dbol', [rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0)), rec('ps_sets', 'MSGG', msgg([a, b]))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(set), expected);
  EXPECT_STREQ(set.GetContentsText().Cstr(), "(Input 1-8 Level) (Aux * Mute)");
  EXPECT_STREQ(set.ToString().Cstr(), "OrvParameterSet: name=[] contents=[(Input 1-8 Level) (Aux * Mute)]");
}

TEST_F(OrvParameterSetTest, RestoreSkipsValuesThatAreNotIndexedBlockArchives) {
  // The bad value announces nine components but holds none, and the other one has a different
  // message code. Both are skipped without failing the restore, and the two good values remain,
  // duplicates included.
  const Bytes bytes = PythonBytes(R"PY(
good = msg('csi5', [rec('cpas', 'RAWT', raw([u32(1) + u32(4) + struct.pack('<hh', -114, -114)]))])
bad = msg('csi5', [rec('cpas', 'RAWT', raw([u32(9)]))])
other = msg('csi1', [])
sys.stdout.write(msg('dbol', [rec('ps_sets', 'MSGG', msgg([other, good, bad, good]))]).hex())
)PY");
  OrvParameterSet set;
  // This pattern is there before the restore and must be gone afterwards, since restoring replaces
  // the contents instead of adding to them.
  ASSERT_EQ(set.GetContents().AppendItem(ContentPattern("Output 1")), 0);
  ASSERT_EQ(RestoreFromBytes(bytes, set), 0);
  ASSERT_EQ(set.GetContents().GetNumItems(), 2u);
  EXPECT_STREQ(set.GetContentsText().Cstr(), "(Input) (Input)");
}

TEST_F(OrvParameterSetTest, EqualityNeedsSameSetsInOrder) {
  OrvParameterSet a, b;
  ASSERT_EQ(a.GetContents().AppendItem(ContentPattern("Input 1 Level")), 0);
  ASSERT_EQ(a.GetContents().AppendItem(ContentPattern("Input 2 Level")), 0);
  // The same two patterns in reverse order, so only the order can make the sets differ.
  ASSERT_EQ(b.GetContents().AppendItem(ContentPattern("Input 2 Level")), 0);
  ASSERT_EQ(b.GetContents().AppendItem(ContentPattern("Input 1 Level")), 0);
  EXPECT_FALSE(a == b);
  OrvParameterSet c(a);
  EXPECT_TRUE(a == c);
}

TEST_F(OrvParameterSetTest, CanResolveWildcardsWhenEveryDimensionIsMapped) {
  const EightIndexLookup none({});
  const EightIndexLookup inputs({ControlPointAddress(component::kInput)});
  OrvParameterSet set;
  ASSERT_EQ(set.GetContents().AppendItem(ContentPattern("Input 1-8 Level")), 0);
  EXPECT_TRUE(set.CanResolveWildcards(none));  // no wildcard at all
  // The set now holds two patterns. The first gives its indexes explicitly and needs no lookup;
  // the second has a wildcard and can be resolved only if the lookup knows the Input dimension.
  ASSERT_EQ(set.GetContents().AppendItem(ContentPattern("Input Pan *")), 0);
  EXPECT_FALSE(set.CanResolveWildcards(none));
  EXPECT_TRUE(set.CanResolveWildcards(inputs));
  IndexedBlockAddressSet unknown;  // a pattern the dimension table does not know
  // The pattern is built by hand as one fixed code followed by a component without ranges, which
  // is how a wildcard is stored. A single pattern that cannot be resolved makes the answer false
  // for the whole set.
  ASSERT_EQ(unknown.GetComponents().AppendItem(IndexRangeSet(int16_t(-2))), 0);
  ASSERT_EQ(unknown.GetComponents().AppendItem(IndexRangeSet()), 0);
  ASSERT_EQ(set.GetContents().AppendItem(unknown), 0);
  EXPECT_FALSE(set.CanResolveWildcards(inputs));
}

TEST_F(OrvParameterSetTest, RoundTripsRandomSets) {
  dbtest::RandomFields random(1202);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvParameterSet in;
    random.FillCommon(in);
    const int32_t sets = random.Int(0, 4);
    for (int32_t s = 0; s < sets; ++s) {
      IndexedBlockAddressSet set;
      // Zero components and, below, zero ranges are allowed draws, so empty patterns and wildcards
      // take part in the round trip too.
      const int32_t components = random.Int(0, 8);
      for (int32_t c = 0; c < components; ++c) {
        IndexRangeSet ranges;
        const int32_t n = random.Int(0, 3);
        for (int32_t k = 0; k < n; ++k) {
          // The limits go beyond what a signed or unsigned byte can hold and include negative
          // codes. The two ends are drawn independently, so the first may be greater than the
          // second.
          ASSERT_EQ(ranges.AppendRange(IndexRange(int16_t(random.Int(-128, 300)), int16_t(random.Int(-128, 300)))), 0);
        }
        ASSERT_EQ(set.GetComponents().AppendItem(ranges), 0);
      }
      ASSERT_EQ(in.GetContents().AppendItem(set), 0);
    }
    OrvParameterSet out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

}  // namespace
}  // namespace msgkit
