// FakeFaderPack.h — the software fader pack: sixteen strips of Edit key, LCD button, fader and PFL key under a row with the View key, a knob and the four IP buttons.
#pragma once

#include "simframe/FakeModule.h"

#include <cstdint>

namespace msgkit {

/// The software fader pack: module kind 0, type name "fader". Strip i (0-15) has its
/// Edit key at 256 + i, LCD button at 512 + i, fader at 768 + i (strips 0-7) or
/// 1024 + i - 8 (strips 8-15) and PFL key at 1280 + i; the top row holds the View key
/// (272), the knob (273) and the IP buttons (528-531). Owned by the module program; GUI
/// thread only.
class FakeFaderPack : public FakeModule {
 public:
  explicit FakeFaderPack(QWidget* parent = nullptr);
  [[nodiscard]] uint8_t GetModuleKind() const override { return 0; }
  [[nodiscard]] uint8_t GetSecondIdentityByte() const override { return 1; }
  [[nodiscard]] const char* GetModuleTypeName() const override { return "fader"; }

  static constexpr int32_t kNumStrips = 16;
  static constexpr uint16_t kViewKeyId = 272;
  static constexpr uint16_t kKnobId = 273;
  static constexpr uint16_t kFirstIPButtonId = 528;
  [[nodiscard]] static uint16_t EditKeyId(int32_t strip) { return uint16_t(256 + strip); }
  [[nodiscard]] static uint16_t LCDButtonId(int32_t strip) { return uint16_t(512 + strip); }
  /// Two banks of eight: 768-775, then 1024-1031.
  [[nodiscard]] static uint16_t FaderId(int32_t strip) { return uint16_t(strip < 8 ? 768 + strip : 1024 + strip - 8); }
  [[nodiscard]] static uint16_t PFLKeyId(int32_t strip) { return uint16_t(1280 + strip); }
};

}  // namespace msgkit
