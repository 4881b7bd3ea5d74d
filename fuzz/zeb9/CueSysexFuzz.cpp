// CueSysexFuzz.cpp — arbitrary class 17 document commands on a configured engine, with player cycles between them.
#include "support/FuzzSetup.h"
#include "zeb9/EngineSysexFuzzSupport.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/CueRecall.h"
#include "zeb9/casl/CueSubcueSysex.h"
#include "zeb9/casl/CueSysex.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>

namespace {

using namespace msgkit::engine;

void IgnoreApply(const MixerParameterEntry&, int32_t, int32_t, bool, int32_t) {}
void IgnoreMidi(int32_t, const uint8_t*, uint32_t) {}

bool Configure() {
  SetDebugTextEcho(false);
  SetParameterApply(&IgnoreApply);
  SetMidiPortOutput(&IgnoreMidi);
  return zeb9_fuzz::StartMixerCore(4, 2, 0, 0, 2);
}

}  // namespace

// Input: chunks of a header byte h and (h & 0x3F) bytes, the first of which is the
// command and the rest its payload; h & 0x40 runs the engine's cycle after the command.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  static const bool ready = Configure();
  if (!ready) return 0;
  ResetCueDocument();
  zeb9_fuzz::ForEachEngineSysex(data, size, 17, [](uint8_t header, MIDISysEx& sysex) {
    (void)HandleCueCommand(sysex);
    if ((header & 0x40) != 0) GetMixerCore().Cycle();
  });
  for (int32_t p = 0; p < 2; ++p) GetMixerCore().StopPlayerEvents(p);
  ClearAudition();
  DestroyCueDocument();
  return 0;
}
