// TKEncoderControl.h — a console rotary encoder: turn history, acceleration, counts to value steps, snapping.
#pragma once

#include "msgkit/util/Queue.h"
#include "tkd/TKControl.h"

#include <cstdint>

namespace msgkit {

/// A rotary encoder with a push button. Turns (command 4: signed counts) gather over one
/// input pass; a half-second history of turns gives the speed for acceleration; counts
/// become steps of `countsPerStep`, move the normalized value by steps / (scale × 96) of
/// its range (optionally snapped to the normalizer's step) and are told to the targets.
class TKEncoderControl : public TKDigitalLogicInputControl {
 public:
  static constexpr uint64_t kHistoryResetMicros = 200000;
  static constexpr uint32_t kHistorySpanTicks = 7812;  // about half a second of 64 µs ticks
  static constexpr uint32_t kMinimumSpanTicks = 1562;  // about a tenth of a second
  static constexpr uint32_t kNoAcceleration = 0xFFFFFFFFu;

  TKEncoderControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway,
                   uint32_t countsPerStep, bool snap);

  void HandleModuleCommand(uint8_t command, const uint8_t* data, uint8_t length, uint16_t clock) override;
  void FlushUpdate(uint8_t) override {}
  void ProcessQueuedInput() override;

  /// Whether moved values snap to the normalizer's step.
  void SetSnap(bool snap) { snap_ = snap; }
  [[nodiscard]] bool GetSnap() const { return snap_; }
  /// A value of 0 or less selects 1.0.
  void SetScale(float scale) { scale_ = scale > 0.0f ? scale : 1.0f; }
  /// `maximum` at least 1.0; a threshold of 0 becomes 1 (steps per second).
  void SetAcceleration(float maximum, uint32_t threshold);
  /// Steps per second over the history; 0 for less than a tenth of a second of it.
  [[nodiscard]] float GetSpeed() const;
  [[nodiscard]] int32_t Accelerate(int32_t counts) const;
  [[nodiscard]] int32_t GetAccumulatedCounts() const { return accumulated_; }

 private:
  void ResetHistory();
  [[nodiscard]] ControlPointValue ClampToNormalizerRange(const ControlPointValue& raw) const;

  float scale_ = 0.75f;
  uint64_t lastTurnMicros_ = 0;
  int32_t accumulated_ = 0;
  bool snap_;
  float accelerationMaximum_ = 1.0f;
  uint32_t accelerationThreshold_ = kNoAcceleration;
  uint32_t countsPerStep_;
  Queue<uint32_t> history_;
  int32_t stepSum_ = 0;
  uint32_t tickSum_ = 0;
  uint16_t lastClock_ = 0;
  bool clockSeen_ = false;
};

}  // namespace msgkit
