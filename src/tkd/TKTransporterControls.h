// TKTransporterControls.h — the keys and displays only the transport module uses: recall, update, lock, brightness, transport keys and the time-code display.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "msgkit/util/String.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKTextDisplayControl.h"

#include <cstdint>

namespace msgkit {

/// A recall key: the cue (or subcue) number on line 0 and the name below it, lit with its
/// lit byte while it holds a number. The frame's cue binding of the key wins over both.
class RecallCueLCDButton : public TKLCDButtonControl {
 public:
  using TKLCDButtonControl::TKLCDButtonControl;

  [[nodiscard]] uint8_t GetLEDColour() const override;
  void FormatLine(uint32_t line, char* text, uint8_t& attributes, int32_t& alignment) override;

  void SetCue(int32_t number, bool subcue) {
    number_ = number;
    subcue_ = subcue;
  }
  void SetName(const String& name) { name_ = name; }
  [[nodiscard]] int32_t GetCueNumber() const { return number_; }
  [[nodiscard]] bool IsSubcue() const { return subcue_; }
  [[nodiscard]] const String& GetName() const { return name_; }

 private:
  int32_t number_ = -1;
  bool subcue_ = false;
  String name_;
};

/// The update key beside a recall key: 255 while its column switch is on, else dark; told
/// by the switch of every change.
class UpdateEnableLEDButton : public TKLEDButtonControl, public IButtonControlTarget {
 public:
  UpdateEnableLEDButton(TKModuleLogic* owner, uint16_t controlId, TKButtonControl* columnSwitch);

  [[nodiscard]] uint8_t GetLEDColour() const override;
  void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) override;
  [[nodiscard]] bool IsColumnOn() const;

 private:
  TKButtonControl* columnSwitch_;  // same module, outlives this key's use
};

/// Toggles the console lock and refreshes every module; its LED (255 while locked) goes
/// out unmapped by brightness and lock.
class LockConsoleButton : public TKLEDButtonControl {
 public:
  using TKLEDButtonControl::TKLEDButtonControl;

  [[nodiscard]] uint8_t GetLEDColour() const override;
  void Activate() override;
  void FlushUpdate(uint8_t mask) override;
};

/// Steps the console brightness by `step` within -2..2; dark when a press would change
/// nothing.
class BrightnessButton : public TKLEDButtonControl {
 public:
  static constexpr int32_t kMinimum = -2;
  static constexpr int32_t kMaximum = 2;

  BrightnessButton(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway, int32_t step);

  [[nodiscard]] uint8_t GetLEDColour() const override;
  void Activate() override;
  [[nodiscard]] int32_t GetTarget() const;

 private:
  int32_t step_;
};

/// A transport key (stop, top, previous, next, go): a press only tells its targets.
class TransportButton : public TKLCDButtonControl {
 public:
  TransportButton(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway);
  void Activate() override {}
};

/// A cue display that appends the player's time code while both the system's and the
/// player's time-code switches are on: the active display (id 0xD00) shows the time, the
/// other the frame rate.
class TimeCodeTextDisplayControl : public TKTextDisplayControl {
 public:
  static constexpr uint16_t kActiveDisplayId = 0xD00;

  TimeCodeTextDisplayControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway,
                             uint32_t length, int32_t alignment);
  ~TimeCodeTextDisplayControl() override;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  [[nodiscard]] String FormatValueText() const override;
  /// Follows the time-code switch of `player` (negative: none).
  void SetPlayer(int16_t player);
  [[nodiscard]] int16_t GetPlayer() const { return player_; }

 private:
  void Watch(const ControlPointAddress& address, bool on);

  IControlPointValueUpdateGateway* timeGateway_;
  ControlPointValue timeCode_;
  bool systemEnabled_ = false;
  bool playerEnabled_ = false;
  int16_t player_ = -1;
};

}  // namespace msgkit
