// SubcueEditorWidgetBench.cpp — a host edit of a 2,000-entry mixer subcue (get, compare, compress, set) beside compress2 level 6 of the same flattened bytes.
#include "automation/AutomationTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "db/MixerParameterSubcueData.h"
#include "editors/MixerParameterSubcueEditor.h"
#include "editors/SubcueEditorWidget.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QApplication>

#include <cstdlib>
#include <vector>

namespace msgkit {
namespace {

constexpr int kEntries = 2000;

QApplication* BenchApp() {
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "SubcueEditorWidgetBench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return app;
}

/// Mixer settings of 2,000 entries, each one control point with a value of its own:
/// levels of inputs 0-999 and of auxes 0-999 (every other channel, so no two pack).
MessageRef MixerSettings() {
  ListAddressSet addresses;
  ListValueSet values;
  for (int i = 0; i < kEntries; ++i) {
    const int16_t kind = i < kEntries / 2 ? component::kInput : component::kAux;
    (void)addresses.GetAddresses().AppendItem(ControlPointAddress{kind, component::kLevel, int16_t(2 * (i % 1000))});
    (void)values.GetValues().AppendItem(ControlPointValue(float(i) * 0.001f));
  }
  MixerParameterSubcueData data;
  if (data.MergeValues(addresses, values, true, nullptr, nullptr) != 0) abort();
  MessageRef m = ObtainMessageFromPool(0);
  if (!m || data.SaveToMessage(*m) != 0) abort();
  m->what = 0;
  return m;
}

struct Host {
  autotest::RecordingAutomationGateway gateway;
  SubcueEditorWidget widget{5, &gateway, nullptr, nullptr};
  MessageRef data = MixerSettings();
  MixerParameterSubcueEditor* editor = nullptr;
  Host() {
    widget.SetSubcueID(1, -1, -1);
    widget.NodeDataUpdated("default/subcues/1/scd", CompressMessage(data, 6, true));
    editor = dynamic_cast<MixerParameterSubcueEditor*>(widget.GetCurrentEditor());
  }
};

// One user edit: the editor's data differs from the host's by one entry's value; the host
// gets it from the editor, compares it with what it holds, compresses it and sets it into
// the gateway. Loading the edited data into the editor is left out of the time.
void BM_HostEditOfMixerSubcue(benchmark::State& state) {
  BenchApp();
  Host host;
  if (host.editor == nullptr) {
    state.SkipWithError("no mixer-settings editor for the subcue");
    return;
  }
  MixerParameterSubcueData edited;
  if (edited.SetFromMessage(*host.data) != 0 || edited.GetEntries().IsEmpty() || !edited.GetEntries()[0]) {
    state.SkipWithError("subcue data not read");
    return;
  }
  int32_t n = 0;
  size_t sets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sets += host.gateway.setData.size();
    host.gateway.Clear();
    edited.GetEntries()[0]->GetTarget().value = ControlPointValue(float(++n % 1000 + 1000) * 0.001f);
    const MessageRef shown = ObtainMessageFromPool(0);
    const bool saved = shown && edited.SaveToMessage(*shown) == 0;
    if (saved) shown->what = host.data->what;  // the subcue kind, as stored
    const bool loaded = saved && host.editor->SetSubcueData(*shown) == 0;
    state.ResumeTiming();
    if (!loaded) {
      state.SkipWithError("edited data not loaded");
      break;
    }
    Q_EMIT host.editor->DataChanged();
  }
  sets += host.gateway.setData.size();
  if (host.gateway.batchDepth != 0) state.SkipWithError("a batch was left open");
  if (sets < state.iterations()) state.SkipWithError("an edit set nothing into the gateway");
  state.counters["entries"] = double(host.data->CountFieldItems("mpsd_ae"));
  state.counters["flat_bytes"] = double(host.data->FlattenedSize());
}
BENCHMARK(BM_HostEditOfMixerSubcue)->Unit(benchmark::kMicrosecond);

// Peer: zlib's compress2 at level 6 of the same Message's flattened bytes.
void BM_Compress2Level6OfSameBytes(benchmark::State& state) {
  const MessageRef data = MixerSettings();
  std::vector<uint8_t> flat(data->FlattenedSize());
  data->Flatten(flat.data());
  std::vector<uint8_t> out(compressBound(uLong(flat.size())));
  for (auto _ : state) {
    uLongf size = uLongf(out.size());
    if (compress2(out.data(), &size, flat.data(), uLong(flat.size()), 6) != Z_OK) abort();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["flat_bytes"] = double(flat.size());
}
BENCHMARK(BM_Compress2Level6OfSameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
