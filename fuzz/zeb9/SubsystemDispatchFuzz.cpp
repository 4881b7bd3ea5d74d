// SubsystemDispatchFuzz.cpp — arbitrary link bytes through the parser into the simulated card's dispatch, every subsystem registered.
#include "support/FuzzSetup.h"
#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/Extsub.h"
#include "zeb9/subsys/IOPoints.h"
#include "zeb9/subsys/MIDIParser.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/SV4Subsystem.h"
#include "zeb9/subsys/SystemSubsystems.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

// Sends go nowhere; only their bounds matter here.
int32_t DiscardOutput(void*, const msgkit::engine::MIDISysEx* sysex, const uint8_t*) {
  if (sysex != nullptr && sysex->Length() > msgkit::engine::kMaxSysexBytes) abort();
  return sysex != nullptr ? int32_t(sysex->Length()) : 0;
}

struct Card {
  msgkit::engine::IOPoints points;
  msgkit::engine::MIDISubSystemManager manager;
  bool ready = false;
  Card() {
    msgkit::engine::SetDebugTextEcho(false);
    // The shutdown countdown must never end the fuzzer; it is off by default anyway.
    msgkit::engine::SetShutdownExit([](int) {});
    // SV4 uploads write flash files: keep them in a private folder, never the user's.
    char home[] = "/tmp/dispatchfuzzXXXXXX";
    if (mkdtemp(home) == nullptr) return;
    setenv("HOME", home, 1);
    if (!points.Init(56)) return;
    manager.Setup(56, nullptr, &DiscardOutput, nullptr);
    ready = msgkit::engine::RegisterSyssub(&manager) && msgkit::engine::RegisterCaslPlaceholder(&manager) &&
            msgkit::engine::RegisterExtsub(&manager, &points) && msgkit::engine::RegisterDspsub(&manager, &points) &&
            msgkit::engine::InitSV4Subsystem(&manager);
    for (int32_t c : {0, 16, 37, 125, 49}) (void)manager.EnableSubsystem(c, 1);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  static Card* card = [] {
    static Card built;
    return &built;
  }();
  if (!card->ready) return 0;
  card->points.ClearIOPoints();
  msgkit::engine::DestroyPlugInManager();
  msgkit::engine::MIDIParser parser("fuzz link");
  msgkit::engine::MIDIMessage message;
  for (size_t i = 0; i < size; ++i) {
    if (!parser.ParseByte(data[i], &message)) continue;
    (void)card->manager.DispatchMidiMessage(&parser.Sysex(), message.Bytes(), -1, msgkit::engine::kLinkMarkerLocal);
  }
  card->manager.Tick();  // polls, the time-code hold and a pending matrix dump
  if (msgkit::engine::DSPPlugInManager* plugIns = msgkit::engine::GetPlugInManager()) plugIns->PerformPendingDump();
  return 0;
}
