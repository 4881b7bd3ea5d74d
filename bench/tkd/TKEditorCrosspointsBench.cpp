// TKEditorCrosspointsBench.cpp — the editor's sixteen crosspoint strips rebound when the held channel moves, against a refresh that moves nothing.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/IndexRangeSet.h"
#include "tkd/LiveModuleSession.h"
#include "tkd/TKEditorModuleLogic.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace msgkit {
namespace {

namespace cp = component;

/// A connected editor module with 64 inputs and 16 auxes (every fourth panned), input 0
/// edited: its strips show input 0's sixteen sends.
struct EditorOnModule {
  EditorOnModule() {
    editor = live.Logic<TKEditorModuleLogic>();
    ConfigRef config(new Config());
    (void)config->PutSingleMapping(ControlPointAddress(cp::kInput), IndexRangeSet(IndexRange(0, 63)));
    (void)config->PutSingleMapping(ControlPointAddress(cp::kAux), IndexRangeSet(IndexRange(0, 15)));
    DoubleValueRangeMappingRef types(new DoubleValueRangeMapping());
    for (int16_t aux = 0; aux < 16; aux += 4) {
      (void)types->PutValue(IndexRangeSet(IndexRange(aux, aux)), MessageRef(new Message(2)));
    }
    (void)config->PutDoubleValueRangeMapping(ControlPointAddress(cp::kAux, cp::kType), types);
    live.SetConfig(config);
    const uint8_t record[7] = {0, uint8_t(cp::kInput + 128), 0, 0, uint8_t(cp::kInput + 128), 1, 0};
    if (editor != nullptr) editor->HandleModuleData(2, record, sizeof(record));
  }

  tktest::LiveModuleSession live{kTKModuleTypeEditor, &MakeTKEditorModuleLogic};
  TKEditorModuleLogic* editor = nullptr;
};

// The held input steps on: every strip, meter, key and the detail move to new points.
void BM_TKEditorCrosspoints_RefreshMovingTheHeldChannel(benchmark::State& state) {
  EditorOnModule module;
  if (module.editor == nullptr) {
    state.SkipWithError("no editor logic");
    return;
  }
  for (auto _ : state) module.editor->StepFixedChannel(1);
  state.SetItemsProcessed(state.iterations() * editor::kNumStrips);
}
BENCHMARK(BM_TKEditorCrosspoints_RefreshMovingTheHeldChannel)->Unit(benchmark::kMicrosecond);

// The same refresh with nothing to move: what every apply of a channel change pays for
// the strips when their crosspoints stay.
void BM_TKEditorCrosspoints_RefreshInPlace(benchmark::State& state) {
  EditorOnModule module;
  if (module.editor == nullptr) {
    state.SkipWithError("no editor logic");
    return;
  }
  for (auto _ : state) module.editor->RefreshCrosspointStrips();
  state.SetItemsProcessed(state.iterations() * editor::kNumStrips);
}
BENCHMARK(BM_TKEditorCrosspoints_RefreshInPlace)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
