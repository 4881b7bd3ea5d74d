// Zeb9ConfigGeneratorSummaryTest.cpp — the control-point configuration, tables and counts a mixer configuration gives.
#include "ravozo/Zeb9ConfigGenerator.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/message/Message.h"
#include "ravozo/ConfigGeneratorTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using msgkit::ConfigRef;
using msgkit::ControlPointAddress;
using msgkit::ControlPointValue;
using msgkit::ControlPointValueTable;
using msgkit::Hashtable;
using msgkit::IndexRangeSet;
using msgkit::Message;
using msgkit::MessageRef;
using msgkit::Zeb9ConfigGenerator;
using msgkit_test::CardOf;
using msgkit_test::ChannelEntry;
using msgkit_test::FrameOfCards;
using msgkit_test::NewMessage;
using msgkit_test::RowOf;
using msgkit_test::SetBool;
using msgkit_test::SetInt32;
using msgkit_test::SetString;
using msgkit_test::WithFrames;
using Address = ControlPointAddress;
namespace cc = msgkit::component;
using Ints = std::vector<int>;

constexpr int16_t kInput = cc::kInput;
constexpr int16_t kOutput = cc::kOutput;
constexpr int16_t kAux = cc::kAux;

// Turns an index set into a vector that gtest can compare and print. EXPECT is used because an
// ASSERT cannot stand in a function that returns a value, so a failed GetIndexQueue is recorded
// and whatever the queue holds is still returned.
Ints ToInts(const IndexRangeSet& set) {
  msgkit::Queue<int16_t> q;
  EXPECT_EQ(set.GetIndexQueue(q), 0);
  Ints out;
  for (uint32_t i = 0; i < q.GetNumItems(); ++i) out.push_back(q[i]);
  return out;
}

// Both ends are included, so Range(0, 31) holds 32 numbers; a last below first gives an empty
// vector.
Ints Range(int first, int last) {
  Ints out;
  for (int i = first; i <= last; ++i) out.push_back(i);
  return out;
}

// A configuration with the required counts and no frames.
MessageRef BaseConfig() {
  // These are the three counts without which BuildConfigSummary fails. The expected index lists of
  // other tests follow from the values: 2 buses give {0, 1}, 1 VGroup gives {0} and 3 assigns give
  // {0, 1, 2}. "numplayers" is left out on purpose, as its absence has a meaning of its own.
  MessageRef config = NewMessage();
  SetInt32(config, "numbuses", 2);
  SetInt32(config, "numvgroups", 1);
  SetInt32(config, "numassigns", 3);
  return config;
}

// Changes the row it is given and hands back the same reference, so that the call can be nested
// inside the list of rows for CardOf.
MessageRef WithRowPlugins(MessageRef row, MessageRef plugins) {
  EXPECT_EQ(row->AppendMessage("plugins", plugins), 0);
  return row;
}

// Build runs the generator and leaves its results in the members; the small lookup methods turn
// them into plain values that a table of cases can state. gtest makes a new fixture for each test,
// but a test that calls Build in a loop hands the same tables to the generator again and again.
class Zeb9ConfigGeneratorSummaryTest : public ::testing::Test {
 protected:
  // Returns void because ASSERT_TRUE needs that; results therefore travel through the members
  // rather than a return value.
  void Build(const MessageRef& config) {
    summary = Zeb9ConfigGenerator::BuildConfigSummary(*config, routing, playbackUnits, initialValues, counts);
    ASSERT_TRUE(summary);
  }

  // The indices of the single mapping at `prefix`; {-1} when there is none.
  Ints Single(const Address& prefix) const {
    // A mapping that exists but is empty would give {}, so {-1} stands apart as "no mapping at
    // this prefix".
    const IndexRangeSet* set = summary->GetSingleMappingPointer(prefix);
    return set != nullptr ? ToInts(*set) : Ints{-1};
  }
  // The second indices that first index `first` maps to under `prefix`.
  Ints Double(const Address& prefix, int first) const {
    // Two kinds of nothing are kept apart: {-1} means the prefix has no double mapping at all,
    // while {} means the mapping exists but holds nothing for `first`. GetMappedIndices is
    // expected to return 0 in the second case too.
    msgkit::DoubleMappingRef mapping;
    if (summary->GetDoubleMapping(prefix, mapping) != 0) return {-1};
    msgkit::Queue<int16_t> q;
    EXPECT_EQ(mapping->GetMappedIndices(int16_t(first), q), 0);
    Ints out;
    for (uint32_t i = 0; i < q.GetNumItems(); ++i) out.push_back(q[i]);
    return out;
  }
  // The DSP number is widened to int so that -1 can mean "no route"; DSP 0 is a real value and
  // many tests here expect it.
  int Routing(const Address& address) const {
    const uint8_t* dsp = routing.GetValuePointer(address);
    return dsp != nullptr ? *dsp : -1;
  }
  // Null means that no initial value was registered for the address, which tests use to prove that
  // a point is absent.
  const ControlPointValue* Initial(const Address& address) const { return initialValues.GetValuePointer(address); }

  ConfigRef summary;
  // Address of a meter, clip or link point to the number of the DSP that reports it.
  Hashtable<ControlPointAddress, uint8_t> routing;
  // Playback unit number, from a card's "tapxid", to the index of the frame that holds the card.
  Hashtable<int16_t, uint8_t> playbackUnits;
  ControlPointValueTable initialValues;
  // For inputs, outputs and auxes these are the highest index plus one, not the number of
  // channels: a lone input 3 gives 4.
  Zeb9ConfigGenerator::ConfigSummaryCounts counts;
};

TEST_F(Zeb9ConfigGeneratorSummaryTest, CountedKindsAndFixedEntries) {
  Build(BaseConfig());
  // The entries fall into two groups: lists that grow with a count in the configuration, and lists
  // that are there without one, such as the 32 Script slots and System. Frame and Input must be
  // absent, since the configuration has no frames.
  struct Case {
    Address prefix;
    Ints indices;
  } cases[] = {
      {Address(cc::kBus), {0, 1}},           {Address(cc::kAutomation), {0}},  // no "numplayers": one player
      {Address(cc::kPanoscape, cc::kBus), {0, 1}}, {Address(cc::kVGroup), {0}},
      {Address(cc::kAssign), {0, 1, 2}},     {Address(cc::kSystem), {0}},
      {Address(cc::kVGroup, cc::kIndex), {0, 1}}, {Address(cc::kScript), Range(0, 31)},
      {Address(cc::kFrame), {-1}},           {Address(kInput), {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix.ToString(false).Cstr());
    EXPECT_EQ(Single(c.prefix), c.indices);
  }
  // Timed kinds: WaitTime and FadeTime of each Level, int32 0; nothing else.
  const Address timed[] = {Address(cc::kBus, cc::kLevel, 0), Address(cc::kBus, cc::kLevel, 1),
                           Address(cc::kVGroup, cc::kLevel, 0), Address(cc::kSystem, cc::kLevel, 0)};
  for (const Address& a : timed) {
    for (int16_t modifier : {cc::kWaitTime, cc::kFadeTime}) {
      // Puts the modifier in front of the three parts of the point, so Bus, Level, 1 becomes
      // WaitTime, Bus, Level, 1.
      const Address full(modifier, a[0], a[1], a[2]);
      SCOPED_TRACE(full.ToString(false).Cstr());
      const ControlPointValue* v = Initial(full);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(*v, ControlPointValue(int32_t(0)));
    }
  }
  // Two buses, one VGroup and System make 4 Levels, and two times for each make 8. The exact total
  // catches a timed value registered for some other kind, which the loop above would not notice.
  EXPECT_EQ(initialValues.GetNumItems(), 8u);
  EXPECT_EQ(counts.buses, 2);
  EXPECT_EQ(counts.scriptSlots, 32);
  EXPECT_EQ(counts.inputs + counts.outputs + counts.auxes, 0);
  EXPECT_EQ(routing.GetNumItems(), 0u);
}

TEST_F(Zeb9ConfigGeneratorSummaryTest, MissingRequiredCountFails) {
  for (const char* field : {"numbuses", "numvgroups", "numassigns"}) {
    SCOPED_TRACE(field);
    // A fresh configuration on each pass keeps exactly one field missing; with a shared one the
    // deletions would pile up and the single error line could not be tied to a field.
    MessageRef config = BaseConfig();
    ASSERT_EQ(config->DeleteField(field), 0);
    msgkit_test::LogCapture log(msgkit::kLogError);
    counts.buses = 99;
    EXPECT_FALSE(Zeb9ConfigGenerator::BuildConfigSummary(*config, routing, playbackUnits, initialValues, counts));
    EXPECT_EQ(log.lines.size(), 1u);
  }
  // A count of 0 is present: it adds nothing and does not fail.
  MessageRef zero = BaseConfig();
  // An explicit 0 differs from a missing "numplayers": missing means one player and gives {0},
  // while 0 leaves Automation without a mapping.
  SetInt32(zero, "numplayers", 0);
  Build(zero);
  EXPECT_EQ(Single(Address(cc::kAutomation)), Ints{-1});
}

TEST_F(Zeb9ConfigGeneratorSummaryTest, FramesCardsAndDisabledFrames) {
  // Frame 0 and the System Plugins page take part; frame 1 is disabled (its card would
  // bring DSP 40 and input 9); frame 2 has no state.
  MessageRef frame1 = msgkit_test::Frame(false, {msgkit_test::Slot(CardOf(12, 40, {RowOf({ChannelEntry(9)})}))});
  MessageRef frame2 = msgkit_test::Frame(true, {}, false);
  MessageRef config = BaseConfig();
  // Frames are told apart by their position, so the list needs 33 entries for the last to land at
  // index 32, the System Plugins page. Indices 3 to 31 are null references that just hold their
  // places.
  for (int i = 0; i < 33; ++i) {
    MessageRef f;
    if (i == 0) f = FrameOfCards({CardOf(12, 20, {RowOf({ChannelEntry(0)})})});
    if (i == 1) f = frame1;
    if (i == 2) f = frame2;
    if (i == 32) f = FrameOfCards({CardOf(-1, 21, {})});
    WithFrames(config, {f});
  }
  Build(config);
  // 0 is frame 0 itself, 20 the DSP of its card and 21 the DSP of the card on the System Plugins
  // page. The page's own index 32 is not listed, and neither are frames 1 and 2 nor DSP 40.
  EXPECT_EQ(Single(Address(cc::kFrame)), (Ints{0, 20, 21}));
  EXPECT_EQ(Single(Address(kInput)), Ints{0});
  EXPECT_EQ(Routing(Address(cc::kFrame, cc::kLink, 0, 0)), 0);
  EXPECT_EQ(Routing(Address(cc::kFrame, cc::kLink, 0, 1)), 0);
  // Neither the disabled frame nor the System Plugins page gets link points of its own, although
  // the page's card does take part.
  EXPECT_EQ(Routing(Address(cc::kFrame, cc::kLink, 1, 0)), -1);
  EXPECT_EQ(Routing(Address(cc::kFrame, cc::kLink, 32, 0)), -1);
  // Input 0 gives 1; had input 9 of the disabled frame been counted, this would be 10.
  EXPECT_EQ(counts.inputs, 1);
}

TEST_F(Zeb9ConfigGeneratorSummaryTest, ChannelKindsRegisterTheirPoints) {
  // One row on an analog card (type 12): input cdx 3, output cdx 5 ("stp" 0), aux cdx 2
  // ("stp" 2), listen cdx 7 ("stp" 5), and channels that register nothing.
  MessageRef row = RowOf({ChannelEntry(3), ChannelEntry(5, 0), ChannelEntry(2, 2), ChannelEntry(7, 5),
                          ChannelEntry(-1), NewMessage()});
  Build(WithFrames(BaseConfig(), {FrameOfCards({CardOf(12, -1, {row})})}));

  // Listen channel 7 is the case to watch: it stays out of the plain Aux list, {2}, but joins aux
  // channel 2 wherever the two kinds share a list, as in Aux Listen, Analog Aux and Aux Link, {2,
  // 7}.
  struct Case {
    Address prefix;
    Ints indices;
  } cases[] = {
      {Address(kInput), {3}},
      {Address(kOutput), {5}},
      {Address(kAux), {2}},
      {Address(cc::kListen), {7}},
      {Address(kAux, cc::kListen), {2, 7}},
      {Address(cc::kAnalog, kInput), {3}},
      {Address(cc::kAnalog, kAux), {2, 7}},
      {Address(cc::kAnalog, cc::kAnalog, kInput), {-1}},  // type 30 only
      {Address(kInput, cc::kPatch, 0), {3}},
      {Address(kInput, cc::kLink, 0), {3}},
      {Address(kOutput, cc::kLink, 0), {5}},
      {Address(kAux, cc::kLink, 0), {2, 7}},
      {Address(kAux, cc::kDynamics, cc::kType), {-1}},  // the row has no typed dynamics
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix.ToString(false).Cstr());
    EXPECT_EQ(Single(c.prefix), c.indices);
  }
  // Highest index plus one for each kind: input 3 gives 4, output 5 gives 6 and aux 2 gives 3.
  // Listen channel 7 would have made the last one 8.
  EXPECT_EQ(counts.inputs, 4);
  EXPECT_EQ(counts.outputs, 6);
  EXPECT_EQ(counts.auxes, 3);  // the listen channel is not in the Aux range

  // The sub-types of aux and listen channels, each in its own entry of Aux Type.
  msgkit::DoubleValueRangeMappingRef types = summary->GetValueRangeMapping(Address(kAux, cc::kType));
  ASSERT_TRUE(types);
  ASSERT_EQ(types->GetNumItems(), 2u);
  // The key is a whole index set, so a lookup has to name exactly the set that was registered. The
  // variables are named after the "stp" value kept in `what`, not after the channel: index 2 has
  // "stp" 2 and index 7 has "stp" 5.
  const MessageRef* two = types->GetValuePointer(IndexRangeSet(int16_t(2)));
  const MessageRef* five = types->GetValuePointer(IndexRangeSet(int16_t(7)));
  ASSERT_TRUE(two != nullptr && five != nullptr);
  EXPECT_EQ((*two)->what, 2u);
  EXPECT_EQ((*five)->what, 5u);

  // Meters: the frame reports, the listen channel's meter is an Aux meter.
  EXPECT_EQ(Routing(Address(kAux, cc::kMeter, 7)), 0);
  EXPECT_EQ(Routing(Address(kAux, cc::kClip, 7)), 0);
  EXPECT_EQ(Routing(Address(cc::kListen, cc::kMeter, 7)), -1);
  EXPECT_EQ(Routing(Address(kInput, cc::kDynamics, cc::kMeter, 3)), 0);
  // Timed: Level of every kind, Pan of inputs only.
  EXPECT_NE(Initial(Address(cc::kWaitTime, kInput, cc::kPan, 3)), nullptr);
  EXPECT_NE(Initial(Address(cc::kFadeTime, kOutput, cc::kLevel, 5)), nullptr);
  EXPECT_EQ(Initial(Address(cc::kWaitTime, kOutput, cc::kPan, 5)), nullptr);
  EXPECT_NE(Initial(Address(cc::kFadeTime, kAux, cc::kLevel, 2)), nullptr);
}

TEST_F(Zeb9ConfigGeneratorSummaryTest, PatchesAndLinksAreNumberedPerRow) {
  // Two analog rows of inputs get patches 0 and 1; the playback card's rows none, but
  // every row still gets links of its own, numbered per kind.
  MessageRef analog = CardOf(13, -1, {RowOf({ChannelEntry(0), ChannelEntry(1)}), RowOf({ChannelEntry(2), ChannelEntry(3, 0)})});
  MessageRef playback = CardOf(17, -1, {RowOf({ChannelEntry(4)}), RowOf({ChannelEntry(5), ChannelEntry(6, 0)})});
  Build(WithFrames(BaseConfig(), {FrameOfCards({analog, playback})}));
  // Links count up over both cards, and a row takes a number for a kind only when it has channels
  // of that kind. All four rows have inputs, giving Input links 0 to 3; outputs occur in the
  // second row of each card, so outputs 3 and 6 get Output links 0 and 1. Output 3 is also missing
  // from Input Patch 1, which holds just {2}.
  struct Case {
    Address prefix;
    Ints indices;
  } cases[] = {
      {Address(kInput, cc::kPatch, 0), {0, 1}}, {Address(kInput, cc::kPatch, 1), {2}},
      {Address(kInput, cc::kPatch, 2), {-1}},   {Address(kInput, cc::kLink, 0), {0, 1}},
      {Address(kInput, cc::kLink, 1), {2}},     {Address(kInput, cc::kLink, 2), {4}},
      {Address(kInput, cc::kLink, 3), {5}},     {Address(kOutput, cc::kLink, 0), {3}},
      {Address(kOutput, cc::kLink, 1), {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix.ToString(false).Cstr());
    EXPECT_EQ(Single(c.prefix), c.indices);
  }
}

TEST_F(Zeb9ConfigGeneratorSummaryTest, RowPluginsGiveDelayEQAndDynamicsPoints) {
  MessageRef plugins = NewMessage();
  SetBool(plugins, "eq", true);
  SetInt32(plugins, "numeqs", 4);
  SetBool(plugins, "dynamics", true);
  SetInt32(plugins, "comptype", 2);
  SetBool(plugins, "delay", true);
  SetInt32(plugins, "delayms", 12);
  MessageRef delayed = NewMessage();
  SetBool(delayed, "delay", true);
  SetInt32(delayed, "delayms", 12);
  MessageRef other = NewMessage();
  SetBool(other, "delay", true);
  SetInt32(other, "delayms", 30);
  MessageRef card = CardOf(12, -1, {WithRowPlugins(RowOf({ChannelEntry(0), ChannelEntry(1)}), plugins),
                                    WithRowPlugins(RowOf({ChannelEntry(2)}), delayed),
                                    WithRowPlugins(RowOf({ChannelEntry(3)}), other)});
  Build(WithFrames(BaseConfig(), {FrameOfCards({card})}));

  EXPECT_EQ(Double(Address(kInput, cc::kEQ), 1), Range(0, 3));
  // Row 1 has a delay but no EQ. The EQ mapping exists because of row 0, so input 2 gives an empty
  // list rather than {-1}.
  EXPECT_EQ(Double(Address(kInput, cc::kEQ), 2), Ints{});
  EXPECT_EQ(Double(Address(kInput, cc::kDynamics), 0), (Ints{0, 1}));
  EXPECT_EQ(Double(Address(kInput, cc::kDelay), 3), Ints{0});
  // Inputs 0 and 1 are the channels of the row with "dynamics" on and a "comptype"; the other two
  // rows set neither.
  EXPECT_EQ(Single(Address(kInput, cc::kDynamics, cc::kType)), (Ints{0, 1}));
  // Indices with the same delay share one entry.
  msgkit::DoubleValueRangeMappingRef delays = summary->GetValueRangeMapping(Address(kInput, cc::kDelay));
  ASSERT_TRUE(delays);
  ASSERT_EQ(delays->GetNumItems(), 2u);
  IndexRangeSet twelve;
  // Inputs 0 and 1 come from the first row and input 2 from the second, yet all have 12 ms, so the
  // key must be the joined set 0-2. Separate entries for {0, 1} and {2} would make this lookup
  // fail. The 30 ms of input 3 is the second entry.
  ASSERT_EQ(twelve.SetFromString("0-2", false), 0);
  const MessageRef* at12 = delays->GetValuePointer(twelve);
  ASSERT_NE(at12, nullptr) << delays->GetNumItems();
  int32_t ms = 0;
  EXPECT_EQ((*at12)->ReadInt32("delay", ms), 0);
  EXPECT_EQ(ms, 12);
}

// A client's configuration decides how many EQ bands each channel gets; the editor
// offers at most 10, and a larger claim must not multiply the addresses (and the labels
// the mixer publishes for them) per channel.
TEST_F(Zeb9ConfigGeneratorSummaryTest, EQBandsStopAtTenPerChannel) {
  // The cases sit on both sides of the limit: 10 passes in silence, 11 is cut to bands 0 to 9 with
  // a warning. 32768 is one more than an int16_t, the type of the indices, can hold. A negative
  // count gives no mapping and no warning, and with "eq" off the count is not looked at.
  const struct {
    const char* name;
    bool eq;
    int32_t numeqs;
    Ints bands;  // the EQ second indices of input 0; {-1}: no EQ mapping
    bool warned;
  } kRows[] = {
      {"FourAsUsual", true, 4, Range(0, 3), false},
      {"TenTheMost", true, 10, Range(0, 9), false},
      {"ElevenCut", true, 11, Range(0, 9), true},
      {"ThirtyTwoThousandCut", true, 32768, Range(0, 9), true},
      {"LargestInt32Cut", true, 2147483647, Range(0, 9), true},
      {"NegativeIsNone", true, -5, Ints{-1}, false},
      {"EQOffIgnoresTheCount", false, 32768, Ints{-1}, false},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    MessageRef plugins = NewMessage();
    SetBool(plugins, "eq", row.eq);
    SetInt32(plugins, "numeqs", row.numeqs);
    MessageRef card = CardOf(12, -1, {WithRowPlugins(RowOf({ChannelEntry(0)}), plugins)});
    // Made anew for each case and before Build, so the line count below belongs to this
    // configuration alone.
    msgkit_test::LogCapture log(msgkit::kLogWarning);
    Build(WithFrames(BaseConfig(), {FrameOfCards({card})}));
    EXPECT_EQ(Double(Address(kInput, cc::kEQ), 0), row.bands);
    EXPECT_EQ(log.lines.size(), row.warned ? 1u : 0u);
    // The EXPECT above does not stop the test, so the check for an empty list keeps log.lines[0]
    // from reading past the end when the warning did not come.
    if (row.warned && !log.lines.empty()) {
      EXPECT_NE(log.lines[0].find("a row asks for more than 10 EQ bands; it gets 10"), std::string::npos);
    }
  }
}

TEST_F(Zeb9ConfigGeneratorSummaryTest, ReportingDSPFollowsTheRowsExecution) {
  // `reporting` is the DSP of the output's meter and clip, `executing` that of its dynamics meter.
  // They part in one case: a row of frame 3 that runs on DSP 7 in mode 0 still reports its meter
  // from 3, while mode 2 moves that to 7 as well. On the System Plugins page both follow
  // "executeon", or are 56 without it.
  struct Case {
    const char* name;
    int frameIndex;
    int executeOn;   // -1: none
    int remoteMode;  // -1: none
    int reporting;
    int executing;
  } cases[] = {
      {"local row", 3, -1, -1, 3, 3},
      {"executes elsewhere, mode 0", 3, 7, 0, 3, 7},
      {"executes elsewhere, mode 2", 3, 7, 2, 7, 7},
      {"System Plugins page", 32, 7, -1, 7, 7},
      {"System Plugins page without executeon", 32, -1, -1, 56, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRef row = RowOf({ChannelEntry(4, 0)});
    // A -1 leaves the field out of the row instead of writing -1, since a missing field is the
    // case under test.
    if (c.executeOn >= 0) SetInt32(row, "executeon", c.executeOn);
    if (c.remoteMode >= 0) SetInt32(row, "remotemode", c.remoteMode);
    MessageRef config = BaseConfig();
    // Null frames fill the places before the card's frame, so that it ends up at exactly
    // c.frameIndex.
    for (int i = 0; i <= c.frameIndex; ++i) WithFrames(config, {i == c.frameIndex ? FrameOfCards({CardOf(12, -1, {row})}) : MessageRef()});
    Build(config);
    // The address is the same in all cases and the routing table outlives each pass, so Build must
    // replace the value of the pass before: 3, 3, 7, 7, then 56.
    EXPECT_EQ(Routing(Address(kOutput, cc::kMeter, 4)), c.reporting);
    EXPECT_EQ(Routing(Address(kOutput, cc::kClip, 4)), c.reporting);
    EXPECT_EQ(Routing(Address(kOutput, cc::kDynamics, cc::kMeter, 4)), c.executing);
  }
}

TEST_F(Zeb9ConfigGeneratorSummaryTest, PlaybackAndRoomAcousticsUnits) {
  MessageRef playback = SetInt32(CardOf(31, -1, {RowOf({ChannelEntry(10), ChannelEntry(11)}), RowOf({ChannelEntry(12)})}),
                                 "tapxid", 2);
  MessageRef room = SetInt32(CardOf(19, -1, {}), "ambraid", 1);
  MessageRef config = BaseConfig();
  // The null frame in front puts both cards in frame 1, so the frame index differs from playback
  // unit number 2 and a mix-up of the two would show.
  WithFrames(config, {MessageRef(), FrameOfCards({playback, room})});
  Build(config);

  const uint8_t* unitFrame = playbackUnits.GetValuePointer(2);
  ASSERT_NE(unitFrame, nullptr);
  EXPECT_EQ(*unitFrame, 1);
  EXPECT_EQ(playbackUnits.GetNumItems(), 1u);
  EXPECT_EQ(Single(Address(cc::kReelix)), Ints{2});
  EXPECT_EQ(Single(Address(cc::kReelix, cc::kDeck)), Range(0, 31));
  EXPECT_EQ(Single(Address(cc::kReelix, cc::kFrame, 2)), Ints{1});
  EXPECT_EQ(Double(Address(cc::kReelix, cc::kDeck), 2), Range(0, 31));
  // The unit's channels are numbered from 0 straight through its rows: two in the first and one in
  // the second give 0 to 2, whatever their input indices are.
  EXPECT_EQ(Double(Address(cc::kReelix, cc::kChannel), 2), Range(0, 2));
  msgkit::DoubleValueRangeMappingRef chans = summary->GetValueRangeMapping(Address(cc::kReelix, kInput, cc::kChannel));
  ASSERT_TRUE(chans);
  const MessageRef* unit = chans->GetValuePointer(IndexRangeSet(int16_t(2)));
  ASSERT_NE(unit, nullptr);
  Ints cdx;
  int32_t v = 0;
  // "chans" holds one value per channel; reading on until ReadInt32 fails collects them all. Their
  // order counts as well: position 2 in the list is input 12, the channel of the second row.
  for (uint32_t i = 0; (*unit)->ReadInt32("chans", i, v) == 0; ++i) cdx.push_back(v);
  EXPECT_EQ(cdx, (Ints{10, 11, 12}));

  EXPECT_EQ(Single(Address(cc::kAmbra)), Ints{1});
  EXPECT_EQ(Single(Address(cc::kAmbra, cc::kReverb)), (Ints{0, 1}));
  EXPECT_EQ(Double(Address(cc::kAmbra, cc::kChannel), 1), Range(0, 15));
  EXPECT_EQ(Double(Address(cc::kAmbra, cc::kEarlyReflection), 1), Range(0, 15));
}

TEST_F(Zeb9ConfigGeneratorSummaryTest, NetworkAddressComesFromTheFirstCardThatHasIt) {
  // Frame 0: a type 12 card (not a network card) with an address; a type 16 card with
  // an address that does not parse but a netmask. Frame 1: a type 33 card with both.
  MessageRef analog = SetString(CardOf(12, -1, {}), "ip", "10.9.9.9");
  MessageRef first = SetString(SetString(CardOf(16, -1, {}), "ip", "not an address"), "netmask", "255.255.0.0");
  MessageRef second = SetString(SetString(CardOf(33, -1, {}), "ip", "192.168.7.3"), "netmask", "255.255.255.0");
  Build(WithFrames(BaseConfig(), {FrameOfCards({analog, first}), FrameOfCards({second})}));
  EXPECT_EQ(counts.frameNetworkAddress, 0xC0A80703u);
  EXPECT_EQ(counts.frameNetworkNetmask, 0xFFFF0000u);
  const MessageRef assign = summary->GetSingleValueRangeMapping(Address(cc::kReelix, cc::kServer, cc::kAssign, 1));
  ASSERT_TRUE(assign);
  // The entry sits under index 1, the frame whose card supplied the address, and carries the
  // address in `what`. Frame 0 gets no entry.
  EXPECT_EQ(assign->what, 0xC0A80703u);
  EXPECT_FALSE(summary->GetSingleValueRangeMapping(Address(cc::kReelix, cc::kServer, cc::kAssign, 0)));
}

TEST_F(Zeb9ConfigGeneratorSummaryTest, ChannelPositionAndLoopback) {
  // Frame 2, slot entry 5: a type 22 card whose row 0 and row 1 loop back to each other.
  MessageRef row0 = RowOf({ChannelEntry(1), ChannelEntry(2, 0)});
  MessageRef row1 = RowOf({ChannelEntry(6, 0), ChannelEntry(7, 3)});
  MessageRef card22 = CardOf(22, -1, {row0, row1});
  MessageRef plain = CardOf(12, -1, {RowOf({ChannelEntry(9)})});
  MessageRef config = BaseConfig();
  WithFrames(config, {MessageRef(), MessageRef(), FrameOfCards({plain, card22})});
  Build(config);

  // A position packs four numbers, one to a byte: card type, frame index, slot entry, and row
  // times 8 plus the place in the row. Aux 7 is place 1 of row 1, so its low byte is 9 and the
  // whole is 0x16020509. The plain card comes first in its frame and has slot entry 4, the type 22
  // card 5.
  struct Case {
    Address channel;  // kind, Channel, cdx
    int32_t position;
    Address loopback;  // all zero: unset
  } cases[] = {
      // row 0 channel 0 -> row 1 channel 0 ("stp" 0: Output); row 0 channel 1 -> Aux.
      {Address(kInput, cc::kChannel, 1), (22 << 24) | (2 << 16) | (5 << 8) | 0, Address(kOutput, cc::kChannel, 6)},
      {Address(kOutput, cc::kChannel, 2), (22 << 24) | (2 << 16) | (5 << 8) | 1, Address(kAux, cc::kChannel, 7)},
      // row 1 -> row 0, taken as Input whatever its kind.
      {Address(kOutput, cc::kChannel, 6), (22 << 24) | (2 << 16) | (5 << 8) | 8, Address(kInput, cc::kChannel, 1)},
      {Address(kAux, cc::kChannel, 7), (22 << 24) | (2 << 16) | (5 << 8) | 9, Address(kInput, cc::kChannel, 2)},
      {Address(kInput, cc::kChannel, 9), (12 << 24) | (2 << 16) | (4 << 8) | 0, Address()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel.ToString(false).Cstr());
    // A case names its channel as kind, Channel, index; the stored points have Position or
    // Loopback between the last two parts.
    const ControlPointValue* position = Initial(Address(c.channel[0], cc::kChannel, cc::kPosition, c.channel[2]));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(*position, ControlPointValue(c.position));
    const ControlPointValue* loopback = Initial(Address(c.channel[0], cc::kChannel, cc::kLoopback, c.channel[2]));
    ASSERT_NE(loopback, nullptr);
    // A channel without a loopback still has an entry, which the ASSERT above demands, but its
    // value has the type of a default-made ControlPointValue and not an address.
    if (c.loopback == Address()) {
      EXPECT_EQ(loopback->GetType(), ControlPointValue().GetType());
    } else {
      EXPECT_EQ(*loopback, ControlPointValue(c.loopback));
    }
  }
}

TEST_F(Zeb9ConfigGeneratorSummaryTest, RunningOutOfMemoryGivesNoSummary) {
  // Built before any guard exists, so the forced failures strike the generator and not the making
  // of its input.
  MessageRef config = WithFrames(BaseConfig(), {FrameOfCards({CardOf(12, -1, {RowOf({ChannelEntry(0), ChannelEntry(1, 1)})})})});
  // Every allocation point in turn fails; none may crash, and a failure gives no result.
  bool sawFailure = false;
  for (uint32_t countdown = 1; countdown < 400; ++countdown) {
    ConfigRef result;
    {
      // The capture comes before the guard so that setting it up does not use up part of the
      // countdown. Leaving the block ends the guard first, and the checks after it run with normal
      // allocation.
      msgkit_test::LogCapture log(msgkit::kLogCritical);
      msgkit_test::FailureGuard guard(countdown);
      result = Zeb9ConfigGenerator::BuildConfigSummary(*config, routing, playbackUnits, initialValues, counts);
    }
    if (!result) sawFailure = true;
  }
  // Shows that the guard really struck during a build; without this the loop would also pass if no
  // allocation had ever failed.
  EXPECT_TRUE(sawFailure);
  // Uses the same tables that the failed runs were given, so what those left behind must not keep
  // a later build from succeeding.
  Build(config);  // and without failures it works
}

}  // namespace
