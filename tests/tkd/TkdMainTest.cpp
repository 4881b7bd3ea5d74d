// TkdMainTest.cpp — the console daemon's command-line options: defaults, port rules, loss fractions, send spacing.
#include "tkd/TkdMain.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using msgkit::TkdSettings;

// Keeps what one parse produced, the settings and the log lines written meanwhile, so a test can
// check both from a single run.
struct ParsedTkd {
  TkdSettings settings;
  std::vector<std::string> lines;
};

// Builds an argument vector from the words, parses it into a Message and reads the settings from
// that. The vector holds pointers into the strings of `words`, which stay alive because the
// caller's vector outlives the call.
ParsedTkd ParseTkdWords(const std::vector<std::string>& words) {
  ParsedTkd out;
  // The capture has to exist before parsing starts, and its lines are copied into the result
  // because the capture ends with this function.
  msgkit_test::LogCapture capture(msgkit::kLogInfo);
  msgkit::Message args(0);
  // Slot 0 is the program path, as on a real command line, so the words under test start at index
  // 1.
  std::vector<const char*> argv{"/opt/sonavo/simframe"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which does not
  // compile in a function returning ParsedTkd.
  EXPECT_EQ(msgkit::ParseArgumentsIntoMessage(int32_t(argv.size()), argv.data(), args), 0);
  msgkit::ParseTkdSettings(args, &out.settings);
  out.lines = capture.lines;
  return out;
}

// Matches a substring, so whatever else a log line carries around the text does not matter.
bool TkdLogged(const ParsedTkd& parsed, const std::string& text) {
  for (const std::string& line : parsed.lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(TkdMainTest, WithoutOptionsEverySettingIsItsDefault) {
  const TkdSettings s = ParseTkdWords({}).settings;
  EXPECT_STREQ(s.linkHost.Cstr(), "127.0.0.1");
  EXPECT_EQ(s.linkPort, 2980);
  EXPECT_EQ(s.udpPort, 12304);
  EXPECT_EQ(s.cueDaemonPort, 14002);
  EXPECT_EQ(s.mixerPort, 14001);
  EXPECT_EQ(s.inputDropFraction, 0.0f);
  EXPECT_EQ(s.outputDropFraction, 0.0f);
  EXPECT_EQ(s.sendSpacingMicros, 0u);
  EXPECT_FALSE(s.udpBroadcastMetering);
  // -1 means no software modules, which is why the loopback check below is false by default.
  EXPECT_EQ(s.softwareModuleInstance, -1);
  EXPECT_FALSE(s.BindsLoopbackOnly());
}

TEST(TkdMainTest, PortsTakeTheLowSixteenBitsAndZeroKeepsTheDefault) {
  struct Case {
    std::string word;
    std::string host;
    uint16_t linkPort, udpPort, cuedPort, mixerPort;
  };
  // 70000 - 65536 = 4464, so the high bits are dropped. 65536 leaves 0 in the low sixteen bits and
  // therefore keeps the default 12304, just as port 0 after the host keeps 2980.
  const Case cases[] = {
      {"host=10.0.0.5:3080", "10.0.0.5", 3080, 12304, 14002, 14001},
      {"host=10.0.0.5:0", "10.0.0.5", 2980, 12304, 14002, 14001},
      {"host=10.0.0.5", "10.0.0.5", 2980, 12304, 14002, 14001},
      {"udpport=70000", "127.0.0.1", 2980, 4464, 14002, 14001},
      {"udpport=65536", "127.0.0.1", 2980, 12304, 14002, 14001},
      {"cuedport=14102", "127.0.0.1", 2980, 12304, 14102, 14001},
      {"mixerdport=14101", "127.0.0.1", 2980, 12304, 14002, 14101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // Each word is parsed alone into fresh settings, so the other columns also prove that one
    // option leaves the other ports at their defaults.
    const TkdSettings s = ParseTkdWords({c.word}).settings;
    EXPECT_STREQ(s.linkHost.Cstr(), c.host.c_str());
    EXPECT_EQ(s.linkPort, c.linkPort);
    EXPECT_EQ(s.udpPort, c.udpPort);
    EXPECT_EQ(s.cueDaemonPort, c.cuedPort);
    EXPECT_EQ(s.mixerPort, c.mixerPort);
  }
}

TEST(TkdMainTest, LossPercentagesBecomeFractionsWithinZeroAndOne) {
  struct Case {
    std::string word;
    float input, output;
  };
  // Percentages are divided by 100 and limited: 25 gives 0.25, 150 stops at 1 and -3 at 0. The nan
  // row needs its own handling, since comparisons with NaN are false and a plain range check can
  // let it through.
  const Case cases[] = {
      {"udpinputdrop=150", 1.0f, 0.0f},
      {"udpinputdrop=-3", 0.0f, 0.0f},
      {"udpinputdrop=25", 0.25f, 0.0f},
      {"udpoutputdrop=50", 0.0f, 0.5f},
      {"udpoutputdrop=nan", 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const TkdSettings s = ParseTkdWords({c.word}).settings;
    EXPECT_FLOAT_EQ(s.inputDropFraction, c.input);
    EXPECT_FLOAT_EQ(s.outputDropFraction, c.output);
  }
}

// The option is in milliseconds and the setting in microseconds, so 5 becomes 5000. The message
// depends on the option being given, not on its value: 0 is announced, a missing option is not.
TEST(TkdMainTest, SendSpacingIsAnnouncedEvenWhenZero) {
  const ParsedTkd zero = ParseTkdWords({"udpdelay=0"});
  EXPECT_EQ(zero.settings.sendSpacingMicros, 0u);
  EXPECT_TRUE(TkdLogged(zero, "Limiting UDP send-rate to 1 UDP packet every 0ms."));
  const ParsedTkd five = ParseTkdWords({"udpdelay=5"});
  EXPECT_EQ(five.settings.sendSpacingMicros, 5000u);
  EXPECT_TRUE(TkdLogged(five, "Limiting UDP send-rate to 1 UDP packet every 5ms."));
  EXPECT_FALSE(TkdLogged(ParseTkdWords({}), "Limiting UDP send-rate"));
}

TEST(TkdMainTest, SoftwareModulesNeedANonNegativeInstanceAndKeepTheUDPPortLocal) {
  struct Case {
    std::string word;
    int32_t instance;
  };
  // 0 is a valid instance, and every negative number collapses to -1, so -2 is not kept as typed.
  const Case cases[] = {{"fakemodules=3", 3}, {"fakemodules=0", 0}, {"fakemodules=-2", -1}, {"fakemodules=-1", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const TkdSettings s = ParseTkdWords({c.word}).settings;
    EXPECT_EQ(s.softwareModuleInstance, c.instance);
    EXPECT_EQ(s.BindsLoopbackOnly(), c.instance >= 0);
  }
}

// Both words are given without a value; their presence alone switches the setting on and logs a
// line.
TEST(TkdMainTest, FlagsAnnounceThemselves) {
  const ParsedTkd parsed = ParseTkdWords({"udpbroadcast", "catchsignals"});
  EXPECT_TRUE(parsed.settings.udpBroadcastMetering);
  EXPECT_TRUE(parsed.settings.catchSignals);
  EXPECT_TRUE(TkdLogged(parsed, "Enabling reception of broadcast UDP metering."));
  EXPECT_TRUE(TkdLogged(parsed, "Controlled shutdowns (via Control-C) enabled."));
}

}  // namespace
