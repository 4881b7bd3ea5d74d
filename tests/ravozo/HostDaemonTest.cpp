// HostDaemonTest.cpp — the host daemon over loopback: shared table, probe port, local-only peers, log recording, exit.
#include "ravozo/HostDaemon.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/ValueSetFactory.h"
#include "db/OrvLogEntry.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "ravozo/HostNameLookupSession.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

using test::LevelledLog;
using test::TestClient;

const ControlPointAddress kLevel1(component::kInput, component::kLevel, 1);

/// A port nobody listens on right now, below the range of outgoing connections' source ports.
uint16_t FreePort() { return frame_link_test::ServerPort(); }

MessageRef Archived(const IControlPointAddressSet& set) {
  MessageRef archive = ObtainMessageFromPool(0);
  EXPECT_EQ(set.SaveToMessage(*archive), 0);
  return archive;
}

MessageRef Archived(const IControlPointValueSet& set) {
  MessageRef archive = ObtainMessageFromPool(0);
  EXPECT_EQ(set.SaveToMessage(*archive), 0);
  return archive;
}

MessageRef SetRequest(const ControlPointAddress& address, float value) {
  ListAddressSet addresses;
  ListValueSet values;
  EXPECT_EQ(addresses.GetAddresses().AppendItem(address), 0);
  EXPECT_EQ(values.GetValues().AppendItem(ControlPointValue(value)), 0);
  MessageRef msg = ObtainMessageFromPool(MakeTypeCode("ovt4"));
  EXPECT_EQ(msg->AppendMessage("a", Archived(addresses)), 0);
  EXPECT_EQ(msg->AppendMessage("v", Archived(values)), 0);
  return msg;
}

MessageRef SubscribeRequest(const ControlPointAddress& address) {
  ListAddressSet addresses;
  EXPECT_EQ(addresses.GetAddresses().AppendItem(address), 0);
  MessageRef msg = ObtainMessageFromPool(MakeTypeCode("ovt1"));
  EXPECT_EQ(msg->AppendMessage("a", Archived(addresses)), 0);
  return msg;
}

MessageRef AdjustRequest(const ControlPointAddress& address, float delta) {
  ListAddressSet addresses;
  ListValueSet deltas;
  EXPECT_EQ(addresses.GetAddresses().AppendItem(address), 0);
  EXPECT_EQ(deltas.GetValues().AppendItem(ControlPointValue(delta)), 0);
  MessageRef msg = ObtainMessageFromPool(MakeTypeCode("ovtF"));
  EXPECT_EQ(msg->AppendMessage("a", Archived(addresses)), 0);
  EXPECT_EQ(msg->AppendMessage("v", Archived(deltas)), 0);
  return msg;
}

/// The first value of an "ovr1", or an unset value when the message is none.
ControlPointValue FirstValue(const MessageRef& update) {
  MessageRef archive;
  if (!update || update->what != MakeTypeCode("ovr1") || update->ReadMessage("v", archive) != 0) {
    return ControlPointValue();
  }
  ControlPointValueSetRef values = GetControlPointValueSetFactory().GetControlPointValueSet(*archive);
  ValueIteratorRef iterator;
  if (!values || values->GetIterator(iterator) != 0) return ControlPointValue();
  const ControlPointValue* first = iterator->GetNextValue();
  return first != nullptr ? *first : ControlPointValue();
}

/// Every address of an "ovr1" with its value, as "component2=true" for Select points.
void CollectSelects(const MessageRef& update, std::map<int16_t, bool>& out) {
  MessageRef addressArchive;
  MessageRef valueArchive;
  if (!update || update->ReadMessage("a", addressArchive) != 0 || update->ReadMessage("v", valueArchive) != 0) return;
  ControlPointAddressSetRef addresses = CreateEmptyAddressSet(addressArchive->what);
  ControlPointValueSetRef values = GetControlPointValueSetFactory().GetControlPointValueSet(*valueArchive);
  ASSERT_TRUE(addresses);
  ASSERT_TRUE(values);
  ASSERT_EQ(addresses->SetFromMessage(*addressArchive), 0);
  AddressIteratorRef a;
  ValueIteratorRef v;
  ASSERT_EQ(addresses->GetIterator(a), 0);
  ASSERT_EQ(values->GetIterator(v), 0);
  for (const ControlPointAddress* address = a->GetNextAddress(); address != nullptr; address = a->GetNextAddress()) {
    const ControlPointValue* value = v->GetNextValue();
    ASSERT_NE(value, nullptr);
    if ((*address)[1] == component::kSelect) out[(*address)[2]] = value->GetType() == kValueTypeBool && value->GetBool();
  }
}

/// Connects to a loopback port, retrying while the daemon is still opening it.
bool ConnectWhenListening(TestClient& client, uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + test::kDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    if (client.Connect(port)) return true;
    std::this_thread::yield();
  }
  return false;
}

/// A daemon on free ports with a short linger, run on a thread of its own. Ended, if
/// still running at the end, by one client coming and going.
class RunningDaemon {
 public:
  explicit RunningDaemon(uint64_t lingerMicros = 1000) {
    options_.servicePort = FreePort();
    do {
      options_.probePort = FreePort();
    } while (options_.probePort == options_.servicePort);
    options_.noClientsDelayMicros = lingerMicros;
    const HostDaemonOptions options = options_;
    result_ = std::async(std::launch::async, [options] { return RunHostDaemon(String("/usr/bin/sonavo"), options); });
  }
  ~RunningDaemon() {
    if (!result_.valid()) return;  // already collected
    if (result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      TestClient last;
      if (last.Connect(options_.servicePort)) last.Close();
    }
    (void)result_.wait_for(test::kDeadline);
  }

  /// Waits until both ports answer (the probe port opens last).
  bool WaitUntilServing() {
    TestClient probe;
    return ConnectWhenListening(probe, options_.probePort);
  }
  /// The daemon's result once it ended; -2 when it did not end in time.
  int32_t WaitForEnd() {
    if (result_.wait_for(test::kDeadline) != std::future_status::ready) return -2;
    return result_.get();
  }
  uint16_t ServicePort() const { return options_.servicePort; }
  uint16_t ProbePort() const { return options_.probePort; }

 private:
  HostDaemonOptions options_;
  std::future<int32_t> result_;
};

TEST(HostDaemonTest, SharesValuesBetweenClientsAndEndsAfterTheLastLeaves) {
  LevelledLog log;
  RunningDaemon daemon;
  ASSERT_TRUE(daemon.WaitUntilServing());
  TestClient writer;
  TestClient reader;
  ASSERT_TRUE(writer.Connect(daemon.ServicePort()));
  ASSERT_TRUE(reader.Connect(daemon.ServicePort()));
  ASSERT_TRUE(writer.Send(SetRequest(kLevel1, 0.5f)));
  ASSERT_TRUE(reader.Send(SubscribeRequest(kLevel1)));
  // The subscription may run before or after the other connection's set: either way
  // the value ends up at the reader.
  ControlPointValue seen;
  while (!(seen == ControlPointValue(0.5f))) {
    MessageRef update = reader.Receive();
    ASSERT_TRUE(update);
    seen = FirstValue(update);
  }
  writer.Close();
  reader.Close();
  EXPECT_EQ(daemon.WaitForEnd(), 0);
  EXPECT_EQ(log.Count(kLogInfo, "hostd process exiting."), 1);
}

TEST(HostDaemonTest, AnAdjustOfAnUnsetAddressShowsEveryClientWhatTheHostStores) {
  RunningDaemon daemon;
  ASSERT_TRUE(daemon.WaitUntilServing());
  TestClient adjuster;
  TestClient watcher;
  ASSERT_TRUE(adjuster.Connect(daemon.ServicePort()));
  ASSERT_TRUE(watcher.Connect(daemon.ServicePort()));
  // Never set: both are told false.
  for (TestClient* client : {&adjuster, &watcher}) {
    ASSERT_TRUE(client->Send(SubscribeRequest(kLevel1)));
    EXPECT_EQ(FirstValue(client->Receive()), ControlPointValue(false));
  }
  // The host stores the delta itself for an address without a value.
  ASSERT_TRUE(adjuster.Send(AdjustRequest(kLevel1, 0.25f)));
  EXPECT_EQ(FirstValue(watcher.Receive()), ControlPointValue(0.25f));
  EXPECT_EQ(FirstValue(adjuster.Receive()), ControlPointValue(0.25f));
  // A client that subscribes only now reads the same from the host's table.
  TestClient late;
  ASSERT_TRUE(late.Connect(daemon.ServicePort()));
  ASSERT_TRUE(late.Send(SubscribeRequest(kLevel1)));
  EXPECT_EQ(FirstValue(late.Receive()), ControlPointValue(0.25f));
}

TEST(HostDaemonTest, ProbePortClosesEveryConnection) {
  RunningDaemon daemon;
  ASSERT_TRUE(daemon.WaitUntilServing());
  TestClient probe;
  ASSERT_TRUE(probe.Connect(daemon.ProbePort()));
  EXPECT_TRUE(probe.WaitForClose());
}

TEST(HostDaemonTest, RefusesPeersOfOtherMachines) {
  const uint32_t ownAddress = LocalIPAddressAt(0);
  if (ownAddress == 0) GTEST_SKIP() << "this host has no address besides loopback";
  RunningDaemon daemon;
  ASSERT_TRUE(daemon.WaitUntilServing());
  // The service port listens on loopback only: the network address refuses the connect
  // (or, should it ever be reached, the session factory closes it at once).
  const int32_t socket = ConnectToAddress(ownAddress, daemon.ServicePort());
  if (socket < 0) return;
  TestClient remote(socket);
  ASSERT_TRUE(remote.Send(SubscribeRequest(kLevel1)));
  EXPECT_TRUE(remote.WaitForClose());
}

// Only this machine's programs ask for the daemon: neither port listens beyond loopback,
// so the machine's network address refuses a connect to either.
TEST(HostDaemonTest, BothPortsListenOnLoopbackOnly) {
  const uint32_t ownAddress = LocalIPAddressAt(0);
  if (ownAddress == 0) GTEST_SKIP() << "this host has no address besides loopback";
  RunningDaemon daemon;
  ASSERT_TRUE(daemon.WaitUntilServing());
  for (const uint16_t port : {daemon.ServicePort(), daemon.ProbePort()}) {
    SCOPED_TRACE(port);
    const int32_t socket = ConnectToAddress(ownAddress, port);
    EXPECT_LT(socket, 0) << "a connect from the network reached the daemon";
    if (socket >= 0) CloseSocketDescriptor(socket);
    const int32_t local = ConnectToAddress(kLoopbackIPAddress, port);
    EXPECT_GE(local, 0);
    if (local >= 0) CloseSocketDescriptor(local);
  }
}

TEST(HostDaemonTest, SelectMessageOfOneWindowSelectsForEveryWindow) {
  RunningDaemon daemon;
  ASSERT_TRUE(daemon.WaitUntilServing());
  TestClient watcher;
  TestClient selector;
  ASSERT_TRUE(watcher.Connect(daemon.ServicePort()));
  ASSERT_TRUE(selector.Connect(daemon.ServicePort()));
  ListAddressSet watched;
  for (int16_t i = 0; i < 4; ++i) {
    ASSERT_EQ(watched.GetAddresses().AppendItem(ControlPointAddress(component::kInput, component::kSelect, i)), 0);
  }
  MessageRef subscribe = ObtainMessageFromPool(MakeTypeCode("ovt1"));
  ASSERT_EQ(subscribe->AppendMessage("a", Archived(watched)), 0);
  ASSERT_TRUE(watcher.Send(subscribe));
  std::map<int16_t, bool> selects;
  while (selects.size() < 4) {
    MessageRef update = watcher.Receive();
    ASSERT_TRUE(update);
    CollectSelects(update, selects);
  }

  // "2-3" is one-based: inputs 1 and 2.
  ListAddressSet kinds;
  ASSERT_EQ(kinds.GetAddresses().AppendItem(ControlPointAddress(component::kInput)), 0);
  MessageRef select = ObtainMessageFromPool(MakeTypeCode("ovtE"));
  ASSERT_EQ(AddAddressListToMessage(kinds, *select), 0);
  ASSERT_EQ(select->AppendString("v", "2-3"), 0);
  ASSERT_TRUE(selector.Send(select));
  const std::map<int16_t, bool> expected{{0, false}, {1, true}, {2, true}, {3, false}};
  while (selects != expected) {
    MessageRef update = watcher.Receive();
    ASSERT_TRUE(update);
    CollectSelects(update, selects);
  }
}

struct TakenPortCase {
  const char* name;
  bool takeService;
  const char* line;  // with %u for the taken port
};

TEST(HostDaemonTest, ReturnsMinusOneWhenAPortIsTaken) {
  const TakenPortCase kCases[] = {
      {"ServicePort", true, "Error adding hostd port %u, aborting"},
      {"ProbePort", false, "Error adding hostd test port %u, aborting"},
  };
  for (const TakenPortCase& row : kCases) {
    SCOPED_TRACE(row.name);
    LevelledLog log;
    HostDaemonOptions options;
    options.servicePort = FreePort();
    options.probePort = FreePort();
    const uint16_t taken = row.takeService ? options.servicePort : options.probePort;
    const int32_t other = CreateListeningSocket(taken, 1, nullptr, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(RunHostDaemon(String("/usr/bin/sonavo"), options), -1);
    CloseSocketDescriptor(other);
    char expected[128];
    snprintf(expected, sizeof(expected), row.line, unsigned(taken));
    EXPECT_EQ(log.Count(kLogCritical, expected), 1);
  }
}

/// A cue server the test plays: it accepts the recorder's connection.
class FakeCueServer {
 public:
  FakeCueServer() : listener_(CreateListeningSocket(0, 5, &port_, kLoopbackIPAddress)) {}
  ~FakeCueServer() { CloseSocketDescriptor(listener_); }
  bool Accept(TestClient& client) {
    pollfd entry{listener_, POLLIN, 0};
    if (poll(&entry, 1, 10000) != 1) return false;
    const int32_t socket = AcceptConnection(listener_);
    if (socket < 0) return false;
    client.Adopt(socket);
    return true;
  }
  /// A connection waits to be accepted.
  bool HasWaitingConnection() {
    pollfd entry{listener_, POLLIN, 0};
    return poll(&entry, 1, 0) == 1;
  }
  uint16_t Port() const { return port_; }

 private:
  uint16_t port_ = 0;
  int32_t listener_;
};

MessageRef RecordRequest(const char* host, uint16_t port) {
  MessageRef msg = ObtainMessageFromPool(MakeTypeCode("ovtM"));
  EXPECT_EQ(msg->AppendString("host", host), 0);
  EXPECT_EQ(msg->AppendInt16("port", int16_t(port)), 0);
  return msg;
}

MessageRef NextNonPing(TestClient& client) {
  for (;;) {
    MessageRef msg = client.Receive();
    if (!msg || msg->what != kCommandPing) return msg;
  }
}

TEST(HostDaemonTest, RecordsACueServerLogWithOneRecorderPerServer) {
  char pattern[] = "/tmp/hostmix-daemon-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string home = pattern;
  const std::string oldHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);
  {
    FakeCueServer cue;
    RunningDaemon daemon;
    ASSERT_TRUE(daemon.WaitUntilServing());
    TestClient window;
    ASSERT_TRUE(window.Connect(daemon.ServicePort()));
    ASSERT_TRUE(window.Send(RecordRequest("127.0.0.1", cue.Port())));
    TestClient recorder;
    ASSERT_TRUE(cue.Accept(recorder));
    MessageRef first = NextNonPing(recorder);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->what, kCommandSetData);

    // A second request for the same server only checks the recorder. The ping's answer
    // proves the daemon has handled the request before it.
    ASSERT_TRUE(window.Send(RecordRequest("127.0.0.1", cue.Port())));
    ASSERT_TRUE(window.SendWhat(kCommandPing));
    MessageRef pong = window.Receive();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->what, kResultPong);
    EXPECT_FALSE(cue.HasWaitingConnection());

    // An entry of the cue server's log lands in the recorder's file.
    OrvLogEntry entry(4, "Cue 12 recalled", -3);
    MessageRef archive = ObtainMessageFromPool(0);
    ASSERT_EQ(entry.SaveToMessage(*archive), 0);
    MessageRef update = ObtainMessageFromPool(kResultDataItems);
    ASSERT_EQ(update->AppendMessage("h/2/svproj/default/log/7", archive), 0);
    ASSERT_TRUE(recorder.Send(update));
    MessageRef notice;
    do {
      notice = NextNonPing(recorder);
      ASSERT_TRUE(notice);
    } while (notice->what != MakeTypeCode("CueC"));

    // Ports far above 14002 name the recorder after the highest instance, 100.
    std::vector<std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(home + "/Sonavo_Settings/Quil_Logs")) {
      files.push_back(file.path().filename());
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("Sonavo_Log_127.0.0.1x100_", 0), 0u) << files[0];
    window.Close();
    EXPECT_EQ(daemon.WaitForEnd(), 0);
  }
  setenv("HOME", oldHome.c_str(), 1);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

/// HOME pointed at a fresh folder (recorders write their files below it) while alive.
class ScopedTempHome {
 public:
  ScopedTempHome() {
    char pattern[] = "/tmp/hostmix-home-XXXXXX";
    if (mkdtemp(pattern) != nullptr) home_ = pattern;
    oldHome_ = getenv("HOME") != nullptr ? getenv("HOME") : "";
    setenv("HOME", home_.c_str(), 1);
  }
  ~ScopedTempHome() {
    setenv("HOME", oldHome_.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

 private:
  std::string home_;
  std::string oldHome_;
};

/// A name server the test plays: each lookup is recorded and waits until the test lets
/// it answer; "cue.test" resolves to loopback, every other name to nothing.
struct SlowNameServer {
  static std::mutex mutex;
  static std::condition_variable changed;
  static std::vector<std::string> asked;
  static bool answering;

  static uint32_t Lookup(const char* name) {
    std::unique_lock<std::mutex> lock(mutex);
    asked.push_back(name);
    changed.notify_all();
    changed.wait(lock, [] { return answering; });
    return std::string(name) == "cue.test" ? kLoopbackIPAddress : 0;
  }
  static bool WaitUntilAsked(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, test::kDeadline, [count] { return asked.size() >= count; });
  }
  static void Answer() {
    std::lock_guard<std::mutex> lock(mutex);
    answering = true;
    changed.notify_all();
  }
  static std::vector<std::string> Asked() {
    std::lock_guard<std::mutex> lock(mutex);
    return asked;
  }
  /// Forgets what an earlier test asked and installs the lookup, answering at once or not.
  static void Install(bool answerAtOnce) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      asked.clear();
      answering = answerAtOnce;
    }
    SetHostNameLookupFunction(&Lookup);
  }
};
std::mutex SlowNameServer::mutex;
std::condition_variable SlowNameServer::changed;
std::vector<std::string> SlowNameServer::asked;
bool SlowNameServer::answering = false;

TEST(HostDaemonTest, ALogServerNameIsLookedUpWhileTheLoopGoesOnServing) {
  ScopedTempHome home;
  SlowNameServer::Install(false);
  {
    FakeCueServer cue;
    RunningDaemon daemon;
    ASSERT_TRUE(daemon.WaitUntilServing());
    TestClient window;
    ASSERT_TRUE(window.Connect(daemon.ServicePort()));
    ASSERT_TRUE(window.Send(RecordRequest("cue.test", cue.Port())));
    ASSERT_TRUE(SlowNameServer::WaitUntilAsked(1)) << "the name was not handed to the lookup worker";

    // The name server has not answered yet, and the daemon still answers a ping.
    ASSERT_TRUE(window.SendWhat(kCommandPing));
    MessageRef pong = window.Receive();
    ASSERT_TRUE(pong) << "the loop waits for the name server";
    EXPECT_EQ(pong->what, kResultPong);
    EXPECT_FALSE(cue.HasWaitingConnection());

    SlowNameServer::Answer();
    TestClient recorder;
    EXPECT_TRUE(cue.Accept(recorder)) << "the answer did not reach the loop";
    window.Close();
    EXPECT_EQ(daemon.WaitForEnd(), 0);
  }
  SetHostNameLookupFunction(nullptr);
  EXPECT_EQ(SlowNameServer::Asked(), std::vector<std::string>{"cue.test"});
}

TEST(HostDaemonTest, ADottedLogServerAddressNeedsNoLookupAndAnUnknownNameNoRecorder) {
  ScopedTempHome home;
  LevelledLog log;
  SlowNameServer::Install(true);  // answers at once: only what is asked matters here
  {
    FakeCueServer cue;
    RunningDaemon daemon;
    ASSERT_TRUE(daemon.WaitUntilServing());
    TestClient window;
    ASSERT_TRUE(window.Connect(daemon.ServicePort()));
    ASSERT_TRUE(window.Send(RecordRequest("127.0.0.1", cue.Port())));
    TestClient recorder;
    ASSERT_TRUE(cue.Accept(recorder));
    EXPECT_TRUE(SlowNameServer::Asked().empty()) << "a dotted address went to the name server";

    ASSERT_TRUE(window.Send(RecordRequest("nowhere.test", uint16_t(cue.Port() + 100))));
    EXPECT_TRUE(log.WaitFor(kLogWarning, "ClientLoggingSession:  can't resolve log server [nowhere.test]"));
    ASSERT_TRUE(window.SendWhat(kCommandPing));
    ASSERT_TRUE(window.Receive());
    EXPECT_FALSE(cue.HasWaitingConnection());
    window.Close();
    EXPECT_EQ(daemon.WaitForEnd(), 0);
  }
  SetHostNameLookupFunction(nullptr);
  EXPECT_EQ(SlowNameServer::Asked(), std::vector<std::string>{"nowhere.test"});
}

}  // namespace
}  // namespace msgkit
