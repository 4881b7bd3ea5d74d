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
  if (!zeb9_fuzz::StartMixerCore(4, 2, 0, 2, 3)) return false;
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
  zeb9_fuzz::ChunkReader chunks(data, size);
  uint8_t header = 0;
  const uint8_t* bytes = nullptr;
  size_t n = 0;
  while (chunks.Next(&header, &bytes, &n, true)) {
    if (n > 0 && (bytes[0] & 0x7F) == 0 && (header & 0x40) == 0) continue;
    const uint8_t head[4] = {0x1F, 0x7E, uint8_t((header & 0x40) != 0 ? 31 : 16), 56};
    zeb9_fuzz::BuildEngineSysex(&sysex, head, sizeof(head), bytes, n);
    (void)CaslSysex(nullptr, nullptr, &sysex);
    GetMixerCore().Cycle();
  }
  GetMixerCore().StopPlayerEvents(127);
  DestroyCueDocument();
  return 0;
}
