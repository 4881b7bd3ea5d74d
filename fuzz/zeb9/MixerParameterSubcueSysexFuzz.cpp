// MixerParameterSubcueSysexFuzz.cpp — arbitrary class 17 commands 104 and 105, each followed by a recall.
#include "support/FuzzSetup.h"
#include "zeb9/EngineSysexFuzzSupport.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/CueRecall.h"
#include "zeb9/casl/MixerParameterSubcueSysex.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>

namespace {

using namespace msgkit::engine;

uint64_t& Applied() {
  static uint64_t applied = 0;
  return applied;
}

void CountApply(const MixerParameterEntry&, int32_t, int32_t, bool, int32_t) { ++Applied(); }

}  // namespace

// Input: chunks of a header byte h and (h & 0x3F) payload bytes; h & 0x40 picks command
// 105 (else 104). The first two payload bytes are the subcue id; after each command
// that subcue is recalled at once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  static const bool ready = [] {
    SetDebugTextEcho(false);
    SetParameterApply(&CountApply);
    return true;
  }();
  (void)ready;
  ResetCueDocument();
  MIDISysEx sysex;
  zeb9_fuzz::ChunkReader chunks(data, size);
  uint8_t header = 0;
  const uint8_t* bytes = nullptr;
  size_t n = 0;
  while (chunks.Next(&header, &bytes, &n)) {
    const uint8_t head[5] = {0x1F, 0x7E, 17, 56,
                             (header & 0x40) != 0 ? kCmdAddMixerParameterSubcueData : kCmdNewMixerParameterSubcue};
    zeb9_fuzz::BuildEngineSysex(&sysex, head, sizeof(head), bytes, n);
    const int32_t result = head[4] == kCmdNewMixerParameterSubcue ? HandleNewMixerParameterSubcue(sysex)
                                                                  : HandleAddMixerParameterSubcueData(sysex);
    if (result != 0 && result != 20 && result != 124) __builtin_trap();
    const CueSubcueEntry entry{0, int32_t(sysex.At(6) | sysex.At(7) << 7), 0, 0, 0, 1};
    (void)RecallMixerParameterSubcue(&entry, (header & 0x80) != 0, 0);
  }
  DestroyCueDocument();
  return 0;
}
