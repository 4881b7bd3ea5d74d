// AnalogScaleEncoder.h — the editor's preamplifier gain encoder: turns only while held, on the step plan the configuration gives the channel.
#pragma once

#include "controlpoints/Config.h"
#include "tkd/TKEncoderControl.h"

#include <cstdint>

namespace msgkit {

/// Changes the analog scale of the edited input, and only while its push is held. The
/// mixer configuration says how the channel's preamplifier steps: three positions (6,
/// 16, 26; ten step events per position), or fine steps of 1 from -57 to 16 with one
/// coarse step of ten events between 16 and 26; a channel in neither set never
/// changes. Turn events more than 250 ms apart start counting afresh. Owned by its
/// module logic; loop thread only.
class AnalogScaleEncoder : public TKEncoderControl, public IButtonControlTarget {
 public:
  static constexpr int32_t kPlanNone = 0;
  static constexpr int32_t kPlanThreePositions = 1;
  static constexpr int32_t kPlanFine = 2;
  static constexpr uint64_t kPauseMicros = 250000;

  AnalogScaleEncoder(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway);
  ~AnalogScaleEncoder() override;

  void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  /// Chooses the step plan from the configuration for the bound channel.
  void UpdateScaleMode();

  [[nodiscard]] int32_t GetStepPlan() const { return plan_; }
  [[nodiscard]] bool IsHeld() const { return held_; }

 private:
  bool held_ = false;
  int32_t accumulator_ = 0;
  uint64_t lastTurnMicros_ = 0;
  int32_t plan_ = kPlanNone;
  ConfigRef config_;
  bool configSubscribed_ = false;
};

}  // namespace msgkit
