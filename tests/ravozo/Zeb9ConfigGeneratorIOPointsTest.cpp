// Zeb9ConfigGeneratorIOPointsTest.cpp — I/O points, row bases and bundle sysexes of the configuration walk.
#include "ravozo/Zeb9ConfigGenerator.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/Queue.h"
#include "ravozo/ConfigGeneratorTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using msgkit::IOPoint;
using msgkit::Message;
using msgkit::MessageRef;
using msgkit::Queue;
using msgkit::TargetDSPSet;
using msgkit::Zeb9ConfigGenerator;
using msgkit_test::Bytes;
using msgkit_test::Config;
using msgkit_test::EmptySlot;
using msgkit_test::Frame;
using msgkit_test::kAnywhere;
using msgkit_test::kNeedsLow;
using msgkit_test::kNotUsed;
using msgkit_test::kPreferLow;
using msgkit_test::NewMessage;
using msgkit_test::RecordingSender;
using msgkit_test::ScopedLogLevel;
using msgkit_test::Slot;
using msgkit_test::Sysex;

// Every field, so that a mismatch names the field that differs.
std::string Describe(const IOPoint& p) {
  // Points are compared as text, so a field left out here would go unchecked. snprintf cuts the
  // text at the buffer size, which keeps an added field from writing past the end, though one that
  // got cut off would not be compared.
  char text[512];
  (void)snprintf(text, sizeof(text),
                 "casl=%u sub=%u pos=%u link=%d type=%u stp=%u att=%u nd=%u dly=%u idx=%u slot=%u cc=%u "
                 "phys=%u expF=%u expS=%u expC=%d xmitF=%u xmitC=%d meterF=%u meterSub=%u tapx=%u aff=%d "
                 "group=%d%s",
                 p.caslFrame, p.subChainID, p.subChainPosition, p.linkChannel, p.type, p.subType,
                 p.attenuation, p.nd, p.dly, p.caslIndex0, p.slot, p.cardChannel, p.physicalFrame,
                 p.expansionFrame, p.expansionSlot, p.expansionChannel, p.linkXmitFrame, p.linkXmitChannel,
                 p.meterFrame, p.meterSubChainID, p.tapxMeterFrame, int(p.lowChannelAffinity),
                 p.channelGroupID, p.hidden ? " hidden" : "");
  return text;
}

// Expected points are built in a vector and generated ones arrive in a Queue. Both overloads yield
// a vector of strings, which gtest can compare and print.
std::vector<std::string> Describe(const std::vector<IOPoint>& points) {
  std::vector<std::string> out;
  for (const IOPoint& p : points) out.push_back(Describe(p));
  return out;
}

std::vector<std::string> Describe(const Queue<IOPoint>& points) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < points.GetNumItems(); ++i) out.push_back(Describe(points[i]));
  return out;
}

// ---- configuration builders ----

MessageRef Channel(int32_t cdx, std::optional<int32_t> stp = std::nullopt) {
  // "stp" is written only when given, because its absence has a meaning of its own: the channel
  // then takes the card's default kind, with sub-type 255 and attenuation 2.
  MessageRef channel = NewMessage();
  EXPECT_EQ(channel->AppendInt32("cdx", cdx), 0);
  if (stp) {
    EXPECT_EQ(channel->AppendInt32("stp", *stp), 0);
  }
  return channel;
}

MessageRef Row(std::vector<MessageRef> channels) {
  MessageRef row = NewMessage();
  // The order of the "channel" fields is the order of the channels in the row, which the expected
  // card channels and subchain positions build on.
  for (const MessageRef& c : channels) EXPECT_EQ(row->AppendMessage("channel", c), 0);
  return row;
}

// `count` channels without "stp", "cdx" running from `firstCdx`.
MessageRef PlainRow(int32_t count, int32_t firstCdx) {
  std::vector<MessageRef> channels;
  // PlainRow(8, 8) yields "cdx" 8 to 15, which lets a second row carry on where PlainRow(8, 0)
  // ended.
  for (int32_t j = 0; j < count; ++j) channels.push_back(Channel(firstCdx + j));
  return Row(channels);
}

MessageRef With(MessageRef m, const char* name, int32_t value) {
  // Adds to the message the caller passed and returns the same reference. The handle a test keeps
  // therefore stays the row inside the configuration, and RowKey can read what the generator wrote
  // into it. Calls can be nested to add several keys.
  EXPECT_EQ(m->AppendInt32(name, value), 0);
  return m;
}

MessageRef WithBool(MessageRef m, const char* name, bool value) {
  EXPECT_EQ(m->AppendBool(name, value), 0);
  return m;
}

// A card (with "dspid" unless negative) holding `rows`.
MessageRef CardWith(int32_t dspId, std::vector<MessageRef> rows, std::optional<int32_t> defaultType = {}) {
  MessageRef card = msgkit_test::Card(dspId);
  // Like "stp", the default kind is left out unless given, so that a card without the key can be
  // tested too.
  if (defaultType) {
    EXPECT_EQ(card->AppendInt32("defaultchantype", *defaultType), 0);
  }
  for (const MessageRef& r : rows) EXPECT_EQ(card->AppendMessage("row", r), 0);
  return card;
}

// Frame slot entries 0-3 empty, then the given cards from entry 4 (slot 3) on.
MessageRef FrameWithCards(std::vector<MessageRef> cards) {
  std::vector<MessageRef> slots = {EmptySlot(), EmptySlot(), EmptySlot(), EmptySlot()};
  // The first card lands in entry 4 and shows up in points as slot 3, the second as slot 4.
  // LocalPoint is fixed to slot 3, so a test with a second card has to correct it.
  for (const MessageRef& c : cards) slots.push_back(Slot(c));
  MessageRef frame = NewMessage();
  EXPECT_EQ(frame->AppendBool("enabled", true), 0);
  MessageRef state = NewMessage();
  for (const MessageRef& s : slots) EXPECT_EQ(state->AppendMessage("slot", s), 0);
  EXPECT_EQ(frame->AppendMessage("state", state), 0);
  return frame;
}

MessageRef EnabledFrame() { return Frame(true, {}); }
MessageRef DisabledFrame() { return Frame(false, {}); }

int32_t RowKey(const MessageRef& row, const char* name) {
  // Exactly one item is demanded, so a pass that added its key a second time instead of writing it
  // once would be caught.
  EXPECT_EQ(row->CountFieldItems(name), 1u) << name;
  // Starts from a value no test expects, so a failed read also fails the caller's comparison and
  // cannot pass as a plausible 0.
  int32_t v = INT32_MIN;
  EXPECT_EQ(row->ReadInt32(name, v), 0) << name;
  return v;
}

// A plain local channel point of frame 0 (remote mode 0, kind 0, no "stp").
IOPoint LocalPoint(int32_t row, int32_t j, int32_t link, int32_t cdx, int32_t subchain, int32_t group) {
  // Fields not set here keep the defaults of IOPoint. `row` affects the card channel alone, as row
  // * 8 + j: row 1, channel 2 is card channel 10. `link` fills both the link and the transmit
  // channel, and `subchain` both the running and the metering one, so tests where these differ
  // change the copy.
  IOPoint p;
  p.caslFrame = 0;
  p.subChainID = uint8_t(subchain);
  p.subChainPosition = uint8_t(j);
  p.linkChannel = int16_t(link);
  p.type = 0;
  p.subType = 255;
  p.attenuation = 2;
  p.caslIndex0 = uint16_t(cdx);
  p.slot = 3;
  p.cardChannel = uint8_t(row * 8 + j);
  p.physicalFrame = 0;
  p.expansionFrame = 127;
  p.expansionSlot = 2;
  p.expansionChannel = 0;
  p.linkXmitFrame = 0;
  p.linkXmitChannel = int16_t(link);
  p.meterFrame = 0;
  p.meterSubChainID = uint8_t(subchain);
  p.tapxMeterFrame = 127;
  p.lowChannelAffinity = kNeedsLow;
  p.channelGroupID = group;
  return p;
}

IOPoint Passthrough(int32_t link, int32_t group) {
  // A passthrough occupies a link channel and a group but describes no card channel, so the other
  // fields stay at their defaults. The hidden flag is what sets it apart from channel points when
  // they are counted.
  IOPoint p;
  p.linkChannel = int16_t(link);
  p.channelGroupID = group;
  p.lowChannelAffinity = kAnywhere;
  p.hidden = true;
  return p;
}

// A test builds a configuration message, runs the pass over it and then checks up to three
// results: the points in the queue, the row keys the pass wrote back into that same message, and
// the sysexes caught by the sender.
class Zeb9ConfigGeneratorIOPointsTest : public ::testing::Test {
 protected:
  // Runs the pass for `targets` and keeps the points.
  void Generate(const MessageRef& config, const TargetDSPSet& targets = TargetDSPSet(0)) {
    generator.GenerateIOPoints(targets, *config, nullptr, points);
  }

  // Declared ahead of the generator that holds its address. Members are destroyed in reverse
  // order, so the sender outlives the generator.
  RecordingSender sender;
  Zeb9ConfigGenerator generator{&sender};
  Queue<IOPoint> points;
};

// ---- channel indices ----

TEST_F(Zeb9ConfigGeneratorIOPointsTest, FreeIndicesComeFromTheTableOfTheChannelKind) {
  // Card A fixes kind-0 indices 0-7 and asks for one more. Card B's default kind is 1,
  // but its channels without "stp" fix kind-0 indices: only "stp" decides the table a
  // fixed index lands in, while the channel's kind decides where a free one is found.
  MessageRef cardA = CardWith(-1, {PlainRow(8, 0), Row({Channel(-1)})});
  // With default kind 1, a channel without "stp" becomes kind 1. The expected results show how
  // "stp" overrides that: 0 gives kind 1, 5 gives kind 2 and -3 gives kind 0.
  MessageRef cardB = CardWith(-1,
                              {Row({Channel(0), Channel(3, 0), Channel(-1), Channel(-1, 0), Channel(-1, 5),
                                    Channel(-1, -3), NewMessage() /* no "cdx": no point */})},
                              1);
  Generate(Config({FrameWithCards({cardA, cardB})}));

  // Nine points come from card A, with its free channel taking index 8, and six from card B. There
  // the fixed 0 has no "stp" and leaves kind 1's table alone, so the free kind-1 channels get 0
  // and 1. The kind-2 channel gets 0 from its own table, and the last one continues kind 0 at 9.
  const std::vector<uint16_t> expectedIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 3, 0, 1, 0, 9};
  const std::vector<uint8_t> expectedType = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 0};
  // Only kind-0 points use up link channels here. The five points of kinds 1 and 2 get -1 and
  // leave no gap, so the last point follows 8 with 9.
  const std::vector<int16_t> expectedLink = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -1, -1, -1, -1, 9};
  // Fifteen points for sixteen messages, as the one without "cdx" makes none. The assert also
  // keeps the indexed reads below inside the queue.
  ASSERT_EQ(points.GetNumItems(), expectedIndex.size());
  for (uint32_t i = 0; i < points.GetNumItems(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(points[i].caslIndex0, expectedIndex[i]);
    EXPECT_EQ(points[i].type, expectedType[i]);
    EXPECT_EQ(points[i].linkChannel, expectedLink[i]);
  }
  // Sub-types and attenuation follow "stp": none gives 255 and 2.
  EXPECT_EQ(points[10].subType, 0);
  EXPECT_EQ(points[10].attenuation, 0);
  EXPECT_EQ(points[13].subType, 5);
  EXPECT_EQ(points[11].subType, 255);
  EXPECT_EQ(points[11].attenuation, 2);
  // Kind 1 owns no HSB channel.
  EXPECT_EQ(points[9].lowChannelAffinity, kNotUsed);
}

// ---- local rows ----

TEST_F(Zeb9ConfigGeneratorIOPointsTest, TwoLocalRowsGetConsecutiveChannelsAndSubchains) {
  // The total is logged at info level, so the level is lowered for this scope along with the
  // capture; otherwise the line could be filtered out before it is seen.
  ScopedLogLevel level(msgkit::kLogInfo);
  msgkit_test::LogCapture log(msgkit::kLogInfo);
  MessageRef row0 = PlainRow(8, 0);
  MessageRef row1 = PlainRow(8, 8);
  Generate(Config({FrameWithCards({CardWith(-1, {row0, row1})})}));

  // Row 0 takes links 0 to 7 on subchain 0, and row 1 takes 8 to 15 on subchain 1, with card
  // channels that continue the same way. The group number advances with the row.
  std::vector<IOPoint> expected;
  for (int32_t r = 0; r < 2; ++r) {
    for (int32_t j = 0; j < 8; ++j) expected.push_back(LocalPoint(r, j, 8 * r + j, 8 * r + j, r, r));
  }
  EXPECT_EQ(Describe(points), Describe(expected));

  // The passthrough base is the first link channel after the row's own: 0 + 8 = 8 for row 0 and 8
  // + 8 = 16 for row 1. These rows run locally and create no passthroughs, but the key is still
  // written.
  const struct {
    const MessageRef& row;
    int32_t linkBase, passthroughBase, subchain;
  } rows[] = {{row0, 0, 8, 0}, {row1, 8, 16, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.linkBase);
    EXPECT_EQ(RowKey(r.row, "_linkBase"), r.linkBase);
    EXPECT_EQ(RowKey(r.row, "_passthroughBase"), r.passthroughBase);
    EXPECT_EQ(RowKey(r.row, "_expBase"), 0);
    EXPECT_EQ(RowKey(r.row, "_subchainID"), r.subchain);
    EXPECT_EQ(RowKey(r.row, "_remotesubchainID"), r.subchain);
  }
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Zeb9ConfigGenerator:  16 HSB channels allocated for this config."}));
}

TEST_F(Zeb9ConfigGeneratorIOPointsTest, RowExecutingOnAnotherFrameUsesTheExpansionLinkAndPassthroughs) {
  // "executeon" is a frame index, so 2 selects the third frame. The disabled frame in between is
  // there to hold its place in the numbering.
  MessageRef row = With(PlainRow(8, 0), "executeon", 2);
  MessageRef next = PlainRow(1, 8);
  Generate(Config({FrameWithCards({CardWith(-1, {row, next})}), DisabledFrame(), EnabledFrame()}));

  std::vector<IOPoint> expected;
  for (int32_t j = 0; j < 8; ++j) {
    // The channel keeps the slot and physical frame where its card sits, and just the frame that
    // runs it changes. It is sent there on expansion channel j and returns on link j + 8, the
    // passthrough range that comes next.
    IOPoint p = LocalPoint(0, j, j, j, 0, 0);
    p.caslFrame = 2;
    p.expansionFrame = 2;
    p.expansionSlot = 2;
    p.expansionChannel = int16_t(j);
    p.linkXmitChannel = int16_t(j + 8);
    expected.push_back(p);
  }
  for (int32_t i = 0; i < 8; ++i) expected.push_back(Passthrough(8 + i, 1));
  // Both frame 0 and DSP 2 opened a subchain; the next row is on the next one of each.
  expected.push_back(LocalPoint(1, 0, 16, 8, 1, 2));
  // The next row starts at link 16, behind 8 channels and 8 passthroughs, and in group 2, because
  // the passthroughs took group 1.
  EXPECT_EQ(Describe(points), Describe(expected));
  EXPECT_EQ(RowKey(row, "_passthroughBase"), 8);
  EXPECT_EQ(RowKey(next, "_linkBase"), 16);
  EXPECT_EQ(RowKey(next, "_remotesubchainID"), 1);
}

TEST_F(Zeb9ConfigGeneratorIOPointsTest, ExpansionAndLinkXmitBiasesShiftTheFirstChannel) {
  // An absent bias and a bias of 0 are different inputs. A given expansion bias adds 8 + bias, so
  // 0 yields 8 and 5 yields 13, while none yields 0. A given transmit bias replaces the usual
  // offset of 8: link 0 with bias 3 transmits on 3.
  const struct {
    const char* name;
    std::optional<int32_t> expansionBias;
    std::optional<int32_t> linkXmitBias;
    int16_t expansionChannel;
    int16_t linkXmitChannel;
  } cases[] = {
      {"NoBiases", {}, {}, 0, 8},
      {"ExpansionBiasZeroStillAddsEight", 0, {}, 8, 8},
      {"ExpansionBiasFive", 5, {}, 13, 8},
      {"LinkXmitBiasThree", {}, 3, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRef row = With(PlainRow(1, 0), "executeon", 1);
    if (c.expansionBias) row = With(row, "expansionchannelbias", *c.expansionBias);
    if (c.linkXmitBias) row = With(row, "linkxmitchannelbias", *c.linkXmitBias);
    // A new queue for each case, while the generator is shared. The counters have to start over
    // with the call, or the second case would not begin at channel 0 again.
    Queue<IOPoint> out;
    generator.GenerateIOPoints(TargetDSPSet(0), *Config({FrameWithCards({CardWith(-1, {row})}), EnabledFrame()}),
                               nullptr, out);
    ASSERT_GE(out.GetNumItems(), 1u);
    EXPECT_EQ(out[0].expansionChannel, c.expansionChannel);
    EXPECT_EQ(out[0].linkXmitChannel, c.linkXmitChannel);
    // The row key must agree with the first point's expansion channel, as both describe where the
    // row begins.
    EXPECT_EQ(RowKey(row, "_expBase"), c.expansionChannel);
  }
}

TEST_F(Zeb9ConfigGeneratorIOPointsTest, RowSwitchesDecideChannelAndPassthroughPoints) {
  // The row has two channels and runs on frame 1, so by default it makes two channel points and
  // eight passthroughs. Each switch is set alone to show what it removes; switching off the
  // transmit also removes the passthroughs.
  const struct {
    const char* name;
    const char* flag;  // a bool row key set true, or null
    uint32_t channelPoints;
    uint32_t passthroughs;
  } cases[] = {
      {"Plain", nullptr, 2, 8},
      {"DisableChannels", "disablechannels", 0, 8},
      {"DisablePassthroughs", "disablepassthroughs", 2, 0},
      {"DisableLinkXmit", "disablelinkxmit", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRef row = With(PlainRow(2, 0), "executeon", 1);
    if (c.flag != nullptr) row = WithBool(row, c.flag, true);
    Queue<IOPoint> out;
    generator.GenerateIOPoints(TargetDSPSet(0), *Config({FrameWithCards({CardWith(-1, {row})}), EnabledFrame()}),
                               nullptr, out);
    uint32_t hidden = 0;
    for (uint32_t i = 0; i < out.GetNumItems(); ++i) hidden += out[i].hidden ? 1 : 0;
    EXPECT_EQ(out.GetNumItems() - hidden, c.channelPoints);
    EXPECT_EQ(hidden, c.passthroughs);
    // The bases are written whether or not the row makes points.
    EXPECT_EQ(RowKey(row, "_linkBase"), 0);
    // Channels that are switched off reserve no link channels either, so the base drops from 2 to
    // 0 and the passthroughs move down with it.
    EXPECT_EQ(RowKey(row, "_passthroughBase"), int32_t(c.channelPoints));
    if (c.passthroughs != 0) {
      // Eight passthroughs end at base + 7: with two channels the last one is 9, without channels
      // it is 7.
      EXPECT_EQ(out[out.GetNumItems() - 1].linkChannel, int16_t(c.channelPoints + 7));
    }
  }
}

TEST_F(Zeb9ConfigGeneratorIOPointsTest, NoSubchainIdLetsTheNextRowContinueTheSubchain) {
  for (const bool continueSubchain : {false, true}) {
    SCOPED_TRACE(continueSubchain);
    // The key sits on the first row but acts on the one after it: the subchain stays open, so the
    // second row's positions go on at 2 and 3 instead of restarting at 0.
    MessageRef first = PlainRow(2, 0);
    if (continueSubchain) first = WithBool(first, "nosubchainid", true);
    MessageRef second = PlainRow(2, 2);
    Queue<IOPoint> out;
    generator.GenerateIOPoints(TargetDSPSet(0), *Config({FrameWithCards({CardWith(-1, {first, second})})}),
                               nullptr, out);
    ASSERT_EQ(out.GetNumItems(), 4u);
    EXPECT_EQ(out[2].subChainID, continueSubchain ? 0 : 1);
    EXPECT_EQ(out[2].subChainPosition, continueSubchain ? 2 : 0);
    EXPECT_EQ(out[3].subChainPosition, continueSubchain ? 3 : 1);
    EXPECT_EQ(RowKey(second, "_subchainID"), continueSubchain ? 0 : 1);
  }
}

TEST_F(Zeb9ConfigGeneratorIOPointsTest, FixMeterSubchainBiasRewritesOnlyAnExistingEarlierPoint) {
  // The bias is added to the index of the row's own point, here 1. With -1 the target is index 0,
  // which exists and is changed; -2 gives -1 and 1 gives 2, both outside the queue. Bias 0 must
  // leave the earlier point alone.
  const struct {
    const char* name;
    int32_t bias;
    uint8_t firstPointMeterSubchain;
  } cases[] = {
      {"PreviousPoint", -1, 1},
      {"BeforeTheQueue", -2, 0},
      {"PastTheEnd", 1, 0},
      {"Zero", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second row meters on subchain 1; its bias may reach back to the first row's point.
    MessageRef second = With(PlainRow(1, 1), "fixmetersubchainbias", c.bias);
    Queue<IOPoint> out;
    generator.GenerateIOPoints(TargetDSPSet(0), *Config({FrameWithCards({CardWith(-1, {PlainRow(1, 0), second})})}),
                               nullptr, out);
    ASSERT_EQ(out.GetNumItems(), 2u);
    EXPECT_EQ(out[0].meterSubChainID, c.firstPointMeterSubchain);
    // Whatever the bias, the row's own point keeps metering on subchain 1.
    EXPECT_EQ(out[1].meterSubChainID, 1);
  }
}

// ---- remote modes ----

TEST_F(Zeb9ConfigGeneratorIOPointsTest, RemoteModeFiveReturnsEachChannelOverTheCardRemoteRange) {
  ScopedLogLevel level(msgkit::kLogInfo);
  msgkit_test::LogCapture log(msgkit::kLogInfo);
  // The card has a DSP of its own, 20, and the row names frame 3. In this mode the channels run on
  // the card's DSP and frame 3 receives the returns.
  MessageRef row = With(With(Row({Channel(0), Channel(1)}), "remotemode", 5), "executeon", 3);
  MessageRef after = PlainRow(1, 2);
  Generate(Config({FrameWithCards({CardWith(20, {row}), CardWith(-1, {after})}), DisabledFrame(), DisabledFrame(),
                   EnabledFrame()}));

  std::vector<IOPoint> expected;
  // Each channel yields its point and its return directly after it, so the expected list
  // alternates and is not two separate blocks.
  for (int32_t j = 0; j < 2; ++j) {
    IOPoint p;  // runs on the card's DSP 20 (frame 0, slot 3)
    p.caslFrame = 20;
    p.subChainPosition = uint8_t(j);
    p.linkChannel = int16_t(j);
    p.type = 6;
    p.subType = 255;
    p.attenuation = 2;
    p.caslIndex0 = 0;
    p.slot = 127;
    p.cardChannel = uint8_t(j);
    p.physicalFrame = 127;
    p.expansionFrame = 0;
    p.expansionSlot = 3;
    p.expansionChannel = int16_t(j);
    p.linkXmitFrame = 127;
    p.linkXmitChannel = -1;
    p.meterFrame = 3;
    p.meterSubChainID = 0;
    p.lowChannelAffinity = kPreferLow;
    p.channelGroupID = 0;
    expected.push_back(p);
    // Copied from the channel's point so that just the differences are listed. The index moves
    // back to j, as the return is the kind-0 point that carries the channel's "cdx".
    IOPoint back = p;  // returns to DSP 3 (frame 3's own, slot 2) on the remote range from 8
    back.caslFrame = 3;
    back.linkChannel = int16_t(8 + j);
    back.type = 0;
    back.caslIndex0 = uint16_t(j);
    back.expansionFrame = 3;
    back.expansionSlot = 2;
    back.expansionChannel = int16_t(8 + j);
    back.linkXmitFrame = 3;
    back.linkXmitChannel = int16_t(8 + j);
    back.lowChannelAffinity = kNeedsLow;
    back.channelGroupID = 1;
    expected.push_back(back);
  }
  // The next card starts after the remote range, two groups on, on frame 0's next subchain.
  IOPoint next = LocalPoint(0, 0, 10, 2, 1, 2);
  // This card is the second one in the frame, while LocalPoint assumes the first.
  next.slot = 4;
  expected.push_back(next);
  EXPECT_EQ(Describe(points), Describe(expected));

  EXPECT_EQ(RowKey(row, "_linkBase"), 0);
  EXPECT_EQ(RowKey(row, "_expBase"), 0);
  EXPECT_EQ(RowKey(row, "_passthroughBase"), 2);
  EXPECT_EQ(RowKey(row, "_subchainID"), 0);
  EXPECT_EQ(RowKey(row, "_remotesubchainID"), 0);
  // The total reflects the highest channel in use and not the number of points: the links are 0,
  // 1, 8, 9 and 10, so the count is 11 with the unused 2 to 7 included.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Zeb9ConfigGenerator:  11 HSB channels allocated for this config."}));
}

TEST_F(Zeb9ConfigGeneratorIOPointsTest, EachRemoteModeBuildsItsChannelAndExtraPoint) {
  // One channel on frame 0, slot entry 4 (slot 3), card DSP 20; frame 1 enabled.
  IOPoint base;
  // Holds what the modes have in common, so a case lists just what its mode changes. The extra
  // point is copied from the finished channel point for the same reason.
  base.subType = 255;
  base.attenuation = 2;
  base.slot = 127;
  base.physicalFrame = 127;
  base.expansionFrame = 0;
  base.expansionSlot = 2;
  base.expansionChannel = 0;
  base.linkChannel = 0;
  base.linkXmitFrame = 127;
  base.linkXmitChannel = -1;
  base.meterFrame = 127;
  base.lowChannelAffinity = kNeedsLow;
  base.channelGroupID = 0;

  struct Case {
    const char* name;
    int32_t mode;
    std::optional<int32_t> executeOn;
    int32_t defaultKind;
    std::vector<IOPoint> expected;
    int32_t passthroughBase;
    // Expected number in the logged total. It tells whether the extra point shares the channel's
    // link or takes another: mode 1 stays at 1, while mode 2 puts its extra point on link 8 and so
    // reaches 9.
    int32_t hsbTotal;
  };
  std::vector<Case> cases;
  {
    IOPoint c = base;  // mode 1: runs locally, expansion slot is the card's own
    c.type = 3;
    c.expansionSlot = 3;
    IOPoint e = c;
    e.type = 0;
    e.expansionFrame = 127;
    e.subChainID = 1;
    e.lowChannelAffinity = kPreferLow;
    e.channelGroupID = 1;
    cases.push_back({"Mode1", 1, {}, 3, {c, e}, 0, 1});
  }
  {
    IOPoint c = base;  // mode 2: kind 3 runs as 0, metered locally, next group
    c.meterFrame = 0;
    c.channelGroupID = 1;
    IOPoint e = c;  // its extra point takes the card's remote range
    e.subChainID = 1;
    e.linkChannel = 8;
    e.type = 3;
    e.expansionSlot = 3;
    e.expansionChannel = 8;
    e.lowChannelAffinity = kPreferLow;
    e.channelGroupID = 0;
    cases.push_back({"Mode2", 2, {}, 3, {c, e}, 1, 9});
  }
  {
    IOPoint c = base;  // mode 3: runs on the card's DSP, no extra point
    c.caslFrame = 20;
    c.expansionSlot = 3;
    cases.push_back({"Mode3", 3, {}, 0, {c}, 0, 1});
  }
  {
    IOPoint c = base;  // mode 4: as mode 2, playback metering on "executeon"
    c.meterFrame = 0;
    c.channelGroupID = 1;
    c.tapxMeterFrame = 5;
    IOPoint e = c;  // reuses the channel's own HSB channel
    e.subChainID = 1;
    e.type = 3;
    e.expansionSlot = 3;
    e.lowChannelAffinity = kPreferLow;
    cases.push_back({"Mode4", 4, 5, 3, {c, e}, -7, 1});
  }
  {
    IOPoint c = base;  // above 5: runs on "executeon", common extra point
    c.caslFrame = 1;
    c.expansionFrame = 1;
    IOPoint e = c;
    e.lowChannelAffinity = kPreferLow;
    e.channelGroupID = 1;
    cases.push_back({"Mode6", 6, 1, 0, {c, e}, 0, 1});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogLevel level(msgkit::kLogInfo);
    msgkit_test::LogCapture log(msgkit::kLogInfo);
    // One channel without "stp", so its kind is decided by the card's default, which differs
    // between the cases.
    MessageRef row = With(Row({Channel(0)}), "remotemode", c.mode);
    if (c.executeOn) row = With(row, "executeon", *c.executeOn);
    Queue<IOPoint> out;
    generator.GenerateIOPoints(TargetDSPSet(0),
                               *Config({FrameWithCards({CardWith(20, {row}, c.defaultKind)}), EnabledFrame()}),
                               nullptr, out);
    // Compares the whole list, so a mode that makes an extra point too many or too few fails as
    // well as one with a wrong field.
    EXPECT_EQ(Describe(out), Describe(c.expected));
    EXPECT_EQ(RowKey(row, "_passthroughBase"), c.passthroughBase);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Zeb9ConfigGenerator:  " + std::to_string(c.hsbTotal) +
                                                   " HSB channels allocated for this config."}));
  }
}

TEST_F(Zeb9ConfigGeneratorIOPointsTest, ExtraPointsOpenTheirOwnSubchainForTheNextRow) {
  const struct {
    const char* name;
    int32_t mode;
    int32_t channelSubchain;  // of the second row
    int32_t extraSubchain;
  } cases[] = {
      // Frame 0 gets a channel and an extra subchain per row: the counter moves by two.
      {"Mode1", 1, 2, 3},
      // DSP 20 runs the channels, DSP 3 takes the returns: each moves by one.
      {"Mode5", 5, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MessageRef> rows;
    // Both modes get the same rows, including "executeon" 3, so the difference in the subchain
    // counts comes from the mode alone.
    for (int32_t r = 0; r < 2; ++r) rows.push_back(With(With(Row({Channel(r)}), "remotemode", c.mode), "executeon", 3));
    Queue<IOPoint> out;
    generator.GenerateIOPoints(
        TargetDSPSet(0),
        *Config({FrameWithCards({CardWith(20, rows)}), DisabledFrame(), DisabledFrame(), EnabledFrame()}), nullptr,
        out);
    // The points come in pairs: 0 and 1 belong to the first row, 2 and 3 to the second. In mode 1
    // both points of a row run on frame 0, which uses subchains 0 and 1 and then 2 and 3. In mode
    // 5 the two points run on different DSPs, and each counts from 0 to 1 by itself.
    ASSERT_EQ(out.GetNumItems(), 4u);
    EXPECT_EQ(out[2].subChainID, c.channelSubchain);
    EXPECT_EQ(out[3].subChainID, c.extraSubchain);
    // A newly opened subchain starts at position 0, even though the extra point lies between the
    // two channels.
    EXPECT_EQ(out[2].subChainPosition, 0);
  }
}

// ---- settings sent during the walk, and the total ----

Bytes BundleSysex(uint8_t dsp, uint8_t index, const std::string& value) {
  Bytes body = {0x1F, 0x7E, 0x29, dsp, 0x01, 0x08, index, 0x00};
  // The value is sent as text in a field of five characters, filled up with zeros, and one more
  // zero ends it. "12" becomes 0x31, 0x32 and four zeros.
  for (size_t i = 0; i < 5; ++i) body.push_back(i < value.size() ? uint8_t(value[i]) : 0);
  body.push_back(0);
  return Sysex(body);
}

TEST_F(Zeb9ConfigGeneratorIOPointsTest, ResetsBundlesThenSendsRowBundlesOfTargetedFrames) {
  // The three rows differ in one condition each: the first has both keys on a targeted frame, the
  // second lacks "bundle", and the third sits on frame 1, which is not targeted. One of them may
  // lead to a sysex.
  MessageRef own = With(With(PlainRow(1, 0), "bundleindex", 3), "bundle", 12);
  MessageRef onlyIndex = With(PlainRow(1, 1), "bundleindex", 4);
  MessageRef otherFrame = With(With(PlainRow(1, 2), "bundleindex", 5), "bundle", 7);
  Generate(Config({FrameWithCards({CardWith(-1, {own, onlyIndex})}), FrameWithCards({CardWith(-1, {otherFrame})})}),
           TargetDSPSet(0));

  std::vector<Bytes> expected;
  // Indices 2 to 9 are reset to "0" before the rows send theirs. The other way round, the reset
  // would wipe out the value 12 just set for index 3.
  for (uint8_t index = 2; index <= 9; ++index) expected.push_back(BundleSysex(0, index, "0"));
  expected.push_back(BundleSysex(0, 3, "12"));
  EXPECT_EQ(sender.sent, expected);
  // Spells out one sysex byte by byte, because the other expectations are built by BundleSysex and
  // would repeat a mistake made there.
  EXPECT_EQ(sender.sent.front(),
            (Bytes{0xF0, 0x1F, 0x7E, 0x29, 0x00, 0x01, 0x08, 0x02, 0x00, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7F, 0xF7}));
}

TEST_F(Zeb9ConfigGeneratorIOPointsTest, SecondFrameContinuesChannelsWithItsOwnSubchains) {
  MessageRef f0 = PlainRow(2, 0);
  MessageRef f1 = PlainRow(2, 2);
  Generate(Config({FrameWithCards({CardWith(-1, {f0})}), FrameWithCards({CardWith(-1, {f1})})}));
  // Link channels and groups run on across frames, so frame 1 begins at link 2 in group 1.
  // Subchains are counted per running DSP, so frame 1 begins at 0 again.
  std::vector<IOPoint> expected = {LocalPoint(0, 0, 0, 0, 0, 0), LocalPoint(0, 1, 1, 1, 0, 0)};
  for (int32_t j = 0; j < 2; ++j) {
    IOPoint p = LocalPoint(0, j, 2 + j, 2 + j, 0, 1);
    p.caslFrame = 1;
    p.physicalFrame = 1;
    p.linkXmitFrame = 1;
    p.meterFrame = 1;
    expected.push_back(p);
  }
  EXPECT_EQ(Describe(points), Describe(expected));
}

TEST_F(Zeb9ConfigGeneratorIOPointsTest, SystemPluginsRowMovesTheRestOfThePageToItsFrame) {
  // Frame 1 is enabled without cards; the System Plugins page (frame 32) holds two cards.
  // The first card's row runs on frame 1, and so does everything after it on the page.
  MessageRef first = With(With(With(PlainRow(1, 0), "executeon", 1), "bundleindex", 2), "bundle", 5);
  // Has no "executeon" of its own. The checks below expect it on frame 1 all the same, carried
  // over from the card before it.
  MessageRef second = PlainRow(1, 1);
  MessageRef config = NewMessage();
  EXPECT_EQ(config->AppendMessage("frame", DisabledFrame()), 0);
  EXPECT_EQ(config->AppendMessage("frame", EnabledFrame()), 0);
  // A frame's number is its position among the "frame" fields, so the page reaches index 32 only
  // with all the places before it filled.
  for (int32_t f = 2; f < 32; ++f) EXPECT_EQ(config->AppendMessage("frame", DisabledFrame()), 0);
  EXPECT_EQ(config->AppendMessage("frame", Frame(true, {Slot(CardWith(-1, {first})), Slot(CardWith(-1, {second}))})),
            0);
  // Targets frame 1, where the page's rows run, and not the page itself. That is what lets the
  // bundle of the first row through.
  Generate(config, TargetDSPSet(1));

  std::vector<IOPoint> expected;
  // The first row uses link 0 and passthroughs 1 to 8, so the second starts at 9. Its own channel
  // moves on to "cdx" 1, subchain 1 and group 2, and its passthroughs take group 3.
  for (const int32_t link : {0, 9}) {
    IOPoint p = LocalPoint(0, 0, link, link == 0 ? 0 : 1, link == 0 ? 0 : 1, link == 0 ? 0 : 2);
    p.caslFrame = 1;
    p.slot = 127;
    p.physicalFrame = 127;
    p.expansionFrame = 1;
    // The expansion channel follows the link here, 0 and then 9, and the transmit channel is again
    // 8 above it.
    p.expansionChannel = int16_t(link);
    p.linkXmitFrame = 1;
    p.linkXmitChannel = int16_t(link + 8);
    p.meterFrame = 127;
    p.meterSubChainID = 0;
    expected.push_back(p);
    for (int32_t i = 0; i < 8; ++i) expected.push_back(Passthrough(link + 1 + i, link == 0 ? 1 : 3));
  }
  EXPECT_EQ(Describe(points), Describe(expected));

  std::vector<Bytes> sent;
  for (uint8_t index = 2; index <= 9; ++index) sent.push_back(BundleSysex(1, index, "0"));
  sent.push_back(BundleSysex(1, 2, "5"));
  EXPECT_EQ(sender.sent, sent);
}

TEST_F(Zeb9ConfigGeneratorIOPointsTest, ExtremeFileValuesDoNotOverflow) {
  // Largest int32 values in a loaded file: kind and channel arithmetic must not overflow
  // (the sanitizer build reports it) and the kind still follows "stp".
  MessageRef plugins = WithBool(With(NewMessage(), "delayms", INT32_MAX), "delay", true);
  // Combines the largest values in one row: "stp" on the first channel and both biases. The second
  // channel is ordinary, to show that it is still placed correctly after the extreme one.
  MessageRef row = With(With(With(Row({Channel(0, INT32_MAX), Channel(1)}), "executeon", 1), "expansionchannelbias",
                             INT32_MAX),
                        "linkxmitchannelbias", INT32_MAX);
  EXPECT_EQ(row->AppendMessage("plugins", plugins), 0);
  Generate(Config({FrameWithCards({CardWith(-1, {row})}), EnabledFrame()}));
  // Two channel points and eight passthroughs. The first channel is kind 2 and takes no link
  // channel, so the second one gets link 0.
  ASSERT_EQ(points.GetNumItems(), 10u);
  EXPECT_EQ(points[0].type, 2);
  EXPECT_EQ(points[0].linkChannel, -1);
  EXPECT_EQ(points[1].type, 0);
  EXPECT_EQ(points[1].linkChannel, 0);
}

TEST_F(Zeb9ConfigGeneratorIOPointsTest, ReportsATotalAboveWhatTheBusCarries) {
  // The two cases lie on either side of the limit: 400 channels fill 0 to 399 and get the ordinary
  // line, one more gets the warning.
  const struct {
    int32_t channels;
    std::string line;
  } cases[] = {
      {400, "Zeb9ConfigGenerator:  400 HSB channels allocated for this config."},
      {401, "Zeb9ConfigGenerator:  Config contains uses 401 HSB channels!  Channels above 399 won't work!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels);
    std::vector<MessageRef> rows;
    // Splits the channels into rows of up to eight: 401 gives fifty full rows and one row with a
    // single channel, whose "cdx" is 400.
    for (int32_t first = 0; first < c.channels; first += 8) rows.push_back(PlainRow(std::min(8, c.channels - first), first));
    ScopedLogLevel level(msgkit::kLogInfo);
    msgkit_test::LogCapture log(msgkit::kLogInfo);
    Queue<IOPoint> out;
    generator.GenerateIOPoints(TargetDSPSet(0), *Config({FrameWithCards({CardWith(-1, rows)})}), nullptr, out);
    // Exactly one line is expected, so the warning replaces the ordinary total and does not come
    // in addition to it.
    EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
    EXPECT_EQ(out.GetNumItems(), uint32_t(c.channels));  // the configuration is still produced
  }
}

}  // namespace
