// FrameLogLineBench.cpp — 10,000 frame log lines into "svproj/log" with 10 subscribed
// clients, beside 10,000 'CueC' log appends from a client into the same project.
//
// Both run on the frame project session of an in-process server (no loop, no sockets):
// the frame's lines go through the frame gateway's handler as the link delivers them, the
// client's appends as the client session hands them on (the command Message built per
// append, as the client's gateway would). Subscribers count their updates; updates are
// flushed every 100 lines in both, as one read pass of either link would.
#include "cued/MixerMonitorSession.h"
#include "cued/SysexZeb9CueProjectSession.h"
#include "db/OrvLogEntry.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/StorageReflectConstants.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr int kLines = 10000;
constexpr int kLinesPerPass = 100;
constexpr int kSubscribers = 10;

/// A client of the same server that counts what it is sent.
class CountingSession : public StorageReflectSession {
 public:
  uint64_t received = 0;
  [[nodiscard]] int32_t AddOutgoingMessage(const MessageRef&) override {
    ++received;
    return 0;
  }
};

class LogBench {
 public:
  LogBench() {
    session_ = Ref<SysexZeb9CueProjectSession>(
        new SysexZeb9CueProjectSession(String(), 1, 2, project_, log_, "default", 0));
    session_->IControlPointValueSubscriber::SetGateway(&monitor_->GetControlPointGateway());
    session_->SetFlashCaptureBuffer(ObtainByteBufferFromPool(0));
    server_.SetDoLogging(false);
    ok_ = server_.AddSessionWithSocket(AbstractReflectSessionRef(session_.GetItem()), -1) == 0;
    for (int i = 0; ok_ && i < kSubscribers; ++i) {
      Ref<CountingSession> watcher(new CountingSession);
      ok_ = server_.AddSessionWithSocket(AbstractReflectSessionRef(watcher.GetItem()), -1) == 0;
      MessageRef subscribe = GetMessageFromPool(kCommandSetParameters);
      ok_ = ok_ && subscribe &&
            subscribe->AppendBool(String(kParamSubscribePrefix) + "/*/*/svproj/log/*", true) == 0;
      if (ok_) watcher->MessageReceivedFromGateway(subscribe, nullptr);
      watchers_.push_back(watcher);
    }
    gateway_ = Ref<SysexZeb9CueProjectIOGateway>(new SysexZeb9CueProjectIOGateway(*session_));
  }
  ~LogBench() {
    server_.Cleanup();
    session_->IControlPointValueSubscriber::SetGateway(nullptr);
  }
  LogBench(const LogBench&) = delete;
  LogBench& operator=(const LogBench&) = delete;

  [[nodiscard]] bool Ok() const { return ok_; }
  SysexZeb9CueProjectSession& Session() { return *session_; }
  SysexZeb9CueProjectIOGateway& Gateway() { return *gateway_; }
  CountingSession& Client() { return *watchers_[0]; }
  [[nodiscard]] uint64_t Received() const {
    uint64_t total = 0;
    for (const auto& watcher : watchers_) total += watcher->received;
    return total;
  }

 private:
  Message project_;
  Message log_;
  Ref<MixerMonitorSession> monitor_{new MixerMonitorSession};
  ReflectServer server_;
  Ref<SysexZeb9CueProjectSession> session_;
  Ref<SysexZeb9CueProjectIOGateway> gateway_;
  std::vector<Ref<CountingSession>> watchers_;
  bool ok_ = false;
};

class NullReceiver : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef&, void*) override {}
};

std::string LineText(int i) {
  char text[64];
  std::snprintf(text, sizeof(text), "processor report number %d", i);
  return text;
}

void BM_FrameLog_FrameLines(benchmark::State& state) {
  NullReceiver receiver;
  for (auto _ : state) {
    state.PauseTiming();
    LogBench bench;
    if (!bench.Ok()) {
      state.SkipWithError("set-up failed");
      return;
    }
    std::vector<std::vector<uint8_t>> bodies;
    for (int i = 0; i < kLines; ++i) {
      const std::string text = LineText(i);
      std::vector<uint8_t> body = {0x1F, 0x7E, 0x00, 62, 5, 1, static_cast<uint8_t>(text.size())};
      body.insert(body.end(), text.begin(), text.end());
      bodies.push_back(body);
    }
    state.ResumeTiming();
    for (int i = 0; i < kLines; ++i) {
      bench.Gateway().HandleFrameSysex(bodies[i].data(), static_cast<uint32_t>(bodies[i].size()));
      if ((i + 1) % kLinesPerPass == 0) bench.Gateway().EndSysexInput(receiver);
    }
    state.PauseTiming();
    benchmark::DoNotOptimize(bench.Received());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_FrameLog_ClientAppends(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    LogBench bench;
    if (!bench.Ok()) {
      state.SkipWithError("set-up failed");
      return;
    }
    state.ResumeTiming();
    for (int i = 0; i < kLines; ++i) {
      MessageRef payload = GetMessageFromPool();
      MessageRef command = GetMessageFromPool(MakeTypeCode("CueC"));
      const OrvLogEntry entry(kLogInfo, String(LineText(i).c_str()), 5);
      if (!payload || !command || entry.SaveToMessage(*payload) != 0 ||
          command->AppendString(kFieldKeys, String("svproj/log")) != 0 ||
          command->AppendMessage("append", payload) != 0) {
        state.SkipWithError("command failed");
        return;
      }
      bench.Session().MessageReceivedFromSession(bench.Client(), command, nullptr);
      if ((i + 1) % kLinesPerPass == 0) bench.Session().FlushPendingUpdates();
    }
    state.PauseTiming();
    benchmark::DoNotOptimize(bench.Received());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_FrameLog_FrameLines)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FrameLog_ClientAppends)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace msgkit
