// TKEditorModuleLogicBench.cpp — the editor's page controllers re-paging 100 bound controls on a channel change, re-binding them, a burst of step-encoder detents and one apply over the whole panel.
#include "automation/BasicControlPointValueUpdateGateway.h"
#include "automation/ProxyControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/DoubleMapping.h"
#include "tkd/LiveModuleSession.h"
#include "tkd/TKEditorModuleLogic.h"
#include "util/SingleAddressSubscriber.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

namespace cp = component;
using Editor = TKEditorModuleLogic;

/// The daemon side of the chain: counts the addresses subscribed and given up.
class CountingTarget : public ProxyControlPointValueUpdateGateway {
 public:
  CountingTarget() : ProxyControlPointValueUpdateGateway(0) {}
  int32_t AddMixerSubscription(const IControlPointAddressSet& addresses, IControlPointValueSubscriber*) override {
    subscribed += addresses.GetSize();
    return 0;
  }
  int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses, IControlPointValueSubscriber*) override {
    unsubscribed += addresses.GetSize();
    return 0;
  }
  bool IsConnected() const override { return true; }
  uint64_t subscribed = 0;
  uint64_t unsubscribed = 0;
};

ControlPointAddress Slot(int16_t parameter, int16_t detail, int16_t slot) {
  return ControlPointAddress(-1, parameter, detail, -1, slot);
}

/// The editor's controllers chained as the editor chains them, 100 controls bound to
/// them through a basic gateway whose daemon side counts subscriptions.
struct EditorPages {
  EditorPages() {
    target.GatewayConnected();
    top.GatewayConnected();
    // Inputs 0-63: six EQ bands, one delay, one dynamics; sixteen buses.
    ConfigRef config(new Config());
    DoubleMappingRef bands(new DoubleMapping());
    DoubleMappingRef one(new DoubleMapping());
    (void)bands->PutValue(IndexRangeSet(IndexRange(0, 63)), IndexRangeSet(IndexRange(0, 5)));
    (void)one->PutValue(IndexRangeSet(IndexRange(0, 63)), IndexRangeSet(IndexRange(0, 0)));
    (void)config->PutDoubleMapping(ControlPointAddress(cp::kInput, cp::kEQ), bands);
    (void)config->PutDoubleMapping(ControlPointAddress(cp::kInput, cp::kDelay), one);
    (void)config->PutDoubleMapping(ControlPointAddress(cp::kInput, cp::kDynamics), one);
    (void)config->PutSingleMapping(ControlPointAddress(cp::kAssign), IndexRangeSet(IndexRange(0, 15)));
    for (Editor::EQPageController* filter : {&eq, &delay, &dynamics}) filter->SetConfig(config);
    busAssign.SetConfig(config);
    busAssign.SetPageSource(&main);
    vgroups.SetPageSource(&main);

    const int16_t eqParameters[4] = {cp::kType, cp::kFrequency, cp::kQ, cp::kBandEnable};
    for (int16_t band = 0; band < 6; ++band) {
      for (int16_t parameter : eqParameters) Bind(Slot(cp::kEQ, parameter, band), &eq);  // 24
    }
    Bind(Slot(cp::kDelay, cp::kDelay, 0), &delay);
    const int16_t dynamicsParameters[6] = {cp::kThreshold, cp::kAttackTime, cp::kHold,
                                           cp::kReleaseTime, cp::kRatio,      cp::kOutputGain};
    for (int16_t parameter : dynamicsParameters) Bind(Slot(cp::kDynamics, parameter, 0), &dynamics);  // 31
    for (int16_t bus = 0; bus < 18; ++bus) Bind(Slot(cp::kAssign, cp::kEnable, bus), &busAssign);   // 49
    Bind(ControlPointAddress(-1, cp::kPan, -1), &busAssign);
    Bind(ControlPointAddress(-1, cp::kVGroup, -1, 0), &vgroups);
    Bind(ControlPointAddress(-1, cp::kVGroup, -1, 1), &vgroups);  // 52
    const int16_t channelParameters[8] = {cp::kLevel, cp::kMute, cp::kSolo,   cp::kTrim,
                                          cp::kLabel, cp::kPan,  cp::kInvert, cp::kIsolate};
    for (int16_t i = 0; i < 48; ++i) {
      Bind(ControlPointAddress(i % 8 < 4 ? int16_t(-1) : cp::kMaster, channelParameters[i % 8], -1, int16_t(i / 8)),
           &main);  // 100
    }
    Show(0);
  }
  void Bind(const ControlPointAddress& base, IPageController* controller) {
    controls.emplace_back(new SingleAddressSubscriber(&top, nullptr, 0, false));
    BindToPageSource(*controls.back(), base, controller, ControlPointValueNormalizerRef());
  }
  /// One channel change as the editor applies it: the main view and the EQ filters.
  void Show(int16_t channel) {
    const PageIndexOffsets page(int16_t(cp::kInput + 1), int16_t(channel + 1), 0);
    main.PageChanged(page);
    for (Editor::EQPageController* filter : {&eq, &delay, &dynamics}) filter->PageChanged(page);
  }

  CountingTarget target;
  BasicControlPointValueUpdateGateway top{nullptr, ControlPointValueUpdateGatewayRef(&target, false)};
  Editor::ChannelViewController main;
  Editor::EQPageController eq{cp::kEQ};
  Editor::EQPageController delay{cp::kDelay};
  Editor::EQPageController dynamics{cp::kDynamics};
  Editor::BusAssignPageController busAssign;
  Editor::NoVGroupsPageController vgroups{true};
  std::vector<std::unique_ptr<SingleAddressSubscriber>> controls;
};

// Step through inputs 0..63: every control moves to the next channel.
void BM_TKEditorModuleLogic_ChannelChange(benchmark::State& state) {
  EditorPages pages;
  const uint64_t before = pages.target.subscribed;
  int16_t channel = 0;
  for (auto _ : state) {
    channel = int16_t((channel + 1) % 64);
    pages.Show(channel);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["controls"] = double(pages.controls.size());
  state.counters["subscriptions_moved_per_change"] =
      double(pages.target.subscribed - before) / double(state.iterations());
}
BENCHMARK(BM_TKEditorModuleLogic_ChannelChange)->Unit(benchmark::kMicrosecond);

// Re-bind all 100 controls to another parameter of the same channel and back.
void BM_TKEditorModuleLogic_BindToPageSource(benchmark::State& state) {
  EditorPages pages;
  std::vector<ControlPointAddress> bases[2];
  for (const auto& control : pages.controls) {
    const ControlPointAddress base = control->GetBaseAddress();
    ControlPointAddress other = base;
    other.SetComponent(7, 1);  // a sibling point, so every bind moves a subscription
    bases[0].push_back(base);
    bases[1].push_back(other);
  }
  const uint64_t before = pages.target.subscribed;
  uint32_t side = 0;
  for (auto _ : state) {
    side ^= 1;
    for (size_t i = 0; i < pages.controls.size(); ++i) {
      BindToPageSource(*pages.controls[i], bases[side][i], pages.controls[i]->GetPageSource(),
                       ControlPointValueNormalizerRef());
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pages.controls.size()));
  state.counters["subscriptions_moved_per_rebind_of_100"] =
      double(pages.target.subscribed - before) / double(state.iterations());
}
BENCHMARK(BM_TKEditorModuleLogic_BindToPageSource)->Unit(benchmark::kMicrosecond);

uint64_t benchNowMicros = 0;
uint64_t BenchClock() { return benchNowMicros; }

// 20 detents of the step encoder within 100 ms over 64 inputs, then the encoder rests:
// one apply per burst is the goal (applies_per_burst), whatever the turning costs.
void BM_TKEditorModuleLogic_StepBurst(benchmark::State& state) {
  SetTKControlClock(&BenchClock);
  tktest::LiveModuleSession live(kTKModuleTypeEditor, &MakeTKEditorModuleLogic);
  auto* editor = live.Logic<Editor>();
  if (editor == nullptr) {
    SetTKControlClock(nullptr);
    state.SkipWithError("no editor logic");
    return;
  }
  ConfigRef config(new Config());
  (void)config->PutSingleMapping(ControlPointAddress(cp::kInput), IndexRangeSet(IndexRange(0, 63)));
  live.SetConfig(config);
  const uint8_t record[7] = {0, uint8_t(cp::kInput + 128), 0, 0, uint8_t(cp::kInput + 128), 1, 0};
  editor->HandleModuleData(2, record, sizeof(record));
  auto* encoder = dynamic_cast<IButtonControlSource*>(editor->CreateLEDButton(editor::kStepEncoder));
  uint64_t applies = 0;
  int32_t direction = 1;
  for (auto _ : state) {
    for (int32_t detent = 0; detent < 20; ++detent) {
      editor->ButtonEvent(kButtonEventTurn, direction, encoder);
      benchNowMicros += 5000;
      const PageIndexOffsets before = editor->GetMainView().GetPage();
      editor->OnPulse(benchNowMicros, benchNowMicros);
      applies += editor->GetMainView().GetPage() == before ? 0 : 1;
    }
    benchNowMicros += editor::kStepApplyDelayMicros;
    const PageIndexOffsets before = editor->GetMainView().GetPage();
    editor->OnPulse(benchNowMicros, benchNowMicros);
    applies += editor->GetMainView().GetPage() == before ? 0 : 1;
    direction = -direction;  // back and forth inside the 64 inputs
  }
  state.SetItemsProcessed(state.iterations() * 20);
  state.counters["applies_per_burst"] = double(applies) / double(state.iterations());
  SetTKControlClock(nullptr);
}
BENCHMARK(BM_TKEditorModuleLogic_StepBurst)->Unit(benchmark::kMicrosecond);

/// The daemon side of a module session's mixer chain: counts batches and the addresses
/// subscribed and given up.
class BatchCountingTarget : public CountingTarget {
 public:
  void BeginBatch(const char* undoTitle) override {
    ++batches;
    CountingTarget::BeginBatch(undoTitle);
  }
  uint64_t batches = 0;
};

// One apply over the whole control map: an editor on a live module session, its mixer
// chain counting, alternating between two inputs that have every section. The goal is
// one batch per apply, whatever number of subscriptions it moves.
void BM_TKEditorModuleLogic_ApplyOverControlMap(benchmark::State& state) {
  SetTKControlClock(&BenchClock);
  BatchCountingTarget target;
  target.GatewayConnected();
  BasicControlPointValueUpdateGateway top{nullptr, ControlPointValueUpdateGatewayRef(&target, false)};
  top.GatewayConnected();
  tktest::LiveModuleSession live(kTKModuleTypeEditor, &MakeTKEditorModuleLogic, &top);
  auto* editor = live.Logic<Editor>();
  if (editor == nullptr) {
    SetTKControlClock(nullptr);
    state.SkipWithError("no editor logic");
    return;
  }
  // Inputs 0-63 with six EQ bands, delay, dynamics and its type; sixteen assigns.
  ConfigRef config(new Config());
  DoubleMappingRef bands(new DoubleMapping());
  DoubleMappingRef one(new DoubleMapping());
  (void)bands->PutValue(IndexRangeSet(IndexRange(0, 63)), IndexRangeSet(IndexRange(0, 5)));
  (void)one->PutValue(IndexRangeSet(IndexRange(0, 63)), IndexRangeSet(IndexRange(0, 0)));
  (void)config->PutSingleMapping(ControlPointAddress(cp::kInput), IndexRangeSet(IndexRange(0, 63)));
  (void)config->PutSingleMapping(ControlPointAddress(cp::kOutput), IndexRangeSet(IndexRange(0, 15)));
  (void)config->PutSingleMapping(ControlPointAddress(cp::kAssign), IndexRangeSet(IndexRange(0, 15)));
  (void)config->PutSingleMapping(ControlPointAddress(cp::kInput, cp::kDynamics, cp::kType),
                                 IndexRangeSet(IndexRange(0, 63)));
  (void)config->PutDoubleMapping(ControlPointAddress(cp::kInput, cp::kEQ), bands);
  (void)config->PutDoubleMapping(ControlPointAddress(cp::kInput, cp::kDelay), one);
  (void)config->PutDoubleMapping(ControlPointAddress(cp::kInput, cp::kDynamics), one);
  live.SetConfig(config);
  const uint8_t record[7] = {0, uint8_t(cp::kInput + 128), 0, 0, uint8_t(cp::kOutput + 128), 0, 0};
  editor->HandleModuleData(2, record, sizeof(record));
  uint32_t controls = 0;
  editor->ForEachControl([&controls](TKControl&) { ++controls; });

  // The side's own strip label follows the choice at once; counted is the apply alone.
  uint64_t batches = 0;
  uint64_t subscribed = 0;
  uint64_t unsubscribed = 0;
  int16_t channel = 0;
  for (auto _ : state) {
    channel = int16_t(1 - channel);
    editor->GetSideView(0).SelectKind(cp::kInput, channel);
    const uint64_t batchesBefore = target.batches;
    const uint64_t subscribedBefore = target.subscribed;
    const uint64_t unsubscribedBefore = target.unsubscribed;
    editor->ApplySelection(true);
    batches += target.batches - batchesBefore;
    subscribed += target.subscribed - subscribedBefore;
    unsubscribed += target.unsubscribed - unsubscribedBefore;
  }
  const double applies = double(state.iterations());
  state.counters["controls"] = double(controls);
  state.counters["batches_per_apply"] = double(batches) / applies;
  state.counters["subscribed_per_apply"] = double(subscribed) / applies;
  state.counters["unsubscribed_per_apply"] = double(unsubscribed) / applies;
  SetTKControlClock(nullptr);
}
BENCHMARK(BM_TKEditorModuleLogic_ApplyOverControlMap)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
