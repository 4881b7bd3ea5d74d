// FakeModuleLoopbackTest.cpp — the module gateway against an independent Python module over loopback TCP and the shared UDP socket.
#include "tkd/TKModuleIOGateway.h"

#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "platform/TestResourceLock.h"
#include "platform/UniqueDescriptor.h"
#include "support/PeerProcess.h"
#include "support/TKUDPSession.h"
#include "support/UDPTestSupport.h"
#include "tkd/ModuleTestSupport.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace {

using msgkit::TKModuleIOGateway;
using msgkit::TKUDPSession;
using msgkit_test::PeerProcess;
using tkd_test::RecordingMaster;

// The module is a separate Python process, so the byte layouts checked below come from a second
// implementation of the protocol and not from the gateway's own code.
const std::string kFakeModule = std::string(SONAVO_SOURCE_DIR) + "/tests/tkd/fake_module.py";
constexpr uint32_t kLoopbackModuleAddress = 0x0A000105;  // 10.0.1.5: software modules are reached on 127.0.0.1
constexpr uint32_t kAnyBudget = msgkit::AbstractMessageIOGateway::kNoByteLimit;

// True as soon as poll reports anything, which includes a hang-up or a socket error; the read that
// follows then shows the failure. A timeout and a failed poll both give false.
bool WaitReadable(int32_t socket) {
  pollfd entry{socket, POLLIN, 0};
  return poll(&entry, 1, int(std::chrono::milliseconds(msgkit_test::PeerProcess::kDeadline).count())) > 0;
}

class FakeModuleLoopbackTest : public ::testing::Test {
 protected:
  // The ASSERTs here leave only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // the test as well.
  void StartModule(const std::vector<std::string>& args) {
    module_ = std::make_unique<PeerProcess>(kFakeModule, args);
    ASSERT_TRUE(module_->Started());
    const std::string ports = module_->LineAfter("LISTENING tcp=");
    ASSERT_FALSE(ports.empty()) << module_->Output();
    // stoi stops at the first character that is not a digit, so text after the port number does no
    // harm.
    tcpPort_ = uint16_t(std::stoi(ports));
  }
  // Starts the module on the UDP port of a software-module instance that is free. A port that was free
  // when probed may be taken by a parallel test before the module binds it, so a refused start moves on.
  int32_t StartModuleOnFreeInstance(const std::string& portOption, std::vector<std::string> extra, uint16_t* port) {
    // Tries instances 0 to 100, each with its own port. On success `port` and the returned
    // instance belong together, and the caller must give that instance to its TKUDPSession. The
    // result is -1 when no instance worked.
    for (int32_t instance = 0; instance <= 100; ++instance) {
      *port = TKUDPSession::GetModulePort(instance, kLoopbackModuleAddress);
      // Held against other tests (under the lock test ports take) while the module runs.
      portLock_ = test_resource::Lock("port", *port);
      if (!portLock_.IsValid()) continue;
      // The probing peer is a temporary that is gone at the end of this statement, which leaves
      // the port free for the module to bind.
      if (!msgkit_test::UDPPeer(msgkit::kLoopbackIPAddress, *port).IsOpen()) continue;
      std::vector<std::string> args{portOption, std::to_string(*port)};
      args.insert(args.end(), extra.begin(), extra.end());
      module_ = std::make_unique<PeerProcess>(kFakeModule, args);
      // A process that cannot be started at all has nothing to do with the port, so the search
      // ends here. Only a module that starts but never announces its port moves on to the next
      // instance.
      if (!module_->Started()) return -1;
      const std::string ports = module_->LineAfter("LISTENING tcp=");
      if (ports.empty()) continue;
      tcpPort_ = uint16_t(std::stoi(ports));
      return instance;
    }
    return -1;
  }
  // A gateway on a TCP connection to the module, driven by the test thread.
  void ConnectTCP(msgkit::IUDPGateway* udp = nullptr) {
    // The gateway gets plain pointers to `master_` and `udp`. The fixture declares `gateway_`
    // after `master_`, so it is destroyed first, but a session local to a test dies before the
    // fixture does: such a test must release `gateway_` itself.
    gateway_ = msgkit::Ref<TKModuleIOGateway>(new TKModuleIOGateway(&master_, kLoopbackModuleAddress, udp));
    const int32_t socket = msgkit::ConnectToAddress(msgkit::kLoopbackIPAddress, tcpPort_);
    ASSERT_GE(socket, 0);
    // The test thread does the reads and writes itself, so a blocking socket could hang it.
    ASSERT_EQ(msgkit::SetSocketBlocking(socket, false), 0);
    gateway_->ReplaceDataIO(msgkit::DataIORef(new msgkit::TCPSocketDataIO(socket, false)));
    // Orders to send over TCP need the module to have accepted the connection, so wait until it
    // says so.
    ASSERT_TRUE(module_->WaitFor("CONNECTED\n")) << module_->Output();
  }
  void WriteAll() {
    // One pass may write only part of the queue to a non-blocking socket. The limit of 100 passes
    // keeps a stuck connection from looping forever; the wait on the module's log that follows in
    // the tests then fails.
    for (int i = 0; i < 100 && gateway_->HasPendingOutput(); ++i) ASSERT_GE(gateway_->WriteQueuedMessages(kAnyBudget), 0);
  }

  // Reading needs a receiver, but these tests look only at what `master_` recorded.
  struct IgnoringReceiver : msgkit::AbstractGatewayMessageReceiver {
    void MessageReceivedFromGateway(const msgkit::MessageRef&, void*) override {}
  };

  platform::UniqueDescriptor portLock_;  // outlives the module
  std::unique_ptr<PeerProcess> module_;
  uint16_t tcpPort_ = 0;
  RecordingMaster master_;
  IgnoringReceiver receiver_;
  msgkit::Ref<TKModuleIOGateway> gateway_;
};

// Command 11 for control 4 is queued twice, with 100 (6400) and then 200 (c800). One command goes
// out, carrying the newer value in the older one's place, ahead of command 3.
TEST_F(FakeModuleLoopbackTest, ModuleReadsCoalescedCommandsOverTCP) {
  ASSERT_NO_FATAL_FAILURE(StartModule({}));
  ASSERT_NO_FATAL_FAILURE(ConnectTCP());
  gateway_->ResetSequence();
  const uint8_t a[] = {0x64, 0x00};
  const uint8_t b[] = {0xC8, 0x00};
  const uint8_t colour[] = {0x21};
  ASSERT_EQ(gateway_->QueueCommand(11, 4, 0, a, 2), 0);
  ASSERT_EQ(gateway_->QueueCommand(3, 9, 0, colour, 1), 0);
  ASSERT_EQ(gateway_->QueueCommand(11, 4, 0, b, 2), 0);
  WriteAll();
  ASSERT_TRUE(module_->WaitFor("ENDPACKET tcp\n")) << module_->Output();
  // Each command takes 4 bytes plus its data: 18 has 4 data bytes, 19 has 4, 11 has 2 and 3 has 1,
  // so 16 + 11 = 27. The 6-byte packet header makes it 33.
  const std::string expected =
      "PACKET tcp len=27 bytes=33\n"
      "CMD tcp 18 1 ";  // the clock follows; then the sequence 0000
  const std::string output = module_->Output();
  ASSERT_NE(output.find(expected), std::string::npos) << output;
  // The clock value differs from run to run, so the text before it and the text after it are
  // searched for separately.
  EXPECT_NE(output.find("0000\nCMD tcp 19 1 14000000\nCMD tcp 11 4 c800\nCMD tcp 3 9 21\nENDPACKET tcp\n"),
            std::string::npos)
      << output;
}

TEST_F(FakeModuleLoopbackTest, ModulePacketsReachTheMasterOverTCP) {
  ASSERT_NO_FATAL_FAILURE(StartModule({"--type", "2"}));
  ASSERT_NO_FATAL_FAILURE(ConnectTCP());
  // Each item is command/control/data in hex, so both commands travel in one packet; e803 is 1000,
  // low byte first.
  ASSERT_TRUE(module_->Order("send tcp 2/5/e803 3/7/01"));
  ASSERT_TRUE(module_->Order("identify"));
  // The two packets may come in one read pass or in two.
  const std::string identity = "cmd 0 1 02000000";
  const int32_t socket = gateway_->GetDataIO()->SelectSocket();
  // Waiting for "done" as the last event as well makes sure the pass that brought the identity has
  // finished.
  while (std::find(master_.events.begin(), master_.events.end(), identity) == master_.events.end() ||
         master_.events.back() != "done") {
    ASSERT_TRUE(WaitReadable(socket)) << module_->Output();
    ASSERT_GE(gateway_->ReadIncomingMessages(receiver_, kAnyBudget), 0);
  }
  ASSERT_GE(master_.events.size(), 4u);
  EXPECT_EQ(master_.events[0], "begin tcp");
  // rfind from position 0 is a prefix test. The 8 characters of "cmd 6 1 " and 4 hex digits of
  // clock come before the sequence at offset 12.
  EXPECT_EQ(master_.events[1].rfind("cmd 6 1 ", 0), 0u) << master_.events[1];
  EXPECT_EQ(master_.events[1].substr(12), "0000");  // the module's first sequence
  EXPECT_EQ(master_.events[2], "cmd 2 5 e803");
  EXPECT_EQ(master_.events[3], "cmd 3 7 01");
}

TEST_F(FakeModuleLoopbackTest, ABadHeaderFromTheModuleEndsTheRead) {
  ASSERT_NO_FATAL_FAILURE(StartModule({}));
  ASSERT_NO_FATAL_FAILURE(ConnectTCP());
  // Exactly the six bytes of a header and no body, so the header alone must make the read fail,
  // before the master hears even a "begin".
  ASSERT_TRUE(module_->Order("raw tcp beef01000000"));
  const int32_t socket = gateway_->GetDataIO()->SelectSocket();
  ASSERT_TRUE(WaitReadable(socket));
  EXPECT_EQ(gateway_->ReadIncomingMessages(receiver_, kAnyBudget), -1);
  EXPECT_TRUE(master_.events.empty());
}

TEST_F(FakeModuleLoopbackTest, UDPCommandsAndClockPacketsTravelThroughTheSharedSocket) {
  uint16_t modulePort = 0;
  const int32_t instance = StartModuleOnFreeInstance("--udp-port", {}, &modulePort);
  ASSERT_GE(instance, 0) << (module_ ? module_->Output() : std::string());
  msgkit::Ref<TKUDPSession> udp(new TKUDPSession(0, 0.0f, 0.0f, instance));
  ASSERT_NE(msgkit_test::WireSessionToSocket(*udp), 0);
  ASSERT_NO_FATAL_FAILURE(ConnectTCP(udp.GetItem()));

  const uint8_t colour[] = {0x21};
  ASSERT_EQ(gateway_->QueueCommand(3, 1, 0, colour, 1), 0);
  const uint8_t keepAlive = 0;
  ASSERT_EQ(gateway_->QueueCommand(1, 1, 0, &keepAlive, 0), 0);
  // The colour leaves through the shared UDP socket and the keep-alive through TCP, so each path
  // needs its own write.
  ASSERT_GT(udp->WriteToGateway(kAnyBudget), 0);
  WriteAll();
  ASSERT_TRUE(module_->WaitFor("CMD udp 3 1 21\nENDPACKET udp\n")) << module_->Output();
  ASSERT_TRUE(module_->WaitFor("CMD tcp 1 1 -\nENDPACKET tcp\n")) << module_->Output();
  // Checked after the TCP packet has ended, so a colour sent there too would already be in the
  // log.
  EXPECT_EQ(module_->Count("CMD tcp 3 "), 0) << module_->Output();

  gateway_->RequestClockPacket();
  ASSERT_GT(udp->WriteToGateway(kAnyBudget), 0);
  // A clock command alone: 4 + 4 = 8 bytes, and 14 with the header.
  ASSERT_TRUE(module_->WaitFor("PACKET udp len=8 bytes=14\n")) << module_->Output();

  // The module answers from its port; the session knows it as 10.0.1.5.
  ASSERT_TRUE(module_->Order("send udp 3/7/01"));
  // Four events make one whole datagram: begin, clock, command, end.
  while (master_.events.size() < 4) {
    ASSERT_TRUE(WaitReadable(udp->SocketDescriptor()));
    ASSERT_GT(udp->ReadFromGateway(*udp, kAnyBudget), 0);
  }
  EXPECT_EQ(master_.events[0], "begin udp");
  EXPECT_EQ(master_.events[1].rfind("cmd 6 1 ", 0), 0u) << master_.events[1];
  EXPECT_EQ(master_.events[2], "cmd 3 7 01");
  EXPECT_EQ(master_.events[3], "end");
  gateway_.ReleaseItem();  // leaves the session before it goes
}

TEST_F(FakeModuleLoopbackTest, TheModuleAnswersKeepAlivesAndReportsTheWayCommand19Says) {
  uint16_t modulePort = 0;
  const int32_t instance = StartModuleOnFreeInstance("--port", {"--type", "3"}, &modulePort);
  ASSERT_GE(instance, 0) << (module_ ? module_->Output() : std::string());
  msgkit::Ref<TKUDPSession> udp(new TKUDPSession(0, 0.0f, 0.0f, instance));
  ASSERT_NE(msgkit_test::WireSessionToSocket(*udp), 0);
  ASSERT_NO_FATAL_FAILURE(ConnectTCP(udp.GetItem()));
  const int32_t tcpSocket = gateway_->GetDataIO()->SelectSocket();
  // An ASSERT in this lambda returns from the lambda only.
  const auto readTCPUntil = [&](const std::string& event) {
    while (std::find(master_.events.begin(), master_.events.end(), event) == master_.events.end()) {
      ASSERT_TRUE(WaitReadable(tcpSocket)) << module_->Output();
      ASSERT_GE(gateway_->ReadIncomingMessages(receiver_, kAnyBudget), 0);
    }
  };
  const auto readUDPUntil = [&](const std::string& event) {
    while (std::find(master_.events.begin(), master_.events.end(), event) == master_.events.end()) {
      ASSERT_TRUE(WaitReadable(udp->SocketDescriptor())) << module_->Output();
      ASSERT_GT(udp->ReadFromGateway(*udp, kAnyBudget), 0);
    }
  };

  // Connected: the sequence restarts and the module learns to report over UDP.
  gateway_->ResetSequence();
  ASSERT_EQ(gateway_->QueueCommand(1, 1, 0, nullptr, 0), 0);
  WriteAll();
  // 20 is the 14000000 of command 19, read low byte first.
  ASSERT_TRUE(module_->WaitFor("UPSTREAM 20\n")) << module_->Output();
  readTCPUntil("cmd 0 1 03000000");  // the keep-alive's answer: editor module

  gateway_->RequestClockPacket();  // the module learns where the daemon's datagrams come from
  ASSERT_GT(udp->WriteToGateway(kAnyBudget), 0);
  ASSERT_TRUE(module_->WaitFor("PACKET udp len=8 bytes=14\n")) << module_->Output();
  // Cleared so that the first event shows which transport carried the next report.
  master_.events.clear();
  // With "auto" the module picks the transport itself, by the last command 19 it read.
  ASSERT_TRUE(module_->Order("send auto 3/7/01"));
  readUDPUntil("cmd 3 7 01");
  EXPECT_EQ(master_.events.front(), "begin udp");

  gateway_->SetUpstreamUDP(false);
  WriteAll();
  // Without this wait the module could send the next report before it has read the change, and so
  // still over UDP.
  ASSERT_TRUE(module_->WaitFor("UPSTREAM 0\n")) << module_->Output();
  master_.events.clear();
  ASSERT_TRUE(module_->Order("send auto 3/7/00"));
  readTCPUntil("cmd 3 7 00");
  EXPECT_EQ(master_.events.front(), "begin tcp");
  gateway_.ReleaseItem();  // leaves the session before it goes
}

}  // namespace
