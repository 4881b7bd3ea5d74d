// MixerEntryEncodingTest.cpp — the bytes of every kind of mixer-settings entry, alone and
// mixed in one subcue, held to the encoding the frame has always been sent.
#include "controlpoints/ComponentCodes.h"
#include "cued/SubcueDataSender.h"
#include "cued/SubcueTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace msgkit::test {
namespace {

using namespace component;

// One entry to encode and what it must become. Cases() fills the members by position, so their
// order matters. In the expected bytes the first byte tells the kind of data sent (00 number or
// bool, 01 text, 02 int64, 03 message), and the second is the layout class, which is also the
// index into counts.
struct EntryCase {
  const char* name;
  std::string bytes;               // the entry's encoding ("" when it is not sent)
  std::vector<uint32_t> counts;    // entries per layout class
  std::vector<IndexRangeSet> components;
  ControlPointValue value;
  uint32_t wait = 0;
  uint32_t fade = 0;
  bool enabled = true;
  bool hasValue = true;
};

// The field names and values end up in the expected bytes of the deck media case, so a change here
// changes that case too.
ControlPointValue MessageValue() {
  MessageRef m = GetMessageFromPool(MakeTypeCode("medi"));
  EXPECT_EQ(m->AppendString("file", "take1.wav"), 0);
  EXPECT_EQ(m->AppendInt32("track", 3), 0);
  ControlPointValue value;
  value.SetMessage(m);
  return value;
}

// Steps of 3 leave a gap after each range, so neighbours cannot join into one. Even k gives a
// single index and odd k a pair: 0, 3-4, 6, 9-10 and so on.
Ranges Apart(int16_t count) {
  Ranges ranges;
  for (int16_t k = 0; k < count; ++k) ranges.push_back({int16_t(3 * k), int16_t(3 * k + (k % 2))});
  return ranges;
}

std::vector<EntryCase> Cases() {
  std::vector<EntryCase> cases;
  // After four header bytes come two index lists, each a count and then words, low 7 bits first:
  // 01 00 03 00 is one word, index 3. Wait, fade and value follow, each as a byte count and 7-bit
  // groups, lowest first: 300 is 2 * 128 + 44, so 02 2C 02, and 1500 is 11 * 128 + 92, so 02 5C
  // 0B.
  cases.push_back(EntryCase{"int32 level with wait and fade",
   "00 00 00 0E 01 00 03 00 01 00 00 00 02 2C 02 02 5C 0B 02 04 06",
   {1, 0, 0, 0},
   {Name(kInput), Name(kLevel), SetOf({{3, 3}})}, ControlPointValue(0.5f), 300,
   1500});
  // A range takes two words, the first marked with 40 in its high byte: 1 to 4 is 01 40 04 00. The
  // count is then 2, but it is still one range, so the layout class stays 0. A zero wait or fade
  // is the single byte 00.
  cases.push_back(EntryCase{"bool mute over a range",
   "00 00 00 08 02 00 01 40 04 00 01 00 00 00 00 00 01 01",
   {1, 0, 0, 0},
   {Name(kInput), Name(kMute), SetOf({{1, 4}})}, ControlPointValue(true)});
  // Text bytes keep only their low 7 bits: the UTF-8 pair C3 A9 goes out as 43 29. The length 06
  // counts bytes, not characters.
  cases.push_back(EntryCase{"string label",
   "01 00 00 01 01 00 03 00 01 00 02 00 00 00 06 56 6F 78 20 43 29",
   {1, 0, 0, 0},
   {Name(kInput), Name(kLabel), SetOf({{2, 2}})}, ControlPointValue(String("Vox \xC3\xA9"))});
  // 127 (7F) is the largest length one 7-bit byte can hold, so the 140 characters lose their last
  // 13.
  cases.push_back(EntryCase{"string label cut at 127",
   "01 00 00 01 01 00 03 00 01 00 02 00 00 00 7F 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 "
   "78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 "
   "78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 "
   "78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 "
   "78 78 78 78 78 78 78 78 78 78 78 78 78 78",
   {1, 0, 0, 0},
   {Name(kInput), Name(kLabel), SetOf({{2, 2}})},
   ControlPointValue(String(std::string(140, 'x').c_str()))});
  // The value has 45 significant bits and so needs seven 7-bit groups, which gives the count 07;
  // the lowest group, from the final BC, is 3C.
  cases.push_back(EntryCase{"int64 drive count",
   "02 00 05 09 01 00 01 00 01 00 02 00 01 07 01 09 07 3C 35 62 33 45 46 04",
   {1, 0, 0, 0},
   {Name(kFrame), Name(kDrive), Name(kCount), SetOf({{1, 1}}), SetOf({{2, 2}})},
   ControlPointValue(int64_t(0x123456789ABCLL)), 7, 9});
  cases.push_back(EntryCase{"message deck media",
   "03 00 05 01 01 00 01 00 01 00 02 00 00 00 01 70 02 00 01 30 30 4D 50 69 64 65 6D 01 00 00 00 06 "
   "00 00 00 5F 7A 6C 69 62 00 54 57 41 52 52 00 00 00 01 00 00 00 4A 00 00 00 63 69 6C 7A 45 00 00 "
   "00 78 5A 32 30 70 0D 48 4C 49 4D 65 62 60 60 60 05 62 34 4C 1C 54 06 20 10 60 67 21 20 07 11 08 "
   "39 00 38 24 31 3B 55 50 2F 3C 31 0C 01 0D 44 2B 4A 4C 4E 66 70 77 73 77 61 01 72 18 01 18 00 00 "
   "00 7F 7F 00 00 00 00 00 00 20 4A 40 77 50 47 3A 11 67 61",
   {1, 0, 0, 0},
   {Name(kReelix), Name(kDeck), Name(kMedia), SetOf({{1, 1}}), SetOf({{2, 2}})},
   MessageValue()});
  cases.push_back(EntryCase{"disabled",
   "",
   {0, 0, 0, 0},
   {Name(kInput), Name(kLevel), SetOf({{3, 3}})}, ControlPointValue(0.5f), 0, 0, false});
  // A value that is set goes out even though hasValue is false. The next case has the flag off and
  // no value either, and gives nothing.
  cases.push_back(EntryCase{"value without its mark",
   "00 00 00 0E 01 00 03 00 01 00 00 00 00 00 02 7E 05",
   {1, 0, 0, 0},
   {Name(kInput), Name(kLevel), SetOf({{3, 3}})}, ControlPointValue(0.25f), 0, 0, true,
   false});
  cases.push_back(EntryCase{"unset value",
   "",
   {0, 0, 0, 0},
   {Name(kInput), Name(kLevel), SetOf({{3, 3}})}, ControlPointValue(), 0, 0, true, false});
  cases.push_back(EntryCase{"NaN has no frame value",
   "",
   {0, 0, 0, 0},
   {Name(kInput), Name(kLevel), SetOf({{3, 3}})}, ControlPointValue(std::nanf(""))});
  cases.push_back(EntryCase{"text for a number",
   "00 00 00 0E 01 00 03 00 01 00 00 00 00 00 02 60 05",
   {1, 0, 0, 0},
   {Name(kInput), Name(kLevel), SetOf({{3, 3}})}, ControlPointValue(String("7"))});
  // An empty range set is the wildcard and is sent as a list with count 00 00. For this parameter
  // the last component's list is written first, so index 3 comes before the empty list.
  cases.push_back(EntryCase{"wildcard index",
   "00 00 00 3D 01 00 03 00 00 00 00 00 01 02",
   {1, 0, 0, 0},
   {Name(kInput), Name(kEQ), Name(kType), IndexRangeSet(), SetOf({{3, 3}})},
   ControlPointValue(2)});
  // kIndexNone is sent as a word of its own, 7E 7F, and so stays distinct from the wildcard's
  // empty list.
  cases.push_back(EntryCase{"none index",
   "00 00 00 3D 01 00 03 00 01 00 7E 7F 00 00 01 02",
   {1, 0, 0, 0},
   {Name(kInput), Name(kEQ), Name(kType), SetOf({{kIndexNone, kIndexNone}}), SetOf({{3, 3}})},
   ControlPointValue(2)});
  // An absent last index is sent as index 0, not as a wildcard: the first list is 01 00 00 00.
  cases.push_back(EntryCase{"missing last index",
   "00 00 00 3D 01 00 00 00 01 00 02 00 00 00 01 02",
   {1, 0, 0, 0},
   {Name(kInput), Name(kEQ), Name(kType), SetOf({{2, 2}})}, ControlPointValue(2)});
  // Both lists hold several ranges, which makes this layout class 3. The times sit on either side
  // of a group boundary: 0x7F fits one group (01 7F), 0x80 needs two (02 00 01). The value -1 is
  // sent as its unsigned 32-bit pattern, which takes five groups.
  cases.push_back(EntryCase{"two ranges in both dimensions",
   "00 03 00 3D 03 00 00 00 02 40 05 00 03 00 01 00 03 40 04 00 01 7F 02 00 01 05 7F 7F 7F 7F 0F",
   {0, 0, 0, 1},
   {Name(kInput), Name(kEQ), Name(kType), SetOf({{1, 1}, {3, 4}}), SetOf({{0, 0}, {2, 5}})},
   ControlPointValue(-1), 0x7F, 0x80});
  // Only one of the two lists has several ranges, which is class 2. Its 35 single indexes and 35
  // pairs make 35 + 70 = 105 words, hence the count 69 00. Indexes from 128 up spill into the high
  // byte beside the range mark: the pair 129-130 is 01 41 02 01.
  cases.push_back(EntryCase{"many ranges",
   "00 02 00 3D 01 00 01 00 69 00 00 00 03 40 04 00 06 00 09 40 0A 00 0C 00 0F 40 10 00 12 00 15 40 "
   "16 00 18 00 1B 40 1C 00 1E 00 21 40 22 00 24 00 27 40 28 00 2A 00 2D 40 2E 00 30 00 33 40 34 00 "
   "36 00 39 40 3A 00 3C 00 3F 40 40 00 42 00 45 40 46 00 48 00 4B 40 4C 00 4E 00 51 40 52 00 54 00 "
   "57 40 58 00 5A 00 5D 40 5E 00 60 00 63 40 64 00 66 00 69 40 6A 00 6C 00 6F 40 70 00 72 00 75 40 "
   "76 00 78 00 7B 40 7C 00 7E 00 01 41 02 01 04 01 07 41 08 01 0A 01 0D 41 0E 01 10 01 13 41 14 01 "
   "16 01 19 41 1A 01 1C 01 1F 41 20 01 22 01 25 41 26 01 28 01 2B 41 2C 01 2E 01 31 41 32 01 34 01 "
   "37 41 38 01 3A 01 3D 41 3E 01 40 01 43 41 44 01 46 01 49 41 4A 01 4C 01 4F 41 50 01 01 01 01 02 "
   "01 01",
   {0, 0, 1, 0},
   {Name(kInput), Name(kEQ), Name(kType), SetOf(Apart(70)), SetOf({{1, 1}})},
   ControlPointValue(1), 1, 2});
  cases.push_back(EntryCase{"negative index",
   "00 00 00 0E 00 00 01 00 00 00 00 00 02 78 05",
   {1, 0, 0, 0},
   {Name(kInput), Name(kLevel), SetOf({{-2, -2}})}, ControlPointValue(0.0f)});
  // One entry becomes two on the wire, one for each slot, alike except for the parameter bytes 04
  // 17 and 04 18; that is why class 0 counts 2.
  cases.push_back(EntryCase{"Ambra VGroup both slots",
   "00 00 04 17 01 00 01 00 01 00 02 00 01 0A 01 14 01 04 00 00 04 18 01 00 01 00 01 00 02 00 01 0A "
   "01 14 01 04",
   {2, 0, 0, 0},
   {Name(kAmbra), Name(kChannel), Name(kVGroup), SetOf({{1, 1}}), SetOf({{2, 2}}), SetOf({{0, 1}})},
   ControlPointValue(3), 10, 20});
  cases.push_back(EntryCase{"Ambra VGroup without slots",
   "",
   {0, 0, 0, 0},
   {Name(kAmbra), Name(kChannel), Name(kVGroup), SetOf({{1, 1}}), SetOf({{2, 2}})},
   ControlPointValue(3)});
  cases.push_back(EntryCase{"no frame parameter",
   "",
   {0, 0, 0, 0},
   {Name(kServer), Name(kChecksum)}, ControlPointValue(1)});
  cases.push_back(EntryCase{"no components",
   "",
   {0, 0, 0, 0},
   {}, ControlPointValue(1)});
  return cases;
}

MixerParameterAddressesEntryRef EntryOf(const EntryCase& c) {
  // The flags are set after MakeEntry, which takes only components, value and times, so that a
  // case can switch hasValue off while its value stays set.
  MixerParameterAddressesEntryRef entry = MakeEntry(c.components, c.value, c.wait, c.fade);
  entry->GetTarget().enabled = c.enabled;
  entry->GetTarget().hasValue = c.hasValue;
  return entry;
}

// Encodes the data and returns it as hex, checking on the way that the end offsets never go back
// and that the last one is the total length. With nothing sent there are no ends, and both sides
// of that check are 0. counts may be null.
std::string Encoded(const MixerParameterSubcueData& data, std::vector<uint32_t>* counts) {
  EncodedMixerEntries out;
  EXPECT_EQ(SubcueDataSender::EncodeMixerEntries(data, out), 0);
  if (counts != nullptr) counts->assign(out.counts, out.counts + 4);
  uint32_t start = 0;
  for (const uint32_t end : out.ends) {
    EXPECT_GE(end, start);
    start = end;
  }
  EXPECT_EQ(start, out.bytes.GetLength());
  return Hex(out.bytes.GetData(), out.bytes.GetLength());
}

TEST(MixerEntryEncodingTest, EachEntryKindKeepsItsBytes) {
  for (const EntryCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    MixerParameterSubcueData data;
    ASSERT_EQ(data.GetEntries().AppendItem(EntryOf(c)), 0);
    std::vector<uint32_t> counts;
    EXPECT_EQ(Encoded(data, &counts), c.bytes);
    EXPECT_EQ(counts, c.counts);
  }
}

// Component sets that lie around the end of their ring (the first one prepended after
// the others grew the array) encode as the same sets in order.
TEST(MixerEntryEncodingTest, ComponentsAroundTheRingKeepTheirBytes) {
  for (const EntryCase& c : Cases()) {
    if (c.components.size() < 4) continue;
    SCOPED_TRACE(c.name);
    MixerParameterAddressesEntryRef entry =
        MakeEntry(std::vector<IndexRangeSet>(c.components.begin() + 1, c.components.end()), c.value, c.wait, c.fade);
    Queue<IndexRangeSet>& components = entry->GetAddresses().GetComponents();
    // Puts the first component back in front, so the list reads the same as in the case and must
    // give the same bytes.
    ASSERT_EQ(components.PrependItem(c.components[0]), 0);
    // Proves that the items really wrap: the last one is not where it would be if they lay in one
    // run from the head. Without this the test could pass on a contiguous array.
    ASSERT_NE(&components[components.GetNumItems() - 1], components.HeadPointer() + components.GetNumItems() - 1);
    entry->GetTarget().enabled = c.enabled;
    entry->GetTarget().hasValue = c.hasValue;
    MixerParameterSubcueData data;
    ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
    EXPECT_EQ(Encoded(data, nullptr), c.bytes);
  }
}

// A subcue whose entry list lies around the end of its ring (entries taken from the
// head and appended again) encodes its entries in list order, the wrapped part too.
TEST(MixerEntryEncodingTest, EntriesAroundTheRingKeepTheirOrder) {
  const std::vector<EntryCase> cases = Cases();
  MixerParameterSubcueData data;
  MixerParameterEntryQueue& entries = data.GetEntries();
  for (const EntryCase& c : cases) ASSERT_EQ(entries.AppendItem(EntryOf(c)), 0);
  // Turning the list by all but two entries makes it start at the second last case, followed by
  // the last and then the first.
  const size_t turned = cases.size() - 2;
  for (size_t k = 0; k < turned; ++k) {
    MixerParameterAddressesEntryRef entry;
    ASSERT_EQ(entries.RemoveHeadItem(entry), 0);
    ASSERT_EQ(entries.AppendItem(entry), 0);
  }
  uint32_t wrappedLength = 0;
  // A second segment exists only when the ring wraps, so this guards the setup before the encoding
  // is compared.
  ASSERT_NE(entries.GetSegment(1, &wrappedLength), nullptr);
  ASSERT_GT(wrappedLength, 0u);
  std::string expected;
  for (size_t k = 0; k < cases.size(); ++k) {
    // Follows the turned order by index: k = 0 is cases[turned], and the modulo leads back to
    // cases[0] at k = 2.
    const EntryCase& c = cases[(turned + k) % cases.size()];
    if (!c.bytes.empty()) expected += (expected.empty() ? "" : " ") + c.bytes;
  }
  EXPECT_EQ(Encoded(data, nullptr), expected);
}

// Many kinds in one subcue, each pattern met again after others and the whole far past
// one sysex: every entry keeps the bytes it has alone, in order, with its own end.
TEST(MixerEntryEncodingTest, MixedEntriesKeepTheirBytesInOrder) {
  const std::vector<EntryCase> cases = Cases();
  MixerParameterSubcueData data;
  std::string expected;
  std::vector<uint32_t> expectedCounts(4, 0);
  std::vector<uint32_t> expectedEnds;
  uint32_t length = 0;
  constexpr size_t kRounds = 40;
  for (size_t round = 0; round < kRounds; ++round) {
    for (size_t k = 0; k < cases.size(); ++k) {
      // Forward on even rounds, backward on odd ones: each pattern follows another.
      const EntryCase& c = cases[round % 2 == 0 ? k : cases.size() - 1 - k];
      ASSERT_EQ(data.GetEntries().AppendItem(EntryOf(c)), 0);
      // Entries that are not sent stay in the list between the others, but must add no bytes,
      // counts or ends.
      if (c.bytes.empty()) continue;
      expected += (expected.empty() ? "" : " ") + c.bytes;
      for (size_t i = 0; i < 4; ++i) expectedCounts[i] += c.counts[i];
      // Hex text of n bytes has 3n - 1 characters, since the last byte has no space after it: 62
      // characters are 21 bytes.
      const uint32_t entryBytes = static_cast<uint32_t>((c.bytes.size() + 1) / 3);
      const uint32_t sent = c.counts[0] + c.counts[1] + c.counts[2] + c.counts[3];
      // An entry sent in several parts has one end for each part, taken as equal in size: the 36
      // bytes of the two VGroup slots end at length + 18 and length + 36.
      for (uint32_t n = 1; n <= sent; ++n) expectedEnds.push_back(length + entryBytes * n / sent);
      length += entryBytes;
    }
  }
  EncodedMixerEntries out;
  ASSERT_EQ(SubcueDataSender::EncodeMixerEntries(data, out), 0);
  EXPECT_GT(out.bytes.GetLength(), 4u * 4096);  // several of the encoder's blocks
  EXPECT_EQ(Hex(out.bytes.GetData(), out.bytes.GetLength()), expected);
  // Over the 40 rounds this comes to 560, 0, 40 and 40: each round sends 14 entries of class 0 and
  // one each of classes 2 and 3.
  EXPECT_EQ(std::vector<uint32_t>(out.counts, out.counts + 4), expectedCounts);
  EXPECT_EQ(out.ends, expectedEnds);
}

}  // namespace
}  // namespace msgkit::test
