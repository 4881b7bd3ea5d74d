// CueProjectSessionBench.cpp — batched cue-entry edits through the project session beside plain storage sets.
#include "cued/CueProjectSession.h"
#include "cued/CueSession.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ReflectSessionFactory.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

constexpr int kWaitMillis = 10000;
constexpr int kEditsPerBatch = 10;
constexpr int kSubscribers = 10;
constexpr uint32_t kPayloadBytes = 100;

/// Ends its server's loop when a byte arrives on its socket.
class BenchStopSession : public AbstractReflectSession {
 public:
  const char* TypeName() const override { return "Stop Session"; }
  AbstractMessageIOGateway* CreateDefaultGateway() override { return new WakeGateway; }
  void MessageReceivedFromGateway(const MessageRef&, void*) override { EndServer(); }

 private:
  class WakeGateway : public AbstractMessageIOGateway {
   public:
    bool HasPendingOutput() const override { return false; }
    int32_t WriteQueuedMessages(uint32_t) override { return 0; }
    int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t) override {
      uint8_t bytes[16];
      const int32_t got = GetDataIO() ? GetDataIO()->Read(bytes, sizeof(bytes)) : -1;
      if (got > 0) receiver.DeliverMessage(MessageRef());
      return got;
    }
  };
};

/// The client session's forwarding, as thin as it gets: cue-server commands and batch
/// notices go to the project session, everything else is the storage protocol.
class BenchCueClientSession : public CueSession {
 public:
  const char* TypeName() const override { return "Bench Cue Client"; }
  bool IsCueClient() const override { return true; }
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override {
    if (msg && ((msg->what >= MakeTypeCode("CueA") && msg->what <= 0x43756584u) ||
                (msg->what >= MakeTypeCode("CdIn") && msg->what <= MakeTypeCode("CdIx")))) {
      (void)SendToSessionsMatchingPath(msg, "svproj", ConstQueryFilterRef(), false);
      return;
    }
    CueSession::MessageReceivedFromGateway(msg, userData);
  }
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override {
    if (msg && &from != this && msg->what >= MakeTypeCode("CdIn") && msg->what <= MakeTypeCode("CdIx")) return;
    CueSession::MessageReceivedFromSession(from, msg, userData);
  }
};

class BenchCueClientFactory : public ReflectSessionFactory {
 public:
  AbstractReflectSession* CreateSession(const String&) override { return new BenchCueClientSession; }
};

/// A server on a free loopback port on its own thread; with `project` it holds the
/// project session and serves cue clients, else plain storage sessions.
class BenchServerThread {
 public:
  explicit BenchServerThread(bool project) {
    server_.SetDoLogging(false);
    if (project) {
      project_ = CueProjectSessionRef(
          new CueProjectSession(String(), 1, 0, preservedProject_, preservedLog_, "default", 0xFFFFFFF7u));
      if (server_.AddSessionWithSocket(project_, -1) != 0) return;
      factory_ = ReflectSessionFactoryRef(new BenchCueClientFactory);
    } else {
      factory_ = ReflectSessionFactoryRef(new StorageReflectSessionFactory);
    }
    int32_t a = -1;
    if (CreateConnectedSocketPair(&a, &stopSocket_) != 0) return;
    ok_ = server_.AddSessionWithSocket(AbstractReflectSessionRef(new BenchStopSession), a) == 0 &&
          server_.InstallAcceptFactory(0, factory_) == 0;
    if (ok_) thread_ = std::thread([this] { (void)server_.RunEventLoop(); });
  }
  ~BenchServerThread() {
    if (thread_.joinable()) {
      const uint8_t stop = 'S';
      (void)SendSocketData(stopSocket_, &stop, 1, true);
      thread_.join();
    }
    server_.Cleanup();
    CloseSocketDescriptor(stopSocket_);
  }
  bool Ok() const { return ok_; }
  uint16_t Port() const { return factory_->GetPort(); }
  /// CPU time (µs) the server's loop thread has used so far.
  double CpuMicros() {
    clockid_t clock;
    timespec ts{};
    if (!thread_.joinable() || pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &ts) != 0) {
      return 0.0;
    }
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
  }

 private:
  Message preservedProject_;
  Message preservedLog_;
  ReflectServer server_;
  CueProjectSessionRef project_;
  ReflectSessionFactoryRef factory_;
  int32_t stopSocket_ = -1;
  bool ok_ = false;
  std::thread thread_;
};

/// Counts the node entries of "!Pr2" results and the pongs.
class BenchCounter : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef& msg, void*) override {
    if (!msg) return;
    if (msg->what == kResultDataItems) notifications += msg->CountFieldsOfType(kMessageTypeCode);
    if (msg->what == kResultPong) ++pongs;
  }
  uint64_t notifications = 0;
  uint64_t pongs = 0;
};

struct BenchClient {
  Ref<MessageIOGateway> gateway;
  BenchCounter counter;
  int32_t socket = -1;

  bool Connect(uint16_t port) {
    socket = ConnectToAddress(kLoopbackIPAddress, port);
    if (socket < 0) return false;
    gateway = Ref<MessageIOGateway>(new MessageIOGateway);
    gateway->ReplaceDataIO(DataIORef(new TCPSocketDataIO(socket, false)));
    return true;
  }
  bool Queue(const MessageRef& msg) { return gateway->QueueMessage(msg) == 0; }
  bool Flush() {
    while (gateway->HasPendingOutput()) {
      if (gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit) < 0) return false;
      if (!gateway->HasPendingOutput()) break;
      pollfd entry{socket, POLLOUT, 0};
      if (poll(&entry, 1, kWaitMillis) <= 0) return false;
    }
    return true;
  }
  bool Read() { return gateway->ReceiveMessages(counter, AbstractMessageIOGateway::kNoByteLimit) >= 0; }
};

template <class Done>
bool ReadAll(std::vector<std::unique_ptr<BenchClient>>& clients, Done done) {
  std::vector<pollfd> fds(clients.size());
  while (true) {
    size_t waiting = 0;
    for (size_t i = 0; i < clients.size(); ++i) {
      const bool finished = done(*clients[i]);
      fds[i] = pollfd{finished ? -1 : clients[i]->socket, POLLIN, 0};
      waiting += finished ? 0 : 1;
    }
    if (waiting == 0) return true;
    if (poll(fds.data(), fds.size(), kWaitMillis) <= 0) return false;
    for (size_t i = 0; i < clients.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0 && !clients[i]->Read()) return false;
    }
  }
}

/// One writer and `kSubscribers` subscribers of `pattern`; the batch the writer sends.
struct BenchSetup {
  explicit BenchSetup(bool project) : server(project) {}
  BenchServerThread server;
  std::unique_ptr<BenchClient> writer = std::make_unique<BenchClient>();
  std::vector<std::unique_ptr<BenchClient>> subscribers;
  std::vector<MessageRef> batch;

  bool Start(const char* pattern) {
    if (!server.Ok() || !writer->Connect(server.Port())) return false;
    MessageRef subscribe = ObtainMessageFromPool(kCommandSetParameters);
    MessageRef ping = ObtainMessageFromPool(kCommandPing);
    if (!subscribe || subscribe->AppendBool(String("SUBSCRIBE:") + pattern, true) != 0 ||
        subscribe->AppendBool(kFieldQuietSubscribe, true) != 0 || !ping) {
      return false;
    }
    for (int i = 0; i < kSubscribers; ++i) {
      subscribers.push_back(std::make_unique<BenchClient>());
      BenchClient& c = *subscribers.back();
      if (!c.Connect(server.Port()) || !c.Queue(subscribe) || !c.Queue(ping) || !c.Flush()) return false;
    }
    return ReadAll(subscribers, [](BenchClient& c) { return c.counter.pongs >= 1; });
  }
};

MessageRef EditPayload() {
  MessageRef payload = ObtainMessageFromPool(1);
  if (payload && payload->AppendString("text", String(std::string(kPayloadBytes, 'x').c_str())) != 0) return {};
  return payload;
}

void RunBatches(benchmark::State& state, BenchSetup& setup) {
  uint64_t expected = 0;
  const double cpuBefore = setup.server.CpuMicros();
  for (auto _ : state) {
    for (const MessageRef& msg : setup.batch) {
      if (!setup.writer->Queue(msg)) state.SkipWithError("queue refused");
    }
    expected += kEditsPerBatch;
    if (!setup.writer->Flush() ||
        !ReadAll(setup.subscribers, [&](BenchClient& c) { return c.counter.notifications >= expected; })) {
      state.SkipWithError("notification lost");
      break;
    }
  }
  const double edits = static_cast<double>(state.iterations()) * kEditsPerBatch;
  state.SetItemsProcessed(static_cast<int64_t>(edits));
  state.counters["subscribers"] = kSubscribers;
  state.counters["server_cpu_us_per_edit"] = edits > 0 ? (setup.server.CpuMicros() - cpuBefore) / edits : 0.0;
}

// A titled batch of 10 'CueB' edits of one cue entry, each reaching 10 subscribers of it.
void BM_CueProjectSession_BatchedEntryEdit(benchmark::State& state) {
  BenchSetup setup(true);
  const MessageRef payload = EditPayload();
  MessageRef open = ObtainMessageFromPool(MakeTypeCode("CdIo"));
  MessageRef close = ObtainMessageFromPool(MakeTypeCode("CdIp"));
  MessageRef edit = ObtainMessageFromPool(MakeTypeCode("CueB"));
  if (!payload || !open || !close || !edit || open->AppendString("undotitle", "Edit") != 0 ||
      edit->AppendMessage("svproj/default/cues/1/0", payload) != 0 || !setup.Start("svproj/default/cues/1/0")) {
    state.SkipWithError("could not set up the server and clients");
    return;
  }
  setup.batch.push_back(open);
  for (int i = 0; i < kEditsPerBatch; ++i) setup.batch.push_back(edit);
  setup.batch.push_back(close);
  RunBatches(state, setup);
}
BENCHMARK(BM_CueProjectSession_BatchedEntryEdit)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same 10 edits as plain '!Pc4' sets on a storage server (its peer at its defaults).
void BM_CueProjectSession_PlainStorageSet(benchmark::State& state) {
  BenchSetup setup(false);
  const MessageRef payload = EditPayload();
  MessageRef set = ObtainMessageFromPool(kCommandSetData);
  if (!payload || !set || set->AppendMessage("cues/1/0", payload) != 0 || !setup.Start("cues/1/0")) {
    state.SkipWithError("could not set up the server and clients");
    return;
  }
  for (int i = 0; i < kEditsPerBatch; ++i) setup.batch.push_back(set);
  RunBatches(state, setup);
}
BENCHMARK(BM_CueProjectSession_PlainStorageSet)->UseRealTime()->Unit(benchmark::kMicrosecond);

constexpr int kProjectCues = 4000;
constexpr int kProjectSubcues = 1000;

/// Keeps the last Message the project session answered it with.
class BenchRequesterSession : public CueSession {
 public:
  const char* TypeName() const override { return "Bench Requester"; }
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef& msg, void*) override { last = msg; }
  MessageRef last;
};

/// A project session in a server that never runs its loop (everything here is called
/// directly on this thread), filled with 4,000 cues of one entry each and 1,000 subcues.
struct BenchProject {
  BenchProject() {
    server.SetDoLogging(false);
    project = CueProjectSessionRef(new CueProjectSession(String(), 1, 0, preservedProject, preservedLog, "default", 0));
    requester = Ref<BenchRequesterSession>(new BenchRequesterSession);
    ok = server.AddSessionWithSocket(project, -1) == 0 &&
         server.AddSessionWithSocket(AbstractReflectSessionRef(requester.GetItem()), -1) == 0;
    char path[64];
    for (int i = 0; ok && i < kProjectSubcues; ++i) {
      MessageRef subcue = ObtainMessageFromPool(MakeTypeCode("dbou"));
      snprintf(path, sizeof(path), "svproj/default/subcues/%d", i);
      ok = subcue && subcue->AppendString("o_name", String("Subcue")) == 0 &&
           subcue->AppendInt64("o_cdate", 1) == 0 && subcue->AppendInt64("o_cdate", 2) == 0 &&
           project->StoreDataNode(path, subcue, true, true, false, false, nullptr) == 0;
    }
    for (int i = 0; ok && i < kProjectCues; ++i) {
      MessageRef cue = ObtainMessageFromPool(MakeTypeCode("dbod"));
      MessageRef entry = ObtainMessageFromPool(MakeTypeCode("dbof"));
      snprintf(path, sizeof(path), "svproj/default/cues/%d", i);
      ok = cue && entry && cue->AppendString("o_name", String("Cue")) == 0 && cue->AppendInt64("o_cdate", 1) == 0 &&
           entry->AppendInt32("se_scid", i % kProjectSubcues) == 0 &&
           project->StoreDataNode(path, cue, true, true, false, false, nullptr) == 0 &&
           project->StoreDataNode(String(path) + "/0", entry, true, true, false, false, nullptr) == 0;
    }
  }
  ~BenchProject() { server.Cleanup(); }

  /// 'CueK' from the requester; the 'Creq' reply, or null.
  MessageRef Fetch() {
    requester->last.ReleaseItem();
    project->MessageReceivedFromSession(*requester, ObtainMessageFromPool(MakeTypeCode("CueK")), nullptr);
    return requester->last;
  }

  Message preservedProject;
  Message preservedLog;
  ReflectServer server;
  CueProjectSessionRef project;
  Ref<BenchRequesterSession> requester;
  bool ok = false;
};

// 'CueK' then 'CueJ' of the whole 5,000-object project through the project session.
void BM_CueProjectSession_FetchThenLoadProject(benchmark::State& state) {
  BenchProject bench;
  if (!bench.ok || !bench.Fetch()) {
    state.SkipWithError("could not build the project");
    return;
  }
  for (auto _ : state) {
    MessageRef project = bench.Fetch();
    if (!project) {
      state.SkipWithError("no project");
      break;
    }
    project->what = MakeTypeCode("CueJ");
    bench.project->MessageReceivedFromSession(*bench.requester, project, nullptr);
  }
  state.counters["objects"] = kProjectCues + kProjectSubcues;
}
BENCHMARK(BM_CueProjectSession_FetchThenLoadProject)->Unit(benchmark::kMillisecond);

// The same project Message flattened to bytes and read back, alone: what a client and
// the server do with it on the wire.
void BM_CueProjectSession_FlattenUnflattenProject(benchmark::State& state) {
  BenchProject bench;
  const MessageRef project = bench.ok ? bench.Fetch() : MessageRef();
  if (!project) {
    state.SkipWithError("could not build the project");
    return;
  }
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    bytes.resize(project->FlattenedSize());
    project->Flatten(bytes.data());
    Message copy;
    if (copy.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) {
      state.SkipWithError("unflatten failed");
      break;
    }
    benchmark::DoNotOptimize(copy.GetNumFields());
  }
  state.counters["objects"] = kProjectCues + kProjectSubcues;
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_CueProjectSession_FlattenUnflattenProject)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
