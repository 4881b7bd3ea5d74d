// CueServerMainTest.cpp — the cue server's command-line options: addresses, ports and the option word, with their log lines.
#include "cued/CueServerMain.h"

#include "msgkit/util/MiscUtilityFunctions.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

CueServerSettings ParseWords(const std::vector<std::string>& words) {
  // The first element stands for the program name, as in a real argv. The other pointers lead into
  // the strings of "words", which outlive the parse.
  std::vector<const char*> argv{"cued"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  Message args;
  EXPECT_EQ(ParseArgumentsIntoMessage(static_cast<int32_t>(argv.size()), argv.data(), args), 0);
  // Parsing starts from a freshly built settings object, so whatever the words do not set shows
  // its default.
  CueServerSettings settings;
  ParseCueServerSettings(args, &settings);
  return settings;
}

TEST(CueServerMainTest, DefaultsWithoutOptions) {
  const CueServerSettings settings = ParseWords({});
  EXPECT_STREQ(settings.linkHost.Cstr(), "127.0.0.1");
  EXPECT_EQ(settings.linkPort, 2980);
  EXPECT_STREQ(settings.mixerHost.Cstr(), "127.0.0.1");
  EXPECT_EQ(settings.mixerPort, 14001);
  EXPECT_EQ(settings.clientPort, 14002);
  EXPECT_EQ(settings.httpPort, 8000);
  EXPECT_EQ(settings.discoveryPort, 14002);
  // All bits are set except 0x08, the debug mode. Most options are therefore on by default and are
  // switched off by "disable" words.
  EXPECT_EQ(settings.options, 0xFFFFFFF7u);
  EXPECT_STREQ(settings.sharedMemoryKey.Cstr(), "");
}

TEST(CueServerMainTest, TemplateLimitTakesWholeSecondsAndRefusesTheRest) {
  // The value is given in seconds and stored in microseconds, so 30 becomes 30,000,000. Zero,
  // negative numbers, text and anything above 86,400 seconds (one day) fall back to the default of
  // ten seconds; they are not clamped to the nearest allowed value.
  const struct {
    const char* name;
    const char* word;
    uint64_t micros;
  } rows[] = {
      {"Default", nullptr, 10'000'000},      {"ThirtySeconds", "templatelimit=30", 30'000'000},
      {"Zero", "templatelimit=0", 10'000'000}, {"NotANumber", "templatelimit=ten", 10'000'000},
      {"Negative", "templatelimit=-5", 10'000'000}, {"PastADay", "templatelimit=86401", 10'000'000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A null word stands for no option at all. It needs its own branch, because a std::string must
    // not be built from a null pointer.
    const CueServerSettings settings = ParseWords(row.word != nullptr ? std::vector<std::string>{row.word}
                                                                      : std::vector<std::string>{});
    EXPECT_EQ(settings.templateLimitMicros, row.micros);
  }
}

// Each row spells out all six values, not just the one its words change, so an option that
// disturbs another address or port is caught too.
struct AddressRow {
  const char* name;
  std::vector<std::string> words;
  const char* linkHost;
  uint16_t linkPort;
  const char* mixerHost;
  uint16_t mixerPort;
  uint16_t clientPort;
  uint16_t httpPort;
};

TEST(CueServerMainTest, AddressesAndPorts) {
  const AddressRow rows[] = {
      {"HostWithoutPortKeepsPort", {"host=10.0.0.5"}, "10.0.0.5", 2980, "127.0.0.1", 14001, 14002, 8000},
      {"PortZeroKeepsPortTakesHost", {"host=10.0.0.5:0"}, "10.0.0.5", 2980, "127.0.0.1", 14001, 14002, 8000},
      {"HostAndPort", {"host=10.0.0.6:3000"}, "10.0.0.6", 3000, "127.0.0.1", 14001, 14002, 8000},
      {"MixerByNewName", {"ravozo=10.0.0.7:15001"}, "127.0.0.1", 2980, "10.0.0.7", 15001, 14002, 8000},
      {"MixerByOldName", {"mixerd=10.0.0.8"}, "127.0.0.1", 2980, "10.0.0.8", 14001, 14002, 8000},
      {"PortTakesLow16Bits", {"port=70000"}, "127.0.0.1", 2980, "127.0.0.1", 14001, 4464, 8000},
      {"PortWithZeroLow16BitsKeepsDefault", {"port=65536"}, "127.0.0.1", 2980, "127.0.0.1", 14001, 14002, 8000},
      {"HttpPort", {"httpport=8123"}, "127.0.0.1", 2980, "127.0.0.1", 14001, 14002, 8123},
      {"NoDigitsKeepsDefault", {"httpport=web"}, "127.0.0.1", 2980, "127.0.0.1", 14001, 14002, 8000},
  };
  for (const AddressRow& row : rows) {
    SCOPED_TRACE(row.name);
    const CueServerSettings settings = ParseWords(row.words);
    EXPECT_STREQ(settings.linkHost.Cstr(), row.linkHost);
    EXPECT_EQ(settings.linkPort, row.linkPort);
    EXPECT_STREQ(settings.mixerHost.Cstr(), row.mixerHost);
    EXPECT_EQ(settings.mixerPort, row.mixerPort);
    EXPECT_EQ(settings.clientPort, row.clientPort);
    EXPECT_EQ(settings.httpPort, row.httpPort);
  }
}

TEST(CueServerMainTest, LemurDetectorAddressesDefaultToTheLemursOwn) {
  struct Row {
    const char* name;
    std::vector<std::string> words;
    uint32_t pingAddress;
    uint16_t pingPort;
    uint16_t listenPort;
    uint16_t probePort;
  };
  const Row rows[] = {
      {"Defaults", {}, 0xFFFFFFFFu, 8001, 8001, 8002},
      {"LoopbackForTests", {"lemurping=127.0.0.1:18001", "lemurlistenport=18003", "lemurprobeport=18002"},
       0x7F000001u, 18001, 18003, 18002},
      {"AddressKeepsPort", {"lemurping=10.0.0.9"}, 0x0A000009u, 8001, 8001, 8002},
      {"HostNameIsNotAnAddress", {"lemurping=lemur.local:9"}, 0xFFFFFFFFu, 8001, 8001, 8002},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CueServerSettings settings = ParseWords(row.words);
    EXPECT_EQ(settings.lemurPorts.pingAddress, row.pingAddress);
    EXPECT_EQ(settings.lemurPorts.pingPort, row.pingPort);
    EXPECT_EQ(settings.lemurPorts.listenPort, row.listenPort);
    EXPECT_EQ(settings.lemurPorts.probePort, row.probePort);
  }
}

struct OptionRow {
  const char* name;
  std::vector<std::string> words;
  uint32_t options;
  std::vector<std::string> lines;  // logged at the warning level, in order (without the line end)
};

TEST(CueServerMainTest, OptionWordAndItsLines) {
  // Each value is the default 0xFFFFFFF7 with the word's own bits changed. "disableautoproject"
  // clears 0x01 and gives ...F6, "disablebatchsend" clears 0x02, "disablecompression" 0x04 and
  // "disablemodtimes" 0x10, while the debug word sets 0x08 and so gives all ones. "catchsignals"
  // logs a line but leaves the option word alone, since it is kept in a flag of its own.
  const OptionRow rows[] = {
      {"AutoProjectOff", {"disableautoproject"}, 0xFFFFFFF6u, {"Automatic sending of project disabled."}},
      {"ReprocessingDebugOn", {"enabledebugexternalsreprocessing"}, 0xFFFFFFFFu,
       {"Enabled externals reprocessing debug mode."}},
      {"CompressionOff", {"disablecompression"}, 0xFFFFFFF3u,
       {"LZRW compression of project batch sysexes disabled."}},
      // Without batch sending there is nothing to compress: bit 2 stays, no second line.
      {"BatchSendingOffSkipsCompression", {"disablebatchsend", "disablecompression"}, 0xFFFFFFF5u,
       {"Batch-sending of project disabled."}},
      {"ModTimesOff", {"disablemodtimes"}, 0xFFFFFFE7u,
       {"Automatic update of database node modification times disabled."}},
      {"CatchSignals", {"catchsignals"}, 0xFFFFFFF7u, {"Controlled shutdowns (via Control-C) enabled."}},
  };
  for (const OptionRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The capture has to exist before the parse, which is when the lines are written. Each row
    // gets a new one, so lines from one row do not run into the next.
    msgkit_test::LogCapture log(kLogWarning);
    const CueServerSettings settings = ParseWords(row.words);
    EXPECT_EQ(settings.options, row.options);
    // Comparing the whole list checks the order as well, and an unexpected extra line fails the
    // row.
    EXPECT_EQ(log.lines, row.lines);
  }
}

TEST(CueServerMainTest, BareWordsSetTheirFlags) {
  // The words are given together, so this also shows that none of them hides another. The first
  // three count by being present, while "shmem" needs its value.
  const CueServerSettings settings = ParseWords({"catchsignals", "disablelemurdetect", "public", "shmem=Simframe-3"});
  EXPECT_TRUE(settings.catchSignals);
  EXPECT_TRUE(settings.lemurDetectDisabled);
  EXPECT_TRUE(settings.openToAll);
  EXPECT_STREQ(settings.sharedMemoryKey.Cstr(), "Simframe-3");
}

}  // namespace
}  // namespace msgkit
