// Zeb9ConfigGeneratorSendTest.cpp — the sysex sequence that sends a whole frame configuration.
#include "ravozo/Zeb9ConfigGenerator.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "ravozo/ConfigGeneratorTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using msgkit::Message;
using msgkit::MessageRef;
using msgkit::TargetDSPSet;
using msgkit::Zeb9ConfigGenerator;
using msgkit_test::Bytes;
using msgkit_test::CardOf;
using msgkit_test::ChannelEntry;
using msgkit_test::FrameOfCards;
using msgkit_test::NewMessage;
using msgkit_test::RecordingSender;
using msgkit_test::RowOf;
using msgkit_test::ScopedLogLevel;
using msgkit_test::SetBool;
using msgkit_test::SetInt32;
using msgkit_test::SetString;
using msgkit_test::WithFrames;

std::string Hex(const Bytes& bytes) {
  std::string out;
  char text[4];
  for (uint8_t b : bytes) {
    (void)snprintf(text, sizeof(text), "%s%02X", out.empty() ? "" : " ", b);
    out += text;
  }
  return out;
}

std::vector<std::string> ReadGolden(const char* name) {
  std::ifstream in(std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/golden/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// One sent sysex taken apart: class, device and command of the inner header (a
// multi-target message is unwrapped), and the data bytes before the checksum.
struct Decoded {
  uint8_t classByte = 0;
  uint8_t device = 0;
  uint8_t command = 0;
  Bytes data;
  bool multiTarget = false;
};

Decoded Decode(const Bytes& s) {
  Decoded d;
  EXPECT_GE(s.size(), 8u);
  if (s.size() < 8) return d;
  uint32_t header = 3;
  if (s[3] == 0x31 && s[5] == 0x08) {  // targeted wrapper: first byte, span, bitmap, inner 1F 7E
    header = 8 + s[7] + 2;
    d.multiTarget = true;
  }
  d.classByte = s[header];
  d.device = s[header + 1];
  d.command = s[header + 2];
  d.data.assign(s.begin() + header + 3, s.end() - 2);
  return d;
}

std::vector<Decoded> Only(const std::vector<Bytes>& sent, uint8_t classByte, uint8_t command) {
  std::vector<Decoded> out;
  for (const Bytes& s : sent) {
    Decoded d = Decode(s);
    if (d.classByte == classByte && d.command == command) out.push_back(d);
  }
  return out;
}

// A plug-in entry of a row's "dspplugins".
MessageRef Plugin(int32_t priority, int32_t type, std::vector<int32_t> params = {}) {
  MessageRef plugin = NewMessage();
  if (priority >= 0) SetInt32(plugin, "priority", priority);
  if (type >= 0) SetInt32(plugin, "type", type);
  for (int32_t p : params) SetInt32(plugin, "param", p);
  return plugin;
}

MessageRef WithPlugins(MessageRef row, std::initializer_list<MessageRef> plugins) {
  for (const MessageRef& p : plugins) EXPECT_EQ(row->AppendMessage("dspplugins", p), 0);
  return row;
}

// The one-frame configuration of the golden file: an analog card in slot 3 of frame 0
// with one row (an input channel cdx 0 and an output channel cdx 1) and one plug-in.
MessageRef OneFrameConfig() {
  MessageRef plugin = Plugin(0, 3, {1, -2});
  SetInt32(plugin, "offset", 5);
  SetInt32(plugin, "offset", 200);
  MessageRef row = WithPlugins(RowOf({ChannelEntry(0), ChannelEntry(1, 0)}), {plugin});
  MessageRef config = NewMessage();
  SetInt32(config, "numbuses", 4);
  SetInt32(config, "numplayers", 1);
  SetInt32(config, "numassigns", 2);
  SetInt32(config, "numvgroups", 3);
  return WithFrames(config, {FrameOfCards({CardOf(12, -1, {row})})});
}

class Zeb9ConfigGeneratorSendTest : public ::testing::Test {
 protected:
  void Send(const MessageRef& config, const TargetDSPSet& targets, bool finish = false,
            uint8_t* outFirstNetworkFrame = nullptr) {
    generator.SendConfig(targets, *config, nullptr, finish, false, outFirstNetworkFrame);
  }

  RecordingSender sender;
  Zeb9ConfigGenerator generator{&sender};
};

TEST_F(Zeb9ConfigGeneratorSendTest, OneFrameSendsTheGoldenSequence) {
  MessageRef config = OneFrameConfig();
  ScopedLogLevel level(msgkit::kLogInfo);
  msgkit_test::LogCapture log(msgkit::kLogInfo);
  generator.SendConfig(TargetDSPSet(0), *config, nullptr, true, true, nullptr);

  const std::vector<std::string> golden = ReadGolden("Zeb9ConfigGeneratorSend_OneFrame.hex");
  std::vector<std::string> sent;
  for (const Bytes& s : sender.sent) sent.push_back(Hex(s));
  EXPECT_EQ(sent, golden);

  bool announced = false;
  for (const std::string& line : log.lines) announced = announced || line.find("Sending config to ") == 0;
  EXPECT_TRUE(announced);

  // The bases are written into a copy: the caller's rows stay as they were.
  MessageRef frame, state, slot, card, row;
  ASSERT_EQ(config->ReadMessage("frame", 0, frame), 0);
  ASSERT_EQ(frame->ReadMessage("state", 0, state), 0);
  ASSERT_EQ(state->ReadMessage("slot", 4, slot), 0);
  ASSERT_EQ(slot->ReadMessage("card", 0, card), 0);
  ASSERT_EQ(card->ReadMessage("row", 0, row), 0);
  EXPECT_FALSE(row->HasField("_linkBase"));
  EXPECT_FALSE(row->HasField("_subchainID"));
}

TEST_F(Zeb9ConfigGeneratorSendTest, AConfigWithoutFieldsSendsAndLogsNothing) {
  ScopedLogLevel level(msgkit::kLogTrace);
  msgkit_test::LogCapture log(msgkit::kLogTrace);
  uint8_t firstNetworkFrame = 77;
  generator.SendConfig(TargetDSPSet(0), *NewMessage(), nullptr, true, true, &firstNetworkFrame);
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(firstNetworkFrame, 77);
}

TEST_F(Zeb9ConfigGeneratorSendTest, PluginsGoOutByPriorityAndNineIsNeverSent) {
  // Types name the plug-ins; one without a priority and one without a type are skipped.
  MessageRef row = WithPlugins(RowOf({ChannelEntry(0)}), {Plugin(2, 22), Plugin(9, 99), Plugin(0, 10),
                                                          Plugin(-1, 50), Plugin(1, 11), Plugin(0, -1),
                                                          Plugin(0, 20)});
  Send(WithFrames(NewMessage(), {FrameOfCards({CardOf(12, -1, {row})})}), TargetDSPSet(0));

  std::vector<int> types;
  for (const Decoded& d : Only(sender.sent, 0x7D, 0x02)) types.push_back(d.data.at(2));
  EXPECT_EQ(types, (std::vector<int>{10, 20, 11, 22}));
}

TEST_F(Zeb9ConfigGeneratorSendTest, PluginBeginCarriesSampleSyncAndTheProgramVersion) {
  struct Case {
    const char* name;
    int sampleSync;  // -1: absent
    Bytes data;
  } cases[] = {
      {"absent", -1, {0x00, 0x00, 0x01, 0x06, 0x04}},
      {"false", 0, {0x00, 0x00, 0x01, 0x06, 0x04}},
      {"true", 1, {0x01, 0x00, 0x01, 0x06, 0x04}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sender.sent.clear();
    MessageRef config = WithFrames(NewMessage(), {FrameOfCards({})});
    if (c.sampleSync >= 0) SetBool(config, "samplesync", c.sampleSync == 1);
    Send(config, TargetDSPSet(0));
    const std::vector<Decoded> begins = Only(sender.sent, 0x7D, 0x00);
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].data, c.data);
  }
}

TEST_F(Zeb9ConfigGeneratorSendTest, MixerSizesCountChannelsByKindAndFrames) {
  struct Case {
    const char* name;
    std::vector<MessageRef> channels;
    Bytes sizes;  // the seventeen numbers, low bytes only (all fit in 7 bits here)
  } cases[] = {
      {"no channels", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 3}},
      // Inputs cdx 4 -> A 5; outputs cdx 2 and 0 -> B 3; aux stp 1 cdx 6 -> C 7; a
      // channel without "cdx" and one with cdx -1 count nowhere.
      {"mixed",
       {ChannelEntry(4), ChannelEntry(2, 0), ChannelEntry(0, -3), ChannelEntry(6, 1), ChannelEntry(-1, 1), NewMessage()},
       {5, 0, 5, 0, 0, 0, 3, 7, 0, 0, 0, 0, 0, 0, 10, 7, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sender.sent.clear();
    MessageRef row = NewMessage();
    for (const MessageRef& ch : c.channels) EXPECT_EQ(row->AppendMessage("channel", ch), 0);
    // Frames 0 and 2 take part, frame 1 is off: three frames; the System Plugins page
    // does not count.
    MessageRef config = NewMessage();
    for (int i = 0; i < 32; ++i) {
      MessageRef frame = i == 0 ? FrameOfCards({CardOf(12, -1, {row})}) : (i == 2 ? FrameOfCards({}) : MessageRef());
      WithFrames(config, {frame});
    }
    WithFrames(config, {FrameOfCards({})});
    Send(config, TargetDSPSet(0));

    const std::vector<Decoded> sizes = Only(sender.sent, 0x10, 0x00);
    ASSERT_EQ(sizes.size(), 1u);
    ASSERT_EQ(sizes[0].data.size(), 34u);
    Bytes lows;
    for (size_t i = 0; i < 34; i += 2) {
      lows.push_back(sizes[0].data[i]);
      EXPECT_EQ(sizes[0].data[i + 1], 0) << "number " << i / 2;
    }
    EXPECT_EQ(lows, c.sizes);
  }
}

TEST_F(Zeb9ConfigGeneratorSendTest, PlaceholderParamsTakeTheRowBases) {
  // Row 0 of frame 0 executes on frame 1, so it uses the expansion link and has all
  // three bases; a row with "disablechannels" has no expansion base.
  MessageRef remote = SetInt32(WithPlugins(RowOf({ChannelEntry(0), ChannelEntry(1)}), {Plugin(0, 4, {-2, -5, -4, 7})}),
                               "executeon", 1);
  MessageRef silent = SetBool(WithPlugins(RowOf({ChannelEntry(2)}), {Plugin(0, 5, {-2, -5, -4})}), "disablechannels",
                              true);
  MessageRef config = WithFrames(NewMessage(), {FrameOfCards({CardOf(12, -1, {remote, silent})}), FrameOfCards({})});
  TargetDSPSet targets;
  targets.SetDSP(0, true);
  targets.SetDSP(1, true);
  msgkit_test::LogCapture log(msgkit::kLogError);
  Send(config, targets);

  const std::vector<Decoded> plugins = Only(sender.sent, 0x7D, 0x02);
  ASSERT_EQ(plugins.size(), 2u);
  // Channels 0-1 own HSB channels 0 and 1; the row's passthroughs follow at 2-9, so the
  // second row's link base is 10. The expansion channels equal the link channels.
  auto param = [](const Decoded& d, size_t i) {
    const size_t at = 12 + 5 * i;
    return uint32_t(d.data.at(at)) | uint32_t(d.data.at(at + 1)) << 7 | uint32_t(d.data.at(at + 2)) << 14 |
           uint32_t(d.data.at(at + 3)) << 21 | uint32_t(d.data.at(at + 4)) << 28;
  };
  EXPECT_EQ(plugins[0].data.at(11), 4);
  EXPECT_EQ(param(plugins[0], 0), 0u);   // "_linkBase"
  EXPECT_EQ(param(plugins[0], 1), 0u);   // "_expBase"
  EXPECT_EQ(param(plugins[0], 2), 2u);   // "_passthroughBase"
  EXPECT_EQ(param(plugins[0], 3), 7u);
  EXPECT_EQ(plugins[0].data.at(32), 1);  // executes on DSP 1
  EXPECT_EQ(param(plugins[1], 0), 10u);
  EXPECT_EQ(param(plugins[1], 1), uint32_t(-5));  // sent unchanged, as 35 bits: 7B 7F 7F 7F 0F
  EXPECT_EQ(Bytes(plugins[1].data.begin() + 17, plugins[1].data.begin() + 22), (Bytes{0x7B, 0x7F, 0x7F, 0x7F, 0x0F}));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "Error retrieving row expansion channel base! (0/4/1)");
}

TEST_F(Zeb9ConfigGeneratorSendTest, PluginSubchainFollowsTheDSPItRunsOn) {
  // A card with "dspid" 20 in frame 0, remote mode 3 (the row executes on the card's
  // DSP). Subchains: the local subchain is the frame's counter, the remote one DSP 20's.
  struct Case {
    const char* name;
    int32_t cardType;
    int32_t pluginType;
    int32_t remoteFrame;  // -1: none
    int expectedDSP;
    bool expectLocalSubchain;
  } cases[] = {
      {"local plug-in", 12, 3, -1, 0, true},
      {"plug-in on another DSP", 12, 3, 20, 20, false},
      {"room acoustics type 7 stays local", 18, 7, 20, 20, true},
      {"room acoustics other type", 19, 6, 20, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sender.sent.clear();
    MessageRef plugin = Plugin(0, c.pluginType);
    if (c.remoteFrame >= 0) SetInt32(plugin, "remoteframe", c.remoteFrame);
    // A first local row moves frame 0's subchain counter to 1, so the two ids differ.
    MessageRef first = RowOf({ChannelEntry(0)});
    MessageRef row = SetInt32(SetInt32(WithPlugins(RowOf({ChannelEntry(1)}), {plugin}), "remotemode", 3), "executeon",
                              20);
    Send(WithFrames(NewMessage(), {FrameOfCards({CardOf(c.cardType, 20, {first, row})})}), TargetDSPSet(0));
    const std::vector<Decoded> plugins = Only(sender.sent, 0x7D, 0x02);
    ASSERT_EQ(plugins.size(), 1u);
    const Bytes& d = plugins[0].data;
    EXPECT_EQ(d.at(0), c.expectedDSP);
    EXPECT_EQ(d.at(1), c.expectLocalSubchain ? 1 : 0);
    EXPECT_EQ(d.at(d.size() - 2), 20);  // executing DSP: the row's "executeon"
    EXPECT_EQ(d.at(d.size() - 1), 0);   // DSP 20's subchain
  }
}

TEST_F(Zeb9ConfigGeneratorSendTest, MeterSubchainsGoToEachTargetedFrameLastFirst) {
  // Frame 0: row 0 meters 1, row 1 meters 3 (subchains 0 and 1). Frame 1: row 0 meters 2
  // through a plug-in that is not itself sent (no type). Frame 2 is not a target.
  MessageRef f0 = FrameOfCards({CardOf(12, -1,
                                       {WithPlugins(RowOf({ChannelEntry(0)}), {SetInt32(Plugin(0, 1), "meteron", 1)}),
                                        WithPlugins(RowOf({ChannelEntry(1)}), {SetInt32(Plugin(4, 1), "meteron", 3)})})});
  MessageRef f1 = FrameOfCards({CardOf(12, -1, {WithPlugins(RowOf({ChannelEntry(2)}),
                                                              {SetInt32(Plugin(0, -1), "meteron", 2)})})});
  MessageRef f2 = FrameOfCards({CardOf(12, -1, {RowOf({ChannelEntry(3)})})});
  TargetDSPSet targets;
  targets.SetDSP(0, true);
  targets.SetDSP(1, true);
  Send(WithFrames(NewMessage(), {f0, f1, f2}), targets);

  const std::vector<Decoded> meters = Only(sender.sent, 0x7D, 0x08);
  ASSERT_EQ(meters.size(), 2u);
  EXPECT_FALSE(meters[0].multiTarget);
  EXPECT_EQ(meters[0].device, 1);
  EXPECT_EQ(meters[0].data, (Bytes{0x06, 0x7F, 0x00, 0x00, 0x00, 0x7F, 0x00}));
  EXPECT_EQ(meters[1].device, 0);
  EXPECT_EQ(meters[1].data, (Bytes{0x06, 0x00, 0x00, 0x7F, 0x00, 0x01, 0x00}));
  // They follow the plug-ins end.
  size_t pluginsEnd = 0, firstMeter = 0;
  for (size_t i = 0; i < sender.sent.size(); ++i) {
    const Decoded d = Decode(sender.sent[i]);
    if (d.classByte == 0x7D && d.command == 0x01) pluginsEnd = i;
    if (d.classByte == 0x7D && d.command == 0x08 && firstMeter == 0) firstMeter = i;
  }
  EXPECT_LT(pluginsEnd, firstMeter);
}

TEST_F(Zeb9ConfigGeneratorSendTest, TwoFramesLinkedOverTheBus) {
  // Frame 0 holds a card with DSP 20 and a row that executes on frame 1 with a mix point
  // limit; frame 1 has a playback card (type 17, unit 3) and a local row with a limit.
  MessageRef remoteRow = SetInt32(SetInt32(RowOf({ChannelEntry(0), ChannelEntry(1), ChannelEntry(2, 0)}), "executeon",
                                           1),
                                  "mixpointlimit", 100);
  MessageRef localRow = SetInt32(SetInt32(RowOf({ChannelEntry(3)}), "executeon", 1), "mixpointlimit", 300);
  MessageRef dspRow = SetInt32(SetInt32(RowOf({ChannelEntry(4)}), "executeon", 20), "mixpointlimit", 50);
  MessageRef playback = SetInt32(CardOf(17, -1, {}), "tapxid", 3);
  MessageRef config = WithFrames(NewMessage(), {FrameOfCards({CardOf(12, 20, {remoteRow, dspRow})}),
                                                FrameOfCards({playback, CardOf(12, -1, {localRow})})});
  SetInt32(config, "numbuses", 200);
  TargetDSPSet targets;
  targets.SetDSP(0, true);
  targets.SetDSP(1, true);
  targets.SetDSP(20, true);
  uint8_t firstNetworkFrame = 99;
  Send(config, targets, true, &firstNetworkFrame);
  EXPECT_EQ(firstNetworkFrame, 1);

  // Everything for the target set uses the multi-target form; the I/O points go out
  // last first, passthroughs left out: 3 + 1 + 1 channel points.
  const std::vector<Decoded> points = Only(sender.sent, 0x7D, 0x07);
  ASSERT_EQ(points.size(), 5u);
  for (const Decoded& p : points) EXPECT_TRUE(p.multiTarget);
  EXPECT_EQ(points[0].data.at(21), 0);  // frame 1's local row: card channel 0, cdx 3
  EXPECT_EQ(points[0].data.at(7), 3);
  EXPECT_EQ(points[4].data.at(7), 0);   // the first point of frame 0 is last
  EXPECT_EQ(points[4].data.at(0), 1);   // and is processed on frame 1
  EXPECT_EQ(points[4].data.at(11), 1);  // reached over the expansion link

  const std::vector<Decoded> units = Only(sender.sent, 0x31, 0x14);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].data, (Bytes{0x01, 0x04}));

  // Per DSP of the table in the order met (56 is no target): 0, 20, 1.
  std::vector<std::pair<int, Bytes>> limits;
  for (const Decoded& d : Only(sender.sent, 0x00, 0x22)) limits.emplace_back(d.device, d.data);
  const std::vector<std::pair<int, Bytes>> expectedLimits = {
      {0, {0x02, 0x00, 0x00}}, {20, {0x02, 0x32, 0x00}}, {1, {0x02, 0x10, 0x03}}};  // 400 = 0x190
  EXPECT_EQ(limits, expectedLimits);
  const std::vector<Decoded> sizes = Only(sender.sent, 0x10, 0x00);
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[1].device, 20);
  EXPECT_EQ(sizes[0].data, sizes[2].data);
  const Bytes& s = sizes[0].data;
  EXPECT_EQ(s.at(8), 0x48);  // numbuses 200, 14 bits
  EXPECT_EQ(s.at(9), 0x01);
  EXPECT_EQ(s.at(32), 2);    // two frames

  const Decoded finish = Decode(sender.sent.back());
  EXPECT_EQ(finish.classByte, 0x10);
  EXPECT_EQ(finish.command, 0x1C);
  EXPECT_EQ(finish.data, Bytes{0x38});
}

TEST_F(Zeb9ConfigGeneratorSendTest, FirstNetworkFrameStaysWithoutANetworkCard) {
  uint8_t firstNetworkFrame = 42;
  Send(WithFrames(NewMessage(), {FrameOfCards({CardOf(12, -1, {})})}), TargetDSPSet(0), false, &firstNetworkFrame);
  EXPECT_EQ(firstNetworkFrame, 42);
  EXPECT_TRUE(Only(sender.sent, 0x10, 0x1C).empty());  // no finish without the flag
}

TEST_F(Zeb9ConfigGeneratorSendTest, TooManyParamsForTheCountByteAreRefused) {
  std::vector<int32_t> params(128, 1);
  MessageRef row = WithPlugins(RowOf({ChannelEntry(0)}), {Plugin(0, 3, params), Plugin(1, 4, {1})});
  msgkit_test::LogCapture log(msgkit::kLogError);
  Send(WithFrames(NewMessage(), {FrameOfCards({CardOf(12, -1, {row})})}), TargetDSPSet(0));
  const std::vector<Decoded> plugins = Only(sender.sent, 0x7D, 0x02);
  ASSERT_EQ(plugins.size(), 1u);
  EXPECT_EQ(plugins[0].data.at(2), 4);
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(Zeb9ConfigGeneratorSendTest, NetworkPasswordNeverReachesTheLog) {
  MessageRef card = CardOf(16, -1, {});
  SetString(card, "ip", "192.168.1.20");
  SetString(card, "gateway", "192.168.1.1");
  SetString(card, "netmask", "255.255.255.0");
  SetBool(card, "requirelogin", true);
  SetString(card, "login", "show");
  SetString(card, "passwd", "s3cretWord");
  MessageRef config = WithFrames(NewMessage(), {FrameOfCards({card})});
  MessageRef request = SetBool(NewMessage(), "cpx-send-0-0", true);
  ScopedLogLevel level(msgkit::kLogTrace);
  msgkit_test::LogCapture log(msgkit::kLogTrace);
  generator.SendConfig(TargetDSPSet(0), *config, request.GetItem(), false, true, nullptr);

  bool sentPassword = false;
  for (const Bytes& s : sender.sent) sentPassword = sentPassword || Hex(s).find(Hex({'s', '3', 'c'})) != std::string::npos;
  EXPECT_TRUE(sentPassword);  // the frame gets it
  bool sawUser = false;
  for (const std::string& line : log.lines) {
    EXPECT_EQ(line.find("s3cretWord"), std::string::npos) << line;
    sawUser = sawUser || line.find("Sending Samba User: show") != std::string::npos;
  }
  EXPECT_TRUE(sawUser);
  // Nor does a description of the configuration show it.
  EXPECT_EQ(std::string(config->PrintToString().Cstr()).find("s3cretWord"), std::string::npos);
}

TEST_F(Zeb9ConfigGeneratorSendTest, RemoteModesSendTheirExtraPointsButNoPassthroughs) {
  // One row of two kind-0 channels on a card with DSP 20 in frame 0, executing on frame 1.
  struct Case {
    int32_t mode;
    size_t points;  // I/O point messages
  } cases[] = {
      {0, 2},  // passthroughs of the expansion link are hidden
      {1, 4}, {2, 4}, {3, 2}, {4, 4}, {5, 4}, {6, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    sender.sent.clear();
    MessageRef row = SetInt32(SetInt32(RowOf({ChannelEntry(0), ChannelEntry(1)}), "remotemode", c.mode), "executeon", 1);
    TargetDSPSet targets;
    targets.SetDSP(0, true);
    targets.SetDSP(1, true);
    Send(WithFrames(NewMessage(), {FrameOfCards({CardOf(12, 20, {row})}), FrameOfCards({})}), targets);
    const std::vector<Decoded> points = Only(sender.sent, 0x7D, 0x07);
    EXPECT_EQ(points.size(), c.points);
    // Begin and end frame the points.
    const std::vector<Decoded> begins = Only(sender.sent, 0x7D, 0x05);
    const std::vector<Decoded> ends = Only(sender.sent, 0x7D, 0x06);
    EXPECT_EQ(begins.size(), 1u);
    EXPECT_EQ(ends.size(), 1u);
  }
}

TEST_F(Zeb9ConfigGeneratorSendTest, LegendListsThePointsByLinkChannel) {
  // Mode 2: each channel point is followed by its extra point on the card's remote
  // range, so the queue holds Link Channels 0, 2, 1, 3 after placement; the listing
  // sorts them.
  MessageRef row = SetInt32(SetInt32(RowOf({ChannelEntry(0), ChannelEntry(1)}), "remotemode", 2), "executeon", 1);
  ScopedLogLevel level(msgkit::kLogDebug);
  msgkit_test::LogCapture log(msgkit::kLogDebug);
  Send(WithFrames(NewMessage(), {FrameOfCards({CardOf(12, 20, {row})}), FrameOfCards({})}), TargetDSPSet(0));

  std::vector<int> links;
  bool inLegend = false;
  for (const std::string& line : log.lines) {
    if (line == "Begin sending I/O Points...") inLegend = true;
    if (!inLegend) continue;
    if (line.rfind("---", 0) == 0) break;
    unsigned casl = 0, sub = 0, index = 0;
    int link = 0;
    if (sscanf(line.c_str(), "| IOPt: {%u,%u,%u,%i", &casl, &sub, &index, &link) == 4) links.push_back(link);
  }
  ASSERT_EQ(links.size(), 4u);
  EXPECT_TRUE(std::is_sorted(links.begin(), links.end()));
}

}  // namespace
