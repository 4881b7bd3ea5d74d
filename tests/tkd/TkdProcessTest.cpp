// TkdProcessTest.cpp — the console daemon as a real process: its registration with the hub, a taken UDP port, and sessions made by a frame's sysex.
#include "platform/TestResourceLock.h"
#include "platform/UniqueDescriptor.h"
#include "support/PeerProcess.h"
#include "support/TKUDPSession.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using frame_link_test::Bytes;
using frame_link_test::ProcessRun;
using frame_link_test::SysexPeer;
using msgkit_test::PeerProcess;

const std::string kTkdFrameClient = std::string(SONAVO_SOURCE_DIR) + "/tests/zebtcpcomd/frame_link_client.py";
const std::string kTkdStandIn = std::string(SONAVO_SOURCE_DIR) + "/tests/tkd/daemon_standin.py";
const std::string kTkdFakeModule = std::string(SONAVO_SOURCE_DIR) + "/tests/tkd/fake_module.py";
// 1F 7E, link control, every device, set client type 12 (console daemon), index 0 0.
const Bytes kRegistration{0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0C, 0x00, 0x00};

// A hub stand-in: a listener on a server port below the ephemeral range.
class HubListener {
 public:
  HubListener() : port_(frame_link_test::ServerPort()) {
    fd_.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    (void)setsockopt(fd_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening_ = bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd_.Get(), 4) == 0;
  }
  [[nodiscard]] bool Listening() const { return listening_; }
  [[nodiscard]] uint16_t Port() const { return port_; }
  SysexPeer Accept() {
    pollfd entry{fd_.Get(), POLLIN, 0};
    if (poll(&entry, 1, int(frame_link_test::kDeadlineMillis)) <= 0) return SysexPeer();
    return SysexPeer(accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  }

 private:
  uint16_t port_;
  platform::UniqueDescriptor fd_;
  bool listening_ = false;
};

class TkdProcessTest : public ::testing::Test {
 protected:
  void StartTkd(uint16_t hubPort, const std::vector<std::string>& extra) {
    std::vector<std::string> args{frame_link_test::SimframePath(), "tkd", "host=127.0.0.1:" + std::to_string(hubPort)};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("shmem=" + key_.Text());
    tkd_ = std::make_unique<ProcessRun>(args);
    ASSERT_TRUE(tkd_->Started());
  }
  // A sanitizer build reports its findings on the daemon's output.
  void TearDown() override {
    if (!tkd_) return;
    const std::string output = tkd_->Output();
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  }

  zebcpxd_test::ScopedInstanceKey key_{"Tk"};
  std::unique_ptr<ProcessRun> tkd_;
};

TEST_F(TkdProcessTest, RegistersAsTheConsoleDaemonAfterEveryHubConnect) {
  HubListener hub;
  ASSERT_TRUE(hub.Listening());
  ASSERT_NO_FATAL_FAILURE(StartTkd(hub.Port(), {"udpport=" + std::to_string(frame_link_test::ServerPort())}));
  for (int connect = 0; connect < 2; ++connect) {
    SCOPED_TRACE(connect);
    SysexPeer link = hub.Accept();
    ASSERT_TRUE(link.IsOpen()) << tkd_->Output();
    const std::optional<Bytes> first = link.Next();
    ASSERT_TRUE(first.has_value()) << tkd_->Output();
    EXPECT_EQ(*first, kRegistration);
    EXPECT_EQ(link.BadChecksums(), 0);
    link.Close();  // the daemon reconnects 2 s later and registers again
  }
  EXPECT_TRUE(tkd_->WaitForOutput("Connection to zebtcpcomd at 127.0.0.1 failed, trying to reconnect..."));
}

TEST_F(TkdProcessTest, ATakenUDPPortLeavesTheModulesOnTCPOnly) {
  const uint16_t udpPort = frame_link_test::ServerPort();
  const platform::UniqueDescriptor holder(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(udpPort);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(holder.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  HubListener hub;
  ASSERT_TRUE(hub.Listening());
  ASSERT_NO_FATAL_FAILURE(StartTkd(hub.Port(), {"udpport=" + std::to_string(udpPort)}));
  SysexPeer link = hub.Accept();
  ASSERT_TRUE(link.IsOpen()) << tkd_->Output();
  const std::optional<Bytes> first = link.Next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, kRegistration);
  EXPECT_TRUE(tkd_->WaitForOutput("Error setting up UDP session!"));
  EXPECT_EQ(tkd_->Count("Couldn't add control session to tkd!"), 0);
}

// The local address /proc/net/udp lists for a bound UDP port ("" when none).
std::string UDPBinding(uint16_t port) {
  std::ifstream table("/proc/net/udp");
  std::string line;
  char wanted[8];
  snprintf(wanted, sizeof(wanted), ":%04X", unsigned{port});
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot;
    std::string local;
    fields >> slot >> local;
    if (local.size() == 13 && local.substr(8) == wanted) return local.substr(0, 8);
  }
  return "";
}

// Software modules run on this machine, so their UDP port serves only it; hardware
// modules are reached on every interface.
TEST_F(TkdProcessTest, TheModuleUDPPortIsLoopbackOnlyWithSoftwareModules) {
  struct Case {
    std::string option;
    std::string binding;  // as /proc/net/udp writes it
  };
  for (const Case& c : {Case{"fakemodules=2", "0100007F"}, Case{"fakemodules=-1", "00000000"}}) {
    SCOPED_TRACE(c.option);
    HubListener hub;
    ASSERT_TRUE(hub.Listening());
    const uint16_t udpPort = frame_link_test::ServerPort();
    ASSERT_NO_FATAL_FAILURE(StartTkd(hub.Port(), {"udpport=" + std::to_string(udpPort), c.option}));
    SysexPeer link = hub.Accept();  // the UDP port is bound before the hub is dialled
    ASSERT_TRUE(link.IsOpen()) << tkd_->Output();
    EXPECT_EQ(UDPBinding(udpPort), c.binding);
    tkd_.reset();
  }
}

// The whole path: a frame on the real hub sends a console sysex naming a software module;
// the daemon makes its sessions to the mixer and cue stand-ins and to the module, which
// then gets its keep-alive.
TEST_F(TkdProcessTest, AFrameSysexNamingAModuleConnectsTheDaemonsAndTheModule) {
  const uint16_t hubPort = frame_link_test::ServerPort();
  ProcessRun hub({frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort),
                  "shmem=" + key_.Text()});
  ASSERT_TRUE(hub.Started());
  PeerProcess mixer(kTkdStandIn, {"mixer", "--port", std::to_string(frame_link_test::ServerPort())});
  PeerProcess cued(kTkdStandIn, {"cued", "--port", std::to_string(frame_link_test::ServerPort())});
  const std::string mixerPort = mixer.LineAfter("LISTENING ");
  const std::string cuedPort = cued.LineAfter("LISTENING ");
  ASSERT_FALSE(mixerPort.empty()) << mixer.Output();
  ASSERT_FALSE(cuedPort.empty()) << cued.Output();

  // Software modules of an instance whose port for 10.0.1.5 is free.
  constexpr uint32_t kModule = 0x0A000105;
  // Its port is held against other tests (under the lock test ports take) while it runs.
  platform::UniqueDescriptor portLock;
  std::unique_ptr<PeerProcess> module;
  int32_t instance = -1;
  for (int32_t n = 1; n <= 100 && instance < 0; ++n) {
    const uint16_t port = msgkit::TKUDPSession::GetModulePort(n, kModule);
    portLock = test_resource::Lock("port", port);
    if (!portLock.IsValid()) continue;
    module = std::make_unique<PeerProcess>(kTkdFakeModule, std::vector<std::string>{"--port", std::to_string(port)});
    if (!module->LineAfter("LISTENING tcp=").empty()) instance = n;
  }
  ASSERT_GE(instance, 0);

  ASSERT_NO_FATAL_FAILURE(StartTkd(hubPort, {"udpport=" + std::to_string(frame_link_test::ServerPort()),
                                             "mixerdport=" + mixerPort, "cuedport=" + cuedPort,
                                             "fakemodules=" + std::to_string(instance)}));
  ASSERT_TRUE(tkd_->WaitForOutput("Control Session")) << tkd_->Output();
  // 1F 7E 32, every device, sub-command 6 (module data) for logic 0, target 10.0.1.5 as twelve digits.
  std::string sysex = "1f7e323f0600";
  for (const char c : std::string("010000001005")) {
    char hex[3];
    snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(c));
    sysex += hex;
  }
  // The daemon may still be registering: the frame sends until the module is reached.
  bool reached = false;
  for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
    ProcessRun frame({"/usr/bin/python3", kTkdFrameClient, "--port", std::to_string(hubPort), "--type", "13", "--send",
                      sysex});
    (void)frame.Finish();
    reached = module->WaitFor("CONNECTED\n");
  }
  ASSERT_TRUE(reached) << tkd_->Output();
  EXPECT_TRUE(mixer.WaitFor("CONNECTED\n")) << tkd_->Output();
  EXPECT_TRUE(cued.WaitFor("CONNECTED\n")) << tkd_->Output();
  EXPECT_TRUE(module->WaitFor("CMD tcp 1 1 -")) << module->Output();  // the keep-alive

  // A page group moved by the frame (sub-command 0: group 3 to the absolute page 4, the
  // 14-bit field offset by 8192) is published to the mixer.
  ProcessRun move({"/usr/bin/python3", kTkdFrameClient, "--port", std::to_string(hubPort), "--type", "13", "--send",
                   "1f7e323f0003010440000000"});  // ... x 04 40, y not given, no wrap
  (void)move.Finish();
  // Position and Size of group 3, both axes, in one set.
  EXPECT_TRUE(mixer.WaitFor("SETADDR -103,-65,3,0,0,0,0,0;-103,-65,3,1,0,0,0,0;-103,-45,3,0,0,0,0,0;-103,-45,3,1,0,0,0,0\n"))
      << mixer.Output() << tkd_->Output();
}

}  // namespace
