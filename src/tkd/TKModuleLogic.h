// TKModuleLogic.h — what a console module session asks of the logic of its module type, and the table that makes them.
#pragma once

#include "msgkit/util/PulseNode.h"

#include <cstdint>

namespace msgkit {

class IAutomationUpdateGateway;
class IControlPointValueUpdateGateway;
class TKModuleSession;

/// Module types a module announces (command 0, data byte 0).
constexpr int32_t kTKModuleTypeFader = 0;
constexpr int32_t kTKModuleTypeMeter = 1;
constexpr int32_t kTKModuleTypeTransporter = 2;
constexpr int32_t kTKModuleTypeEditor = 3;
constexpr int32_t kTKNumModuleTypes = 4;

/// The behaviour of one kind of console module (fader, meter, transporter, editor) behind
/// its session: it turns the module's reports into control-point and cue actions and
/// queues the module's display commands. The session owns it (one per type, made on first
/// use, kept across reconnects) and adopts it as a pulse child. Loop thread only.
class TKModuleLogic : public PulseNode {
 public:
  ~TKModuleLogic() override = default;

  /// "fader", "meter", "transporter" or "editor": the software module's "type=" argument.
  [[nodiscard]] virtual const char* GetModuleTypeName() const = 0;
  /// Made current (true) or replaced by another type's logic (false).
  virtual void SetActive(bool active) = 0;
  /// The module session's connection changed: recompute whether output is live.
  virtual void UpdateLiveState() = 0;
  virtual void BeginModuleInput() = 0;
  virtual void EndModuleInput() = 0;
  /// Whether a report of `controlId` is for this logic.
  [[nodiscard]] virtual bool AcceptsModuleCommand(uint16_t controlId) const = 0;
  /// One module report; `data` is valid during the call only. `clock` is the module's
  /// last clock value.
  virtual void HandleModuleCommand(uint8_t command, uint16_t controlId, const uint8_t* data, uint32_t length,
                                   uint16_t clock) = 0;
  /// Whether commands wait to be queued on the module gateway.
  [[nodiscard]] virtual bool HasPendingOutput() const = 0;
  /// Queues the due commands now (`force`: all of them).
  virtual void PrepareModuleOutput(bool force) = 0;
  /// Frame module data of sub-command `kind` (`data` may be null).
  virtual void HandleControlMessage(uint8_t kind, const uint8_t* data, uint32_t length) = 0;
  /// Redraws the module's controls (`faders`: also the motor faders).
  virtual void RefreshControls(bool faders, uint32_t mask) = 0;
  virtual void SetPeakHoldTime(uint64_t micros) = 0;
  /// The mixer's frame configuration changed.
  virtual void ConfigurationChanged() = 0;
  /// The session is going: release subscriptions before the gateways go.
  virtual void Shutdown() = 0;
};

/// What a logic is made with.
struct TKModuleLogicContext {
  TKModuleSession* session = nullptr;
  IControlPointValueUpdateGateway* mixerGateway = nullptr;
  IAutomationUpdateGateway* automationGateway = nullptr;
  IControlPointValueUpdateGateway* consoleGateway = nullptr;
};

/// Makes the logic of one module type; null when it cannot (the session logs).
using TKModuleLogicMaker = TKModuleLogic* (*)(const TKModuleLogicContext& context);

/// Installs the maker of `type` (0..3; others ignored), null removes it. The program
/// registers the makers it is built with; a type without one gets no logic.
void SetTKModuleLogicMaker(int32_t type, TKModuleLogicMaker maker);
[[nodiscard]] TKModuleLogicMaker GetTKModuleLogicMaker(int32_t type);

}  // namespace msgkit
