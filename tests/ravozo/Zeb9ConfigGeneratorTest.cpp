// Zeb9ConfigGeneratorTest.cpp — configuration look-ups and the exact configuration sysexes.
#include "ravozo/Zeb9ConfigGenerator.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/Queue.h"
#include "ravozo/ConfigGeneratorTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using msgkit::IOPoint;
using msgkit::ISysexSender;
using msgkit::LowChannelAffinity;
using msgkit::Message;
using msgkit::MessageRef;
using msgkit::SysexWriter;
using msgkit::TargetDSPSet;
using msgkit::Zeb9ConfigGenerator;

using msgkit_test::Card;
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

class Zeb9ConfigGeneratorTest : public ::testing::Test {
 protected:
  RecordingSender sender;
  Zeb9ConfigGenerator generator{&sender};
};


Bytes FrameSetting(uint8_t frame, const std::string& name, const std::string& value) {
  Bytes body = {0x1F, 0x7E, 0x7C, frame, 0x00};
  body.insert(body.end(), name.begin(), name.end());
  body.push_back(0);
  body.insert(body.end(), value.begin(), value.end());
  body.push_back(0);
  return Sysex(body);
}

std::string AllText(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// ---- look-ups in the configuration ----

// Frame 0: a card with dspid 9 in slot entry 5 and one with dspid 20 in entry 2 (slot
// entries below 4 are never searched). Frame 1 enabled. Frame 2: a card claiming 1.
// Frame 3 disabled with card 30; frame 4 enabled but without state.
MessageRef LookupConfig() {
  return Config({
      Frame(true, {EmptySlot(), EmptySlot(), Slot(Card(20)), EmptySlot(), EmptySlot(), Slot(Card(9))}),
      Frame(true, {}),
      Frame(true, {EmptySlot(), EmptySlot(), EmptySlot(), EmptySlot(), Slot(Card(1))}),
      Frame(false, {EmptySlot(), EmptySlot(), EmptySlot(), EmptySlot(), Slot(Card(30))}),
      Frame(true, {}, false),
  });
}

TEST(Zeb9ConfigGeneratorLookupTest, FindDSPLocationAnswersFramesBeforeCards) {
  const MessageRef config = LookupConfig();
  const struct {
    const char* name;
    uint8_t dsp;
    int32_t status;
    uint8_t frame;
    uint8_t slot;
  } cases[] = {
      {"frame DSP sits in slot 2", 0, 0, 0, 2},
      {"frame index wins over a later card claiming it", 1, 0, 1, 2},
      {"card in slot entry 5 is slot 4", 9, 0, 0, 4},
      {"card in slot entry 2 is never found", 20, -1, 99, 99},
      {"card of a disabled frame", 30, -1, 99, 99},
      {"disabled frame index", 3, -1, 99, 99},
      {"frame without state", 4, -1, 99, 99},
      {"unknown id", 63, -1, 99, 99},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    uint8_t frame = 99;
    uint8_t slot = 99;
    EXPECT_EQ(Zeb9ConfigGenerator::FindDSPLocation(*config, row.dsp, &frame, &slot), row.status);
    EXPECT_EQ(frame, row.frame);
    EXPECT_EQ(slot, row.slot);
  }
}

TEST(Zeb9ConfigGeneratorLookupTest, GetConfigTargetsHoldsFrameDSPsAndCardIds) {
  MessageRef frames[33];
  for (MessageRef& f : frames) f = Frame(false, {});
  frames[0] = Frame(true, {Slot(Card(9)), EmptySlot(), Slot(Card(-1)), Slot(Card(200))});
  frames[2] = Frame(true, {}, false);   // enabled but no state: not taking part
  frames[3] = Frame(false, {Slot(Card(11))});
  frames[5] = Frame(true, {});
  frames[32] = Frame(true, {Slot(Card(40))});  // the System Plugins page is no frame DSP
  MessageRef config = NewMessage();
  for (const MessageRef& f : frames) ASSERT_EQ(config->AppendMessage("frame", f), 0);

  const TargetDSPSet targets = Zeb9ConfigGenerator::GetConfigTargets(*config);
  TargetDSPSet expected;
  for (uint8_t id : {0, 5, 9, 40}) expected.SetDSP(id, true);
  EXPECT_EQ(targets, expected) << targets.ToString().Cstr();
}

TEST_F(Zeb9ConfigGeneratorTest, ConfigWithoutEnabledFrameTargetsNothingAndSendsNothing) {
  const MessageRef config = Config({Frame(false, {Slot(Card(9))}), Frame(true, {}, false)});
  const TargetDSPSet targets = Zeb9ConfigGenerator::GetConfigTargets(*config);
  EXPECT_EQ(targets.GetCount(), 0);
  generator.SendIOPoint(targets, IOPoint());
  generator.SendBundleSetting(targets, 2, 0);
  EXPECT_TRUE(sender.sent.empty());
}

TEST(Zeb9ConfigGeneratorLookupTest, SlotNumbersFollowTheFrameLayout) {
  const struct {
    uint32_t entry;
    bool plugins;
    uint8_t slot;
  } cases[] = {{0, false, 0}, {2, false, 2}, {3, false, 127}, {4, false, 3},
               {5, false, 4}, {0, true, 127}, {6, true, 127}, {500, false, 127}};
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << row.entry << " plugins " << row.plugins);
    EXPECT_EQ(msgkit::SlotNumberForEntry(row.entry, row.plugins), row.slot);
  }
}

// ---- the single configuration sysexes ----

// Every field distinct, with the rules that matter: -1 channels go out as 0, 14-bit
// values split low group first (200 -> 48 01), sub-type 255 goes out as 127.
IOPoint SamplePoint() {
  IOPoint p;
  p.caslFrame = 5;
  p.subChainID = 2;
  p.subChainPosition = 3;
  p.linkChannel = -1;
  p.type = 1;
  p.subType = 255;
  p.attenuation = 2;
  p.nd = 1;
  p.dly = 1500;
  p.caslIndex0 = 200;
  p.slot = 4;
  p.cardChannel = 9;
  p.physicalFrame = 0;
  p.expansionFrame = 127;
  p.expansionSlot = 0;
  p.expansionChannel = 300;
  p.linkXmitFrame = 127;
  p.linkXmitChannel = -1;
  p.meterFrame = 5;
  p.meterSubChainID = 1;
  p.tapxMeterFrame = 127;
  return p;
}

TEST_F(Zeb9ConfigGeneratorTest, SendIOPointWritesTheTwentySixDataBytes) {
  TargetDSPSet two;
  two.SetDSP(3, true);
  two.SetDSP(10, true);
  const struct {
    const char* name;
    TargetDSPSet targets;
    Bytes expected;
  } cases[] = {
      {"one DSP: plain header, 34 bytes", TargetDSPSet(5),
       {0xF0, 0x1F, 0x7E, 0x7D, 0x05, 0x07, 0x05, 0x02, 0x03, 0x00, 0x00, 0x01, 0x02, 0x48, 0x01, 0x04, 0x00,
        0x7F, 0x00, 0x2C, 0x02, 0x7F, 0x00, 0x00, 0x05, 0x01, 0x7F, 0x09, 0x01, 0x7F, 0x5C, 0x0B, 0x5F, 0xF7}},
      {"two DSPs: bitmap header", two,
       {0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x00, 0x02, 0x08, 0x08, 0x1F, 0x7E, 0x7D, 0x3F, 0x07,
        0x05, 0x02, 0x03, 0x00, 0x00, 0x01, 0x02, 0x48, 0x01, 0x04, 0x00, 0x7F, 0x00, 0x2C, 0x02, 0x7F,
        0x00, 0x00, 0x05, 0x01, 0x7F, 0x09, 0x01, 0x7F, 0x5C, 0x0B, 0x7E, 0xF7}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    sender.sent.clear();
    generator.SendIOPoint(row.targets, SamplePoint());
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0], row.expected);
  }
}

TEST_F(Zeb9ConfigGeneratorTest, SendBundleSettingWritesFiveValueCharacters) {
  const struct {
    const char* name;
    uint32_t bundle;
    int32_t value;
    Bytes expected;
  } cases[] = {
      {"zero padded with 00", 2, 0,
       {0xF0, 0x1F, 0x7E, 0x29, 0x05, 0x01, 0x08, 0x02, 0x00, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7A, 0xF7}},
      {"long value cut after five", 2, 1234567,
       {0xF0, 0x1F, 0x7E, 0x29, 0x05, 0x01, 0x08, 0x02, 0x00, 0x31, 0x32, 0x33, 0x34, 0x35, 0x00, 0x2B, 0xF7}},
      {"negative keeps its sign; bundle index masked", 130, -42,
       {0xF0, 0x1F, 0x7E, 0x29, 0x05, 0x01, 0x08, 0x02, 0x00, 0x2D, 0x34, 0x32, 0x00, 0x00, 0x00, 0x17, 0xF7}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    sender.sent.clear();
    generator.SendBundleSetting(TargetDSPSet(5), row.bundle, row.value);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0], row.expected);
  }
}

TEST_F(Zeb9ConfigGeneratorTest, SendFrameSettingGoesOnlyToTargetedFrames) {
  TargetDSPSet targets(1);
  targets.SetDSP(40, true);
  generator.SendFrameSetting(targets, 1, "name", "");
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0], (Bytes{0xF0, 0x1F, 0x7E, 0x7C, 0x01, 0x00, 0x6E, 0x61, 0x6D, 0x65, 0x00, 0x00, 0x45, 0xF7}));

  // Not a member, an index past the bitmap, a negative index: nothing at all.
  for (int32_t frame : {0, 2, 200, -1}) generator.SendFrameSetting(targets, frame, "name", "x");
  EXPECT_EQ(sender.sent.size(), 1u);
}

// ---- the debug listing ----

TEST(Zeb9ConfigGeneratorListingTest, PrintWritesTheLegendOrder) {
  ScopedLogLevel level(msgkit::kLogDebug);
  IOPoint hidden = SamplePoint();
  hidden.hidden = true;
  hidden.lowChannelAffinity = LowChannelAffinity::PreferLow;
  hidden.channelGroupID = 12;
  IOPoint odd;
  odd.lowChannelAffinity = static_cast<LowChannelAffinity>(7);
  const struct {
    const char* name;
    IOPoint point;
    const char* line;
  } cases[] = {
      {"hidden point", hidden,
       "| IOPt: {  5,  2,200, -1,  1,255} {  0,  4,  9,  2} {127,300,  0} {127, -1} {  5,  1,127} "
       "<PreferLow,12> HIDDEN nd=1 dly=1500"},
      {"unknown affinity", odd,
       "| IOPt: {  0,  0,  0, -1,  0,127} {  0,  0,  0,  0} {  0, -1,  0} {  0, -1} {  0,  0,127} "
       "<???,-1> nd=0 dly=0"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    msgkit_test::LogCapture log(msgkit::kLogDebug);
    row.point.Print();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], row.line);
  }
}

TEST(Zeb9ConfigGeneratorListingTest, SortOrdersAreSignedAndUnsignedWhereTheyShouldBe) {
  msgkit::Queue<IOPoint> points;
  const struct {
    int16_t link;
    int32_t group;
    uint16_t index;
  } rows[] = {{5, 1, 9}, {-1, 4, 3}, {5, 0, 60000}, {5, 0, 2}, {-1, 4, 1}};
  for (const auto& r : rows) {
    IOPoint p;
    p.linkChannel = r.link;
    p.channelGroupID = r.group;
    p.caslIndex0 = r.index;
    ASSERT_EQ(points.AppendItem(p), 0);
  }
  points.SortRange(msgkit::CompareIOPointsForLegend);
  const uint16_t expectedIndices[] = {1, 3, 2, 60000, 9};
  for (uint32_t i = 0; i < points.GetNumItems(); ++i) {
    EXPECT_EQ(points[i].caslIndex0, expectedIndices[i]) << "position " << i;
  }

  const int16_t low = -32768;
  const int16_t high = 32767;
  EXPECT_LT(msgkit::CompareInt16Items(&low, &high, nullptr), 0);
  EXPECT_GT(msgkit::CompareInt16Items(&high, &low, nullptr), 0);
  struct Keyed {
    uint16_t key;
    int16_t other;
  };
  const Keyed big{0xFFFF, -5};
  const Keyed small{1, 7};
  EXPECT_EQ(msgkit::CompareUInt16Keys(&big, &small, nullptr), 1);
  EXPECT_EQ(msgkit::CompareUInt16Keys(&small, &big, nullptr), -1);
  EXPECT_EQ(msgkit::CompareUInt16Keys(&small, &small, nullptr), 0);
}

// ---- card network, network-audio address and clock settings ----

// A controller card with network settings and a drive login.
MessageRef NetworkCard(const char* ip, const char* gateway, const char* netmask, bool requireLogin,
                       const char* login, const char* passwd) {
  MessageRef card = NewMessage();
  if (ip != nullptr) {
    EXPECT_EQ(card->AppendString("ip", ip), 0);
  }
  if (gateway != nullptr) {
    EXPECT_EQ(card->AppendString("gateway", gateway), 0);
  }
  if (netmask != nullptr) {
    EXPECT_EQ(card->AppendString("netmask", netmask), 0);
  }
  EXPECT_EQ(card->AppendBool("requirelogin", requireLogin), 0);
  if (login != nullptr) {
    EXPECT_EQ(card->AppendString("login", login), 0);
  }
  if (passwd != nullptr) {
    EXPECT_EQ(card->AppendString("passwd", passwd), 0);
  }
  return card;
}

MessageRef AskFor(const char* field) {
  MessageRef ask = NewMessage();
  EXPECT_EQ(ask->AppendBool(field, true), 0);
  return ask;
}

const Bytes kApplyFrame0 = {0xF0, 0x1F, 0x7E, 0x7C, 0x00, 0x04, 0x63, 0xF7};
constexpr const char* kPassword = "s3cret!";

class Zeb9ConfigGeneratorNetworkTest : public Zeb9ConfigGeneratorTest {
 protected:
  ScopedLogLevel level{msgkit::kLogTrace};
  TargetDSPSet frame0{0};
};

TEST_F(Zeb9ConfigGeneratorNetworkTest, SendsAddressLoginAndApplyWhenAsked) {
  msgkit_test::LogCapture log(msgkit::kLogTrace);
  const MessageRef card = NetworkCard("192.168.1.20", "192.168.1.1", "255.255.255.0", true, "op", kPassword);
  generator.SendCardSettings(frame0, 0, 4, *card, AskFor("cpx-send-0-1").GetItem());

  const Bytes ipSetting = {
      0xF0, 0x1F, 0x7E, 0x7C, 0x00, 0x00, 0x69, 0x70, 0x00, 0x31, 0x39, 0x32, 0x2E, 0x31, 0x36, 0x38, 0x2E,
      0x31, 0x2E, 0x32, 0x30, 0x3A, 0x3A, 0x31, 0x39, 0x32, 0x2E, 0x31, 0x36, 0x38, 0x2E, 0x31, 0x2E, 0x31,
      0x3A, 0x32, 0x35, 0x35, 0x2E, 0x32, 0x35, 0x35, 0x2E, 0x32, 0x35, 0x35, 0x2E, 0x30, 0x3A, 0x63, 0x6F,
      0x72, 0x76, 0x3A, 0x65, 0x74, 0x68, 0x30, 0x3A, 0x6F, 0x66, 0x66, 0x00, 0x3F, 0xF7};
  const Bytes user = {0xF0, 0x1F, 0x7E, 0x7C, 0x00, 0x00, 0x73, 0x61, 0x6D, 0x62, 0x61,
                      0x5F, 0x75, 0x73, 0x65, 0x72, 0x00, 0x6F, 0x70, 0x00, 0x66, 0xF7};
  const Bytes password = {0xF0, 0x1F, 0x7E, 0x7C, 0x00, 0x00, 0x73, 0x61, 0x6D, 0x62, 0x61,
                          0x5F, 0x70, 0x61, 0x73, 0x73, 0x77, 0x6F, 0x72, 0x64, 0x00, 0x73,
                          0x33, 0x63, 0x72, 0x65, 0x74, 0x21, 0x00, 0x1C, 0xF7};
  EXPECT_EQ(sender.sent, (std::vector<Bytes>{ipSetting, user, password, kApplyFrame0}));
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "Sending Corvane network settings to frame 1:",
                           "Sending IP address: 192.168.1.20",
                           "Sending Gateway IP: 192.168.1.1",
                           "Sending Netmask:    255.255.255.0",
                           "Sending Samba User: op",
                       }));
}

TEST_F(Zeb9ConfigGeneratorNetworkTest, NetworkSettingsFollowTheTextRules) {
  const struct {
    const char* name;
    MessageRef card;
    int32_t frame;
    uint8_t slot;
    const char* askField;
    std::vector<Bytes> expected;
    const char* userLogLine;
  } cases[] = {
      {"login required but empty password: neither is sent",
       NetworkCard("10.0.0.5", "10.0.0.1", "255.0.0.0", true, "op", ""), 0, 4, "cpx-send-0-1",
       {FrameSetting(0, "ip", "10.0.0.5::10.0.0.1:255.0.0.0:corv:eth0:off"), FrameSetting(0, "samba_user", ""),
        FrameSetting(0, "samba_password", ""), kApplyFrame0},
       "Sending Samba User: <not required>"},
      {"login required but no login",
       NetworkCard("10.0.0.5", "10.0.0.1", "255.0.0.0", true, nullptr, kPassword), 0, 4, "cpx-send-0-1",
       {FrameSetting(0, "ip", "10.0.0.5::10.0.0.1:255.0.0.0:corv:eth0:off"), FrameSetting(0, "samba_user", ""),
        FrameSetting(0, "samba_password", ""), kApplyFrame0},
       "Sending Samba User: <not required>"},
      {"login not required: stored login is not sent",
       NetworkCard("10.0.0.5", "10.0.0.1", "255.255.255.252", false, "op", kPassword), 0, 4, "cpx-send-0-1",
       {FrameSetting(0, "ip", "10.0.0.5::10.0.0.1:255.255.255.252:corv:eth0:off"),
        FrameSetting(0, "samba_user", ""), FrameSetting(0, "samba_password", ""), kApplyFrame0},
       "Sending Samba User: <not required>"},
      {"address already naming a second field takes one colon",
       NetworkCard("10.0.0.5:10.0.0.9", "10.0.0.1", "255.255.0.0", false, nullptr, nullptr), 0, 4,
       "cpx-send-0-1",
       {FrameSetting(0, "ip", "10.0.0.5:10.0.0.9:10.0.0.1:255.255.0.0:corv:eth0:off"),
        FrameSetting(0, "samba_user", ""), FrameSetting(0, "samba_password", ""), kApplyFrame0},
       "Sending Samba User: <not required>"},
      {"slot entry 3 (slot 127) is asked for as 124 on frame 2",
       NetworkCard("10.0.0.5", "10.0.0.1", "0.0.0.0", false, nullptr, nullptr), 2, 127, "cpx-send-2-124",
       {FrameSetting(2, "ip", "10.0.0.5::10.0.0.1:0.0.0.0:corv:eth0:off"), FrameSetting(2, "samba_user", ""),
        FrameSetting(2, "samba_password", ""), Sysex({0x1F, 0x7E, 0x7C, 0x02, 0x04})},
       "Sending Samba User: <not required>"},
      {"another card's field does not ask for this one",
       NetworkCard("10.0.0.5", "10.0.0.1", "255.0.0.0", false, nullptr, nullptr), 0, 4, "cpx-send-0-2", {},
       nullptr},
      {"no gateway: nothing and no log",
       NetworkCard("10.0.0.5", nullptr, "255.0.0.0", false, nullptr, nullptr), 0, 4, "cpx-send-0-1", {}, nullptr},
      {"no send-settings Message", NetworkCard("10.0.0.5", "10.0.0.1", "255.0.0.0", false, nullptr, nullptr), 0, 4,
       nullptr, {}, nullptr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    sender.sent.clear();
    msgkit_test::LogCapture log(msgkit::kLogTrace);
    TargetDSPSet targets(0);
    targets.SetDSP(2, true);
    const MessageRef ask = row.askField != nullptr ? AskFor(row.askField) : MessageRef();
    generator.SendCardSettings(targets, row.frame, row.slot, *row.card, ask.GetItem());
    EXPECT_EQ(sender.sent, row.expected);
    if (row.userLogLine == nullptr) {
      EXPECT_TRUE(log.lines.empty()) << AllText(log.lines);
    } else {
      ASSERT_EQ(log.lines.size(), 5u);
      EXPECT_EQ(log.lines[4], row.userLogLine);
    }
  }
}

// Each row is a text that would shift the frame's colon-separated address fields, end
// them early or not be an address at all: refused with one error line, nothing sent.
TEST_F(Zeb9ConfigGeneratorNetworkTest, RefusesNetworkTextsThatAreNoAddresses) {
  const struct {
    const char* name;
    const char* ip;
    const char* gateway;
    const char* netmask;
  } cases[] = {
      {"three-part address", "192.168.1", "192.168.1.1", "255.255.255.0"},
      {"number above 255", "192.168.1.256", "192.168.1.1", "255.255.255.0"},
      {"four-digit number", "192.168.1.0020", "192.168.1.1", "255.255.255.0"},
      {"empty address", "", "192.168.1.1", "255.255.255.0"},
      {"trailing blank", "192.168.1.20 ", "192.168.1.1", "255.255.255.0"},
      {"second colon in address", "10.0.0.5:10.0.0.9:x", "192.168.1.1", "255.255.255.0"},
      {"address after colon not dotted", "10.0.0.5:eth1", "192.168.1.1", "255.255.255.0"},
      {"gateway injecting a field", "192.168.1.20", "192.168.1.1:evil", "255.255.255.0"},
      {"gateway host name", "192.168.1.20", "router", "255.255.255.0"},
      {"netmask with a hole", "192.168.1.20", "192.168.1.1", "255.0.255.0"},
      {"netmask injecting a field", "192.168.1.20", "192.168.1.1", "255.255.255.0:x"},
      {"netmask sign", "192.168.1.20", "192.168.1.1", "-255.255.255.0"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    sender.sent.clear();
    msgkit_test::LogCapture log(msgkit::kLogTrace);
    const MessageRef card = NetworkCard(row.ip, row.gateway, row.netmask, false, nullptr, nullptr);
    generator.SendCardSettings(frame0, 0, 4, *card, AskFor("cpx-send-0-1").GetItem());
    EXPECT_TRUE(sender.sent.empty());
    ASSERT_EQ(log.lines.size(), 1u) << AllText(log.lines);
    EXPECT_NE(log.lines[0].find("Not sending Corvane network settings to frame 1"), std::string::npos);
  }
}

TEST_F(Zeb9ConfigGeneratorNetworkTest, PasswordNeverReachesLogsOrConsole) {
  const struct {
    const char* name;
    MessageRef card;
    size_t sends;
  } cases[] = {
      {"sent login", NetworkCard("10.0.0.5", "10.0.0.1", "255.0.0.0", true, "op", kPassword), 4},
      {"refused login text", NetworkCard("10.0.0.5", "10.0.0.1", "255.0.0.0", true, "op", "s3cret!\xC3\xA9"), 0},
      {"refused address", NetworkCard("10.0.0.500", "10.0.0.1", "255.0.0.0", true, "op", kPassword), 0},
      {"login missing", NetworkCard("10.0.0.5", "10.0.0.1", "255.0.0.0", true, nullptr, kPassword), 4},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    sender.sent.clear();
    msgkit_test::LogCapture log(msgkit::kLogTrace);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    generator.SendCardSettings(frame0, 0, 4, *row.card, AskFor("cpx-send-0-1").GetItem());
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(sender.sent.size(), row.sends);
    EXPECT_FALSE(log.lines.empty());
    EXPECT_EQ(AllText(log.lines).find("s3cret"), std::string::npos) << AllText(log.lines);
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
  }
}

TEST_F(Zeb9ConfigGeneratorNetworkTest, FrameOutsideTargetsGetsNoCardSettings) {
  msgkit_test::LogCapture log(msgkit::kLogTrace);
  const MessageRef card = NetworkCard("10.0.0.5", "10.0.0.1", "255.0.0.0", false, nullptr, nullptr);
  ASSERT_EQ(card->AppendInt32("cardType", 3), 0);
  ASSERT_EQ(card->AppendInt32("clocksource", 1), 0);
  TargetDSPSet others(1);
  others.SetDSP(9, true);
  generator.SendCardSettings(others, 0, 4, *card, AskFor("cpx-send-0-1").GetItem());
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_TRUE(log.lines.empty()) << AllText(log.lines);
}

// The network-audio address reads numbers the way the frame's own parser does, so odd
// stored texts keep giving the same twelve digits.
TEST_F(Zeb9ConfigGeneratorNetworkTest, CobraNetAddressIsTwelveDigits) {
  const struct {
    const char* name;
    const char* ip;
    const char* digits;
  } cases[] = {
      {"plain", "192.168.1.10", "192168001010"},
      {"number above 255 keeps low 8 bits", "10.0.0.300", "010000000044"},
      {"missing numbers are 0", "10.1", "010001000000"},
      {"blanks and a sign", " -1.2.3.4", "255002003004"},
      {"no number at all", "abc", "000000000000"},
      {"non-digits after a dot are skipped", "1..5.6", "001005006000"},
      {"long digit run", "99999999999999999999.1.2.3", "255001002003"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    sender.sent.clear();
    MessageRef card = NewMessage();
    ASSERT_EQ(card->AppendInt32("cardType", 1), 0);
    ASSERT_EQ(card->AppendString("ip", row.ip), 0);
    generator.SendCardSettings(frame0, 0, 4, *card, nullptr);
    Bytes body = {0x1F, 0x7E, 0x29, 0x00, 0x01, 0x0F, 0x0A, 0x00};
    body.insert(body.end(), row.digits, row.digits + 12);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0], Sysex(body));
  }
  sender.sent.clear();
  MessageRef card = NewMessage();
  ASSERT_EQ(card->AppendInt32("cardType", 1), 0);
  ASSERT_EQ(card->AppendString("ip", "192.168.1.10"), 0);
  generator.SendCardSettings(frame0, 0, 4, *card, nullptr);
  EXPECT_EQ(sender.sent, (std::vector<Bytes>{{0xF0, 0x1F, 0x7E, 0x29, 0x00, 0x01, 0x0F, 0x0A, 0x00, 0x31, 0x39,
                                              0x32, 0x31, 0x36, 0x38, 0x30, 0x30, 0x31, 0x30, 0x31, 0x30, 0x43,
                                              0xF7}}));
}

TEST_F(Zeb9ConfigGeneratorNetworkTest, CardKindsDecideWhichSettingsGo) {
  const Bytes clockSlot4 = {0xF0, 0x1F, 0x7E, 0x00, 0x00, 0x24, 0x02, 0x04, 0x03, 0x36, 0xF7};
  const struct {
    const char* name;
    int32_t cardType;  // -1: absent
    bool withIp;
    int32_t clock;     // -1: absent
    size_t sends;
  } cases[] = {
      {"type 0 is no CobraNet card", 0, true, -1, 0},
      {"type 9 is no CobraNet card", 9, true, -1, 0},
      {"type 8 is", 8, true, -1, 1},
      {"CobraNet without ip", 8, false, -1, 0},
      {"clock only", -1, false, 3, 1},
      {"CobraNet then clock", 1, true, 3, 2},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    sender.sent.clear();
    MessageRef card = NewMessage();
    if (row.cardType >= 0) {
      ASSERT_EQ(card->AppendInt32("cardType", row.cardType), 0);
    }
    if (row.withIp) {
      ASSERT_EQ(card->AppendString("ip", "1.2.3.4"), 0);
    }
    if (row.clock >= 0) {
      ASSERT_EQ(card->AppendInt32("clocksource", row.clock), 0);
    }
    generator.SendCardSettings(frame0, 0, 4, *card, nullptr);
    ASSERT_EQ(sender.sent.size(), row.sends);
    if (row.clock >= 0) {
      EXPECT_EQ(sender.sent.back(), clockSlot4);
    }
    if (row.sends == 2) {
      EXPECT_EQ(sender.sent[0][3], 0x29);
    }
  }
}

TEST_F(Zeb9ConfigGeneratorNetworkTest, ClockSourceMasksSlotAndSource) {
  MessageRef card = NewMessage();
  ASSERT_EQ(card->AppendInt32("clocksource", 130), 0);
  generator.SendCardSettings(TargetDSPSet(2), 2, 127, *card, nullptr);
  EXPECT_EQ(sender.sent, (std::vector<Bytes>{{0xF0, 0x1F, 0x7E, 0x00, 0x02, 0x24, 0x02, 0x7F, 0x02, 0x3A, 0xF7}}));
}

// ---- HSB channel allocation ----

IOPoint BusPoint(int32_t group, int16_t link, LowChannelAffinity affinity) {
  IOPoint p;
  p.channelGroupID = group;
  p.linkChannel = link;
  p.lowChannelAffinity = affinity;
  return p;
}

TEST(Zeb9ConfigGeneratorHSBTest, MergesSharingGroupsAndNumbersNeedsLowFirst) {
  // Group 2 shares channel 11 with group 0, so group 0 joins group 2 (met first from the
  // back), and the channel's PreferLow spreads over the merged group. Group 1 needs low
  // channels and is met after it, yet is numbered first.
  msgkit::Queue<IOPoint> points;
  const IOPoint input[] = {BusPoint(0, 10, kPreferLow), BusPoint(0, 11, kPreferLow), BusPoint(1, 20, kNeedsLow),
                           BusPoint(1, 5, kNeedsLow),    BusPoint(2, 11, kAnywhere),   BusPoint(2, 4, kAnywhere),
                           BusPoint(3, -1, kNotUsed)};
  for (const IOPoint& p : input) ASSERT_EQ(points.AppendItem(p), 0);
  points[2].expansionChannel = 20;
  points[3].expansionChannel = 99;   // not a link channel: stays
  points[5].linkXmitChannel = 4;

  MessageRef config = NewMessage();
  ASSERT_EQ(config->AppendInt32("_linkBase", 10), 0);
  ASSERT_EQ(config->AppendInt32("_expBase", 99), 0);
  MessageRef row = NewMessage();
  ASSERT_EQ(row->AppendInt32("_passthroughBase", 5), 0);
  MessageRef state = NewMessage();
  ASSERT_EQ(state->AppendMessage("row", row), 0);
  ASSERT_EQ(config->AppendMessage("state", state), 0);
  // One sub-Message under two names: renumbered once (11 -> 4, and 4 would go on to 2).
  MessageRef shared = NewMessage();
  ASSERT_EQ(shared->AppendInt32("_linkBase", 11), 0);
  ASSERT_EQ(config->AppendMessage("a", shared), 0);
  ASSERT_EQ(state->AppendMessage("b", shared), 0);

  Zeb9ConfigGenerator::AllocateHSBChannels(points, *config);

  const struct {
    int16_t link;
    int32_t group;
    LowChannelAffinity affinity;
  } expected[] = {{3, 2, kPreferLow}, {4, 2, kPreferLow}, {1, 1, kNeedsLow}, {0, 1, kNeedsLow},
                  {4, 2, kPreferLow}, {2, 2, kPreferLow}, {-1, 3, kNotUsed}};
  ASSERT_EQ(points.GetNumItems(), std::size(expected));
  for (uint32_t i = 0; i < points.GetNumItems(); ++i) {
    SCOPED_TRACE(testing::Message() << "point " << i);
    EXPECT_EQ(points[i].linkChannel, expected[i].link);
    EXPECT_EQ(points[i].channelGroupID, expected[i].group);
    EXPECT_EQ(points[i].lowChannelAffinity, expected[i].affinity);
  }
  EXPECT_EQ(points[2].expansionChannel, 1);
  EXPECT_EQ(points[3].expansionChannel, 99);
  EXPECT_EQ(points[5].linkXmitChannel, 2);
  EXPECT_EQ(points[0].expansionChannel, -1);

  int32_t value = -7;
  EXPECT_EQ(config->ReadInt32("_linkBase", value), 0);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(config->ReadInt32("_expBase", value), 0);
  EXPECT_EQ(value, 99);
  EXPECT_EQ(row->ReadInt32("_passthroughBase", value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(shared->ReadInt32("_linkBase", value), 0);
  EXPECT_EQ(value, 4);
}

TEST(Zeb9ConfigGeneratorHSBTest, MergesAcrossSeveralRounds) {
  // 0 shares channel 1 with 1, and 1 shares channel 2 with 2: one merge per round.
  msgkit::Queue<IOPoint> points;
  for (const IOPoint& p : {BusPoint(0, 1, kAnywhere), BusPoint(1, 1, kAnywhere), BusPoint(1, 2, kAnywhere),
                           BusPoint(2, 2, kNeedsLow)}) {
    ASSERT_EQ(points.AppendItem(p), 0);
  }
  MessageRef config = NewMessage();
  Zeb9ConfigGenerator::AllocateHSBChannels(points, *config);
  const int16_t links[] = {0, 0, 1, 1};
  for (uint32_t i = 0; i < points.GetNumItems(); ++i) {
    SCOPED_TRACE(testing::Message() << "point " << i);
    EXPECT_EQ(points[i].channelGroupID, 2);
    EXPECT_EQ(points[i].lowChannelAffinity, kNeedsLow);
    EXPECT_EQ(points[i].linkChannel, links[i]);
  }
}

TEST(Zeb9ConfigGeneratorHSBTest, WarnsOnlyWhenLowChannelsRunOut) {
  ScopedLogLevel level(msgkit::kLogTrace);
  const struct {
    const char* name;
    uint32_t needs;
    uint32_t prefer;
    uint32_t anywhere;
    std::vector<std::string> lines;
  } cases[] = {
      {"300 channels, only Anywhere above the low ones", 0, 0, 300, {}},
      {"280 NeedsLow fit exactly", 280, 0, 0, {}},
      {"281 NeedsLow", 281, 0, 0, {"Ran out of low HSB channels"}},
      {"PreferLow pushed onto slow channels", 280, 20, 0, {"Slow HSB channels in use"}},
      {"both", 290, 10, 0, {"Ran out of low HSB channels", "Slow HSB channels in use"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Channels numbered in reverse so the allocation must reorder them; each its own group.
    msgkit::Queue<IOPoint> points;
    const uint32_t total = row.needs + row.prefer + row.anywhere;
    for (uint32_t i = 0; i < total; ++i) {
      const LowChannelAffinity a =
          i < row.anywhere ? kAnywhere : (i < row.anywhere + row.prefer ? kPreferLow : kNeedsLow);
      ASSERT_EQ(points.AppendItem(BusPoint(int32_t(i), int16_t(1000 - i), a)), 0);
    }
    MessageRef config = NewMessage();
    msgkit_test::LogCapture log(msgkit::kLogTrace);
    Zeb9ConfigGenerator::AllocateHSBChannels(points, *config);
    EXPECT_EQ(log.lines, row.lines);
    for (uint32_t i = 0; i < points.GetNumItems(); ++i) {
      if (points[i].lowChannelAffinity == kNeedsLow && row.needs <= 280) {
        ASSERT_LT(points[i].linkChannel, 280) << "point " << i;
      }
    }
  }
}

TEST(Zeb9ConfigGeneratorHSBTest, StopsRenumberingBelowTheNestingLimit) {
  msgkit::Queue<IOPoint> points;
  ASSERT_EQ(points.AppendItem(BusPoint(0, 7, kNeedsLow)), 0);
  // 100 levels, each with "_linkBase" 7: levels 0..64 are renumbered, deeper ones not.
  MessageRef levels[100];
  for (MessageRef& m : levels) {
    m = NewMessage();
    ASSERT_EQ(m->AppendInt32("_linkBase", 7), 0);
  }
  for (uint32_t i = 0; i + 1 < std::size(levels); ++i) ASSERT_EQ(levels[i]->AppendMessage("row", levels[i + 1]), 0);
  msgkit_test::LogCapture log(msgkit::kLogError);
  Zeb9ConfigGenerator::AllocateHSBChannels(points, *levels[0]);
  EXPECT_EQ(points[0].linkChannel, 0);
  int32_t value = -1;
  EXPECT_EQ(levels[64]->ReadInt32("_linkBase", value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(levels[65]->ReadInt32("_linkBase", value), 0);
  EXPECT_EQ(value, 7);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("nested deeper than 64 levels"), std::string::npos);
}

}  // namespace
