// CueCaptureBench.cpp — 'CueL' of one 64-entry mixer-settings capture into projects of 100 and 10,000 subcues.
#include "controlpoints/ComponentCodes.h"
#include "cued/CueProjectSession.h"
#include "db/MixerParameterSubcueData.h"
#include "db/OrvSubcueHeader.h"
#include "msgkit/reflector/NodePathMatcher.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace msgkit {
namespace {

constexpr int32_t kEntriesPerSubcue = 64;
// The project's own data is stored as a project load or a capture stores it: compressed.
constexpr int32_t kStoredCompressionLevel = 9;

// Mixer-settings data of 64 input levels; `seed` makes it differ from other seeds' data.
MessageRef SettingsData(int64_t seed) {
  MixerParameterSubcueData data;
  for (int32_t i = 0; i < kEntriesPerSubcue; ++i) {
    MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
    if (!entry) return MessageRef();
    const ControlPointAddress address(component::kInput, component::kLevel, static_cast<int16_t>(i));
    if (entry->SetAddresses(IndexedBlockAddressSet(address)) != 0) return MessageRef();
    entry->GetTarget().value = ControlPointValue(static_cast<float>(seed) + static_cast<float>(i) / 128.0f);
    entry->GetTarget().hasValue = true;
    if (data.GetEntries().AppendItem(entry) != 0) return MessageRef();
  }
  MessageRef out = ObtainMessageFromPool(0);
  if (!out || data.SaveToMessage(*out) != 0) return MessageRef();
  out->what = 0;
  return out;
}

String IdText(int64_t id) {
  char text[24];
  snprintf(text, sizeof(text), "%lli", static_cast<long long>(id));
  return String(text);
}

/// A project session in a server of its own whose loop never runs: the benchmark
/// thread is its loop thread. Holds `subcues` mixer subcues with different data and one
/// cue whose entry uses subcue 0.
class CaptureProject {
 public:
  explicit CaptureProject(int64_t subcues) {
    server_.SetDoLogging(false);
    project_ = CueProjectSessionRef(
        new CueProjectSession(String(), 1, 0, preservedProject_, preservedLog_, "default", 0xFFFFFFF7u));
    if (server_.AddSessionWithSocket(project_, -1) != 0) return;
    for (int64_t i = 0; i < subcues; ++i) {
      OrvSubcueHeader header;
      header.SetName(String("Subcue ") + IdText(i));
      header.SetTypeText(String("Mix"));
      MessageRef payload = ObtainMessageFromPool(0);
      const MessageRef data = CompressMessage(SettingsData(i), kStoredCompressionLevel, true);
      const String path = String("svproj/default/subcues/") + IdText(i);
      if (!payload || !data || header.SaveToMessage(*payload) != 0 ||
          project_->StoreDataNode(path, payload, true, true, false, false, nullptr) != 0 ||
          project_->StoreDataNode(path + "/scd", data, true, true, false, false, nullptr) != 0) {
        return;
      }
    }
    MessageRef cue = ObtainMessageFromPool(MakeTypeCode("dbod"));
    MessageRef entry = ObtainMessageFromPool(MakeTypeCode("dbof"));
    if (!cue || !entry || cue->AppendString("o_name", String("Cue")) != 0 || entry->AppendInt32("se_scid", 0) != 0 ||
        project_->StoreDataNode("svproj/default/cues/1", cue, true, true, false, false, nullptr) != 0 ||
        project_->StoreDataNode("svproj/default/cues/1/0", entry, true, true, false, false, nullptr) != 0) {
      return;
    }
    ok_ = true;
  }
  ~CaptureProject() {
    project_.ReleaseItem();
    server_.Cleanup();
  }
  CaptureProject(const CaptureProject&) = delete;
  CaptureProject& operator=(const CaptureProject&) = delete;

  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] CueProjectSession& Session() { return *project_; }

  /// 'CueL' of `data` (type "Mix") into cue 1.
  void Capture(const MessageRef& data) {
    MessageRef command = ObtainMessageFromPool(MakeTypeCode("CueL"));
    if (!command || command->AppendString(kFieldKeys, String("svproj/default/cues/1")) != 0 ||
        command->AppendString("ststr", String("Mix")) != 0 || command->AppendMessage("capdata", data) != 0) {
      return;
    }
    project_->MessageReceivedFromSession(*project_, command, nullptr);
  }

 private:
  Message preservedProject_;
  Message preservedLog_;
  ReflectServer server_;
  CueProjectSessionRef project_;
  bool ok_ = false;
};

// Captured values equal to a subcue already in the project (the middle one): found and reused.
void BM_CueCapture_EqualData(benchmark::State& state) {
  CaptureProject project(state.range(0));
  const MessageRef data = SettingsData(state.range(0) / 2);
  if (!project.Ok() || !data) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) project.Capture(data);
  state.counters["subcues"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CueCapture_EqualData)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Captured values that no subcue holds: a new subcue is made (and removed again untimed,
// so the project keeps its size).
void BM_CueCapture_NewData(benchmark::State& state) {
  CaptureProject project(state.range(0));
  if (!project.Ok()) {
    state.SkipWithError("set-up failed");
    return;
  }
  int64_t seed = state.range(0) + 1;
  for (auto _ : state) {
    state.PauseTiming();
    const MessageRef data = SettingsData(seed++);
    state.ResumeTiming();
    project.Capture(data);
    state.PauseTiming();
    (void)project.Session().DeleteMatchingNodes(String("svproj/default/subcues/") + IdText(state.range(0)),
                                                ConstQueryFilterRef(), false);
    state.ResumeTiming();
  }
  state.counters["subcues"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CueCapture_NewData)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The plain way for comparison: visit every subcue's data and compare it with the capture
// (the search alone, without storing anything).
void BM_CueCapture_WalkEveryData(benchmark::State& state) {
  CaptureProject project(state.range(0));
  const MessageRef data = SettingsData(state.range(0) / 2);
  if (!project.Ok() || !data) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    NodePathMatcher matcher;
    if (matcher.AddPathPattern(String("svproj/default/subcues/*/scd"), ConstQueryFilterRef()) != 0) break;
    struct Search {
      MessageRef data;
      int32_t found;
    } search{data, -1};
    (void)matcher.VisitMatchingNodes(
        [](StorageReflectSession&, DataNode& node, void* userData) -> int32_t {
          Search& s = *static_cast<Search*>(userData);
          if (!CueProjectSession::AreSubcueDataIdentical(node.GetPayload(), s.data)) {
            return static_cast<int32_t>(node.GetDepth());
          }
          s.found = 1;
          return -1;
        },
        project.Session(), *project.Session().GetSessionNode(), false, &search);
    benchmark::DoNotOptimize(search.found);
  }
  state.counters["subcues"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CueCapture_WalkEveryData)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
