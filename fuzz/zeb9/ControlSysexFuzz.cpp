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
  zeb9_fuzz::ForEachEngineSysex(
      data, size, true,
      [](uint8_t header, const uint8_t* bytes, size_t n) {
        if ((header & 0x40) != 0) return 31;
        return n > 0 && (bytes[0] & 0x7F) == 0 ? -1 : 16;
      },
      [](uint8_t, MIDISysEx& sysex) {
        (void)CaslSysex(nullptr, nullptr, &sysex);
        GetMixerCore().Cycle();
      });
  GetMixerCore().StopPlayerEvents(127);
  DestroyCueDocument();
  return 0;
}
