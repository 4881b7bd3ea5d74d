// MixerParameterSubcueEditorBench.cpp — the mixer-settings editor's overlap pass over 1,000 expanded rows, beside a plain pairwise block-intersection loop.
#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "db/MixerParameterSubcueData.h"
#include "editors/MixerParameterSubcueEditor.h"
#include "qtsupport/OrvListWidget.h"
#include "widgets/OrvComboBox.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

constexpr int kRows = 1000;

QApplication* MixerBenchApp() {
  // The application is created once, on first use, and never deleted. The platform variable is set
  // before construction because Qt reads it there; "offscreen" lets the widgets render without a
  // display. argc and argv are static because QApplication keeps referring to them.
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "MixerParameterSubcueEditorBench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return app;
}

// One entry of Input Level 1-1000 at 0.5, what-code 0.
Message ThousandInputs() {
  MixerParameterSubcueData data;
  MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
  IndexedBlockAddressSet set;
  (void)set.SetFromString(String("Input Level 1-1000"), true);
  (void)entry->SetAddresses(set);
  entry->GetTarget().value = ControlPointValue(0.5f);
  entry->GetTarget().hasValue = true;
  (void)data.GetEntries().AppendItem(entry);
  Message m;
  (void)data.SaveToMessage(m);
  // Set after SaveToMessage() so that the what-code is 0 whatever that call left in it.
  m.what = 0;
  return m;
}

// Order matters here: the application must exist before any widget, the translator is installed
// before the editor is built and the address text parsed, and the expanded mode is chosen before
// the data arrives.
struct EditorFixture {
  EditorFixture() {
    (void)MixerBenchApp();
    SetAddressProtocolTranslator(&translator);
    editor = std::make_unique<MixerParameterSubcueEditor>(nullptr, nullptr);
    editor->GetDisplayModeCombo()->setCurrentIndex(kMixerDisplayExpanded);
    (void)editor->SetSubcueData(ThousandInputs());
  }
  ~EditorFixture() {
    // The editor goes first, while the translator is still installed; the global pointer is then
    // cleared before the translator member itself dies. It is reset to null, not to an earlier
    // value, so fixtures must not overlap in time.
    editor.reset();
    SetAddressProtocolTranslator(nullptr);
  }
  Zeb9AddressProtocolTranslator translator;
  std::unique_ptr<MixerParameterSubcueEditor> editor;
};

void BM_MixerParameterSubcueEditor_UpdateAllAddressSets(benchmark::State& state) {
  EditorFixture fixture;
  // Guards the result: a time is reported only when the single range entry really became 1,000
  // top-level rows.
  if (fixture.editor->GetListWidget()->topLevelItemCount() != kRows) {
    state.SkipWithError("the editor did not show 1,000 expanded rows");
    return;
  }
  for (auto _ : state) {
    fixture.editor->UpdateAllAddressSets();
    benchmark::ClobberMemory();
  }
  state.counters["rows"] = kRows;
}
// Five repetitions are run and only their aggregates, such as mean and median, are printed.
BENCHMARK(BM_MixerParameterSubcueEditor_UpdateAllAddressSets)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same 1,000 single-address blocks as two corner arrays; every pair of enabled rows is
// compared in all eight components, the way the editor marks duplicates.
struct PlainBlock {
  int16_t low[ControlPointAddress::kNumComponents];
  int16_t high[ControlPointAddress::kNumComponents];
  bool enabled;
};

void BM_MixerParameterSubcueEditor_PlainPairwiseIntersection(benchmark::State& state) {
  EditorFixture fixture;
  std::vector<PlainBlock> blocks;
  for (AddressSetItem* row : fixture.editor->GetRows()) {
    (void)row->UpdateBlocks();
    for (uint32_t b = 0; b < row->GetBlocks().GetNumItems(); ++b) {
      // Copying the corners into flat arrays happens before timing, so the loop below measures
      // comparisons only.
      PlainBlock plain{};
      for (uint32_t c = 0; c < ControlPointAddress::kNumComponents; ++c) {
        plain.low[c] = row->GetBlocks()[b].GetCorner0()[c];
        plain.high[c] = row->GetBlocks()[b].GetCorner1()[c];
      }
      plain.enabled = row->GetTarget().enabled;
      blocks.push_back(plain);
    }
  }
  if (blocks.size() != size_t(kRows)) {
    state.SkipWithError("not 1,000 blocks");
    return;
  }
  // One char per block rather than vector<bool>, which has no data() to hand to DoNotOptimize().
  std::vector<char> duplicated(blocks.size());
  for (auto _ : state) {
    std::fill(duplicated.begin(), duplicated.end(), 0);
    for (size_t i = 0; i < blocks.size(); ++i) {
      // Starting at i + 1 visits each pair once, 1000 * 999 / 2 = 499,500 pairs, so a hit has to
      // mark both sides.
      for (size_t j = i + 1; j < blocks.size(); ++j) {
        if (!blocks[i].enabled || !blocks[j].enabled) continue;
        bool meets = true;
        for (uint32_t c = 0; c < ControlPointAddress::kNumComponents && meets; ++c) {
          // Bounds are inclusive: 1-5 and 5-9 meet, since 1 <= 9 and 5 <= 5, while 1-1 and 2-2 do
          // not, since 2 <= 1 fails. One separated component is enough to end the inner loop.
          meets = blocks[i].low[c] <= blocks[j].high[c] && blocks[j].low[c] <= blocks[i].high[c];
        }
        if (meets) duplicated[i] = duplicated[j] = 1;
      }
    }
    benchmark::DoNotOptimize(duplicated.data());
    benchmark::ClobberMemory();
  }
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_MixerParameterSubcueEditor_PlainPairwiseIntersection)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace msgkit
