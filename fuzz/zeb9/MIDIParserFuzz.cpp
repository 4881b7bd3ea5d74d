// MIDIParserFuzz.cpp — arbitrary link bytes into the frame engine's MIDI parser, with its log on.
#include "support/FuzzSetup.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDIParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  msgkit::engine::SetDebugTextEcho(false);
  if (!msgkit::engine::DebugStorageExists() && !msgkit::engine::CreateDebugStorage(nullptr, nullptr)) return 0;
  msgkit::engine::MIDIParser parser("fuzz parser");
  msgkit::engine::MIDIMessage message;
  for (size_t i = 0; i < size; ++i) {
    if (!parser.ParseByte(data[i], &message)) continue;
    const msgkit::engine::MIDISysEx& sysex = parser.Sysex();
    // A completed sysex runs from F0 to F7 and never outgrows the limit.
    if (message.status == 0xF0 &&
        (sysex.Length() < 2 || sysex.Data()[0] != 0xF0 || sysex.Data()[sysex.Length() - 1] != 0xF7 ||
         sysex.Length() > msgkit::engine::kMaxSysexBytes)) {
      abort();
    }
  }
  return 0;
}
