// TKUDPSessionTest.cpp — the shared module UDP socket on loopback: routing, round-robin, ports, loss and spacing.
#include "support/TKUDPSession.h"

#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "platform/TestResourceLock.h"
#include "platform/UniqueDescriptor.h"
#include "support/UDPTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using msgkit::TKUDPSession;
using msgkit_test::Bytes;
using msgkit_test::LoopbackAddress;
using msgkit_test::UDPPeer;

/// A module's packet gateway as the session sees it: queued packets to build, datagrams
/// received, and a shared log of BuildUDPPacket calls.
class FakeModule : public msgkit::IUDPSubscriber {
 public:
  FakeModule(uint32_t address, std::string name, std::vector<std::string>* buildLog = nullptr)
      : IUDPSubscriber(address), name_(std::move(name)), buildLog_(buildLog) {}

  uint32_t BuildUDPPacket(uint8_t* buffer) override {
    if (outgoing.empty()) {
      if (buildLog_ != nullptr) buildLog_->push_back(name_ + "-");
      return 0;
    }
    const Bytes packet = outgoing.front();
    outgoing.pop_front();
    if (buildLog_ != nullptr) buildLog_->push_back(name_);
    std::copy(packet.begin(), packet.end(), buffer);
    return static_cast<uint32_t>(packet.size());
  }
  void BeginUDPInput() override { ++begins; }
  void UDPPacketReceived(const uint8_t* bytes, uint32_t length) override { received.emplace_back(bytes, bytes + length); }
  void EndUDPInput() override { ++ends; }

  std::deque<Bytes> outgoing;
  std::vector<Bytes> received;
  int begins = 0;
  int ends = 0;

 private:
  std::string name_;
  std::vector<std::string>* buildLog_;
};

class TKUDPSessionFixture : public ::testing::Test {
 protected:
  void Make(uint64_t spacingMicros = 0, float inputLoss = 0.0f, float outputLoss = 0.0f, int32_t instance = -1) {
    session_ = msgkit::Ref<TKUDPSession>(new TKUDPSession(spacingMicros, inputLoss, outputLoss, instance));
    port_ = msgkit_test::WireSessionToSocket(*session_);
    ASSERT_NE(port_, 0);
  }
  // Waits for the datagrams sent so far, then lets the session read them.
  int32_t Read() {
    EXPECT_TRUE(msgkit_test::WaitReadable(session_->SocketDescriptor()));
    return session_->ReadFromGateway(*session_, msgkit::AbstractMessageIOGateway::kNoByteLimit);
  }
  int32_t Write() { return session_->WriteToGateway(msgkit::AbstractMessageIOGateway::kNoByteLimit); }

  msgkit::Ref<TKUDPSession> session_;
  uint16_t port_ = 0;
};

TEST(TKUDPSessionPortTest, ComputesModulePorts) {
  struct Row {
    const char* name;
    int32_t instance;
    const char* address;
    uint16_t port;
  };
  const Row kRows[] = {
      {"HardwareModule", -1, "192.168.1.7", 12304},
      {"SoftwareInstance2", 2, "192.168.1.7", 29463},  // 29000 + 200 + 263
      {"Instance150AsInstance100", 150, "192.168.1.7", 39263},
      {"Instance100", 100, "192.168.1.7", 39263},
      {"LowTenBitsOnly", 0, "10.0.7.255", 29000 + 1023},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TKUDPSession::GetModulePort(row.instance, msgkit::ParseDottedIPAddress(row.address)), row.port);
  }
}

TEST_F(TKUDPSessionFixture, DeliversDatagramsToTheSubscriberOfTheirSender) {
  Make();
  FakeModule a(LoopbackAddress(21), "a");
  FakeModule b(LoopbackAddress(22), "b");
  ASSERT_EQ(session_->RegisterUDPSubscriber(&a), 0);
  ASSERT_EQ(session_->RegisterUDPSubscriber(&b), 0);
  UDPPeer peerA(LoopbackAddress(21));
  UDPPeer peerB(LoopbackAddress(22));
  UDPPeer stranger(LoopbackAddress(23));
  ASSERT_TRUE(peerA.IsOpen() && peerB.IsOpen() && stranger.IsOpen());
  ASSERT_TRUE(peerA.SendTo(port_, {1, 2}));
  ASSERT_TRUE(stranger.SendTo(port_, {9}));
  ASSERT_TRUE(peerA.SendTo(port_, {3}));
  ASSERT_TRUE(peerB.SendTo(port_, {4, 5, 6}));
  int32_t taken = 0;
  while (a.received.size() + b.received.size() < 3) {
    const int32_t got = Read();
    ASSERT_GT(got, 0);
    taken += got;
  }
  EXPECT_EQ(taken, 7);  // the stranger's byte was read too, and ignored
  EXPECT_EQ(a.received, (std::vector<Bytes>{{1, 2}, {3}}));
  EXPECT_EQ(b.received, (std::vector<Bytes>{{4, 5, 6}}));
  // One Begin/End pair per subscriber per read pass that reached it.
  EXPECT_EQ(a.begins, a.ends);
  EXPECT_EQ(b.begins, b.ends);
  EXPECT_GE(a.begins, 1);
  EXPECT_LE(a.begins, 2);
}

TEST_F(TKUDPSessionFixture, DropsDatagramsTheAllowedClientTableRefuses) {
  class RefuseOne : public msgkit::AllowedClientTable {
   public:
    bool IsClientAllowed(uint32_t ip) const override { return ip != LoopbackAddress(31); }
  };
  Make();
  FakeModule refused(LoopbackAddress(31), "refused");
  FakeModule admitted(LoopbackAddress(32), "admitted");
  ASSERT_EQ(session_->RegisterUDPSubscriber(&refused), 0);
  ASSERT_EQ(session_->RegisterUDPSubscriber(&admitted), 0);
  UDPPeer peerRefused(LoopbackAddress(31));
  UDPPeer peerAdmitted(LoopbackAddress(32));
  msgkit::SetAllowedClientTable(msgkit::AllowedClientTableRef(new RefuseOne));
  ASSERT_TRUE(peerRefused.SendTo(port_, {1}));
  ASSERT_TRUE(peerAdmitted.SendTo(port_, {2}));
  while (admitted.received.empty()) ASSERT_GT(Read(), 0);
  msgkit::SetAllowedClientTable(msgkit::AllowedClientTableRef());
  EXPECT_TRUE(refused.received.empty());
}

// Finds a software-module instance whose port for `address` is free on 127.0.0.1 and
// held by no other test, and binds a peer there; the instance, or -1. The port is held
// (under the lock test ports and instance reservations take) while the test runs.
int32_t BindSoftwareModulePeer(uint32_t address, std::unique_ptr<UDPPeer>& peer) {
  static std::vector<platform::UniqueDescriptor> held;
  for (int32_t instance = 0; instance <= 100; ++instance) {
    const uint16_t port = TKUDPSession::GetModulePort(instance, address);
    platform::UniqueDescriptor lock = test_resource::Lock("port", port);
    if (!lock.IsValid()) continue;
    peer = std::make_unique<UDPPeer>(LoopbackAddress(1), port);
    if (!peer->IsOpen()) continue;
    held.push_back(std::move(lock));
    return instance;
  }
  return -1;
}

TEST_F(TKUDPSessionFixture, SoftwareModulesAreReachedOnLoopbackAndMappedBackByPort) {
  const uint32_t module = msgkit::ParseDottedIPAddress("192.168.1.7");
  std::unique_ptr<UDPPeer> peer;
  const int32_t instance = BindSoftwareModulePeer(module, peer);
  if (instance < 0) GTEST_SKIP() << "no free software-module port on this machine";
  Make(0, 0.0f, 0.0f, instance);
  FakeModule fake(module, "m");
  ASSERT_EQ(session_->RegisterUDPSubscriber(&fake), 0);

  // Before anything was sent there, a datagram from that port is just 127.0.0.1's.
  ASSERT_TRUE(peer->SendTo(port_, {7}));
  ASSERT_GT(Read(), 0);
  EXPECT_TRUE(fake.received.empty());

  fake.outgoing.push_back({0xAA, 0xBB});
  ASSERT_EQ(fake.RequestUDPOutput(), 0);
  EXPECT_EQ(Write(), 2);
  EXPECT_EQ(peer->Receive(), (Bytes{0xAA, 0xBB}));
  ASSERT_TRUE(peer->SendTo(port_, {8, 9}));
  while (fake.received.empty()) ASSERT_GT(Read(), 0);
  EXPECT_EQ(fake.received, (std::vector<Bytes>{{8, 9}}));
}

TEST_F(TKUDPSessionFixture, WaitingModulesTakeTurnsOnePacketEach) {
  const uint32_t first = msgkit::ParseDottedIPAddress("10.0.0.1");
  std::unique_ptr<UDPPeer> peerA;
  const int32_t instance = BindSoftwareModulePeer(first, peerA);
  if (instance < 0) GTEST_SKIP() << "no free software-module port on this machine";
  uint32_t second = 0;
  std::unique_ptr<UDPPeer> peerB;
  for (uint32_t low = 2; low < 1024 && !(peerB && peerB->IsOpen()); ++low) {
    second = msgkit::ParseDottedIPAddress("10.0.0.0") + low;
    peerB = std::make_unique<UDPPeer>(LoopbackAddress(1), TKUDPSession::GetModulePort(instance, second));
  }
  ASSERT_TRUE(peerB->IsOpen());
  Make(0, 0.0f, 0.0f, instance);
  std::vector<std::string> builds;
  FakeModule a(first, "a", &builds);
  FakeModule b(second, "b", &builds);
  ASSERT_EQ(session_->RegisterUDPSubscriber(&a), 0);
  ASSERT_EQ(session_->RegisterUDPSubscriber(&b), 0);
  a.outgoing = {{1}, {2}, {3}};
  b.outgoing = {{4}, {5}};
  ASSERT_EQ(a.RequestUDPOutput(), 0);
  ASSERT_EQ(b.RequestUDPOutput(), 0);
  ASSERT_EQ(a.RequestUDPOutput(), 0);  // already queued: keeps its place
  EXPECT_EQ(Write(), 5);
  EXPECT_EQ(builds, (std::vector<std::string>{"a", "b", "a", "b", "a", "b-", "a-"}));
  EXPECT_EQ(session_->GetNumOutputRequests(), 0u);
  EXPECT_FALSE(session_->HasPendingOutput());
  for (uint8_t expected : {1, 2, 3}) EXPECT_EQ(peerA->Receive(), (Bytes{expected}));
  for (uint8_t expected : {4, 5}) EXPECT_EQ(peerB->Receive(), (Bytes{expected}));
}

TEST_F(TKUDPSessionFixture, SendsToHardwareModulesOnPort12304) {
  std::unique_ptr<UDPPeer> module;
  for (uint32_t last = 100; last < 200 && !(module && module->IsOpen()); ++last) {
    module = std::make_unique<UDPPeer>(LoopbackAddress(last), TKUDPSession::kHardwareModulePort);
  }
  if (!module->IsOpen()) GTEST_SKIP() << "port 12304 is taken on every loopback address tried";
  Make();
  FakeModule fake(module->Address(), "hw");
  ASSERT_EQ(session_->RegisterUDPSubscriber(&fake), 0);
  fake.outgoing.push_back({0x10, 0x20, 0x30});
  ASSERT_EQ(fake.RequestUDPOutput(), 0);
  EXPECT_EQ(Write(), 3);
  EXPECT_EQ(module->Receive(), (Bytes{0x10, 0x20, 0x30}));
}

TEST_F(TKUDPSessionFixture, LossFractionOneDropsEverythingAndZeroNeverDraws) {
  Make(0, 1.0f, 1.0f, 0);
  EXPECT_EQ(session_->GetInputLossThreshold(), 32767);
  EXPECT_EQ(session_->GetOutputLossThreshold(), 32767);
  FakeModule fake(LoopbackAddress(41), "lossy");
  ASSERT_EQ(session_->RegisterUDPSubscriber(&fake), 0);
  UDPPeer peer(LoopbackAddress(41));
  ASSERT_TRUE(peer.SendTo(port_, {1, 2, 3}));
  EXPECT_EQ(Read(), 0);  // read, dropped, and counted for nothing
  EXPECT_TRUE(fake.received.empty());
  fake.outgoing.push_back({5, 5});
  ASSERT_EQ(fake.RequestUDPOutput(), 0);
  EXPECT_EQ(Write(), 2);  // a lost packet counts as sent

  Make();
  EXPECT_EQ(session_->GetInputLossThreshold(), 0);
  FakeModule clean(LoopbackAddress(41), "clean");
  ASSERT_EQ(session_->RegisterUDPSubscriber(&clean), 0);
  srand(77);
  const int expectedDraw = rand();
  srand(77);
  ASSERT_TRUE(peer.SendTo(port_, {1}));
  while (clean.received.empty()) ASSERT_GT(Read(), 0);
  EXPECT_EQ(rand(), expectedDraw);  // the generator was left alone
}

TEST_F(TKUDPSessionFixture, LogsTheSimulatedLossAtStart) {
  msgkit::test::LevelledLog log;
  Make(0, 0.25f, 0.0f);
  EXPECT_EQ(log.Count(msgkit::kLogWarning, "I will simulate the loss of 25.00% of all incoming UDP packets!"), 1);
  EXPECT_EQ(session_->GetInputLossThreshold(), 8191);
  EXPECT_EQ(log.Count(msgkit::kLogWarning, "I will simulate the loss of 0.00% of all outgoing UDP packets!"), 0);
}

TEST_F(TKUDPSessionFixture, ASubscriberWithNothingToSendLeavesTheQueue) {
  Make();
  FakeModule fake(LoopbackAddress(51), "idle");
  ASSERT_EQ(session_->RegisterUDPSubscriber(&fake), 0);
  ASSERT_EQ(fake.RequestUDPOutput(), 0);
  EXPECT_TRUE(session_->HasPendingOutput());
  EXPECT_EQ(Write(), 0);
  EXPECT_EQ(session_->GetNumOutputRequests(), 0u);
  EXPECT_FALSE(session_->HasPendingOutput());
}

TEST_F(TKUDPSessionFixture, ARequestFromANonSubscriberIsLoggedAndRemoved) {
  msgkit::test::LevelledLog log;
  Make();
  FakeModule stranger(LoopbackAddress(52), "stranger");
  ASSERT_EQ(session_->RequestUDPOutput(&stranger), 0);
  EXPECT_EQ(Write(), 0);
  EXPECT_EQ(log.Count(msgkit::kLogCritical, "TKUDPSession:  non-subscriber is trying to send UDP data!"), 1);
  EXPECT_EQ(session_->GetNumOutputRequests(), 0u);
  EXPECT_EQ(session_->RequestUDPOutput(nullptr), -1);
}

TEST_F(TKUDPSessionFixture, AReplacedSubscriberCannotUnregisterItsSuccessor) {
  Make();
  auto old = std::make_unique<FakeModule>(LoopbackAddress(61), "old");
  FakeModule successor(LoopbackAddress(61), "new");
  ASSERT_EQ(session_->RegisterUDPSubscriber(old.get()), 0);
  ASSERT_EQ(session_->RegisterUDPSubscriber(&successor), 0);
  EXPECT_EQ(old->GetUDPGateway(), nullptr);
  EXPECT_EQ(old->RequestUDPOutput(), -1);
  old.reset();  // its destructor must leave the successor registered
  EXPECT_EQ(session_->GetNumSubscribers(), 1u);
  UDPPeer peer(LoopbackAddress(61));
  ASSERT_TRUE(peer.SendTo(port_, {3}));
  while (successor.received.empty()) ASSERT_GT(Read(), 0);
}

TEST_F(TKUDPSessionFixture, ASubscriberThatGoesLeavesEveryTable) {
  Make();
  auto fake = std::make_unique<FakeModule>(LoopbackAddress(62), "gone");
  ASSERT_EQ(session_->RegisterUDPSubscriber(fake.get()), 0);
  ASSERT_EQ(fake->RequestUDPOutput(), 0);
  fake.reset();
  EXPECT_EQ(session_->GetNumSubscribers(), 0u);
  EXPECT_EQ(session_->GetNumOutputRequests(), 0u);
  EXPECT_FALSE(session_->HasPendingOutput());
}

TEST_F(TKUDPSessionFixture, ASessionThatGoesDetachesItsSubscribers) {
  Make();
  FakeModule fake(LoopbackAddress(63), "orphan");
  ASSERT_EQ(session_->RegisterUDPSubscriber(&fake), 0);
  session_.ReleaseItem();
  EXPECT_EQ(fake.GetUDPGateway(), nullptr);
  EXPECT_EQ(fake.RequestUDPOutput(), -1);
}

TEST_F(TKUDPSessionFixture, SpacingLetsOneDatagramOutPerInterval) {
  const uint64_t spacing = 50000;
  // Output loss 1: the pacing applies all the same, and nothing leaves this machine's
  // loopback port 12304, where someone else's module might listen.
  Make(spacing, 0.0f, 1.0f);
  std::vector<std::unique_ptr<FakeModule>> modules;
  for (uint32_t i = 0; i < 3; ++i) {
    modules.push_back(std::make_unique<FakeModule>(LoopbackAddress(71 + i), "m"));
    modules.back()->outgoing.push_back({static_cast<uint8_t>(i)});
    ASSERT_EQ(session_->RegisterUDPSubscriber(modules.back().get()), 0);
    ASSERT_EQ(modules.back()->RequestUDPOutput(), 0);
  }
  const uint64_t before = msgkit::CurrentRunTimeMicros();
  EXPECT_EQ(Write(), 1);
  EXPECT_FALSE(session_->HasPendingOutput());  // held back until the next send time
  EXPECT_EQ(Write(), 0);
  const uint64_t next = session_->NextPulseTime(msgkit::CurrentRunTimeMicros(), ~uint64_t{0});
  EXPECT_GE(next, before + spacing);
  EXPECT_LE(next, msgkit::CurrentRunTimeMicros() + spacing);
  const auto deadline = std::chrono::steady_clock::now() + msgkit_test::kUDPDeadline;
  while (!session_->HasPendingOutput() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(Write(), 1);
}

TEST(TKUDPSessionServerTest, PublishesItsNodeAndPacesSendsThroughThePulse) {
  const uint32_t base = msgkit::ParseDottedIPAddress("10.1.0.0");
  std::vector<std::unique_ptr<UDPPeer>> peers;
  int32_t instance = -1;
  std::vector<platform::UniqueDescriptor> locks;  // the peers' ports, against other tests
  for (int32_t candidate = 0; candidate <= 100 && peers.size() < 3; ++candidate) {
    peers.clear();
    locks.clear();
    for (uint32_t i = 1; i <= 3; ++i) {
      const uint16_t port = TKUDPSession::GetModulePort(candidate, base + i);
      locks.push_back(test_resource::Lock("port", port));
      if (!locks.back().IsValid()) break;
      peers.push_back(std::make_unique<UDPPeer>(LoopbackAddress(1), port));
      if (!peers.back()->IsOpen()) break;
    }
    if (!locks.back().IsValid()) {
      peers.clear();
      continue;
    }
    if (peers.size() == 3 && peers.back()->IsOpen()) instance = candidate;
  }
  if (instance < 0) GTEST_SKIP() << "no free software-module ports on this machine";

  msgkit::test::LevelledLog log;
  msgkit::ReflectServer server;
  msgkit::test::LoopThread loop(server);
  msgkit::Ref<TKUDPSession> session(new TKUDPSession(20000, 0.0f, 0.0f, instance));
  const int32_t socket = msgkit::OpenUDPSocket();
  ASSERT_GE(socket, 0);
  ASSERT_EQ(msgkit::BindDatagramSocket(socket, 0, nullptr, LoopbackAddress(1)), 0);
  ASSERT_EQ(server.AddSessionWithSocket(session, socket), 0);
  std::vector<std::unique_ptr<FakeModule>> modules;
  for (uint32_t i = 1; i <= 3; ++i) {
    modules.push_back(std::make_unique<FakeModule>(base + i, "m"));
    modules.back()->outgoing.push_back({static_cast<uint8_t>(i)});
  }
  loop.Start();
  ASSERT_TRUE(loop.RunOnLoop([&] {
    EXPECT_NE(session->FindNodeByPath("UDP"), nullptr);
    for (auto& module : modules) {
      EXPECT_EQ(session->RegisterUDPSubscriber(module.get()), 0);
      EXPECT_EQ(module->RequestUDPOutput(), 0);
    }
  }));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(peers[i]->Receive(), (Bytes{static_cast<uint8_t>(i + 1)}));
  ASSERT_TRUE(loop.RunOnLoop([&] {
    for (auto& module : modules) session->UnregisterUDPSubscriber(module.get());
  }));
  EXPECT_EQ(loop.Stop(), 0);
  server.Cleanup();
  EXPECT_EQ(log.Count(msgkit::kLogCritical, "UDP Session is being detached from the server!"), 1);
}

}  // namespace
