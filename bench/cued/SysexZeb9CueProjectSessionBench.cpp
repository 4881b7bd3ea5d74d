// SysexZeb9CueProjectSessionBench.cpp — a 1,000-cue whole-project batch of the frame
// project session (LZRW1-A on and off) beside plain SysexWriter work on the same sysexes.
#include "cued/MixerMonitorSession.h"
#include "cued/SysexZeb9CueProjectSession.h"
#include "db/OrvCue.h"
#include "db/OrvSubcueEntry.h"
#include "msgkit/reflector/ReflectServer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr int32_t kCues = 1000;
constexpr int32_t kEntriesPerCue = 4;

TargetDSPSet ThreeProcessors() {
  TargetDSPSet targets;
  for (const uint8_t dsp : {uint8_t{0}, uint8_t{1}, uint8_t{56}}) targets.SetDSP(dsp, true);
  return targets;
}

/// The frame session on an in-process server (no loop, no link) with kCues cues of
/// kEntriesPerCue entries; its sysexes collect in a capture buffer.
class BenchSession {
 public:
  explicit BenchSession(uint32_t options) {
    session_ = Ref<SysexZeb9CueProjectSession>(
        new SysexZeb9CueProjectSession(String(), 1, 2, project_, log_, "default", options));
    session_->IControlPointValueSubscriber::SetGateway(&monitor_->GetControlPointGateway());
    capture_ = ObtainByteBufferFromPool(0);
    session_->SetFlashCaptureBuffer(capture_);
    server_.SetDoLogging(false);
    ok_ = capture_ && server_.AddSessionWithSocket(AbstractReflectSessionRef(session_.GetItem()), -1) == 0;
    for (int32_t cue = 1; ok_ && cue <= kCues; ++cue) {
      const std::string path = "svproj/default/cues/" + std::to_string(cue);
      OrvCue object;
      object.SetName(String(("Cue " + std::to_string(cue)).c_str()));
      ok_ = Store(path, object) == 0;
      for (int32_t entry = 1; ok_ && entry <= kEntriesPerCue; ++entry) {
        OrvSubcueEntry subcueEntry;
        subcueEntry.SetSubcueID(cue * kEntriesPerCue + entry);
        subcueEntry.SetWaitTimeSeconds(0.5f * float(entry));
        ok_ = Store(path + "/" + std::to_string(entry), subcueEntry) == 0;
      }
    }
  }
  ~BenchSession() {
    server_.Cleanup();
    session_->IControlPointValueSubscriber::SetGateway(nullptr);
  }
  BenchSession(const BenchSession&) = delete;
  BenchSession& operator=(const BenchSession&) = delete;

  [[nodiscard]] bool Ok() const { return ok_; }
  SysexZeb9CueProjectSession& Get() { return *session_; }
  ByteBuffer& Capture() { return *capture_; }

 private:
  int32_t Store(const std::string& path, const OrvDBObject& object) {
    MessageRef payload = ObtainMessageFromPool(0);
    if (!payload || object.SaveToMessage(*payload) != 0) return -1;
    return session_->StoreDataNode(String(path.c_str()), payload, true, true, false, false, nullptr);
  }

  Message project_;
  Message log_;
  Ref<MixerMonitorSession> monitor_{new MixerMonitorSession};
  ReflectServer server_;
  Ref<SysexZeb9CueProjectSession> session_;
  ByteBufferRef capture_;
  bool ok_ = false;
};

void BM_SysexCueSession_WholeProjectBatch(benchmark::State& state) {
  const bool compress = state.range(0) != 0;
  BenchSession bench(kCueOptionBatchSendProject | (compress ? kCueOptionCompressBatches : 0));
  if (!bench.Ok()) {
    state.SkipWithError("project not built");
    return;
  }
  const TargetDSPSet targets = ThreeProcessors();
  uint64_t sent = 0;
  for (auto _ : state) {
    (void)bench.Capture().Resize(0, false);
    bench.Get().ResendProjectToTargets(targets, false);
    sent += bench.Capture().GetNumBytes();
  }
  state.SetBytesProcessed(int64_t(sent));
  state.counters["bytes_per_project"] = double(sent) / double(state.iterations() > 0 ? state.iterations() : 1);
}
BENCHMARK(BM_SysexCueSession_WholeProjectBatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/// The sysexes of one project resend without batching, kept as (device, class,
/// command, payload) to be written again.
struct PlainSysex {
  uint8_t device;
  uint8_t classByte;
  uint8_t command;
  std::vector<uint8_t> payload;
};

std::vector<PlainSysex> CaptureProjectSysexes() {
  BenchSession bench(0);
  std::vector<PlainSysex> out;
  if (!bench.Ok()) return out;
  (void)bench.Capture().Resize(0, false);
  bench.Get().ResendProjectToTargets(ThreeProcessors(), false);
  const uint8_t* bytes = bench.Capture().GetBuffer();
  const uint32_t count = bench.Capture().GetNumBytes();
  for (uint32_t start = 0; start < count;) {
    uint32_t end = start;
    while (end < count && bytes[end] != 0xF7) ++end;
    // F0 1F 7E class device command payload checksum F7
    if (end >= count || end - start < kFrameSysexHeaderBytes + 1) break;
    PlainSysex sysex{bytes[start + 4], bytes[start + 3], bytes[start + 5], {}};
    sysex.payload.assign(bytes + start + kFrameSysexHeaderBytes, bytes + end - 1);
    out.push_back(std::move(sysex));
    start = end + 1;
  }
  return out;
}

/// Appends every finished sysex to one buffer, as the session's capture does.
class AppendingSink : public ISysexSender {
 public:
  std::vector<uint8_t> bytes;
  [[nodiscard]] int32_t SendSysex(const SysexWriter& writer) override {
    bytes.insert(bytes.end(), writer.GetData(), writer.GetData() + writer.GetLength());
    return 0;
  }
};

// The floor: the same sysexes written one by one with SysexWriter, nothing decoded from
// the project and no batch around them.
void BM_SysexWriter_SameProjectSysexes(benchmark::State& state) {
  const std::vector<PlainSysex> sysexes = CaptureProjectSysexes();
  if (sysexes.empty()) {
    state.SkipWithError("no sysexes captured");
    return;
  }
  AppendingSink sink;
  uint64_t sent = 0;
  for (auto _ : state) {
    sink.bytes.clear();
    for (const PlainSysex& sysex : sysexes) {
      SysexWriter writer;
      if (writer.BeginMessage(sysex.device, sysex.classByte, sysex.command) != 0 ||
          writer.AppendBytes(sysex.payload.data(), uint32_t(sysex.payload.size())) != 0 ||
          FinishAndSendSysex(sink, writer) != 0) {
        state.SkipWithError("writer failed");
        return;
      }
    }
    sent += sink.bytes.size();
  }
  state.SetBytesProcessed(int64_t(sent));
  state.counters["sysexes"] = double(sysexes.size());
}
BENCHMARK(BM_SysexWriter_SameProjectSysexes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
