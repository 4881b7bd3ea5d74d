// StorageReflectSessionTest.cpp — the tree database protocol, checked by independent Python clients over loopback.
#include "msgkit/reflector/StorageReflectSession.h"

#include "ServerTestSupport.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include "support/PythonPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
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

/// A storage session that, once told to, stores its own node "echo" whenever it hears
/// of a change to a node named "n": an edit made while a change is being announced.
class EchoingSession : public StorageReflectSession {
 public:
  void QueueNodeUpdate(DataNode& node, const MessageRef& oldPayload, bool isBeingRemoved) override {
    StorageReflectSession::QueueNodeUpdate(node, oldPayload, isBeingRemoved);
    if (echoes && !isBeingRemoved && node.GetNodeName() == "n") {
      EXPECT_EQ(StoreDataNode("echo", node.GetPayload(), true, true, false, false, nullptr), 0);
    }
  }
  bool echoes = false;  // loop thread only
};

/// A storage factory that keeps the ban and require commands its sessions pass on; its
/// sessions are echoing ones (silent until told).
class RecordingFactory : public StorageReflectSessionFactory {
 public:
  AbstractReflectSession* CreateSession(const String&) override {
    EchoingSession* session = NewObject<EchoingSession>();
    if (session != nullptr && ConfigureSession(*session) != 0) {
      delete session;  // never referenced: the server has not seen it
      return nullptr;
    }
    return session;
  }
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef& msg, void*) override {
    passedOn.push_back(msg->what);
  }
  std::vector<uint32_t> passedOn;  // loop thread only
};

/// A server with a storage factory on a free loopback port, run on a thread of its own.
// Subscribes `client` quietly to the `keys` ("SUBSCRIBE:..." fields) and waits until the
// server has taken them.
void SubscribeQuietly(TestClient& client, std::initializer_list<const char*> keys) {
  MessageRef command = ObtainMessageFromPool(kCommandSetParameters);
  for (const char* key : keys) ASSERT_EQ(command->AppendBool(key, true), 0);
  ASSERT_EQ(command->AppendBool(kFieldQuietSubscribe, true), 0);
  ASSERT_TRUE(client.Send(command));
  ASSERT_TRUE(client.SendWhat(kCommandPing));
  MessageRef pong = client.Receive();
  ASSERT_TRUE(pong);
  ASSERT_EQ(pong->what, kResultPong);
}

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
  /// Connects the server's first client and finds its storage session.
  void ConnectFirstClient(TestClient& client, StorageReflectSession*& session) {
    ASSERT_TRUE(client.Connect(port_));
    ASSERT_TRUE(WaitForStorageSessions(1));
    ASSERT_TRUE(loop_->RunOnLoop([&] { session = StorageSessions().front(); }));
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

TEST_F(StoragePeerTest, OverlappingSubscribersEachGetTheirOwnResult) {
  StartServer();
  RunScenario("overlapping_subscribers");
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

TEST_F(StoragePeerTest, StoredBytesLimitRefusesGrowthUntilBytesAreFreed) {
  factory_->SetMaxStoredBytesPerSession(1000);
  StartServer();
  RunScenario("stored_bytes");
}

TEST_F(StoragePeerTest, OneMessageCompilesAtMost1024Patterns) {
  test::LevelledLog log;
  StartServer();
  RunScenario("pattern_cap");
  EXPECT_NE(log.WaitForContaining(kLogError, "1025 patterns in one message; 1 past the limit of 1024 refused"), "");
  EXPECT_NE(log.WaitForContaining(kLogError, "1025 subscriptions in one message; 1 past the limit of 1024"), "");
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

TEST_F(StoragePeerTest, StoringAPathAgainReachesTheNodeNowThere) {
  // Between two stores of one path, the tree changes (or not): the second store writes
  // the node found at the path now, and never one that left it.
  struct Row {
    const char* name;
    std::function<void(StorageReflectSession&)> between;
    bool sameNode;  // the first store's node still holds the path
  };
  const Row rows[] = {
      {"NothingChanged", [](StorageReflectSession&) {}, true},
      {"OtherPathStored",
       [](StorageReflectSession& s) {
         EXPECT_EQ(s.StoreDataNode("x/y", ObtainMessageFromPool(9), true, true, false, false, nullptr), 0);
       },
       true},
      {"LeafRemoved",
       [](StorageReflectSession& s) { EXPECT_EQ(s.DeleteMatchingNodes("a/b/c", ConstQueryFilterRef(), false), 0); },
       false},
      {"TopRemoved",
       [](StorageReflectSession& s) { EXPECT_EQ(s.DeleteMatchingNodes("a", ConstQueryFilterRef(), false), 0); },
       false},
      {"MiddleReplaced",
       [](StorageReflectSession& s) {
         DataNode* a = s.FindNodeByPath(String("a"));
         ASSERT_NE(a, nullptr);
         EXPECT_EQ(a->AdoptChild(ObtainDataNode(String("b"), MessageRef()), nullptr, nullptr), 0);
       },
       false},
  };
  StartServer();
  TestClient client;
  ASSERT_TRUE(client.Connect(port_));
  ASSERT_TRUE(WaitForStorageSessions(1));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(loop_->RunOnLoop([&] {
      StorageReflectSession& session = *StorageSessions().front();
      (void)session.DeleteMatchingNodes("*", ConstQueryFilterRef(), true);
      const MessageRef first = ObtainMessageFromPool(1);
      const MessageRef second = ObtainMessageFromPool(2);
      ASSERT_EQ(session.StoreDataNode("a/b/c", first, true, true, false, false, nullptr), 0);
      const DataNodeRef firstNode(session.FindNodeByPath(String("a/b/c")));
      ASSERT_TRUE(firstNode);
      row.between(session);
      ASSERT_EQ(session.StoreDataNode("a/b/c", second, true, true, false, false, nullptr), 0);
      const DataNode* now = session.FindNodeByPath(String("a/b/c"));
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(now->GetPayload().GetItem(), second.GetItem());
      EXPECT_EQ(now == firstNode.GetItem(), row.sameNode);
      if (!row.sameNode) EXPECT_EQ(firstNode->GetPayload().GetItem(), first.GetItem());  // left alone
    }));
  }
}

TEST_F(StoragePeerTest, ChangeOfAMovedNodeIsReportedAtItsNewPath) {
  // Reports of one node in a row share its path: a node moved in between is reported
  // where it is now.
  StartServer();
  TestClient writer;
  ASSERT_TRUE(writer.Connect(port_));
  ASSERT_TRUE(WaitForStorageSessions(1));
  TestClient watcher;
  ASSERT_TRUE(watcher.Connect(port_));
  ASSERT_TRUE(WaitForStorageSessions(2));
  ASSERT_NO_FATAL_FAILURE(SubscribeQuietly(watcher, {"SUBSCRIBE:*/n"}));

  std::vector<std::string> expected;
  auto change = [&](bool move) {
    ASSERT_TRUE(loop_->RunOnLoop([&] {
      StorageReflectSession* session = nullptr;
      for (StorageReflectSession* s : StorageSessions()) {
        if (s->GetSubscriptions().GetNumPatterns() == 0) session = s;
      }
      ASSERT_NE(session, nullptr);
      if (move) {
        DataNode* x = session->FindNodeByPath(String("x"));
        ASSERT_NE(x, nullptr);
        const DataNodeRef n(x->FindChild(String("n")));
        ASSERT_TRUE(n);
        ASSERT_EQ(x->DetachChild(String("n"), nullptr, false, nullptr), 0);
        ASSERT_EQ(session->StoreDataNode("y", MessageRef(), true, true, true, false, nullptr), 0);
        ASSERT_EQ(session->FindNodeByPath(String("y"))->AdoptChild(n, session, nullptr), 0);
        n->SetPayload(ObtainMessageFromPool(2), session, false);
      } else {
        ASSERT_EQ(session->StoreDataNode("x/n", ObtainMessageFromPool(1), true, true, false, false, nullptr), 0);
      }
      const DataNode* n = session->FindNodeByPath(String(move ? "y/n" : "x/n"));
      ASSERT_NE(n, nullptr);
      String path;
      ASSERT_EQ(n->BuildNodePath(path, 0), 0);
      expected.push_back(path.Cstr());
      session->FlushPendingUpdates();
    }));
  };
  change(false);
  change(false);
  change(true);
  ASSERT_EQ(expected.size(), 3u);
  for (const std::string& path : expected) {
    SCOPED_TRACE(path);
    MessageRef result = watcher.Receive();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->what, kResultDataItems);
    EXPECT_TRUE(result->HasField(String(path.c_str()), kMessageTypeCode));
    EXPECT_EQ(result->GetNumFields(), 1u);
  }
}

TEST_F(StoragePeerTest, EditsOfOneNodeInARowReachItsSubscribersAsTheyAreNow) {
  // Two edits of one node: a watcher that unsubscribed, left or arrived in between hears
  // the second edit exactly when it subscribes to the node at that time.
  struct Watchers {
    TestClient a;
    TestClient b;
    TestClient c;  // connected only by a row
  };
  struct Row {
    const char* name;
    std::function<void(Watchers&)> between;
    bool aHears;
    bool bHears;
    bool cHears;
  };
  auto subscribe = [](TestClient& watcher) { SubscribeQuietly(watcher, {"SUBSCRIBE:n"}); };
  const Row rows[] = {
      {"NothingChanged", [](Watchers&) {}, true, true, false},
      {"FirstUnsubscribed",
       [](Watchers& w) {
         MessageRef command = ObtainMessageFromPool(kCommandRemoveParameters);
         ASSERT_EQ(command->AppendString(kFieldKeys, "SUBSCRIBE:n"), 0);
         ASSERT_TRUE(w.a.Send(command));
         ASSERT_TRUE(w.a.SendWhat(kCommandPing));
         MessageRef pong = w.a.Receive();
         ASSERT_TRUE(pong);
         ASSERT_EQ(pong->what, kResultPong);
       },
       false, true, false},
      {"FirstLeft",
       [this](Watchers& w) {
         w.a.Close();
         ASSERT_TRUE(WaitForStorageSessions(2));  // the writer and the second
       },
       false, true, false},
      {"ThirdArrived",
       [this, subscribe](Watchers& w) {
         ASSERT_TRUE(w.c.Connect(port_));
         ASSERT_TRUE(WaitForStorageSessions(4));
         subscribe(w.c);
       },
       true, true, true},
      {"SecondLeftAndThirdArrived",
       [this, subscribe](Watchers& w) {
         w.b.Close();
         ASSERT_TRUE(WaitForStorageSessions(2));
         ASSERT_TRUE(w.c.Connect(port_));
         ASSERT_TRUE(WaitForStorageSessions(3));
         subscribe(w.c);
       },
       true, false, true},
  };
  StartServer();
  TestClient writer;
  StorageReflectSession* writing = nullptr;  // loop thread only; the writer stays connected
  ASSERT_NO_FATAL_FAILURE(ConnectFirstClient(writer, writing));
  auto edit = [&](int32_t what) {
    ASSERT_TRUE(loop_->RunOnLoop([&] {
      ASSERT_EQ(writing->StoreDataNode("n", ObtainMessageFromPool(what), true, true, false, false, nullptr), 0);
      writing->FlushPendingUpdates();
    }));
  };
  // The watcher's next Message is the second edit when it hears it, else its pong.
  auto expectHeard = [](TestClient& watcher, bool hears) {
    ASSERT_TRUE(watcher.SendWhat(kCommandPing));
    MessageRef next = watcher.Receive();
    ASSERT_TRUE(next);
    if (hears) {
      ASSERT_EQ(next->what, kResultDataItems);
      MessageFieldIterator it = next->IterateFieldNames(kMessageTypeCode);
      const String* path = it.NextName();
      ASSERT_NE(path, nullptr);
      MessageRef payload;
      ASSERT_EQ(next->ReadMessage(*path, 0, payload), 0);
      EXPECT_EQ(payload->what, 2u);
      next = watcher.Receive();
      ASSERT_TRUE(next);
    }
    EXPECT_EQ(next->what, kResultPong);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Watchers w;
    ASSERT_TRUE(w.a.Connect(port_));
    ASSERT_TRUE(w.b.Connect(port_));
    ASSERT_TRUE(WaitForStorageSessions(3));
    subscribe(w.a);
    subscribe(w.b);
    edit(1);
    for (TestClient* watcher : {&w.a, &w.b}) {
      MessageRef first = watcher->Receive();
      ASSERT_TRUE(first);
      EXPECT_EQ(first->what, kResultDataItems);
    }
    row.between(w);
    edit(2);
    if (row.aHears || w.a.Socket() >= 0) expectHeard(w.a, row.aHears);
    if (row.bHears || w.b.Socket() >= 0) expectHeard(w.b, row.bHears);
    if (row.cHears || w.c.Socket() >= 0) expectHeard(w.c, row.cHears);
    w.a.Close();
    w.b.Close();
    w.c.Close();
    ASSERT_TRUE(WaitForStorageSessions(1));
  }
}

TEST_F(StoragePeerTest, ResultsWaitingInAQueueKeepTheirValuesThroughLaterEditsOfTheNode) {
  // Many edits of one node in one pass: each result waits in the watchers' queues while
  // the later edits are announced, and must still hold its own edit when written.
  // More than the server holds results for reuse, fewer than a queue keeps as Messages.
  constexpr int32_t kEdits = 60;
  struct Row {
    const char* name;
    int watchers;
  };
  const Row rows[] = {{"OneWatcher", 1}, {"TwoWatchers", 2}};
  StartServer();
  TestClient writer;
  StorageReflectSession* writing = nullptr;  // loop thread only; the writer stays connected
  ASSERT_NO_FATAL_FAILURE(ConnectFirstClient(writer, writing));
  int32_t base = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::unique_ptr<TestClient>> watchers;
    for (int i = 0; i < row.watchers; ++i) {
      watchers.push_back(std::make_unique<TestClient>());
      ASSERT_TRUE(watchers.back()->Connect(port_));
      ASSERT_TRUE(WaitForStorageSessions(size_t(i) + 2));
      SubscribeQuietly(*watchers.back(), {"SUBSCRIBE:n"});
    }
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(loop_->RunOnLoop([&] {
        for (int32_t what = base + 1; what <= base + kEdits; ++what) {
          ASSERT_EQ(writing->StoreDataNode("n", ObtainMessageFromPool(what), true, true, false, false, nullptr), 0);
          writing->FlushPendingUpdates();
        }
      }));
      for (auto& watcher : watchers) {
        for (int32_t what = base + 1; what <= base + kEdits; ++what) {
          MessageRef next = watcher->Receive();
          ASSERT_TRUE(next);
          ASSERT_EQ(next->what, kResultDataItems);
          EXPECT_EQ(next->GetNumFields(), 1u);
          MessageFieldIterator it = next->IterateFieldNames(kMessageTypeCode);
          const String* path = it.NextName();
          ASSERT_NE(path, nullptr);
          MessageRef payload;
          ASSERT_EQ(next->ReadMessage(*path, 0, payload), 0);
          EXPECT_EQ(payload->what, uint32_t(what));
        }
      }
      base += kEdits;
    }
    for (auto& watcher : watchers) watcher->Close();
    ASSERT_TRUE(WaitForStorageSessions(1));
  }
}

TEST_F(StoragePeerTest, AnEditMadeWhileAChangeIsAnnouncedLeavesTheRestOfItsSubscribersReached) {
  // The first subscriber of "n" stores its "echo" while it hears of the change: the
  // watcher after it still hears of "n", and of the echo too, edit after edit.
  StartServer();
  TestClient writer;
  StorageReflectSession* writing = nullptr;  // loop thread only; the writer stays connected
  ASSERT_NO_FATAL_FAILURE(ConnectFirstClient(writer, writing));
  auto connectAndSubscribe = [&](TestClient& client, size_t sessions, const char* pattern) {
    ASSERT_TRUE(client.Connect(port_));
    ASSERT_TRUE(WaitForStorageSessions(sessions));
    if (pattern == nullptr) {
      SubscribeQuietly(client, {"SUBSCRIBE:n"});
    } else {
      SubscribeQuietly(client, {"SUBSCRIBE:n", pattern});
    }
  };
  TestClient echoer;
  connectAndSubscribe(echoer, 2, nullptr);
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    for (StorageReflectSession* s : StorageSessions()) {
      if (s != writing) static_cast<EchoingSession*>(s)->echoes = true;
    }
  }));
  TestClient watcher;
  connectAndSubscribe(watcher, 3, "SUBSCRIBE:echo");
  for (int32_t what = 1; what <= 3; ++what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(loop_->RunOnLoop([&] {
      ASSERT_EQ(writing->StoreDataNode("n", ObtainMessageFromPool(what), true, true, false, false, nullptr), 0);
      writing->FlushPendingUpdates();
    }));
    ASSERT_TRUE(watcher.SendWhat(kCommandPing));
    std::vector<std::string> heard;  // the last clause of each path, with its payload's code
    for (MessageRef next = watcher.Receive(); next && next->what != kResultPong; next = watcher.Receive()) {
      ASSERT_EQ(next->what, kResultDataItems);
      MessageFieldIterator it = next->IterateFieldNames(kMessageTypeCode);
      const String* path;
      while ((path = it.NextName()) != nullptr) {
        MessageRef payload;
        ASSERT_EQ(next->ReadMessage(*path, 0, payload), 0);
        const char* slash = strrchr(path->Cstr(), '/');
        heard.push_back(std::string(slash != nullptr ? slash + 1 : path->Cstr()) + "=" + std::to_string(payload->what));
      }
    }
    std::sort(heard.begin(), heard.end());
    const std::string code = std::to_string(what);
    EXPECT_EQ(heard, (std::vector<std::string>{"echo=" + code, "n=" + code}));
  }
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

// A Message with `levels` levels of sub-messages below it, one "n" per level.
MessageRef NestedMessage(uint32_t what, uint32_t levels) {
  MessageRef top = ObtainMessageFromPool(what);
  MessageRef level = top;
  for (uint32_t i = 0; i < levels; ++i) {
    MessageRef below = ObtainMessageFromPool(0);
    EXPECT_EQ(level->AppendMessage("n", below), 0);
    level = below;
  }
  return top;
}

uint32_t LevelsBelow(const Message& msg) {
  uint32_t levels = 0;
  MessageRef level;
  for (const Message* at = &msg; at->ReadMessage("n", 0, level) == 0; at = level.GetItem()) ++levels;
  return levels;
}

// Everything `client` receives before the answer to a ping; empty and false when the
// connection broke (a reply our reader refused closes it).
bool Barrier(TestClient& client, std::vector<MessageRef>& before) {
  before.clear();
  if (!client.SendWhat(kCommandPing)) return false;
  for (MessageRef msg = client.Receive(); msg; msg = client.Receive()) {
    if (msg->what == kResultPong) return true;
    before.push_back(msg);
  }
  return false;
}

// The child tree `name` below a data tree, or null.
MessageRef Kid(const MessageRef& tree, const std::string& name) {
  MessageRef kids;
  MessageRef kid;
  if (!tree || tree->ReadMessage("kids", 0, kids) != 0 || kids->ReadMessage(name.c_str(), 0, kid) != 0) {
    return MessageRef();
  }
  return kid;
}

struct TreeRow {
  const char* name;
  uint32_t clauses;        // of the stored path, below the session node
  uint32_t payloadLevels;  // sub-message levels of the stored payload
  bool stored;
  bool inHostTree;  // the payload reads back in the host's tree
  bool inOwnTree;   // the payload reads back in the tree of the node's own path
};

// The "!Pr7" for a host node holds the host's tree one level down and each node level
// below it two more (a "kids" Message, then the child's tree): a node c clauses below
// its session node (depth c + 2) has its payload at level 2c + 4, and the payload's own
// levels come on top; in its own tree the payload lies at level 2. Readers take 64
// levels below the top Message, so deeper trees are cut; paths take 64 clauses below the
// session node (its host and session clauses do not count).
const TreeRow kTreeRows[] = {
    {"DeepestPath", 64, 0, true, false, true},
    {"PastTheDeepestPath", 65, 0, false, false, false},
    {"ThirtyClausesFlat", 30, 0, true, true, true},  // payload at level 64
    {"ThirtyOneClausesFlat", 31, 0, true, false, true},
    {"OneClauseDeepestPayloadOfAStore", 1, 63, true, false, false},  // a "!Pc4" carries at most 63
    {"OneClausePayloadAtTheLimit", 1, 58, true, true, true},         // 6 + 58
    {"OneClausePayloadPastTheLimit", 1, 59, true, false, true},
    {"FifteenClausesThirtyLevels", 15, 30, true, true, true},  // 34 + 30
};

// The payload's levels at the end of `clauses` - 1 "x" kids below `tree`, or -1 when the
// tree stops before it.
int32_t PayloadLevelsDown(MessageRef tree, uint32_t clauses) {
  for (uint32_t c = 1; tree && c < clauses; ++c) tree = Kid(tree, "x");
  MessageRef data;
  if (!tree || tree->ReadMessage("data", 0, data) != 0) return -1;
  return static_cast<int32_t>(LevelsBelow(*data));
}

TEST_F(StoragePeerTest, PathsTakeSixtyFourClausesAndDeepTreesAreCut) {
  StartServer();
  TestClient writer;
  TestClient reader;
  ASSERT_TRUE(writer.Connect(port_));
  ASSERT_TRUE(reader.Connect(port_));
  ASSERT_TRUE(writer.SendWhat(kCommandGetParameters));
  MessageRef parameters = writer.Receive();
  ASSERT_TRUE(parameters);
  String root;  // "/<host>/<session id>"
  ASSERT_EQ(parameters->ReadString(kParamRootPath, 0, root), 0);
  const std::string rootText = root.Cstr();
  const std::string host = rootText.substr(1, rootText.find('/', 1) - 1);
  const std::string id = rootText.substr(rootText.find('/', 1) + 1);

  for (size_t r = 0; r < std::size(kTreeRows); ++r) {
    const TreeRow& row = kTreeRows[r];
    SCOPED_TRACE(row.name);
    const std::string top = "r" + std::to_string(r);
    std::string path = top;
    for (uint32_t c = 1; c < row.clauses; ++c) path += "/x";
    MessageRef store = ObtainMessageFromPool(kCommandSetData);
    ASSERT_EQ(store->AppendMessage(path.c_str(), NestedMessage(0, row.payloadLevels)), 0);
    ASSERT_TRUE(writer.Send(store));
    std::vector<MessageRef> answers;
    ASSERT_TRUE(Barrier(writer, answers));
    EXPECT_EQ(answers.size(), row.stored ? 0u : 1u);
    if (!row.stored && answers.size() == 1) {
      MessageRef rejected;
      EXPECT_EQ(answers[0]->what, kResultLimitReached);
      ASSERT_EQ(answers[0]->ReadMessage(kFieldRejected, 0, rejected), 0);
      EXPECT_EQ(rejected->what, kCommandSetData);
      EXPECT_TRUE(rejected->HasField(path.c_str()));
    }

    // The whole host, the deepest view a pattern gives, through this library's reader.
    MessageRef request = ObtainMessageFromPool(kCommandGetDataTrees);
    ASSERT_EQ(request->AppendString(kFieldKeys, "/*"), 0);
    ASSERT_TRUE(reader.Send(request));
    MessageRef reply = reader.Receive();
    ASSERT_TRUE(reply) << "the data tree reply could not be read";
    ASSERT_EQ(reply->what, kResultDataTrees);
    MessageRef tree;
    ASSERT_EQ(reply->ReadMessage(("/" + host).c_str(), 0, tree), 0);
    tree = Kid(Kid(tree, id), top);
    EXPECT_EQ(static_cast<bool>(tree), row.stored);  // nothing of a refused path is made
    EXPECT_EQ(PayloadLevelsDown(tree, row.clauses), row.inHostTree ? int32_t(row.payloadLevels) : -1);

    // The node's own tree.
    const std::string own = rootText + "/" + path;
    request = ObtainMessageFromPool(kCommandGetDataTrees);
    ASSERT_EQ(request->AppendString(kFieldKeys, own.c_str()), 0);
    ASSERT_TRUE(reader.Send(request));
    reply = reader.Receive();
    ASSERT_TRUE(reply) << "the data tree reply could not be read";
    ASSERT_EQ(reply->what, kResultDataTrees);
    tree = MessageRef();
    (void)reply->ReadMessage(own.c_str(), 0, tree);
    EXPECT_EQ(static_cast<bool>(tree), row.stored);
    EXPECT_EQ(PayloadLevelsDown(tree, 1), row.inOwnTree ? int32_t(row.payloadLevels) : -1);
  }
}

TEST_F(StoragePeerTest, RejectionOfACommandAtTheNestingLimitReadsBack) {
  StartServer();
  TestClient client;
  ASSERT_TRUE(client.Connect(port_));
  struct Row {
    const char* name;
    uint32_t what;
    uint32_t levels;
    uint32_t result;
    uint32_t returnedLevels;  // of the command in "!Rjct"
  };
  const Row rows[] = {
      {"UnsupportedAtTheLimit", MakeTypeCode("!Pc0"), 64, kResultUnsupported, 0},  // would sit at 65
      {"UnsupportedJustBelow", MakeTypeCode("!PcB"), 63, kResultUnsupported, 63},  // fits whole
      {"KickWithoutPrivilegeAtTheLimit", kCommandKick, 64, kResultNoPrivilege, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(client.Send(NestedMessage(row.what, row.levels)));
    MessageRef reply = client.Receive();
    ASSERT_TRUE(reply) << "the rejection could not be read";
    EXPECT_EQ(reply->what, row.result);
    MessageRef rejected;
    ASSERT_EQ(reply->ReadMessage(kFieldRejected, 0, rejected), 0);
    EXPECT_EQ(rejected->what, row.what);
    EXPECT_EQ(LevelsBelow(*rejected), row.returnedLevels);
  }
}

/// A storage session whose start fails after its nodes were made (a subclass that
/// cannot set itself up): the server detaches it at once, inside the call that added it.
class FailingStartSession : public StorageReflectSession {
 public:
  [[nodiscard]] int32_t OnAttachedToServer() override {
    (void)StorageReflectSession::OnAttachedToServer();
    return -1;
  }
};

/// A storage session that, on the first result it hears, adds a session whose start
/// fails: a subclass that reacts to a change by starting a helper session.
class StartsAHelperOnItsFirstResult : public StorageReflectSession {
 public:
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override {
    if (!started_ && &from == this && msg && msg->what == kResultDataItems) {
      started_ = true;
      (void)GetOwner()->AddSessionWithSocket(AbstractReflectSessionRef(NewObject<FailingStartSession>()), -1);
    }
    StorageReflectSession::MessageReceivedFromSession(from, msg, userData);
  }

 private:
  bool started_ = false;
};

class StartsAHelperFactory : public StorageReflectSessionFactory {
 public:
  AbstractReflectSession* CreateSession(const String&) override {
    StartsAHelperOnItsFirstResult* session = NewObject<StartsAHelperOnItsFirstResult>();
    if (session != nullptr && ConfigureSession(*session) != 0) {
      delete session;  // never referenced: the server has not seen it
      return nullptr;
    }
    return session;
  }
};

// The last storage session to leave, when it hears its own changes, is told of its
// nodes' removal once they are gone, so the tree is empty. A session started and failed
// during that announcement left an empty tree too, and took the shared data with it while
// the announcement still walked it (a read of freed memory, which AddressSanitizer
// reports). The shared data goes with the last session, not with the last node.
TEST(StorageReflectSessionSharedDataTest, OutlivesAnAnnouncementInWhichASessionStartsAndFails) {
  SetLocalhostAddressOverride(kLoopbackIPAddress);
  ReflectServer server;
  server.SetDoLogging(false);
  Ref<StartsAHelperFactory> factory(new StartsAHelperFactory);
  ASSERT_EQ(server.InstallAcceptFactory(0, factory), 0);
  LoopThread loop(server);
  loop.Start();
  auto storageSessions = [&] {
    size_t n = 0;
    SessionTable::Iterator it = server.GetSessions();
    for (AbstractReflectSessionRef* next; (next = it.NextValue()) != nullptr;) {
      n += dynamic_cast<StorageReflectSession*>(next->GetItem()) != nullptr ? 1 : 0;
    }
    return n;
  };
  {
    TestClient client;
    ASSERT_TRUE(client.Connect(factory->GetPort()));
    ASSERT_TRUE(loop.WaitOnLoop([&] { return storageSessions() == 1; }));
    // Hears of every session node, its own removal included (its own changes too).
    SubscribeQuietly(client, {"SUBSCRIBE:/*/*", kParamReflectToSelf});
  }  // closed: the session leaves, and hears of its own node going
  ASSERT_TRUE(loop.WaitOnLoop([&] { return storageSessions() == 0; }));
  bool sharedDataLeft = true;
  ASSERT_TRUE(loop.RunOnLoop([&] { sharedDataLeft = server.GetCentralState().HasField(kCentralStateSharedData); }));
  EXPECT_FALSE(sharedDataLeft) << "the last session to leave takes the shared data with it";

  // The server goes on: a new client stores, and another hears of its node.
  TestClient next;
  ASSERT_TRUE(next.Connect(factory->GetPort()));
  MessageRef store = ObtainMessageFromPool(kCommandSetData);
  ASSERT_EQ(store->AppendMessage("x", ObtainMessageFromPool(7)), 0);
  ASSERT_TRUE(next.Send(store));
  ASSERT_TRUE(next.SendWhat(kCommandPing));
  MessageRef pong = next.Receive();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->what, kResultPong);
  TestClient reader;
  ASSERT_TRUE(reader.Connect(factory->GetPort()));
  MessageRef get = ObtainMessageFromPool(kCommandGetData);
  ASSERT_EQ(get->AppendString(kFieldKeys, "x"), 0);
  ASSERT_TRUE(reader.Send(get));
  MessageRef reply = reader.Receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->what, kResultDataItems);
  reader.Close();
  next.Close();
  ASSERT_TRUE(loop.WaitOnLoop([&] { return storageSessions() == 0; }));
  EXPECT_EQ(loop.Stop(), 0);
  server.Cleanup();
  SetLocalhostAddressOverride(0);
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

// A storage session that counts the times the server's code looks at it as a storage
// session: every walk over the server's sessions does.
class AskedSession : public StorageReflectSession {
 public:
  StorageReflectSession* AsStorageSession() override {
    ++asked;
    return this;
  }
  uint32_t asked = 0;
};

void SubscribeInProcess(StorageReflectSession& session, const char* pattern) {
  MessageRef command = ObtainMessageFromPool(kCommandSetParameters);
  ASSERT_TRUE(command);
  ASSERT_EQ(command->AppendBool((std::string(kParamSubscribePrefix) + pattern).c_str(), true), 0);
  ASSERT_EQ(command->AppendBool(kFieldQuietSubscribe, true), 0);
  session.MessageReceivedFromGateway(command, nullptr);
}

// A crowd of clients connecting: the nodes of each newcomer are offered only to the
// sessions with patterns of their depth, so attaching costs the same however many
// sessions are there; those that can match still count as subscribers, also after
// others subscribed, unsubscribed or left.
TEST(StorageReflectSessionAttachTest, NewNodesAreOfferedOnlyToSessionsWithPatternsOfTheirDepth) {
  ReflectServer server;  // not running: sessions attach on this thread
  server.SetDoLogging(false);
  std::vector<Ref<AskedSession>> crowd;
  for (int i = 0; i < 100; ++i) {
    crowd.emplace_back(NewObject<AskedSession>());
    ASSERT_EQ(server.AddSessionWithSocket(crowd.back(), -1), 0);
  }
  Ref<AskedSession> sessionWatcher(NewObject<AskedSession>());  // session nodes: 2 clauses
  Ref<AskedSession> deepWatcher(NewObject<AskedSession>());     // 3 clauses: never a session node
  Ref<AskedSession> leaver(NewObject<AskedSession>());          // watches, then goes
  Ref<AskedSession> quitter(NewObject<AskedSession>());         // watches, then unsubscribes
  for (const Ref<AskedSession>& watcher : {sessionWatcher, deepWatcher, leaver, quitter}) {
    ASSERT_EQ(server.AddSessionWithSocket(watcher, -1), 0);
  }
  SubscribeInProcess(*sessionWatcher, "/*/*");
  SubscribeInProcess(*sessionWatcher, "/*/*/guiclient");
  SubscribeInProcess(*deepWatcher, "/*/*/guiclient");
  SubscribeInProcess(*leaver, "/*/*");
  SubscribeInProcess(*quitter, "/*/*");
  MessageRef remove = ObtainMessageFromPool(kCommandRemoveParameters);
  ASSERT_TRUE(remove);
  ASSERT_EQ(remove->AppendString(kFieldKeys, (std::string(kParamSubscribePrefix) + "/*/*").c_str()), 0);
  quitter->MessageReceivedFromGateway(remove, nullptr);
  server.AddLameDuckSession(leaver);
  server.EndServer();  // one run that only removes the leaver
  ASSERT_EQ(server.RunEventLoop(), 0);
  ASSERT_FALSE(leaver->IsAttachedToServer());
  for (const Ref<AskedSession>& session : crowd) session->asked = 0;
  deepWatcher->asked = 0;
  quitter->asked = 0;

  Ref<AskedSession> newcomer(NewObject<AskedSession>());
  ASSERT_EQ(server.AddSessionWithSocket(newcomer, -1), 0);
  uint32_t crowdAsked = 0;
  for (const Ref<AskedSession>& session : crowd) crowdAsked += session->asked;
  EXPECT_EQ(crowdAsked, 0u);
  EXPECT_EQ(deepWatcher->asked, 0u);
  EXPECT_EQ(quitter->asked, 0u);
  const DataNode::SubscriberTable& subscribers = newcomer->GetSessionNode()->GetSubscribers();
  EXPECT_EQ(subscribers.GetNumItems(), 1u);
  EXPECT_TRUE(subscribers.ContainsKey(String(sessionWatcher->SessionIdText())));
  server.Cleanup();
}

}  // namespace
}  // namespace msgkit
