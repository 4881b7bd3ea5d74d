// Zeb9CueProjectSessionBench.cpp — a one-field cue edit through the frame session beside the plain project session, and a whole-project resend.
#include "cued/MixerMonitorSession.h"
#include "cued/Zeb9CueProjectSession.h"
#include "msgkit/reflector/ReflectServer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

constexpr int32_t kCues = 1000;
constexpr int32_t kUnverifiedProcessors = 64;

/// Frame operations that only count: the cost measured is the session's own.
class CountingFrameSession : public Zeb9CueProjectSession {
 public:
  using Zeb9CueProjectSession::Zeb9CueProjectSession;
  uint64_t calls = 0;

  void SendVersionToDSP(uint8_t) override { ++calls; }
  void SendProjectHeader() override { ++calls; }
  void SendTrajectoryCreated(int32_t, const MessageRef&) override { ++calls; }
  void SendTrajectoryChanged(int32_t, const MessageRef&) override { ++calls; }
  void SendTrajectoryCleared(int32_t) override { ++calls; }
  void SendTrajectoryNode(int32_t, int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendTrajectoryIndexChanged(int32_t, int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendPanoscapeMapCreated(int32_t, const MessageRef&) override { ++calls; }
  void SendPanoscapeMapChanged(int32_t, const MessageRef&) override { ++calls; }
  void SendPanoscapeNodeCreated(int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendPanoscapeNodeChanged(int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendPanoscapeLinkChanged(int32_t, int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendPanoscapeTrisetChanged(int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendCueListCreated(int32_t, const MessageRef&) override { ++calls; }
  void SendCueListChanged(int32_t, const MessageRef&) override { ++calls; }
  void SendCueListEntryChanged(int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendCueListIndexChanged(int32_t, int32_t, char, int32_t, const MessageRef&) override { ++calls; }
  void SendCueCreated(int32_t, const MessageRef&) override { ++calls; }
  void SendCueChanged(int32_t, const MessageRef&) override { ++calls; }
  void SendCueEntryChanged(int32_t, int32_t, const MessageRef&) override { ++calls; }
  void SendSubcueData(int32_t, const MessageRef&) override { ++calls; }
  void SendSubcueName(int32_t, const MessageRef&) override { ++calls; }
  void UploadBootScript(const MessageRef&) override { ++calls; }
  void SendProjectSignature(uint8_t, uint32_t, int32_t) override { ++calls; }
  void SendMessageToDSP(uint8_t, const MessageRef&) override { ++calls; }
  void GreetNewDSP(uint8_t) override { ++calls; }
  int32_t ComputeProjectSignature() override { return 0; }
  void SendTrackFromTopDone(int32_t, int32_t, int32_t, int32_t) override { ++calls; }
};

/// A session of either kind on an in-process server (no loop), with a project of
/// kCues cues, each with one entry.
template <class Session>
class BenchProject {
 public:
  BenchProject() {
    session_ = Ref<Session>(new Session(String(), 1, 2, project_, log_, "default", kCueOptionAutoSendProject));
    session_->IControlPointValueSubscriber::SetGateway(&monitor_->GetControlPointGateway());
    server_.SetDoLogging(false);
    ok_ = server_.AddSessionWithSocket(AbstractReflectSessionRef(session_.GetItem()), -1) == 0;
    for (int32_t cue = 0; ok_ && cue < kCues; ++cue) {
      const std::string path = "svproj/default/cues/" + std::to_string(cue);
      ok_ = Store(path, cue) == 0 && Store(path + "/1", cue) == 0;
    }
  }
  ~BenchProject() {
    server_.Cleanup();
    session_->IControlPointValueSubscriber::SetGateway(nullptr);
  }
  int32_t Store(const std::string& path, int32_t value) {
    MessageRef payload = ObtainMessageFromPool(0);
    if (!payload || payload->AppendInt32("value", value) != 0) return -1;
    return session_->StoreDataNode(String(path.c_str()), payload, true, true, false, false, nullptr);
  }
  [[nodiscard]] bool Ok() const { return ok_; }
  Session& Get() { return *session_; }

 private:
  Message project_;
  Message log_;
  Ref<MixerMonitorSession> monitor_{new MixerMonitorSession};
  ReflectServer server_;
  Ref<Session> session_;
  bool ok_ = false;
};

template <class Session>
void RunCueEdit(benchmark::State& state, BenchProject<Session>& bench) {
  if (!bench.Ok()) {
    state.SkipWithError("project not built");
    return;
  }
  int32_t value = 0;
  for (auto _ : state) {
    if (bench.Store("svproj/default/cues/500", ++value) != 0) state.SkipWithError("edit refused");
  }
}

void BM_CueProjectSession_CueEdit(benchmark::State& state) {
  BenchProject<CueProjectSession> bench;
  RunCueEdit(state, bench);
}
BENCHMARK(BM_CueProjectSession_CueEdit);

void BM_Zeb9CueProjectSession_CueEdit(benchmark::State& state) {
  BenchProject<CountingFrameSession> bench;
  Hashtable<uint8_t, uint32_t> processors;
  for (int32_t dsp = 0; dsp < kUnverifiedProcessors; ++dsp) (void)processors.PutValue(uint8_t(dsp), 1);
  bench.Get().MarkDeliveredForVerification(processors);
  RunCueEdit(state, bench);
  state.counters["unverified"] = double(bench.Get().GetUnverifiedProcessors().GetNumItems());
}
BENCHMARK(BM_Zeb9CueProjectSession_CueEdit);

void BM_Zeb9CueProjectSession_ResendProject(benchmark::State& state) {
  BenchProject<CountingFrameSession> bench;
  if (!bench.Ok()) {
    state.SkipWithError("project not built");
    return;
  }
  uint64_t before = bench.Get().calls;
  for (auto _ : state) bench.Get().ResendProjectToTargets(TargetDSPSet(3), false);
  state.counters["frame_ops_per_resend"] =
      double(bench.Get().calls - before) / double(state.iterations() > 0 ? state.iterations() : 1);
}
BENCHMARK(BM_Zeb9CueProjectSession_ResendProject)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
