// ReflectServerBench.cpp — fan-out through the reflecting server beside plain TCP echo, and idle polling.
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/DumbReflectSession.h"
#include "msgkit/reflector/DumbReflectSessionFactory.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

// Measures a reflecting server from the outside: delivery of one Message to many clients, a bare
// TCP echo as the yardstick, and the wake-up time of a loop holding idle connections. The server
// runs on its own thread, while the benchmark thread drives all the clients. Sessions and
// factories are added directly before Start; once the loop runs, the server is reached through
// RunOnLoop, which queues a job, wakes the loop with a byte and blocks until the job is done. That
// hand-over is also what the idle benchmark times.
constexpr uint32_t kPayloadBytes = 100;

/// Runs jobs posted by the benchmark thread on the loop thread, one wake byte per job.
class ControlSession : public AbstractReflectSession {
 public:
  const char* TypeName() const override { return "Control Session"; }
  AbstractMessageIOGateway* CreateDefaultGateway() override { return new WakeGateway; }
  // Takes the whole queue at once, so wake bytes and passes need not match one to one. If two jobs
  // are queued when the first byte is read, this pass runs both and done rises by 2; a pass for
  // the second byte then finds an empty queue and adds 0. Jobs run without the lock, so others can
  // post meanwhile.
  void MessageReceivedFromGateway(const MessageRef&, void*) override {
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard<std::mutex> lock(mutex);
      jobs.swap(pending);
    }
    for (auto& job : jobs) job();
    {
      std::lock_guard<std::mutex> lock(mutex);
      done += jobs.size();
    }
    // Wakes all waiters, since each one waits for a ticket of its own.
    changed.notify_all();
  }
  // Guards pending, posted and done, which both threads use.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> pending;
  size_t posted = 0;
  size_t done = 0;

 private:
  class WakeGateway : public AbstractMessageIOGateway {
   public:
    bool HasPendingOutput() const override { return false; }
    int32_t WriteQueuedMessages(uint32_t) override { return 0; }
    // However many wake bytes one read collects, a single empty Message is delivered; it serves
    // purely as a signal. Zero and negative results go back to the caller without a delivery.
    int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t) override {
      uint8_t bytes[256];
      const int32_t got = GetDataIO() ? GetDataIO()->Read(bytes, sizeof(bytes)) : -1;
      if (got > 0) receiver.DeliverMessage(MessageRef());
      return got;
    }
  };
};

/// A server with a control session, running on its own thread.
class ServerThread {
 public:
  ServerThread() : control_(new ControlSession) {
    server_.SetDoLogging(false);
    int32_t a = -1;
    int32_t b = -1;
    if (CreateConnectedSocketPair(&a, &b) != 0) return;
    wakeSocket_ = b;
    ok_ = server_.AddSessionWithSocket(control_, a) == 0;
  }
  ~ServerThread() {
    // Without Start there is no loop to run the job, and RunOnLoop would wait for ever. After the
    // join no other thread uses the server, so Cleanup can run here.
    if (thread_.joinable()) {
      RunOnLoop([this] { server_.EndServer(); });
      thread_.join();
    }
    server_.Cleanup();
    CloseSocketDescriptor(wakeSocket_);
  }
  ReflectServer& Server() { return server_; }
  bool ok() const { return ok_; }
  void Start() {
    thread_ = std::thread([this] { (void)server_.RunEventLoop(); });
  }
  // Runs job on the loop thread and returns once it has finished, so a job may capture the
  // caller's locals by reference. The job is queued before the byte is sent, so the loop finds it
  // on waking. With 4 jobs posted earlier the ticket is 5, and the wait ends when done reaches 5
  // or more. Calling this from a job would deadlock: the loop would wait for itself.
  void RunOnLoop(std::function<void()> job) {
    size_t ticket;
    {
      std::lock_guard<std::mutex> lock(control_->mutex);
      control_->pending.push_back(std::move(job));
      ticket = ++control_->posted;
    }
    const uint8_t wake = 'S';
    (void)SendSocketData(wakeSocket_, &wake, 1, false);
    std::unique_lock<std::mutex> lock(control_->mutex);
    control_->changed.wait(lock, [&] { return control_->done >= ticket; });
  }

 private:
  ReflectServer server_;
  Ref<ControlSession> control_;
  int32_t wakeSocket_ = -1;
  bool ok_ = false;
  std::thread thread_;
};

class Counter : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef&, void*) override { ++count; }
  uint64_t count = 0;
};

/// A loopback client speaking framed Messages.
struct Client {
  bool Connect(uint16_t port) {
    const int32_t socket = ConnectToAddress(kLoopbackIPAddress, port);
    if (socket < 0) return false;
    (void)SetSocketNagleEnabled(socket, false);
    gateway = Ref<MessageIOGateway>(new MessageIOGateway());
    gateway->ReplaceDataIO(DataIORef(new TCPSocketDataIO(socket, false)));
    return true;
  }
  // Valid only after a successful Connect, which creates the gateway.
  int32_t Socket() const { return gateway->GetDataIO()->SelectSocket(); }
  Ref<MessageIOGateway> gateway;
  Counter received;
};

// Returns once the gateway has nothing left to write. The poll's result is ignored because a
// time-out only leads to another write attempt; failure comes from the gateway alone.
bool SendAll(Client& client, const MessageRef& msg) {
  if (client.gateway->QueueMessage(msg) != 0) return false;
  while (client.gateway->HasPendingOutput()) {
    if (client.gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit) < 0) return false;
    if (client.gateway->HasPendingOutput()) {
      pollfd entry{client.Socket(), POLLOUT, 0};
      (void)poll(&entry, 1, 1000);
    }
  }
  return true;
}

/// Waits until every receiver has counted `target` Messages.
bool WaitForAll(std::vector<std::unique_ptr<Client>>& receivers, uint64_t target, std::vector<pollfd>& fds) {
  while (true) {
    fds.clear();
    for (auto& r : receivers) {
      if (r->received.count < target) fds.push_back(pollfd{r->Socket(), POLLIN, 0});
    }
    if (fds.empty()) return true;
    if (poll(fds.data(), fds.size(), 5000) <= 0) return false;
    for (auto& r : receivers) {
      if (r->received.count < target &&
          r->gateway->ReceiveMessages(r->received, AbstractMessageIOGateway::kNoByteLimit) < 0) {
        return false;
      }
    }
  }
}

bool RaiseDescriptorLimit(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// One client sends a 100-byte Message; the reflecting server delivers it to N others.
// Time per iteration is the fan-out latency (send to last delivery).
void BM_ReflectServer_FanOut(benchmark::State& state) {
  const int receiversWanted = static_cast<int>(state.range(0));
  // Both ends of each connection live in this process, so one receiver costs at least two
  // descriptors. For 100 receivers this asks for 656.
  if (!RaiseDescriptorLimit(4 * receiversWanted + 256)) {
    state.SkipWithError("descriptor limit too low");
    return;
  }
  ServerThread server;
  ReflectSessionFactoryRef factory(new DumbReflectSessionFactory(false));
  if (!server.ok() || server.Server().InstallAcceptFactory(0, factory) != 0) {
    state.SkipWithError("server set-up failed");
    return;
  }
  const uint16_t port = factory->GetPort();
  server.Start();
  Client sender;
  std::vector<std::unique_ptr<Client>> receivers;
  bool connected = sender.Connect(port);
  for (int i = 0; i < receiversWanted && connected; ++i) {
    receivers.push_back(std::make_unique<Client>());
    connected = receivers.back()->Connect(port);
  }
  uint32_t sessions = 0;
  // A connect can succeed before the server has accepted it, and a Message sent then would miss
  // that client. The 2 extra sessions are the sender and the control session: 10 receivers give
  // 12.
  while (connected && sessions < static_cast<uint32_t>(receiversWanted + 2)) {
    server.RunOnLoop([&] { sessions = server.Server().GetNumSessions(); });
  }
  if (!connected) {
    state.SkipWithError("connect failed");
    return;
  }
  MessageRef msg = ObtainMessageFromPool(1);
  const std::string payload(kPayloadBytes - 1, 'p');
  (void)msg->AppendString("p", String(payload.c_str()));
  std::vector<pollfd> fds;
  uint64_t sent = 0;
  for (auto _ : state) {
    if (!SendAll(sender, msg) || !WaitForAll(receivers, ++sent, fds)) {
      state.SkipWithError("transfer failed");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(sent));
  state.counters["deliveries/s"] = benchmark::Counter(static_cast<double>(sent) * receiversWanted, benchmark::Counter::kIsRate);
}
// Real time, because much of the work happens on the server's thread, outside the benchmark
// thread's CPU time.
BENCHMARK(BM_ReflectServer_FanOut)->Arg(1)->Arg(10)->Arg(100)->UseRealTime();

// The limit: a plain loopback TCP echo of the same framed size, one thread each side.
void BM_LoopbackTcpEcho(benchmark::State& state) {
  uint16_t port = 0;
  const int32_t listener = CreateListeningSocket(0, 1, &port, kLoopbackIPAddress);
  if (listener < 0) {
    state.SkipWithError("listen failed");
    return;
  }
  constexpr uint32_t kFrameBytes = kPayloadBytes + 8;
  std::thread echo([listener] {
    const int32_t peer = AcceptConnection(listener);
    (void)SetSocketNagleEnabled(peer, false);
    uint8_t frame[kFrameBytes];
    while (true) {
      uint32_t got = 0;
      // TCP may deliver a frame in pieces: after 60 of the 108 bytes, the next read asks for 48.
      while (got < kFrameBytes) {
        const int32_t n = ReceiveSocketData(peer, frame + got, kFrameBytes - got, true);
        if (n <= 0) {
          CloseSocketDescriptor(peer);
          return;
        }
        got += static_cast<uint32_t>(n);
      }
      if (SendSocketData(peer, frame, kFrameBytes, true) != static_cast<int32_t>(kFrameBytes)) break;
    }
    CloseSocketDescriptor(peer);
  });
  const int32_t client = ConnectToAddress(kLoopbackIPAddress, port);
  (void)SetSocketNagleEnabled(client, false);
  uint8_t frame[kFrameBytes];
  memset(frame, 'e', sizeof(frame));
  int64_t echoed = 0;
  for (auto _ : state) {
    if (SendSocketData(client, frame, kFrameBytes, true) != static_cast<int32_t>(kFrameBytes)) break;
    uint32_t got = 0;
    while (got < kFrameBytes) {
      const int32_t n = ReceiveSocketData(client, frame + got, kFrameBytes - got, true);
      if (n <= 0) break;
      got += static_cast<uint32_t>(n);
    }
    ++echoed;
  }
  state.SetItemsProcessed(echoed);
  // Must precede the join: the close ends the echo thread's blocking receive, which would
  // otherwise wait for ever.
  CloseSocketDescriptor(client);
  echo.join();
  CloseSocketDescriptor(listener);
}
BENCHMARK(BM_LoopbackTcpEcho)->UseRealTime();

// One wake-up round trip through a loop that also holds N idle connections. The loop's
// sockets stay registered between waits and a pass serves only what is ready or due, so
// the round trip should not grow with N.
void BM_ReflectServer_IdlePollPass(benchmark::State& state) {
  const int idle = static_cast<int>(state.range(0));
  if (!RaiseDescriptorLimit(2 * idle + 256)) {
    state.SkipWithError("descriptor limit too low");
    return;
  }
  ServerThread server;
  std::vector<int32_t> peers;
  for (int i = 0; i < idle && server.ok(); ++i) {
    int32_t a = -1;
    int32_t b = -1;
    if (CreateConnectedSocketPair(&a, &b) != 0) break;
    // The far end is kept open for the whole run; closing it would signal end of stream to the
    // server and the connection would no longer be idle.
    peers.push_back(b);
    if (server.Server().AddSessionWithSocket(AbstractReflectSessionRef(new DumbReflectSession), a) != 0) break;
  }
  if (!server.ok() || static_cast<int>(peers.size()) != idle) {
    state.SkipWithError("set-up failed");
    for (int32_t peer : peers) CloseSocketDescriptor(peer);
    return;
  }
  server.Start();
  // The job is empty, so what is timed is the hand-over itself: wake byte, loop pass and
  // notification.
  for (auto _ : state) server.RunOnLoop([] {});
  state.SetItemsProcessed(state.iterations());
  for (int32_t peer : peers) CloseSocketDescriptor(peer);
}
BENCHMARK(BM_ReflectServer_IdlePollPass)->Arg(0)->Arg(1000)->UseRealTime();

}  // namespace
}  // namespace msgkit
