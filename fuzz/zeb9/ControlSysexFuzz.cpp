// ControlSysexFuzz.cpp — arbitrary class 16 control and class 31 alert commands through the engine's dispatch.
#include "support/FuzzSetup.h"
#include "zeb9/EngineSysexFuzzSupport.h"
#include "zeb9/casl/CaslSubsystem.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/EngineValues.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/casl/caslsx.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISysEx.h"
#include "zeb9/subsys/SV4Subsystem.h"

#include <cstdint>

namespace {

using namespace msgkit::engine;

void IgnoreOutput(void*, uint8_t, const MIDISysEx&) {}

bool Configure() {
  SetDebugTextEcho(false);
  SetControlOutput(&IgnoreOutput, nullptr);
  MixerCore& core = GetMixerCore();
  if (!core.Init()) return false;
  MixerCounts counts;
  counts.inputs = 4;
  counts.outputs = 2;
  counts.auxOutputs = 2;
  if (core.ApplyConfiguration(counts, 760.0f, 3) != 0) return false;
  SetEngineValueAccess(&GetEngineValues());
  return true;
}

}  // namespace

// Input: chunks of a header byte h and n bytes (n = h & 0x3F, times 16 when h & 0x80),
// the first of which is the command and the rest its payload; h & 0x40 sends class 31
// instead of 16. Command 0 (the mixer configuration) is left to its own target.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  static const bool ready = Configure();
  if (!ready) return 0;
  ResetCueDocument();
  MIDISysEx sysex;
  size_t at = 0;
  while (at < size) {
    const uint8_t header = data[at++];
    size_t n = size_t(header & 0x3F) * ((header & 0x80) != 0 ? 16 : 1);
    if (n > size - at) n = size - at;
    if (n > 0 && (data[at] & 0x7F) == 0 && (header & 0x40) == 0) {
      at += n;
      continue;
    }
    const uint8_t head[4] = {0x1F, 0x7E, uint8_t((header & 0x40) != 0 ? 31 : 16), 56};
    zeb9_fuzz::BuildEngineSysex(&sysex, head, sizeof(head), data + at, n);
    at += n;
    (void)CaslSysex(nullptr, nullptr, &sysex);
    GetMixerCore().Cycle();
  }
  GetMixerCore().StopPlayerEvents(127);
  DestroyCueDocument();
  return 0;
}
