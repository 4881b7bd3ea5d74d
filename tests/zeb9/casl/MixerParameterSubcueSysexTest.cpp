// MixerParameterSubcueSysexTest.cpp — class 17 commands 104 and 105: subcue creation, blocks into entries, their faults, and recall.
#include "zeb9/casl/MixerParameterSubcueSysex.h"

#include "zeb9/casl/CaslSubsystem.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/CueRecall.h"
#include "zeb9/subsys/EngineTestSupport.h"
#include "zeb9/subsys/SV4TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Named, so that its helpers never meet other tests' in a unity build.
namespace mixer_subcue_sysex_test {

using namespace msgkit::engine;
using engine_test::Bytes;
using engine_test::Cat;
using msgkit::IndexRange;

/// A 14-bit number as two bytes, low first.
Bytes W(uint32_t v) { return {uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F)}; }
/// A value: a length byte and that many 7-bit bytes, low first.
Bytes Val(uint32_t v) {
  // The first byte is a placeholder until the digits are counted. 1500 is 11 * 128 + 92 and
  // becomes 2, 92, 11; zero has no digits and becomes the single byte 0.
  Bytes b{0};
  for (; v != 0; v >>= 7) b.push_back(uint8_t(v & 0x7F));
  b[0] = uint8_t(b.size() - 1);
  return b;
}
// A word count followed by the words. Bit 0x2000 on a word opens a range that the next word
// closes, so {0x2005, 9, 2} means 5 to 9 and then 2 alone. The flag is the top bit of a 14-bit
// word and so survives W.
Bytes List(const std::vector<uint32_t>& words) {
  Bytes b = W(uint32_t(words.size()));
  for (uint32_t w : words) b = Cat({b, W(w)});
  return b;
}
// One block of command 105. The kind picks the entry: 0 single, 1 linear with the list first, 2
// linear with the list second, 3 planar. The tag tells how the value after the wait and fade times
// is read: 0 as a number, 1 as text, 3 as a value to drop followed by a count of bytes to skip.
Bytes Block(uint8_t tag, uint8_t kind, uint8_t parameterClass, uint8_t number, const std::vector<uint32_t>& first,
            const std::vector<uint32_t>& second, const Bytes& values) {
  return Cat({{tag, kind, parameterClass, number}, List(first), List(second), values});
}
// Clearing first lets the same message object be filled again.
void Fill(MIDISysEx* sysex, const Bytes& bytes) {
  sysex->Clear();
  for (uint8_t b : bytes) (void)sysex->AppendUncounted(b);
}
// The byte 0x11 is class 17. With F0, the checksum and F7 added by Framed, a message is its
// payload plus 8 bytes, which is how the lengths n in the tests come about.
Bytes Command(uint8_t command, const Bytes& payload) {
  return engine_test::Framed(Cat({{0x1F, 0x7E, 0x11, 0x3F, command}, payload}));
}

// Plain pairs can be compared with a literal list and are printed by gtest on failure. The order
// of the queue is kept, since the tests check it.
std::vector<std::pair<int, int>> Ranges(const IndexRangeQueue& q) {
  std::vector<std::pair<int, int>> out;
  for (uint32_t i = 0; i < q.GetNumItems(); ++i) out.emplace_back(q.GetItemAt(i).GetFirst(), q.GetItemAt(i).GetLast());
  return out;
}
std::pair<int, int> Pair(const IndexRange& r) { return {r.GetFirst(), r.GetLast()}; }
using RangeList = std::vector<std::pair<int, int>>;

// Gives each test a fresh cue document and its own log. Messages go in through CaslSysex as they
// would from the wire, and the results are read back from the subcue found by its id.
class MixerParameterSubcueSysexTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCueDocument(); }
  void TearDown() override { DestroyCueDocument(); }
  int32_t Send(uint8_t command, const Bytes& payload) {
    MIDISysEx sysex;
    Fill(&sysex, Command(command, payload));
    return CaslSysex(nullptr, nullptr, &sysex);
  }
  /// Subcue `id` made by command 104, then `blocks` added by command 105.
  int32_t Upload(int32_t id, const Bytes& blocks) {
    // This is EXPECT and not ASSERT because an ASSERT cannot be used in a function that returns a
    // value. Command 104 replaces a subcue with the same id, so repeated uploads to one id start
    // empty.
    EXPECT_EQ(Send(104, Cat({W(uint32_t(id)), W(1), W(1), W(0), W(1)})), 0);
    return Send(105, Cat({W(uint32_t(id)), blocks}));
  }
  // Null both when no subcue has the id and when the one found is of another type.
  MixerParameterSubcue* Mixer(int32_t id) { return dynamic_cast<MixerParameterSubcue*>(FindSubcue(id)); }

  // As a member it is built before SetUp and destroyed after TearDown, so it covers the whole
  // test.
  engine_test::ScopedLogStorage log_;
};

TEST_F(MixerParameterSubcueSysexTest, NewSubcueReplacesOneWithItsIdAndRefusesShortMessages) {
  (void)CreateExternalSubcue(kSubcueExternal, 5);
  EXPECT_EQ(Send(104, Cat({W(5), W(3000), W(2), W(2), W(16383)})), 0);
  // The cast succeeds only if the external subcue made under id 5 has been replaced by a mixer
  // parameter one.
  ASSERT_NE(Mixer(5), nullptr);
  EXPECT_EQ(Mixer(5)->single.GetNumItems(), 0u);
  // Three words give 6 + 8 = 14 bytes, where the full five words give 18. The answer is still 0,
  // so the log line is the sole sign of the refusal.
  EXPECT_EQ(Send(104, Cat({W(6), W(1), W(1)})), 0);  // n = 14
  EXPECT_EQ(FindSubcue(6), nullptr);
  EXPECT_EQ(engine_test::CountLinesContaining("sxNewMixerParameterSubcue length too short!!"), 1);
}

TEST_F(MixerParameterSubcueSysexTest, IndexListsFillEachEntryKind) {
  // No wait, no fade and a value of 1, shared by the four blocks because this test looks at the
  // indices.
  const Bytes v = Cat({Val(0), Val(0), Val(1)});
  ASSERT_EQ(Upload(7, Cat({
                          Block(0, 0, 0, 14, {0x2005, 9, 2}, {4}, v),     // single: the later range wins
                          Block(0, 1, 0, 55, {1, 0x2003, 4}, {7}, v),    // list first, fixed second
                          Block(0, 2, 0, 57, {7}, {0x2000, 1, 3}, v),    // fixed first, list second
                          Block(0, 3, 0, 38, {0x2005, 9, 2}, {0, 1}, v),  // planar
                      })),
            0);
  const MixerParameterSubcue& s = *Mixer(7);
  ASSERT_EQ(s.single.GetNumItems(), 1u);
  // A single entry has room for one range on each side, so the range 5 to 9 is overwritten by the
  // 2 that follows it.
  EXPECT_EQ(Pair(s.single.GetItemAt(0).ranges[0]), std::make_pair(2, 2));
  EXPECT_EQ(Pair(s.single.GetItemAt(0).ranges[1]), std::make_pair(4, 4));
  EXPECT_EQ(s.single.GetItemAt(0).parameterNumber, 14);
  // Kinds 1 and 2 share the linear queue in the order they arrived; listIsSecond tells which side
  // holds the list.
  ASSERT_EQ(s.linear.GetNumItems(), 2u);
  EXPECT_EQ(s.linear.GetItemAt(0).listIsSecond, 0);
  EXPECT_EQ(Ranges(s.linear.GetItemAt(0).rangeList), (RangeList{{1, 1}, {3, 4}}));
  EXPECT_EQ(Pair(s.linear.GetItemAt(0).fixedRange), std::make_pair(7, 7));
  EXPECT_EQ(s.linear.GetItemAt(1).listIsSecond, 1);
  // 0x2000 is index 0 with the range flag set, so the words 0x2000, 1, 3 give 0 to 1 and then 3.
  EXPECT_EQ(Ranges(s.linear.GetItemAt(1).rangeList), (RangeList{{0, 1}, {3, 3}}));
  EXPECT_EQ(Pair(s.linear.GetItemAt(1).fixedRange), std::make_pair(7, 7));
  ASSERT_EQ(s.planar.GetNumItems(), 1u);
  EXPECT_EQ(Ranges(s.planar.GetItemAt(0).rangeLists[0]), (RangeList{{5, 9}, {2, 2}}));
  // The neighbours 0 and 1 stay two ranges; nothing merges them.
  EXPECT_EQ(Ranges(s.planar.GetItemAt(0).rangeLists[1]), (RangeList{{0, 0}, {1, 1}}));
}

TEST_F(MixerParameterSubcueSysexTest, ValueTagsGiveTimesValueOrText) {
  struct Case {
    const char* name;
    Bytes values;
    int32_t wait, fade, value;
    const char* text;  // null: none
  };
  // Times are divided by 100 and the remainder is dropped: 1500 gives 15, 250 gives 2. Text that
  // claims 9 bytes with 2 present becomes an empty string, which differs from null, the mark of an
  // entry without text.
  const Case cases[] = {
      {"number", Cat({Val(1500), Val(250), Val(700)}), 15, 2, 700, nullptr},
      {"empty value", Cat({Val(0), Val(0), Val(0)}), 0, 0, 0, nullptr},
      {"text", Cat({Val(100), Val(0), {3, 'V', 'o', 'x'}}), 1, 0, 0, "Vox"},
      {"text cut short", Cat({Val(0), Val(0), {9, 'V', 'o'}}), 0, 0, 0, ""},
      {"message skipped", Cat({Val(0), Val(300), Val(5), Val(2), {1, 2}}), 0, 3, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tag follows from the text column, except for tag 3, which is picked by the case's name;
    // renaming that case would send it with tag 0.
    const uint8_t tag = c.text != nullptr ? 1 : (std::string(c.name) == "message skipped" ? 3 : 0);
    ASSERT_EQ(Upload(8, Block(tag, 0, 0, 1, {1}, {0}, c.values)), 0);
    // Entry 0 belongs to this case because Upload has just remade subcue 8. The reference must not
    // be used past the next upload.
    const SingleMixerParameterEntry& e = Mixer(8)->single.GetItemAt(0);
    EXPECT_EQ(e.waitTime, c.wait);
    EXPECT_EQ(e.fadeTime, c.fade);
    EXPECT_EQ(e.value, c.value);
    if (c.text == nullptr) {
      EXPECT_EQ(e.GetText(), nullptr);
    } else {
      ASSERT_NE(e.GetText(), nullptr);
      EXPECT_STREQ(e.GetText(), c.text);
    }
  }
  // Counted over all the cases, so the cases with complete values must not log this line.
  EXPECT_EQ(engine_test::CountLinesContaining("sxAddMixerParameterSubcueData:  Short string length 9/2!"), 1);
}

TEST_F(MixerParameterSubcueSysexTest, SkippedBytesAndTagThreeLeaveTheNextBlockInPlace) {
  // After the times comes the dropped value 99, then the count 4 and four bytes to pass over.
  // Entry 0 is still made, with its value left at 0.
  const Bytes skipping = Block(3, 0, 0, 1, {1}, {0}, Cat({Val(0), Val(0), Val(99), Val(4), {9, 9, 9, 9}}));
  ASSERT_EQ(Upload(9, Cat({skipping, Block(0, 0, 0, 14, {2}, {0}, Cat({Val(0), Val(0), Val(640)}))})), 0);
  ASSERT_EQ(Mixer(9)->single.GetNumItems(), 2u);
  EXPECT_EQ(Mixer(9)->single.GetItemAt(0).value, 0);
  // 640 and number 14 can be read correctly only if the reader stopped exactly at the end of the
  // skipped bytes.
  EXPECT_EQ(Mixer(9)->single.GetItemAt(1).value, 640);
  EXPECT_EQ(Mixer(9)->single.GetItemAt(1).parameterNumber, 14);
}

TEST_F(MixerParameterSubcueSysexTest, FaultsAreLoggedAndAnswered) {
  (void)CreateExternalSubcue(kSubcueExternal, 3);
  struct Case {
    const char* name;
    int32_t subcue;
    Bytes blocks;
    int32_t result;
    const char* line;
    uint32_t singles;  // entries kept
  };
  const Bytes good = Block(0, 0, 0, 14, {1}, {0}, Cat({Val(0), Val(0), Val(5)}));
  // A wrong id answers 124 and an unknown kind answers 20, keeping the blocks before it. Faults in
  // a list or value are only logged: the answer is 0 and the entry stays. In the index case 50
  // words are claimed while 6 bytes, or 3 words, follow, hence 50<3. Tag 7 consumes no value
  // bytes, so the good block after it is still read.
  const Case cases[] = {
      {"missing subcue", 77, good, 124, "sxAddMixerParameterSubcueData: id 77 was not found!", 0},
      {"wrong kind", 3, good, 124, "sxAddMixerParameterSubcueData: id 3 is not correct type (was type 18)", 0},
      {"unknown block kind", 10, Cat({good, Block(0, 4, 0, 14, {1}, {0}, Val(0))}), 20,
       "&cFailed to create UnknownMixerParameterBlock.", 1},
      {"dangling half-range", 10, Block(0, 0, 0, 14, {0x2004}, {0}, Cat({Val(0), Val(0), Val(5)})), 0,
       "sxAddMixerParameterSubcueData:  dangling half-range in subcue 10?", 1},
      {"too few index words", 10, Cat({{0, 0, 0, 14}, W(50), W(1), W(0), Val(0), Val(0)}), 0,
       "sxAddMixerParameterSubcueData:  not enough indices for i0!  (50<3) (subcue 10)", 1},
      {"invalid value tag", 10, Cat({Block(7, 0, 0, 14, {1}, {0}, {}), good}), 0,
       "sxAddMixerParameterSubcueData:  Invalid vtag byte 7!", 2},
      {"short value", 10, Block(0, 0, 0, 14, {1}, {0}, Cat({Val(0), Val(0), {5, 1}})), 0,
       "sxAddMixerParameterSubcueData: GetValue():  Short read!", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A log for each pass, so that the count of 1 below is about this case alone.
    engine_test::ScopedLogStorage log;
    // Subcue 10 is remade even for the cases that address 77 or 3, so the last check can show that
    // nothing was added to it.
    EXPECT_EQ(Send(104, Cat({W(10), W(0), W(0), W(0), W(0)})), 0);
    EXPECT_EQ(Send(105, Cat({W(uint32_t(c.subcue)), c.blocks})), c.result);
    EXPECT_EQ(engine_test::CountLinesContaining(c.line), 1);
    EXPECT_EQ(Mixer(10)->single.GetNumItems(), c.singles);
  }
}

TEST_F(MixerParameterSubcueSysexTest, TooShortMessagesAddNothing) {
  ASSERT_EQ(Send(104, Cat({W(11), W(0), W(0), W(0), W(0)})), 0);
  EXPECT_EQ(Send(105, W(11)), 0);  // n = 10
  EXPECT_EQ(engine_test::CountLinesContaining("sxAddMixerParameterSubcueData:  sysex too short! 0"), 1);
  // One byte past the id gets beyond the length check but is too little for a block, so no entry
  // results.
  EXPECT_EQ(Send(105, Cat({W(11), {0}})), 0);  // n = 11: no block
  EXPECT_EQ(Mixer(11)->single.GetNumItems(), 0u);
}

TEST_F(MixerParameterSubcueSysexTest, DurationIsTheLongestWaitAndFade) {
  ASSERT_EQ(Upload(12, Cat({Block(0, 0, 0, 14, {1}, {0}, Cat({Val(1000), Val(2000), Val(1)})),
                            Block(0, 0, 0, 14, {2}, {0}, Cat({Val(500), Val(500), Val(1)}))})),
            0);
  // The first block takes 10 + 20 = 30 and the second 5 + 5 = 10. The larger total counts, not the
  // sum of both, which would give 372.
  EXPECT_EQ(Mixer(12)->duration, 279);  // (10 + 20) tenths × 9.3
}

TEST_F(MixerParameterSubcueSysexTest, UploadedSubcueRecallsThroughTheValueAccess) {
  sv4_test::TableValues table;
  // The table records the sets that the recall makes, so their keys and times can be checked
  // afterwards.
  SetEngineValueAccess(&table);
  ASSERT_EQ(Upload(13, Cat({Block(0, 0, 0, 14, {0x2001, 2}, {0}, Cat({Val(1500), Val(2500), Val(700)})),
                            Block(1, 0, 0, 1, {3}, {0}, Cat({Val(0), Val(0), {2, 'K', 'k'}}))})),
            0);
  // The second field is the id of the subcue to recall, 13.
  const CueSubcueEntry entry{0, 13, 0, 0, 0, 1};
  EXPECT_EQ(RecallMixerParameterSubcue(&entry, false, -1), 0);
  // The table is a local, so the engine must let go of it before the ASSERT below can leave the
  // test.
  SetEngineValueAccess(nullptr);
  // The range 1 to 2 is spread into one set for each index, and the text block adds the third.
  ASSERT_EQ(table.sets.size(), 3u);
  EXPECT_EQ(table.sets[0].key, sv4_test::Key(0, 14, 1, 0));
  EXPECT_EQ(table.sets[1].key, sv4_test::Key(0, 14, 2, 0));
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(table.sets[size_t(k)].number, 700u);
    EXPECT_EQ(table.sets[size_t(k)].wait, 15);
    EXPECT_EQ(table.sets[size_t(k)].fade, 25);
  }
  // The key lists class, number, first index and second index, in the order of the block. Text
  // arrives as a string and not as a number.
  EXPECT_EQ(table.sets[2].key, sv4_test::Key(0, 1, 3, 0));
  EXPECT_EQ(table.sets[2].text, "Kk");
}

}  // namespace mixer_subcue_sysex_test
