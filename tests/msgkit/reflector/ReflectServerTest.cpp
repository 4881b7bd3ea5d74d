// ReflectServerTest.cpp — the server loop with real loopback clients and socket-pair peers.
#include "msgkit/reflector/ReflectServer.h"

#include "ServerTestSupport.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/reflector/DumbReflectSession.h"
#include "msgkit/reflector/DumbReflectSessionFactory.h"
#include "msgkit/reflector/ExecutionCheckpoint.h"
#include "msgkit/reflector/MemoryAllocator.h"
#include "msgkit/reflector/RateLimitSessionIOPolicy.h"
#include "msgkit/system/TimeUtility.h"
#include "platform/SignalCatcher.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SONAVO_TEST_ASAN_HEAP 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace msgkit {
namespace {

using test::LevelledLog;
using test::LoopThread;
using test::TestClient;

constexpr uint32_t kLoopback = kLoopbackIPAddress;

/// A reflecting session with knobs for the failure paths and counters of what it saw.
class ProbeSession : public DumbReflectSession {
 public:
  const char* TypeName() const override { return "Probe Session"; }
  int32_t OnAttachedToServer() override {
    ++attached;
    if (refuseAttach) return -1;
    if (stallLimitMicros != 0) SetOutputStallLimit(stallLimitMicros);
    return DumbReflectSession::OnAttachedToServer();
  }
  void AboutToDetachFromServer() override {
    ++detached;
    DumbReflectSession::AboutToDetachFromServer();
  }
  bool OnConnectionClosed() override {
    ++closed;
    return !stayOnClose;
  }
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override {
    lastReceived = msg.GetItem();
    DumbReflectSession::MessageReceivedFromSession(from, msg, userData);
  }

  bool refuseAttach = false;
  bool stayOnClose = false;
  uint64_t stallLimitMicros = 0;
  std::atomic<int> attached{0};
  std::atomic<int> detached{0};
  std::atomic<int> closed{0};
  const Message* lastReceived = nullptr;
};

/// Keeps retrying its outgoing connection and greets every new connection.
class ReconnectingSession : public DumbReflectSession {
 public:
  const char* TypeName() const override { return "Reconnecting Session"; }
  bool OnConnectionClosed() override {
    reconnectResult = ConnectAgain();
    return false;
  }
  void OnAsyncConnectCompleted() override { (void)AddOutgoingMessage(ObtainMessageFromPool(++connects)); }
  std::atomic<int> connects{0};
  std::atomic<int> reconnectResult{-2};
};

class RefusingFactory : public ReflectSessionFactory {
 public:
  AbstractReflectSession* CreateSession(const String&) override { return nullptr; }
};

class RefuseAllTable : public AllowedClientTable {
 public:
  bool IsClientAllowed(uint32_t) const override { return false; }
};

/// A socket pair whose one end is added to `server` with `session`; the other end is a client.
bool AddPairSession(ReflectServer& server, const AbstractReflectSessionRef& session, TestClient& client) {
  int32_t a = -1;
  int32_t b = -1;
  if (CreateConnectedSocketPair(&a, &b) != 0) return false;
  client.Adopt(b);
  return server.AddSessionWithSocket(session, a) == 0;
}

std::string Id(const AbstractReflectSession& session) { return session.SessionIdText(); }

MessageRef BigMessage(uint32_t bytes) {
  MessageRef msg = ObtainMessageFromPool(7);
  const std::string payload(bytes, 'x');
  EXPECT_EQ(msg->AppendString("data", String(payload.c_str())), 0);
  return msg;
}

/// Heap bytes in use by the whole process (the sanitizer's count under ASan).
size_t HeapBytesInUse() {
#ifdef SONAVO_TEST_ASAN_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

/// A forwarded log line as the mixer daemon sends it: several small fields.
MessageRef LogLineMessage(int i) {
  MessageRef msg = ObtainMessageFromPool(MakeTypeCode("ovt>"));
  EXPECT_EQ(msg->AppendInt32("level", 6), 0);
  EXPECT_EQ(msg->AppendInt64("time", 1'700'000'000'000'000LL + i), 0);
  EXPECT_EQ(msg->AppendString("source", "ravozo"), 0);
  EXPECT_EQ(msg->AppendString("text", String(("Subscription of client " + std::to_string(i) + " renewed").c_str())), 0);
  EXPECT_EQ(msg->AppendInt32("id", i), 0);
  return msg;
}

class ReflectServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loopback peers are then shown as 127.0.0.1 whatever this host's addresses are.
    SetLocalhostAddressOverride(kLoopback);
  }
  void TearDown() override {
    if (loop_.thread != nullptr) {
      EXPECT_EQ(loop_.thread->Stop(), 0);
    }
    delete loop_.thread;
    server_.Cleanup();
  }
  LoopThread& StartLoop() {
    loop_.thread = new LoopThread(server_);
    loop_.thread->Start();
    return *loop_.thread;
  }
  uint32_t NumSessionsOnLoop() {
    uint32_t n = 0;
    EXPECT_TRUE(loop_.thread->RunOnLoop([&] { n = server_.GetNumSessions(); }));
    return n;
  }
  bool WaitForSessions(uint32_t n) {
    return loop_.thread->WaitOnLoop([&] { return server_.GetNumSessions() == n; });
  }

  ReflectServer server_;
  struct {
    LoopThread* thread = nullptr;
  } loop_;
};

TEST_F(ReflectServerTest, RelaysEachClientsMessagesToTheOthersOnly) {
  ReflectSessionFactoryRef factory(new DumbReflectSessionFactory(false));
  ASSERT_EQ(server_.InstallAcceptFactory(0, factory), 0);
  const uint16_t port = factory->GetPort();
  ASSERT_NE(port, 0);
  StartLoop();
  TestClient a, b, c;
  ASSERT_TRUE(a.Connect(port));
  ASSERT_TRUE(b.Connect(port));
  ASSERT_TRUE(c.Connect(port));
  ASSERT_TRUE(WaitForSessions(4));  // three clients and the loop's control session

  MessageRef sent = ObtainMessageFromPool(111);
  ASSERT_EQ(sent->AppendString("text", "hello"), 0);
  ASSERT_TRUE(a.Send(sent));
  for (TestClient* receiver : {&b, &c}) {
    MessageRef got = receiver->Receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->what, 111u);
    String text;
    EXPECT_EQ(got->ReadString("text", text), 0);
    EXPECT_STREQ(text.Cstr(), "hello");
  }
  // b's reply is the first thing a receives: its own Message never came back.
  ASSERT_TRUE(b.SendWhat(222));
  MessageRef atA = a.Receive();
  ASSERT_TRUE(atA);
  EXPECT_EQ(atA->what, 222u);
  MessageRef atC = c.Receive();
  ASSERT_TRUE(atC);
  EXPECT_EQ(atC->what, 222u);
}

TEST_F(ReflectServerTest, ReflectToSelfReturnsMessagesToTheSender) {
  ReflectSessionFactoryRef factory(new DumbReflectSessionFactory(true));
  ASSERT_EQ(server_.InstallAcceptFactory(0, factory), 0);
  StartLoop();
  TestClient a, b;
  ASSERT_TRUE(a.Connect(factory->GetPort()));
  ASSERT_TRUE(b.Connect(factory->GetPort()));
  ASSERT_TRUE(WaitForSessions(3));
  ASSERT_TRUE(a.SendWhat(333));
  for (TestClient* receiver : {&a, &b}) {
    MessageRef got = receiver->Receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->what, 333u);
  }
}

TEST_F(ReflectServerTest, SendToAllSessionsHandsEveryoneTheSameMessage) {
  Ref<ProbeSession> s1(new ProbeSession), s2(new ProbeSession), s3(new ProbeSession);
  TestClient c1, c2, c3;
  ASSERT_TRUE(AddPairSession(server_, s1, c1));
  ASSERT_TRUE(AddPairSession(server_, s2, c2));
  ASSERT_TRUE(AddPairSession(server_, s3, c3));
  MessageRef msg = ObtainMessageFromPool(1);
  s1->SendToAllSessions(msg, nullptr, false);
  EXPECT_EQ(s1->lastReceived, nullptr);
  EXPECT_EQ(s2->lastReceived, msg.GetItem());
  EXPECT_EQ(s3->lastReceived, msg.GetItem());
  MessageRef again = ObtainMessageFromPool(2);
  s1->SendToAllSessions(again, nullptr, true);
  EXPECT_EQ(s1->lastReceived, again.GetItem());
  EXPECT_EQ(s2->lastReceived, again.GetItem());
}

// The port the client's end of a connection got (its ephemeral port), from the client.
uint16_t LocalPortOf(int32_t socket) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

// A session's log lines name the client as it connected: its own address and port, never
// the server's listening port, nor the address that stands for 127.0.0.1 in node paths.
TEST_F(ReflectServerTest, LogsNewAndClosedSessionsAtDebugLevelNamingTheClient) {
  struct Row {
    const char* name;
    uint32_t localhostOverride;  // the machine's address shown for 127.0.0.1, 0 for none
    const char* hostText;  // the host text of node paths, when the row fixes it
  };
  const Row kRows[] = {{"PlainLoopbackClient", 0, nullptr},
                       {"LoopbackShownAsTheServersAddress", 0xC0000263, "192.0.2.99"}};
  LoopThread& loop = StartLoop();
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const uint32_t overrideBefore = LocalhostAddressOverride();
    SetLocalhostAddressOverride(row.localhostOverride);
    LevelledLog log;
    ReflectSessionFactoryRef factory(new DumbReflectSessionFactory(false));
    int32_t installed = -1;
    ASSERT_TRUE(loop.RunOnLoop([&] { installed = server_.InstallAcceptFactory(0, factory); }));
    ASSERT_EQ(installed, 0);
    TestClient client;
    ASSERT_TRUE(client.Connect(factory->GetPort()));
    const uint16_t clientPort = LocalPortOf(client.Socket());
    ASSERT_NE(clientPort, 0);
    ASSERT_TRUE(WaitForSessions(2));
    std::string id;
    std::string hostText;
    ASSERT_TRUE(loop.RunOnLoop([&] {
      SessionTable::Iterator it = server_.GetSessions();
      AbstractReflectSessionRef* session;
      while ((session = it.NextValue()) != nullptr) {
        if (strcmp((*session)->TypeName(), "Dumb Session") != 0) continue;
        id = Id(**session);
        hostText = (*session)->PeerHostName().Cstr();
      }
    }));
    ASSERT_FALSE(id.empty());
    if (row.hostText != nullptr) EXPECT_EQ(hostText, row.hostText);  // node paths keep the designed host text
    const std::string description = "Dumb Session " + id + " from [127.0.0.1:" + std::to_string(clientPort) + "]";
    EXPECT_TRUE(log.WaitFor(kLogDebug, "New " + description + " (2 total)"));
    client.Close();
    EXPECT_TRUE(log.WaitFor(kLogDebug, "Closed " + description + " (1 left)"));
    EXPECT_EQ(log.Count(kLogDebug, "Closed " + description + " (1 left)"), 1);
    ASSERT_TRUE(WaitForSessions(1));
    ASSERT_TRUE(loop.RunOnLoop([&] { (void)server_.UninstallAcceptFactory(factory->GetPort()); }));
    SetLocalhostAddressOverride(overrideBefore);
  }
}

TEST_F(ReflectServerTest, LoggingFlagSilencesTheServer) {
  LevelledLog log;
  server_.SetDoLogging(false);
  Ref<ProbeSession> session(new ProbeSession);
  TestClient peer;
  ASSERT_TRUE(AddPairSession(server_, session, peer));
  server_.Cleanup();
  for (const test::LoggedLine& line : log.Lines()) {
    EXPECT_EQ(line.text.find("Probe Session"), std::string::npos) << line.text;
  }
}

TEST_F(ReflectServerTest, FactoriesListenOnFixedAndFreePorts) {
  ReflectSessionFactoryRef first(new DumbReflectSessionFactory);
  ASSERT_EQ(server_.InstallAcceptFactory(0, first), 0);
  const uint16_t freePort = first->GetPort();
  ASSERT_NE(freePort, 0);
  EXPECT_EQ(server_.FindFactoryByPort(freePort).GetItem(), first.GetItem());

  EXPECT_EQ(server_.UninstallAcceptFactory(freePort), 0);
  EXPECT_EQ(first->GetPort(), 0);
  EXPECT_EQ(first->GetAcceptSocket(), -1);
  EXPECT_EQ(server_.UninstallAcceptFactory(freePort), -1);  // nothing there any more
  EXPECT_EQ(server_.GetNumFactories(), 0u);

  ASSERT_EQ(server_.InstallAcceptFactory(freePort, first), 0);  // a fixed port
  EXPECT_EQ(first->GetPort(), freePort);
  EXPECT_GE(first->GetAcceptSocket(), 0);

  // Port 0 first removes every factory installed before.
  ReflectSessionFactoryRef second(new DumbReflectSessionFactory);
  ASSERT_EQ(server_.InstallAcceptFactory(0, second), 0);
  EXPECT_EQ(server_.GetNumFactories(), 1u);
  EXPECT_FALSE(server_.FindFactoryByPort(freePort));
  EXPECT_EQ(first->GetPort(), 0);
  EXPECT_NE(second->GetPort(), 0);
}

// Clients connecting all at once while the loop is busy wait in the listen queue: with
// nothing accepted, every handshake of a burst completes. A short queue leaves the rest
// retrying their handshakes for seconds.
TEST_F(ReflectServerTest, ABurstOfConnectsWaitsInTheListenQueue) {
  ReflectSessionFactoryRef factory(new DumbReflectSessionFactory);
  ASSERT_EQ(server_.InstallAcceptFactory(0, factory, kLoopback), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(factory->GetPort());
  address.sin_addr.s_addr = htonl(kLoopback);
  constexpr int kClients = 200;
  std::vector<pollfd> pending;
  for (int i = 0; i < kClients; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    pending.push_back({fd, POLLOUT, 0});
    const int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ASSERT_TRUE(result == 0 || errno == EINPROGRESS) << strerror(errno);
  }
  std::vector<int> connected;
  const uint64_t deadline = CurrentRunTimeMicros() + 10'000'000;  // fail-safe only
  while (!pending.empty() && CurrentRunTimeMicros() < deadline) {
    ASSERT_GE(poll(pending.data(), pending.size(), 100), 0);
    for (size_t i = pending.size(); i-- > 0;) {
      if (pending[i].revents == 0) continue;
      int error = 0;
      socklen_t length = sizeof(error);
      EXPECT_EQ(getsockopt(pending[i].fd, SOL_SOCKET, SO_ERROR, &error, &length), 0);
      EXPECT_EQ(error, 0) << strerror(error);
      connected.push_back(pending[i].fd);
      pending.erase(pending.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  EXPECT_EQ(connected.size(), size_t{kClients}) << pending.size() << " handshakes still retrying";
  for (const pollfd& entry : pending) close(entry.fd);
  for (const int fd : connected) close(fd);
}

TEST_F(ReflectServerTest, BannerListsTheListeningPorts) {
  LevelledLog log;
  ReflectSessionFactoryRef f1(new DumbReflectSessionFactory), f2(new DumbReflectSessionFactory);
  ASSERT_EQ(server_.InstallAcceptFactory(0, f1), 0);
  const uint16_t p1 = f1->GetPort();
  // A second free port (learnt while the first is still taken) for a fixed-port install.
  uint16_t p2 = 0;
  const int32_t probe = CreateListeningSocket(0, 1, &p2, 0);
  ASSERT_GE(probe, 0);
  CloseSocketDescriptor(probe);
  ASSERT_EQ(server_.InstallAcceptFactory(p2, f2), 0);
  StartLoop();
  const std::string ports = " and listening on ports " + std::to_string(p1) + "," + std::to_string(p2) + ".";
  const std::string banner = log.WaitForContaining(kLogDebug, "MSGKIT Server is active");
  ASSERT_FALSE(banner.empty());
  EXPECT_NE(banner.find(ports), std::string::npos) << banner;
  EXPECT_TRUE(log.WaitFor(kLogDebug, "The server was compiled with MSGKIT version 1.0"));
}

struct RefusalCase {
  const char* name;
  bool factoryRefuses;  // else the allowed-client table refuses
};

TEST_F(ReflectServerTest, RefusedConnectionsAreLoggedAndClosed) {
  const RefusalCase kCases[] = {{"FactoryReturnsNoSession", true}, {"PeerNotInAllowedClientTable", false}};
  LevelledLog log;
  LoopThread& loop = StartLoop();
  for (const RefusalCase& row : kCases) {
    SCOPED_TRACE(row.name);
    ReflectSessionFactoryRef factory;
    if (row.factoryRefuses) {
      factory.SetItem(new RefusingFactory);
    } else {
      factory.SetItem(new DumbReflectSessionFactory);
      SetAllowedClientTable(AllowedClientTableRef(new RefuseAllTable));
    }
    int32_t installed = -1;
    ASSERT_TRUE(loop.RunOnLoop([&] { installed = server_.InstallAcceptFactory(0, factory); }));
    ASSERT_EQ(installed, 0);
    const std::string port = std::to_string(factory->GetPort());
    TestClient client;
    ASSERT_TRUE(client.Connect(factory->GetPort()));
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_TRUE(log.WaitFor(kLogDebug, "Session creation denied for [127.0.0.1] on port " + port + "."));
    if (!row.factoryRefuses) {
      // An outsider is worth a warning, not only a debug line.
      EXPECT_TRUE(log.WaitFor(kLogWarning, "Refused connection from [127.0.0.1] on port " + port +
                                               ": not an allowed client"));
    }
    EXPECT_EQ(NumSessionsOnLoop(), 1u);  // only the control session
    SetAllowedClientTable(AllowedClientTableRef());
  }
}

TEST_F(ReflectServerTest, EndingTwiceInOnePassDetachesOnce) {
  LevelledLog log;
  Ref<ProbeSession> session(new ProbeSession);
  TestClient peer;
  ASSERT_TRUE(AddPairSession(server_, session, peer));
  LoopThread& loop = StartLoop();
  ASSERT_TRUE(loop.RunOnLoop([&] {
    session->EndSession();
    session->EndSession();
    // Still attached until the end of the pass.
    EXPECT_EQ(session->GetOwner(), &server_);
  }));
  ASSERT_TRUE(WaitForSessions(1));
  EXPECT_EQ(session->detached.load(), 1);
  EXPECT_EQ(session->GetOwner(), nullptr);
  const std::string closed = "Closed Probe Session " + Id(*session) + " to [<unknown>:0] (1 left)";
  EXPECT_EQ(log.Count(kLogDebug, closed), 1);
}

// A session that names itself, as a subclass may.
class NamedProbeSession : public ProbeSession {
 public:
  explicit NamedProbeSession(const char* name) : name_(name) {}
  const char* SessionIdText() const override { return name_.c_str(); }

 private:
  std::string name_;
};

TEST_F(ReflectServerTest, SessionsAreFoundByTheirExactIdTextWhileAttached) {
  Ref<ProbeSession> first(new ProbeSession);
  Ref<ProbeSession> second(new ProbeSession);
  Ref<ProbeSession> named(new NamedProbeSession("named"));
  Ref<ProbeSession> numbered(new NamedProbeSession("4000000001"));
  Ref<ProbeSession> refused(new ProbeSession);
  refused->refuseAttach = true;
  TestClient peers[5];
  ASSERT_TRUE(AddPairSession(server_, first, peers[0]));
  ASSERT_TRUE(AddPairSession(server_, second, peers[1]));
  ASSERT_TRUE(AddPairSession(server_, named, peers[2]));
  ASSERT_TRUE(AddPairSession(server_, numbered, peers[3]));
  EXPECT_FALSE(AddPairSession(server_, refused, peers[4]));
  struct Case {
    std::string id;
    const AbstractReflectSession* expected;
  };
  const Case cases[] = {
      {Id(*first), first.GetItem()},
      {Id(*second), second.GetItem()},
      {"named", named.GetItem()},
      {"4000000001", numbered.GetItem()},
      {Id(*refused), nullptr},          // never attached
      {"0" + Id(*first), nullptr},      // the same number, another text
      {Id(*first) + " ", nullptr},
      {"", nullptr},
      {"named2", nullptr},
      {"99999999999", nullptr},         // past 32 bits
      {"14000000001", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("id \"" + c.id + "\"");
    EXPECT_EQ(server_.FindSessionById(c.id.c_str()).GetItem(), c.expected);
  }
  EXPECT_EQ(server_.FindSessionById(nullptr).GetItem(), nullptr);
  // Ended: gone at the end of its pass.
  LoopThread& loop = StartLoop();
  const uint32_t before = NumSessionsOnLoop();  // the loop's own session too
  ASSERT_TRUE(loop.RunOnLoop([&] { second->EndSession(); }));
  ASSERT_TRUE(WaitForSessions(before - 1));
  ASSERT_TRUE(loop.RunOnLoop([&] {
    EXPECT_EQ(server_.FindSessionById(Id(*second).c_str()).GetItem(), nullptr);
    EXPECT_EQ(server_.FindSessionById(Id(*first).c_str()).GetItem(), first.GetItem());
  }));
  ASSERT_EQ(loop.Stop(), 0);
  delete loop_.thread;
  loop_.thread = nullptr;
  server_.Cleanup();
  for (const Case& c : cases) {
    SCOPED_TRACE("after cleanup, id \"" + c.id + "\"");
    EXPECT_EQ(server_.FindSessionById(c.id.c_str()).GetItem(), nullptr);
  }
}

TEST_F(ReflectServerTest, RefusedAttachUndoesEverythingAndClosesTheSocket) {
  LevelledLog log;
  Ref<ProbeSession> session(new ProbeSession);
  session->refuseAttach = true;
  TestClient peer;
  EXPECT_FALSE(AddPairSession(server_, session, peer));
  EXPECT_EQ(session->attached.load(), 1);
  EXPECT_EQ(session->detached.load(), 1);
  EXPECT_EQ(session->GetOwner(), nullptr);
  EXPECT_FALSE(session->GetGateway());
  EXPECT_EQ(server_.GetNumSessions(), 0u);
  EXPECT_EQ(log.Count(kLogDebug, "Probe Session " + Id(*session) + " to [<unknown>:0] aborted startup (0 left)"), 1);
  EXPECT_TRUE(peer.WaitForClose());  // the call owned the socket and closed it, once
}

TEST_F(ReflectServerTest, StalledReaderIsDisconnectedAfterTheStallLimit) {
  LevelledLog log;
  Ref<ProbeSession> session(new ProbeSession);
  session->stallLimitMicros = 1'000'000;
  TestClient peer;  // never reads
  ASSERT_TRUE(AddPairSession(server_, session, peer));
  const std::string description = "Probe Session " + Id(*session) + " to [<unknown>:0]";
  LoopThread& loop = StartLoop();
  // Far more than the socket pair buffers; the peer reads nothing, so output stops moving.
  ASSERT_TRUE(loop.RunOnLoop([&] {
    for (int i = 0; i < 64; ++i) ASSERT_EQ(session->AddOutgoingMessage(BigMessage(64 * 1024)), 0);
  }));
  // Nothing else happens on the server: only the stall deadline can wake the loop now.
  EXPECT_TRUE(log.WaitFor(kLogWarning, "Connection for " + description +
                                           " timed out (output stall, no data movement for 1 seconds)."));
  EXPECT_TRUE(log.WaitFor(kLogDebug, "Closed " + description + " (1 left)"));
  EXPECT_EQ(session->closed.load(), 1);
}

TEST_F(ReflectServerTest, SessionOverItsOutputCapIsDropped) {
  LevelledLog log;
  Ref<ProbeSession> session(new ProbeSession);
  session->SetMaxQueuedOutputBytes(1024 * 1024);
  TestClient peer;  // never reads
  ASSERT_TRUE(AddPairSession(server_, session, peer));
  LoopThread& loop = StartLoop();
  int accepted = 0;
  bool refused = false;
  ASSERT_TRUE(loop.RunOnLoop([&] {
    for (int i = 0; i < 64 && !refused; ++i) {
      if (session->AddOutgoingMessage(BigMessage(64 * 1024)) == 0) {
        ++accepted;
      } else {
        refused = true;
      }
    }
  }));
  EXPECT_TRUE(refused);
  EXPECT_LE(accepted, 16);  // 16 × 64 KiB plus field overhead passes 1 MiB
  EXPECT_FALSE(log.WaitForContaining(kLogError, "Dropping Probe Session " + Id(*session)).empty());
  ASSERT_TRUE(WaitForSessions(1));
}

TEST_F(ReflectServerTest, DroppedSessionRefusesAtOnceAndBystandersStayServed) {
  LevelledLog log;
  Ref<ProbeSession> stalled(new ProbeSession), bystander(new ProbeSession);
  stalled->SetMaxQueuedOutputBytes(1024 * 1024);
  TestClient stalledPeer, bystanderPeer;  // the stalled peer never reads
  ASSERT_TRUE(AddPairSession(server_, stalled, stalledPeer));
  ASSERT_TRUE(AddPairSession(server_, bystander, bystanderPeer));
  LoopThread& loop = StartLoop();
  // One pass hands the stalled session 200,000 updates, as a busy fan-out would: tens of
  // thousands fit under its cap, the rest must be refused without stalling the loop.
  int accepted = 0;
  int refused = 0;
  bool acceptedAfterRefusal = false;
  ASSERT_TRUE(loop.RunOnLoop([&] {
    MessageRef update = ObtainMessageFromPool(9);
    ASSERT_EQ(update->AppendInt32("v", 1), 0);
    for (int i = 0; i < 200'000; ++i) {
      if (stalled->AddOutgoingMessage(update) == 0) {
        acceptedAfterRefusal = acceptedAfterRefusal || refused > 0;
        ++accepted;
      } else {
        ++refused;
      }
    }
  })) << "the loop was stuck in the refusals";
  EXPECT_GT(accepted, 10'000);
  EXPECT_GT(refused, 0);
  EXPECT_FALSE(acceptedAfterRefusal);
  ASSERT_TRUE(WaitForSessions(2));
  int drops = 0;
  for (const test::LoggedLine& line : log.Lines()) {
    drops += line.text.find("Dropping Probe Session " + Id(*stalled)) != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(drops, 1);
  int32_t queued = -1;
  ASSERT_TRUE(loop.RunOnLoop([&] { queued = bystander->AddOutgoingMessage(ObtainMessageFromPool(77)); }));
  ASSERT_EQ(queued, 0);
  const MessageRef answer = bystanderPeer.Receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->what, 77u);
}

TEST_F(ReflectServerTest, EmptyQueueTakesAMessageAboveTheCapAndOnlyTheBacklogCounts) {
  LevelledLog log;
  Ref<ProbeSession> session(new ProbeSession);
  session->SetMaxQueuedOutputBytes(1024 * 1024);
  TestClient peer;
  ASSERT_TRUE(AddPairSession(server_, session, peer));
  LoopThread& loop = StartLoop();
  // 4 MiB on an empty queue: it is the next Message written, so the 1 MiB cap (on what
  // waits behind it) cannot refuse it, and a small one may wait behind it.
  int32_t large = -1;
  int32_t small = -1;
  ASSERT_TRUE(loop.RunOnLoop([&] {
    large = session->AddOutgoingMessage(BigMessage(4 * 1024 * 1024));
    small = session->AddOutgoingMessage(BigMessage(1000));
  }));
  ASSERT_EQ(large, 0);
  ASSERT_EQ(small, 0);
  const MessageRef first = peer.Receive();
  ASSERT_TRUE(first);
  const char* data = nullptr;
  ASSERT_EQ(first->ReadStringPointer("data", 0, data), 0);
  EXPECT_EQ(strlen(data), 4u * 1024 * 1024);
  ASSERT_TRUE(peer.Receive());
  // A second large one behind a first is a backlog above the cap: the session goes.
  int32_t second = -1;
  ASSERT_TRUE(loop.RunOnLoop([&] {
    large = session->AddOutgoingMessage(BigMessage(4 * 1024 * 1024));
    second = session->AddOutgoingMessage(BigMessage(4 * 1024 * 1024));
  }));
  EXPECT_EQ(large, 0);
  EXPECT_EQ(second, -1);
  EXPECT_FALSE(log.WaitForContaining(kLogError, "Dropping Probe Session " + Id(*session)).empty());
  ASSERT_TRUE(WaitForSessions(1));
}

TEST_F(ReflectServerTest, SessionKeptAfterLostConnectionStopsBeingPolled) {
  LevelledLog log;
  Ref<ProbeSession> session(new ProbeSession);
  session->stayOnClose = true;
  TestClient peer;
  ASSERT_TRUE(AddPairSession(server_, session, peer));
  LoopThread& loop = StartLoop();
  peer.Close();
  EXPECT_TRUE(log.WaitFor(kLogDebug, "Connection for Probe Session " + Id(*session) + " to [<unknown>:0] was severed."));
  bool closedStream = false;
  ASSERT_TRUE(loop.RunOnLoop([&] { closedStream = session->SocketDescriptor() < 0; }));
  EXPECT_TRUE(closedStream);
  EXPECT_EQ(NumSessionsOnLoop(), 2u);
  EXPECT_EQ(session->closed.load(), 1);
}

TEST_F(ReflectServerTest, ConnectAgainFromConnectionClosedKeepsTheSession) {
  LevelledLog log;
  uint16_t port = 0;
  const int32_t listener = CreateListeningSocket(0, 5, &port, kLoopback);
  ASSERT_GE(listener, 0);
  Ref<ReconnectingSession> session(new ReconnectingSession);
  ASSERT_EQ(server_.AddNewConnectSession(session, kLoopback, port), 0);
  StartLoop();

  TestClient first(AcceptConnection(listener));
  MessageRef hello = first.Receive();
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->what, 1u);
  first.Close();
  const std::string description = "Reconnecting Session " + Id(*session) + " to [127.0.0.1:" + std::to_string(port) + "]";
  EXPECT_TRUE(log.WaitFor(kLogDebug, "Connection for " + description + " was severed."));

  // The new stream survived the disconnect handling: its greeting arrives.
  TestClient second(AcceptConnection(listener));
  MessageRef again = second.Receive();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->what, 2u);
  EXPECT_EQ(session->reconnectResult.load(), 0);
  EXPECT_EQ(NumSessionsOnLoop(), 2u);
  CloseSocketDescriptor(listener);
}

/// Echoes what it receives, and takes at most one Message per read pass: its gateway's
/// time slice is always spent.
class OnePerPassEchoSession : public DumbReflectSession {
 public:
  OnePerPassEchoSession() { EnableReflectToSelf(true); }
  const char* TypeName() const override { return "Echo Session"; }
  AbstractMessageIOGateway* CreateDefaultGateway() override {
    AbstractMessageIOGateway* gateway = DumbReflectSession::CreateDefaultGateway();
    if (gateway != nullptr) gateway->SetMaxTimeSlice(0);
    return gateway;
  }
};

TEST_F(ReflectServerTest, InputAlreadyReadIsServedWithoutNewReadiness) {
  Ref<OnePerPassEchoSession> session(new OnePerPassEchoSession);
  TestClient peer;
  ASSERT_TRUE(AddPairSession(server_, session, peer));
  StartLoop();
  // Three frames in one segment: the first read takes all of them, and nothing more
  // arrives to wake the loop for the other two.
  std::vector<uint8_t> wire;
  for (uint32_t what : {1u, 2u, 3u}) {
    const MessageRef m = ObtainMessageFromPool(what);
    const uint32_t size = m->FlattenedSize();
    const uint8_t header[8] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24),
                               '0', 'c', 'n', 'E'};
    wire.insert(wire.end(), header, header + 8);
    const size_t at = wire.size();
    wire.resize(at + size);
    m->Flatten(wire.data() + at);
  }
  ASSERT_EQ(SendSocketData(peer.Socket(), wire.data(), static_cast<uint32_t>(wire.size()), true),
            static_cast<int32_t>(wire.size()));
  for (uint32_t what : {1u, 2u, 3u}) {
    const MessageRef echo = peer.Receive();
    ASSERT_TRUE(echo) << "echo " << what << " never came";
    EXPECT_EQ(echo->what, what);
  }
}

/// Keeps its output outside the queue, as the mixer's value gateway does, until a write
/// finds the queue empty: then it queues that output as one message and writes it.
class DeferredReplyGateway : public MessageIOGateway {
 public:
  bool HasPendingOutput() const override { return waiting_ || MessageIOGateway::HasPendingOutput(); }
  int32_t WriteQueuedMessages(uint32_t maxBytes) override {
    if (waiting_ && !MessageIOGateway::HasPendingOutput()) {
      waiting_ = false;
      if (QueueMessage(ObtainMessageFromPool(what_)) != 0) return -1;
    }
    return MessageIOGateway::WriteQueuedMessages(maxBytes);
  }
  void Hold(uint32_t what) {
    what_ = what;
    waiting_ = true;
    NoteStateChanged();
  }

 private:
  bool waiting_ = false;
  uint32_t what_ = 0;
};

/// Counts the passes that look at it (each asks whether it wants input).
class CountedLookSession : public DumbReflectSession {
 public:
  const char* TypeName() const override { return "Counted Look Session"; }
  AbstractMessageIOGateway* CreateDefaultGateway() override { return new DeferredReplyGateway; }
  bool WantsInput() const override {
    ++looks;
    return DumbReflectSession::WantsInput();
  }
  DeferredReplyGateway& Gateway() const { return static_cast<DeferredReplyGateway&>(*GetGateway()); }
  mutable int looks = 0;  // loop thread
};

TEST_F(ReflectServerTest, OutputMadeWhileItsOwnFlushWritesCostsNoFurtherPass) {
  Ref<CountedLookSession> session(new CountedLookSession);
  TestClient peer;
  ASSERT_TRUE(AddPairSession(server_, session, peer));
  LoopThread& loop = StartLoop();
  for (uint32_t what : {11u, 12u, 13u}) {
    int looksBefore = 0;
    ASSERT_TRUE(loop.RunOnLoop([&] {
      session->Gateway().Hold(what);
      looksBefore = session->looks;
    }));
    const MessageRef reply = peer.Receive();
    ASSERT_TRUE(reply) << "reply " << what << " never came";
    EXPECT_EQ(reply->what, what);
    // Passes run one after another: this job runs after any pass the flush asked for.
    int looks = 0;
    ASSERT_TRUE(loop.RunOnLoop([&] { looks = session->looks - looksBefore; }));
    EXPECT_EQ(looks, 1) << "passes that looked at the session for reply " << what;
  }
}

/// Counts what reaches it into a total shared with its kind and leaves its answer for
/// the end of the pass: then it tells its peer the total (as the reply's code).
class EndOfPassSession : public DumbReflectSession {
 public:
  explicit EndOfPassSession(int* total, bool askAgain) : total_(total), askAgain_(askAgain) {}
  const char* TypeName() const override { return "End Of Pass Session"; }
  void MessageReceivedFromGateway(const MessageRef&, void*) override {
    ++*total_;
    RequestEndOfPassCall();
    RequestEndOfPassCall();  // one call however often asked
  }
  void OnEndOfPass() override {
    ++calls;
    if (askAgain_ && calls == 1) RequestEndOfPassCall();
    (void)AddOutgoingMessage(ObtainMessageFromPool(static_cast<uint32_t>(*total_)));
  }
  int calls = 0;  // loop thread

 private:
  int* total_;
  bool askAgain_;
};

TEST_F(ReflectServerTest, EndOfPassCallsComeOnceAfterThePassServedEverySession) {
  int total = 0;
  Ref<EndOfPassSession> first(new EndOfPassSession(&total, true));
  Ref<EndOfPassSession> second(new EndOfPassSession(&total, false));
  TestClient firstPeer;
  TestClient secondPeer;
  ASSERT_TRUE(AddPairSession(server_, first, firstPeer));
  ASSERT_TRUE(AddPairSession(server_, second, secondPeer));
  // Both waiting before the loop starts: its first pass serves the two together.
  ASSERT_TRUE(firstPeer.Send(ObtainMessageFromPool(1)));
  ASSERT_TRUE(secondPeer.Send(ObtainMessageFromPool(1)));
  LoopThread& loop = StartLoop();
  for (TestClient* peer : {&firstPeer, &secondPeer}) {
    const MessageRef reply = peer->Receive();
    ASSERT_TRUE(reply) << "no answer at the end of the pass";
    EXPECT_EQ(reply->what, 2u);  // both inputs were counted by then
  }
  // A call asked for during a call waits for the end of the next pass (the one that
  // runs this job), not run again at once.
  int firstCalls = 0;
  int secondCalls = 0;
  ASSERT_TRUE(loop.RunOnLoop([&] {
    firstCalls = first->calls;
    secondCalls = second->calls;
  }));
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 1);
  ASSERT_TRUE(loop.RunOnLoop([&] { firstCalls = first->calls; }));
  EXPECT_EQ(firstCalls, 2);
  const MessageRef again = firstPeer.Receive();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->what, 2u);
}

// Idle connections hold no gather buffer or read-ahead: a sweep frees them, the next
// transfer makes them again; output not yet sent survives every sweep.
TEST_F(ReflectServerTest, IdleSessionsGiveBackTheirGatewayBuffersButNeverUnsentOutput) {
  server_.SetIdleBufferSweepInterval(1'000'000);
  Ref<OnePerPassEchoSession> echo(new OnePerPassEchoSession);
  TestClient echoPeer;
  ASSERT_TRUE(AddPairSession(server_, echo, echoPeer));
  Ref<ProbeSession> stalled(new ProbeSession);
  TestClient stalledPeer;  // reads only at the end
  ASSERT_TRUE(AddPairSession(server_, stalled, stalledPeer));
  LoopThread& loop = StartLoop();
  const auto workingBytes = [](AbstractReflectSession& session) {
    const auto* gateway = dynamic_cast<const MessageIOGateway*>(session.GetGateway().GetItem());
    return gateway != nullptr ? gateway->GetWorkingBufferBytes() : uint64_t{0};
  };
  ASSERT_TRUE(echoPeer.Send(ObtainMessageFromPool(1)));
  MessageRef answer = echoPeer.Receive();
  ASSERT_TRUE(answer);
  uint64_t held = 0;
  ASSERT_TRUE(loop.RunOnLoop([&] { held = workingBytes(*echo); }));
  EXPECT_GT(held, 0u);
  // 4 MiB in frames small enough to be gathered, more than the socket pair takes while
  // its peer reads nothing: a gather buffer stays half sent.
  constexpr uint32_t kQueued = 512;
  ASSERT_TRUE(loop.RunOnLoop([&] {
    for (uint32_t i = 0; i < kQueued; ++i) {
      MessageRef frame = BigMessage(8 * 1024);
      frame->what = 1000 + i;
      ASSERT_EQ(stalled->AddOutgoingMessage(frame), 0);
    }
  }));
  EXPECT_TRUE(loop.WaitOnLoop([&] { return workingBytes(*echo) == 0; }));
  ASSERT_TRUE(echoPeer.Send(ObtainMessageFromPool(2)));
  answer = echoPeer.Receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->what, 2u);
  uint32_t next = 1000;
  while (next < 1000 + kQueued) {
    const MessageRef frame = stalledPeer.Receive();
    ASSERT_TRUE(frame) << "frame " << next << " never came";
    if (frame->what < 1000) continue;  // the echo peer's messages reach it too
    ASSERT_EQ(frame->what, next);
    String data;
    ASSERT_EQ(frame->ReadString("data", data), 0);
    EXPECT_EQ(data.Length(), 8u * 1024);
    ++next;
  }
}

/// Hands its connection to a reflect-to-self probe on the first Message it receives.
class ReplacingSession : public DumbReflectSession {
 public:
  const char* TypeName() const override { return "Replacing Session"; }
  void MessageReceivedFromGateway(const MessageRef&, void*) override {
    replacement->EnableReflectToSelf(true);
    replaceResult = ReplaceSession(replacement);
  }
  Ref<ProbeSession> replacement{new ProbeSession};
  std::atomic<int> replaceResult{-2};
};

TEST_F(ReflectServerTest, ReplacementSessionTakesOverTheConnection) {
  LevelledLog log;
  Ref<ReplacingSession> original(new ReplacingSession);
  TestClient peer;
  ASSERT_TRUE(AddPairSession(server_, original, peer));
  StartLoop();
  ASSERT_TRUE(peer.SendWhat(1));
  EXPECT_TRUE(log.WaitFor(kLogDebug, "Closed Replacing Session " + Id(*original) + " to [<unknown>:0] (2 left)"));
  EXPECT_EQ(original->replaceResult.load(), 0);
  EXPECT_FALSE(original->GetGateway());
  // The same connection now reaches the replacement, which reflects to its own client.
  ASSERT_TRUE(peer.SendWhat(2));
  MessageRef back = peer.Receive();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->what, 2u);
  EXPECT_STREQ(original->replacement->PeerHostName().Cstr(), "<unknown>");
}

/// Records the calls the loop makes on a shared rate limiter.
class RecordingRateLimit : public RateLimitSessionIOPolicy {
 public:
  RecordingRateLimit() : RateLimitSessionIOPolicy(1000, 2048) {}
  void BeginIO(uint64_t now) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (begun) overlappingPasses = true;
    begun = true;
    RateLimitSessionIOPolicy::BeginIO(now);
  }
  void EndIO(uint64_t now) override {
    std::lock_guard<std::mutex> lock(mutex);
    begun = false;
    RateLimitSessionIOPolicy::EndIO(now);
  }
  uint32_t GetMaxTransferChunkSize(PolicyHolder holder) override {
    const uint32_t chunk = RateLimitSessionIOPolicy::GetMaxTransferChunkSize(holder);
    std::lock_guard<std::mutex> lock(mutex);
    chunks.push_back(chunk);
    return chunk;
  }
  void BytesTransferred(PolicyHolder holder, uint32_t n) override {
    RateLimitSessionIOPolicy::BytesTransferred(holder, n);
    {
      std::lock_guard<std::mutex> lock(mutex);
      total += n;
    }
    changed.notify_all();
  }
  bool WaitForTotal(uint64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return total >= bytes; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool begun = false;
  bool overlappingPasses = false;
  std::vector<uint32_t> chunks;
  uint64_t total = 0;
};

TEST_F(ReflectServerTest, SharedRateLimitSplitsItsBudgetAndWakesTheLoopWhenPaidOff) {
  Ref<RecordingRateLimit> policy(new RecordingRateLimit);
  Ref<ProbeSession> s1(new ProbeSession), s2(new ProbeSession);
  TestClient c1, c2;
  ASSERT_TRUE(AddPairSession(server_, s1, c1));
  ASSERT_TRUE(AddPairSession(server_, s2, c2));
  for (ProbeSession* s : {s1.GetItem(), s2.GetItem()}) {
    s->InstallOutputPolicy(policy);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(s->AddOutgoingMessage(BigMessage(1500)), 0);
  }
  StartLoop();
  // The first pass lets both write half of the 2048-byte limit.
  ASSERT_TRUE(policy->WaitForTotal(2048));
  {
    std::lock_guard<std::mutex> lock(policy->mutex);
    ASSERT_GE(policy->chunks.size(), 2u);
    EXPECT_EQ(policy->chunks[0], 1024u);
    EXPECT_EQ(policy->chunks[1], 1024u);
    EXPECT_EQ(policy->total, 2048u);
  }
  // Both are now blocked for about two seconds; with no other traffic only the policy's
  // pulse can wake the loop to let them go on.
  ASSERT_TRUE(policy->WaitForTotal(2049));
  std::lock_guard<std::mutex> lock(policy->mutex);
  EXPECT_FALSE(policy->overlappingPasses);
}

TEST_F(ReflectServerTest, CleanupDetachesEverySessionAndFactory) {
  Ref<ProbeSession> s1(new ProbeSession), s2(new ProbeSession);
  TestClient c1, c2;
  ASSERT_TRUE(AddPairSession(server_, s1, c1));
  ASSERT_TRUE(AddPairSession(server_, s2, c2));
  ReflectSessionFactoryRef factory(new DumbReflectSessionFactory);
  ASSERT_EQ(server_.InstallAcceptFactory(0, factory), 0);
  s1->EndSession();  // a pending lame duck is detached once too
  server_.Cleanup();
  for (ProbeSession* s : {s1.GetItem(), s2.GetItem()}) {
    EXPECT_EQ(s->detached.load(), 1);
    EXPECT_EQ(s->GetOwner(), nullptr);
  }
  EXPECT_EQ(factory->GetOwner(), nullptr);
  EXPECT_EQ(factory->GetPort(), 0);
  EXPECT_EQ(server_.GetNumSessions(), 0u);
  EXPECT_EQ(server_.GetNumFactories(), 0u);
}

TEST_F(ReflectServerTest, ServesMoreThan1024Sockets) {
  constexpr int kPairs = 1100;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlim_t wanted = 2 * kPairs + 256;
  if (limit.rlim_cur < wanted) {
    if (limit.rlim_max < wanted) GTEST_SKIP() << "descriptor limit " << limit.rlim_max << " is too low";
    limit.rlim_cur = wanted;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  server_.SetDoLogging(false);
  std::vector<TestClient> clients(kPairs);
  for (int i = 0; i < kPairs; ++i) {
    ASSERT_TRUE(AddPairSession(server_, AbstractReflectSessionRef(new DumbReflectSession), clients[i]));
  }
  ASSERT_GT(clients.back().Socket(), 1024);
  StartLoop();
  ASSERT_TRUE(clients.front().SendWhat(1));
  MessageRef atLast = clients.back().Receive();
  ASSERT_TRUE(atLast);
  EXPECT_EQ(atLast->what, 1u);
  ASSERT_TRUE(clients.back().SendWhat(2));
  MessageRef atFirst = clients.front().Receive();
  ASSERT_TRUE(atFirst);
  EXPECT_EQ(atFirst->what, 2u);
}

/// An allocator that has just failed an allocation.
class FailedAllocator : public MemoryAllocator {
 public:
  FailedAllocator() { SetAllocationHasFailed(true); }
  int32_t AboutToAllocate(uint32_t, uint32_t) override { return 0; }
  void AboutToFree(uint32_t, uint32_t) override {}
  void AllocationFailed(uint32_t, uint32_t) override {}
  uint32_t GetMaxNumBytes() const override { return 64u * 1024 * 1024; }
  uint32_t GetNumAvailableBytes(uint32_t used) const override { return 64u * 1024 * 1024 - used; }
};

TEST(ReflectServerLowMemoryTest, FailedAllocationDropsSessionsWithMoreThanFiveMegabytesQueued) {
  LevelledLog log;
  FailedAllocator allocator;
  ReflectServer server(&allocator);
  EXPECT_EQ(server.GetMaxNumBytes(), 64u * 1024 * 1024);
  Ref<ProbeSession> bogged(new ProbeSession), light(new ProbeSession);
  TestClient boggedPeer, lightPeer;  // neither reads
  ASSERT_TRUE(AddPairSession(server, bogged, boggedPeer));
  ASSERT_TRUE(AddPairSession(server, light, lightPeer));
  for (int i = 0; i < 96; ++i) ASSERT_EQ(bogged->AddOutgoingMessage(BigMessage(64 * 1024)), 0);  // 6 MiB
  ASSERT_EQ(light->AddOutgoingMessage(BigMessage(64 * 1024)), 0);
  {
    LoopThread loop(server);
    loop.Start();
    EXPECT_TRUE(log.WaitFor(kLogCritical, "Low Memory!  Dumping bogged sessions!"));
    const std::string description = "Probe Session " + Id(*bogged) + " to [<unknown>:0]";
    EXPECT_TRUE(log.WaitFor(kLogCritical, "Low Memory!  Aborting " + description + " to get some back!"));
    EXPECT_TRUE(log.WaitFor(kLogDebug, "Closed " + description + " (2 left)"));
    EXPECT_TRUE(loop.WaitOnLoop([&] { return server.GetNumSessions() == 2; }));
    EXPECT_EQ(light->detached.load(), 0);
    EXPECT_FALSE(allocator.HasAllocationFailed());
    EXPECT_EQ(loop.Stop(), 0);
  }
  server.Cleanup();
}

TEST(ReflectServerMemoryTest, StalledSessionHoldsAboutItsCapInMemoryUpToAndAtTheDrop) {
  // Distinct small Messages for a peer that reads nothing, up to just under the cap, and
  // on until the cap refuses one: what the process holds for them must stay near their
  // flattened size, not a multiple, also when the backlog is counted exactly for the drop.
  constexpr uint64_t kCap = 8 * 1024 * 1024;
  for (const bool untilDropped : {false, true}) {
    SCOPED_TRACE(untilDropped ? "until dropped" : "just under the cap");
    ReflectServer server;
    server.SetDoLogging(false);
    Ref<ProbeSession> stalled(new ProbeSession);
    stalled->SetMaxQueuedOutputBytes(kCap);
    TestClient peer;  // never reads; the loop never runs, so nothing is written either
    ASSERT_TRUE(AddPairSession(server, stalled, peer));
    const size_t before = HeapBytesInUse();
    uint64_t flattened = 0;
    bool refused = false;
    for (int i = 0; untilDropped ? !refused : flattened < kCap - kCap / 16; ++i) {
      const MessageRef line = LogLineMessage(i);
      flattened += line->FlattenedSize();
      refused = stalled->AddOutgoingMessage(line) != 0;
      ASSERT_TRUE(!refused || untilDropped) << "refused below the cap after " << flattened << " bytes";
      ASSERT_LT(flattened, 2 * kCap) << "never refused";
    }
    const size_t after = HeapBytesInUse();
    const double held = after > before ? static_cast<double>(after - before) : 0.0;
    RecordProperty(untilDropped ? "heldBytesAtDrop" : "heldBytes", std::to_string(after - before));
    EXPECT_LE(held, 2.0 * kCap) << "held " << held / kCap << "x the cap for " << flattened << " flattened bytes";
    server.Cleanup();
  }
}

TEST(ReflectServerLoopTest, CaughtShutdownSignalWakesAnIdleLoopAndEndsIt) {
  ASSERT_EQ(platform::InstallShutdownSignalHandlers(), 0);
  platform::ClearShutdownSignal();
  LevelledLog log;
  ReflectServer server;
  server.SetWatchShutdownSignal(true);
  LoopThread control(server);  // not started: only a way to end a loop that stays asleep
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  int32_t result = -2;
  std::thread loop([&] {
    const int32_t r = server.RunEventLoop();
    std::lock_guard<std::mutex> lock(mutex);
    result = r;
    finished = true;
    changed.notify_all();
  });
  // A job run on the loop proves it is up; nothing is due after it, so it sleeps.
  ASSERT_TRUE(control.RunOnLoop([] {}));
  ASSERT_EQ(raise(SIGTERM), 0);
  bool ended = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    ended = changed.wait_for(lock, test::kDeadline, [&] { return finished; });
  }
  if (!ended) (void)control.RunOnLoop([&] { server.EndServer(); });
  loop.join();
  EXPECT_TRUE(ended) << "the signal did not wake the loop";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log.Count(kLogInfo, "SignalHandler:  Signal caught, shutting down server!"), 1);
  platform::ClearShutdownSignal();
  platform::RemoveShutdownSignalHandlers();
  server.Cleanup();
}

/// A server with nothing to serve that ends itself from its own pulse.
class PulsingServer : public ReflectServer {
 public:
  uint64_t NextPulseTime(uint64_t now, uint64_t) override { return pulsed ? NeverTime : now + 20'000; }
  void OnPulse(uint64_t, uint64_t) override {
    pulsed = true;
    EndServer();
  }
  bool pulsed = false;
};

TEST(ReflectServerLoopTest, IdleServerSleepsUntilItsOwnPulse) {
  LevelledLog log;
  PulsingServer server;
  EXPECT_EQ(server.RunEventLoop(), 0);  // would never return if the pulse did not wake it
  EXPECT_TRUE(server.pulsed);
  EXPECT_FALSE(log.WaitForContaining(kLogDebug, " but not listening to any ports.").empty());
  EXPECT_GT(server.GetServerUptime(), 0u);
  server.Cleanup();
}

std::atomic<uint32_t> lastCheckpoint{0};
std::atomic<int> checkpointCount{0};
void RecordCheckpoint(uint32_t value) {
  lastCheckpoint = value;
  ++checkpointCount;
}

TEST(ReflectServerLoopTest, LoopRecordsExecutionCheckpoints) {
  SetExecutionCheckpointRecorder(&RecordCheckpoint);
  PulsingServer server;
  server.SetDoLogging(false);
  EXPECT_EQ(server.RunEventLoop(), 0);
  SetExecutionCheckpointRecorder(nullptr);
  EXPECT_GT(checkpointCount.load(), 3);
  EXPECT_EQ(lastCheckpoint.load() & 0xFFFF0000u, 0x2E2E0000u);
  EXPECT_NE(lastCheckpoint.load() & 0xFFFFu, 0u);  // a source line
  server.Cleanup();
}

class RefusingServer : public ReflectServer {
 public:
  int32_t ReadyToRun() override { return -1; }
};

TEST(ReflectServerLoopTest, ReadyToRunFailureAbortsTheLoop) {
  LevelledLog log;
  RefusingServer server;
  EXPECT_EQ(server.RunEventLoop(), -1);
  EXPECT_EQ(log.Count(kLogCritical, "Server:  ReadyToRun() failed, aborting."), 1);
  server.Cleanup();
}

}  // namespace
}  // namespace msgkit
