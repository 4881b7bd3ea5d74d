// MixerParameterSubcueDataTest.cpp — mixer-settings data: 'dbon' archives, texts, recall sets and per-entry edits.
#include "db/MixerParameterSubcueData.h"

#include "DBObjectTestSupport.h"
#include "MixerParameterTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "db/MixerParameterSubcueDataInternal.h"
#include "msgkit/message/MessagePeer.h"
#include "util/DisplayNormalizerForCategory.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using namespace mptest;

// Python helpers for the flattened pattern ("csi5") and target items.
const char* kPatternPeer = R"PY(
def rng(a, b): return struct.pack('<hh', a, b)
def comp(*ranges): return u32(4 * len(ranges)) + b''.join(ranges)
def csi5(*comps): return u32(len(comps)) + b''.join(comps)
INPUT, OUTPUT, AUX, LEVEL, MUTE, PAN = -114, -113, -112, -94, -91, -89
def one(v): return comp(rng(v, v))
)PY";

// Scripts run with the helpers above in front and have to write their result as hex text to
// sys.stdout. An index in a script is zero-based, while pattern texts in the tests are one-based:
// rng(0, 7) stands for "1-8".
Bytes Peer(const std::string& script) { return PythonBytes(std::string(kPatternPeer) + script); }

// Uses EXPECT because the ASSERT macros can't be used in a function that returns a value. After a
// failed Unflatten the caller goes on with whatever the Message holds, so the first failure
// reported here is the one to read.
Message FromBytes(const Bytes& bytes) {
  Message message;
  EXPECT_EQ(message.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  return message;
}

// The fixture for the tests that parse address text such as "Input Level 1-8" into components. The
// round-trip test further down builds its patterns from numbers and is a plain TEST.
class MixerParameterSubcueDataTest : public msgkit::testkit::WithFrameTranslator {};

// Input Level 1-8 at 0.5 with wait 1000 and fade 2000; Aux Mute 3 true, disabled; Input 1-2 selected.
void FillExample(MixerParameterSubcueData& data) {
  Add(data, Entry("Input Level 1-8", 0.5f, 1000, 2000));
  Add(data, Entry("Aux Mute 3", Target(ControlPointValue(true), 0, 0, false)));
  data.SetFromString("Input 1-2");
}

TEST_F(MixerParameterSubcueDataTest, SavesDbonThatMatchesPeerBytes) {
  // An enabled entry stores its target under 'ae_t' and a disabled one under 'ae_d', so the item
  // name carries the enabled flag. Inside the item come wait, then fade, as four bytes each, and
  // then the value. The entry order in 'mpsd_ae' is the order of the Add calls.
  const Bytes expected = Peer(R"PY(
e1 = msg('csi5', [rec('cpas', 'RAWT', raw([csi5(one(INPUT), one(LEVEL), comp(rng(0, 7)))])),
                  rec('ae_t', 'RAWT', raw([u32(1000) + u32(2000) + bytes([2]) + struct.pack('<f', 0.5)]))])
e2 = msg('csi5', [rec('cpas', 'RAWT', raw([csi5(one(AUX), one(MUTE), one(2))])),
                  rec('ae_d', 'RAWT', raw([u32(0) + u32(0) + bytes([1, 1])]))])
sys.stdout.write(msg('dbon', [rec('mpsd_ae', 'MSGG', msgg([e1, e2])),
    rec('a_n', 'RAWT', raw([u32(1) + bytes([0x11, 14])])), rec('v', 'CSTR', cstr([b'1-2']))]).hex())
)PY");
  MixerParameterSubcueData data;
  FillExample(data);
  Message message;
  ASSERT_EQ(data.SaveToMessage(message), 0);
  EXPECT_EQ(message.what, kMixerParameterSubcueDataTypeCode);
  // Comparing whole byte strings also pins the order of the items inside each Message, so writing
  // the same items in another order fails here.
  EXPECT_EQ(FlattenedBytes(message), expected);

  // Restoring the peer's bytes gives the entries back, each with its value given.
  MixerParameterSubcueData restored;
  ASSERT_EQ(restored.SetFromMessage(FromBytes(expected)), 0);
  PairMap pairs;
  Expect(pairs, "Input Level 1-8", TargetText(0.5f, 1000, 2000));
  Expect(pairs, "Aux Mute 3", TargetText(Target(ControlPointValue(true), 0, 0, false)));
  EXPECT_EQ(Pairs(restored), pairs);
  for (uint32_t i = 0; i < restored.GetEntries().GetNumItems(); ++i) {
    EXPECT_TRUE(restored.GetEntries()[i]->GetTarget().hasValue);
  }
  // The qualified call picks the selection text of AutoSelectState. The data's own ToString, used
  // in EntryAndDataTexts, lists the entries instead.
  EXPECT_STREQ(restored.AutoSelectState::ToString().Cstr(), "Input 1-2");
}

// One entry Message and the entry state it must restore to.
struct EntryRestoreCase {
  const char* name;
  // The script has to leave its bytes in the variable e, since the loop appends the line that
  // writes e out as hex.
  const char* script;  // Python: the entry Message bytes
  // Empty text means that the restore ended with no components at all.
  const char* pattern;
  bool enabled;
  // Tells whether a readable target item was found, not whether the value is set: eight bytes of
  // times and no value give true together with "unset".
  bool hasValue;
  uint32_t wait;
  uint32_t fade;
  const char* value;
};

TEST_F(MixerParameterSubcueDataTest, EntryRestoreKeepsDefaultsForWhatIsMissingOrShort) {
  // A target item needs at least the eight bytes of the two times: seven are ignored as if absent,
  // eight give times and an unset value. If the value bytes don't read, the times stay, as in the
  // 9 and 8 row. Without 'ae_t' the entry comes back disabled, and with both items the enabled one
  // is used, so times 2 and 2 win over 1 and 1.
  const EntryRestoreCase kCases[] = {
      {"SevenByteTargetItem",
       "e = msg('csi5', [rec('cpas', 'RAWT', raw([csi5(one(INPUT), one(LEVEL), one(0))])),"
       " rec('ae_t', 'RAWT', raw([bytes(7)]))])",
       "Input Level 1", true, false, 0, 0, "unset"},
      {"EightBytesAreTimesWithAnUnsetValue",
       "e = msg('csi5', [rec('cpas', 'RAWT', raw([csi5(one(INPUT), one(LEVEL), one(0))])),"
       " rec('ae_t', 'RAWT', raw([u32(5) + u32(6)]))])",
       "Input Level 1", true, true, 5, 6, "unset"},
      {"DisabledItemOnly",
       "e = msg('csi5', [rec('ae_d', 'RAWT', raw([u32(1) + u32(2) + bytes([3]) + struct.pack('<i', -7)]))])",
       "", false, true, 1, 2, "value(i)=-7"},
      {"NeitherItem", "e = msg('csi5', [rec('cpas', 'RAWT', raw([csi5(one(AUX))]))])", "Aux", false, false, 0, 0,
       "unset"},
      {"EnabledItemWinsOverDisabled",
       "e = msg('csi5', [rec('ae_d', 'RAWT', raw([u32(1) + u32(1) + bytes([0])])),"
       " rec('ae_t', 'RAWT', raw([u32(2) + u32(2) + bytes([0])]))])",
       "", true, true, 2, 2, "unset"},
      {"ValueThatDoesNotReadKeepsTheTimes",
       "e = msg('csi5', [rec('ae_t', 'RAWT', raw([u32(9) + u32(8) + bytes([0x0F, 1, 2])]))])", "", true, true, 9, 8,
       "unset"},
      {"NineComponentSetsNameNothing",
       "e = msg('csi5', [rec('cpas', 'RAWT', raw([u32(9) + one(INPUT) * 9])),"
       " rec('ae_t', 'RAWT', raw([u32(0) + u32(0) + bytes([0])]))])",
       "", true, true, 0, 0, "unset"},
      {"PatternOfAnotherKindIsIgnored",
       "e = msg('csi1', [rec('cpas', 'RAWT', raw([csi5(one(INPUT))])), rec('ae_t', 'RAWT', raw([bytes(8)]))])", "",
       true, true, 0, 0, "unset"},
  };
  for (const EntryRestoreCase& row : kCases) {
    SCOPED_TRACE(row.name);
    const Bytes bytes = Peer(std::string(row.script) + "\nsys.stdout.write(e.hex())\n");
    MixerParameterAddressesEntry entry;
    // The entry starts with a pattern and a target that differ from what the rows expect, so state
    // left over from before the restore shows up. Wait and fade start at 3, for example, and must
    // drop to 0 when the Message has no usable target item.
    ASSERT_EQ(entry.SetAddresses(Pattern("Output Level 4")), 0);
    entry.GetTarget() = Target(ControlPointValue(1.0f), 3, 3, false);
    // Short, missing or unreadable items are not errors: each row must return 0, and the loss
    // shows in the restored state alone.
    EXPECT_EQ(entry.SetFromMessage(FromBytes(bytes)), 0);
    EXPECT_STREQ(entry.GetAddresses().ToString(true, true).Cstr(), row.pattern);
    EXPECT_EQ(entry.GetTarget().enabled, row.enabled);
    EXPECT_EQ(entry.GetTarget().hasValue, row.hasValue);
    EXPECT_EQ(entry.GetTarget().wait, row.wait);
    EXPECT_EQ(entry.GetTarget().fade, row.fade);
    EXPECT_STREQ(entry.GetTarget().value.ToDebugString().Cstr(), row.value);
  }
}

// The Message has the code 'xxxx' and no entry item, yet restoring succeeds. Entries and
// selections are handled apart, so lacking the one doesn't stop the other.
TEST_F(MixerParameterSubcueDataTest, DataWithoutEntriesStillRestoresSelections) {
  const Bytes bytes = Peer(R"PY(
sys.stdout.write(msg('xxxx', [rec('a_n', 'RAWT', raw([u32(1) + bytes([0x11, 15])])),
    rec('v', 'CSTR', cstr([b'3']))]).hex())
)PY");
  MixerParameterSubcueData data;
  // Filled first to show that a restore replaces rather than merges: both example entries must go,
  // and the "Input 1-2" selection must give way to "Output 3".
  FillExample(data);
  EXPECT_EQ(data.SetFromMessage(FromBytes(bytes)), 0);
  EXPECT_TRUE(data.GetEntries().IsEmpty());
  EXPECT_STREQ(data.AutoSelectState::ToString().Cstr(), "Output 3");
}

// A random pattern: one to eight component sets of names, indices, wildcards or None.
IndexedBlockAddressSet RandomPattern(dbtest::RandomFields& random) {
  IndexedBlockAddressSet set;
  // Eight is the largest count used because a pattern of nine component sets restores as an empty
  // one, as the NineComponentSetsNameNothing row shows, and could not survive the round trip.
  const int32_t n = random.Int(1, 8);
  for (int32_t i = 0; i < n; ++i) {
    IndexRangeSet component;
    // Out of ten outcomes, 0 gives None, 1 leaves the component as constructed, and 2 to 9 append
    // ranges.
    const int32_t kind = random.Int(0, 9);
    if (kind == 0) {
      component = IndexRangeSet(IndexRange::None());
    } else if (kind > 1) {
      const int32_t ranges = random.Int(1, 3);
      for (int32_t r = 0; r < ranges; ++r) {
        // Starting below zero brings in values in the span of the component names, such as -114.
        // The largest end is 200 + 40 = 240, well inside int16_t. Ranges may overlap or come out
        // of order, as nothing here sorts them.
        const int16_t first = int16_t(random.Int(-128, 200));
        EXPECT_EQ(component.AppendRange(IndexRange(first, int16_t(first + random.Int(0, 40)))), 0);
      }
    }
    EXPECT_EQ(set.GetComponents().AppendItem(component), 0);
  }
  return set;
}

// Covers eight value kinds, the unset one included, so that the writing and reading of each kind
// gets exercised over the rounds.
ControlPointValue RandomValue(dbtest::RandomFields& random) {
  switch (random.Int(0, 7)) {
    case 0: return ControlPointValue();
    case 1: return ControlPointValue(random.Bool());
    case 2: return ControlPointValue(random.Float());
    // The cast from unsigned lets about half of the results be negative.
    case 3: return ControlPointValue(int32_t(random.Uint()));
    case 4: return ControlPointValue(int64_t(random.Uint64()));
    case 5: return ControlPointValue(random.Text());
    case 6: return ControlPointValue(Point(random.Float(), random.Float()));
    default: {
      ControlPointAddress address;
      // Values up to 300 don't fit in one byte, so an encoding that narrowed the components would
      // be noticed.
      for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) address[i] = int16_t(random.Int(-128, 300));
      ControlPointValue value(address);
      // Travels next to the address and is compared separately after the restore.
      value.SetAuxiliaryWord(int32_t(random.Uint()));
      return value;
    }
  }
}

// Each round builds random data, saves it, flattens it to bytes, reads those back into new data
// and compares the two. Saving the restored data once more must then give the same bytes.
TEST(MixerParameterSubcueDataRoundTripTest, RandomDataSurvivesMessageAndBytes) {
  // The fixed seed makes each run draw the same data, so the round number in a failure trace is
  // enough to reproduce it.
  dbtest::RandomFields random(20240611);
  for (int32_t round = 0; round < dbtest::kRoundTripCount; ++round) {
    SCOPED_TRACE(round);
    MixerParameterSubcueData data;
    const int32_t entries = random.Int(0, 8);
    for (int32_t i = 0; i < entries; ++i) {
      MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
      ASSERT_TRUE(entry);
      ASSERT_EQ(entry->SetAddresses(RandomPattern(random)), 0);
      // Zero gets its own branch because a random 32-bit number would hardly ever hit it.
      entry->GetTarget().wait = random.Bool() ? 0 : random.Uint();
      entry->GetTarget().fade = random.Bool() ? 0 : random.Uint();
      entry->GetTarget().value = RandomValue(random);
      // Restoring flags a target as having a value whenever its item was readable, even if the
      // value itself is unset. The flag is set here in the same way, or the comparison of the
      // targets could differ for that reason.
      entry->GetTarget().hasValue = true;
      entry->GetTarget().enabled = random.Bool();
      Add(data, entry);
    }
    const int32_t kinds = random.Int(0, 3);
    for (int32_t k = 0; k < kinds; ++k) {
      // Channel indices in order (every channel, none, or up to three runs).
      Ref<IndexRangeSet> set(NewObject<IndexRangeSet>());
      ASSERT_TRUE(set);
      // Shape 0 stores None, shape 1 leaves the set as constructed, and shapes 2 to 4 append one
      // to three runs, as the loop below runs shape - 1 times.
      const int32_t shape = random.Int(0, 4);
      if (shape == 0) *set = IndexRangeSet(IndexRange::None());
      int32_t next = 0;
      for (int32_t r = 0; r < shape - 1; ++r) {
        const int32_t first = next + random.Int(0, 30);
        const int32_t last = first + random.Int(0, 30);
        ASSERT_EQ(set->AppendRange(IndexRange(int16_t(first), int16_t(last))), 0);
        // Leaves a gap of at least one index, so runs ascend and never touch. After a run that
        // ends at 5 the next begins at 7 or later, and "1-6,8" cannot collapse into a single run.
        next = last + 2;
      }
      // Two draws may pick the same key, so the table can end up with fewer items than kinds. That
      // is why the later check compares the two tables' sizes and not the count drawn here.
      ASSERT_EQ(data.GetSelectionTable().PutValue(ControlPointAddress(int16_t(random.Int(-128, -1))), set), 0);
    }

    Message saved;
    ASSERT_EQ(data.SaveToMessage(saved), 0);
    const Bytes bytes = FlattenedBytes(saved);
    const Message reread = FromBytes(bytes);
    // Checks the flattening by itself first, so that a failure there can be told from one in
    // SetFromMessage.
    EXPECT_TRUE(reread == saved);
    MixerParameterSubcueData restored;
    ASSERT_EQ(restored.SetFromMessage(reread), 0);

    // Has to be an ASSERT, since the loop below uses one index for both queues and would read past
    // the end of a shorter one.
    ASSERT_EQ(restored.GetEntries().GetNumItems(), data.GetEntries().GetNumItems());
    for (uint32_t i = 0; i < data.GetEntries().GetNumItems(); ++i) {
      const MixerParameterAddressesEntry& a = *data.GetEntries()[i];
      const MixerParameterAddressesEntry& b = *restored.GetEntries()[i];
      EXPECT_TRUE(a.GetAddresses() == b.GetAddresses());
      EXPECT_TRUE(a.GetTarget() == b.GetTarget()) << TargetText(a.GetTarget()) << " / " << TargetText(b.GetTarget());
      EXPECT_TRUE(b.GetTarget().hasValue);
      // Checked apart from the comparison above, so the test doesn't depend on whether value
      // equality looks at this word.
      EXPECT_EQ(a.GetTarget().value.GetAuxiliaryWord(), b.GetTarget().value.GetAuxiliaryWord());
    }
    EXPECT_EQ(restored.GetSelectionTable().GetNumItems(), data.GetSelectionTable().GetNumItems());
    auto it = data.GetSelectionTable().MakeIterator(kHashtableIteratorNoRegister);
    const ControlPointAddress* key = nullptr;
    Ref<IndexRangeSet>* set = nullptr;
    while (it.GetNextKeyAndValue(key, set) == 0) {
      const Ref<IndexRangeSet>* back = restored.GetSelectionTable().GetValuePointer(*key);
      // Stops the test before the pointer is followed if a key got lost on the way.
      ASSERT_NE(back, nullptr);
      // One-based text is the stored form.
      EXPECT_STREQ((*back)->ToString(true, true).Cstr(), (*set)->ToString(true, true).Cstr());
    }
    Message again;
    ASSERT_EQ(restored.SaveToMessage(again), 0);
    // Guards against drift: an order or a default that changed during the restore would show here
    // even if the comparisons above let it pass.
    EXPECT_EQ(FlattenedBytes(again), bytes);
  }
}

// A target, the address it is printed for, and the text expected.
struct TargetTextCase {
  const char* name;
  MixerParameterTarget target;
  const char* address;  // one-based, or null for none
  const char* text;
};

TEST_F(MixerParameterSubcueDataTest, TargetTextShowsTheTimesTheKindHas) {
  MixerParameterTarget waitOnly;
  // The stored time is in milliseconds and the text in seconds with two decimals, so 1500 prints
  // as 1.50s. The value stays unset, which is why nothing stands before the parenthesis in the
  // expected texts.
  waitOnly.wait = 1500;
  MixerParameterTarget disabled = waitOnly;
  disabled.enabled = false;
  const MixerParameterTarget valued = Target(ControlPointValue(0.5f), 0, 2000);
  // unused
  const TargetTextCase kCases[] = {
      {"TimedKind", waitOnly, "Input Level 1", " (wt=1.50s ft=0.00s)"},
      {"TimedKindDisabled", disabled, "Input Level 1", " (wt=1.50s ft=0.00s (DISABLED))"},
      {"KindWithoutTimes", waitOnly, "Aux Mute 1", ""},
      {"KindWithoutTimesDisabled", disabled, "Aux Mute 1", " ((DISABLED))"},
      {"NoAddress", waitOnly, nullptr, " (wt=1.50s ft=0.00s)"},
      {"ValueWithoutAddress", valued, nullptr, "value(f)=0.500000 (wt=0.00s ft=2.00s)"},
  };
  // The address decides whether times are printed. "Aux Mute" is a kind without them, so a wait of
  // 1500 prints nothing there, while with no address the kind is unknown and the times are shown.
  for (const TargetTextCase& row : kCases) {
    SCOPED_TRACE(row.name);
    const ControlPointAddress address = row.address != nullptr ? Addr(row.address) : ControlPointAddress();
    EXPECT_STREQ(row.target.ToString(row.address != nullptr ? &address : nullptr).Cstr(), row.text);
  }
  // A kind with a display normalizer shows the value as the category's text.
  const ControlPointValueNormalizerRef display = GetDisplayNormalizerForCategory(12, 5, false);
  ASSERT_TRUE(display);
  // The expected text is taken from the normalizer itself, so the test checks that ToString uses
  // it and doesn't fix how a level is worded.
  const std::string level = display->Normalize(ControlPointValue(-10.0f)).GetString();
  // With an empty text the comparison below would check nothing but the times.
  ASSERT_FALSE(level.empty());
  const ControlPointAddress input = Addr("Input Level 2");
  EXPECT_EQ(std::string(Target(ControlPointValue(-10.0f), 0, 2000).ToString(&input).Cstr()),
            level + " (wt=0.00s ft=2.00s)");
}

TEST_F(MixerParameterSubcueDataTest, EntryAndDataTexts) {
  MixerParameterSubcueData data;
  Add(data, Entry("Cue 1-2", 0.5f));  // a kind the classifier does not know: debug text, no times
  Add(data, Entry("Cue 4", Target(ControlPointValue(int32_t(3)), 0, 0, false)));
  // The argument is the number of leading spaces. An entry's text has no line end of its own; the
  // data's text, checked next, adds one after each entry.
  EXPECT_STREQ(data.GetEntries()[0]->ToString(2).Cstr(), "  Cue 1-2 -> value(f)=0.500000");
  EXPECT_STREQ(data.ToString(1).Cstr(), " Cue 1-2 -> value(f)=0.500000\n Cue 4 -> value(i)=3 ((DISABLED))\n");
}

// A pattern as typed and the text it must normalize to.
struct NormalizedTextCase {
  const char* name;
  const char* pattern;
  const char* text;
};

TEST_F(MixerParameterSubcueDataTest, NormalizedAddressTextFitsTheKind) {
  // An index moves next to the name it belongs to: in "Input Aux Level 1-2 3" the first goes to
  // Input and the second to Aux. A missing index counts as 0 and prints as 1, and surplus indices
  // of 0, typed as 1, are dropped. A wildcard gives empty text, while an unknown kind keeps its
  // text unchanged.
  const NormalizedTextCase kCases[] = {
      {"DisplayOrder", "Input Level 1-8", "Input 1-8 Level"},
      {"ImplicitIndexZeroAdded", "Input Level", "Input 1 Level"},
      {"SurplusZeroSetsDropped", "Input Level 3 1 1", "Input 3 Level"},
      {"TwoIndexKind", "Input Aux Level 1-2 3", "Input 1-2 Aux 3 Level"},
      {"Wildcard", "Input Level *", ""},
      {"UnknownKindAsItStands", "Cue 2", "Cue 2"},
  };
  for (const NormalizedTextCase& row : kCases) {
    SCOPED_TRACE(row.name);
    MixerParameterAddressesEntry entry;
    ASSERT_EQ(entry.SetAddresses(Pattern(row.pattern)), 0);
    EXPECT_STREQ(entry.GetNormalizedAddressText().Cstr(), row.text);
  }
}

// (one-based address text, value debug text) pairs of two recall sets walked together.
std::vector<std::pair<std::string, std::string>> Walk(const IControlPointAddressSet& addresses,
                                                      const IControlPointValueSet& values) {
  std::vector<std::pair<std::string, std::string>> out;
  AddressIteratorRef a;
  ValueIteratorRef v;
  EXPECT_EQ(addresses.GetIterator(a), 0);
  EXPECT_EQ(values.GetIterator(v), 0);
  // The EXPECT lines above don't stop the function, so this return keeps the loop from following a
  // null iterator.
  if (!a || !v) return out;
  for (const ControlPointAddress* address = a->GetNextAddress(); address != nullptr; address = a->GetNextAddress()) {
    // One value is drawn per address. If the values run out first, the pair says "missing" and the
    // caller's comparison shows where.
    const ControlPointValue* value = v->GetNextValue();
    out.emplace_back(address->ToString(true).Cstr(), value != nullptr ? value->ToDebugString().Cstr() : "missing");
  }
  // Catches the opposite mismatch, values left over after the last address, which the returned
  // pairs alone would not reveal.
  EXPECT_EQ(v->GetNextValue(), nullptr);
  return out;
}

// Addresses and values come from two separate calls and are matched by position alone, so both
// must walk the entries, and the runs inside each entry, in the same order.
TEST_F(MixerParameterSubcueDataTest, RecallSetsLineUpValueWaitAndFadeRuns) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1-2", 0.5f, 1000, 2000));
  Add(data, Entry("Aux Mute 3", Target(ControlPointValue(true), 5, 6, false)));
  Add(data, Entry("Input Pan 4", 0.25f, 7, 8));
  // Index 0 is a trailing zero component: the address text leaves it out.
  const std::vector<std::pair<std::string, std::string>> enabledWithTimes = {
      {"Input Level", "value(f)=0.500000"},   {"Input Level 2", "value(f)=0.500000"},
      {"WaitTime Input Level", "value(i)=1000"}, {"WaitTime Input Level 2", "value(i)=1000"},
      {"FadeTime Input Level", "value(i)=2000"}, {"FadeTime Input Level 2", "value(i)=2000"},
      {"Input Pan 4", "value(f)=0.250000"},     {"WaitTime Input Pan 4", "value(i)=7"},
      {"FadeTime Input Pan 4", "value(i)=8"},
  };
  // With these flags an entry gives a value run, then a wait run, then a fade run, before the next
  // entry starts. The disabled "Aux Mute 3" is left out. The flags of both calls have to agree, or
  // the positions shift.
  ControlPointAddressSetRef addresses = data.GetAddressSet(true, false, false);
  ControlPointValueSetRef values = data.GetValueSet(true, false);
  ASSERT_TRUE(addresses && values);
  EXPECT_EQ(Walk(*addresses, *values), enabledWithTimes);

  const std::vector<std::pair<std::string, std::string>> allWithoutTimes = {
      {"Input Level", "value(f)=0.500000"},
      {"Input Level 2", "value(f)=0.500000"},
      {"Aux Mute 3", "value(b)=1"},
      {"Input Pan 4", "value(f)=0.250000"},
  };
  // The other setting brings in the disabled entry at its place in the queue and leaves out the
  // wait and fade runs, so there is one pair per address: 2 + 1 + 1 = 4.
  const ControlPointAddressSetRef all = data.GetAddressSet(false, true, true);
  const ControlPointValueSetRef allValues = data.GetValueSet(false, true);
  ASSERT_TRUE(all && allValues);
  EXPECT_EQ(Walk(*all, *allValues), allWithoutTimes);

  // The sets are counted copies: they outlive edits and the data itself.
  bool changed = false;
  EXPECT_EQ(data.ModifyEntry(0, kEntryOperationRemove, ControlPointValue(), ControlPointValueNormalizerRef(), changed),
            0);
  // After the removal, index 1 is "Input Pan 4", which was at index 2. Clearing its pattern in
  // place would show in the sets if they still referred to the entry's own components.
  data.GetEntries()[1]->GetAddresses().Clear();
  EXPECT_EQ(Walk(*addresses, *values), enabledWithTimes);
}

TEST_F(MixerParameterSubcueDataTest, ValueSetOfOneTimedEntryHoldsThreeRunsOfItsSize) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1-8", 0.5f, 1000, 2000));
  // Asks for the concrete set type in order to look at the runs, hence the check before use.
  const Ref<MultiValueSet> values(data.GetValueSet(true, false));
  ASSERT_TRUE(values);
  ASSERT_EQ(values->GetSubsets().GetNumItems(), 3u);
  const char* kRuns[] = {"value(f)=0.500000", "value(i)=1000", "value(i)=2000"};
  for (uint32_t i = 0; i < 3; ++i) {
    const Ref<SingleValueSet> run(values->GetSubsets()[i]);
    ASSERT_TRUE(run);
    // A run stores its value once with a count. The eight addresses of "Input Level 1-8" give 8
    // for the value, 8 for the wait and 8 for the fade, and these counts must match the address
    // set's runs.
    EXPECT_EQ(run->GetCount(), 8u);
    EXPECT_STREQ(run->GetValue().ToDebugString().Cstr(), kRuns[i]);
  }
}

// A target before an edit, the edit, and what the target and the changed flag must be afterwards.
struct ModifyCase {
  const char* name;
  MixerParameterTarget before;
  uint32_t operation;
  ControlPointValue operand;
  // Selects the 0 to 1 normalizer defined in the test; otherwise an empty reference is passed and
  // the result isn't limited.
  bool clamp;
  bool changed;
  MixerParameterTarget after;
};

// The changed flag reports a real difference, not that an operation ran: setting 0.5 over 0.5 or
// enabling an enabled entry leaves it false. Edits that can't be carried out, such as mixed types,
// an integer division by zero, 0/0 or an unknown operation, also return 0 and keep the target.
TEST_F(MixerParameterSubcueDataTest, ModifyEntryEditsOneTarget) {
  const ModifyCase kCases[] = {
      {"AddClampedToTheTop", Target(ControlPointValue(0.9f)), kEntryOperationAdd, ControlPointValue(0.3f), true, true,
       Target(ControlPointValue(1.0f))},
      {"SubtractClampedToTheBottom", Target(ControlPointValue(0.1f)), kEntryOperationSubtract,
       ControlPointValue(0.3f), true, true, Target(ControlPointValue(0.0f))},
      {"AddWithoutNormalizer", Target(ControlPointValue(0.9f)), kEntryOperationAdd, ControlPointValue(0.5f), false,
       true, Target(ControlPointValue(1.4f))},
      {"SetEqualValue", Target(ControlPointValue(0.5f)), kEntryOperationSet, ControlPointValue(0.5f), false, false,
       Target(ControlPointValue(0.5f))},
      {"SetOtherType", Target(ControlPointValue(0.5f)), kEntryOperationSet, ControlPointValue(int32_t(2)), false,
       true, Target(ControlPointValue(int32_t(2)))},
      {"MultiplyOtherTypeChangesNothing", Target(ControlPointValue(0.5f)), kEntryOperationMultiply,
       ControlPointValue(int32_t(2)), false, false, Target(ControlPointValue(0.5f))},
      {"IntegerDivideByZero", Target(ControlPointValue(int32_t(9))), kEntryOperationDivide,
       ControlPointValue(int32_t(0)), false, false, Target(ControlPointValue(int32_t(9)))},
      {"ZeroOverZeroIsNoNumber", Target(ControlPointValue(0.0f)), kEntryOperationDivide, ControlPointValue(0.0f),
       false, false, Target(ControlPointValue(0.0f))},
      {"EnableEnabled", Target(ControlPointValue(0.5f)), kEntryOperationEnable, ControlPointValue(), false, false,
       Target(ControlPointValue(0.5f))},
      {"DisableEnabled", Target(ControlPointValue(0.5f)), kEntryOperationDisable, ControlPointValue(), false, true,
       Target(ControlPointValue(0.5f), 0, 0, false)},
      {"EnableDisabled", Target(ControlPointValue(0.5f), 0, 0, false), kEntryOperationEnable, ControlPointValue(),
       false, true, Target(ControlPointValue(0.5f))},
      {"UnknownOperation", Target(ControlPointValue(0.5f)), 8, ControlPointValue(1.0f), false, false,
       Target(ControlPointValue(0.5f))},
  };
  // Limits results to 0 to 1: 0.9 + 0.3 = 1.2 becomes 1.0, and 0.1 - 0.3 = -0.2 becomes 0.0.
  // Without it, 0.9 + 0.5 stays 1.4.
  const ControlPointValueNormalizerRef range(
      NewObject<LinearFloatControlPointValueNormalizer>(ControlPointValue(0.0f), ControlPointValue(1.0f), 0.0f, 1.0f));
  ASSERT_TRUE(range);
  for (const ModifyCase& row : kCases) {
    SCOPED_TRACE(row.name);
    // Built anew for each row, so an edit made by one row can't reach the next.
    MixerParameterSubcueData data;
    Add(data, Entry("Input Level 1", row.before));
    bool changed = false;
    ASSERT_EQ(data.ModifyEntry(0, row.operation, row.operand, row.clamp ? range : ControlPointValueNormalizerRef(),
                               changed),
              0);
    EXPECT_EQ(changed, row.changed);
    ASSERT_EQ(data.GetEntries().GetNumItems(), 1u);
    EXPECT_EQ(TargetText(data.GetEntries()[0]->GetTarget()), TargetText(row.after));
  }
}

TEST_F(MixerParameterSubcueDataTest, ModifyEntryRemovesAndRefusesIndicesPastTheEnd) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1", 0.5f));
  Add(data, Entry("Input Level 2", 0.5f));
  bool changed = false;
  // With two entries, 2 is the first index past the end. The call must fail and leave the flag
  // alone.
  EXPECT_EQ(data.ModifyEntry(2, kEntryOperationRemove, ControlPointValue(), ControlPointValueNormalizerRef(), changed),
            -1);
  EXPECT_FALSE(changed);
  EXPECT_EQ(data.ModifyEntry(0, kEntryOperationRemove, ControlPointValue(), ControlPointValueNormalizerRef(), changed),
            0);
  EXPECT_TRUE(changed);
  // Removing closes the gap, so indices that a caller noted for later entries are off by one
  // afterwards.
  EXPECT_EQ(PatternTexts(data), std::vector<std::string>{"Input Level 2"});
}

// Copying the data copies references, not entries, so an edit made through one copy is seen
// through the other. Code that needs independent entries can't rely on the copy constructor for
// that.
TEST_F(MixerParameterSubcueDataTest, CopiesShareEntriesSoModifyEntryReachesBoth) {
  // Made on the heap and held by a reference, so that the test can let go of it while the copy
  // lives on.
  Ref<MixerParameterSubcueData> original(NewObject<MixerParameterSubcueData>());
  ASSERT_TRUE(original);
  FillExample(*original);
  MixerParameterSubcueData copy(*original);
  bool changed = false;
  ASSERT_EQ(copy.ModifyEntry(0, kEntryOperationSet, ControlPointValue(0.75f), ControlPointValueNormalizerRef(),
                             changed),
            0);
  EXPECT_STREQ(original->GetEntries()[0]->GetTarget().value.ToDebugString().Cstr(), "value(f)=0.750000");
  original.ReleaseItem();  // the copy's references keep the entries alive
  EXPECT_EQ(copy.GetEntries().GetNumItems(), 2u);
  // One reference is left, the copy's own, which shows that the original gave up its share.
  EXPECT_EQ(copy.GetEntries()[0]->GetRefCount(), 1);
  EXPECT_STREQ(copy.AutoSelectState::ToString().Cstr(), "Input 1-2");
}

// Here the value itself counts and hasValue doesn't. The first two entries have a flag that
// contradicts their value, so a removal that went by the flag would pick the wrong ones.
TEST_F(MixerParameterSubcueDataTest, RemovesEntriesByValueStateWhateverTheirFlag) {
  MixerParameterSubcueData data;
  MixerParameterTarget setWithoutFlag = Target(ControlPointValue(0.5f));
  setWithoutFlag.hasValue = false;
  MixerParameterTarget unsetWithFlag;
  unsetWithFlag.hasValue = true;
  Add(data, Entry("Input Level 1", setWithoutFlag));
  Add(data, Entry("Input Level 2", unsetWithFlag));
  Add(data, Entry("Input Level 3", 0.25f));
  // The copy shares the entries but has its own queue, so removing from data doesn't shorten this
  // one.
  MixerParameterSubcueData unsetOnly(data);
  // The argument true removes the entries whose value is unset, and false below removes those
  // whose value is set.
  EXPECT_EQ(data.RemoveEntriesByValueState(true), 0);
  EXPECT_EQ(PatternTexts(data), (std::vector<std::string>{"Input Level 1", "Input Level 3"}));
  EXPECT_EQ(unsetOnly.RemoveEntriesByValueState(false), 0);
  EXPECT_EQ(PatternTexts(unsetOnly), std::vector<std::string>{"Input Level 2"});
}

// The prefix is compared component by component. "Input Pan 1" differs in the second one, and
// plain "Input" is shorter than the prefix, so both stay.
TEST_F(MixerParameterSubcueDataTest, RemovesEntriesWithAComponentPrefix) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1", 0.5f));
  Add(data, Entry("Input Pan 1", 0.5f));
  Add(data, Entry("Input", 0.5f));
  Add(data, Entry("Input Level 2-3", 0.5f));
  EXPECT_EQ(data.RemoveEntriesWithComponentPrefix(Pattern("Input Level")), 0);
  EXPECT_EQ(PatternTexts(data), (std::vector<std::string>{"Input Pan 1", "Input"}));
}

TEST_F(MixerParameterSubcueDataTest, SortsEntriesByPatternKeepingTiesInOrder) {
  MixerParameterSubcueData data;
  Add(data, Entry("Output Level 2", 0.1f));
  Add(data, Entry("Input Level 5", 0.2f));
  Add(data, Entry("Input Level *", 0.3f));
  Add(data, Entry("Input Level 1-2", 0.4f));
  Add(data, Entry("Input Level 1,9", 0.5f));
  // Components are compared from the left, so the Input entries come before the Output one. Within
  // "Input Level" the patterns starting at 1 precede 5, "1-2" goes before "1,9", and the wildcard
  // comes after the explicit indices. The values play no part.
  data.SortEntriesByAddress();
  EXPECT_EQ(PatternTexts(data),
            (std::vector<std::string>{"Input Level 1-2", "Input Level 1,9", "Input Level 5", "Input Level *",
                                      "Output Level 2"}));
}

TEST_F(MixerParameterSubcueDataTest, PrintsItsEntries) {
  MixerParameterSubcueData data;
  Add(data, Entry("Cue 1", 0.5f));
  ::testing::internal::CaptureStdout();
  data.PrintToStream();
  const std::string out = ::testing::internal::GetCapturedStdout();
  // What follows "this=" is not matched, as an object's address may differ from run to run. The
  // two searches cover the text on either side of it.
  EXPECT_NE(out.find(": 1 entries\n Entry 0:  this="), std::string::npos) << out;
  EXPECT_NE(out.find(" [Cue 1] -> [value(f)=0.500000]\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

using namespace mptest;

// Holds the fast overlap answer against a plain comparison of every pair.
class MixerParameterEntryOverlapTest : public msgkit::testkit::WithFrameTranslator {};

// Entries of one address each are told apart by their address, the rest pair by pair: the
// answer is the pairwise one in every case, also with a trailing 0 index written out.
TEST_F(MixerParameterEntryOverlapTest, AnyEntriesOverlapAnswersAsEveryPairWould) {
  // A missing trailing index means 0, which is typed as 1, so "Input Level 3" and "Input Level 3
  // 1" are the same address. Blocks include both ends: 1-4 and 4-6 share 4, while 1-4 and 5-6
  // share nothing.
  const struct {
    const char* name;
    std::vector<const char*> patterns;
    bool overlap;
  } kCases[] = {
      {"distinct single addresses", {"Input Level 1", "Input Level 2", "Aux Level 1", "Input Mute 1"}, false},
      {"one address twice", {"Input Level 3", "Aux Mute 1", "Input Level 3"}, true},
      {"a written-out trailing 0 is the missing index", {"Input Level 3", "Input Level 3 1"}, true},
      {"an address inside a block", {"Input Level 1-8", "Aux Level 2", "Input Level 4"}, true},
      {"an address beside a block", {"Input Level 1-3", "Input Level 4"}, false},
      {"blocks sharing an index", {"Input Level 1-4", "Aux Level 1", "Input Level 4-6"}, true},
      {"blocks apart", {"Input Level 1-4", "Input Level 5-6", "Aux Level 1-8"}, false},
      {"no entries", {}, false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    MixerParameterEntryQueue entries;
    for (const char* pattern : row.patterns) ASSERT_EQ(entries.AppendItem(Entry(pattern, 0.5f)), 0);
    EXPECT_EQ(internal::AnyEntriesOverlap(entries), row.overlap);
  }

  // Random mixes of single addresses and blocks over few indices, against every pair.
  uint32_t seed = 12345;
  // A small generator with a fixed seed, so trial numbers are repeatable. The unsigned
  // multiplication wraps by definition, and the upper 16 bits are used because the low bits of
  // such a generator repeat after short periods. The argument must not be 0.
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  const char* const kKinds[] = {"Input Level", "Aux Level", "Input Mute"};
  uint32_t overlapping = 0;
  for (int trial = 0; trial < 400; ++trial) {
    MixerParameterEntryQueue entries;
    const uint32_t count = 1 + next(8);
    for (uint32_t i = 0; i < count; ++i) {
      // Twelve indices and three kinds for up to eight entries are few enough for collisions to be
      // common.
      const uint32_t first = 1 + next(12);
      // About one in three entries tries for a block, reaching 0 to 2 indices further. A reach of
      // 0 leaves a single address.
      const uint32_t last = next(3) == 0 ? first + next(3) : first;
      std::string pattern = std::string(kKinds[next(3)]) + " " + std::to_string(first);
      if (last != first) pattern += "-" + std::to_string(last);
      if (next(4) == 0) pattern += " 1";  // the trailing 0 written out
      ASSERT_EQ(entries.AppendItem(Entry(pattern.c_str(), 0.5f)), 0);
    }
    // The reference answer: each pair is tested until the first hit, without any shortcut for
    // single addresses.
    bool pairwise = false;
    for (uint32_t a = 0; a < count && !pairwise; ++a) {
      for (uint32_t b = a + 1; b < count && !pairwise; ++b) {
        pairwise = internal::PatternsIntersect(entries[a]->GetAddresses(), entries[b]->GetAddresses());
      }
    }
    overlapping += pairwise ? 1 : 0;
    ASSERT_EQ(internal::AnyEntriesOverlap(entries), pairwise) << "trial " << trial;
  }
  // Of 400 trials, more than 40 must overlap and more than 40 must not. Otherwise a function that
  // returned the same answer each time could nearly pass, so changes to the ranges above need to
  // keep this balance.
  EXPECT_GT(overlapping, 40u);  // both answers were met often
  EXPECT_LT(overlapping, 360u);
}

}  // namespace
}  // namespace msgkit
