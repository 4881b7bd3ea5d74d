// ZebTCPComSessionTest.cpp — frame link sessions: who hears what, the type chord, pulses, UDP and failover.
#include "zebtcpcomd/ZebTCPComSession.h"

#include "HubSessionFixture.h"
#include "msgkit/dataio/RS232DataIO.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "support/LogCapture.h"
#include "zebtcpcomd/FailoverDataIO.h"
#include "zebtcpcomd/ZebTCPComIOGateway.h"
#include "zebtcpcomd/ZebTCPComServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>

#include <map>
#include <set>
#include <string>

namespace hub_test {
namespace {

using msgkit::GetZebTCPComSettings;

// The hub with one session of each kind the routing rules tell apart.
class RoutingTest : public HubSessionTest {
 protected:
  void SetUp() override {
    HubSessionTest::SetUp();
    AddUpstream(peers["upstream"]);
    AddClient(peers["sonavo"], 1);
    AddClient(peers["cued"], 8);
    AddClient(peers["ravozo"], 9);
    simulator = AddClient(peers["sim"], 13, 56);
    AddClient(peers["allhearing"], 3);
    sender = AddClient(senderPeer, 1);
    DrainAll();
  }
  void DrainAll() {
    for (auto& [name, peer] : peers) (void)peer.Drain();
    (void)senderPeer.Drain();
  }
  // Names of the peers that received exactly `payload`, each checked to get it once.
  std::set<std::string> Receivers(const Bytes& payload) {
    std::set<std::string> names;
    for (auto& [name, peer] : peers) {
      int copies = 0;
      for (const Bytes& frame : peer.Drain()) copies += frame == payload ? 1 : 0;
      EXPECT_LE(copies, 1) << name;
      if (copies > 0) names.insert(name);
    }
    return names;
  }

  std::map<std::string, Peer> peers;
  Peer senderPeer;
  ZebTCPComSessionRef simulator;
  ZebTCPComSessionRef sender;
};

Bytes Command3(uint8_t byte16) {
  Bytes p = {0x1F, 0x7E, 0x31, 0x3E, 0x38, 0x03};
  while (p.size() < 16) p.push_back(0x00);
  p.push_back(byte16);
  return p;
}

struct RouteCase {
  const char* name;
  const char* from;  // "client" (a Sonavo client), "sim" or "upstream"
  Bytes payload;
  std::set<std::string> receivers;
};

const RouteCase kRoutes[] = {
    {"StatusRequestFromClient", "client", {0x1F, 0x7E, 0x00, 0x3F, 0x21}, {"upstream", "sim"}},
    {"SimulatorReplyReachesGuiAndMixer", "sim", {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21, 0x05},
     {"sonavo", "ravozo", "allhearing"}},
    {"CueReplyFromUpstream", "upstream", {0x1F, 0x7E, 0x31, 0x3E, 0x38, 0x50},
     {"sonavo", "cued", "ravozo", "allhearing"}},
    {"GuiSkipsCommandByte20", "upstream", {0x1F, 0x7E, 0x31, 0x3E, 0x38, 0x14}, {"ravozo", "allhearing"}},
    {"GuiGetsCommand3WithByte16Clear", "upstream", Command3(0), {"sonavo", "ravozo", "allhearing"}},
    {"GuiSkipsCommand3WithByte16Set", "upstream", Command3(1), {"ravozo", "allhearing"}},
    {"SimulatorTrafficNeverGoesUpstream", "sim", {0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x00}, {"sonavo", "allhearing"}},
    {"Device59ReachesSimulatorWithoutUpstreamLink", "client", {0x1F, 0x7E, 0x31, 0x3B, 0x05, 0x00},
     {"upstream", "sim"}},
    {"FrameMarkerClassOnlyUpstream", "client", {0x1F, 0x7E, 0x7E, 0x3F, 0x01}, {"upstream"}},
    {"ForeignSysexOnlyToAllHearingOfItsTag", "upstream", {0x43, 0x10, 0x4C, 0x00}, {}},
};

TEST_F(RoutingTest, EachItemReachesExactlyTheTypesThatWantIt) {
  for (const RouteCase& row : kRoutes) {
    SCOPED_TRACE(row.name);
    const std::string from = row.from;
    Peer& source = from == "client" ? senderPeer : peers[from];
    source.Send(row.payload);
    Pump();
    EXPECT_EQ(Receivers(row.payload), row.receivers);
    DrainAll();
  }
  for (auto& [name, peer] : peers) EXPECT_EQ(peer.BadChecksums(), 0) << name;
}

TEST_F(RoutingTest, SimulatorHearsDevice59OnlyWithoutUpstreamLink) {
  const Bytes toLink = {0x1F, 0x7E, 0x31, 0x3B, 0x05, 0x00};
  GetZebTCPComSettings().linkType = msgkit::kLinkTypeTCP;
  senderPeer.Send(toLink);
  Pump();
  EXPECT_EQ(Receivers(toLink), (std::set<std::string>{"upstream"}));
}

TEST_F(RoutingTest, LogLineSysexIsHeardByUpstreamAndCuedOnly) {
  // As the server forwards its log lines: routing word 2, no sender.
  const Bytes line = {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x01, 0x03, '&', 'w', 'x'};
  msgkit::SysexLinkItem item(0, 2, line.data(), uint32_t(line.size()), nullptr);
  for (const ZebTCPComSessionRef& session : sessions_) session->MessageReceivedFromSession(*session, {}, &item);
  Pump();
  EXPECT_EQ(Receivers(line), (std::set<std::string>{"upstream", "cued"}));
}

TEST_F(RoutingTest, DeclaredTypeDecidesWhatAClientHears) {
  Peer late;
  ZebTCPComSessionRef session = AddClient(late);
  EXPECT_EQ(session->GetClientType(), msgkit::kClientTypeDeaf);
  const Bytes reply = {0x1F, 0x7E, 0x31, 0x3E, 0x38, 0x50};
  peers["upstream"].Send(reply);
  Pump();
  EXPECT_TRUE(late.Drain().empty()) << "a client hears nothing before declaring its type";

  late.Send(DeclareType(8));
  Pump();
  EXPECT_EQ(session->GetClientType(), msgkit::kClientTypeCued);
  peers["upstream"].Send(reply);
  Pump();
  EXPECT_EQ(late.Drain(), std::vector<Bytes>{reply});
}

TEST_F(RoutingTest, DSPCommandsOvertakeOtherTrafficToTheUpstream) {
  const Bytes ordinary = {0x1F, 0x7E, 0x00, 0x3F, 0x21};
  const Bytes dspCommand = {0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x00};
  // Both arrive in one read, so both are queued before anything is written.
  senderPeer.SendRaw(Concat({Frame(ordinary), Frame(dspCommand)}));
  Pump();
  EXPECT_EQ(peers["upstream"].Drain(), (std::vector<Bytes>{dspCommand, ordinary}));
}

TEST_F(RoutingTest, MultiClientHearsTheUnionOfItsChordOnce) {
  struct MultiCase {
    const char* name;
    uint8_t index1;
    uint8_t index2;
    std::vector<Bytes> heard;
    std::vector<Bytes> notHeard;
  };
  const Bytes forSonavo = {0x1F, 0x7E, 0x31, 0x3E, 0x38, 0x03};       // type 1 (and 9)
  const Bytes forStressTest = {0x1F, 0x7E, 0x31, 0x3F, 0x00, 0x37};   // type 7 (and 1)
  const Bytes forCued = {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x25};         // from a client: type 8 only
  const Bytes forRavozo = {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21};       // type 9 (and 1)
  const MultiCase cases[] = {
      // 0x01 0x02: chord 0x82, types 1 and 7.
      {"SonavoAndStressTest", 0x01, 0x02, {forSonavo, forStressTest, forRavozo}, {forCued}},
      // Types 8 and 9: chord 0x300.
      {"CuedAndRavozo", 0x06, 0x00, {forSonavo, forCued, forRavozo}, {forStressTest}},
  };
  for (const MultiCase& row : cases) {
    SCOPED_TRACE(row.name);
    Peer multi;
    AddClient(multi, msgkit::kClientTypeMulti, row.index1, row.index2);
    DrainAll();
    for (const Bytes& payload : {forSonavo, forStressTest, forRavozo}) peers["upstream"].Send(payload);
    senderPeer.Send(forCued);  // tag 2: Sonavo clients do not hear it, cued ones do
    Pump();
    std::vector<Bytes> frames = multi.Drain();
    for (const Bytes& payload : row.heard) EXPECT_EQ(std::count(frames.begin(), frames.end(), payload), 1) << Hex(payload);
    for (const Bytes& payload : row.notHeard) EXPECT_EQ(std::count(frames.begin(), frames.end(), payload), 0) << Hex(payload);
  }
}

TEST_F(RoutingTest, ClientPastItsOutputCapIsDropped) {
  Peer slow;
  ZebTCPComSessionRef session = AddClient(slow, 1);
  session->SetMaxQueuedOutputBytes(10);
  msgkit_test::LogCapture log(msgkit::kLogError);
  const Bytes reply = {0x1F, 0x7E, 0x31, 0x3E, 0x38, 0x50, 0x01, 0x02, 0x03, 0x04};  // 12 bytes framed
  peers["upstream"].Send(reply);
  Pump();
  EXPECT_TRUE(slow.Drain().empty());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("limit 10; dropping session"), std::string::npos) << log.lines[0];
  EXPECT_EQ(peers["cued"].Drain(), std::vector<Bytes>{reply}) << "other clients still hear it";
}

// The hub's own server turns the drop line into a log sysex for every session; the
// dropped one refuses it and everything after it quietly, until the server removes it.
TEST(ZebTCPComSessionLogTest, SessionDroppedForItsCapLogsOnceAndTakesNothingMore) {
  msgkit::ResetZebTCPComSettings();
  msgkit::ZebTCPComServer server(msgkit::String(""), msgkit::String("simframe"));
  Peer upstreamPeer, cuedPeer;
  ZebTCPComSessionRef upstream(
      msgkit::NewObject<ZebTCPComSession>(msgkit::kRouteTagTowardUpstream, msgkit::kRouteTagTowardClients));
  upstream->SetClientType(msgkit::kClientTypeUpstream, 0, 0);
  upstream->SetUpstream(true);
  ZebTCPComSessionRef cued(
      msgkit::NewObject<ZebTCPComSession>(msgkit::kRouteTagTowardClients, msgkit::kRouteTagTowardUpstream));
  cued->SetClientType(msgkit::kClientTypeCued, 0, 0);
  msgkit::GetZebTCPComSettings().masterMode = true;
  for (auto [session, peer] : {std::pair{upstream, &upstreamPeer}, std::pair{cued, &cuedPeer}}) {
    int fds[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peer->Adopt(fds[1]);
    ASSERT_EQ(server.AddSessionWithSocket(session, fds[0]), 0);
  }
  cued->SetMaxQueuedOutputBytes(10);
  msgkit_test::LogCapture log(msgkit::kLogError);
  // A log-line sysex for the cue daemon: 12 bytes framed, past its cap of 10.
  const Bytes line = {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x01, 0x02, 'o', 'k', 0x00};
  msgkit::SysexLinkItem item(0, 2, line.data(), uint32_t(line.size()), nullptr);
  cued->MessageReceivedFromSession(*cued, {}, &item);
  msgkit::SysexLinkItem again(0, 2, line.data(), uint32_t(line.size()), nullptr);
  cued->MessageReceivedFromSession(*cued, {}, &again);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("dropping session"), std::string::npos);
  for (int i = 0; i < 4; ++i) {
    (void)upstream->WriteToGateway(0xFFFFFFFF);
    (void)cued->WriteToGateway(0xFFFFFFFF);
  }
  bool forwarded = false;
  for (const Bytes& frame : upstreamPeer.Drain()) {
    const std::string text(frame.begin(), frame.end());
    forwarded = forwarded || text.find("&ezebtcpcomd: ") != std::string::npos;
  }
  EXPECT_TRUE(forwarded) << "the upstream still hears the error line";
  EXPECT_TRUE(cuedPeer.Drain().empty());
  server.Cleanup();
  msgkit::ResetZebTCPComSettings();
}

// ---------------------------------------------------------------------------------------
// Type chord.

class TypeChordTest : public HubSessionTest {};

TEST_F(TypeChordTest, UpstreamLearnsTheUnionOfItsClientsTypes) {
  GetZebTCPComSettings().masterMode = true;  // no reset when the cue daemon registers
  Peer upstream;
  AddUpstream(upstream);
  Peer first, second, mixer;
  AddClient(first, 8);
  EXPECT_EQ(upstream.Drain(), (std::vector<Bytes>{{0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x02, 0x00}}));
  AddClient(second, 8);
  EXPECT_EQ(upstream.Drain(), (std::vector<Bytes>{{0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x02, 0x00}}));
  AddClient(mixer, 9);
  EXPECT_EQ(upstream.Drain(), (std::vector<Bytes>{{0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x06, 0x00}}));

  // Disconnecting needs the real loop: the server removes closed sessions.
  StartLoop();
  first.Close();
  EXPECT_EQ(upstream.WaitFor({0x1F, 0x7E, 0x30, 0x3F, 0x00}), (Bytes{0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x06, 0x00}));
  second.Close();
  EXPECT_EQ(upstream.WaitFor({0x1F, 0x7E, 0x30, 0x3F, 0x00}), (Bytes{0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x04, 0x00}));
  mixer.Close();
  EXPECT_EQ(upstream.WaitFor({0x1F, 0x7E, 0x30, 0x3F, 0x00}), (Bytes{0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x00, 0x00, 0x00}))
      << "no typed client left: the hub registers as Deaf";
  StopLoop();
}

TEST_F(TypeChordTest, UpstreamIgnoresTypeDeclarationsAndCountsEarlierClients) {
  Peer cued, upstreamPeer;
  AddClient(cued, 8);
  ZebTCPComSessionRef upstream = Attach(MakeUpstream(), upstreamPeer);
  Pump();
  // The cue daemon's registration made the hub master, so the upstream is also reset.
  EXPECT_EQ(upstreamPeer.Drain(), (std::vector<Bytes>{{0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x02, 0x00},
                                                      {0x1F, 0x7E, 0x30, 0x3F, 0x0D}}))
      << "a client attached before the upstream is part of its chord";
  upstreamPeer.Send(DeclareType(1));
  Pump();
  EXPECT_EQ(upstream->GetClientType(), msgkit::kClientTypeUpstream);
  EXPECT_EQ(upstream->GetTypeChord(), 1u << 8);
}

TEST_F(TypeChordTest, MasterHubResetsTheUpstreamOnAttaching) {
  GetZebTCPComSettings().masterMode = true;
  msgkit_test::LogCapture log(msgkit::kLogInfo);
  Peer upstream;
  Attach(MakeUpstream(), upstream);
  Pump();
  EXPECT_EQ(upstream.Drain(), (std::vector<Bytes>{{0x1F, 0x7E, 0x30, 0x3F, 0x0D}}));
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "Sending kill message to any upstream daemons..."),
            log.lines.end());
}

// ---------------------------------------------------------------------------------------
// Pulses: keep-alive and version announcement, driven with chosen clock readings.

class PulseTest : public HubSessionTest {};

const Bytes kKeepAlive = {0x1F, 0x7E, 0x31, 0x3B, 0x05};
const Bytes kAnnouncement = {0x1F, 0x7E, 0x30, 0x3F, 0x13, 0x38, 0x01, 0x06, 0x04, 0x00};

TEST_F(PulseTest, SerialUpstreamSendsKeepAliveEveryTenSeconds) {
  Peer peer;
  ZebTCPComSessionRef upstream = AddUpstream(peer);
  upstream->SetSerialLink(true);
  const uint64_t start = 50'000'000;
  EXPECT_LE(upstream->NextPulseTime(start, msgkit::NeverTime), start) << "due at once";
  upstream->OnPulse(start, start);
  Pump();
  EXPECT_EQ(peer.Drain(), std::vector<Bytes>{kKeepAlive});
  EXPECT_EQ(upstream->NextPulseTime(start, start), start + 10'000'000);
  upstream->OnPulse(start + 10'000'000, start + 10'000'000);
  Pump();
  EXPECT_EQ(peer.Drain(), std::vector<Bytes>{kKeepAlive});
}

TEST_F(PulseTest, TcpUpstreamNeverSendsKeepAlive) {
  Peer peer;
  ZebTCPComSessionRef upstream = AddUpstream(peer);
  EXPECT_EQ(upstream->NextPulseTime(1000, msgkit::NeverTime), msgkit::NeverTime);
  upstream->OnPulse(1000, 1000);
  Pump();
  EXPECT_TRUE(peer.Drain().empty());
}

TEST_F(PulseTest, VersionIsAnnouncedAtOnceThenEvery180Seconds) {
  Peer peer;
  ZebTCPComSessionRef upstream = AddUpstream(peer);
  upstream->SetAnnounceVersion(true);
  const uint64_t start = 7'000'000;
  EXPECT_LE(upstream->NextPulseTime(start, msgkit::NeverTime), start);
  upstream->OnPulse(start, start);
  Pump();
  EXPECT_EQ(peer.Drain(), std::vector<Bytes>{kAnnouncement});
  EXPECT_EQ(upstream->NextPulseTime(start, start), start + 180'000'000);
  upstream->OnPulse(start + 10'000'000, start + 10'000'000);  // early: nothing due
  Pump();
  EXPECT_TRUE(peer.Drain().empty());
  upstream->OnPulse(start + 180'000'000, start + 180'000'000);
  Pump();
  EXPECT_EQ(peer.Drain(), std::vector<Bytes>{kAnnouncement});
}

// ---------------------------------------------------------------------------------------
// Checksums.

class ChecksumTest : public HubSessionTest {};

// The hub re-frames what it relays with a fresh checksum, so a corrupt value report that
// it passed on would reach the mixer daemon as valid (and be applied). It is dropped.
TEST_F(ChecksumTest, CorruptReportFromTheFrameNeverReachesTheMixerDaemon) {
  Peer upstream, mixer;
  ZebTCPComSessionRef upstreamSession = AddUpstream(upstream);
  AddClient(mixer, msgkit::kClientTypeRavozo);
  const Bytes report = {0x1F, 0x7E, 0x31, 0x3E, 0x38, 0x50, 0x02};
  Bytes corrupt = Frame(report);
  corrupt[6] = 0x05;  // the value byte hit on the way; the checksum still says 0x02
  msgkit_test::LogCapture log(msgkit::kLogError);
  upstream.SendRaw(corrupt);
  upstream.Send(report);
  Pump();
  EXPECT_EQ(mixer.Drain(), std::vector<Bytes>{report}) << "only the intact report";
  const auto* gateway = dynamic_cast<const msgkit::ZebTCPComIOGateway*>(upstreamSession->GetGateway().GetItem());
  ASSERT_NE(gateway, nullptr);
  EXPECT_EQ(gateway->GetNumBadChecksums(), 1u);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines[0].rfind("Sysex checksum error!", 0), 0u);
}

// ---------------------------------------------------------------------------------------
// The UDP port.

// Refuses every peer: the instance's table allows nobody here.
class RefuseAllTable : public msgkit::AllowedClientTable {
 public:
  bool IsClientAllowed(uint32_t) const override { return false; }
};

class UDPSessionTest : public HubSessionTest {
 protected:
  void SetUp() override {
    HubSessionTest::SetUp();
    AddUpstream(upstream);
    AddClient(cued, 8);
    (void)upstream.Drain();
    udp = ZebTCPComSessionRef(msgkit::NewObject<msgkit::ZebUDPComSession>(uint16_t(0)));
    ASSERT_EQ(server_.AddSessionWithSocket(udp, msgkit::OpenUDPSocket()), 0);
    sessions_.push_back(udp);
    port = static_cast<msgkit::ZebUDPComSession&>(*udp).GetUDPPort();
    ASSERT_NE(port, 0);
    sender.Reset(socket(AF_INET, SOCK_DGRAM, 0));
  }
  void TearDown() override {
    msgkit::SetAllowedClientTable(msgkit::AllowedClientTableRef());
    HubSessionTest::TearDown();
  }
  void SendDatagram(const Bytes& payload) { SendRawDatagram(sender.Get(), Frame(payload)); }
  // One datagram of exactly `bytes`, from the socket `from`.
  void SendRawDatagram(int from, const Bytes& framed) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(from, framed.data(), framed.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
              ssize_t(framed.size()));
    // Loopback delivery is immediate, but wait for it rather than assume it.
    pollfd entry{udp->SocketDescriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, int(kDeadlineMillis)), 1);
    Pump();
  }
  bool SenderGotAnswer() {
    uint8_t buffer[64];
    return recv(sender.Get(), buffer, sizeof(buffer), MSG_DONTWAIT) > 0;
  }

  Peer upstream;
  Peer cued;
  ZebTCPComSessionRef udp;
  uint16_t port = 0;
  platform::UniqueDescriptor sender;
};

TEST_F(UDPSessionTest, DatagramCommandIsProcessedAndItsAnswerDropped) {
  GetZebTCPComSettings().linkType = msgkit::kLinkTypeSerial;
  SendDatagram({0x1F, 0x7E, 0x30, 0x3F, 0x0C});  // link command 12: link type
  EXPECT_FALSE(SenderGotAnswer());
  EXPECT_FALSE(udp->HasPendingOutput());
  SendDatagram({0x1F, 0x7E, 0x30, 0x3F, 0x10, 0x01, 0x02});  // link command 16 takes effect
  EXPECT_EQ(GetZebTCPComSettings().timeCodeRatePreference, 1);
  EXPECT_EQ(GetZebTCPComSettings().timeCodeDropMode, 2);
}

TEST_F(UDPSessionTest, DatagramSysexPassesToTheUpstream) {
  const Bytes dsp = {0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x00};
  SendDatagram(dsp);
  EXPECT_EQ(upstream.Drain(), std::vector<Bytes>{dsp});
  // Nothing is ever heard on the UDP port itself.
  const Bytes reply = {0x1F, 0x7E, 0x31, 0x3E, 0x38, 0x50};
  upstream.Send(reply);
  Pump();
  EXPECT_EQ(cued.Drain(), std::vector<Bytes>{reply});
  EXPECT_FALSE(SenderGotAnswer());
}

// A datagram that leaves a sysex open must not swallow the next one, which may come
// from anyone: each datagram is parsed on its own and an open sysex ends with it.
TEST_F(UDPSessionTest, SysexLeftOpenByADatagramIsDroppedAtItsEnd) {
  platform::UniqueDescriptor otherSender(socket(AF_INET, SOCK_DGRAM, 0));
  const Bytes open = {0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x03, 0x00};  // a set command, no F7
  const Bytes next = {0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x00};
  msgkit_test::LogCapture log(msgkit::kLogWarning);
  SendRawDatagram(sender.Get(), open);
  SendRawDatagram(otherSender.Get(), Frame(next));
  EXPECT_EQ(upstream.Drain(), std::vector<Bytes>{next}) << "the second sender's sysex arrives whole and alone";
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "SysexGateway:  datagram ended inside a sysex, 7 bytes dropped (1 so far)");

  // Bytes after a cut: a datagram that starts with the tail of a sysex is no sysex.
  SendRawDatagram(otherSender.Get(), {0x05, 0x06, 0x70, 0xF7});
  SendDatagram(next);
  EXPECT_EQ(upstream.Drain(), std::vector<Bytes>{next});
}

// A corrupt value report must not be relayed as a valid one: the hub drops it.
TEST_F(UDPSessionTest, DatagramWithAWrongChecksumIsDroppedAndCounted) {
  const Bytes report = {0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x00};
  Bytes corrupt = Frame(report);
  corrupt[corrupt.size() - 2] ^= 0x01;
  msgkit_test::LogCapture log(msgkit::kLogError);
  SendRawDatagram(sender.Get(), corrupt);
  EXPECT_TRUE(upstream.Drain().empty());
  const auto* gateway = dynamic_cast<const msgkit::ZebTCPComIOGateway*>(udp->GetGateway().GetItem());
  ASSERT_NE(gateway, nullptr);
  EXPECT_EQ(gateway->GetNumBadChecksums(), 1u);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines[0], "Sysex checksum error! (63/62, sysex was 8 bytes long)");
}

TEST_F(UDPSessionTest, ResetFailoverAndConnectCommandsAreRefused) {
  struct Refused {
    const char* name;
    Bytes payload;
  };
  const Refused rows[] = {
      {"Reset", {0x1F, 0x7E, 0x30, 0x3F, 0x0D}},
      {"DeclareCued", {0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x08, 0x00}},
      {"ResetAndRelaunch", {0x1F, 0x7E, 0x30, 0x3F, 0x0E}},
      {"ForcedFailover", {0x1F, 0x7E, 0x30, 0x3F, 0x12}},
      {"OpenLNet", {0x1F, 0x7E, 0x30, 0x3F, 0x01, '1', '2', '7', '0', '0', '0', '0', '0', '0', '0', '0', '1', 0x10,
                    0x00, 0x00, 0x01, 0x00, 0x01, 0x00}},
  };
  for (const Refused& row : rows) {
    GetZebTCPComSettings().masterMode = row.payload[4] != 0x00;  // a cue daemon would make it master
    SCOPED_TRACE(row.name);
    msgkit_test::LogCapture log(msgkit::kLogWarning);
    SendDatagram(row.payload);
    EXPECT_TRUE(upstream.Drain().empty());
    EXPECT_TRUE(cued.Drain().empty());
    EXPECT_EQ(server_.launchRequests, 0);
    EXPECT_EQ(server_.GetNumSessions(), 3u) << "no LNet session was made";
    EXPECT_EQ(GetZebTCPComSettings().masterMode, row.payload[4] != 0x00);
    EXPECT_EQ(udp->GetClientType(), msgkit::kClientTypeDeaf);
    EXPECT_EQ(log.lines.size(), 1u);
  }
}

TEST_F(UDPSessionTest, DatagramsFromRefusedSendersAreDropped) {
  msgkit::SetAllowedClientTable(msgkit::AllowedClientTableRef(msgkit::NewObject<RefuseAllTable>()));
  msgkit_test::LogCapture log(msgkit::kLogWarning);
  SendDatagram({0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x00});
  SendDatagram({0x1F, 0x7E, 0x30, 0x3F, 0x10, 0x02});
  EXPECT_TRUE(upstream.Drain().empty());
  EXPECT_EQ(GetZebTCPComSettings().timeCodeRatePreference, 0);
  ASSERT_EQ(log.lines.size(), 1u) << "one line, not one per datagram";
  EXPECT_NE(log.lines[0].find("not an allowed client"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Redundant upstream links.

const Bytes kCuedChord = {0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x02, 0x00};
const Bytes kForceFailover = {0x1F, 0x7E, 0x30, 0x3F, 0x12};
const char kForcingLine[] = "Forcing an immediate failover to the next redundant upstream connection!";

class FailoverTest : public HubSessionTest {
 protected:
  // A TCP-like link on a socket pair; the test holds the far end.
  msgkit::DataIORef MakeLink(Peer& peer) {
    int fds[2] = {-1, -1};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peer.Adopt(fds[1]);
    return msgkit::DataIORef(msgkit::NewObject<msgkit::TCPSocketDataIO>(fds[0], false));
  }
  // The upstream over the links of `peers`, a cued client, and the hub already master.
  void Build(std::vector<Peer>& linkPeers, bool combine = true) {
    GetZebTCPComSettings().masterMode = true;
    msgkit::DataIORef combined;
    for (Peer& peer : linkPeers) {
      const msgkit::DataIORef link = MakeLink(peer);
      if (combine) {
        msgkit::AddUpstreamLink(link, combined);
      } else {
        if (!combined) combined = msgkit::DataIORef(msgkit::NewObject<msgkit::FailoverDataIO>(1));
        ASSERT_EQ(static_cast<msgkit::FailoverDataIO&>(*combined).AddChild(link), 0);
      }
    }
    upstream = AddUpstreamOver(combined);
    Pump();
    for (Peer& peer : linkPeers) (void)peer.Drain();  // the reset of a master hub
    AddClient(cued, 8);
    AddClient(commander);  // Deaf: it only sends commands, so the chord stays the cue daemon's
  }
  // True when a reply sent by `link` reaches the cued client.
  bool CarriesTraffic(Peer& link) {
    const Bytes reply = {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x25};
    link.Send(reply);
    Pump();
    return cued.Drain() == std::vector<Bytes>{reply};
  }

  ZebTCPComSessionRef upstream;
  Peer cued;
  Peer commander;
};

TEST_F(FailoverTest, ClosedFirstLinkMovesToTheSecondAndKeepsClients) {
  std::vector<Peer> links(2);
  Build(links);
  EXPECT_EQ(links[0].Drain(), std::vector<Bytes>{kCuedChord});
  ThreadSafeLog log(msgkit::kLogCritical);
  links[0].Close();
  Pump();
  EXPECT_TRUE(log.Has("FailoverDataIO:  Child IO errored out, failing over to next child (1 children left)!"));
  EXPECT_TRUE(log.Has("DataIO failover occurred, sending type chord filter to new upstream DataIO!"));
  EXPECT_EQ(links[1].Drain(), std::vector<Bytes>{kCuedChord}) << "the new upstream learns the hub's clients";
  EXPECT_TRUE(CarriesTraffic(links[1]));
  EXPECT_TRUE(upstream->IsAttachedToServer());
}

// A failover in the middle of a sysex: the half read from the first link must not be
// completed by bytes from the second, even when the joined bytes add up.
TEST_F(FailoverTest, HalfASysexFromTheLostLinkIsNotJoinedToTheNextLink) {
  std::vector<Peer> links(2);
  Build(links);
  for (Peer& peer : links) (void)peer.Drain();
  const Bytes joined = {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x25};  // what the two halves would make
  const Bytes whole = Frame(joined);
  links[0].SendRaw(Bytes(whole.begin(), whole.begin() + 5));  // F0 1F 7E 00 3E
  Pump();
  const Bytes next = {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x01};
  Bytes second(whole.begin() + 5, whole.end());  // 38 25 <checksum> F7: completes the joined sysex
  const Bytes framedNext = Frame(next);
  second.insert(second.end(), framedNext.begin(), framedNext.end());
  links[1].SendRaw(second);
  links[0].Close();  // the next read fails over and reads the second link's bytes
  Pump();
  EXPECT_EQ(cued.Drain(), std::vector<Bytes>{next});
  EXPECT_TRUE(CarriesTraffic(links[1]));
}

TEST_F(FailoverTest, ForcedFailoversRotateThroughThreeLinks) {
  std::vector<Peer> links(3);
  Build(links);
  for (Peer& peer : links) (void)peer.Drain();
  EXPECT_TRUE(CarriesTraffic(links[0]));
  msgkit_test::LogCapture log(msgkit::kLogCritical);
  // Current link after each forced failover: second, third, then the first again.
  for (size_t expected : {1u, 2u, 0u}) {
    SCOPED_TRACE(expected);
    commander.Send(kForceFailover);
    Pump();
    EXPECT_EQ(links[expected].Drain(), std::vector<Bytes>{kCuedChord});
    EXPECT_TRUE(CarriesTraffic(links[expected]));
    for (size_t other = 0; other < links.size(); ++other) {
      if (other != expected) {
        EXPECT_TRUE(links[other].Drain().empty()) << other;
      }
    }
  }
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), kForcingLine), 3);
}

TEST_F(FailoverTest, WithoutAlternativeTheFailoverCommandGoesUpstream) {
  struct Case {
    const char* name;
    bool asFailover;
    const char* warning;
  };
  const Case cases[] = {
      {"SingleLink", true,
       "Redundant upstream connections aren't enabled; forwarding the failover sysex upstream!"},
      {"FailoverWithOneLink", false,
       "No redundant upstream connections available; forwarding the failover sysex upstream!"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<Peer> links(1);
    Build(links, row.asFailover);
    (void)links[0].Drain();
    msgkit_test::LogCapture log(msgkit::kLogWarning);
    commander.Send(kForceFailover);
    Pump();
    EXPECT_EQ(links[0].Drain(), std::vector<Bytes>{kForceFailover});
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), row.warning), log.lines.end());
    server_.Cleanup();
    sessions_.clear();
  }
}

TEST_F(FailoverTest, LastLinkGoneLeavesNoPathAndEndsTheServer) {
  std::vector<Peer> links(2);
  Build(links);
  ThreadSafeLog log(msgkit::kLogCritical);
  StartLoop();
  links[0].Close();
  EXPECT_EQ(links[1].WaitFor(kCuedChord), kCuedChord);
  links[1].Close();
  EXPECT_TRUE(WaitLoopEnded()) << "a lost upstream ends the loop so the program restarts";
  EXPECT_TRUE(log.Has("FailoverDataIO:  Child IO errored out, no backup children left!"));
  EXPECT_TRUE(log.Has("DataIO failover occurred, but there are no more redundant paths to send to!"));
}

TEST_F(FailoverTest, FailingOverToASerialLinkStartsTheKeepAlive) {
  int master = -1;
  int slave = -1;
  char slaveName[128] = {};
  ASSERT_EQ(openpty(&master, &slave, slaveName, nullptr, nullptr), 0);
  platform::UniqueDescriptor slaveHolder(slave);
  Peer serialPeer;
  serialPeer.Adopt(master);

  GetZebTCPComSettings().masterMode = true;
  Peer tcpPeer;
  msgkit::DataIORef combined;
  msgkit::AddUpstreamLink(MakeLink(tcpPeer), combined);
  msgkit::AddUpstreamLink(
      msgkit::DataIORef(msgkit::NewObject<msgkit::RS232DataIO>(slaveName, msgkit::RS232DataIO::kDefaultBaudRate, false)),
      combined);
  upstream = AddUpstreamOver(combined);
  AddClient(cued, 8);
  Pump();
  EXPECT_FALSE(upstream->IsSerialLink());
  EXPECT_EQ(upstream->NextPulseTime(1000, msgkit::NeverTime), msgkit::NeverTime);

  tcpPeer.Close();
  Pump();
  EXPECT_TRUE(upstream->IsSerialLink());
  const uint64_t now = msgkit::CurrentRunTimeMicros();
  EXPECT_NE(upstream->NextPulseTime(now, msgkit::NeverTime), msgkit::NeverTime);
  upstream->OnPulse(now, now);
  Pump();
  EXPECT_EQ(serialPeer.WaitFor(kCuedChord), kCuedChord);
  EXPECT_EQ(serialPeer.WaitFor(kKeepAlive), kKeepAlive);
  EXPECT_EQ(upstream->NextPulseTime(now, now), now + 10'000'000);
}

}  // namespace
}  // namespace hub_test
