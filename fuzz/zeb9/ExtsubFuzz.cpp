// ExtsubFuzz.cpp — class 37 commands and short messages into EXTSUB, its own sends looped back into the card.
#include "support/FuzzSetup.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/Extsub.h"
#include "zeb9/subsys/IOPoints.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/SV4Subsystem.h"
#include "zeb9/subsys/SystemSubsystems.h"

#include <cstdint>
#include <cstdlib>

namespace {

using msgkit::engine::MIDISysEx;

int32_t DiscardOutput(void*, const MIDISysEx* sysex, const uint8_t*) {
  if (sysex != nullptr && sysex->Length() > msgkit::engine::kMaxSysexBytes) abort();
  return 0;
}

// Values by category: a third unknown, a third texts, the rest numbers.
class Values final : public msgkit::engine::IEngineValueAccess {
 public:
  bool GetEngineValue(const msgkit::EngineAddress& a, bool, msgkit::engine::EngineValue* value) override {
    if (a.parameter % 3 == 0) return false;
    value->hasText = a.parameter % 3 == 1;
    value->number = uint32_t(a.index1) * 131u - a.index2;
    if (value->hasText) value->text = "fuzz text";
    return true;
  }
  void SetEngineValue(const msgkit::EngineAddress&, uint32_t, const char*, int32_t, int32_t, int32_t) override {}
  bool IsIsolated(const msgkit::EngineAddress&) override { return false; }
  uint32_t ProjectSignature() override { return 0; }
};

struct Card {
  msgkit::engine::IOPoints points;
  msgkit::engine::MIDISubSystemManager manager;
  Values values;
  bool ready = false;
  Card() {
    msgkit::engine::SetDebugTextEcho(false);
    msgkit::engine::SetShutdownExit([](int) {});
    if (!points.Init(56)) return;
    manager.Setup(56, nullptr, &DiscardOutput, nullptr);
    ready = msgkit::engine::RegisterSyssub(&manager) && msgkit::engine::RegisterExtsub(&manager, &points);
    for (int32_t c : {0, 37}) (void)manager.EnableSubsystem(c, 1);
    msgkit::engine::SetEngineValueAccess(&values);
    msgkit::engine::ExtsubEngineHooks hooks;
    hooks.playerLastCue = [](int32_t player, int32_t* cue) {
      *cue = player * 100 - 50;
      return player < 4;
    };
    hooks.verbose = [] { return true; };
    hooks.standardPositionAtIndex = [](int32_t index) {
      if (index < 0 || index > 2199) abort();
      return float(index);
    };
    msgkit::engine::SetExtsubEngineHooks(hooks);
  }
};

Card* TheCard() {
  static Card card;
  return &card;
}

uint32_t& Now() {
  static uint32_t now = 0;
  return now;
}

// Messages for this card come back in as local input, as the simulator's routing does.
int32_t Loopback(int32_t target, const uint8_t* message, const MIDISysEx* sysex, int32_t port) {
  if (sysex != nullptr && sysex->Length() > msgkit::engine::kMaxSysexBytes) abort();
  if (target == 59 || target == 60 || target == 63 || target == 56) {
    (void)TheCard()->manager.DispatchMidiMessage(sysex, message, port, msgkit::engine::kLinkMarkerLocal);
  }
  return 0;
}

}  // namespace

// Input: a flag byte (bit 0: input from port 1 rather than the link; bits 1-3 the port), then
// chunks of a length byte and that many bytes: a chunk whose first byte has the top bit set
// is a short message, any other the body of a class 37 command (checksum added).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  Card* card = TheCard();
  if (!card->ready || size == 0) return 0;
  card->points.ClearIOPoints();
  msgkit::engine::IOPointRecord point;
  point.caslFrame = 56;
  point.subchain = point.position = 0;
  point.type = 1;
  point.number = 7;
  (void)card->points.StoreIOPoint(point);
  card->manager.ResetAllSubsystems();
  msgkit::engine::Extsub* ext = msgkit::engine::GetExtsub();
  ext->Inputs().route = &Loopback;
  ext->Inputs().clock = [] { return Now(); };
  ext->Inputs().meterValue = [](int32_t, int32_t channel, float* value) {
    *value = float(channel) * 1000.0f;
    return true;
  };
  const bool fromPort = (data[0] & 1) != 0;
  const int32_t port = (data[0] >> 1) & 7;
  const int32_t marker = fromPort ? port : msgkit::engine::kLinkMarkerLocal;
  size_t at = 1;
  while (at < size) {
    const size_t length = data[at++];
    if (length > size - at) break;
    const uint8_t* chunk = data + at;
    at += length;
    if (length > 0 && (chunk[0] & 0x80) != 0) {
      const uint8_t m[3] = {chunk[0], length > 1 ? chunk[1] : uint8_t(0), length > 2 ? chunk[2] : uint8_t(0)};
      (void)card->manager.DispatchMidiMessage(nullptr, m, port, marker);
    } else {
      MIDISysEx s;
      (void)s.AppendUncounted(0xF0);
      const uint8_t head[4] = {0x1F, 0x7E, 37, 0x3F};
      s.AppendBytes(head, 4);
      s.Append7BitBytes(chunk, int32_t(length));
      (void)s.AppendUncounted(uint8_t(-s.Sum() & 0x7F));
      (void)s.AppendUncounted(0xF7);
      (void)card->manager.DispatchMidiMessage(&s, s.Data(), port, marker);
    }
    Now() += 20'000'000;
    ext->Inputs().inputWord = uint32_t(length) << 8;
    ext->Inputs().analog[length & 1] = float(length & 3) * 0.3f;
    card->manager.Tick();
  }
  return 0;
}
