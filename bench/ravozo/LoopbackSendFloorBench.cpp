// LoopbackSendFloorBench.cpp — the floor under a mixer fan-out: one send() per client of the mixer's own reply bytes, a batch or a fade report, the fade reports batched into one io_uring submission, and Redis publishing the same report.
//
// The fan-out benchmark's batch (1,000 int64 values, every client subscribed to all of
// them) as the mixer's clients receive it: the same "ovr1" frame, byte for byte, made by
// the mixer's reply gateway. Here a bare loop thread, pinned like the mixer's, does nothing
// but patch the batch's stamps into that frame once and send() it to every client; the
// measuring thread reads and checks every value as it does for the mixer. Its
// "server_us/client/batch" is what the kernel charges for one loopback send of the reply:
// the part of the mixer's figure no server code can remove.
#include "IoUringSendRing.h"
#include "MixerFanoutBenchSupport.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ValueBurst.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/MixerIOMessageGateway.h"
#include "ravozo/MixerProtocol.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

using bench::FanoutTransport;

/// The mixer's reply of `count` values (the first `count` addresses), framed as its
/// stream gateway frames it, each value a placeholder; the placeholders' offsets in
/// `offsets`.
bool BuildReplyFrame(std::string& frame, std::vector<size_t>& offsets, uint32_t count = FanoutTransport::kAddresses) {
  const auto placeholder = [](uint32_t i) { return int64_t(0x5EB0C0DE00000000LL | int64_t(i)); };
  ValueBurstRef burst(new ValueBurst);
  Ref<MixerIOMessageGateway> gateway(new MixerIOMessageGateway(kMixerValueUpdatesCode));
  for (uint32_t i = 0; i < count; ++i) {
    const ControlPointAddress address(component::kInput, component::kLevel, int16_t(i));
    if (burst->Append(address, ControlPointValue(placeholder(i))) < 0) return false;
    if (gateway->AddBurstValue(*burst, i) != 0) return false;
  }
  if (gateway->FlushPendingValues() != 0 || gateway->GetOutgoingMessageQueue().GetNumItems() != 1) return false;
  const Message& reply = *gateway->GetOutgoingMessageQueue()[0];
  const uint32_t size = reply.FlattenedSize();
  frame.assign(8 + size_t(size), '\0');
  const uint32_t header[2] = {size, MessageIOGateway::kEncodingPlain};
  std::memcpy(frame.data(), header, sizeof(header));  // little-endian host
  reply.Flatten(reinterpret_cast<uint8_t*>(frame.data() + 8));
  offsets.assign(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t wanted = placeholder(i);
    const size_t at = frame.find(std::string(reinterpret_cast<const char*>(&wanted), sizeof(wanted)));
    if (at == std::string::npos) return false;
    offsets[i] = at;
  }
  return true;
}

class LoopbackSendTransport final : public FanoutTransport {
 public:
  const char* Name() const override { return "send floor"; }

  bool Open(uint32_t clients, bench::Granularity, int serverCpu, std::string& error) override {
    if (!BuildReplyFrame(frame_, offsets_)) {
      error = "building the mixer's reply failed";
      return false;
    }
    uint16_t port = 0;
    const int32_t listener = CreateListeningSocket(0, kDefaultListenBacklog, &port, kLoopbackIPAddress);
    int32_t a = -1;
    int32_t b = -1;
    if (listener < 0 || CreateConnectedSocketPair(&a, &b) != 0) {
      error = "socket set-up failed";
      bench::CloseQuietly(listener);
      return false;
    }
    writer_ = a;
    trigger_ = b;
    MakeBlocking(trigger_);
    for (uint32_t c = 0; c < clients; ++c) {
      const int fd = bench::ConnectWithRetry(port);
      const int served = fd >= 0 ? accept(listener, nullptr, nullptr) : -1;
      if (served < 0) {
        error = "connecting a client failed";
        bench::CloseQuietly(fd);
        bench::CloseQuietly(listener);
        return false;
      }
      const int one = 1;
      (void)setsockopt(served, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      MakeBlocking(served);
      subscribers_.push_back(fd);
      served_.push_back(served);
      buffers_.emplace_back();
    }
    bench::CloseQuietly(listener);
    loop_ = std::thread([this, serverCpu] {
      (void)bench::PinToCpu(0, serverCpu);
      loopThreadId_.store(int(syscall(SYS_gettid)));
      int64_t stampNanos = 0;
      while (recv(trigger_, &stampNanos, sizeof(stampNanos), MSG_WAITALL) == ssize_t(sizeof(stampNanos))) {
        for (uint32_t i = 0; i < kAddresses; ++i) {
          const uint64_t stamp = bench::MakeStamp(stampNanos, i);
          std::memcpy(frame_.data() + offsets_[i], &stamp, sizeof(stamp));  // little-endian host
        }
        for (int fd : served_) {
          if (!bench::SendAll(fd, frame_.data(), frame_.size())) return;
        }
      }
    });
    while (loopThreadId_.load() == 0) std::this_thread::yield();
    return true;
  }

  void Close() override {
    bench::CloseQuietly(writer_);  // the loop's recv ends
    writer_ = -1;
    if (loop_.joinable()) loop_.join();
    bench::CloseQuietly(trigger_);
    trigger_ = -1;
    for (int fd : subscribers_) bench::CloseQuietly(fd);
    for (int fd : served_) bench::CloseQuietly(fd);
    subscribers_.clear();
    served_.clear();
  }

  bool SendBatch(int64_t stampNanos) override { return bench::SendAll(writer_, &stampNanos, sizeof(stampNanos)); }
  uint64_t ServerCpuNanos() const override {
    const int tid = loopThreadId_.load();
    return tid > 0 ? bench::ThreadCpuNanos(int(getpid()), tid) : 0;
  }
  int SubscriberSocket(uint32_t client) const override { return subscribers_[client]; }
  int WriterSocket() const override { return writer_; }

  /// Restores every whole frame as a Message and reads its value list, as the fan-out
  /// benchmark's mixer clients do.
  bool ReadSubscriber(uint32_t client, bench::FanoutTally& tally) override {
    std::string& buffer = buffers_[client];
    if (!bench::ReadSome(subscribers_[client], buffer)) return false;
    const int64_t now = bench::NowNanos();
    size_t pos = 0;
    while (buffer.size() >= pos + 8) {
      uint32_t header[2];
      std::memcpy(header, buffer.data() + pos, sizeof(header));
      if (buffer.size() < pos + 8 + header[0]) break;
      const MessageRef msg = ObtainMessageFromPool();
      if (!msg || msg->Unflatten(reinterpret_cast<const uint8_t*>(buffer.data() + pos + 8), header[0]) != 0) {
        return false;
      }
      pos += 8 + size_t(header[0]);
      MessageRef archive;
      const void* data = nullptr;
      uint32_t size = 0;
      constexpr uint32_t kListHeadBytes = 12;
      if (msg->ReadMessage(kValueSetField, 0, archive) != 0 || !archive ||
          archive->LocateItemData(kValueSetArchiveField, kAnyTypeCode, data, &size) != 0 || size < kListHeadBytes) {
        return false;
      }
      const auto* bytes = static_cast<const uint8_t*>(data);
      for (uint32_t at = kListHeadBytes; at + kPayloadBytes <= size; at += kPayloadBytes) {
        tally.Deliver(client, bytes + at, now);
      }
    }
    buffer.erase(0, pos);
    return true;
  }

 private:
  /// The loop thread blocks in recv and send: a plain socket loop, nothing else.
  static void MakeBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }

  std::string frame_;
  std::vector<size_t> offsets_;
  std::thread loop_;
  std::atomic<int> loopThreadId_{0};
  int writer_ = -1;
  int trigger_ = -1;
  std::vector<int> subscribers_;
  std::vector<int> served_;
  std::vector<std::string> buffers_;
};

void BM_LoopbackSend_MixerReplyFanout(benchmark::State& state) {
  LoopbackSendTransport transport;
  bench::RunFanout(state, transport, static_cast<uint32_t>(state.range(0)), bench::Granularity::kBatchPerMessage,
                   nullptr);
}

/// Connected loopback pairs: `clients` reading ends and the serving ends, Nagle off and
/// blocking; false when a connection fails.
bool ConnectPairs(uint32_t clients, std::vector<int>& readers, std::vector<int>& served) {
  uint16_t port = 0;
  const int32_t listener = CreateListeningSocket(0, kDefaultListenBacklog, &port, kLoopbackIPAddress);
  bool ok = listener >= 0;
  for (uint32_t c = 0; ok && c < clients; ++c) {
    const int fd = bench::ConnectWithRetry(port);
    const int accepted = fd >= 0 ? accept(listener, nullptr, nullptr) : -1;
    ok = accepted >= 0;
    if (fd >= 0) readers.push_back(fd);
    if (!ok) break;
    const int one = 1;
    (void)setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    const int flags = fcntl(accepted, F_GETFL);
    if (flags >= 0) (void)fcntl(accepted, F_SETFL, flags & ~O_NONBLOCK);
    served.push_back(accepted);
  }
  bench::CloseQuietly(listener);
  return ok;
}

/// Reads every client's copy of one report, `bytes` each, from `readers`; false when one
/// does not arrive within 20 s or a socket fails.
bool ReadReportCopies(const std::vector<int>& readers, std::vector<pollfd>& fds, size_t bytes) {
  std::vector<size_t> got(readers.size(), 0);
  char chunk[4096];
  size_t done = 0;
  while (done < readers.size()) {
    if (poll(fds.data(), fds.size(), 20'000) <= 0) return false;
    for (size_t c = 0; c < readers.size(); ++c) {
      if ((fds[c].revents & POLLIN) == 0 || got[c] >= bytes) continue;
      const ssize_t n = recv(readers[c], chunk, std::min(sizeof(chunk), bytes - got[c]), 0);
      if (n <= 0) return false;
      got[c] += size_t(n);
      if (got[c] >= bytes) ++done;
    }
  }
  return true;
}

/// Times `report` (one report to every client, false on failure) after the fan-out's
/// warm-up; counters: the server's CPU per client and report beside the wall time per report.
/// False, with no counters set, when a report failed.
template <class Report, class ServerCpu>
[[nodiscard]] bool TimeReports(benchmark::State& state, uint32_t clients, size_t replyBytes, Report&& report,
                               ServerCpu&& serverCpuNanos) {
  bool ok = true;
  for (int warmUp = 0; ok && warmUp < bench::kWarmUpBatches; ++warmUp) ok = report();
  const uint64_t cpuStart = serverCpuNanos();
  const int64_t start = bench::NowNanos();
  for (auto _ : state) {
    if (ok) ok = report();
  }
  const double seconds = double(bench::NowNanos() - start) / 1e9;
  const uint64_t cpuNanos = serverCpuNanos() - cpuStart;
  if (!ok) return false;
  const double reports = double(state.iterations());
  state.counters["reply_bytes"] = double(replyBytes);
  state.counters["us/report"] = seconds * 1e6 / reports;
  state.counters["server_us/client/report"] = double(cpuNanos) / 1e3 / reports / double(clients);
  return true;
}

/// The CPU time of this process but the calling thread (the clients' reader): the loop
/// thread's, and with it that of every io_uring kernel thread (a submission poller, a worker)
/// the process has or had, which does the sender's work on threads of its own.
uint64_t SenderCpuNanos() {
  const auto read = [](clockid_t clock) {
    timespec now{};
    (void)clock_gettime(clock, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
  };
  return read(CLOCK_PROCESS_CPUTIME_ID) - read(CLOCK_THREAD_CPUTIME_ID);
}

/// Puts one report on every served socket, on the loop thread; false with `error` set.
using ReportSender = std::function<bool(const std::string& frame, std::string& error)>;
/// Makes the loop thread's sender for the served sockets, on that thread (a single-issuer
/// ring belongs to the thread that made it); an empty sender and `error` when it cannot.
using SenderFactory = std::function<ReportSender(const std::vector<int>& served, int serverCpu, std::string& error)>;

/// A fade's report fan-out: `clients` loopback connections, a loop thread pinned to the
/// server core putting the mixer's one-value reply on every served socket by `makeSender`
/// per report, every client reading its copy before the next report.
void RunFadeReportFanout(benchmark::State& state, const SenderFactory& makeSender) {
  const uint32_t clients = static_cast<uint32_t>(state.range(0));
  const bench::FanoutCores cores = bench::PickFanoutCores();
  (void)bench::PinToCpu(0, cores.clients);
  std::string frame;
  std::vector<size_t> offsets;
  std::vector<int> readers;
  std::vector<int> served;
  int32_t a = -1;
  int32_t b = -1;
  if (!BuildReplyFrame(frame, offsets, 1) || CreateConnectedSocketPair(&a, &b) != 0 ||
      !ConnectPairs(clients, readers, served)) {
    for (int fd : readers) bench::CloseQuietly(fd);
    for (int fd : served) bench::CloseQuietly(fd);
    state.SkipWithError("socket set-up failed");
    return;
  }
  const int flags = fcntl(b, F_GETFL);
  if (flags >= 0) (void)fcntl(b, F_SETFL, flags & ~O_NONBLOCK);
  std::atomic<int> tid{0};
  std::string loopError;  // written by the loop thread before it publishes tid -1 or ends
  std::thread loop([&] {
    (void)bench::PinToCpu(0, cores.server);
    const ReportSender send = makeSender(served, cores.server, loopError);
    tid.store(send ? int(syscall(SYS_gettid)) : -1);
    if (!send) return;
    char go = 0;
    while (recv(b, &go, 1, 0) == 1) {
      if (!send(frame, loopError)) {
        for (int fd : served) (void)shutdown(fd, SHUT_WR);  // the readers see the end at once
        return;
      }
    }
  });
  while (tid.load() == 0) std::this_thread::yield();
  std::vector<pollfd> fds;
  for (int fd : readers) fds.push_back(pollfd{fd, POLLIN, 0});
  const bool timed = tid.load() > 0 && TimeReports(
                                            state, clients, frame.size(),
                                            [&] {
                                              const char go = 'g';
                                              return bench::SendAll(a, &go, 1) &&
                                                     ReadReportCopies(readers, fds, frame.size());
                                            },
                                            [] { return SenderCpuNanos(); });
  bench::CloseQuietly(a);
  loop.join();
  if (!timed) state.SkipWithError(loopError.empty() ? "a report was not delivered" : loopError.c_str());
  bench::CloseQuietly(b);
  for (int fd : readers) bench::CloseQuietly(fd);
  for (int fd : served) bench::CloseQuietly(fd);
}

// A fade's report as each client gets it: the mixer's one-value reply, one send() per
// client per report, every client reading its report before the next. Counters: the
// sending thread's CPU per client and report beside the wall time per report.
void BM_LoopbackSend_FadeReportFanout(benchmark::State& state) {
  RunFadeReportFanout(state, [](const std::vector<int>& served, int, std::string&) -> ReportSender {
    return [&served](const std::string& frame, std::string& error) {
      for (int fd : served) {
        if (!bench::SendAll(fd, frame.data(), frame.size())) {
          error = std::string("send failed: ") + std::strerror(errno);
          return false;
        }
      }
      return true;
    };
  });
}

// The same reports, every client's send in one io_uring submission and one io_uring_enter
// that waits for all of them, the ring set up once before the timing. Counters as the
// send() row's, the CPU including the ring's kernel threads (a submission poller's spinning
// is the sender's cost). A kernel that refuses io_uring fails the row with the reason.
void BM_LoopbackUringSend_FadeReportFanout(benchmark::State& state, bench::IoUringSendOptions options) {
  RunFadeReportFanout(state, [options](const std::vector<int>& served, int serverCpu,
                                       std::string& error) mutable -> ReportSender {
    if (options.sqPoll && options.sqPollCpu < 0) options.sqPollCpu = serverCpu;
    const auto ring = std::make_shared<bench::IoUringSendRing>();
    if (!ring->Open(served, options, error)) return nullptr;
    return [ring](const std::string& frame, std::string& error) {
      return ring->SendToAll(frame.data(), frame.size(), error);
    };
  });
}

// The same report bytes published through Redis to every client subscribed to one channel:
// what a broker spends per client and report on this machine, beside the bare send. The
// writer reads PUBLISH's reply before the next report, as the clients read their copies.
void BM_Redis_FadeReportFanout(benchmark::State& state) {
  const uint32_t clients = static_cast<uint32_t>(state.range(0));
  const bench::FanoutCores cores = bench::PickFanoutCores();
  (void)bench::PinToCpu(0, cores.clients);
  std::string frame;
  std::vector<size_t> offsets;
  if (!BuildReplyFrame(frame, offsets, 1)) {
    state.SkipWithError("building the mixer's reply failed");
    return;
  }
  const uint16_t port = bench::PickFreePort();
  const std::string portText = std::to_string(port);
  bench::PrintSettingReason("redis-server", "--port N --bind 127.0.0.1", "a free loopback port, so runs never collide");
  bench::PrintSettingReason("redis-server", "--save \"\"", "no dump.rdb written into the working folder at exit");
  bench::ChildProcess redis;
  {
    const bench::ScopedCpuPin pin(cores.server);  // the broker and its threads inherit it
    if (!redis.Start({"/usr/bin/redis-server", "--port", portText, "--bind", "127.0.0.1", "--save", ""})) {
      state.SkipWithError("redis-server did not start");
      return;
    }
  }
  const std::string channel = "fade";
  const auto bulk = [](const std::string& text) { return "$" + std::to_string(text.size()) + "\r\n" + text + "\r\n"; };
  const std::string subscribe = "*2\r\n" + bulk("SUBSCRIBE") + bulk(channel);
  const std::string confirmation = "*3\r\n" + bulk("subscribe") + bulk(channel) + ":1\r\n";
  const std::string publish = "*3\r\n" + bulk("PUBLISH") + bulk(channel) + bulk(frame);
  const std::string copy = "*3\r\n" + bulk("message") + bulk(channel) + bulk(frame);
  const std::string published = ":" + std::to_string(clients) + "\r\n";
  std::vector<int> readers;
  const auto closeAll = [&](int writer) {
    bench::CloseQuietly(writer);
    for (int fd : readers) bench::CloseQuietly(fd);
  };
  const int writer = bench::ConnectWithRetry(port);
  bool ok = writer >= 0;
  std::vector<pollfd> fds;
  for (uint32_t c = 0; ok && c < clients; ++c) {
    const int fd = bench::ConnectWithRetry(port);
    ok = fd >= 0 && bench::SendAll(fd, subscribe.data(), subscribe.size());
    if (fd >= 0) readers.push_back(fd);
    if (ok) fds.push_back(pollfd{fd, POLLIN, 0});
  }
  if (!ok || !ReadReportCopies(readers, fds, confirmation.size())) {
    closeAll(writer);
    state.SkipWithError("redis-server did not take the subscribers");
    return;
  }
  std::vector<pollfd> writerFd{pollfd{writer, POLLIN, 0}};
  const std::vector<int> writerOnly{writer};
  const bool timed = TimeReports(
      state, clients, frame.size(),
      [&] {
        return bench::SendAll(writer, publish.data(), publish.size()) && ReadReportCopies(readers, fds, copy.size()) &&
               ReadReportCopies(writerOnly, writerFd, published.size());
      },
      [&] { return bench::ThreadCpuNanos(redis.Pid(), 0); });
  if (!timed) state.SkipWithError("a report was not delivered");
  closeAll(writer);
}

// The bare send and the broker at the same client counts, reports and repetitions.
void FadeReportArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("clients")->Arg(1)->Arg(10)->Arg(50)->Iterations(2000)->Repetitions(5)->UseRealTime();
}
BENCHMARK(BM_LoopbackSend_FadeReportFanout)->Apply(FadeReportArgs);
// The ring alone; with the sockets registered; registered and single-issuer with task work
// deferred to the wait; registered and submitted by a polling kernel thread on the server core.
BENCHMARK_CAPTURE(BM_LoopbackUringSend_FadeReportFanout, ring, bench::IoUringSendOptions{})->Apply(FadeReportArgs);
BENCHMARK_CAPTURE(BM_LoopbackUringSend_FadeReportFanout, fixed_files, bench::IoUringSendOptions{.fixedFiles = true})
    ->Apply(FadeReportArgs);
BENCHMARK_CAPTURE(BM_LoopbackUringSend_FadeReportFanout, fixed_files_defer_taskrun,
                  bench::IoUringSendOptions{.fixedFiles = true, .deferTaskRun = true})
    ->Apply(FadeReportArgs);
BENCHMARK_CAPTURE(BM_LoopbackUringSend_FadeReportFanout, fixed_files_sqpoll,
                  bench::IoUringSendOptions{.fixedFiles = true, .sqPoll = true})
    ->Apply(FadeReportArgs);
BENCHMARK(BM_Redis_FadeReportFanout)->Apply(FadeReportArgs);

// The mixer fan-out benchmark's one-batch-per-message rows, as many batches and repetitions.
BENCHMARK(BM_LoopbackSend_MixerReplyFanout)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(500)
    ->Iterations(100)
    ->Repetitions(5)
    ->UseRealTime();

}  // namespace
}  // namespace msgkit
