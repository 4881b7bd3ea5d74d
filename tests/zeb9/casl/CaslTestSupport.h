// CaslTestSupport.h — the mixer-core harness: an injectable clock, a recording back end and a fake document.
#pragma once

#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/EngineDocument.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/casl/ParameterIds.h"
#include "zeb9/casl/Taper.h"
#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/MIDISysEx.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace casl_test {

using namespace msgkit::engine;
using Bytes = std::vector<uint8_t>;

/// The engine's clocks, moved by the tests.
struct TestClock {
  // Hands out a reference to a function-local static, so a test moves the clock by assigning
  // through the call. The value outlives the test, which is why SetUp puts both clocks back to
  // zero.
  static uint32_t& Host() {
    static uint32_t ticks = 0;
    return ticks;
  }
  static int32_t& Engine() {
    static int32_t ticks = 0;
    return ticks;
  }
  static uint32_t ReadHost() { return Host(); }
  static int32_t ReadEngine() { return Engine(); }
};

/// A back end that records what the core sends and keeps 32 output gain rows.
class RecordingBackEnd final : public DSPPlugInManager {
 public:
  // The meaning of a, b and c depends on the call: "eq" stores channel, band, 0, while "dyn"
  // stores processor, channel, parameter. The channel is therefore in a for eq, bypass and delay,
  // but in b for dyn.
  struct Call {
    std::string what;
    int32_t kind, a, b, c;
    float value;
  };
  std::vector<Call> calls;
  // A later gain for the same pair overwrites the earlier one, and a pair that was not sent is
  // absent rather than zero.
  std::map<std::pair<int32_t, int32_t>, float> auxGains;  // (input, aux) -> gain
  std::map<std::tuple<int32_t, int32_t, int32_t>, EqBandParameters> bands;
  float rows[kMatrixOutputs][kMatrixInputs] = {};

  bool SetEqBand(int32_t kind, int32_t channel, int32_t band, const EqBandParameters& p) override {
    // Only the gain goes into the call log; the full parameter set is kept in bands, where the
    // last write for a (kind, channel, band) wins.
    calls.push_back({"eq", kind, channel, band, 0, p.gain});
    bands[{kind, channel, band}] = p;
    return true;
  }
  bool SetBypass(int32_t kind, int32_t channel, bool on) override {
    calls.push_back({"bypass", kind, channel, 0, 0, on ? 1.0f : 0.0f});
    return true;
  }
  bool SetDelay(int32_t kind, int32_t channel, int32_t value) override {
    calls.push_back({"delay", kind, channel, 0, 0, float(value)});
    return true;
  }
  bool SetDynamicsParameter(int32_t kind, int32_t processor, int32_t channel, int32_t parameter, float value) override {
    calls.push_back({"dyn", kind, processor, channel, parameter, value});
    return true;
  }
  void SetInputAuxGains(const InputAuxGains& list) override {
    // Aux gains go to the map alone and add no Call, so Count cannot see them.
    for (int32_t k = 0; k < list.count; ++k) auxGains[{list.input, list.channels[k]}] = list.gains[k];
  }
  void PerformPendingDump() override {}
  bool PollReady() override { return true; }
  void GetMeterValue(int32_t, int32_t, float* outValue, int32_t) override { *outValue = 0.0f; }
  void DumpMatrixObject(const MatrixObjectView&) override {}
  // A valid row points straight into rows, so what the core writes through it is visible to the
  // test without any recorded call. A row outside the range gives null.
  float* GainRow(int32_t row) override { return row >= 0 && row < kMatrixOutputs ? rows[row] : nullptr; }

  [[nodiscard]] int Count(const std::string& what) const {
    int n = 0;
    for (const Call& call : calls) n += call.what == what ? 1 : 0;
    return n;
  }
};

/// A document with bus movers that can be set busy and cue lists with trigger entries.
class FakeDocument final : public IEngineDocument {
 public:
  struct List {
    std::vector<TriggerEntry> triggers;
    // Independent of triggers: CueListLength reports this field and TriggerOrder the size of the
    // vector, so a test that needs both must set both.
    int32_t length = 0;
  };
  std::map<int32_t, List> lists;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> played;  // player, list, index
  std::vector<bool> moverBusy;
  std::vector<int32_t> moverTicks;
  int32_t refreshes = 0;

  void RefreshMaps() override { ++refreshes; }
  void CreateBusMovers(int32_t buses) override {
    // assign replaces the old contents, so creating movers again also clears their busy flags and
    // tick totals.
    moverBusy.assign(size_t(buses), false);
    moverTicks.assign(size_t(buses), 0);
  }
  void FreeBusMovers() override {
    moverBusy.clear();
    moverTicks.clear();
  }
  // A bus outside the created range, -1 included, counts as idle; the bounds are tested first so
  // that the vector is indexed only inside its size.
  bool BusMoverIdle(int32_t bus) const override { return bus < 0 || size_t(bus) >= moverBusy.size() || !moverBusy[bus]; }
  void AdvanceBusMover(int32_t bus, int32_t ticks) override { moverTicks[size_t(bus)] += ticks; }
  void AdvanceSyncMaps(int32_t elapsedMs) override { syncMapSteps.push_back(elapsedMs); }
  std::vector<int32_t> syncMapSteps;
  void ChaseTimeCode(int32_t frameCount, int32_t rate, bool running) override {
    chased.emplace_back(frameCount, rate, running);
  }
  std::vector<std::tuple<int32_t, int32_t, bool>> chased;
  void StopTrajectories(int32_t) override {}
  // The map is ordered by ID, so its first key is the lowest.
  int32_t LowestCueListId() const override { return lists.empty() ? -1 : lists.begin()->first; }
  bool CueListExists(int32_t id) const override { return lists.count(id) != 0; }
  int32_t CueListLength(int32_t id) const override { return lists.count(id) ? lists.at(id).length : 0; }
  int32_t EntryIdAt(int32_t id, int32_t index) const override {
    // Entry IDs are made up from the position: index 2 of a list of length 3 is 1002, and index 3
    // gives kNoId.
    return CueListExists(id) && index < CueListLength(id) ? 1000 + index : kNoId;
  }
  int32_t TriggerOrder(int32_t id, const TriggerEntry** out) const override {
    auto it = lists.find(id);
    // For an unknown list *out is left as it was, so the caller must go by the returned count.
    // Otherwise *out points into the list's own vector and holds only until that vector changes.
    if (it == lists.end()) return 0;
    *out = it->second.triggers.data();
    return int32_t(it->second.triggers.size());
  }
  void PlayEntry(int32_t player, int32_t list, int32_t index) override { played.emplace_back(player, list, index); }
};

/// Class 16 command 0 with its words at their offsets (two 7-bit bytes, low first); the
/// short form stops before the output counts.
inline Bytes ConfigurationSysex(int32_t inputs, int32_t players, int32_t buses, int32_t busAssign, int32_t metas,
                                int32_t manual, int32_t outputs, int32_t aux, bool shortForm = false) {
  // Starting from 40 zero bytes leaves every offset that is not written below at 0. With the
  // checksum and F7 the long form is 42 bytes.
  Bytes s(40, 0);
  s[0] = 0xF0;
  s[1] = 0x1F;
  s[2] = 0x7E;
  s[3] = 0x10;
  s[4] = 0x3B;
  s[5] = 0x00;
  auto put = [&s](size_t at, int32_t v) {
    // 300 becomes 0x2C, 0x02 (44 + 2 * 128). Only 14 bits survive, so 16383 is the largest value
    // that can be carried.
    s[at] = uint8_t(v & 0x7F);
    s[at + 1] = uint8_t((v >> 7) & 0x7F);
  };
  put(10, inputs);
  put(12, players);
  put(14, buses);
  put(16, busAssign);
  put(22, metas);
  put(32, manual);
  put(34, outputs);
  put(36, aux);
  // Cutting before the sum is taken keeps the checksum right for the short form, which ends up 36
  // bytes long with `manual` as its last word.
  if (shortForm) s.resize(34);
  uint32_t sum = 0;
  for (size_t i = 1; i < s.size(); ++i) sum += s[i];
  // Makes everything between F0 and F7 add up to 0 modulo 128. A sum of 389 leaves 5, so the byte
  // is 123. The loop starts at 1 to keep F0 out of the sum.
  s.push_back(uint8_t(-int32_t(sum) & 0x7F));
  s.push_back(0xF7);
  return s;
}

inline void FillSysex(MIDISysEx* sysex, const Bytes& bytes) {
  // Clearing first lets the same message object be filled again without keeping earlier bytes.
  sysex->Clear();
  for (uint8_t b : bytes) (void)sysex->AppendUncounted(b);
}

/// The process-wide core reset to an unconfigured engine wired to the harness.
class MixerHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStoreAllocationFailureAfter(-1);
    TestClock::Host() = 0;
    TestClock::Engine() = 0;
    // The core outlives the fixture, so it is pointed at this fixture's own members before it is
    // freed and initialised again; nothing from an earlier test stays attached.
    core_.SetDocument(&document_);
    core_.SetBackEnd(&backEnd_);
    core_.SetFrameConfiguration(&frame_);
    core_.SetClocks(&TestClock::ReadHost, &TestClock::ReadEngine);
    core_.FreeConfiguration();
    core_.SetAuxMute(0.0f);  // the core is the process's; a system item another test set stays otherwise
    ASSERT_TRUE(core_.Init());
  }
  void TearDown() override {
    // The configuration is freed while the document and back end are still attached. Both are
    // members that die with the fixture, so the core's pointers to them are dropped right after.
    core_.FreeConfiguration();
    core_.SetDocument(nullptr);
    core_.SetBackEnd(nullptr);
    core_.SetFrameConfiguration(&GetFrameConfiguration());
    core_.SetEchoPortSource(nullptr);
    SetStoreAllocationFailureAfter(-1);
  }
  [[nodiscard]] int32_t Configure(const MixerCounts& counts, int32_t players = 4) {
    return core_.ApplyConfiguration(counts, 760.0f, players);
  }
  /// A fresh cue document and a mixer of `inputs` inputs and `outputs` outputs with
  /// `players` players, set running when `startPlayers`.
  [[nodiscard]] int32_t ConfigureWithDocument(int32_t inputs, int32_t outputs, int32_t players, bool startPlayers) {
    ResetCueDocument();
    MixerCounts counts;
    counts.inputs = inputs;
    counts.outputs = outputs;
    const int32_t result = Configure(counts, players);
    // On a failed configuration the players are left alone and the error code goes back to the
    // caller.
    if (result == 0 && startPlayers) {
      for (int32_t p = 0; p < players; ++p) core_.ResetPlayer(p, PlayerMode::kRunning);
    }
    return result;
  }
  /// One cycle `ticks` engine ticks (and 40 ms) after the last.
  void Cycle(int32_t ticks) {
    TestClock::Engine() += ticks;
    // The host clock moves by a fixed 1,520,000 ticks (38000 per millisecond) whatever `ticks` is.
    // Both clocks move before the core runs, so the cycle sees the new times. The 32-bit count
    // wraps after some 2,800 cycles.
    TestClock::Host() += 40u * 38000u;
    core_.Cycle();
  }

  MixerCore& core_ = GetMixerCore();
  RecordingBackEnd backEnd_;
  FakeDocument document_;
  FrameConfiguration frame_;
};

}  // namespace casl_test
