// TKMeterControlBench.cpp — sixteen meters of 32 or 40 LEDs at 50 Hz with peak hold: cost per image and wire bytes with a moving or steady level.
#include "automation/ProxyControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "tkd/LiveModuleSession.h"
#include "tkd/TKMeterControl.h"
#include "tkd/TKModuleLogic.h"
#include "tkd/TKModuleSession.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace msgkit {
namespace {

constexpr int kMeters = 16;
constexpr uint64_t kTickMicros = 20000;  // 50 Hz metering

uint64_t meterNowMicros = 1000000;
uint64_t MeterBenchClock() { return meterNowMicros; }

uint32_t benchSegments = 32;

class MeterBenchLogic : public TKModuleLogic {
 public:
  explicit MeterBenchLogic(const TKModuleLogicContext& context) : TKModuleLogic(context) {
    for (int i = 0; i < kMeters; ++i) {
      TKMeterControl* meter = CreateMeter(static_cast<uint16_t>(0x700 + i), benchSegments, 0);
      meter->SetPeakHoldTime(1200000);
      meters.push_back(meter);
    }
  }
  const char* GetModuleTypeName() const override { return "meter"; }
  void HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) override {
    HandleCommonModuleData(type, data, length);
  }
  int32_t QueueCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data, uint8_t length,
                       bool transient) override {
    ++images;
    // The gateway keeps one copy per control and drops an image equal to it: only a
    // changed image costs its record (4 header bytes and the image) on the wire.
    std::vector<uint8_t>& last = lastImage[controlId & 0xFF];
    if (last.size() != length || !std::equal(last.begin(), last.end(), data)) {
      last.assign(data, data + length);
      changedBytes += 4u + length;
    }
    return TKModuleLogic::QueueCommand(command, controlId, subKey, data, length, transient);
  }

  std::vector<TKMeterControl*> meters;
  uint64_t images = 0;
  uint64_t changedBytes = 0;
  std::vector<uint8_t> lastImage[256];
};

TKModuleLogic* MakeMeterBenchLogic(const TKModuleLogicContext& context) { return new MeterBenchLogic(context); }

// Args: LED count, steady (1: the level never moves).
void BM_TKMeterControl_Metering(benchmark::State& state) {
  benchSegments = static_cast<uint32_t>(state.range(0));
  const bool steady = state.range(1) != 0;
  SetTKControlClock(&MeterBenchClock);
  // A mixer side that takes every subscription: the bench feeds the levels itself.
  ProxyControlPointValueUpdateGateway mixer(0);
  tktest::LiveModuleSession live(kTKModuleTypeMeter, &MakeMeterBenchLogic, &mixer);
  TKModuleSession* module = &live.Module();
  auto* logic = live.Logic<MeterBenchLogic>();
  if (logic == nullptr) {
    SetTKControlClock(nullptr);
    state.SkipWithError("no module logic");
    return;
  }
  auto flush = [&]() {
    if (module->HasModuleOutput()) module->PrepareModuleOutput(false);
  };
  // Bound once live, as strip mapping data bind a meter module's strips.
  for (int i = 0; i < kMeters; ++i) {
    logic->meters[i]->SetBaseAddress(ControlPointAddress(component::kInput, component::kMeter, int16_t(i)));
    logic->meters[i]->SetActive(true);
  }
  flush();
  const uint64_t imagesBefore = logic->images;
  const uint64_t bytesBefore = logic->changedBytes;
  uint64_t ticks = 0;
  for (auto _ : state) {
    for (int i = 0; i < kMeters; ++i) {
      // A level that sweeps -60 .. 0 dB, each strip out of phase; or a steady -12 dB.
      const float level = steady ? -12.0f : -60.0f + float((ticks * 3 + uint64_t(i) * 7) % 61);
      TKMeterControl* meter = logic->meters[i];
      meter->ControlPointValueUpdated(meter->GetSubscribedAddress(), ControlPointValue(level));
      if (meter->NextPulseTime(meterNowMicros, ~uint64_t{0}) <= meterNowMicros) meter->OnPulse(meterNowMicros, meterNowMicros);
    }
    meterNowMicros += kTickMicros;
    flush();
    ++ticks;
  }
  const double seconds = double(ticks) * kTickMicros / 1e6;
  const double images = double(logic->images - imagesBefore);
  state.counters["images_per_second"] = images / seconds;
  state.counters["wire_bytes_per_second"] = double(logic->changedBytes - bytesBefore) / seconds;
  state.counters["cpu_per_image"] =
      benchmark::Counter(images > 0 ? images : 1, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  SetTKControlClock(nullptr);
}

BENCHMARK(BM_TKMeterControl_Metering)->ArgsProduct({{32, 40}, {0, 1}})->ArgNames({"leds", "steady"});

}  // namespace
}  // namespace msgkit
