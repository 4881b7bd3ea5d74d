// StorageReflectSessionTest.cpp — the tree database protocol, checked by independent Python clients over loopback.
#include "msgkit/reflector/StorageReflectSession.h"

#include "ServerTestSupport.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include "support/PythonPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using test::LoopThread;
using test::TestClient;

const std::string kPeerScript = std::string(SONAVO_SOURCE_DIR) + "/tests/msgkit/reflector/storage_peer.py";

/// One run of the Python peer with this test's script.
class PeerScenario : public msgkit_test::PythonPeer {
 public:
  PeerScenario(const std::string& scenario, uint16_t port) : PythonPeer(kPeerScript, scenario, port) {}
};

/// A storage factory that keeps the ban and require commands its sessions pass on.
class RecordingFactory : public StorageReflectSessionFactory {
 public:
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef& msg, void*) override {
    passedOn.push_back(msg->what);
  }
  std::vector<uint32_t> passedOn;  // loop thread only
};

/// A server with a storage factory on a free loopback port, run on a thread of its own.
class StoragePeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLocalhostAddressOverride(kLoopbackIPAddress);  // loopback peers show as 127.0.0.1
    server_.SetDoLogging(false);
    factory_ = Ref<RecordingFactory>(new RecordingFactory);
  }
  void TearDown() override {
    if (loop_) {
      EXPECT_EQ(loop_->Stop(), 0);
    }
    loop_.reset();
    server_.Cleanup();
    SetLocalhostAddressOverride(0);
  }

  void StartServer() {
    ASSERT_EQ(server_.InstallAcceptFactory(0, factory_), 0);
    port_ = factory_->GetPort();
    loop_ = std::make_unique<LoopThread>(server_);
    loop_->Start();
  }

  /// Runs a scenario of the Python client to its end; its output is shown on failure.
  void RunScenario(const std::string& name) {
    PeerScenario peer(name, port_);
    ASSERT_TRUE(peer.Started());
    const int code = peer.Finish();
    EXPECT_EQ(code, 0) << peer.Output();
  }

  /// The storage sessions of the server (loop thread only).
  std::vector<StorageReflectSession*> StorageSessions() {
    std::vector<StorageReflectSession*> found;
    SessionTable::Iterator it = server_.GetSessions();
    AbstractReflectSessionRef* next;
    while ((next = it.NextValue()) != nullptr) {
      if (auto* session = dynamic_cast<StorageReflectSession*>(next->GetItem())) found.push_back(session);
    }
    return found;
  }
  bool WaitForStorageSessions(size_t n) {
    return loop_->WaitOnLoop([&] { return StorageSessions().size() == n; });
  }

  ReflectServer server_;
  Ref<RecordingFactory> factory_;
  std::unique_ptr<LoopThread> loop_;
  uint16_t port_ = 0;
};

TEST_F(StoragePeerTest, StoresQueriesAndRemovesData) {
  StartServer();
  RunScenario("set_get_remove");
}

TEST_F(StoragePeerTest, SubscribersReceiveChangesInBatchedResults) {
  StartServer();
  RunScenario("subscriptions");
}

TEST_F(StoragePeerTest, FilteredSubscriptionsFollowTheFilteredView) {
  StartServer();
  RunScenario("filters");
}

TEST_F(StoragePeerTest, TwoPatternsOnOneNodeCountTwice) {
  StartServer();
  RunScenario("subscription_counts");
}

TEST_F(StoragePeerTest, OrderedChildrenReportIndexChanges) {
  StartServer();
  RunScenario("ordered");
}

TEST_F(StoragePeerTest, DataTreesHonourDepthAndCancel) {
  StartServer();
  RunScenario("data_trees");
}

TEST_F(StoragePeerTest, DiscardRemovesWaitingResultsFromTheQueue) {
  StartServer();
  RunScenario("discard_waiting");
}

TEST_F(StoragePeerTest, UserMessagesReachTheOwnersOfMatchingNodes) {
  StartServer();
  RunScenario("routing");
}

TEST_F(StoragePeerTest, EveryCommandCodeIsAnsweredOrRouted) {
  StartServer();
  RunScenario("commands");
}

TEST_F(StoragePeerTest, ParametersHaveTheirExactFieldsAndEffects) {
  StartServer();
  RunScenario("parameters");
}

TEST_F(StoragePeerTest, PrivilegesComeFromTheHostPatterns) {
  Message& state = server_.GetCentralState();
  ASSERT_EQ(state.AppendString("priv0", "127.0.0.1"), 0);
  ASSERT_EQ(state.AppendString("priv2", "10.*"), 0);
  ASSERT_EQ(state.AppendString("priv2", "127.0.0.*"), 0);  // the second pattern grants it
  StartServer();
  RunScenario("privileges");
  // "!Pc<" needs privilege 2, which A held until it removed "!Priv"; it went to the factory.
  std::vector<uint32_t> passedOn;
  ASSERT_TRUE(loop_->RunOnLoop([&] { passedOn = factory_->passedOn; }));
  EXPECT_EQ(passedOn, std::vector<uint32_t>{kCommandRemoveBans});
}

TEST_F(StoragePeerTest, NodeLimitStopsCreationUntilNodesAreRemoved) {
  ASSERT_EQ(server_.GetCentralState().AppendInt32(kCentralStateMaxNodeCount, 3), 0);
  StartServer();
  RunScenario("node_limit");
}

TEST_F(StoragePeerTest, HostNodeGoesWithItsLastSession) {
  StartServer();
  RunScenario("host_nodes");
  // When every client has gone, the shared tree goes too.
  EXPECT_TRUE(loop_->WaitOnLoop([&] { return !server_.GetCentralState().HasField(kCentralStateSharedData); }));
}

TEST_F(StoragePeerTest, FloodingClientCannotGrowTheServerOrStarveOthers) {
  ASSERT_EQ(server_.GetCentralState().AppendInt32(kCentralStateMaxNodeCount, 1000), 0);
  StartServer();
  RunScenario("flood");
}

TEST_F(StoragePeerTest, SubscriberThatNeverReadsIsDroppedAtTheOutputCap) {
  factory_->SetMaxQueuedOutputBytes(1024 * 1024);
  StartServer();
  RunScenario("slow_reader");
}

TEST_F(StoragePeerTest, RemovalAfterChangeOfOneNodeGoesOutInASecondResult) {
  StartServer();
  TestClient writer;  // its session makes both changes within one call
  ASSERT_TRUE(writer.Connect(port_));
  ASSERT_TRUE(WaitForStorageSessions(1));
  PeerScenario peer("flush_split", port_);
  ASSERT_TRUE(peer.Started());
  ASSERT_TRUE(peer.WaitForLine("READY")) << peer.Output();
  bool done = false;
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    StorageReflectSession* session = StorageSessions().front();
    MessageRef data = ObtainMessageFromPool(1);
    done = session->StoreDataNode("split/n", data, true, true, false, false, nullptr) == 0 &&
           session->DeleteMatchingNodes("split/n", ConstQueryFilterRef(), false) == 0;
    session->FlushPendingUpdates();
  }));
  EXPECT_TRUE(done);
  EXPECT_TRUE(peer.Continue());
  EXPECT_EQ(peer.Finish(), 0) << peer.Output();
}

TEST_F(StoragePeerTest, FirstMatchingSessionStopsAtTheCallersOwnNode) {
  StartServer();
  TestClient first;
  TestClient second;
  ASSERT_TRUE(first.Connect(port_));
  ASSERT_TRUE(WaitForStorageSessions(1));
  ASSERT_TRUE(second.Connect(port_));
  ASSERT_TRUE(WaitForStorageSessions(2));
  std::string fromFirstExcluding = "?";
  std::string fromFirstIncluding = "?";
  std::string fromSecond = "?";
  std::string firstId;
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    std::vector<StorageReflectSession*> sessions = StorageSessions();
    MessageRef data = ObtainMessageFromPool(1);
    for (StorageReflectSession* session : sessions) {
      EXPECT_EQ(session->StoreDataNode("m", data, true, true, true, false, nullptr), 0);
    }
    firstId = sessions[0]->SessionIdText();
    auto idOf = [](const AbstractReflectSessionRef& s) { return s ? std::string(s->SessionIdText()) : ""; };
    fromFirstExcluding = idOf(sessions[0]->FindFirstMatchingSession("m", ConstQueryFilterRef(), false));
    fromFirstIncluding = idOf(sessions[0]->FindFirstMatchingSession("m", ConstQueryFilterRef(), true));
    fromSecond = idOf(sessions[1]->FindFirstMatchingSession("m", ConstQueryFilterRef(), false));
  }));
  EXPECT_EQ(fromFirstExcluding, "");  // the walk stopped at the caller's own node
  EXPECT_EQ(fromFirstIncluding, firstId);
  EXPECT_EQ(fromSecond, firstId);
}

TEST_F(StoragePeerTest, AllPrivilegesPatternSetsEveryBit) {
  ASSERT_EQ(server_.GetCentralState().AppendString("priv3", "127.*"), 0);
  StartServer();
  TestClient client;
  ASSERT_TRUE(client.Connect(port_));
  ASSERT_TRUE(client.SendWhat(kCommandGetParameters));
  MessageRef reply = client.Receive();
  ASSERT_TRUE(reply);
  int32_t privileges = 0;
  EXPECT_EQ(reply->ReadInt32(kParamPrivileges, 0, privileges), 0);
  EXPECT_EQ(privileges, -1);
}

TEST(StorageReflectSessionAttachTest, RefusesCleanlyWhenMemoryRunsOutAtAnyStep) {
  ReflectServer server;  // not running: sessions attach on this thread
  server.SetDoLogging(false);
  std::vector<StorageReflectSessionRef> attached;
  uint32_t refused = 0;
  for (uint32_t failAt = 1; failAt <= 40; ++failAt) {
    SCOPED_TRACE(failAt);
    StorageReflectSessionRef session(NewObject<StorageReflectSession>());
    ASSERT_TRUE(session);
    SetAllocationFailureCountdown(failAt);
    const int32_t result = server.AddSessionWithSocket(session, -1);
    SetAllocationFailureCountdown(0);
    if (result == 0) {
      ASSERT_TRUE(session->GetSessionNode());
      EXPECT_EQ(session->FindNodeByPath(session->SessionRootPath()), session->GetSessionNode().GetItem());
      attached.push_back(session);
    } else {
      ++refused;
      EXPECT_FALSE(session->GetSessionNode());
      EXPECT_FALSE(session->IsAttachedToServer());
    }
    // Exactly the attached sessions have nodes.
    DataNode* root = attached.empty() ? nullptr : attached.front()->GetRootNode();
    uint32_t sessionNodes = 0;
    if (root != nullptr) {
      DataNode::ChildTable::Iterator hosts = root->GetChildIterator();
      for (DataNodeRef* host; (host = hosts.NextValue()) != nullptr;) sessionNodes += (*host)->CountChildren();
    }
    EXPECT_EQ(sessionNodes, attached.size());
    EXPECT_EQ(server.GetCentralState().HasField(kCentralStateSharedData), !attached.empty());
  }
  EXPECT_FALSE(attached.empty());
  EXPECT_GT(refused, 0u);
  server.Cleanup();
  EXPECT_FALSE(server.GetCentralState().HasField(kCentralStateSharedData));
}

}  // namespace
}  // namespace msgkit
