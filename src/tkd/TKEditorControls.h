// TKEditorControls.h — the editor module's own keys and display: EQ type, bus assign, VGroup assignment and the strip label display.
#pragma once

#include "tkd/TKControl.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKTextDisplayControl.h"
#include "util/SingleAddressSubscriber.h"

#include <cstdint>

namespace msgkit {

/// An LCD key that steps its EQ band's filter type on each press: Low Pass, High Pass,
/// Band Pass, Notch, Parametric, Low Shelf, High Shelf and round again; the old,
/// constant-skirt and first-order types are never chosen. Unbound, a press sends nothing.
class EQTypeButtonControl : public TKLCDButtonControl {
 public:
  static constexpr int32_t kLowPass = 3;
  static constexpr int32_t kConstantSkirt = 5;
  static constexpr int32_t kHighShelf = 10;

  using TKLCDButtonControl::TKLCDButtonControl;

  void Activate() override;
  /// The type a press moves `current` to (a non-integer reads as 0).
  [[nodiscard]] static int32_t NextType(const ControlPointValue& current);
};

/// A bus-assign key whose LED and presses the editor can take over: while overridden
/// the LED is fully lit or dark as the editor says and a press only reaches the editor
/// (the key's owner, when it is a button target); otherwise the key shows and toggles
/// its bound assign.
class BusAssignButton : public TKLEDButtonControl {
 public:
  using TKLEDButtonControl::TKLEDButtonControl;

  [[nodiscard]] uint8_t GetLEDColour() const override;
  /// Rebuilds the target list (the owning logic alone while active) and asks for the LED.
  void SetAssignOverride(bool active, bool lit);
  [[nodiscard]] bool IsOverridden() const { return overrideActive_; }

 private:
  bool overrideActive_ = false;
  bool overrideLit_ = false;
};

/// The edited channel's two VGroup assignments on one LCD key: line 0 both one-based
/// (first at the left, second at the right, blank when unassigned), line 1 marks the one
/// a press selected, and its encoder (a target) steps the selected one between -1 and
/// the highest VGroup index. The key's own point is the first assignment, a proxy the
/// second (component 3 + 1), archived under "vgb".
class VGroupLCDButton : public TKLCDButtonControl, public IButtonControlTarget {
 public:
  VGroupLCDButton(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway);

  void Activate() override;
  void FormatLine(uint32_t line, char* text, uint8_t& attributes, int32_t& alignment) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  /// -1 when the key, a Message for the proxy or the proxy's save fails (nothing added).
  [[nodiscard]] int32_t SaveToMessage(Message& archive, uint32_t archiveFlags) const override;
  /// -1 only when the key fails; without "vgb" the proxy keeps its value.
  [[nodiscard]] int32_t RestoreFromMessage(const Message& archive, uint32_t archiveFlags) override;
  /// Turns (kind 1) only, once a highest index is known.
  void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) override;

  /// -1: no VGroup can be chosen.
  void SetHighestVGroupIndex(int16_t index) { highestIndex_ = index; }
  [[nodiscard]] int16_t GetHighestVGroupIndex() const { return highestIndex_; }
  /// 0 the first assignment, 1 the second.
  [[nodiscard]] int32_t GetSelectedAssignment() const { return selected_; }
  [[nodiscard]] const SingleAddressSubscriber& GetSecondAssignment() const { return second_; }

 private:
  ProxySingleAddressSubscriber second_;
  int32_t selected_ = 0;
  int16_t highestIndex_ = -1;
};

/// A strip's 32-character label display: "#5: Kick" with the channel's position
/// right-aligned at column 32 ("System Level" for the system). "#" marks a strip whose
/// channel is applied (its side and committed views agree), " " one still waiting. The
/// label is cut, never the position; the position comes from a proxy on {kind, Channel,
/// Position, channel}.
class FancyTextDisplay : public TKTextDisplayControl {
 public:
  static constexpr uint32_t kWidth = 32;

  FancyTextDisplay(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway,
                   int32_t stripIndex);

  [[nodiscard]] String FormatValueText() const override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;

  [[nodiscard]] int32_t GetStripIndex() const { return stripIndex_; }
  [[nodiscard]] const SingleAddressSubscriber& GetPositionSubscriber() const { return position_; }

 private:
  int32_t stripIndex_;
  ProxySingleAddressSubscriber position_;
};

}  // namespace msgkit
