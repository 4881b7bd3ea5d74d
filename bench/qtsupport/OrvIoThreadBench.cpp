// OrvIoThreadBench.cpp — 100-byte messages from a loopback server into GUI-thread slots: I/O threads drained by the application beside a GUI-thread QTcpSocket.
#include "GuiBenchSupport.h"
#include "msgkit/message/Message.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvMessageTransceiverHandler.h"
#include "qtsupport/OrvMessageTransceiverThread.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>

#include <condition_variable>
#include <ctime>
#include <functional>
#include <string>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

constexpr uint32_t kConnections = 4;
constexpr uint32_t kMessagesPerBurst = 256;  // per connection
constexpr uint32_t kLoopback = 0x7F000001;

// Body size, "Enc0", then the flattened Message, as the gateway frames it.
std::vector<uint8_t> FrameOf(const Message& msg) {
  const uint32_t size = msg.FlattenedSize();
  std::vector<uint8_t> frame(8 + size);
  const uint32_t words[2] = {size, 0x456E6330};
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < 4; ++i) frame[w * 4 + i] = uint8_t(words[w] >> (8 * i));
  }
  msg.Flatten(frame.data() + 8);
  return frame;
}

OrvApplication* BenchApplication() { return bench_gui::OffscreenApplication("OrvIoThreadBench"); }

/// Accepts kConnections clients, then writes one burst of frames to each per request,
/// from its own thread (blocking writes), on a core of its own: the bursts stand for a
/// peer on another machine, and a reader woken on the writer's core could preempt it
/// between connections. The process's other threads (the GUI thread and the I/O threads
/// started after this) keep the other cores it may use; with one core all share it. The sockets are corked while the bursts are
/// written and uncorked together after, so every connection's burst is on its way
/// before the first reader runs: written one after another, a reader woken by the first
/// connection could preempt this thread and see the later bursts start only after it
/// had delivered its own, for either peer.
class BurstServer {
 public:
  BurstServer() {
    (void)pthread_getaffinity_np(pthread_self(), sizeof(callerCores_), &callerCores_);
    cpu_set_t rest = callerCores_;
    for (int core = CPU_SETSIZE - 1; core >= 0; --core) {
      if (!CPU_ISSET(core, &rest)) continue;
      if (CPU_COUNT(&rest) < 2) break;
      writerCore_ = core;
      CPU_CLR(core, &rest);
      (void)pthread_setaffinity_np(pthread_self(), sizeof(rest), &rest);
      break;
    }
    listener_ = CreateListeningSocket(0, 20, &port_, kLoopback);
    Message msg(0x62656e63);
    (void)msg.AppendString("text", String(std::string(80, 'm').c_str()));
    const std::vector<uint8_t> frame = FrameOf(msg);
    for (uint32_t i = 0; i < kMessagesPerBurst; ++i) burst_.insert(burst_.end(), frame.begin(), frame.end());
    thread_ = std::thread([this] { Run(); });
  }
  ~BurstServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    for (int32_t s : clients_) CloseSocketDescriptor(s);
    CloseSocketDescriptor(listener_);
    (void)pthread_setaffinity_np(pthread_self(), sizeof(callerCores_), &callerCores_);
  }
  [[nodiscard]] uint16_t Port() const { return port_; }
  void RequestBurst() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++requested_;
    }
    changed_.notify_all();
  }
  /// When the writes of burst `burst` (counted from 1) had all been made, in run-time
  /// microseconds; waits for them.
  uint64_t WaitWritten(uint64_t burst) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || written_ >= burst; });
    return writtenAtMicros_;
  }

 private:
  void Run() {
    if (writerCore_ >= 0) {
      cpu_set_t own;
      CPU_ZERO(&own);
      CPU_SET(writerCore_, &own);
      (void)pthread_setaffinity_np(pthread_self(), sizeof(own), &own);
    }
    while (clients_.size() < kConnections) {
      const int32_t s = AcceptConnection(listener_);
      if (s < 0) return;
      clients_.push_back(s);
      SetCorked(s, true);
    }
    uint64_t done = 0;
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || requested_ > done; });
      if (stop_) return;
      lock.unlock();
      for (int32_t s : clients_) (void)SendSocketData(s, burst_.data(), uint32_t(burst_.size()), true);
      // A burst is below the loopback segment size, so the kernel holds all of it until here.
      for (int32_t s : clients_) SetCorked(s, false);
      for (int32_t s : clients_) SetCorked(s, true);
      ++done;
      lock.lock();
      written_ = done;
      writtenAtMicros_ = CurrentRunTimeMicros();
      lock.unlock();
      changed_.notify_all();
    }
  }

  static void SetCorked(int32_t socket, bool corked) {
    const int on = corked ? 1 : 0;
    (void)setsockopt(socket, IPPROTO_TCP, TCP_CORK, &on, sizeof(on));  // uncorked, a burst only goes early
  }

  cpu_set_t callerCores_{};
  int writerCore_ = -1;  // -1: the writer shares the caller's cores
  int32_t listener_ = -1;
  uint16_t port_ = 0;
  std::vector<uint8_t> burst_;
  std::vector<int32_t> clients_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t requested_ = 0;
  uint64_t written_ = 0;
  uint64_t writtenAtMicros_ = 0;
  bool stop_ = false;
};

/// CPU time of every thread of the process (I/O threads, the GUI thread and the burst
/// server), in microseconds.
double ProcessCpuMicros() {
  timespec ts{};
  (void)clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

void RunUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Messages reach a GUI-thread slot through the pool's I/O threads and the one drain event.
void BM_IoThreadsIntoGuiSlots(benchmark::State& state) {
  OrvApplication* app = BenchApplication();
  const auto threads = uint32_t(state.range(0));
  BurstServer server;
  OrvMessageTransceiverThreadPool pool(app, kConnections / threads);
  std::vector<std::unique_ptr<OrvMessageTransceiverHandler>> handlers;
  uint64_t received = 0;
  uint64_t firstDeliveryMicros = 0;  // of the current burst; 0 before its first message
  uint32_t connected = 0;
  for (uint32_t i = 0; i < kConnections; ++i) {
    handlers.push_back(std::make_unique<OrvMessageTransceiverHandler>());
    QObject::connect(handlers.back().get(), &QMessageTransceiverHandler::MessageReceived, app,
                     [&](const MessageRef& msg) {
                       if (firstDeliveryMicros == 0) firstDeliveryMicros = CurrentRunTimeMicros();
                       received += msg ? 1 : 0;
                     });
    QObject::connect(handlers.back().get(), &QMessageTransceiverHandler::SessionConnected, app, [&] { ++connected; });
    if (handlers.back()->StartConnectByAddress(&pool, kLoopback, server.Port()) != 0) {
      state.SkipWithError("connect failed");
      return;
    }
  }
  RunUntil([&] { return connected == kConnections; });

  // A burst whose writes ended only after its first message was delivered reached this
  // process in parts, as a peer preempted mid-burst sends it: its drains are counted
  // apart from those of bursts written whole before any of it was delivered.
  uint64_t bursts = 0;
  uint64_t wholeBursts = 0;
  uint64_t wholeBurstDrains = 0;
  const uint64_t drainsBefore = app->CountDrainEvents();
  const uint64_t cutShortBefore = app->CountDrainWaitsCutShort();
  const double cpuBefore = ProcessCpuMicros();
  for (auto _ : state) {
    const uint64_t target = received + uint64_t{kConnections} * kMessagesPerBurst;
    const uint64_t burstDrainsBefore = app->CountDrainEvents();
    firstDeliveryMicros = 0;
    server.RequestBurst();
    RunUntil([&] { return received >= target; });
    ++bursts;
    if (server.WaitWritten(bursts) < firstDeliveryMicros) {
      ++wholeBursts;
      wholeBurstDrains += app->CountDrainEvents() - burstDrainsBefore;
    }
  }
  state.SetItemsProcessed(int64_t(bursts) * kConnections * kMessagesPerBurst);
  state.counters["drains_per_burst"] = double(app->CountDrainEvents() - drainsBefore) / double(bursts);
  state.counters["drains_per_whole_burst"] = wholeBursts == 0 ? 0.0 : double(wholeBurstDrains) / double(wholeBursts);
  state.counters["bursts_in_parts"] = double(bursts - wholeBursts) / double(bursts);
  state.counters["drain_waits_cut_short_per_burst"] =
      double(app->CountDrainWaitsCutShort() - cutShortBefore) / double(bursts);
  state.counters["process_cpu_us_per_burst"] = (ProcessCpuMicros() - cpuBefore) / double(bursts);
  handlers.clear();
}
// Release build on a shared 8-core machine, best of several runs: per-Message result
// Messages read back by the GUI thread gave 1 thread 0.41-0.67M/s, 4 threads 0.50-0.53M/s
// (drains_per_burst 1.0 and 1.5-1.8); batches of 64 recycled to their I/O thread give
// 1.3-2.0M/s and 1.2-1.7M/s (drains_per_burst 8-9 and 3.4: the GUI thread keeps up and
// waits for the next batch). BM_GuiThreadTcpSocket: 4.0-4.8M/s. Handing a pass over early
// only while a drain is queued or running: 1 thread 0.93-1.23M/s against 0.89-1.23M/s
// before on the same load, drains_per_burst 1.01-1.25; 4 threads 0.56-0.92M/s against
// 0.97-1.02M/s, drains_per_burst 1.9-2.1 (connections' bursts arrive one after another);
// GUI-thread CPU time per burst about a third of before.
// Handing an idle owner the results only after a pass that brings no new input: 1 thread
// drains_per_burst 1.00-1.005 at 0.98-1.34M/s, 4 threads 1.8-1.94 at 1.30-1.35M/s, beside
// BM_GuiThreadTcpSocket 2.6-3.3M/s (medians of 3 runs of 3 repetitions).
// A drain with nothing pending that waits for threads still in a burst: 4 threads
// drains_per_burst 1.02-1.05 at 786-840 us per burst, against 2.34-2.67 at 792-1619 us
// before (medians of 5 repetitions, 4 runs alternating with the old program, load 9-10).
// process_cpu_us_per_burst counts every thread. Releasing a returned batch with its
// Messages fetched a few releases ahead: 4 threads' user CPU 0.89-1.29 ms per burst
// against 1.22-1.93 ms (3 alternating runs, load ~15; wall time within the noise).
// A drain that also waits for a thread whose sockets hold input it has not read yet (the
// kernel wakes it late, 0.1-4 ms after the write): 4 threads drains_per_burst 1.06-1.10
// against 1.23-1.49 before (3 alternating rounds of 5 repetitions, load 18-21), 1.001-1.005
// at load ~6; 1 thread 1.00-1.08 against 1.00-1.12. Traced, 47 of the 49 bursts with a
// second drain (of 1,297) had their last connections written only after the first drain
// had ended: the burst server's thread was preempted as the first reader woke.
// Delivery beside BM_GuiThreadTcpSocket, 8 alternating rounds of 3 randomly interleaved
// repetitions (load 20-23): 4 threads 1.79x (1.31-2.58) against 1.77x (1.45-2.37) before
// that wait, so the wall time is unchanged; it is set by when the kernel runs the I/O
// threads (traced at this load: the four threads and the GUI thread often run one after
// another on one core, each thread 65-190 us per 256 Messages).
// After per-thread spares for the received-Message pool, no zeroed read-ahead, skipped
// unconnected per-result signals and the in-place frame count of the progress tracker
// (6 alternating rounds of 3 repetitions, load ~40 on 15 cores): 4 threads 788 us per
// burst (482-1,323) against 1,144 (555-1,880), 1.96x BM_GuiThreadTcpSocket per round
// (1.27-2.60) against 2.88x (1.70-3.38), process CPU 1,125 us per burst against 1,680
// (the socket peer 360); 1 thread 607 us, 1.44x; drains_per_burst 1.014 (1.003-1.106).
// A second run of 5 rounds at the same load: 1,472 us, 2.74x (2.13-3.01); over both, 2.13x
// (1.27-3.01, 11 rounds): the wall time follows how late the kernel runs the threads.
// Watching for a holding thread's hand-over for 50 us before sleeping gave 2.52x
// (2.05-4.59) beside 2.74x with more process CPU, and was left out.
// Drains of bursts written whole before their first delivery, counted apart, beside the
// drain waits cut short (load ~16 on 15 cores, 3 runs of 3 repetitions): 4 threads
// 1.019-1.041 drains per whole burst, 0.014-0.042 waits cut short per burst (an I/O thread
// holding unread input not run within the 1 ms hold wait); 1 thread 1.000. A 5 ms hold
// wait gave 1.001-1.005 with waits still cut short (threads not run within 5 ms), and would
// hold the GUI thread five times as long: left at 1 ms.
BENCHMARK(BM_IoThreadsIntoGuiSlots)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same frames read and unflattened by QTcpSockets on the GUI thread.
void BM_GuiThreadTcpSocket(benchmark::State& state) {
  (void)BenchApplication();
  BurstServer server;
  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  std::vector<QByteArray> pending(kConnections);
  uint64_t received = 0;
  for (uint32_t i = 0; i < kConnections; ++i) {
    sockets.push_back(std::make_unique<QTcpSocket>());
    QTcpSocket* socket = sockets.back().get();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket, i] {
      QByteArray& buffer = pending[i];
      buffer += socket->readAll();
      qsizetype at = 0;
      while (buffer.size() - at >= 8) {
        const auto* p = reinterpret_cast<const uint8_t*>(buffer.constData() + at);
        const uint32_t size = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        if (buffer.size() - at < qsizetype(8 + size)) break;
        Message msg;
        if (msg.Unflatten(p + 8, size) == 0) ++received;
        at += 8 + size;
      }
      buffer.remove(0, at);
    });
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), server.Port());
    if (!socket->waitForConnected(10000)) {
      state.SkipWithError("connect failed");
      return;
    }
  }
  uint64_t bursts = 0;
  const double cpuBefore = ProcessCpuMicros();
  for (auto _ : state) {
    const uint64_t target = received + uint64_t{kConnections} * kMessagesPerBurst;
    server.RequestBurst();
    RunUntil([&] { return received >= target; });
    ++bursts;
  }
  state.SetItemsProcessed(int64_t(bursts) * kConnections * kMessagesPerBurst);
  state.counters["process_cpu_us_per_burst"] = (ProcessCpuMicros() - cpuBefore) / double(bursts);
}
BENCHMARK(BM_GuiThreadTcpSocket)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
