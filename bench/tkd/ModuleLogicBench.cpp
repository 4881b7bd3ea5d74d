// ModuleLogicBench.cpp — a module logic of 64 LCD keys and 16 faders under 1 kHz value changes, beside queuing every change.
#include "controlpoints/ComponentCodes.h"
#include "tkd/LiveModuleSession.h"
#include "tkd/ModulePacket.h"
#include "tkd/TKFaderControl.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKModuleLogic.h"
#include "tkd/TKModuleSession.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

constexpr int kKeys = 64;
constexpr int kFaders = 16;
constexpr uint64_t kTickMicros = 1000;  // one value change of every control per tick: 1 kHz

uint64_t benchNowMicros = 1000000;
uint64_t BenchClock() { return benchNowMicros; }

class BenchModuleLogic : public TKModuleLogic {
 public:
  explicit BenchModuleLogic(const TKModuleLogicContext& context) : TKModuleLogic(context) {
    for (int i = 0; i < kKeys; ++i) {
      TKLCDButtonControl* key = CreateLCDButton(static_cast<uint16_t>(100 + i));
      key->SetActive(true);
      keys.push_back(key);
    }
    for (int i = 0; i < kFaders; ++i) {
      TKFaderControl* fader = CreateFader(static_cast<uint16_t>(200 + i));
      fader->SetNormalizer(ControlPointValueNormalizerRef());
      fader->SetActive(true);
      faders.push_back(fader);
    }
  }
  const char* GetModuleTypeName() const override { return "fader"; }
  void HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) override {
    HandleCommonModuleData(type, data, length);
  }
  int32_t QueueCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data, uint8_t length,
                       bool transient) override {
    ++commands;
    return TKModuleLogic::QueueCommand(command, controlId, subKey, data, length, transient);
  }

  std::vector<TKLCDButtonControl*> keys;
  std::vector<TKFaderControl*> faders;
  uint64_t commands = 0;
};

TKModuleLogic* MakeBenchModuleLogic(const TKModuleLogicContext& context) { return new BenchModuleLogic(context); }

/// A connected module session with the bench logic live.
struct Module {
  Module() {
    SetTKControlClock(&BenchClock);
    live = std::make_unique<tktest::LiveModuleSession>(kTKModuleTypeFader, &MakeBenchModuleLogic);
    module = &live->Module();
    logic = live->Logic<BenchModuleLogic>();
  }
  ~Module() {
    live.reset();
    SetTKControlClock(nullptr);
  }
  /// What the gateway does each time it may write: flush the logic, then build every
  /// packet the pending commands fill. The packets built.
  uint64_t WritePackets() {
    if (module->HasModuleOutput()) module->PrepareModuleOutput(false);
    uint64_t packets = 0;
    int16_t sequence = 0;
    uint8_t packet[kModulePacketMaxBytes];
    for (;;) {
      uint32_t length = 0;
      const int32_t more = module->ModuleGateway()->BuildPacket(~0u, &sequence, packet, &length);
      if (length > 0) ++packets;
      if (more == 0 || length == 0) break;
    }
    return packets;
  }

  std::unique_ptr<tktest::LiveModuleSession> live;
  TKModuleSession* module = nullptr;
  BenchModuleLogic* logic = nullptr;
};

// Every tick changes every key's and fader's value; the gateway writes once per tick.
// With `scheduled` the controls go through the logic (dirty bits, the keys' 100 ms
// gathering, one command per key per packet); without, every change is queued at once,
// as a sender without a scheduler would.
void BM_ModuleLogic_ValueChanges(benchmark::State& state) {
  const bool scheduled = state.range(0) != 0;
  Module m;
  if (m.logic == nullptr) {
    state.SkipWithError("no module logic");
    return;
  }
  for (int i = 0; i < kKeys; ++i) {
    m.logic->keys[i]->SetBaseAddress(ControlPointAddress(component::kInput, component::kMute, int16_t(i)));
  }
  for (int i = 0; i < kFaders; ++i) {
    m.logic->faders[i]->SetBaseAddress(ControlPointAddress(component::kInput, component::kLevel, int16_t(i)));
  }
  (void)m.WritePackets();
  const uint64_t commandsBefore = m.logic->commands;
  uint64_t changes = 0;
  uint64_t packets = 0;
  uint64_t ticks = 0;
  for (auto _ : state) {
    const bool on = (ticks & 1) != 0;
    const float level = float(ticks % 1000) / 1000.0f;
    for (int i = 0; i < kKeys; ++i) {
      TKLCDButtonControl* key = m.logic->keys[i];
      if (scheduled) {
        key->ControlPointValueUpdated(key->GetSubscribedAddress(), ControlPointValue(on));
      } else {
        const uint8_t colour = on ? 0x33 : 0xCC;
        (void)m.logic->SendCommand(3, key->GetControlId(), 0, &colour, 1, false);
      }
    }
    for (int i = 0; i < kFaders; ++i) {
      TKFaderControl* fader = m.logic->faders[i];
      if (scheduled) {
        fader->ControlPointValueUpdated(fader->GetSubscribedAddress(), ControlPointValue(level));
      } else {
        const uint16_t p = uint16_t(level * 1000.0f);
        const uint8_t bytes[2] = {uint8_t(p), uint8_t(p >> 8)};
        (void)m.logic->SendCommand(11, fader->GetControlId(), 0, bytes, 2, false);
      }
    }
    changes += kKeys + kFaders;
    benchNowMicros += kTickMicros;
    packets += m.WritePackets();
    ++ticks;
  }
  const double seconds = double(ticks) * kTickMicros / 1e6;
  const double commands = double(m.logic->commands - commandsBefore);
  state.counters["changes"] = double(changes);
  state.counters["flushes_per_second"] = double(ticks) / seconds;
  state.counters["module_commands_per_second"] = commands / seconds;
  // Commands each key put into one write pass (the gateway keeps one per key per packet).
  state.counters["commands_per_key_per_packet"] = commands / double(ticks) / double(kKeys + kFaders);
  state.counters["packets_per_second"] = double(packets) / seconds;
  state.counters["cpu_per_change"] =
      benchmark::Counter(double(changes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ModuleLogic_ValueChanges)->Arg(1)->Arg(0)->ArgNames({"scheduled"});

}  // namespace
}  // namespace msgkit
