// FakeTransporter.h — the software transport module: four cue-list groups, the two cue displays, the LCD row with GO, output mutes, console keys and a fader.
#pragma once

#include "simframe/FakeModule.h"

#include <cstdint>

namespace msgkit {

/// The software transport module: module kind 2, type name "transporter". Cue-list group
/// g (0-3) has its Enable key at 3072 + 5 g, Update keys at 3073 + 5 g + k and LCD
/// buttons at 3092 + 4 g + k (group 0's are the IP buttons); the cue displays are 3328
/// and 3329, the keys and knob beside them and on the right 3584-3602, the LCD row
/// 3596-3600 (3600 is GO) and the fader 3840. Owned by the module program; GUI thread only.
class FakeTransporter : public FakeModule {
 public:
  explicit FakeTransporter(QWidget* parent = nullptr);
  [[nodiscard]] uint8_t GetModuleKind() const override { return 2; }
  [[nodiscard]] uint8_t GetSecondIdentityByte() const override { return 1; }
  [[nodiscard]] const char* GetModuleTypeName() const override { return "transporter"; }

  static constexpr int32_t kNumGroups = 4;
  [[nodiscard]] static uint16_t EnableKeyId(int32_t group) { return uint16_t(3072 + 5 * group); }
  [[nodiscard]] static uint16_t UpdateKeyId(int32_t group, int32_t row) { return uint16_t(3073 + 5 * group + row); }
  [[nodiscard]] static uint16_t GroupLCDId(int32_t group, int32_t row) { return uint16_t(3092 + 4 * group + row); }
  static constexpr uint16_t kActiveCueDisplayId = 3328;
  static constexpr uint16_t kSecondCueDisplayId = 3329;
  static constexpr uint16_t kMainMuteId = 3584;
  static constexpr uint16_t kAuxMuteId = 3585;
  static constexpr uint16_t kConsoleLockId = 3586;
  static constexpr uint16_t kBrightId = 3587;
  static constexpr uint16_t kDimId = 3588;
  static constexpr uint16_t kLogAlertId = 3589;
  static constexpr uint16_t kStatusId = 3590;
  static constexpr uint16_t kMuteId = 3591;
  static constexpr uint16_t kAKeyId = 3592;
  static constexpr uint16_t kCueKnobId = 3593;
  static constexpr uint16_t kStandbyCueId = 3594;
  static constexpr uint16_t kCueListId = 3595;
  static constexpr uint16_t kFirstRowLCDId = 3596;  // to 3600, the GO button
  static constexpr uint16_t kMuteLCDId = 3601;
  static constexpr uint16_t kBKeyId = 3602;
  static constexpr uint16_t kFaderId = 3840;
};

}  // namespace msgkit
