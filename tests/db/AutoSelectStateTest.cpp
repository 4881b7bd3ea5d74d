// AutoSelectStateTest.cpp — channel selections: operator text, archive fields, select message 'ovtE'.
#include "db/AutoSelectState.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "msgkit/message/MessagePeer.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit::testkit::WithFrameTranslator;

// Kind text (zero-based, as keys print) -> zero-based set text ("" for every channel).
std::map<std::string, std::string> Selections(const AutoSelectState& state) {
  // The map sorts by kind text, so comparisons made with it say nothing about table order. That
  // order shows only in the printed text, the flattened bytes and the block lists.
  std::map<std::string, std::string> out;
  auto it = state.GetSelectionTable().MakeIterator(kHashtableIteratorNoRegister);
  const ControlPointAddress* key = nullptr;
  Ref<IndexRangeSet>* set = nullptr;
  while (it.GetNextKeyAndValue(key, set) == 0) out[key->ToString(false).Cstr()] = (*set)->ToString(false, false).Cstr();
  return out;
}

class AutoSelectStateTest : public WithFrameTranslator {};

// `printed` is kept apart from `text` because printing normalises: blanks go, repeated index
// components are merged, and some selections give no text at all.
struct TextCase {
  const char* name;
  const char* text;
  std::map<std::string, std::string> selections;
  const char* printed;
};

TEST_F(AutoSelectStateTest, ParsesOperatorTextAndPrintsItBack) {
  // Blanks and semicolons combine differently. Within one token, index components are united, so
  // "Input 5 7" gives 4 and 6 zero-based. A later token for the same kind replaces the earlier
  // one, so "Input 1-4; Input 7" leaves only 6. "Input *" is stored as an entry with an empty set,
  // which is not the same as having no entry, though both print as "".
  const TextCase kCases[] = {
      {"TwoKinds", "Input 1-8,12; Output 3", {{"Input", "0-7,11"}, {"Output", "2"}}, "Input 1-8,12; Output 3"},
      {"SecondIndexComponentUnited", "Input 1-4 2", {{"Input", "0-3"}}, "Input 1-4"},
      {"IndexComponentsJoin", "Input 5 7", {{"Input", "4,6"}}, "Input 5,7"},
      {"TrailingNameIgnored", "Input 1-4 Select", {{"Input", "0-3"}}, "Input 1-4"},
      {"NoKind", "1-4", {}, ""},
      {"OnlySeparators", ";;", {}, ""},
      {"Empty", "", {}, ""},
      {"KindWithoutIndices", "Input", {}, ""},
      {"LaterTokenReplaces", "Input 1-4; Input 7", {{"Input", "6"}}, "Input 7"},
      {"StarIsEveryChannelAndNotPrinted", "Input *", {{"Input", ""}}, ""},
      {"NoneIsKept", "Input none", {{"Input", "None"}}, "Input None"},
      {"BlanksAroundTokens", "  Output 2 ;  Aux 1-2  ", {{"Output", "1"}, {"Aux", "0-1"}}, "Output 2; Aux 1-2"},
  };
  for (const TextCase& row : kCases) {
    SCOPED_TRACE(row.name);
    AutoSelectState state;
    // Were this selection to survive the second call, it would show up as {"Output", "8"}, also in
    // the rows that expect an empty map.
    state.SetFromString("Output 9");  // replaced, never merged
    state.SetFromString(row.text);
    EXPECT_EQ(Selections(state), row.selections);
    EXPECT_STREQ(state.ToString().Cstr(), row.printed);
  }
}

TEST_F(AutoSelectStateTest, ArchiveFieldsMatchPeerBytes) {
  // Keys in the address-list form (header 0x11: one component of one byte, code + 128),
  // texts one-based, every channel as "", none as "None".
  const Bytes expected = PythonBytes(R"PY(
a_n = u32(4) + bytes([0x11, 14]) + bytes([0x11, 15]) + bytes([0x11, 16]) + bytes([0x11, 17])
sys.stdout.write(msg('ovtE', [rec('a_n', 'RAWT', raw([a_n])),
    rec('v', 'CSTR', cstr([b'1-8,12', b'3', b'', b'None']))]).hex())
)PY");
  AutoSelectState state;
  // Texts and addresses are paired by position: the first item of v belongs to the first address
  // in a_n. The address bytes follow from the name codes, for example Input is -114 + 128 = 14,
  // and the expected bytes list the kinds in the order of this text.
  state.SetFromString("Input 1-8,12; Output 3; Aux *; VGroup none");
  const MessageRef message = state.CreateSelectMessage(false);
  ASSERT_TRUE(message);
  EXPECT_EQ(FlattenedBytes(*message), expected);

  // Restoring starts from the peer's bytes rather than from the message built above, so reading is
  // checked independently of writing.
  Message restoredMessage;
  ASSERT_EQ(restoredMessage.Unflatten(expected.data(), uint32_t(expected.size())), 0);
  AutoSelectState restored;
  EXPECT_EQ(restored.SetFromMessage(restoredMessage), 0);
  EXPECT_EQ(Selections(restored), Selections(state));
  // Indexing a std::map yields "" for a missing key too, so it is the comparison of whole maps
  // above that shows Aux to be present.
  EXPECT_EQ(Selections(restored)["Aux"], "");        // every channel
  EXPECT_EQ(Selections(restored)["VGroup"], "None");
}

struct RestoreCase {
  const char* name;
  const char* script;  // Python: the Message bytes
  std::map<std::string, std::string> selections;
};

TEST_F(AutoSelectStateTest, RestoresWhatTheFieldsHoldAndNeverFails) {
  // The message codes vary ('dbon', 0) because restoring goes by the fields alone. A key without a
  // text is dropped, as with the third address of the first row. An address list that cannot be
  // read to its end yields nothing: in the bad header row even the valid first address, 14, is
  // lost.
  const RestoreCase kCases[] = {
      {"MoreKeysThanTexts",
       "a = u32(3) + bytes([0x11, 14, 0x11, 15, 0x11, 16])\n"
       "sys.stdout.write(msg('dbon', [rec('a_n', 'RAWT', raw([a])), rec('v', 'CSTR', cstr([b'1', b'2-3']))]).hex())",
       {{"Input", "0"}, {"Output", "1-2"}}},
      {"NoAddresses", "sys.stdout.write(msg('dbon', [rec('v', 'CSTR', cstr([b'1']))]).hex())", {}},
      {"RepeatedKeyKeepsLast",
       "a = u32(2) + bytes([0x11, 14, 0x11, 14])\n"
       "sys.stdout.write(msg(0, [rec('a_n', 'RAWT', raw([a])), rec('v', 'CSTR', cstr([b'1', b'5']))]).hex())",
       {{"Input", "4"}}},
      {"TwoItemsReadInOrder",
       "sys.stdout.write(msg(0, [rec('a_n', 'RAWT', raw([u32(1) + bytes([0x11, 14]), u32(1) + bytes([0x11, 15])])),"
       " rec('v', 'CSTR', cstr([b'1', b'2']))]).hex())",
       {{"Input", "0"}, {"Output", "1"}}},
      {"BadHeaderByteLeavesNothing",
       "a = u32(2) + bytes([0x11, 14, 0x30, 15])\n"
       "sys.stdout.write(msg(0, [rec('a_n', 'RAWT', raw([a])), rec('v', 'CSTR', cstr([b'1', b'2']))]).hex())",
       {}},
      {"CountThatTheBytesCannotHold",
       "a = u32(0xFFFFFFF0) + bytes([0x11, 14])\n"
       "sys.stdout.write(msg(0, [rec('a_n', 'RAWT', raw([a])), rec('v', 'CSTR', cstr([b'1']))]).hex())",
       {}},
      {"TextsOfAnotherType",
       "sys.stdout.write(msg(0, [rec('a_n', 'RAWT', raw([u32(1) + bytes([0x11, 14])])),"
       " rec('v', 'LONG', u32(7))]).hex())",
       {}},
  };
  for (const RestoreCase& row : kCases) {
    SCOPED_TRACE(row.name);
    const Bytes bytes = PythonBytes(std::string(row.script) + "\n");
    Message message;
    // The message itself must unflatten in each row; only the contents of its fields are
    // malformed.
    ASSERT_EQ(message.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
    AutoSelectState state;
    // This earlier selection must vanish even when the fields turn out unreadable, since a restore
    // that yields nothing still empties the table and returns 0.
    state.SetFromString("Aux 4");
    EXPECT_EQ(state.SetFromMessage(message), 0);
    EXPECT_EQ(Selections(state), row.selections);
  }
}

TEST_F(AutoSelectStateTest, EmptyTableAddsNoFieldsAndBuildsNoSelectMessage) {
  AutoSelectState state;
  Message message;
  EXPECT_EQ(state.SaveToMessage(message), 0);
  EXPECT_EQ(message.GetNumFields(), 0u);
  // With nothing selected the result is a null reference, compressed or not, so callers have to
  // test it before use.
  EXPECT_FALSE(state.CreateSelectMessage(false));
  EXPECT_FALSE(state.CreateSelectMessage(true));
}

TEST_F(AutoSelectStateTest, CompressedSelectMessageInflatesToTheSameSelections) {
  AutoSelectState state;
  state.SetFromString("Input 1-8,12; Output 3; Aux *");
  const MessageRef compressed = state.CreateSelectMessage(true);
  ASSERT_TRUE(compressed);
  // The code stays readable on the compressed message while the fields move into _zlib, so a
  // receiver can recognise the message first but must inflate it before restoring.
  EXPECT_EQ(compressed->what, kSelectMessageCode);
  EXPECT_TRUE(compressed->HasField("_zlib"));
  EXPECT_FALSE(compressed->HasField("v"));
  const MessageRef inflated = DecompressMessage(compressed);
  ASSERT_TRUE(inflated);
  AutoSelectState restored;
  EXPECT_EQ(restored.SetFromMessage(*inflated), 0);
  // The 0 returned above is not enough, because SetFromMessage also returns 0 when the fields are
  // absent; only the selections show that they came through.
  EXPECT_EQ(Selections(restored), Selections(state));
}

TEST_F(AutoSelectStateTest, CopiesShareCountedSetsThatOutliveTheOriginal) {
  auto original = std::make_unique<AutoSelectState>();
  original->SetFromString("Input 2-3");
  // A raw pointer adds no reference, so the count checked below covers just the tables. It stays
  // valid after the original is gone because the copies hold the set.
  const IndexRangeSet* shared = original->GetSelectionTable().GetFirstValue()->GetItem();
  AutoSelectState copy(*original);
  AutoSelectState assigned;
  assigned = *original;
  original.reset();
  ASSERT_EQ(copy.GetSelectionTable().GetNumItems(), 1u);
  EXPECT_EQ(copy.GetSelectionTable().GetFirstValue()->GetItem(), shared);
  EXPECT_EQ(assigned.GetSelectionTable().GetFirstValue()->GetItem(), shared);
  // One reference belongs to `copy` and one to `assigned`; the original gave up its own when it
  // was destroyed.
  EXPECT_EQ(shared->GetRefCount(), 2);
  EXPECT_STREQ(copy.ToString().Cstr(), "Input 2-3");
}

// Each block of a multi set as "c0 | c1 | …", every component its ranges "first-last"
// joined by "," ("*" for a wildcard component).
std::vector<std::string> BlockComponents(const MultiAddressSet& set) {
  std::vector<std::string> blocks;
  for (uint32_t b = 0; b < set.GetSubsets().GetNumItems(); ++b) {
    // Subsets are held through a base type. One of another kind becomes a marker text, so the test
    // fails with a readable difference instead of dereferencing null.
    const auto* block = dynamic_cast<const IndexedBlockAddressSet*>(set.GetSubsets()[b].GetItem());
    if (block == nullptr) {
      blocks.push_back("not an indexed block");
      continue;
    }
    std::string text;
    for (uint32_t c = 0; c < block->GetNumComponents(); ++c) {
      if (c > 0) text += " | ";
      const IndexRangeSet& ranges = block->GetComponents()[c];
      // An empty range set stands for every index here, the same convention by which "Input *" is
      // stored as an empty set.
      if (ranges.IsEmpty()) text += "*";
      for (uint32_t r = 0; r < ranges.GetNumRanges(); ++r) {
        if (r > 0) text += ",";
        // Both ends are written even when equal, so a lone index 6 reads "6-6" and the name code
        // -114 reads "-114--114".
        text += std::to_string(ranges.GetRanges()[r].GetFirst()) + "-" + std::to_string(ranges.GetRanges()[r].GetLast());
      }
    }
    blocks.push_back(text);
  }
  return blocks;
}

// Input is the name code -114, Output -113, Aux -112, Select -79; indices are zero-based.
TEST_F(AutoSelectStateTest, SelectionsBecomeTheSelectPointsTheyName) {
  // Each selection becomes one block of three components: kind, Select, indices. Several ranges
  // stay together in the last component, so "Input 1-5,7" gives one block ending in "0-4,6-6", not
  // two blocks.
  const struct {
    const char* name;
    const char* text;
    std::vector<std::string> blocks;
  } kCases[] = {
      {"RangesAfterSelect", "Input 1-5,7", {"-114--114 | -79--79 | 0-4,6-6"}},
      {"OneBlockPerKindInTableOrder", "Output 3; Aux 1-2", {"-113--113 | -79--79 | 2-2", "-112--112 | -79--79 | 0-1"}},
      {"EveryChannelIsAWildcard", "Input *", {"-114--114 | -79--79 | *"}},
      {"NoSelectionsGiveAnEmptySet", "", {}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    AutoSelectState state;
    state.SetFromString(row.text);
    const Ref<MultiAddressSet> set = CreateMultiAddressSetFromTable(state.GetSelectionTable());
    // The reference must be valid even for the row without selections, which expects a set with no
    // blocks rather than null.
    ASSERT_TRUE(set);
    EXPECT_EQ(BlockComponents(*set), row.blocks);
  }
}

TEST_F(AutoSelectStateTest, PlainTableKeepsZeroComponentsBeforeTheLastName) {
  Hashtable<ControlPointAddress, IndexRangeSet> table;
  ControlPointAddress address;
  address.SetComponent(0, component::kAux);
  // Component 1 is left at zero on purpose. Since a name follows it, it has to appear as "0-0";
  // the zeros after component 2 are dropped, and Select and the indices come next.
  address.SetComponent(2, component::kInput);
  IndexRangeSet ranges;
  ASSERT_EQ(ranges.AppendRange(IndexRange(3, 4)), 0);
  ASSERT_EQ(table.PutValue(address, ranges), 0);
  ASSERT_EQ(table.PutValue(ControlPointAddress(), IndexRangeSet(int16_t(1))), 0);  // all zero: no components of its own
  const Ref<MultiAddressSet> set = CreateMultiAddressSetFromTable(table);
  ASSERT_TRUE(set);
  EXPECT_EQ(BlockComponents(*set),
            (std::vector<std::string>{"-112--112 | 0-0 | -114--114 | -79--79 | 3-4", "-79--79 | 1-1"}));
}

}  // namespace
}  // namespace msgkit
