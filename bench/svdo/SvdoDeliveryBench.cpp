// SvdoDeliveryBench.cpp — svdo from start to delivery beside printf | ncat sending the same bytes.
//
// A listener thread on a free instance's mixer port takes each connection and reads it
// to its end, answering the player question svdo asks before its "go" as the mixer
// daemon does (the player has cue list 0). ncat (run as `sh -c "printf ... | ncat"`, as a
// shell command line would) sends the very bytes svdo sent, captured from svdo's first
// run, and waits for no answer. Wall time per delivery, process start included. Skipped
// when ncat is missing.
#include "BenchExit.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/TypeCodes.h"
#include "zebcpxd/WebBenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

/// Accepts connections on 127.0.0.1:`port` and reads each to its end; keeps the bytes
/// of the first one.
class DrainingListener {
 public:
  DrainingListener() {
    for (int instance = 70; instance < 300 && fd_ < 0; ++instance) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(uint16_t(14001 + 100 * instance));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd, 64) == 0) {
        fd_ = fd;
        instance_ = instance;
      } else {
        close(fd);
      }
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~DrainingListener() { Stop(); }
  /// Ends the serving thread; it answers with pooled Messages, so this runs before main returns.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  [[nodiscard]] int Instance() const { return instance_; }
  [[nodiscard]] uint16_t Port() const { return uint16_t(14001 + 100 * instance_); }
  [[nodiscard]] int Deliveries() const { return deliveries_.load(); }
  std::string FirstBytes() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return first_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 50) <= 0) continue;
      const int conn = accept(fd_, nullptr, nullptr);
      if (conn < 0) continue;
      std::string bytes;
      char chunk[4096];
      ssize_t got;
      size_t answered = 0;  // bytes of whole frames already looked at
      while ((got = read(conn, chunk, sizeof(chunk))) > 0) {
        bytes.append(chunk, size_t(got));
        answered = AnswerFrames(conn, bytes, answered);
      }
      close(conn);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (first_.empty()) first_ = bytes;
      }
      if (!bytes.empty()) ++deliveries_;
    }
  }

  // Answers each keyed request ("ovt7") among the whole frames from `from` on; where the
  // next frame starts.
  static size_t AnswerFrames(int conn, const std::string& bytes, size_t from) {
    while (bytes.size() >= from + 8) {
      uint32_t size = 0;
      memcpy(&size, bytes.data() + from, 4);
      if (bytes.size() < from + 8 + size) break;
      msgkit::Message request;
      const auto* body = reinterpret_cast<const uint8_t*>(bytes.data() + from + 8);
      if (request.Unflatten(body, size) == 0 && request.what == msgkit::MakeTypeCode("ovt7")) Answer(conn, request);
      from += 8 + size;
    }
    return from;
  }
  static void Answer(int conn, const msgkit::Message& request) {
    msgkit::Message answer(msgkit::MakeTypeCode("ovr2"));
    msgkit::MessageRef asked;
    msgkit::String key;
    msgkit::MessageRef values = msgkit::ObtainMessageFromPool(0);
    if (request.ReadString("k", 0, key) != 0 || request.ReadMessage("a", 0, asked) != 0 || !values ||
        msgkit::ListValueSet(msgkit::ControlPointValue(int32_t(0))).SaveToMessage(*values) != 0 ||
        answer.AppendString("k", key) != 0 || answer.AppendMessage("a", asked) != 0 ||
        answer.AppendMessage("v", values) != 0) {
      return;  // unanswered: svdo then fails, and the benchmark says so
    }
    std::string frame(8 + answer.FlattenedSize(), '\0');
    const uint32_t size = answer.FlattenedSize();
    const uint32_t encoding = msgkit::MakeTypeCode("Enc0");
    memcpy(frame.data(), &size, 4);
    memcpy(frame.data() + 4, &encoding, 4);
    answer.Flatten(reinterpret_cast<uint8_t*>(frame.data() + 8));
    (void)write(conn, frame.data(), frame.size());
  }

  int fd_ = -1;
  int instance_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> deliveries_{0};
  std::mutex mutex_;
  std::string first_;
};

DrainingListener& Listener() {
  static DrainingListener listener;
  static const bool stopAtEnd = [] {
    bench_exit::RunAtBenchEnd([] { Listener().Stop(); });
    return true;
  }();
  (void)stopAtEnd;
  return listener;
}

void BM_SvdoGo(benchmark::State& state) {
  const std::string svdo = web_bench::BinFolder() + "/svdo";
  const std::string host = "127.0.0.1:" + std::to_string(Listener().Instance());
  for (auto _ : state) {
    web_bench::Child run({svdo, host, "go"});
    if (run.Wait() != 0) {
      state.SkipWithError("svdo did not deliver");
      return;
    }
  }
}

void BM_PrintfNcat(benchmark::State& state) {
  if (access("/usr/bin/ncat", X_OK) != 0) {
    state.SkipWithError("ncat is not installed");
    return;
  }
  {
    web_bench::Child first({web_bench::BinFolder() + "/svdo", "127.0.0.1:" + std::to_string(Listener().Instance()), "go"});
    (void)first.Wait();
  }
  for (int attempt = 0; attempt < 100 && Listener().FirstBytes().empty(); ++attempt) {
    pollfd none{-1, 0, 0};
    (void)poll(&none, 0, 20);
  }
  std::string escaped;
  char piece[8];
  for (unsigned char c : Listener().FirstBytes()) {
    snprintf(piece, sizeof(piece), "\\%03o", c);
    escaped += piece;
  }
  const std::string command = "printf '" + escaped + "' | /usr/bin/ncat 127.0.0.1 " + std::to_string(Listener().Port());
  for (auto _ : state) {
    web_bench::Child run({"/bin/sh", "-c", command});
    if (run.Wait() != 0) {
      state.SkipWithError("ncat did not deliver");
      return;
    }
  }
}

BENCHMARK(BM_SvdoGo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintfNcat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
