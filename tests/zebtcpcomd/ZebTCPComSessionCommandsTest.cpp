// ZebTCPComSessionCommandsTest.cpp — link commands and time code as the hub's clients and upstream see them.
#include "zebtcpcomd/ZebTCPComSession.h"

#include "HubSessionFixture.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "support/LogCapture.h"
#include "zebcpxd/ZebcpxdTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <string>

namespace hub_test {
namespace {

using msgkit::GetZebTCPComSettings;
using msgkit::SysexLinkItem;

constexpr uint8_t kOwnDevice = 0x38;  // 56
const Bytes kReset = {0x1F, 0x7E, 0x30, 0x3F, 0x0D};

Bytes Command(uint8_t command, Bytes args = {}, uint8_t device = 0x3F) {
  Bytes p(5 + args.size());
  p[0] = 0x1F;
  p[1] = 0x7E;
  p[2] = 0x30;
  p[3] = device;
  p[4] = command;
  std::copy(args.begin(), args.end(), p.begin() + 5);
  return p;
}

bool Logged(const msgkit_test::LogCapture& log, const std::string& line) {
  return std::find(log.lines.begin(), log.lines.end(), line) != log.lines.end();
}

// An upstream, an All-Hearing listener and a Deaf client that sends the commands.
class LinkCommandTest : public HubSessionTest {
 protected:
  void SetUp() override {
    HubSessionTest::SetUp();
    upstreamSession = AddUpstream(upstream);
    AddClient(listener, msgkit::kClientTypeAllHearing);
    commanderSession = AddClient(commander);
    DrainAll();
  }
  void DrainAll() {
    (void)upstream.Drain();
    (void)listener.Drain();
    (void)commander.Drain();
  }
  // Hands `upstreamSession` one gateway item at the given clock reading.
  void FeedUpstream(uint32_t what, const Bytes& data, uint64_t nowMicros) {
    SysexLinkItem item(data.empty() ? 2 : 1, what, data.empty() ? nullptr : data.data(), uint32_t(data.size()),
                       nullptr);
    upstreamSession->HandleLinkItem(item, nowMicros);
    Pump();
  }
  void QuarterFrames(const Bytes& pieces, uint64_t nowMicros, uint64_t stepMicros = 1000) {
    for (uint8_t q : pieces) {
      FeedUpstream(msgkit::kLinkItemQuarterFrame + q, {}, nowMicros);
      nowMicros += stepMicros;
    }
  }
  std::vector<Bytes> TimeCodes() {
    std::vector<Bytes> found;
    for (const Bytes& frame : listener.Drain()) {
      if (frame.size() >= 5 && frame[2] == 0x31 && frame[4] == 0x0B) found.push_back(frame);
    }
    return found;
  }

  Peer upstream;
  Peer listener;
  Peer commander;
  ZebTCPComSessionRef upstreamSession;
  ZebTCPComSessionRef commanderSession;
};

// Quarter frames of 01:02:03:04 at 30 fps (rate code 3): pieces 0..7 in order.
const Bytes kQuarterFrames = {0xF1, 0x04, 0xF1, 0x10, 0xF1, 0x23, 0xF1, 0x30,
                              0xF1, 0x42, 0xF1, 0x50, 0xF1, 0x61, 0xF1, 0x76};

TEST_F(LinkCommandTest, QuarterFramesFromTheFrameBecomeDSPTimeCode) {
  struct RateCase {
    const char* name;
    uint8_t preference;
    uint8_t dropMode;
    uint8_t rateState;
  };
  const RateCase cases[] = {
      {"DefaultIs30NonDrop", 0, 0, 0},
      {"Prefer2997", 1, 0, 1},
      {"ForceDropFrame", 0, 1, 2},
      {"Prefer2997AndForceDrop", 1, 1, 3},
  };
  for (const RateCase& row : cases) {
    SCOPED_TRACE(row.name);
    GetZebTCPComSettings().timeCodeRatePreference = row.preference;
    GetZebTCPComSettings().timeCodeDropMode = row.dropMode;
    upstream.SendRaw(kQuarterFrames);
    Pump();
    const std::vector<Bytes> codes = TimeCodes();
    ASSERT_EQ(codes.size(), 1u);
    const Bytes& p = codes[0];
    ASSERT_EQ(p.size(), 18u) << Hex(p);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 10), (Bytes{0x1F, 0x7E, 0x31, 0x3F, 0x0B, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(p.begin() + 10, p.begin() + 16), (Bytes{row.rateState, 0x01, 0x02, 0x03, 0x04, 0x00}));
    EXPECT_TRUE(upstream.Drain().empty());
  }
}

TEST_F(LinkCommandTest, OnlyAnUnbrokenForwardQuarterFrameRunCompletes) {
  struct RunCase {
    const char* name;
    Bytes firstPieces;
    uint64_t gapMicros;
    Bytes laterPieces;
    size_t codes;
  };
  const RunCase cases[] = {
      {"GapOfOneAndAHalfSecondsRestartsAtPieceZero", {0x04, 0x10, 0x23, 0x30}, 1'500'000, {0x42, 0x50, 0x61, 0x76}, 0},
      {"ShortPauseKeepsTheRun", {0x04, 0x10, 0x23, 0x30}, 900'000, {0x42, 0x50, 0x61, 0x76}, 1},
      {"PieceOutOfOrderDiscardsTheRun", {0x04, 0x10, 0x23, 0x42}, 1000, {0x50, 0x61, 0x76}, 0},
      {"RepeatedPieceZeroDiscardsTheRun", {0x04, 0x04, 0x10, 0x23, 0x30}, 1000, {0x42, 0x50, 0x61, 0x76}, 0},
      {"RunAfterAGapStartsFresh", {0x04, 0x10}, 2'000'000, {0x04, 0x10, 0x23, 0x30, 0x42, 0x50, 0x61, 0x76}, 1},
  };
  uint64_t now = 100'000'000;
  for (const RunCase& row : cases) {
    SCOPED_TRACE(row.name);
    QuarterFrames(row.firstPieces, now);
    now += row.firstPieces.size() * 1000 + row.gapMicros;
    QuarterFrames(row.laterPieces, now);
    now += 10'000'000;
    EXPECT_EQ(TimeCodes().size(), row.codes);
  }
}

TEST_F(LinkCommandTest, ContinuityAndDirectionCompareWithTheLastTimeCode) {
  struct StepCase {
    const char* name;
    Bytes first;
    Bytes second;
    uint64_t gapMicros;
    uint8_t continuous;
    uint8_t forward;
  };
  // hr byte 0x61: rate code 3, hour 1.
  const StepCase cases[] = {
      {"ThirtyFramesOnWithinASecond", {0x61, 0, 0, 0}, {0x61, 0, 1, 0}, 500'000, 1, 1},
      {"SixtyOneFramesOn", {0x61, 0, 0, 0}, {0x61, 0, 2, 1}, 500'000, 0, 1},
      {"SameTimeCodeTwice", {0x61, 0, 0, 0}, {0x61, 0, 0, 0}, 500'000, 0, 0},
      {"ThirtyFramesOnAfterTwoAndAHalfSeconds", {0x61, 0, 0, 0}, {0x61, 0, 1, 0}, 2'500'000, 0, 1},
      {"TenFramesBack", {0x61, 0, 1, 0}, {0x61, 0, 0, 20}, 500'000, 1, 0},
  };
  uint64_t now = 500'000'000;
  for (const StepCase& row : cases) {
    SCOPED_TRACE(row.name);
    FeedUpstream(msgkit::kLinkItemTimeCode, row.first, now);
    FeedUpstream(msgkit::kLinkItemTimeCode, row.second, now + row.gapMicros);
    now += 60'000'000;
    const std::vector<Bytes> codes = TimeCodes();
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[1][16], row.continuous);
    EXPECT_EQ(codes[1][17], row.forward);
    EXPECT_EQ(Bytes(codes[1].begin() + 11, codes[1].begin() + 15),
              (Bytes{uint8_t(row.second[0] & 0x1F), row.second[1], row.second[2], row.second[3]}));
  }
}

TEST_F(LinkCommandTest, FullFrameOverTheWireAndTimeCodeFromClientsIsNotConverted) {
  const Bytes fullFrame = {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7};  // rate code 1: 25 fps
  commander.SendRaw(fullFrame);
  commander.SendRaw(kQuarterFrames);
  Pump();
  EXPECT_TRUE(listener.Drain().empty());
  EXPECT_TRUE(upstream.Drain().empty());
  upstream.SendRaw(fullFrame);
  Pump();
  const std::vector<Bytes> codes = TimeCodes();
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(Bytes(codes[0].begin() + 10, codes[0].begin() + 15), (Bytes{5, 0x01, 0x02, 0x03, 0x04}));
}

TEST_F(LinkCommandTest, VersionCheckWarnsOnlyOnAMismatch) {
  struct VersionCase {
    const char* name;
    Bytes payload;
    const char* warning;  // null: nothing logged
  };
  const VersionCase cases[] = {
      {"SameVersion", {0x1F, 0x7E, 0x30, 0x38, 0x13, 0x05, 0x01, 0x06, 0x04, 0x00}, nullptr},
      {"OlderFrame", {0x1F, 0x7E, 0x30, 0x38, 0x13, 0x05, 0x00, 0x05, 0x04, 0x00},
       "Zeb-CPX firmware version mismatch detected:  zarudoduvo has v4.6.1, but Frame #6 has v4.5.0"},
      {"UnspecifiedVersion", {0x1F, 0x7E, 0x30, 0x3F, 0x13, 0x38, 0x00, 0x00, 0x00, 0x00},
       "Zeb-CPX firmware version mismatch detected:  zarudoduvo has v4.6.1, but zarudoduvo has (Unspecified)"},
      {"TooShortIsIgnored", {0x1F, 0x7E, 0x30, 0x38, 0x13, 0x05, 0x00, 0x05, 0x04}, nullptr},
  };
  for (const VersionCase& row : cases) {
    SCOPED_TRACE(row.name);
    msgkit_test::LogCapture log(msgkit::kLogWarning);
    commander.Send(row.payload);
    Pump();
    if (row.warning == nullptr) {
      EXPECT_TRUE(log.lines.empty());
    } else {
      EXPECT_EQ(log.lines, std::vector<std::string>{row.warning});
    }
  }
}

TEST_F(LinkCommandTest, DaemonRegistrationMakesTheHubMasterAndResetsOnce) {
  Peer gui, deaf, cued, secondCued;
  AddClient(gui, 1);
  AddClient(deaf);
  DrainAll();
  AddClient(cued, 8);
  EXPECT_TRUE(GetZebTCPComSettings().masterMode);
  const std::vector<Bytes> toUpstream = upstream.Drain();
  EXPECT_EQ(std::count(toUpstream.begin(), toUpstream.end(), kReset), 1);
  EXPECT_EQ(gui.Drain(), std::vector<Bytes>{kReset});
  EXPECT_EQ(listener.Drain(), std::vector<Bytes>{kReset});
  EXPECT_TRUE(deaf.Drain().empty()) << "untyped clients are not reset";
  EXPECT_TRUE(cued.Drain().empty()) << "the registering client is not reset";

  AddClient(secondCued, 8);
  const std::vector<Bytes> later = upstream.Drain();
  EXPECT_EQ(std::count(later.begin(), later.end(), kReset), 0) << "already master: no second reset";
  EXPECT_TRUE(gui.Drain().empty());
}

TEST_F(LinkCommandTest, ResetCommandsStopMasterModeAndResetTypedSessions) {
  struct ResetCase {
    const char* name;
    uint8_t command;
    int launches;
  };
  const ResetCase cases[] = {{"Reset", 13, 0}, {"ResetAndRelaunch", 14, 1}};
  for (const ResetCase& row : cases) {
    SCOPED_TRACE(row.name);
    GetZebTCPComSettings().masterMode = true;
    server_.launchRequests = 0;
    commander.Send(Command(row.command));
    Pump();
    EXPECT_FALSE(GetZebTCPComSettings().masterMode);
    EXPECT_EQ(upstream.Drain(), std::vector<Bytes>{kReset});
    EXPECT_EQ(listener.Drain(), std::vector<Bytes>{kReset});
    EXPECT_TRUE(commander.Drain().empty());
    EXPECT_EQ(server_.launchRequests, row.launches);
  }
}

TEST_F(LinkCommandTest, LinkTypeIsAnsweredToTheSenderOnly) {
  for (uint8_t linkType : {uint8_t(0), uint8_t(1), uint8_t(3)}) {
    SCOPED_TRACE(int(linkType));
    GetZebTCPComSettings().linkType = linkType;
    commander.Send(Command(12));
    Pump();
    EXPECT_EQ(commander.Drain(), (std::vector<Bytes>{{0x1F, 0x7E, 0x30, 0x3E, 0x00, 0x00, linkType}}));
    EXPECT_TRUE(upstream.Drain().empty());
    EXPECT_TRUE(listener.Drain().empty());
  }
}

TEST_F(LinkCommandTest, CommandsForOthersOrTooShortAreIgnoredAndNeverPassedOn) {
  struct IgnoredCase {
    const char* name;
    Bytes payload;
  };
  const IgnoredCase cases[] = {
      {"OtherDevice", Command(12, {}, 0x05)},
      {"OtherDeviceWithHighBits", Command(12, {}, 0x45)},
      {"SetTypeTooShort", Command(0, {0x01})},
      {"LNetDataTooShort", Command(3, {0x01, 0x00})},
      {"TimeCodeLogicTooShort", Command(16)},
      {"UnlistedCommand11", Command(11)},
      {"UnlistedCommand21", Command(21)},
  };
  for (const IgnoredCase& row : cases) {
    SCOPED_TRACE(row.name);
    commander.Send(row.payload);
    Pump();
    EXPECT_TRUE(commander.Drain().empty());
    EXPECT_TRUE(upstream.Drain().empty());
    EXPECT_TRUE(listener.Drain().empty());
    EXPECT_EQ(commanderSession->GetClientType(), msgkit::kClientTypeDeaf);
    EXPECT_EQ(GetZebTCPComSettings().timeCodeRatePreference, 0);
  }
  // The hub's own device number and the broadcast devices all reach it.
  for (uint8_t device : {kOwnDevice, uint8_t(0x3E), uint8_t(0x3F), uint8_t(0x7F)}) {
    commander.Send(Command(12, {}, device));
    Pump();
    EXPECT_EQ(commander.Drain().size(), 1u) << int(device);
  }
}

TEST_F(LinkCommandTest, CustomClientHearsItsRegisteredPrefixes) {
  Peer custom;
  AddClient(custom, msgkit::kClientTypeCustom);
  custom.Send(Command(15, {0x1F, 0x7E, 0x31}));
  Pump();
  const Bytes dspReply = {0x1F, 0x7E, 0x31, 0x3E, 0x38, 0x14};
  const Bytes systemReply = {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21};
  upstream.Send(dspReply);
  upstream.Send(systemReply);
  Pump();
  EXPECT_EQ(custom.Drain(), std::vector<Bytes>{dspReply});

  custom.Send(Command(15, {0x1F, 0x7E, 0x31, 0x05, 0x07}));
  Pump();
  const Bytes longer = {0x1F, 0x7E, 0x31, 0x05, 0x09};
  const Bytes sibling = {0x1F, 0x7E, 0x31, 0x06};
  upstream.Send(longer);
  upstream.Send(sibling);
  Pump();
  EXPECT_EQ(custom.Drain(), std::vector<Bytes>{sibling})
      << "the walk stops at the node for 05, which has a child but no end marker";

  commander.Send(sibling);  // tag 2: a Custom client hears only its incoming tag
  Pump();
  EXPECT_TRUE(custom.Drain().empty());
}

TEST_F(LinkCommandTest, EmptyCustomPrefixHearsEverythingOfItsTag) {
  Peer custom;
  AddClient(custom, msgkit::kClientTypeCustom);
  custom.Send(Command(15));
  Pump();
  const Bytes reply = {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21};
  upstream.Send(reply);
  Pump();
  EXPECT_EQ(custom.Drain(), std::vector<Bytes>{reply});
}

// Each client's cap alone lets many clients together hold any amount: the hub also caps
// the nodes of all clients, refuses (and logs) a prefix past it, and takes nodes back
// when a client leaves.
TEST_F(LinkCommandTest, CustomPrefixesOfAllClientsShareOneCap) {
  GetZebTCPComSettings().maxCustomPrefixNodes = 10;
  Peer first;
  Peer second;
  AddClient(first, msgkit::kClientTypeCustom);
  AddClient(second, msgkit::kClientTypeCustom);
  const Bytes eightBytes = {0x1F, 0x7E, 0x31, 0x3E, 0x38, 0x14, 0x01, 0x02};
  const Bytes fiveBytes = {0x1F, 0x7E, 0x00, 0x3E, 0x38};
  first.Send(Command(15, eightBytes));
  Pump();
  EXPECT_EQ(msgkit::GetCustomPrefixNodeBudget().usedNodes, 8u);

  msgkit_test::LogCapture log(msgkit::kLogError);
  second.Send(Command(15, fiveBytes));  // 8 + 5 nodes: past the cap of 10
  Pump();
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].rfind("Custom sysex prefixes of all clients exceed 10 nodes; prefix refused", 0), 0u);
  EXPECT_EQ(msgkit::GetCustomPrefixNodeBudget().usedNodes, 8u) << "a refused prefix keeps no node";
  const Bytes systemReply = {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21};
  upstream.Send(systemReply);
  Pump();
  EXPECT_TRUE(second.Drain().empty());

  // Leaving needs the real loop: the server removes closed sessions.
  (void)upstream.Drain();
  StartLoop();
  first.Close();
  EXPECT_FALSE(upstream.WaitFor({0x1F, 0x7E, 0x30, 0x3F, 0x00}).empty()) << "the chord is re-sent once it left";
  const Bytes echo = Command(9, {0x01});
  second.Send(Command(15, fiveBytes));
  second.Send(echo);  // answered only after the registration before it was handled
  EXPECT_EQ(second.WaitFor(echo), echo);
  upstream.Send(systemReply);
  EXPECT_EQ(second.WaitFor(systemReply), systemReply);
  StopLoop();
}

TEST_F(LinkCommandTest, EmbeddedSysexIsHandledAsIfSentByTheClient) {
  Peer simulator;
  AddClient(simulator, msgkit::kClientTypeZarudoduvo, 56);
  DrainAll();
  const Bytes dsp = {0x1F, 0x7E, 0x31, 0x38, 0x11, 0x00};
  commander.Send(Concat({Command(6), dsp}));
  Pump();
  EXPECT_EQ(upstream.Drain(), std::vector<Bytes>{dsp});
  EXPECT_TRUE(simulator.Drain().empty()) << "the simulator does not hear re-injected sysex";
  commander.Send(dsp);
  Pump();
  EXPECT_EQ(simulator.Drain(), std::vector<Bytes>{dsp});

  GetZebTCPComSettings().linkType = 3;
  commander.Send(Concat({Command(7), Command(12)}));
  Pump();
  EXPECT_EQ(commander.Drain(), (std::vector<Bytes>{{0x1F, 0x7E, 0x30, 0x3E, 0x00, 0x00, 0x03}}));
}

TEST_F(LinkCommandTest, DeeplyNestedEmbeddedSysexIsRefused) {
  Bytes nested = Command(12);
  for (int level = 0; level < 100; ++level) nested = Concat({Command(6), nested});
  msgkit_test::LogCapture log(msgkit::kLogError);
  commander.Send(nested);
  Pump();
  EXPECT_TRUE(commander.Drain().empty());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("nested deeper than 64 levels"), std::string::npos);
  EXPECT_EQ(commanderSession->GetInjectDepth(), 0);
}

TEST_F(LinkCommandTest, EchoReturnsTheSysexUnchanged) {
  const Bytes echo = Command(9, {0x01, 0x02, 0x03});
  commander.Send(echo);
  Pump();
  EXPECT_EQ(commander.Drain(), std::vector<Bytes>{echo});
  EXPECT_EQ(commander.BadChecksums(), 0);
}

TEST_F(LinkCommandTest, TimeCodeLogicSetsTheDaemonWideSettings) {
  struct LogicCase {
    Bytes args;
    uint8_t rate;
    uint8_t drop;
    const char* line;
  };
  const LogicCase cases[] = {
      {{0x01}, 1, 0, "Time Code Logic set to Rate=(29.97fps preferred) DropFrame=(Detect from Stream)."},
      {{0x02, 0x01}, 2, 1, "Time Code Logic set to Rate=(30fps preferred) DropFrame=(Force Drop Frame)."},
      {{0x00, 0x02}, 0, 2, "Time Code Logic set to Rate=(Best Guess) DropFrame=(Force Non-Drop)."},
      {{0x09, 0x07}, 9, 7, "Time Code Logic set to Rate=(Unknown) DropFrame=(Unknown)."},
  };
  for (const LogicCase& row : cases) {
    SCOPED_TRACE(row.line);
    msgkit_test::LogCapture log(msgkit::kLogInfo);
    commander.Send(Command(16, row.args));
    Pump();
    EXPECT_EQ(GetZebTCPComSettings().timeCodeRatePreference, row.rate);
    EXPECT_EQ(GetZebTCPComSettings().timeCodeDropMode, row.drop);
    EXPECT_TRUE(Logged(log, row.line));
  }
}

TEST_F(LinkCommandTest, IdentityAndDSPPassThrough) {
  msgkit_test::LogCapture log(msgkit::kLogInfo);
  commander.Send(Command(10));
  Pump();
  EXPECT_TRUE(upstream.Drain().empty());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].rfind("Server is Simframe v4.6.1 ", 0), 0u) << log.lines[0];

  GetZebTCPComSettings().linkType = msgkit::kLinkTypeTCP;  // the frame answers for itself
  commander.Send(Command(10));
  commander.Send(Command(17, {0x05}));
  Pump();
  EXPECT_EQ(upstream.Drain(), (std::vector<Bytes>{Command(10), Command(17, {0x05})}));
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(LinkCommandTest, UnknownRoutingWordIsLogged) {
  msgkit_test::LogCapture log(msgkit::kLogError);
  const Bytes data = {0x1F, 0x7E, 0x31};
  SysexLinkItem item(0, 7, data.data(), uint32_t(data.size()), nullptr);
  commanderSession->HandleLinkItem(item, 1000);
  EXPECT_EQ(log.lines, std::vector<std::string>{"ZebTCPComSession: Unknown message type 7!"});
}

TEST(ZebTCPComSessionNamesTest, FrameNamesAndFirmwareVersions) {
  EXPECT_STREQ(ZebTCPComSession::GetFrameName(56).Cstr(), "zarudoduvo");
  EXPECT_STREQ(ZebTCPComSession::GetFrameName(0).Cstr(), "Frame #1");
  EXPECT_STREQ(ZebTCPComSession::GetFrameName(5).Cstr(), "Frame #6");
  EXPECT_STREQ(ZebTCPComSession::FormatFirmwareVersion(0x40601).Cstr(), "v4.6.1");
  EXPECT_STREQ(ZebTCPComSession::FormatFirmwareVersion(0).Cstr(), "(Unspecified)");
  EXPECT_STREQ(ZebTCPComSession::FormatFirmwareVersion(-5).Cstr(), "(Unspecified)");
  EXPECT_STREQ(ZebTCPComSession::GetClientTypeName(11), "multi");
  EXPECT_STREQ(ZebTCPComSession::GetClientTypeName(14), "<Unknown>");
}

// ---------------------------------------------------------------------------------------
// Commands that need the running loop: LNet links and the allowed-client re-check.

// A TCP socket on 127.0.0.1 (listening when asked), port read back.
int LoopbackSocket(bool listening, uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  if (listening) {
    EXPECT_EQ(listen(fd, 4), 0);
  }
  EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  *port = ntohs(address.sin_port);
  return fd;
}

// Link command 1 for 127.0.0.1:port, connection `connection`, server `serverNumber`.
Bytes OpenLNet(uint16_t port, uint8_t connection, uint8_t serverNumber) {
  Bytes args = {'1', '2', '7', '0', '0', '0', '0', '0', '0', '0', '0', '1'};
  const Bytes rest = {uint8_t(port & 0x7F), uint8_t(port >> 7 & 0x7F), uint8_t(port >> 14),
                      connection, 0x00, serverNumber, 0x00};
  args.insert(args.end(), rest.begin(), rest.end());
  return Command(1, args);
}

class LoopCommandTest : public HubSessionTest {
 protected:
  void TearDown() override {
    StopLoop();
    msgkit::SetAllowedClientTable(msgkit::AllowedClientTableRef());
    HubSessionTest::TearDown();
  }
  void RunAllowedClientRecheck(uint32_t entry, bool dropped);
};

TEST_F(LoopCommandTest, LNetLinkCarriesBytesBothWaysUntilClosed) {
  uint16_t port = 0;
  platform::UniqueDescriptor listener(LoopbackSocket(true, &port));
  Peer upstream, commander;
  AddUpstream(upstream);
  AddClient(commander);
  ThreadSafeLog log(msgkit::kLogInfo);
  StartLoop();

  commander.Send(OpenLNet(port, 5, 2));
  pollfd entry{listener.Get(), POLLIN, 0};
  ASSERT_EQ(poll(&entry, 1, int(kDeadlineMillis)), 1);
  Peer lnet;
  lnet.Adopt(accept(listener.Get(), nullptr, nullptr));
  EXPECT_TRUE(log.WaitFor("Opening LNet connection (c5:s2) to [127.0.0.1:" + std::to_string(port) + "]"));

  const Bytes toConnection = {0x1F, 0x7E, 0x40, 0x01};
  commander.Send(Concat({Command(3, {0x05, 0x00}), toConnection}));
  EXPECT_EQ(lnet.WaitFor({0x1F, 0x7E, 0x40}), toConnection);
  const Bytes toServer = {0x1F, 0x7E, 0x41, 0x02};
  commander.Send(Concat({Command(2, {0x02, 0x00}), toServer}));
  EXPECT_EQ(lnet.WaitFor({0x1F, 0x7E, 0x41}), toServer);

  const Bytes fromLNet = {0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x00};
  lnet.Send(fromLNet);
  EXPECT_EQ(upstream.WaitFor({0x1F, 0x7E, 0x31}), fromLNet) << "what the LNet peer sends goes upstream";

  commander.Send(Command(5, {0x05, 0x00}));
  EXPECT_TRUE(lnet.WaitClosed());
  EXPECT_TRUE(log.Has("Closing LNet connection (c5:s2)"));
  StopLoop();
}

TEST_F(LoopCommandTest, LNetServerCommandsReachEveryConnectionOfTheServerOnce) {
  uint16_t port = 0;
  platform::UniqueDescriptor listener(LoopbackSocket(true, &port));
  Peer upstream, commander;
  AddUpstream(upstream);
  AddClient(commander);
  ThreadSafeLog log(msgkit::kLogInfo);
  StartLoop();
  Peer links[2];
  for (uint8_t i = 0; i < 2; ++i) {
    commander.Send(OpenLNet(port, uint8_t(7 + i), 3));
    pollfd entry{listener.Get(), POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, int(kDeadlineMillis)), 1);
    links[i].Adopt(accept(listener.Get(), nullptr, nullptr));
  }
  const Bytes data = {0x1F, 0x7E, 0x42, 0x03};
  commander.Send(Concat({Command(2, {0x03, 0x00}), data}));
  commander.Send(Command(12));  // answered once the command before it was handled
  EXPECT_EQ(commander.WaitFor({0x1F, 0x7E, 0x30, 0x3E}).size(), 7u);
  for (Peer& link : links) EXPECT_EQ(link.WaitFor({0x1F, 0x7E, 0x42}), data);

  commander.Send(Command(4, {0x03, 0x00}));
  for (Peer& link : links) {
    EXPECT_TRUE(link.WaitClosed());
    EXPECT_TRUE(link.Drain().empty()) << "each connection got the data once";
  }
  EXPECT_TRUE(log.Has("Closing LNet connection (c7:s3)"));
  EXPECT_TRUE(log.Has("Closing LNet connection (c8:s3)"));
  StopLoop();
}

TEST_F(LoopCommandTest, LNetOpenFailuresAreLoggedWithoutBlocking) {
  uint16_t closedPort = 0;
  { platform::UniqueDescriptor unused(LoopbackSocket(false, &closedPort)); }
  Peer upstream, commander;
  AddUpstream(upstream);
  AddClient(commander);
  ThreadSafeLog log(msgkit::kLogError);
  StartLoop();
  commander.Send(OpenLNet(closedPort, 1, 1));  // nobody listens: the connect fails later
  EXPECT_TRUE(log.WaitFor("LNet connection failed!"));
  StopLoop();
  EXPECT_EQ(log.Count("LNet connection failed!"), 1);
}

TEST_F(LoopCommandTest, LNetOpenReachesOnlyAllowedServers) {
  uint16_t port = 0;
  platform::UniqueDescriptor listener(LoopbackSocket(true, &port));
  class RefuseAll : public msgkit::AllowedClientTable {
   public:
    bool IsClientAllowed(uint32_t) const override { return false; }
  };
  msgkit::SetAllowedClientTable(msgkit::AllowedClientTableRef(msgkit::NewObject<RefuseAll>()));
  Peer upstream, commander;
  AddUpstream(upstream);
  AddClient(commander);
  ThreadSafeLog log(msgkit::kLogError);
  StartLoop();
  commander.Send(OpenLNet(port, 1, 1));
  EXPECT_TRUE(log.WaitFor("LNet connection failed!"));
  StopLoop();
  pollfd entry{listener.Get(), POLLIN, 0};
  EXPECT_EQ(poll(&entry, 1, 0), 0) << "no connection was attempted";
}

// Link command 20 with the instance's table holding only `entry`; a loopback TCP client
// must then be dropped exactly when `dropped`. One loop per server, so one run per test.
void LoopCommandTest::RunAllowedClientRecheck(uint32_t entry, bool dropped) {
  zebcpxd_test::ScopedInstanceKey key("lc");
  ASSERT_TRUE(zebcpxd_test::WriteWords(key.Area("_allowedips"), 4, 0, {entry}));
  server_.sharedMemoryName = key.Key();
  msgkit::ReflectSessionFactoryRef factory(msgkit::NewObject<ClientSessionFactory>());
  ASSERT_EQ(server_.InstallAcceptFactory(0, factory), 0);
  Peer upstream;
  ZebTCPComSessionRef upstreamSession = AddUpstream(upstream);
  Peer client;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(factory->GetPort());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);
  client.Adopt(fd);
  StartLoop();
  // The notifier's exact bytes, then a question whose answer shows the client is still there.
  client.SendRaw({0xF0, 0x1F, 0x7E, 0x30, 0x7F, 0x14, 0x20, 0xF7});
  client.Send(Command(12));
  if (dropped) {
    EXPECT_TRUE(client.WaitClosed());
  } else {
    EXPECT_EQ(client.WaitFor({0x1F, 0x7E, 0x30, 0x3E}).size(), 7u);
  }
  StopLoop();
  EXPECT_TRUE(upstreamSession->IsAttachedToServer()) << "sessions not accepted on a port are kept";
}

TEST_F(LoopCommandTest, AllowedClientRecheckDropsAClientNoLongerListed) {
  RunAllowedClientRecheck(0x0A090909, true);  // 10.9.9.9 only
}

TEST_F(LoopCommandTest, AllowedClientRecheckKeepsListedClients) {
  RunAllowedClientRecheck(0x7F000001, false);
}

}  // namespace
}  // namespace hub_test
