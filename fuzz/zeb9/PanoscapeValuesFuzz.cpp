// PanoscapeValuesFuzz.cpp — class 18 set-up, kind 3 and 7 engine values, sync maps and time code on a configured engine.
#include "support/FuzzSetup.h"
#include "zeb9/EngineSysexFuzzSupport.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/CueRecall.h"
#include "zeb9/casl/EngineValues.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/casl/Panoscape.h"
#include "zeb9/casl/PanoscapeSysex.h"
#include "zeb9/casl/SyncMapPlayer.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace msgkit::engine;

constexpr int32_t kBuses = 6;

int32_t DiscardOutput(void*, const MIDISysEx* sysex, const uint8_t*) {
  return sysex != nullptr ? int32_t(sysex->Length()) : 0;
}

struct Engine {
  MIDISubSystemManager manager;
  bool ready = false;
  Engine() {
    SetDebugTextEcho(false);
    manager.Setup(56, nullptr, &DiscardOutput, nullptr);
    if (!GetMixerCore().Init()) return;
    InstallCueEngine();  // the document keeps maps, trajectories and sync maps
    ResetCueDocument();
    ready = zeb9_fuzz::StartMixerCore(2, 16, kBuses, 0, 2);
  }
};

uint32_t Little32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void SendClass18(Engine& engine, const uint8_t* bytes, size_t n) {
  MIDISysEx sysex;
  const uint8_t head[4] = {0x1F, 0x7E, 18, 56};
  zeb9_fuzz::BuildEngineSysex(&sysex, head, sizeof(head), bytes, n);
  (void)HandlePanoscapeSysex(&engine.manager, sysex);
}

// 8 bytes: selector (bit 0 kind 7 else 3, bit 1 set else get), parameter, bus, index 2, number (LE).
constexpr size_t kValueBytes = 8;
void ValueOp(const uint8_t* p) {
  msgkit::EngineAddress a;
  a.kind = (p[0] & 1) != 0 ? 7 : 3;
  a.parameter = p[1] & 0x7F;
  a.index1 = p[2];
  a.index2 = p[3];
  EngineValues& values = GetEngineValues();
  if ((p[0] & 2) != 0) {
    values.SetEngineValue(a, Little32(p + 4), nullptr, -1, -1, -1);
  } else {
    EngineValue v;
    (void)values.GetEngineValue(a, false, &v);
  }
}

// 20 bytes: sync map id and flags, its start (2), then one point: start (2), trajectory,
// map, second map, bus (signed), duration (2; 0xFFFF the trajectory's own), loops, and
// eight settings as signed sixteenths.
constexpr size_t kSyncMapBytes = 20;
void SyncMapOp(const uint8_t* p) {
  const int32_t id = p[0] & 3;
  SyncMap* map = CreateSyncMap(id, int32_t(p[1] | p[2] << 8), (p[0] & 4) != 0 ? 1 : 0);
  if (map == nullptr) return;
  SyncMapPoint point;
  point.start = int32_t(p[3] | p[4] << 8);
  point.trajectory = p[5];
  point.map = p[6];
  point.secondMap = p[7];
  point.bus = int8_t(p[8]);
  const int32_t duration = int32_t(p[9] | p[10] << 8);
  point.duration = duration == 0xFFFF ? -1 : duration;
  point.loops = int8_t(p[11]);
  for (int32_t i = 0; i < 8; ++i) point.settings[i] = float(int8_t(p[12 + i])) / 16.0f;
  map->points.push_back(point);
  Doc_PutSyncMapByID(id, map);
  if ((p[0] & 8) != 0) StartRecalledSyncMap(id);
}

// 4 bytes: frame count (3), rate code; then the engine runs on.
constexpr size_t kTimeBytes = 4;
void TimeOp(uint8_t header, const uint8_t* p) {
  const int32_t frames = int32_t(p[0] | p[1] << 8 | p[2] << 16);
  ChaseSyncMaps(frames, p[3], (header & 1) != 0);
  AdvanceSyncMapPlayback(int32_t(header & 0x3E) * 100);
  for (int32_t b = 0; b < kBuses; ++b) GetPanoscape().AdvanceBusMover(b, (header & 7) + 1);
}

}  // namespace

// Input: chunks, each a header byte h; h >> 6 picks the chunk: 0 a class 18 command of
// (h & 0x3F) bytes, 1 a value access, 2 a sync map, 3 time code and engine ticks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  static Engine* engine = [] {
    static Engine built;
    return &built;
  }();
  if (!engine->ready) return 0;
  ResetCueDocument();
  PanoscapeRuntime& runtime = GetPanoscape();
  runtime.FreeBuses();
  if (!runtime.CreateBuses(kBuses)) return 0;
  size_t at = 0;
  while (at < size) {
    const uint8_t header = data[at++];
    const size_t left = size - at;
    switch (header >> 6) {
      case 0: {
        const size_t n = (header & 0x3Fu) < left ? (header & 0x3Fu) : left;
        SendClass18(*engine, data + at, n);
        at += n;
        break;
      }
      case 1:
        if (left < kValueBytes) return 0;
        ValueOp(data + at);
        at += kValueBytes;
        break;
      case 2:
        if (left < kSyncMapBytes) return 0;
        SyncMapOp(data + at);
        at += kSyncMapBytes;
        break;
      default:
        if (left < kTimeBytes) return 0;
        TimeOp(header, data + at);
        at += kTimeBytes;
        break;
    }
  }
  return 0;
}
