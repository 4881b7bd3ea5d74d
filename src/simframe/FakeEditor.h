// FakeEditor.h — the software editor module: a channel's trim, dynamics, delay, equaliser, bus, pan, level, send and listen controls.
#pragma once

#include "simframe/FakeModule.h"

#include <cstdint>

namespace msgkit {

/// The software editor module: module kind 3, type name "editor". Three columns of
/// controls, left to right: input, copy and paste, dynamics, delay and equaliser
/// (0x1000-0x1123); bus assignment, pan, solo and the fader 0x1500 (0x1200-0x1344,
/// 0x1400-0x1410); main and alternate selection, selectors, paging, the sixteen send
/// rows and listening (0x1304-0x1391, 0x1402-0x1421). The band type LCDs of bands 1-4
/// (0x1100-0x1103) are the IP buttons; the phones knob has no id. Owned by the module
/// program; GUI thread only.
class FakeEditor : public FakeModule {
 public:
  explicit FakeEditor(QWidget* parent = nullptr);
  [[nodiscard]] uint8_t GetModuleKind() const override { return 3; }
  [[nodiscard]] uint8_t GetSecondIdentityByte() const override { return 1; }
  [[nodiscard]] const char* GetModuleTypeName() const override { return "editor"; }

  static constexpr uint16_t kFaderId = 0x1500;
  static constexpr uint16_t kFirstBandTypeLCDId = 0x1100;
};

}  // namespace msgkit
