// FakeMeterModule.h — the software meter module: sixteen strips of LCD buttons, a meter with its dyn, iso and mute keys, two knobs and an Edit key.
#pragma once

#include "simframe/FakeModule.h"

#include <cstdint>

namespace msgkit {

/// The software meter module: module kind 1, type name "meter". Strip i (0-15), top to
/// bottom: an LCD button (1536 + i; strips 0-3 are the IP buttons), a 32-segment meter
/// beside its "dyn", "iso" and "mute" keys, a second LCD button (2304 + i), a coarse
/// push knob, a fine knob, the strip number and an "Edit" key; meters, keys and knobs
/// count in two banks of eight (base + i, then base + 256 + i - 8). Owned by the module
/// program; GUI thread only.
class FakeMeterModule : public FakeModule {
 public:
  explicit FakeMeterModule(QWidget* parent = nullptr);
  [[nodiscard]] uint8_t GetModuleKind() const override { return 1; }
  [[nodiscard]] uint8_t GetSecondIdentityByte() const override { return 1; }
  [[nodiscard]] const char* GetModuleTypeName() const override { return "meter"; }

  static constexpr int32_t kNumStrips = 16;
  static constexpr uint16_t kFirstUpperLCDId = 1536;
  static constexpr uint16_t kFirstLowerLCDId = 2304;
  static constexpr uint16_t kMeterBase = 1792;
  static constexpr uint16_t kDynKeyBase = 1800;
  static constexpr uint16_t kIsoKeyBase = 1808;
  static constexpr uint16_t kMuteKeyBase = 1816;
  static constexpr uint16_t kCoarseKnobBase = 2560;
  static constexpr uint16_t kFineKnobBase = 2568;
  static constexpr uint16_t kEditKeyBase = 2576;
};

}  // namespace msgkit
