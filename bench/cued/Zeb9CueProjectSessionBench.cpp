// Zeb9CueProjectSessionBench.cpp — a one-field cue edit through the frame session beside the plain project session, and a whole-project resend.
#include "cued/CountingFrameSession.h"
#include "cued/MixerMonitorSession.h"
#include "cued/Zeb9CueProjectSession.h"
#include "msgkit/reflector/ReflectServer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

// Builds a 1000-cue project in memory and times two things on it: storing one changed cue, and
// sending the whole project again. BenchProject attaches its session to a server first and then
// stores the cues through that session, keeping any failure in ok_ so the benchmarks can skip.
// Both edit benchmarks share RunCueEdit, so they differ only in the session type and in the
// processors marked beforehand.
constexpr int32_t kCues = 1000;
constexpr int32_t kUnverifiedProcessors = 64;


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
      // The cue goes in before its entry, and the first failed store ends the loop, so ok_ stays
      // true only for a complete project.
      ok_ = Store(path, cue) == 0 && Store(path + "/1", cue) == 0;
    }
  }
  // The gateway is a raw pointer into monitor_, so it is cleared here while monitor_ still exists.
  ~BenchProject() {
    server_.Cleanup();
    session_->IControlPointValueSubscriber::SetGateway(nullptr);
  }
  // Returns 0 on success, -1 when the payload can't be made, otherwise the session's own status.
  int32_t Store(const std::string& path, int32_t value) {
    MessageRef payload = ObtainMessageFromPool(0);
    if (!payload || payload->AppendInt32("value", value) != 0) return -1;
    return session_->StoreDataNode(String(path.c_str()), payload, true, true, false, false, nullptr);
  }
  [[nodiscard]] bool Ok() const { return ok_; }
  Session& Get() { return *session_; }

 private:
  // Members are destroyed in reverse order, so the messages and the monitor outlast the server and
  // session_ declared after them.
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
  // Incremented before each store, so the edits carry 1, 2, 3 and so on, and no edit repeats the
  // value of the one before.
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
  // Done ahead of RunCueEdit, so the marking is not part of the measured time.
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
  // Taken after the project is built, which keeps the calls made while building out of the count.
  // Going from 2000 to 2600 calls over 3 iterations would give 200 per resend.
  uint64_t before = bench.Get().calls;
  for (auto _ : state) bench.Get().ResendProjectToTargets(TargetDSPSet(3), false);
  state.counters["frame_ops_per_resend"] =
      double(bench.Get().calls - before) / double(state.iterations() > 0 ? state.iterations() : 1);
}
BENCHMARK(BM_Zeb9CueProjectSession_ResendProject)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
