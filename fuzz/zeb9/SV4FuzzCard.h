// SV4FuzzCard.h — a simulated card with only SV4SUB, a table of engine values and a private flash folder, for the SV4 fuzz targets.
#pragma once

#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/PortOutputBudget.h"
#include "zeb9/subsys/SV4Subsystem.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace sv4_fuzz {

/// Values by packed key; everything reads, texts are kept.
class FuzzValues final : public msgkit::engine::IEngineValueAccess {
 public:
  bool GetEngineValue(const msgkit::EngineAddress& a, bool, msgkit::engine::EngineValue* out) override {
    const uint32_t key = msgkit::engine::PackEngineKey(a);
    if ((key & 7) == 7) return false;  // some addresses fail, as unconfigured ones do
    out->number = numbers_[key];
    return true;
  }
  void SetEngineValue(const msgkit::EngineAddress& a, uint32_t number, const char*, int32_t, int32_t,
                      int32_t) override {
    if (numbers_.size() < 100000) numbers_[msgkit::engine::PackEngineKey(a)] = number;
  }
  bool IsIsolated(const msgkit::EngineAddress& a) override { return (a.index1 & 1) != 0; }
  uint32_t ProjectSignature() override { return 42; }
  void Clear() { numbers_.clear(); }

 private:
  std::map<uint32_t, uint32_t> numbers_;
};

inline int32_t DiscardOutput(void*, const msgkit::engine::MIDISysEx* sysex, const uint8_t*) {
  if (sysex != nullptr && sysex->Length() > msgkit::engine::kMaxSysexBytes) abort();
  return sysex != nullptr ? int32_t(sysex->Length()) : 0;
}

inline void DiscardPortSend(void*, int32_t, const msgkit::engine::MIDISysEx& m) {
  // Results, updates and notifications never exceed one message's limit.
  if (m.Length() > msgkit::engine::kMaxSysexBytes) abort();
}

inline uint32_t FixedClock() {
  static uint32_t now = 0;
  return now += 1000000;  // every read is past the update interval
}

/// The card, built once per fuzz process.
struct Card {
  msgkit::engine::MIDISubSystemManager manager;
  FuzzValues values;
  bool ready = false;
  Card() {
    msgkit::engine::SetDebugTextEcho(false);
    // Flash files go to a private folder of this process.
    char pattern[] = "/tmp/sv4fuzzXXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    setenv("HOME", pattern, 1);
    manager.Setup(56, nullptr, &DiscardOutput, nullptr);
    if (!msgkit::engine::InitSV4Subsystem(&manager)) return;
    (void)manager.EnableSubsystem(49, 1);
    msgkit::engine::SV4Subsystem* sv4 = msgkit::engine::GetSV4Subsystem();
    sv4->SetPortSender(&DiscardPortSend, nullptr);
    sv4->SetTickClock(&FixedClock);
    sv4->SetMaxUploadBytes(4u << 20);
    msgkit::engine::SetEngineValueAccess(&values);
    ready = true;
  }
  /// Frames `payload` (1F 7E 31 3F command ...) with its checksum and dispatches it.
  void Send(const std::vector<uint8_t>& payload) {
    msgkit::engine::MIDISysEx m;
    (void)m.AppendUncounted(0xF0);
    uint32_t sum = 0;
    for (uint8_t b : payload) {
      if (!m.AppendUncounted(b)) return;
      sum += b;
    }
    (void)m.AppendUncounted(uint8_t(-sum & 0x7F));
    (void)m.AppendUncounted(0xF7);
    (void)manager.DispatchMidiMessage(&m, m.Data(), -1, msgkit::engine::kLinkMarkerLocal);
  }
  static Card& Get() {
    static Card card;
    return card;
  }
};

inline std::vector<uint8_t> Command(uint8_t command, const uint8_t* data, size_t size) {
  std::vector<uint8_t> payload{0x1F, 0x7E, 0x31, 0x3F, command};
  for (size_t i = 0; i < size; ++i) payload.push_back(data[i] & 0x7F);
  return payload;
}

}  // namespace sv4_fuzz
