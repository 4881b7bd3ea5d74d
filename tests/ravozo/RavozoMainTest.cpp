// RavozoMainTest.cpp — the mixer daemon's command-line options and its client admission.
#include "ravozo/RavozoMain.h"

#include "msgkit/message/Message.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/OSCTCPSession.h"
#include "ravozo/OSCUDPSession.h"
#include "ravozo/SysexZeb9MixerSession.h"
#include "support/LogCapture.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using msgkit::RavozoSettings;

// The low byte 0xC7 has bits 0x01, 0x02, 0x04, 0x40 and 0x80 set and 0x08, 0x10 and 0x20 clear;
// 0x100 is clear as well. That is why the expectations below add some bits with | and remove
// others with & ~: each option word has to move its bit away from this state, or its row would
// prove nothing.
constexpr uint32_t kDefaultOptions = 0xFFFFFEC7u;  // -57 in the low eight bits; inline scripts off

// Result of one parse together with what was logged during it. The server tests fill in only the
// lines, so that they can search them with Logged().
struct Parsed {
  RavozoSettings settings;
  std::vector<std::string> lines;
};

// Runs the words through the same two steps as a real command line: argv to Message, then Message
// to settings. The message, settings and log capture are new on each call, so one table row cannot
// leak into the next.
Parsed ParseWords(const std::vector<std::string>& words) {
  Parsed out;
  // Must exist before the parse, since the announcements are logged while the options are read.
  msgkit_test::LogCapture capture(msgkit::kLogInfo);
  msgkit::Message args(0);
  // Slot 0 holds a program path, as in a real argv; the option words follow it.
  std::vector<const char*> argv{"/opt/sonavo/simframe"};
  // Only pointers are stored here. They stay valid because the strings belong to the caller's
  // vector, which outlives this call.
  for (const std::string& w : words) argv.push_back(w.c_str());
  // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which does not
  // compile in a function that returns Parsed.
  EXPECT_EQ(msgkit::ParseArgumentsIntoMessage(int32_t(argv.size()), argv.data(), args), 0);
  msgkit::ParseRavozoSettings(args, &out.settings);
  out.lines = capture.lines;
  return out;
}

// The captured lines come without their newline.
bool Logged(const Parsed& parsed, const char* text) {
  // The text may be quoted with its trailing newline, just as the daemon logs it; one newline is
  // cut off to match the captured form.
  std::string wanted(text);
  // back() on an empty string is undefined, hence the test for empty first.
  if (!wanted.empty() && wanted.back() == '\n') wanted.pop_back();
  for (const std::string& line : parsed.lines) {
    // A substring is enough, so a row can name just a stable fragment such as "LZRW compression".
    if (line.find(wanted) != std::string::npos) return true;
  }
  return false;
}

TEST(RavozoMainTest, WithoutOptionsEverySettingIsItsDefault) {
  const Parsed parsed = ParseWords({});
  const RavozoSettings& s = parsed.settings;
  EXPECT_STREQ(s.linkHost.Cstr(), "127.0.0.1");
  EXPECT_EQ(s.linkPort, 2980);
  EXPECT_EQ(s.mixerPort, 14001);
  EXPECT_EQ(s.cueDaemonPort, 14002);
  EXPECT_EQ(s.consoleUDPPort, 12304);
  EXPECT_EQ(s.oscPort, 14005);
  EXPECT_EQ(s.inputDropFraction, 0.0f);
  EXPECT_EQ(s.outputDropFraction, 0.0f);
  // -1 means that no virtual module instance was chosen; FakeModulesNeedsTkd expects the same
  // value when the option is refused.
  EXPECT_EQ(s.virtualModuleInstance, -1);
  EXPECT_FALSE(s.catchSignals);
  EXPECT_EQ(s.options, kDefaultOptions);
  EXPECT_EQ(s.sharedMemoryKey.Length(), 0u);
  // A silent default run is what lets OptionWordsChangeTheirBitsAndAnnounceIt compare exact line
  // counts.
  EXPECT_TRUE(parsed.lines.empty());
}

// The port is judged after it is cut to 16 bits: 131072 is 2 * 65536, so its low bits are 0 and
// 2980 stays, although the number itself is not zero. A rejected port does not reject the host
// beside it.
TEST(RavozoMainTest, HostOptionTakesAPortOnlyWhenItsLowSixteenBitsAreSet) {
  struct Row {
    const char* name;
    const char* option;
    const char* host;
    uint16_t port;
  };
  const Row rows[] = {
      {"HostAlone", "host=10.0.0.5", "10.0.0.5", 2980},
      {"HostAndPort", "host=10.0.0.5:3080", "10.0.0.5", 3080},
      {"PortZero", "host=10.0.0.5:0", "10.0.0.5", 2980},
      {"PortAMultipleOf65536", "host=10.0.0.5:131072", "10.0.0.5", 2980},
      {"PortNotANumber", "host=10.0.0.5:frame", "10.0.0.5", 2980},
      {"EmptyHostKeepsTheDefault", "host=", "127.0.0.1", 2980},
      {"HostName", "host=framehost:3001", "framehost", 3001},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Parsed parsed = ParseWords({row.option});
    EXPECT_STREQ(parsed.settings.linkHost.Cstr(), row.host);
    EXPECT_EQ(parsed.settings.linkPort, row.port);
  }
}

TEST(RavozoMainTest, PortOptionsKeepTheDefaultForZeroLowBits) {
  struct Row {
    const char* name;
    std::vector<std::string> words;
    uint16_t mixer, cued, udp, osc;
  };
  // Worked values: 65536 has low bits 0 and keeps the default, while 65537 is 65536 + 1 and yields
  // port 1. Text without a number and an empty value count as zero. Options a row leaves out must
  // show their defaults, so a value landing in the wrong field fails too.
  const Row rows[] = {
      {"AllFourSet", {"port=14101", "cuedport=14102", "udpport=12404", "oscport=14105"}, 14101, 14102, 12404, 14105},
      {"Zero", {"port=0", "cuedport=0", "udpport=0", "oscport=0"}, 14001, 14002, 12304, 14005},
      {"Exactly65536", {"port=65536", "oscport=65536"}, 14001, 14002, 12304, 14005},
      {"Above65536WrapsToItsLowBits", {"port=65537"}, 1, 14002, 12304, 14005},
      {"NotANumber", {"port=mixer", "udpport="}, 14001, 14002, 12304, 14005},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RavozoSettings s = ParseWords(row.words).settings;
    EXPECT_EQ(s.mixerPort, row.mixer);
    EXPECT_EQ(s.cueDaemonPort, row.cued);
    EXPECT_EQ(s.consoleUDPPort, row.udp);
    EXPECT_EQ(s.oscPort, row.osc);
  }
}

TEST(RavozoMainTest, DropPercentagesBecomeFractionsClampedToZeroAndOne) {
  struct Row {
    const char* name;
    const char* value;
    float fraction;
  };
  // The value is divided by 100 and then limited: 12.5 gives 0.125, and 150 gives 1.5, which
  // becomes 1. NaN needs its own row because it fails every ordered comparison, so a clamp written
  // without regard to it could let it through; it has to end as 0.
  const Row rows[] = {
      {"Above100", "150", 1.0f},   {"Negative", "-5", 0.0f},   {"Fractional", "12.5", 0.125f},
      {"Exactly100", "100", 1.0f}, {"NotANumber", "lots", 0.0f}, {"NaN", "nan", 0.0f},
      {"Infinite", "inf", 1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both options get the same text, so each row checks the input and the output direction at
    // once.
    const RavozoSettings s =
        ParseWords({std::string("udpinputdrop=") + row.value, std::string("udpoutputdrop=") + row.value}).settings;
    EXPECT_FLOAT_EQ(s.inputDropFraction, row.fraction);
    EXPECT_FLOAT_EQ(s.outputDropFraction, row.fraction);
  }
}

TEST(RavozoMainTest, OptionWordsChangeTheirBitsAndAnnounceIt) {
  struct Row {
    const char* name;
    std::vector<std::string> words;
    // The whole word is compared, so a row also fails when its option disturbs a bit that belongs
    // to another.
    uint32_t options;
    std::vector<const char*> logged;
    std::vector<const char*> notLogged;
  };
  // In BatchSendWinsOverCompression only 0x02 is cleared: 0xFFFFFEC7 becomes 0xFFFFFEC5, and the
  // compression bit 0x04 stays set even though disablecompression was given. Its message must be
  // absent as well.
  const Row rows[] = {
      {"Tkd", {"tkd"}, kDefaultOptions | 0x08, {"ravozo will be handling Tactora traffic directly.\n"}, {}},
      {"Reducer", {"reducer"}, kDefaultOptions | 0x20, {"Enabling reducer gateway.\n"}, {}},
      {"DisableAutoConfig", {"disableautoconfig"}, kDefaultOptions & ~0x01u,
       {"Automatic sending of config is disabled.\n"}, {}},
      {"DisableOSC", {"disableosc"}, kDefaultOptions & ~0x40u, {"OSC server ports are disabled.\n"}, {}},
      {"DisableCompression", {"disablecompression"}, kDefaultOptions & ~0x04u,
       {"LZRW compression of config batch sysexes disabled.\n"}, {}},
      {"BatchSendWinsOverCompression", {"disablebatchsend", "disablecompression"}, kDefaultOptions & ~0x02u,
       {"Batch sending of config is disabled.\n"}, {"LZRW compression"}},
      {"FakeMeters", {"fakemeters"}, kDefaultOptions | 0x10, {"Artificial meter traffic enabled.\n"}, {}},
      {"NoUDPBroadcast", {"noudpbroadcast"}, kDefaultOptions & ~0x80u,
       {"Disabling reception of broadcast UDP metering.\n"}, {}},
      {"InlineScripts", {"inlinescripts"}, kDefaultOptions | 0x100, {"Inline script text"}, {}},
      {"CatchSignalsLeavesTheWord", {"catchsignals"}, kDefaultOptions,
       {"Controlled shutdowns (via Control-C) enabled.\n"}, {}},
      {"UnknownWordsChangeNothing", {"frobnicate", "osc"}, kDefaultOptions, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Parsed parsed = ParseWords(row.words);
    EXPECT_EQ(parsed.settings.options, row.options);
    for (const char* line : row.logged) EXPECT_TRUE(Logged(parsed, line)) << line;
    for (const char* line : row.notLogged) EXPECT_FALSE(Logged(parsed, line)) << line;
    // The count catches announcements that no row lists, and makes the unknown words prove that
    // they log nothing.
    EXPECT_EQ(parsed.lines.size(), row.logged.size());
  }
  // catchSignals is a separate flag outside the option bits, so the table above cannot see it
  // change.
  EXPECT_TRUE(ParseWords({"catchsignals"}).settings.catchSignals);
}

TEST(RavozoMainTest, FakeModulesNeedsTkd) {
  const Parsed without = ParseWords({"fakemodules=2"});
  // Without tkd the number is dropped, not kept for later: the instance stays at -1 and no option
  // bit moves.
  EXPECT_EQ(without.settings.virtualModuleInstance, -1);
  EXPECT_EQ(without.settings.options, kDefaultOptions);
  EXPECT_TRUE(Logged(without, "Can't enable fakemodules -- tkd isn't enabled!\n"));

  const Parsed with = ParseWords({"tkd", "fakemodules=2"});
  EXPECT_EQ(with.settings.virtualModuleInstance, 2);
  EXPECT_TRUE(Logged(with, "ravozo will use software-only virtual Tactora modules (instance 2) instead of actual "
                           "Tactora hardware.\n"));

  // A negative instance is taken but names no modules: nothing announced.
  const Parsed negative = ParseWords({"tkd", "fakemodules=-3"});
  EXPECT_EQ(negative.settings.virtualModuleInstance, -3);
  EXPECT_FALSE(Logged(negative, "software-only"));
}

TEST(RavozoMainTest, SharedMemoryKeyIsTaken) {
  EXPECT_STREQ(ParseWords({"shmem=Simframe-3"}).settings.sharedMemoryKey.Cstr(), "Simframe-3");
}

// The mixer port's admission: the instance's table when there is one, else the process's rule.
TEST(RavozoMainTest, ClientFactoryAdmitsByTheInstanceTable) {
  constexpr uint32_t kListed = 0x0A000007;    // 10.0.0.7
  constexpr uint32_t kUnlisted = 0x0A000008;  // 10.0.0.8
  constexpr uint32_t kLoopback = 0x7F000001;
  const zebcpxd_test::ScopedInstanceKey key("Rm");

  // Both factories are built before any table exists. The checks after the table is written
  // therefore show that it is looked up at each call, not remembered from construction.
  const msgkit::RavozoClientSessionFactory keyless(msgkit::String(), 1);
  const msgkit::RavozoClientSessionFactory keyed(key.Key(), 1);
  // No table yet: loopback only, with or without a key (never "everyone").
  EXPECT_TRUE(keyless.IsClientAllowed(kLoopback));
  EXPECT_FALSE(keyless.IsClientAllowed(kUnlisted));
  EXPECT_TRUE(keyed.IsClientAllowed(kLoopback));
  EXPECT_FALSE(keyed.IsClientAllowed(kUnlisted));

  // ASSERT, because without the table the expectations below would be testing the loopback rule
  // again.
  ASSERT_TRUE(zebcpxd_test::WriteWords(key.Area("_allowedips"), 4, 0, {kListed}));
  EXPECT_TRUE(keyed.IsClientAllowed(kListed));
  EXPECT_FALSE(keyed.IsClientAllowed(kUnlisted));
  EXPECT_FALSE(keyed.IsClientAllowed(kLoopback));  // the table lists no loopback entry
  EXPECT_FALSE(keyless.IsClientAllowed(kListed));  // no key: the table is not consulted
}

// "public" opens the mixer port to every peer while the instance has no allowed-client
// table; a table still decides, and an unreadable peer address is still refused.
TEST(RavozoMainTest, PublicOptionAdmitsEveryPeerOnlyWhileThereIsNoTable) {
  constexpr uint32_t kListed = 0x0A000007;  // 10.0.0.7
  constexpr uint32_t kRemote = 0x0A000005;  // 10.0.0.5
  constexpr uint32_t kLoopback = 0x7F000001;
  const struct {
    const char* name;
    const char* option;  // null: not given
    bool table;          // a table listing 10.0.0.7 only
    uint32_t peer;
    bool admitted;
  } kRows[] = {
      {"LoopbackWithoutPublic", nullptr, false, kLoopback, true},
      {"RemoteWithoutPublic", nullptr, false, kRemote, false},
      {"RemoteWithPublic", "public", false, kRemote, true},
      {"UnknownAddressWithPublic", "public", false, 0, false},
      {"UnlistedRemoteWithPublicAndTable", "public", true, kRemote, false},
      {"ListedRemoteWithPublicAndTable", "public", true, kListed, true},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    // Made anew for each row. The rows without a table rely on there being no _allowedips area
    // under this key.
    const zebcpxd_test::ScopedInstanceKey key("Rp");
    if (row.table) {
      ASSERT_TRUE(zebcpxd_test::WriteWords(key.Area("_allowedips"), 4, 0, {kListed}));
    }
    msgkit::Message args(0);
    std::vector<const char*> argv{"/opt/sonavo/simframe", "ravozo"};
    if (row.option != nullptr) argv.push_back(row.option);
    ASSERT_EQ(msgkit::ParseArgumentsIntoMessage(int32_t(argv.size()), argv.data(), args), 0);
    // The return value tells whether the option was given. Its effect is process-wide: the factory
    // below receives only the key and a port, never the arguments.
    EXPECT_EQ(msgkit::ApplyPublicOption(args), row.option != nullptr);
    const msgkit::RavozoClientSessionFactory factory(key.Key(), 1);
    EXPECT_EQ(factory.IsClientAllowed(row.peer), row.admitted);
  }
  // Puts the process-wide rule back to loopback only; ClientFactoryAdmitsByTheInstanceTable
  // depends on that state if it runs later in the same process.
  msgkit::SetAdmitAllClientsWithoutTable(false);
}

// The server of one pass: the frame session goes onto the link, with "tkd" beside the
// console modules' UDP session; services this program does not run are only announced,
// never opened.
TEST(RavozoMainTest, ServerAddsTheFrameSessionOnTheLink) {
  struct Row {
    const char* name;
    uint32_t options;
    bool opensOSC;
    bool consoleSession;
  };
  const Row rows[] = {
      {"Defaults", kDefaultOptions, true, false},
      {"DisableOSC", kDefaultOptions & ~0x40u, false, false},
      {"Tkd", kDefaultOptions | 0x08u, true, true},
      {"TkdWithoutOSC", (kDefaultOptions | 0x08u) & ~0x40u, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int32_t link = -1;
    int32_t hub = -1;
    // A connected pair stands in for the hub connection: the server takes one end, and the test
    // keeps the other open so that the link does not look lost.
    ASSERT_EQ(msgkit::CreateConnectedSocketPair(&link, &hub), 0);
    RavozoSettings settings;
    settings.options = row.options;
    settings.oscPort = frame_link_test::ServerPort();  // never the shared default
    settings.consoleUDPPort = frame_link_test::ServerPort();
    // Starts before the server is constructed, so that messages from its whole set-up are caught.
    msgkit_test::LogCapture capture(msgkit::kLogInfo);
    msgkit::RavozoServer server(settings, link);
    EXPECT_EQ(server.ReadyToRun(), 0);
    EXPECT_EQ(server.GetLinkSocket(), -1);  // the frame session owns it now
    uint32_t frameSessions = 0;
    uint32_t consoleSessions = 0;
    // The table holds base-class references, so the kind of each session is found by dynamic_cast.
    msgkit::SessionTable::Iterator it = server.GetSessions();
    for (msgkit::AbstractReflectSessionRef* s = it.NextValue(); s != nullptr; s = it.NextValue()) {
      if (dynamic_cast<msgkit::SysexZeb9MixerSession*>(s->GetItem()) != nullptr) ++frameSessions;
      if (dynamic_cast<msgkit::TKUDPSession*>(s->GetItem()) != nullptr) ++consoleSessions;
    }
    EXPECT_EQ(frameSessions, 1u);
    EXPECT_EQ(consoleSessions, row.consoleSession ? 1u : 0u);
    // One frame session plus the optional ones: Defaults gives 1 + 1 + 0 = 2, Tkd gives 3, and
    // DisableOSC gives 1. OSC over TCP does not count here, because it is registered as a factory
    // and not as a session. The total also exposes any session of an unexpected type.
    EXPECT_EQ(server.GetNumSessions(), 1u + (row.opensOSC ? 1u : 0u) + (row.consoleSession ? 1u : 0u));
    uint32_t oscSessions = 0;
    // The first loop ran the iterator to its end, so a second pass needs a new one.
    it = server.GetSessions();
    for (msgkit::AbstractReflectSessionRef* s = it.NextValue(); s != nullptr; s = it.NextValue()) {
      if (dynamic_cast<msgkit::OSCUDPSession*>(s->GetItem()) != nullptr) ++oscSessions;
    }
    EXPECT_EQ(oscSessions, row.opensOSC ? 1u : 0u);
    uint32_t oscFactories = 0;
    msgkit::FactoryTable::Iterator factories = server.GetFactories();
    for (auto* f = factories.NextValue(); f != nullptr; f = factories.NextValue()) {
      if (dynamic_cast<msgkit::OSCTCPSessionFactory*>(f->GetItem()) != nullptr) ++oscFactories;
    }
    EXPECT_EQ(oscFactories, row.opensOSC ? 1u : 0u);
    // Only a wrapper for Logged(); its settings are not used.
    Parsed logged;
    logged.lines = capture.lines;
    // The counts show what was opened; these lines show that no set-up step reported a failure on
    // the way.
    EXPECT_FALSE(Logged(logged, "Couldn't set up OSC"));
    EXPECT_FALSE(Logged(logged, "Console modules aren't handled"));
    EXPECT_FALSE(Logged(logged, "Couldn't set up UDP session!"));
    server.Cleanup();
    // Only the hub end is closed here. The link end passed to the frame session, and closing it
    // again could hit a descriptor number that has since been reused.
    msgkit::CloseSocketDescriptor(hub);
  }
}

TEST(RavozoMainTest, ServerWithoutALinkSocketRunsWithoutAFrameSession) {
  msgkit_test::LogCapture capture(msgkit::kLogCritical);
  msgkit::RavozoServer server(RavozoSettings(), -1);
  // A missing link is not a start-up failure: ReadyToRun() still reports success and the problem
  // appears only in the log.
  EXPECT_EQ(server.ReadyToRun(), 0);
  // Zero covers more than the frame session: no OSC or console session may be opened in this case
  // either.
  EXPECT_EQ(server.GetNumSessions(), 0u);
  Parsed logged;
  logged.lines = capture.lines;
  EXPECT_TRUE(Logged(logged, "No zebtcpcomd socket!\n"));
  server.Cleanup();
}

}  // namespace
