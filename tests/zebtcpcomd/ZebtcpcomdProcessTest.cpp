// ZebtcpcomdProcessTest.cpp — the frame link hub as a real process on loopback: clients, upstream links, failover, restart.
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using frame_link_test::Bytes;
using frame_link_test::ProcessRun;
using frame_link_test::SysexPeer;
using frame_link_test::UpstreamListener;

const std::string kPythonClient = std::string(SONAVO_SOURCE_DIR) + "/tests/zebtcpcomd/frame_link_client.py";

// What the hub sends upstream, written out by hand.
const Bytes kVersionAnnouncement{0x1F, 0x7E, 0x30, 0x3F, 0x13, 0x38, 0x01, 0x06, 0x04, 0x00};  // 4.6.1 from device 56
const Bytes kChordCued{0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x02, 0x00};                        // multi: type 8
const Bytes kChordCuedAndRavozo{0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0B, 0x06, 0x00};               // types 8 and 9
const Bytes kResetAll{0x1F, 0x7E, 0x30, 0x3F, 0x0D};
const Bytes kSerialKeepAlive{0x1F, 0x7E, 0x31, 0x3B, 0x05};
const Bytes kLinkTypeQuery{0x1F, 0x7E, 0x30, 0x3F, 0x0C};
const Bytes kLinkTypeAnswer{0x1F, 0x7E, 0x30, 0x3E, 0x00, 0x00};

// Fixture: one hub process per test, on a free port, with its own instance key.
class ZebtcpcomdProcessTest : public ::testing::Test {
 protected:
  void StartHub(const std::vector<std::string>& extra) {
    port_ = frame_link_test::ServerPort();
    std::vector<std::string> args{frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(port_),
                                  "catchsignals"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("shmem=" + key_.Text());
    hub_ = std::make_unique<ProcessRun>(args);
    ASSERT_TRUE(hub_->Started());
  }

  // A connected client that has declared `type`; the link-type question after the
  // declaration is answered only once the hub has acted on it.
  SysexPeer Client(uint8_t type, uint8_t index1 = 0) {
    SysexPeer peer = SysexPeer::Connect(port_);
    EXPECT_TRUE(peer.IsOpen());
    EXPECT_TRUE(Declare(peer, type, index1));
    return peer;
  }
  static bool Declare(SysexPeer& peer, uint8_t type, uint8_t index1 = 0) {
    return peer.Send(frame_link_test::DeclareType(type, index1)) && peer.Send(kLinkTypeQuery) &&
           peer.WaitFor(kLinkTypeAnswer).has_value();
  }
  std::vector<std::string> PythonClient(const std::vector<std::string>& words) const {
    std::vector<std::string> args{"/usr/bin/python3", kPythonClient, "--port", std::to_string(port_)};
    args.insert(args.end(), words.begin(), words.end());
    return args;
  }
  bool HubSaid(const std::string& text, int count = 1) { return hub_->WaitForOutput(text, count); }

  // A sanitizer build of the hub reports its findings on its own output.
  void TearDown() override {
    if (!hub_) return;
    const std::string output = hub_->Output();
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  }

  zebcpxd_test::ScopedInstanceKey key_{"Zt"};
  uint16_t port_ = 0;
  std::unique_ptr<ProcessRun> hub_;  // ended before the key's areas are removed
};

// A pseudo-terminal whose slave end the hub opens as its serial device.
struct PseudoTerminal {
  PseudoTerminal() {
    const int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd >= 0 && grantpt(fd) == 0 && unlockpt(fd) == 0) slave = ptsname(fd);
    master = SysexPeer(fd);
  }
  SysexPeer master;
  std::string slave;
};

TEST_F(ZebtcpcomdProcessTest, WithoutUpstreamASimulatorClientPlaysTheFrameAndDeafClientsHearNothing) {
  StartHub({});
  SysexPeer deaf = SysexPeer::Connect(port_);
  ASSERT_TRUE(deaf.IsOpen());
  // The independent Python client is the frame engine simulator (type 13).
  ProcessRun simulator(PythonClient({"--type", "13", "--index", "56", "0", "--answer", "1f7e003f2101=1f7e003e38210a",
                                     "--answer", "1f7e003f2102=1f7e003e38210b", "--expect", "1f7e003f2102"}));
  ASSERT_TRUE(simulator.WaitForOutput("READY")) << simulator.Output();

  SysexPeer gui = Client(1);
  ASSERT_TRUE(gui.Send({0x1F, 0x7E, 0x00, 0x3F, 0x21, 0x01}));
  EXPECT_TRUE(gui.WaitFor({0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21, 0x0A}));

  // The client that never declared a type heard nothing of that: once it declares, the
  // first thing it hears is the answer to its own question.
  ASSERT_TRUE(Declare(deaf, 1));
  ASSERT_TRUE(deaf.Send({0x1F, 0x7E, 0x00, 0x3F, 0x21, 0x02}));
  const std::optional<Bytes> first = deaf.Next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, (Bytes{0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21, 0x0B})) << frame_link_test::Hex(*first);

  EXPECT_EQ(simulator.Finish(), 0) << simulator.Output();
  EXPECT_EQ(simulator.Output().find("BADSUM"), std::string::npos);
  EXPECT_EQ(gui.BadChecksums() + deaf.BadChecksums(), 0);
}

// A client whose sysex is cut short (a write lost halfway, a peer restarted mid-sysex)
// must not lose the command after it: the hub takes up the next start byte.
TEST_F(ZebtcpcomdProcessTest, ACutSysexDoesNotSwallowTheNextCommand) {
  StartHub({});
  SysexPeer client = Client(1);
  ASSERT_TRUE(client.SendRaw({0xF0, 0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x01}));  // no checksum, no F7
  ASSERT_TRUE(client.Send(kLinkTypeQuery));
  EXPECT_TRUE(client.WaitFor(kLinkTypeAnswer).has_value()) << "the link type question after a cut sysex went unanswered";
  EXPECT_EQ(client.BadChecksums(), 0);
}

TEST_F(ZebtcpcomdProcessTest, TCPUpstreamHearsItsClientsTypeChordAndTrafficAndTheClientsHearTheFrame) {
  UpstreamListener frame;
  StartHub({frame.HostOption()});
  SysexPeer up = frame.Accept();
  ASSERT_TRUE(up.IsOpen());
  EXPECT_TRUE(up.WaitFor(kVersionAnnouncement));

  SysexPeer cued = Client(8);
  EXPECT_TRUE(up.WaitFor(kChordCued));
  EXPECT_TRUE(up.WaitFor(kResetAll));  // the first cued makes the hub master and resets the daemons
  SysexPeer ravozo = Client(9);
  EXPECT_TRUE(up.WaitFor(kChordCuedAndRavozo));

  const Bytes fromFrame{0x1F, 0x7E, 0x31, 0x3E, 0x05, 0x50, 0x01};  // a card's reply, command 0x50
  ASSERT_TRUE(up.Send(fromFrame));
  EXPECT_TRUE(cued.WaitFor(fromFrame));
  EXPECT_TRUE(ravozo.WaitFor(fromFrame));
  const Bytes toFrame{0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x40};
  ASSERT_TRUE(cued.Send(toFrame));
  EXPECT_TRUE(up.WaitFor(toFrame));

  // A version mismatch makes the hub log a warning, which reaches cued and the frame as sysex.
  ASSERT_TRUE(cued.Send({0x1F, 0x7E, 0x30, 0x38, 0x13, 0x05, 0x00, 0x05, 0x04, 0x00}));
  const std::string line =
      std::string("&wzebtcpcomd: Zeb-CPX firmware version mismatch detected:  zarudoduvo has v4.6.1, but Frame #6 has v4.5.0")
          .substr(0, 112);
  Bytes logSysex{0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x01, uint8_t(line.size())};
  logSysex.insert(logSysex.end(), line.begin(), line.end());
  const std::optional<Bytes> heard = cued.WaitFor({0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x01});
  ASSERT_TRUE(heard.has_value());
  EXPECT_EQ(*heard, logSysex) << frame_link_test::Hex(*heard);
  EXPECT_TRUE(up.WaitFor(logSysex));
  // The mixer daemon's rules exclude log lines: the next thing it hears is the frame again.
  const Bytes next{0x1F, 0x7E, 0x31, 0x3E, 0x05, 0x51, 0x02};
  ASSERT_TRUE(up.Send(next));
  const std::optional<Bytes> ravozoNext = ravozo.Next();
  ASSERT_TRUE(ravozoNext.has_value());
  EXPECT_EQ(*ravozoNext, next) << frame_link_test::Hex(*ravozoNext);
  EXPECT_EQ(up.BadChecksums() + cued.BadChecksums() + ravozo.BadChecksums(), 0);
}

TEST_F(ZebtcpcomdProcessTest, ALostUpstreamRestartsTheHubAfterTwoSecondsAndClientsReconnect) {
  UpstreamListener frame;
  StartHub({frame.HostOption()});
  SysexPeer up = frame.Accept();
  ASSERT_TRUE(up.IsOpen());
  SysexPeer cued = Client(8);
  ASSERT_TRUE(up.WaitFor(kChordCued));

  up.Close();
  EXPECT_TRUE(cued.WaitClosed());  // every client is dropped with the upstream
  EXPECT_TRUE(HubSaid("zebtcpcomd will restart in two seconds..."));

  SysexPeer upAgain = frame.Accept();  // the new cycle reopens the link
  ASSERT_TRUE(upAgain.IsOpen());
  EXPECT_TRUE(upAgain.WaitFor(kVersionAnnouncement));
  SysexPeer cuedAgain = Client(8);
  EXPECT_TRUE(upAgain.WaitFor(kChordCued));
  const Bytes toFrame{0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x41};
  ASSERT_TRUE(cuedAgain.Send(toFrame));
  EXPECT_TRUE(upAgain.WaitFor(toFrame));
}

TEST_F(ZebtcpcomdProcessTest, WhenOneOfTwoUpstreamLinksDiesTrafficMovesToTheOtherAndClientsStay) {
  UpstreamListener first;
  UpstreamListener second;
  StartHub({first.HostOption(), second.HostOption()});
  SysexPeer up1 = first.Accept();
  SysexPeer up2 = second.Accept();
  ASSERT_TRUE(up1.IsOpen() && up2.IsOpen());
  EXPECT_TRUE(up1.WaitFor(kVersionAnnouncement));  // the first link is the current one
  SysexPeer cued = Client(8);
  ASSERT_TRUE(up1.WaitFor(kChordCued));

  up1.Close();
  EXPECT_TRUE(HubSaid("FailoverDataIO:  Child IO errored out, failing over to next child (1 children left)!"));
  EXPECT_TRUE(HubSaid("DataIO failover occurred, sending type chord filter to new upstream DataIO!"));
  EXPECT_TRUE(up2.WaitFor(kChordCued));  // the new upstream learns who listens

  const Bytes toFrame{0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x42};
  ASSERT_TRUE(cued.Send(toFrame));
  EXPECT_TRUE(up2.WaitFor(toFrame));
  const Bytes fromFrame{0x1F, 0x7E, 0x31, 0x3E, 0x05, 0x50, 0x03};
  ASSERT_TRUE(up2.Send(fromFrame));
  EXPECT_TRUE(cued.WaitFor(fromFrame));
  EXPECT_EQ(hub_->Count("will restart"), 0);
}

TEST_F(ZebtcpcomdProcessTest, ASerialUpstreamGetsTheKeepAliveAndAnswersAsASerialLink) {
  PseudoTerminal terminal;
  ASSERT_FALSE(terminal.slave.empty());
  StartHub({"host=serial." + terminal.slave});
  EXPECT_TRUE(HubSaid("Opened serial device [" + terminal.slave + "]"));
  EXPECT_TRUE(terminal.master.WaitFor(kSerialKeepAlive));
  EXPECT_TRUE(terminal.master.WaitFor(kVersionAnnouncement));

  SysexPeer cued = Client(8);
  EXPECT_TRUE(terminal.master.WaitFor(kChordCued));
  ASSERT_TRUE(cued.Send(kLinkTypeQuery));
  EXPECT_TRUE(cued.WaitFor({0x1F, 0x7E, 0x30, 0x3E, 0x00, 0x00, 0x03}));  // link type 3: serial

  const Bytes fromFrame{0x1F, 0x7E, 0x31, 0x3E, 0x05, 0x50, 0x04};
  ASSERT_TRUE(terminal.master.Send(fromFrame));
  EXPECT_TRUE(cued.WaitFor(fromFrame));
  const Bytes toFrame{0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x43};
  ASSERT_TRUE(cued.Send(toFrame));
  EXPECT_TRUE(terminal.master.WaitFor(toFrame));
  EXPECT_EQ(terminal.master.BadChecksums(), 0);
}

TEST_F(ZebtcpcomdProcessTest, ASerialDeviceThatDoesNotOpenIsRetriedEveryCycle) {
  StartHub({"host=serial./nonexistent/linkprog-tty"});
  EXPECT_TRUE(HubSaid("Couldn't open serial device [/nonexistent/linkprog-tty]", 2));
  EXPECT_TRUE(HubSaid("zebtcpcomd will restart in two seconds...", 2));
  EXPECT_EQ(hub_->Count("Couldn't create TCP acceptor"), 0);
}

TEST_F(ZebtcpcomdProcessTest, UDPDatagramsFromTheIndependentClientReachTheUpstream) {
  UpstreamListener frame;
  StartHub({frame.HostOption()});
  SysexPeer up = frame.Accept();
  ASSERT_TRUE(up.IsOpen());
  SysexPeer running = Client(1);  // the loop runs once a TCP client is served
  ProcessRun sender(PythonClient({"--udp", "--send", "1f7e313f1144"}));
  EXPECT_EQ(sender.Finish(), 0) << sender.Output();
  EXPECT_TRUE(up.WaitFor({0x1F, 0x7E, 0x31, 0x3F, 0x11, 0x44}));
}

TEST_F(ZebtcpcomdProcessTest, ResetAndRelaunchResetsTheOtherClientsAndPrintsTheLaunchMarker) {
  StartHub({});
  SysexPeer asking = Client(1);
  SysexPeer other = Client(1);
  ASSERT_TRUE(asking.Send({0x1F, 0x7E, 0x30, 0x3F, 0x0E}));
  EXPECT_TRUE(other.WaitFor(kResetAll));
  EXPECT_TRUE(HubSaid("^!LaunchCookie!^"));
  EXPECT_TRUE(HubSaid("Master daemons launched."));
}

TEST_F(ZebtcpcomdProcessTest, TheAllowedClientTableDecidesWhoMayConnectAndARecheckDropsThoseNoLongerAllowed) {
  const std::string table = key_.Area("_allowedips");
  ASSERT_TRUE(zebcpxd_test::WriteWords(table, 4, 0, {0x7F000001}));  // this machine only
  StartHub({});
  SysexPeer admitted = Client(1);
  ASSERT_TRUE(admitted.IsOpen());

  // The table now names another host only: new connections from here are refused, and
  // link command 20 ends the ones already open.
  ASSERT_TRUE(zebcpxd_test::WriteWords(table, 4, 0, {0x0A000007}));
  SysexPeer refused = SysexPeer::Connect(port_);
  ASSERT_TRUE(refused.IsOpen());
  EXPECT_TRUE(refused.WaitClosed());
  ASSERT_TRUE(admitted.Send({0x1F, 0x7E, 0x30, 0x7F, 0x14}));
  EXPECT_TRUE(admitted.WaitClosed());
}

TEST_F(ZebtcpcomdProcessTest, ABusyTCPPortIsReportedAndRetriedAfterTwoSeconds) {
  UpstreamListener squatter;  // holds the port the hub wants
  port_ = squatter.Port();
  std::vector<std::string> args{frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(port_),
                                "catchsignals", "shmem=" + key_.Text()};
  hub_ = std::make_unique<ProcessRun>(args);
  EXPECT_TRUE(HubSaid("Couldn't create TCP acceptor on port " + std::to_string(port_) + "!", 2));
  EXPECT_TRUE(HubSaid("zebtcpcomd will restart in two seconds...", 2));
}

TEST_F(ZebtcpcomdProcessTest, ABusyUDPPortIsReportedAndTheHubRunsWithoutUDP) {
  const uint16_t port = frame_link_test::ServerPort();
  const platform::UniqueDescriptor udp(socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(udp.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  port_ = port;
  std::vector<std::string> args{frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(port_),
                                "catchsignals", "shmem=" + key_.Text()};
  hub_ = std::make_unique<ProcessRun>(args);
  EXPECT_TRUE(HubSaid("Couldn't set up UDP session on port " + std::to_string(port_) + " (port already in use?)"));
  SysexPeer client = Client(1);  // TCP clients are still served
  EXPECT_TRUE(client.IsOpen());
  EXPECT_EQ(hub_->Count("will restart"), 0);
}

TEST_F(ZebtcpcomdProcessTest, ControlCEndsTheHubWithoutARestart) {
  StartHub({});
  SysexPeer client = Client(1);
  ASSERT_EQ(hub_->Signal(SIGTERM), 0);
  EXPECT_EQ(hub_->Finish(), 0);
  const std::string output = hub_->Output();
  EXPECT_NE(output.find("Controlled shutdowns (via Control-C) enabled."), std::string::npos);
  EXPECT_NE(output.find("ZebTCPComServer exiting."), std::string::npos);
  EXPECT_EQ(output.find("will restart"), std::string::npos);
}

}  // namespace
