// TKModuleLogic.h — the behaviour of one kind of console module: its controls, their output scheduler, frame tables and commands.
#pragma once

#include "automation/BasicAutomationUpdateGateway.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/PulseNode.h"
#include "msgkit/util/String.h"
#include "tkd/TKControl.h"

#include <cstdint>

namespace msgkit {

class IAutomationUpdateGateway;
class IControlPointValueUpdateGateway;
class TKModuleSession;
class TKFaderControl;
class TKLCDButtonControl;
class TKEncoderControl;
class TKTextDisplayControl;
class TKMeterControl;

/// Module types a module announces (command 0, data byte 0).
constexpr int32_t kTKModuleTypeFader = 0;
constexpr int32_t kTKModuleTypeMeter = 1;
constexpr int32_t kTKModuleTypeTransporter = 2;
constexpr int32_t kTKModuleTypeEditor = 3;
constexpr int32_t kTKNumModuleTypes = 4;

/// Frame module data every logic handles alike.
constexpr uint8_t kModuleDataCueAssignments = 3;
constexpr uint8_t kModuleDataDisplayOverrides = 4;
constexpr uint8_t kModuleDataDebounceTimes = 8;

/// A button edge bound by the frame to a cue or subcue go or update.
struct CueAssignment {
  uint16_t number = 0;
  bool subcue = false;
  bool update = false;
  uint8_t playerId = 0;
};

/// LCD lines and LED halves the frame forces onto a control. A half of 16 or more is
/// left to the control.
struct DisplayOverride {
  bool linePresent[3] = {false, false, false};
  String line[3];
  uint8_t ledLow = 0xFF;
  uint8_t ledHigh = 0xFF;
};

/// What a logic is made with.
struct TKModuleLogicContext {
  TKModuleSession* session = nullptr;
  IControlPointValueUpdateGateway* mixerGateway = nullptr;
  IAutomationUpdateGateway* automationGateway = nullptr;
  IControlPointValueUpdateGateway* consoleGateway = nullptr;
};

/// The behaviour of one kind of console module (fader, meter, transporter, editor) behind
/// its session. It owns the module's controls by id, routes the module's input to them,
/// and is their only way out: controls mark dirty bits, the logic flushes them when due
/// (pending list, then a timed list woken by its pulse) and nothing leaves while it is not
/// live. It keeps the frame's cue assignments, display overrides and debounce times and
/// sends player and cue commands. Made and owned by its session (one per type), adopted as
/// a pulse child. Loop thread only.
class TKModuleLogic : public PulseNode {
 public:
  explicit TKModuleLogic(const TKModuleLogicContext& context);
  ~TKModuleLogic() override;

  [[nodiscard]] uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  /// Controls go dark and cue-server subscriptions are dropped before deletion.
  virtual void Shutdown();
  virtual void BeginInputBatch() {}
  /// Ends a module input pass: controls that queued input apply it now.
  virtual void EndInputBatch();
  /// One module report; an inactive control only takes cue-bound edges of command 3.
  virtual void ControlInputReceived(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length,
                                    uint16_t moduleClock);
  /// Frame module data of `type` (`data` null: reset that table).
  virtual void HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) = 0;
  /// A control's output, through the frame's display overrides; -1 while not live.
  virtual int32_t SendCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data,
                              uint8_t length, bool transient);
  virtual void CancelCommand(uint8_t command, uint16_t controlId, uint8_t subKey);
  /// False for every input while the console is locked.
  [[nodiscard]] virtual bool IsInputAllowed(uint16_t controlId) const;
  /// "fader", "meter", "transporter" or "editor": the software module's "type=" argument.
  [[nodiscard]] virtual const char* GetModuleTypeName() const = 0;
  virtual void SetMeterHoldTime(uint64_t micros) { (void)micros; }
  virtual void LiveStateChanged();
  /// Hands a command to the module's packet gateway; -1 when there is none or it refuses.
  virtual int32_t QueueCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data,
                               uint8_t length, bool transient);
  virtual void MixerConfigurationChanged() {}

  /// Made current (true) or replaced by another type's logic (false).
  virtual void SetSelected(bool selected);
  /// Live = selected and the module connected; a change runs LiveStateChanged.
  void UpdateLiveState();
  [[nodiscard]] bool IsLive() const { return live_; }
  [[nodiscard]] bool IsSelected() const { return selected_; }

  // Output scheduler.
  [[nodiscard]] bool HasPendingUpdates() const { return pendingHead_ != nullptr; }
  void FlushPendingUpdates(bool force);
  void FlushTimedUpdates(uint64_t nowMicros, bool force);
  [[nodiscard]] uint64_t GetNextDueTime() const { return nextDueMicros_; }

  /// Brightness command 2: the console level + 2 within 0..3.
  void SendBrightness();
  /// Resends everything (`allModules`: on every module of the daemon); `resendFaders`
  /// drives the motor faders again even to unchanged positions.
  virtual void RefreshAllControls(bool allModules, bool resendFaders, uint8_t mask);

  [[nodiscard]] TKControl* GetControl(uint16_t controlId) const;
  /// Calls `visit` (TKControl&) for every control, in no set order; it must not add or
  /// remove controls.
  template <class F>
  void ForEachControl(F&& visit) {
    auto it = controls_.MakeIterator();
    for (TKControlRef* ref = it.NextValue(); ref != nullptr; ref = it.NextValue()) visit(*ref->GetItem());
  }
  [[nodiscard]] bool GetControlBoolValue(uint16_t controlId) const;
  void SetButtonValue(uint16_t controlId, bool value);
  [[nodiscard]] bool SetControlEnabled(uint16_t controlId, bool enabled);
  [[nodiscard]] MessageRef GetMixerConfiguration() const;
  [[nodiscard]] TKModuleSession* GetSession() const { return session_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetValueGateway() const { return valueGateway_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetControlLogicGateway() const { return controlLogicGateway_; }
  [[nodiscard]] BasicAutomationUpdateGateway& GetAutomationGateway() { return automationGateway_; }

  /// Registers a control made elsewhere under its id (replacing another); null (logged)
  /// when the table cannot grow.
  TKControl* AddControl(const TKControlRef& control);

  // Control factories: each registers the control under `id` (replacing another) and
  // returns it, or null (logged) when out of memory.
  TKFaderControl* CreateFader(uint16_t id);
  TKLEDButtonControl* CreateLEDButton(uint16_t id);
  TKLEDButtonControl* CreateLEDButton(uint16_t id, uint8_t colour);
  TKLCDButtonControl* CreateLCDButton(uint16_t id);
  TKEncoderControl* CreateEncoder(uint16_t id, int32_t countsPerStep, int32_t snap);
  TKTextDisplayControl* CreateTextDisplay(uint16_t id, int32_t length, int32_t alignment);
  /// Also made a pulse child of the logic (its peak hold runs from the pulse).
  TKMeterControl* CreateMeter(uint16_t id, uint32_t segments, int32_t mode);

  // Frame tables.
  [[nodiscard]] const CueAssignment* FindCueAssignment(uint16_t controlId, bool release) const;
  int32_t FireCueAssignment(const CueAssignment& assignment);
  [[nodiscard]] const DisplayOverride* FindDisplayOverride(uint16_t controlId) const {
    return displayOverrides_.GetValuePointer(controlId);
  }
  /// Types 3, 4 and 8; whole records only, a trailing partial record is ignored.
  void HandleCommonModuleData(uint8_t type, const uint8_t* data, uint32_t length);
  /// A 20-byte record: LED halves, then three six-character lines.
  [[nodiscard]] static DisplayOverride ParseDisplayOverride(const uint8_t* record, const DisplayOverride* previous);

  // Player commands (to the mixer daemon) and cue commands (to the cue server); the
  // gateway's status, -1 when the Message cannot be made. Player bit 0x8000: no player.
  int32_t SendPlayerCommand(uint32_t what, int32_t delta, uint16_t player);
  int32_t SendPlayerStop(uint16_t player) { return SendPlayerCommand(kPlayerStopWhat, 0, player); }
  int32_t SendPlayerGo(uint16_t player) { return SendPlayerCommand(kPlayerGoWhat, 0, player); }
  int32_t SendPlayerMove(uint16_t player, int32_t delta) { return SendPlayerCommand(kPlayerMoveWhat, delta, player); }
  int32_t SendCueCommand(uint32_t what, const char* folder, uint16_t number, uint16_t player);
  int32_t GoCue(uint16_t number, uint16_t player) { return SendCueCommand(kCueGoWhat, "cues", number, player); }
  int32_t GoSubcue(uint16_t number, uint16_t player) { return SendCueCommand(kCueGoWhat, "subcues", number, player); }
  int32_t UpdateCue(uint16_t number) { return SendCueCommand(kCueUpdateWhat, "cues", number, kNoPlayer); }
  int32_t UpdateSubcue(uint16_t number) { return SendCueCommand(kCueUpdateWhat, "subcues", number, kNoPlayer); }

  /// Makes `button` a channel mute key: line 0 the channel label, line 1 the mute text
  /// while muted, the LED following `mute`.
  void SetUpMuteButton(TKLCDButtonControl* button, const ControlPointAddress& channel, const ControlPointAddress& mute,
                       const ControlPointAddress& muteOffset, const String& muteText, bool invert, uint8_t litLED,
                       uint8_t unlitLED, bool customLEDs);

  static constexpr uint32_t kPlayerStopWhat = 0x6F767438;  // 'ovt8'
  static constexpr uint32_t kPlayerGoWhat = 0x6F767439;    // 'ovt9'
  static constexpr uint32_t kPlayerMoveWhat = 0x6F76743F;  // 'ovt?'
  static constexpr uint32_t kCueGoWhat = 0x43756547;       // 'CueG'
  static constexpr uint32_t kCueUpdateWhat = 0x43756555;   // 'CueU'
  static constexpr uint16_t kNoPlayer = 0xFFFF;
  static constexpr uint16_t kReleaseKeyBit = 0x8000;

 protected:
  /// Registers `control` under `id`; null (logged) for a control that could not be made.
  template <class T>
  T* RegisterControl(T* control, uint16_t id);

 private:
  friend class TKControl;

  void ScheduleTimedUpdate(TKControl* control);
  /// Takes `control` off the pending, timed and input lists.
  void Unlink(TKControl* control);
  void OutputControl(TKControl* control);
  void LinkPending(TKControl* control) {
    const bool first = pendingHead_ == nullptr;
    control->nextPending_ = pendingHead_;
    pendingHead_ = control;
    // Changes often come from another session's input: the module's session must be
    // looked at again so that its gateway asks for the output.
    if (first) RequestModuleOutput();
  }
  void RequestModuleOutput();
  void LinkInput(TKControl* control) {
    control->nextQueued_ = inputHead_;
    inputHead_ = control;
  }
  void HandleCueAssignmentRecords(const uint8_t* data, uint32_t length);
  void HandleDisplayOverrideRecords(const uint8_t* data, uint32_t length);
  void HandleDebounceRecords(const uint8_t* data, uint32_t length);
  void ResetDisplayOverrides();
  [[nodiscard]] int32_t OverrideCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data,
                                        uint8_t length, bool transient, const DisplayOverride& entry, bool* handled);

  bool selected_ = false;
  bool live_ = false;
  TKModuleSession* session_;
  BasicAutomationUpdateGateway automationGateway_;
  IControlPointValueUpdateGateway* valueGateway_;
  IControlPointValueUpdateGateway* controlLogicGateway_;
  Hashtable<uint16_t, TKControlRef> controls_;
  Hashtable<uint16_t, CueAssignment> cueAssignments_;
  Hashtable<uint16_t, DisplayOverride> displayOverrides_;
  TKControl* pendingHead_ = nullptr;
  TKControl* timedHead_ = nullptr;
  TKControl* inputHead_ = nullptr;
  uint64_t nextDueMicros_ = ~uint64_t{0};
};

/// Makes the logic of one module type; null when it cannot (the session logs).
using TKModuleLogicMaker = TKModuleLogic* (*)(const TKModuleLogicContext& context);

/// Installs the maker of `type` (0..3; others ignored), null removes it. The program
/// registers the makers it is built with; a type without one gets no logic.
void SetTKModuleLogicMaker(int32_t type, TKModuleLogicMaker maker);
[[nodiscard]] TKModuleLogicMaker GetTKModuleLogicMaker(int32_t type);

}  // namespace msgkit
