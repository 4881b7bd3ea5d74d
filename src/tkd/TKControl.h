// TKControl.h — console controls: the base with its dirty bits, bound controls, push inputs, buttons and their LED rules.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "util/SingleAddressSubscriber.h"

#include <cstdint>

namespace msgkit {

class TKModuleLogic;
struct CueAssignment;
class IButtonControlSource;

/// The run-time clock (µs) every console control and module logic reads; tests replace
/// it (null: the monotonic clock).
[[nodiscard]] uint64_t TKControlClockMicros();
void SetTKControlClock(uint64_t (*clock)());

/// An LED byte as shown under the console's brightness steps and lock: locked, any lit
/// byte is 0xFF and a dark one 0x00; otherwise each nibble moves `steps` codes brighter
/// (or dimmer) when `adjustable`.
[[nodiscard]] uint8_t AdjustLEDColour(uint8_t colour, bool adjustable);

/// Event kinds a control reports to its targets.
constexpr int32_t kButtonEventPress = 0;  // +1 pressed, -1 released
constexpr int32_t kButtonEventTurn = 1;   // signed steps

/// Told when a push input is pressed or an encoder turned.
class IButtonControlTarget {
 public:
  virtual ~IButtonControlTarget() = default;
  virtual void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) = 0;
};

/// The targets of a control, told in the order they were added (not owned).
class IButtonControlSource {
 public:
  virtual ~IButtonControlSource() = default;
  void AddTarget(IButtonControlTarget* target) { (void)targets_.AppendItem(target); }  // logged by the queue
  void ClearTargets() { targets_.RemoveAllItems(); }
  void NotifyTargets(int32_t kind, int32_t amount);

 private:
  Queue<IButtonControlTarget*> targets_;
};

/// One element of a console module (button, LCD key, fader, encoder, display). It never
/// writes to the module itself: it marks dirty bits (RequestUpdate), and its logic calls
/// FlushUpdate once the control's delay has passed. Owned (counted) by its logic, which
/// outlives it. Loop thread only.
class TKControl : public RefCountable {
 public:
  static constexpr uint8_t kMainBit = 0x80;
  static constexpr uint8_t kAllBits = 0xFF;

  TKControl(TKModuleLogic* owner, uint16_t controlId);
  ~TKControl() override = default;

  /// A module report for this control (command, data valid during the call only, the
  /// module's last clock in 64 µs ticks).
  virtual void HandleModuleCommand(uint8_t command, const uint8_t* data, uint8_t length, uint16_t clock) = 0;
  virtual void RequestFullUpdate() { RequestUpdate(kAllBits); }
  /// Sends what `mask` marks; called by the logic only.
  virtual void FlushUpdate(uint8_t mask) = 0;
  /// Applies input gathered during one module input pass.
  virtual void ProcessQueuedInput() {}

  /// ORs `bits` in; the first bit stamps the due time (now + delay) and links the control
  /// on the logic's pending list.
  void RequestUpdate(uint8_t bits);
  void SetUpdateDelay(uint64_t micros) { updateDelayMicros_ = micros; }
  /// Puts the control once on the logic's input queue.
  void QueueInput();
  void SetActive(bool wanted);
  void UpdateActiveState();

  /// Queues a module command under this control's id; -1 while the logic is not live.
  int32_t SendModuleCommand(uint8_t command, uint8_t subIndex, const uint8_t* data, uint8_t length);
  /// The same as state only: recorded as what the module shows, not sent.
  int32_t RecordModuleCommand(uint8_t command, uint8_t subIndex, const uint8_t* data, uint8_t length);
  /// The next value of that key is sent even when unchanged.
  void ForgetModuleCommand(uint8_t command, uint8_t subIndex);
  /// The logic's cue binding of this control's press or release; null for none.
  [[nodiscard]] const CueAssignment* FindCueBinding(bool release) const;

  [[nodiscard]] uint16_t GetControlId() const { return controlId_; }
  [[nodiscard]] bool IsActive() const { return active_; }
  [[nodiscard]] bool IsWantedActive() const { return wantedActive_; }
  [[nodiscard]] uint8_t GetDirtyMask() const { return dirtyMask_; }
  [[nodiscard]] TKModuleLogic* GetOwner() const { return owner_; }

 private:
  friend class TKModuleLogic;

  TKModuleLogic* owner_;
  uint16_t controlId_;
  bool wantedActive_ = false;
  bool active_ = false;
  uint8_t dirtyMask_ = 0;
  TKControl* nextPending_ = nullptr;
  uint64_t updateDelayMicros_ = 0;
  uint64_t dueMicros_ = 0;
  bool queuedForInput_ = false;
  TKControl* nextQueued_ = nullptr;
};

using TKControlRef = Ref<TKControl>;

/// A control bound to one control point through its own subscriber: a value or address
/// change marks its main output; while inactive it is unsubscribed.
class TKSingleControl : public TKControl, public SingleAddressSubscriber {
 public:
  TKSingleControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway);

  void RequestFullUpdate() override;
  void RefreshDisplay() override { RequestUpdate(kMainBit); }
  void SetNormalizer(const ControlPointValueNormalizerRef& normalizer) override;
  /// An empty address leaves the value unset, stored locally.
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  [[nodiscard]] bool HasAddress() const { return GetSubscribedAddress().GetComponent(0) != 0; }
};

/// A control with a push input: debounce, cue bindings, the press action (toggle or a
/// fixed press value) and targets told of presses and releases.
class TKDigitalLogicInputControl : public TKSingleControl, public IButtonControlSource {
 public:
  static constexpr uint64_t kUseDefaultDebounce = ~uint64_t{0};

  TKDigitalLogicInputControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway);

  void HandleModuleCommand(uint8_t command, const uint8_t* data, uint8_t length, uint16_t clock) override;
  void FlushUpdate(uint8_t) override {}
  /// A press: writes the press value, or toggles a bool (locally without an address).
  virtual void Activate();

  /// With `none`, a press only tells the targets.
  void SetNoLocalAction(bool none) { noLocalAction_ = none; }
  [[nodiscard]] bool HasNoLocalAction() const { return noLocalAction_; }
  void SetPressValue(const ControlPointValue& value) { pressValue_ = value; }
  /// µs; kUseDefaultDebounce follows the console-wide time.
  void SetDebounceTime(uint64_t micros) { debounceMicros_ = micros; }
  [[nodiscard]] uint64_t GetDebounceTime() const { return debounceMicros_; }

 private:
  bool noLocalAction_ = false;
  ControlPointValue pressValue_;
  uint64_t lastPressMicros_ = 0;
  uint64_t debounceMicros_ = kUseDefaultDebounce;
  bool swallowRelease_ = false;
};

/// A push button with a two-colour LED: on colour while its value is true.
class TKButtonControl : public TKDigitalLogicInputControl {
 public:
  TKButtonControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway);

  /// Main bit: the LED byte (inactive: 0xFF with a cue binding, else 0x00).
  void FlushUpdate(uint8_t mask) override;
  [[nodiscard]] virtual bool IsBrightnessAdjustable() const { return false; }
  /// Whether a frame override may replace LED half `half` (0 low, 1 high).
  [[nodiscard]] virtual bool AllowsOverrideColour(int32_t half) const {
    (void)half;
    return true;
  }
  [[nodiscard]] virtual uint8_t GetLEDColour() const;

  void SetOffColour(uint8_t colour) { offColour_ = colour; }
  void SetOnColour(uint8_t colour) { onColour_ = colour; }
  [[nodiscard]] uint8_t GetOffColour() const { return offColour_; }
  [[nodiscard]] uint8_t GetOnColour() const { return onColour_; }

 private:
  uint8_t offColour_ = 0x00;
  uint8_t onColour_ = 0xCC;
};

/// The LED button the module logics make and derive from.
class TKLEDButtonControl : public TKButtonControl {
 public:
  using TKButtonControl::TKButtonControl;
};

/// Display text of a subscribed value: with a normalizer its string (else nothing), else
/// the raw value — booleans as `trueText`/`falseText`, floats with two decimals, strings
/// cut at `maxChars`, addresses one-based through the protocol translator, "???" for
/// other kinds.
[[nodiscard]] String FormatSubscribedValueText(const SingleAddressSubscriber& subscriber, const char* trueText,
                                               const char* falseText, uint32_t maxChars);

}  // namespace msgkit
