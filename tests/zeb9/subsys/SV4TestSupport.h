// SV4TestSupport.h — the SV4 subsystem's harness: a card with SV4SUB, a table of engine values, captured port sends.
#pragma once

#include "zeb9/subsys/EngineTestSupport.h"
#include "zeb9/subsys/PortOutputBudget.h"
#include "zeb9/subsys/SV4Subsystem.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sv4_test {

using engine_test::Bytes;
using msgkit::EngineAddress;
using msgkit::engine::EngineValue;

/// Engine values kept in a table by packed key; addresses in `unreadable` fail to read,
/// those in `isolated` are isolated. Records every set.
class TableValues final : public msgkit::engine::IEngineValueAccess {
 public:
  struct Entry {
    uint32_t number = 0;
    bool hasText = false;
    std::string text;
  };
  struct SetCall {
    uint32_t key;
    uint32_t number;
    std::string text;
    int32_t wait, fade;
  };
  std::map<uint32_t, Entry> values;
  std::map<uint32_t, bool> unreadable;
  std::map<uint32_t, bool> isolated;
  std::vector<SetCall> sets;
  uint32_t signature = 0;

  bool GetEngineValue(const EngineAddress& a, bool, EngineValue* out) override {
    const uint32_t key = msgkit::engine::PackEngineKey(a);
    if (unreadable.count(key) != 0) return false;
    const Entry& e = values[key];
    out->number = e.number;
    out->hasText = e.hasText;
    if (e.hasText) out->text = e.text.c_str();
    return true;
  }
  void SetEngineValue(const EngineAddress& a, uint32_t number, const char* text, int32_t wait, int32_t fade,
                      int32_t) override {
    const uint32_t key = msgkit::engine::PackEngineKey(a);
    sets.push_back({key, number, text != nullptr ? text : "", wait, fade});
    Entry& e = values[key];
    if (text != nullptr) {
      e.hasText = true;
      e.text = text;
      e.number = uint32_t(e.text.size());
    } else {
      e.hasText = false;
      e.number = number;
    }
  }
  bool IsIsolated(const EngineAddress& a) override { return isolated.count(msgkit::engine::PackEngineKey(a)) != 0; }
  uint32_t ProjectSignature() override { return signature; }
};

inline uint32_t Key(uint8_t kind, uint8_t parameter, uint16_t i1, uint16_t i2) {
  EngineAddress a;
  a.kind = kind;
  a.parameter = parameter;
  a.index1 = i1;
  a.index2 = i2;
  return msgkit::engine::PackEngineKey(a);
}

// Item pieces on the wire.
inline Bytes Addr(uint8_t kind, uint8_t parameter, uint16_t i1, uint16_t i2) {
  return {0, parameter, uint8_t(i1 & 0x7F), uint8_t(i1 >> 7), uint8_t(i2 & 0x7F), uint8_t(i2 >> 7), kind};
}
inline Bytes Num(std::vector<uint8_t> digits) {
  Bytes b{2, uint8_t(digits.size()), 0};
  b.insert(b.end(), digits.begin(), digits.end());
  return b;
}
inline Bytes Text(const std::string& text) {
  Bytes b{1, uint8_t(text.size() & 0x7F), uint8_t(text.size() >> 7)};
  b.insert(b.end(), text.begin(), text.end());
  return b;
}
constexpr uint8_t kEnd = 127;
/// A 32-bit number as five 7-bit bytes, low first.
inline Bytes Five(uint32_t v) {
  return {uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F), uint8_t((v >> 14) & 0x7F), uint8_t((v >> 21) & 0x7F),
          uint8_t((v >> 28) & 0x7F)};
}

using engine_test::Cat;

/// An SV4 command to every device: 1F 7E 31 3F <command> then `payload`.
inline Bytes Command(uint8_t command, const Bytes& payload) {
  Bytes b{0x1F, 0x7E, 0x31, 0x3F, command};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

/// A card (device 56) with SV4SUB on a table of values, its port sends captured and its
/// tick clock and output budget under the test's control.
class SV4Fixture : public engine_test::CardFixture {
 protected:
  void SetUp() override {
    msgkit::engine::PortOutputBudget::Reset();
    CardFixture::SetUp();
    sv4 = msgkit::engine::GetSV4Subsystem();
    ASSERT_NE(sv4, nullptr);
    sv4->SetPortSender(&Capture, this);
    sv4->SetTickClock(&Clock);
    SetClock(1000);
    msgkit::engine::SetEngineValueAccess(&table);
  }
  void TearDown() override {
    msgkit::engine::SetEngineValueAccess(nullptr);
    CardFixture::TearDown();
    msgkit::engine::PortOutputBudget::Reset();
  }
  static void Capture(void* target, int32_t code, const msgkit::engine::MIDISysEx& m) {
    static_cast<SV4Fixture*>(target)->sent.push_back({code, engine_test::BytesOf(m)});
  }
  static uint32_t& ClockValue() {
    static uint32_t now = 0;
    return now;
  }
  static uint32_t Clock() { return ClockValue(); }
  static void SetClock(uint32_t now) { ClockValue() = now; }

  int32_t Sv4(uint8_t command, const Bytes& payload) { return SendPayload(Command(command, payload)); }
  /// Port sends with `code` whose command byte (the seventh) is `command`.
  std::vector<Bytes> SentCommand(int32_t code, uint8_t command) const {
    std::vector<Bytes> found;
    for (const auto& s : sent) {
      if (s.first == code && s.second.size() > 6 && s.second[6] == command) found.push_back(s.second);
    }
    return found;
  }
  /// An answer F0 1F 7E 31 3E 38 <command> <payload> with its checksum.
  static Bytes Answer(uint8_t command, const Bytes& payload) {
    Bytes b{0x1F, 0x7E, 0x31, 0x3E, 0x38, command};
    b.insert(b.end(), payload.begin(), payload.end());
    return engine_test::Framed(b);
  }
  void Tick() { sv4->Tick(); }

  msgkit::engine::SV4Subsystem* sv4 = nullptr;
  TableValues table;
  std::vector<std::pair<int32_t, Bytes>> sent;
};

}  // namespace sv4_test
