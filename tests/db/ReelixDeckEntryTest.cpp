// ReelixDeckEntryTest.cpp — deck entries: "rle_" archives old and new, channel text, timing, names and texts.
#include "db/ReelixDeckEntry.h"

#include "DBObjectTestSupport.h"
#include "msgkit/message/MessagePeer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// The far end of the time axis. A length of this value means the span has no end, and
// GetExpandedLength returns it both for endless loops and when the result would not fit an
// int64_t.
constexpr int64_t kEntryNoTime = INT64_MAX;

// Saves into a fresh Message and flattens that, so two entries compare byte for byte, field order
// included. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
Bytes DeckEntryBytes(const ReelixDeckEntry& entry) {
  Message archive;
  EXPECT_EQ(entry.SaveToMessage(archive), 0);
  return FlattenedBytes(archive);
}

// Returns -2 when the bytes are not a Message at all, which keeps that case apart from the status
// of SetFromMessage, such as the -1 it gives when memory runs out.
int32_t RestoreEntry(const Bytes& bytes, ReelixDeckEntry& entry) {
  Message archive;
  if (archive.Unflatten(bytes.data(), uint32_t(bytes.size())) != 0) return -2;
  return entry.SetFromMessage(archive);
}

// A peer's entry Message: the prelude's msg() of what-code 0 with these records.
Bytes PeerEntry(const std::string& records) {
  // The records are pasted in as Python source, so they must be comma-separated expressions; an
  // empty string makes msg(0, []), an entry with no fields.
  return PythonBytes("sys.stdout.write(msg(0, [" + records + "]).hex())");
}

std::vector<int16_t> EntryChannels(const ReelixDeckEntry& entry) {
  std::vector<int16_t> out;
  for (uint32_t i = 0; i < entry.GetChannels().GetNumItems(); ++i) out.push_back(entry.GetChannels()[i]);
  return out;
}

// Parses a gain list from text. The type passed here can affect the first envelope if it has no
// points; otherwise brackets decide, so "(-6)" is simple and a bare "-6" is loop-aware.
ReelixGainEnvelopeListRef ListOf(const char* text) {
  ReelixGainEnvelopeListRef list(NewObject<ReelixGainEnvelopeList>());
  EXPECT_EQ(list->SetFromString(text, 0, kGainEnvelopeLoopAware), 0);
  return list;
}

// Fields at their default value are left out of the archive, so an untouched entry must equal an
// empty Message. Changing a default would therefore also change what older archives without that
// field mean.
TEST(ReelixDeckEntryTest, DefaultEntrySavesNoFields) {
  ReelixDeckEntry entry;
  EXPECT_EQ(DeckEntryBytes(entry), PeerEntry(""));
}

TEST(ReelixDeckEntryTest, ArchiveMatchesPeerFieldByField) {
  // The whole archive is compared, so the order of these records is part of the format. In rle_saa
  // the first character is '0' plus the kind: 13 gives '=' and 0 gives '0'. The names stay in the
  // order they were put, not sorted by kind.
  const Bytes expected = PeerEntry(R"PY(
    rec('rle_saa', 'CSTR', cstr([b'=old.txt', b'0take'])),
    rec('rle_dbe', 'RLge', raw([struct.pack('<BBf', 0, 0, -6.0)])),
    rec('rle_chn', 'SHRT', struct.pack('<hhh', 0, 1, -1)),
    rec('rle_act', 'BOOL', b'\x00'),
    rec('rle_so', 'LLNG', struct.pack('<q', 100)), rec('rle_fso', 'LLNG', struct.pack('<q', 200)),
    rec('rle_frl', 'LLNG', struct.pack('<q', 300)), rec('rle_loo', 'LLNG', struct.pack('<q', -1)),
    rec('rle_lsp', 'LLNG', struct.pack('<q', 10)), rec('rle_lep', 'LLNG', struct.pack('<q', 250)),
    rec('rle_flh', 'LLNG', struct.pack('<q', 1000)), rec('rle_fn', 'CSTR', cstr([b'a/b.wav'])),
    rec('rle_acn', 'BYTE', struct.pack('<b', 1)), rec('rle_ccm', 'LONG', struct.pack('<i', 2)),
    rec('rle_fft', 'BYTE', b'\x01'), rec('rle_biw', 'BYTE', b'\x02')
)PY");
  ReelixDeckEntry entry;
  ASSERT_EQ(entry.GetNamesByKind().PutValue(13, "old.txt"), 0);
  ASSERT_EQ(entry.GetNamesByKind().PutValue(0, "take"), 0);
  ReelixGainEnvelopeListRef list(NewObject<ReelixGainEnvelopeList>());
  // The parentheses make the envelope simple, which is why a plain constant still lands in rle_dbe
  // (type 0, form 0, -6.0) and not in the shorter rle_db.
  ASSERT_EQ(list->SetFromString("(-6)", 0, kGainEnvelopeLoopAware), 0);
  entry.SetGainEnvelopeList(list);
  // Text channels count from one and stored channels from zero, so "1-2,0" becomes 0, 1, -1, where
  // -1 is an unassigned track. The count mode set here is saved as rle_ccm, after rle_acn, so the
  // save order does not follow the setter calls.
  entry.SetChannelsFromText("1-2,0", kChannelCountFromFirst);
  entry.SetEnabled(false);
  // The values from here on all differ from their defaults; a value equal to its default would
  // drop its record from the archive and break the comparison.
  entry.SetPlayAt(100);
  entry.SetFileOffset(200);
  entry.SetPlayLength(300);
  entry.SetLoops(-1);
  entry.SetLoopStart(10);
  entry.SetLoopEnd(250);
  entry.SetLengthHint(1000);
  entry.SetFileName("a/b.wav");
  entry.SetKind(kReelixEntryRecord);
  entry.SetFileFormat(1);
  entry.SetBitDepth(2);
  EXPECT_EQ(DeckEntryBytes(entry), expected);

  // Reads the peer's bytes, not our own output, so a mistake made the same way in saving and
  // restoring cannot cancel itself out.
  ReelixDeckEntry read;
  ASSERT_EQ(RestoreEntry(expected, read), 0);
  EXPECT_TRUE(read == entry);
  EXPECT_STREQ(read.GetNamesByKind().GetValuePointer(13)->Cstr(), "old.txt");
}

// Three outcomes are covered. A missing or empty list, or a single default or null envelope,
// writes nothing. Loop-aware constants write plain floats in rle_db. As soon as one envelope is
// simple or has a point away from time 0, the whole list goes to rle_dbe, constants included.
TEST(ReelixDeckEntryTest, EnvelopesAreSavedInTheirShortestForm) {
  struct Row {
    const char* name;
    ReelixGainEnvelopeListRef list;
    const char* records;
  };
  // A list can hold a null reference, so it is appended by hand here; saving must treat it like a
  // default envelope.
  ReelixGainEnvelopeListRef nullElement(NewObject<ReelixGainEnvelopeList>());
  ASSERT_EQ(nullElement->AppendItem(ReelixGainEnvelopeRef()), 0);
  // An empty simple envelope is still written, since its type differs from the loop-aware default.
  // In the last row the digits after the dot count units of 1/48000 second, not decimals:
  // 00:00:00.00005 is time 5.
  const Row rows[] = {
      {"NoList", ReelixGainEnvelopeListRef(), ""},
      {"EmptyList", ReelixGainEnvelopeListRef(NewObject<ReelixGainEnvelopeList>()), ""},
      {"OneDefaultEnvelope", ListOf("0.0dB"), ""},
      {"OneNullEnvelope", nullElement, ""},
      {"OneSimpleEmptyEnvelope", ListOf("(0.0dB)"), "rec('rle_dbe', 'RLge', raw([struct.pack('<BBf', 0, 0, 0.0)]))"},
      {"LoopAwareConstants", ListOf("-6, 0"), "rec('rle_db', 'FLOT', struct.pack('<ff', -6.0, 0.0))"},
      {"OnePointAwayFromZero", ListOf("-6, [-3@00:00:00.00005]"),
       "rec('rle_dbe', 'RLge', raw([struct.pack('<BBf', 1, 0, -6.0), "
       "struct.pack('<BB', 1, 1) + u32(1) + struct.pack('<qf', 5, -3.0)]))"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReelixDeckEntry entry;
    entry.SetGainEnvelopeList(row.list);
    EXPECT_EQ(DeckEntryBytes(entry), PeerEntry(row.records));
  }
}

// A 0.0 in rle_db comes back as an envelope without points, not as one with a 0 dB point;
// otherwise it would not be equal to a default envelope. It still keeps its place in the list, as
// position ties an envelope to its track.
TEST(ReelixDeckEntryTest, ConstantGainsRestoreAsEnvelopes) {
  ReelixDeckEntry entry;
  ASSERT_EQ(RestoreEntry(PeerEntry("rec('rle_db', 'FLOT', struct.pack('<ff', -6.0, 0.0))"), entry), 0);
  const ReelixGainEnvelopeListRef list = entry.GetGainEnvelopeList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->GetNumItems(), 2u);
  EXPECT_STREQ((*list)[0]->ToString(0).Cstr(), "-6.0dB");
  EXPECT_TRUE((*list)[1]->IsDefault());
}

// The old values are power ratios, converted with 10 * log10: 1.0 is 0 dB and leaves a default
// envelope, while 0.5 is -3.0103 dB. With a factor of 20 it would be about -6.02.
TEST(ReelixDeckEntryTest, ReadsOlderLinearGains) {
  ReelixDeckEntry entry;
  // "rle_gn" wins over "rle_db"; 0 and below is silence.
  ASSERT_EQ(RestoreEntry(PeerEntry("rec('rle_gn', 'FLOT', struct.pack('<fff', 1.0, 0.5, 0.0)), "
                                   "rec('rle_db', 'FLOT', struct.pack('<f', -1.0))"),
                         entry),
            0);
  const ReelixGainEnvelopeListRef list = entry.GetGainEnvelopeList();
  ASSERT_TRUE(list);
  // Three items match the three rle_gn values; had the lone rle_db value been used or appended,
  // the count would be one or four.
  ASSERT_EQ(list->GetNumItems(), 3u);
  EXPECT_TRUE((*list)[0]->IsDefault());
  float gain = 0.0f;
  ASSERT_TRUE((*list)[1]->IsConstant(false, &gain));
  EXPECT_NEAR(gain, -3.0103f, 1e-4);
  EXPECT_EQ((*list)[1]->GetType(), kGainEnvelopeLoopAware);
  ASSERT_TRUE((*list)[2]->IsConstant(false, &gain));
  // Silence is set directly to -90 and not computed from a logarithm, so an exact comparison
  // holds.
  EXPECT_EQ(gain, -90.0f);
}

// A damaged envelope costs one log line and its own slot, not the whole restore. The one-byte item
// in the middle is dropped without a placeholder, so the third item moves up to index 1.
TEST(ReelixDeckEntryTest, SkipsEnvelopesThatDoNotUnflatten) {
  msgkit_test::LogCapture log(kLogError);
  ReelixDeckEntry entry;
  ASSERT_EQ(RestoreEntry(PeerEntry("rec('rle_dbe', 'RLge', raw([struct.pack('<BBf', 1, 0, -1.0), b'\\x05', "
                                   "struct.pack('<BBf', 0, 0, -2.0)])), "
                                   "rec('rle_db', 'FLOT', struct.pack('<f', -9.0))"),
                         entry),
            0);
  // rle_dbe takes precedence over rle_db even when some of its items are refused, so the -9.0 must
  // not show up here.
  const ReelixGainEnvelopeListRef list = entry.GetGainEnvelopeList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->GetNumItems(), 2u);
  EXPECT_STREQ(list->ToString(0).Cstr(), "-1.0dB, (-2.0dB)");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("ReelixDeckEntry: Error unflattening ReelixGainEnvelope!"), std::string::npos);
}

TEST(ReelixDeckEntryTest, ReadsEveryChannelForm) {
  struct Row {
    const char* name;
    const char* records;
    std::vector<int16_t> channels;
  };
  // A packed word holds the first channel in its low 16 bits and the last, inclusive, in its high
  // 16 bits: 2 | 4 << 16 is 2 to 4. Packed words come out sorted and without duplicates, so 1-3
  // and 2-5 give 1 to 5. Three bytes are not a whole word and give no channels, yet the restore
  // succeeds. The 16-bit and 8-bit forms are taken as they stand.
  const Row rows[] = {
      {"Int16", "rec('rle_chn', 'SHRT', struct.pack('<hhh', 4, -1, 300))", {4, -1, 300}},
      {"Int8", "rec('rle_chn', 'BYTE', struct.pack('<bb', 3, -1))", {3, -1}},
      {"PackedRanges", "rec('rle_chn', 'RAWT', raw([u32(2 | 4 << 16) + u32(0)]))", {0, 2, 3, 4}},
      {"PackedOverlapping", "rec('rle_chn', 'RAWT', raw([u32(1 | 3 << 16) + u32(2 | 5 << 16)]))", {1, 2, 3, 4, 5}},
      {"PackedNotWholeWords", "rec('rle_chn', 'RAWT', raw([b'\\x01\\x00\\x02']))", {}},
      {"Absent", "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReelixDeckEntry entry;
    // Starts with a channel already set, so the rows that expect an empty list also prove that the
    // restore clears the old one.
    entry.SetChannelsFromText("9", kChannelCountOpen);
    ASSERT_EQ(RestoreEntry(PeerEntry(row.records), entry), 0);
    EXPECT_EQ(EntryChannels(entry), row.channels);
  }
}

TEST(ReelixDeckEntryTest, PackedChannelsFromFileAreBounded) {
  // 4,000 words each claiming all 65,536 values: at most 65,536 distinct channels.
  ReelixDeckEntry entry;
  // Read as int16_t, the word runs from -32768 to 32767. The repeats must collapse as they are
  // read; expanding them first would make 4,000 * 65,536, about 262 million channels.
  ASSERT_EQ(RestoreEntry(PeerEntry("rec('rle_chn', 'RAWT', raw([u32(0x8000 | 0x7FFF << 16) * 4000]))"), entry), 0);
  EXPECT_EQ(entry.GetChannels().GetNumItems(), 65536u);
  // The values are ordered as signed numbers; unsigned ordering would put 0 first.
  EXPECT_EQ(entry.GetChannels()[0], -32768);
}

TEST(ReelixDeckEntryTest, ReadsOlderChannelCountFlag) {
  struct Row {
    const char* name;
    const char* records;
    int32_t mode;
  };
  // The older flag maps straight to modes 1 and 0. rle_ccm wins when both are present, and with
  // neither the mode falls back to the default 0.
  const Row rows[] = {
      {"UspTrue", "rec('rle_usp', 'BOOL', b'\\x01')", 1},
      {"UspFalse", "rec('rle_usp', 'BOOL', b'\\x00')", 0},
      {"CcmWins", "rec('rle_usp', 'BOOL', b'\\x01'), rec('rle_ccm', 'LONG', struct.pack('<i', 2))", 2},
      {"Neither", "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReelixDeckEntry entry;
    ASSERT_EQ(RestoreEntry(PeerEntry(row.records), entry), 0);
    EXPECT_EQ(entry.GetChannelCountMode(), row.mode);
  }
}

// Decodes the kind as first character minus '0', so '2' is 2 and '=' is 13. An empty string has no
// kind and is skipped, a later name replaces an earlier one of the same kind ("two" over "one"),
// and "0" alone is kept as an empty name for kind 0. That leaves three names from five strings.
TEST(ReelixDeckEntryTest, KeptNamesCarryTheirKindInFirstCharacter) {
  ReelixDeckEntry entry;
  ASSERT_EQ(RestoreEntry(PeerEntry("rec('rle_saa', 'CSTR', cstr([b'', b'2one', b'=tone', b'2two', b'0']))"), entry), 0);
  const auto& names = entry.GetNamesByKind();
  ASSERT_EQ(names.GetNumItems(), 3u);
  EXPECT_STREQ(names.GetValuePointer(2)->Cstr(), "two");
  EXPECT_STREQ(names.GetValuePointer(13)->Cstr(), "tone");
  EXPECT_STREQ(names.GetValuePointer(0)->Cstr(), "");
}

// Since saving omits default values, an absent field has to mean the default. Without a reset
// first, reusing an entry would keep loops 9 or the name "x" from its previous contents.
TEST(ReelixDeckEntryTest, RestoreStartsFromDefaults) {
  ReelixDeckEntry entry;
  entry.SetLoops(9);
  entry.SetFileName("x");
  entry.SetGainEnvelopeList(ListOf("-3"));
  ASSERT_EQ(entry.GetNamesByKind().PutValue(4, "y"), 0);
  ASSERT_EQ(RestoreEntry(PeerEntry(""), entry), 0);
  EXPECT_TRUE(entry == ReelixDeckEntry());
}

TEST(ReelixDeckEntryTest, PrintsChannelRuns) {
  struct Row {
    std::vector<int16_t> channels;
    const char* text;
  };
  // A run goes up or down by one and two channels are enough for it. A change of direction starts
  // a new run from the next unused channel, so 0, 1, 2, 1, 0 prints as "1-3,2-1". An unassigned -1
  // prints as 0 and is not drawn into a run, though 0 and -1 are neighbours.
  const Row rows[] = {
      {{0, 1, 2, 4}, "1-3,5"},   {{3, 2, 1}, "4-2"},          {{0, 1}, "1-2"},       {{0, 2}, "1,3"},
      {{}, ""},                  {{0, 1, 2, -1, -1}, "1-3,0,0"}, {{5, -1, 6}, "6,0,7"}, {{0, 1, 2, 1, 0}, "1-3,2-1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ReelixDeckEntry entry;
    // Channels are appended directly, not parsed, because parsing drops duplicates and could not
    // produce 0, 1, 2, 1, 0.
    for (int16_t c : row.channels) ASSERT_EQ(entry.GetChannels().AppendItem(c), 0);
    EXPECT_STREQ(entry.GetChannelsText().Cstr(), row.text);
  }
}

TEST(ReelixDeckEntryTest, ParsesChannelText) {
  struct Row {
    const char* text;
    std::vector<int16_t> channels;
  };
  // A repeated channel is dropped, but 0 may repeat since it stands for an unassigned track: "1-3,
  // 3, 0 0" keeps both zeros. Numbers above the limit, even ones too long for an integer, become
  // channel 512. Tabs, spaces and commas separate, and empty pieces are ignored. Ranges may run
  // down and reach 0.
  const Row rows[] = {
      {"1-3, 3, 0 0", {0, 1, 2, -1, -1}},
      {"600", {512}},
      {"1 1", {0}},
      {"3-3", {2}},
      {"4-2", {3, 2, 1}},
      {"2-0", {1, 0, -1}},
      {"1\t5,,", {0, 4}},
      {"99999999999999999999999", {512}},
      {"", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ReelixDeckEntry entry;
    entry.SetChannelsFromText(row.text, kChannelCountFromFirst);
    EXPECT_EQ(EntryChannels(entry), row.channels);
    // The mode is stored even when the text holds no channels.
    EXPECT_EQ(entry.GetChannelCountMode(), kChannelCountFromFirst);
  }
  ReelixDeckEntry entry;
  entry.SetChannelsFromText("1-3, 3, 0 0", kChannelCountOpen);
  EXPECT_STREQ(entry.GetChannelsText().Cstr(), "1-3,0,0");
  // The result counts from zero, so text channel 3 is 2. The argument is the answer for a list
  // without channels.
  EXPECT_EQ(entry.GetHighestChannel(-7), 2);
  EXPECT_EQ(ReelixDeckEntry().GetHighestChannel(-7), -7);
}

// The first differing position decides, even against a longer list: "1,3" sorts after "1,2,9". If
// one list is the beginning of the other, the shorter sorts first. Results are exactly -1, 0 or 1.
TEST(ReelixDeckEntryTest, ComparesChannelListsFromTheFront) {
  auto with = [](const char* text) {
    ReelixDeckEntry entry;
    entry.SetChannelsFromText(text, 0);
    return entry;
  };
  EXPECT_EQ(with("1,2").CompareChannels(with("1,3")), -1);
  EXPECT_EQ(with("1,3").CompareChannels(with("1,2,9")), 1);
  EXPECT_EQ(with("1,2,3").CompareChannels(with("1,2")), 1);
  EXPECT_EQ(with("1,2").CompareChannels(with("1,2,3")), -1);
  EXPECT_EQ(with("4-2").CompareChannels(with("4,3,2")), 0);
}

TEST(ReelixDeckEntryTest, ExpandsLengthByLoopPasses) {
  struct Row {
    const char* name;
    int64_t loopStart, loopEnd, loops, material, expanded;
  };
  // The result is the material plus (loops - 1) times the loop body: 1000 + 2 * 200 = 1400, and
  // zero passes take one body away, giving 800. A loop end of -1 means the end of the material, so
  // the body is 900 in LoopToEndOfFile. A start past the material leaves no body, so even endless
  // looping gives 1000. An unknown length of -1 stays unknown, and a product too large for int64_t
  // becomes kEntryNoTime.
  const Row rows[] = {
      {"ThreePasses", 100, 300, 3, 1000, 1400},
      {"NoPass", 100, 300, 0, 1000, 800},
      {"Endless", 100, 300, -1, 1000, kEntryNoTime},
      {"OnePass", 100, 300, 1, 1000, 1000},
      {"LoopToEndOfFile", 100, -1, 2, 1000, 1900},
      {"StartPastMaterial", 1500, -1, 2, 1000, 1000},
      {"EndlessWithoutBody", 1500, -1, -1, 1000, 1000},
      {"MaterialUnknown", 100, 300, 3, -1, -1},
      {"MaterialWithoutEnd", 100, 300, 3, kEntryNoTime, kEntryNoTime},
      {"PassesPastInt64", 0, -1, INT64_MAX / 3, 1000, kEntryNoTime},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReelixDeckEntry entry;
    entry.SetLoopStart(row.loopStart);
    entry.SetLoopEnd(row.loopEnd);
    entry.SetLoops(row.loops);
    EXPECT_EQ(entry.GetExpandedLength(row.material), row.expanded);
  }
}

TEST(ReelixDeckEntryTest, FindsOverlapsAndChannelConflicts) {
  ReelixDeckEntry first;
  ReelixDeckEntry second;
  second.SetPlayAt(1000);
  first.SetChannelsFromText("1-4", 1);
  second.SetChannelsFromText("0,4", 1);
  // The own length comes first, then the other entry's. The first entry starts at the default 0
  // and covers 0 up to but not including 1000, so it merely touches the second one; a length of
  // 1001 makes them share one unit.
  EXPECT_FALSE(first.OverlapsInTime(second, 1000, 500));
  EXPECT_FALSE(second.OverlapsInTime(first, 500, 1000));
  EXPECT_TRUE(first.OverlapsInTime(second, 1001, 500));
  EXPECT_TRUE(second.OverlapsInTime(first, 500, 1001));
  EXPECT_TRUE(first.OverlapsInTime(second, kEntryNoTime, 5));
  // The second entry starts at 1000 and has no end. Since 1000 + INT64_MAX does not fit an
  // int64_t, the end must be capped, not summed, for this comparison to hold.
  EXPECT_FALSE(first.OverlapsInTime(second, 1000, kEntryNoTime));
  EXPECT_TRUE(first.OverlapsInTime(second, 1001, kEntryNoTime));
  EXPECT_FALSE(first.OverlapsInTime(second, 5000, 0));  // an empty span shares nothing

  // The channels 0-3 and -1, 3 share channel 3, so here time alone decides.
  EXPECT_FALSE(first.ConflictsWith(second, 1000, 500));
  EXPECT_TRUE(first.ConflictsWith(second, 1001, 500));
  // An entry is not in conflict with itself, although it shares all its time and channels.
  EXPECT_FALSE(first.ConflictsWith(first, 1001, 1001));
  second.SetChannelsFromText("0,5", 1);  // only the unassigned track in common
  first.SetChannelsFromText("0,1", 1);
  EXPECT_FALSE(first.ConflictsWith(second, 1001, 500));
  first.SetChannelsFromText("5", 1);
  EXPECT_TRUE(first.ConflictsWith(second, 1001, 500));
  // A recording produces no output, so sharing channel 4 with a playing entry is allowed.
  second.SetKind(kReelixEntryRecord);
  EXPECT_FALSE(first.ConflictsWith(second, 1001, 500));
  // Kind 6 is an output kind again, which leaves the disabled flag as the sole reason for the next
  // result.
  second.SetKind(6);
  second.SetEnabled(false);
  EXPECT_FALSE(first.ConflictsWith(second, 1001, 500));
}

TEST(ReelixDeckEntryTest, NamesKindsFormatsAndDepths) {
  struct Row {
    uint8_t kind;
    const char* name;
    bool output;
    bool channels;
  };
  // Kinds 9, 10 and 14 have no name, yet 14 takes channels: in this table 9 and 10 are the
  // exceptions, and a missing name does not imply missing channels. The record kind builds its
  // name from format 1 and depth 2, which are set for all rows but show up in that one.
  const Row rows[] = {
      {0, "Playback", true, true},        {1, "Record AIFF 24bit", false, true}, {2, "Voice Detect", false, true},
      {3, "Train Speech", false, true},   {4, "Train Music", false, true},       {5, "Sine Wave", true, true},
      {6, "Pink Noise", true, true},      {7, "White Noise", true, true},        {8, "Square Wave", true, true},
      {9, "???", false, false},           {10, "???", false, false},             {11, "Train Silence", false, true},
      {12, "Triangle Wave", true, true},  {13, "Sawtooth Wave", true, true},     {14, "???", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReelixDeckEntry entry;
    entry.SetKind(row.kind);
    entry.SetFileFormat(1);
    entry.SetBitDepth(2);
    entry.SetFileName("show/act1/cue.wav");
    EXPECT_STREQ(entry.GetKindName().Cstr(), row.name);
    EXPECT_EQ(IsDeckPlaybackMode(row.kind), row.output);
    EXPECT_EQ(ReelixEntryKindTakesChannels(row.kind), row.channels);
    // Playback and recording show the last part of the file path; the other kinds use no file name
    // here even though one is set.
    EXPECT_STREQ(entry.GetDisplayName().Cstr(), row.kind < 2 ? "cue.wav" : row.name);
  }
  ReelixDeckEntry record;
  record.SetKind(kReelixEntryRecord);
  record.SetFileFormat(7);
  record.SetBitDepth(5);
  EXPECT_STREQ(record.GetKindName().Cstr(), "Record ??? ???");
  record.SetFileName("plain");
  EXPECT_STREQ(record.GetDisplayName().Cstr(), "plain");

  // The second argument is returned when nothing is recognised; 9 is no valid result, so it cannot
  // be mistaken for a match. Letter case is ignored.
  EXPECT_EQ(GuessFileFormat("Take.AIFF", 9), 1);
  EXPECT_EQ(GuessFileFormat("take.Wav", 9), 0);
  EXPECT_EQ(GuessFileFormat("take.mp3", 9), 9);
  // "Float 32" contains both words, so the test for float has to come before the one for 32, or it
  // would yield 1.
  EXPECT_EQ(GuessBitDepth("Float 32", 9), 0);
  EXPECT_EQ(GuessBitDepth("32-bit", 9), 1);
  EXPECT_EQ(GuessBitDepth("24", 9), 2);
  EXPECT_EQ(GuessBitDepth("16bit", 9), 3);
  EXPECT_EQ(GuessBitDepth("8 bit", 9), 4);
  EXPECT_EQ(GuessBitDepth("pcm", 9), 9);
}

// Decides whether two entries draw on the same source. Start time, loop count and channels may
// differ, while the file offset counts for any kind tested here.
TEST(ReelixDeckEntryTest, SameMaterialIgnoresPlacementAndChannels) {
  ReelixDeckEntry a;
  a.SetFileName("x.wav");
  a.SetKind(kReelixEntryRecord);
  ReelixDeckEntry b(a);
  b.SetPlayAt(500);
  b.SetLoops(4);
  b.SetChannelsFromText("3", 1);
  EXPECT_TRUE(a.SameMaterial(b));
  b.SetBitDepth(3);
  EXPECT_FALSE(a.SameMaterial(b));
  // The depths still differ at this point. Both entries have to become playback before that
  // difference stops counting.
  b.SetKind(kReelixEntryPlayback);
  a.SetKind(kReelixEntryPlayback);
  EXPECT_TRUE(a.SameMaterial(b));  // the format counts for recordings only
  b.SetFileOffset(1);
  EXPECT_FALSE(a.SameMaterial(b));

  ReelixDeckEntry c;
  c.SetFileOffset(10);
  c.SetLoops(2);
  c.SetFileName("f.wav");
  // The hyphen is both separator and minus sign, so "10--1-2" reads as offset 10, an unset length
  // of -1 and 2 loops.
  EXPECT_STREQ(c.GetCacheKey(7).Cstr(), "7-0-10--1-2-0--1-f.wav");
}

TEST(ReelixDeckEntryTest, DebugTextShowsSettingsAndEnvelopes) {
  ReelixDeckEntry entry;
  entry.SetFileName("a.wav");
  entry.SetChannelsFromText("1-2", kChannelCountFixed);
  entry.SetGainEnvelopeList(ListOf("-6, (-3)"));
  entry.SetPlayAt(48000);
  // The argument is the indent in spaces. A value of -1 prints as a word such as (FileLength),
  // (EndOfFile) or (None), and 48000 units print as one second.
  EXPECT_STREQ(entry.ToString(2).Cstr(),
               "  Enabled=1 Type=Playback Sends=U1-2 FileName=[a.wav] Level=(-6.0dB, (-3.0dB)) "
               "PlayAt=00:00:01.00000 FileOffset=00:00:00.00000 PlayLength=(FileLength) Loops=1 "
               "LoopStart=00:00:00.00000 LoopEnd=(EndOfFile) LengthHint=(None)");
  entry.SetLoops(-1);
  entry.SetPlayLength(24000);
  entry.SetLoopEnd(12000);
  // Zero is a real length hint and prints as a time; -1 alone stands for none. An unknown count
  // mode such as 7 prints as '?', and a missing list as empty parentheses.
  entry.SetLengthHint(0);
  entry.SetChannelCountMode(7);
  entry.SetGainEnvelopeList(ReelixGainEnvelopeListRef());
  EXPECT_STREQ(entry.ToString(0).Cstr(),
               "Enabled=1 Type=Playback Sends=?1-2 FileName=[a.wav] Level=() PlayAt=00:00:01.00000 "
               "FileOffset=00:00:00.00000 PlayLength=00:00:00.24000 Loops=(Infinite) LoopStart=00:00:00.00000 "
               "LoopEnd=00:00:00.12000 LengthHint=00:00:00.00000");
}

TEST(ReelixDeckEntryTest, RunsOutOfMemoryMakingEnvelopeList) {
  msgkit_test::LogCapture log;
  Message archive;
  // Put into the Message directly, since an entry with a single default envelope would save no
  // field and the restore would then have no list to allocate.
  ASSERT_EQ(archive.AppendFlattened("rle_dbe", ReelixGainEnvelope()), 0);
  ASSERT_EQ(archive.AppendInt64("rle_so", 5), 0);
  ReelixDeckEntry entry;
  {
    // Makes the first allocation after this line fail. The archive is built beforehand and the
    // guard ends with the block, so neither the setup nor the later checks are hit.
    msgkit_test::FailureGuard failList(1);
    EXPECT_EQ(entry.SetFromMessage(archive), -1);
  }
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines[0].find("ERROR--OUT OF MEMORY!"), std::string::npos);
  EXPECT_EQ(entry.GetPlayAt(), 0);  // fields after the envelopes were not read
}

// What an entry becomes after its archive: envelope lists in their archived form.
ReelixDeckEntry AfterArchive(const ReelixDeckEntry& entry) {
  ReelixDeckEntry out(entry);
  const ReelixGainEnvelopeListRef list = entry.GetGainEnvelopeList();
  // These are the cases in which saving writes no envelope field, so the restored entry has no
  // list at all, not an empty one.
  if (!list || list->IsEmpty() || (list->GetNumItems() == 1 && (!(*list)[0] || (*list)[0]->IsDefault()))) {
    out.SetGainEnvelopeList(ReelixGainEnvelopeListRef());
    return out;
  }
  // The copied entry may still refer to the same list, so new envelopes are made; clearing points
  // in the shared ones would alter the entry under test.
  ReelixGainEnvelopeListRef copy(NewObject<ReelixGainEnvelopeList>());
  for (uint32_t i = 0; i < list->GetNumItems(); ++i) {
    ReelixGainEnvelopeRef envelope(NewObject<ReelixGainEnvelope>());
    // A null element in a longer list is saved as a default envelope and comes back as an object,
    // not as null.
    if ((*list)[i]) *envelope = *(*list)[i];
    float gain = 1.0f;
    // A single 0 dB point at time 0 flattens to the constant 0.0, which is read back without
    // points.
    if (envelope->IsConstant(false, &gain) && gain == 0.0f) envelope->ClearPoints();
    EXPECT_EQ(copy->AppendItem(envelope), 0);
  }
  out.SetGainEnvelopeList(copy);
  return out;
}

TEST(ReelixDeckEntryTest, RandomEntriesSurviveMessageBytes) {
  // The fixed seed makes each run produce the same entries, so the round number in a failure is
  // enough to find it again.
  dbtest::RandomFields random(0x726c655f);
  for (int32_t round = 0; round < dbtest::kRoundTripCount; ++round) {
    SCOPED_TRACE(round);
    ReelixDeckEntry entry;
    for (int32_t i = random.Int(0, 3); i > 0; --i) {
      // The kind is stored as '0' plus its value in one character: 200 gives 248, while anything
      // above 207 would no longer fit in a byte.
      ASSERT_EQ(entry.GetNamesByKind().PutValue(uint8_t(random.Int(0, 200)), random.Text()), 0);
    }
    for (int32_t i = random.Int(0, 5); i > 0; --i) {
      // Appending directly allows duplicates and channels above the 512 limit of the text form;
      // the archive has to carry both.
      ASSERT_EQ(entry.GetChannels().AppendItem(int16_t(random.Int(-1, 600))), 0);
    }
    if (random.Bool()) {
      ReelixGainEnvelopeListRef list(NewObject<ReelixGainEnvelopeList>());
      for (int32_t i = random.Int(0, 3); i > 0; --i) {
        ReelixGainEnvelopeRef envelope;
        if (random.Int(0, 5) > 0) {
          envelope = ReelixGainEnvelopeRef(NewObject<ReelixGainEnvelope>());
          // Just the two known types are drawn, because unflattening refuses others and the
          // element would be lost.
          envelope->SetType(uint8_t(random.Int(0, 1)));
          for (int32_t p = random.Int(0, 4); p > 0; --p) {
            // Time 0 and gain 0 are favoured so that constant and default envelopes, which have
            // their own archive forms, turn up often.
            ASSERT_EQ(envelope->PutPoint(uint32_t(random.Int(0, 2)), random.Bool() ? 0 : random.Int(0, 1 << 30),
                                         random.Bool() ? 0.0f : random.Float()),
                      0);
          }
        }
        ASSERT_EQ(list->AppendItem(envelope), 0);
      }
      entry.SetGainEnvelopeList(list);
    }
    entry.SetEnabled(random.Bool());
    entry.SetFileName(random.Text());
    // Mixing the default with random values covers both the omitted and the written form of a
    // field. The cast lets negative times through, and these must survive unchanged.
    entry.SetPlayAt(random.Bool() ? 0 : int64_t(random.Uint64()));
    entry.SetFileOffset(random.Bool() ? 0 : int64_t(random.Uint64()));
    entry.SetPlayLength(random.Bool() ? -1 : int64_t(random.Uint64()));
    entry.SetLoops(random.Bool() ? 1 : int64_t(random.Uint64()));
    entry.SetLoopStart(random.Bool() ? 0 : int64_t(random.Uint64()));
    entry.SetLoopEnd(random.Bool() ? -1 : int64_t(random.Uint64()));
    entry.SetLengthHint(random.Bool() ? -1 : int64_t(random.Uint64()));
    // The full byte range is used, since kinds, formats and depths without a name must be kept as
    // they are.
    entry.SetKind(uint8_t(random.Int(0, 255)));
    entry.SetFileFormat(uint8_t(random.Int(0, 255)));
    entry.SetBitDepth(uint8_t(random.Int(0, 255)));
    entry.SetChannelCountMode(random.Bool() ? 0 : int32_t(random.Uint()));

    ReelixDeckEntry read;
    ASSERT_EQ(RestoreEntry(DeckEntryBytes(entry), read), 0);
    // Compares with the expected archived form, not the entry itself, because null envelopes and 0
    // dB constants legitimately change on the way.
    EXPECT_TRUE(read == AfterArchive(entry)) << entry.ToString(0).Cstr() << "\n" << read.ToString(0).Cstr();
  }
}

}  // namespace
}  // namespace msgkit
