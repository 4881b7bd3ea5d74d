// MixerTestSupport.h — a value-table mixer, a loopback mixer server and wire clients for the mixer-server tests.
#pragma once

#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/GatewayTestSupport.h"
#include "automation/INetworkTransmitter.h"
#include "automation/NetworkTestSupport.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/Log.h"
#include "ravozo/MixerClientSession.h"
#include "ravozo/MixerProtocol.h"
#include "ravozo/MixerServer.h"
#include "ravozo/MixerSession.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace msgkit::mixtest {

using gwtest::Name;
using gwtest::Text;
using test::kDeadline;
using test::LoopThread;
using test::TestClient;

/// The what-code of four letters given at run time.
inline uint32_t CodeOf(const std::string& letters) {
  uint32_t code = 0;
  for (size_t i = 0; i < 4 && i < letters.size(); ++i) code = (code << 8) | uint8_t(letters[i]);
  return code;
}

/// Test-only request: the mixer logs string "text" at int32 "level" (on the loop thread).
constexpr uint32_t kTestLogCode = MakeTypeCode("tlog");

/// A mixer holding a table of values, as a host mixer does without its master rules:
/// subscriptions are answered with the stored value (bool false for none), sets are
/// stored, adjustments added and clamped, copies stored and delivered, keyed requests
/// answered from the table. Counts what reached it. Loop thread only.
class TableMixerSession : public MixerSession {
 public:
  explicit TableMixerSession(uint32_t options = kHostMixerSessionOptions) : MixerSession(String(), options) {}

  Hashtable<ControlPointAddress, ControlPointValue> table;
  std::vector<std::string> calls;        // "Add L1,L2", "Remove L1", "RemoveAll", "Set L1", ...
  std::vector<bool> echoingDuringSet;    // IsEchoingLocalChange seen inside each set
  std::vector<int32_t> virtualDepthDuringSet;
  bool refuseRemoveAll = false;
  /// What GetVirtualsOnlyFilter answers (null: no filtering).
  AddressFilterRef virtualsFilter;

  void Store(const ControlPointAddress& address, const ControlPointValue& value) {
    (void)table.PutValue(address, value);
  }
  /// Stores and tells every subscriber, as a change from the mixer's back end.
  void Change(const ControlPointAddress& address, const ControlPointValue& value) {
    Hashtable<ControlPointAddress, ControlPointValue> changes;
    (void)changes.PutValue(address, value);
    Store(address, value);
    Deliver(changes);
  }
  void Disconnect() {
    SetConnected(false);
    GetGatewayInUse().GatewayDisconnected();
  }
  void Reconnect() {
    SetConnected(true);
    GetGatewayInUse().GatewayConnected();
  }

  [[nodiscard]] AddressFilterRef GetVirtualsOnlyFilter() override { return virtualsFilter; }
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef&, IUpdateGatewaySubscriber*) override { return 0; }
  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber*) override {
    Record("Add", &addresses);
    Hashtable<ControlPointAddress, ControlPointValue> answer;
    Walk(addresses, [&](const ControlPointAddress& a) {
      const ControlPointValue* stored = table.GetValuePointer(a);
      (void)answer.PutValue(a, stored != nullptr ? *stored : ControlPointValue(false));
    });
    Deliver(answer);
    return 0;
  }
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber*) override {
    Record("Remove", &addresses);
    return 0;
  }
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber*) override {
    calls.push_back("RemoveAll");
    return refuseRemoveAll ? -1 : 0;
  }
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values, IControlPointValueSubscriber*,
                                              int32_t flags) override {
    Record("Set", &addresses, flags);
    echoingDuringSet.push_back(IsEchoingLocalChange());
    virtualDepthDuringSet.push_back(GetVirtualOnlyDepth());
    Pair(addresses, values, [&](const ControlPointAddress& a, const ControlPointValue& v) { Store(a, v); });
    return 0;
  }
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet& deltas,
                                                 const IControlPointValueSet* minimums,
                                                 const IControlPointValueSet* maximums,
                                                 IControlPointValueSubscriber*) override {
    Record("Adjust", &addresses);
    const std::vector<ControlPointValue> lows = Collect(minimums);
    const std::vector<ControlPointValue> highs = Collect(maximums);
    Hashtable<ControlPointAddress, ControlPointValue> changes;
    size_t n = 0;
    Pair(addresses, deltas, [&](const ControlPointAddress& a, const ControlPointValue& delta) {
      const ControlPointValue* stored = table.GetValuePointer(a);
      ControlPointValue next = stored != nullptr ? *stored + delta : delta;
      if (!lows.empty() && next < lows[std::min(n, lows.size() - 1)]) next = lows[std::min(n, lows.size() - 1)];
      if (!highs.empty() && next > highs[std::min(n, highs.size() - 1)]) next = highs[std::min(n, highs.size() - 1)];
      ++n;
      Store(a, next);
      (void)changes.PutValue(a, next);
    });
    Deliver(changes);
    return 0;
  }
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses, int32_t,
                                           IControlPointValueSubscriber*) override {
    calls.push_back(std::string("Request ") + key.Cstr());
    Ref<TableAddressSet<ControlPointValue>> a(new TableAddressSet<ControlPointValue>());
    if (addresses) {
      Walk(*addresses, [&](const ControlPointAddress& address) {
        const ControlPointValue* stored = table.GetValuePointer(address);
        if (stored != nullptr) (void)a->GetTable().PutValue(address, *stored);
      });
    }
    ControlPointValueSetRef v(new TableValueSet<ControlPointAddress>(&a->GetTable()));
    DeliverKeyedValues(key, a, v);
    return 0;
  }
  [[nodiscard]] int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber*) override {
    calls.push_back(std::string("Cancel ") + key.Cstr());
    return 0;
  }
  [[nodiscard]] int32_t CopyControlPointValues(const ControlPointAddressSetRef& sources,
                                               const ControlPointAddressSetRef& destinations) override {
    calls.push_back("Copy");
    std::vector<ControlPointAddress> from;
    Walk(*sources, [&](const ControlPointAddress& a) { from.push_back(a); });
    if (from.empty()) return -1;
    Hashtable<ControlPointAddress, ControlPointValue> changes;
    size_t n = 0;
    Walk(*destinations, [&](const ControlPointAddress& a) {
      const ControlPointValue* stored = table.GetValuePointer(from[n++ % from.size()]);
      const ControlPointValue value = stored != nullptr ? *stored : ControlPointValue();
      Store(a, value);
      (void)changes.PutValue(a, value);
    });
    Deliver(changes);
    return 0;
  }

  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override {
    if (msg && msg->what == kTestLogCode) {
      const char* text = "";
      int32_t level = kLogInfo;
      (void)msg->ReadStringPointer("text", 0, text);
      (void)msg->ReadInt32("level", 0, level);
      (void)WriteLogLine(level, "%s\n", text);
      return;
    }
    MixerSession::MessageReceivedFromSession(from, msg, userData);
  }

 private:
  void Deliver(Hashtable<ControlPointAddress, ControlPointValue>& changes) {
    if (changes.IsEmpty()) return;
    TableAddressSet<ControlPointValue> a(&changes);
    TableValueSet<ControlPointAddress> v(&changes);
    BeginIncomingBatch();
    DeliverValueUpdates(a, v);
    EndIncomingBatch();
  }
  void Record(const char* op, const IControlPointAddressSet* addresses, int32_t flags = 0) {
    std::string text = op;
    std::string sep = " ";
    if (addresses != nullptr) {
      for (const std::string& name : gwtest::Names(*addresses)) {
        text += sep + name;
        sep = ",";
      }
    }
    if (flags != 0) text += " flags=" + std::to_string(flags);
    calls.push_back(text);
  }
  static void Walk(const IControlPointAddressSet& set, const std::function<void(const ControlPointAddress&)>& f) {
    AddressIteratorRef it;
    if (set.GetIterator(it) != 0) return;
    for (const ControlPointAddress* a = it->GetNextAddress(); a != nullptr; a = it->GetNextAddress()) f(*a);
  }
  static void Pair(const IControlPointAddressSet& set, const IControlPointValueSet& values,
                   const std::function<void(const ControlPointAddress&, const ControlPointValue&)>& f) {
    AddressIteratorRef a;
    ValueIteratorRef v;
    if (set.GetIterator(a) != 0 || values.GetIterator(v) != 0) return;
    for (;;) {
      const ControlPointAddress* address = a->GetNextAddress();
      const ControlPointValue* value = v->GetNextValue();
      if (address == nullptr || value == nullptr) return;
      f(*address, *value);
    }
  }
  static std::vector<ControlPointValue> Collect(const IControlPointValueSet* values) {
    std::vector<ControlPointValue> out;
    ValueIteratorRef v;
    uint32_t count = 0;
    // Some sets (one value for many addresses) hand out their value for ever: take their size.
    if (values == nullptr || values->GetSize(count) != 0 || values->GetIterator(v) != 0) return out;
    for (uint32_t i = 0; i < count; ++i) {
      const ControlPointValue* p = v->GetNextValue();
      if (p == nullptr) break;
      out.push_back(*p);
    }
    return out;
  }
};

/// The maker a test server installs: a TableMixerSession with the server's option word.
inline AbstractReflectSessionRef MakeTableMixer(MixerServer& server) {
  return AbstractReflectSessionRef(new TableMixerSession(server.GetOptions()));
}

/// A mixer server on a loopback port with a TableMixerSession (no link socket unless
/// given) and a client factory, its loop on a thread of its own. Everything the test does
/// to the server's objects goes through `OnLoop`.
class MixerServerHarness {
 public:
  explicit MixerServerHarness(uint32_t options = kHostMixerSessionOptions, bool localhostOnly = false,
                              int32_t linkSocket = -1, int64_t serverId = 77)
      : server(String(), String("/test/program"), linkSocket, options, 0, 0, 0, 0, nullptr, 0.0f, 0.0f, -1),
        factory(new MixerClientSessionFactory(localhostOnly, serverId)) {
    server.SetMixerSessionMaker(&MakeTableMixer);
    EXPECT_EQ(server.InstallAcceptFactory(0, ReflectSessionFactoryRef(factory)), 0);
    port = factory->GetPort();
    loop = std::make_unique<LoopThread>(server);
    loop->Start();
  }
  ~MixerServerHarness() { Stop(); }

  void Stop() {
    if (!loop) return;
    (void)loop->Stop();
    loop.reset();
    server.Cleanup();
  }
  /// Runs `job` on the loop thread; fails the test on time-out.
  void OnLoop(const std::function<void()>& job) { ASSERT_TRUE(loop->RunOnLoop(job)); }
  bool WaitOnLoop(const std::function<bool()>& condition) { return loop->WaitOnLoop(condition); }

  /// The mixer session; loop thread only.
  TableMixerSession* Mixer() {
    SessionTable::Iterator it = server.GetSessions();
    for (AbstractReflectSessionRef* s = it.NextValue(); s != nullptr; s = it.NextValue()) {
      if (auto* mixer = dynamic_cast<TableMixerSession*>(s->GetItem())) return mixer;
    }
    return nullptr;
  }
  /// The client sessions in attachment order; loop thread only.
  std::vector<MixerClientSession*> Clients() {
    std::vector<MixerClientSession*> out;
    SessionTable::Iterator it = server.GetSessions();
    for (AbstractReflectSessionRef* s = it.NextValue(); s != nullptr; s = it.NextValue()) {
      if (auto* client = dynamic_cast<MixerClientSession*>(s->GetItem())) out.push_back(client);
    }
    return out;
  }
  /// Waits until `count` client sessions are attached.
  bool WaitForClients(size_t count) {
    return WaitOnLoop([&] { return Clients().size() == count; });
  }

  MixerServer server;
  Ref<MixerClientSessionFactory> factory;
  uint16_t port = 0;
  std::unique_ptr<LoopThread> loop;
};

/// A request of `what` with the addresses archived in "a" and the values in "v" (an empty
/// list adds no field).
inline MessageRef Request(uint32_t what, std::initializer_list<ControlPointAddress> addresses,
                          std::initializer_list<ControlPointValue> values = {}) {
  const gwtest::Addresses a(addresses);
  const gwtest::Values v(values);
  MessageRef msg = CreateAddressValueMessage(what, addresses.size() != 0 ? &a : nullptr,
                                             values.size() != 0 ? &v : nullptr);
  EXPECT_TRUE(msg.IsValid());
  return msg;
}

/// Archives of one list set, to add under a field of a request.
inline MessageRef ArchivedAddresses(std::initializer_list<ControlPointAddress> addresses) {
  MessageRef archive = ObtainMessageFromPool(0);
  EXPECT_EQ(gwtest::Addresses(addresses).SaveToMessage(*archive), 0);
  return archive;
}
inline MessageRef ArchivedValues(std::initializer_list<ControlPointValue> values) {
  MessageRef archive = ObtainMessageFromPool(0);
  EXPECT_EQ(gwtest::Values(values).SaveToMessage(*archive), 0);
  return archive;
}

/// Address name → value text of every pair in a reply's "a" and "v".
inline std::map<std::string, std::string> Pairs(const Message& reply) {
  std::map<std::string, std::string> out;
  const ControlPointAddressSetRef a = GetArchivedAddressSet(reply, 0);
  const ControlPointValueSetRef v = GetArchivedValueSet(reply, 0);
  AddressIteratorRef ai;
  ValueIteratorRef vi;
  if (!a || !v || a->GetIterator(ai) != 0 || v->GetIterator(vi) != 0) return out;
  for (;;) {
    const ControlPointAddress* address = ai->GetNextAddress();
    const ControlPointValue* value = vi->GetNextValue();
    if (address == nullptr || value == nullptr) break;
    out[Name(*address)] = Text(*value);
  }
  return out;
}

/// A loopback client socket whose receive buffer is `receiveBytes` (set before connecting,
/// so the window stays small); -1 on failure.
inline int32_t ConnectSmallWindow(uint16_t port, int receiveBytes) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  (void)setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof(receiveBytes));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(kLoopbackIPAddress);
  if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
    CloseSocketDescriptor(s);
    return -1;
  }
  return s;
}

/// A window's control-point chain (basic, reducer, network) whose transmitter carries the
/// requests over a real TCP connection to the mixer server. Replies are fed to the chain
/// by PumpUntil on the test thread.
class ChainClient : public INetworkTransmitter {
 public:
  explicit ChainClient(uint16_t port,
                       uint32_t maxAddresses = NetworkControlPointValueUpdateGateway::kNoAddressLimit)
      : chain(nullptr, this, 0, maxAddresses) {
    connected = wire.Connect(port);
    EXPECT_TRUE(connected);
    chain.NetworkConnected(0);
  }
  ChainClient(const ChainClient&) = delete;
  ChainClient& operator=(const ChainClient&) = delete;

  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t) override {
    return wire.Send(message) ? 0 : -1;
  }
  /// Feeds what the server sends to the chain, one message per burst, until `condition`
  /// holds; false when nothing more arrives within the deadline.
  bool PumpUntil(const std::function<bool()>& condition) {
    while (!condition()) {
      const MessageRef msg = wire.Receive();
      if (!msg) return false;
      chain.BeginIncomingBatch(0);
      (void)chain.NetworkMessageReceived(msg, 0);
      chain.EndIncomingBatch(0);
    }
    return true;
  }

  TestClient wire;
  bool connected = false;
  CompleteControlPointValueUpdateGateway chain;
};

/// Reads messages until one of `what` arrives; the ones skipped are kept in `skipped`.
inline MessageRef ReceiveCode(TestClient& client, uint32_t what, std::vector<MessageRef>* skipped = nullptr) {
  for (;;) {
    MessageRef msg = client.Receive();
    if (!msg || msg->what == what) return msg;
    if (skipped != nullptr) skipped->push_back(msg);
  }
}

}  // namespace msgkit::mixtest
