// PanoscapeSysexFuzz.cpp — arbitrary class 18 command sequences on a configured engine, with bus ticks between them.
#include "support/FuzzSetup.h"
#include "zeb9/EngineSysexFuzzSupport.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/casl/Panoscape.h"
#include "zeb9/casl/PanoscapeSysex.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace msgkit::engine;

constexpr int32_t kBuses = 6;

int32_t DiscardOutput(void*, const MIDISysEx* sysex, const uint8_t*) {
  // Replies are 13 bytes; anything else means a reply was built wrong.
  if (sysex != nullptr && sysex->Length() != 13) abort();
  return sysex != nullptr ? int32_t(sysex->Length()) : 0;
}

struct Engine {
  MIDISubSystemManager manager;
  bool ready = false;
  Engine() {
    SetDebugTextEcho(false);
    manager.Setup(56, nullptr, &DiscardOutput, nullptr);
    ready = zeb9_fuzz::StartMixerCore(2, 16, kBuses, 0, 2);
  }
};

}  // namespace

// Input: chunks of a header byte h and (h & 0x3F) bytes, the first of which is the
// command and the rest its arguments; h & 0x40 ticks every bus (h & 7) + 1 ticks after
// the command.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  static Engine* engine = [] {
    static Engine built;
    return &built;
  }();
  if (!engine->ready) return 0;
  PanoscapeRuntime& runtime = GetPanoscape();
  runtime.DestroyAll();
  if (!runtime.CreateBuses(kBuses)) return 0;
  zeb9_fuzz::ForEachEngineSysex(data, size, 18, [&](uint8_t header, MIDISysEx& sysex) {
    (void)HandlePanoscapeSysex(&engine->manager, sysex);
    if ((header & 0x40) != 0) {
      for (int32_t b = 0; b < kBuses; ++b) runtime.AdvanceBusMover(b, (header & 7) + 1);
    }
  });
  return 0;
}
