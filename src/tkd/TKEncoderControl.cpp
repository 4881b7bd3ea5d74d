// TKEncoderControl.cpp — a console rotary encoder: turn history, acceleration, counts to value steps, snapping.
#include "tkd/TKEncoderControl.h"

#include "controlpoints/FloatControlPointValueNormalizer.h"
#include "msgkit/util/Log.h"

#include <cmath>

namespace msgkit {

namespace {
// Turns reported by a rotary encoder become moves of a control point value. HandleModuleCommand
// adds each report to a short history and to a pending count, then queues the control;
// ProcessQueuedInput later scales the count by turning speed, takes whole steps from it and writes
// the value. The history and its two running sums must change together, because GetSpeed reads
// just the sums. Counts too small for a step wait in accumulated_ for the next pass, until a pause
// in turning clears them.
constexpr uint8_t kEncoderReportTurn = 4;
constexpr float kTicksPerSecond = 15625.0f;
constexpr float kCountsPerRange = 96.0f;

// A history entry packs the signed step count in bits 16 to 23 and the signed tick delta in the
// low 16 bits. The narrowing casts restore the signs, so 0x00FF000A reads as -1 step after 10
// ticks.
int8_t EntrySteps(uint32_t entry) { return static_cast<int8_t>(entry >> 16); }
int16_t EntryTicks(uint32_t entry) { return static_cast<int16_t>(entry & 0xFFFF); }
}  // namespace

TKEncoderControl::TKEncoderControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway,
                                   uint32_t countsPerStep, bool snap)
    : TKDigitalLogicInputControl(owner, controlId, gateway), snap_(snap), countsPerStep_(countsPerStep) {}

// Both limits protect Accelerate: its factor cannot drop below 1, and it never divides by a zero
// threshold.
void TKEncoderControl::SetAcceleration(float maximum, uint32_t threshold) {
  accelerationMaximum_ = maximum >= 1.0f ? maximum : 1.0f;
  accelerationThreshold_ = threshold != 0 ? threshold : 1;
}

void TKEncoderControl::ResetHistory() {
  history_.RemoveAllItems();
  accumulated_ = 0;
  stepSum_ = 0;
  tickSum_ = 0;
}

void TKEncoderControl::HandleModuleCommand(uint8_t command, const uint8_t* data, uint8_t length, uint16_t clock) {
  if (command != kEncoderReportTurn || length < 1) {
    TKDigitalLogicInputControl::HandleModuleCommand(command, data, length, clock);
    return;
  }
  const int8_t steps = static_cast<int8_t>(data[0]);
  const uint64_t now = TKControlClockMicros();
  // After a pause the old turns say nothing about the present speed, so history and leftover
  // counts go together.
  if (now > lastTurnMicros_ + kHistoryResetMicros) {
    ResetHistory();
  } else {
    while (tickSum_ > kHistorySpanTicks) {
      uint32_t oldest = 0;
      if (history_.RemoveHeadItem(oldest) != 0) {
        // The sums no longer describe the history: start afresh rather than trim forever.
        (void)WriteLogLine(kLogCritical, "TKEncoderControl:  History is munged!\n");
        ResetHistory();
        break;
      }
      // The delta is sign-extended before the unsigned subtraction, mirroring the addition below,
      // so a negative delta also cancels out exactly.
      tickSum_ -= static_cast<uint32_t>(static_cast<int32_t>(EntryTicks(oldest)));
      stepSum_ -= EntrySteps(oldest);
    }
  }
  if (!clockSeen_) {
    lastClock_ = clock;
    clockSeen_ = true;
  }
  // The first entry of an empty history gets 0 ticks, since the gap before it was not spent
  // turning. Otherwise the 16-bit subtraction survives clock wrap: from 65530 to 4 gives 10.
  const int16_t delta = history_.IsEmpty() ? int16_t{0} : static_cast<int16_t>(clock - lastClock_);
  const uint32_t entry = (static_cast<uint32_t>(static_cast<uint8_t>(steps)) << 16) | static_cast<uint16_t>(delta);
  // Sums, counts and clock move on only if the entry was stored, which keeps the sums equal to the
  // history's contents.
  if (history_.AppendItem(entry) == 0) {
    tickSum_ += static_cast<uint32_t>(static_cast<int32_t>(delta));
    stepSum_ += steps;
    accumulated_ += steps;
    lastClock_ = clock;
    lastTurnMicros_ = now;
  }
  QueueInput();
}

// Opposite turns cancel in stepSum_, so jiggling reads as slow. For example, 20 steps over 3125
// ticks give 20 * 15625 / 3125 = 100 steps per second.
float TKEncoderControl::GetSpeed() const {
  if (tickSum_ <= kMinimumSpanTicks) return 0.0f;
  return std::fabs(static_cast<float>(stepSum_) * kTicksPerSecond / static_cast<float>(tickSum_));
}

int32_t TKEncoderControl::Accelerate(int32_t counts) const {
  if (accelerationThreshold_ == kNoAcceleration) return counts;
  const float speed = GetSpeed();
  const float threshold = static_cast<float>(accelerationThreshold_);
  if (speed <= threshold) return counts;
  // The factor grows linearly from 1 at the threshold. With threshold 50 and maximum 4, a speed of
  // 75 gives 1 + 0.5 * 3 = 2.5, so 10 counts become 25.
  const float factor = 1.0f + (speed - threshold) / threshold * (accelerationMaximum_ - 1.0f);
  return static_cast<int32_t>(static_cast<float>(counts) * factor);
}

// Snapping can land past the end of the range: on a linear range of 0 to 10 with step 4, a target
// of 10 rounds to 12, and this brings it back to 10.
ControlPointValue TKEncoderControl::ClampToNormalizerRange(const ControlPointValue& raw) const {
  const ControlPointValueNormalizerRef& normalizer = GetNormalizer();
  if (!normalizer) return raw;
  const ControlPointValue position = normalizer->Normalize(raw);
  if (position.GetType() != kValueTypeFloat || position.GetFloat() <= 0.0f) {
    return normalizer->Denormalize(ControlPointValue(0.0f));
  }
  if (position.GetFloat() >= 1.0f) return normalizer->Denormalize(ControlPointValue(1.0f));
  return raw;
}

void TKEncoderControl::ProcessQueuedInput() {
  // Taken before acceleration, so restoring it lets the next pass scale the original counts
  // instead of already scaled ones.
  const int32_t saved = accumulated_;
  accumulated_ = Accelerate(accumulated_);
  if (countsPerStep_ == 0) return;
  const int32_t perStep = static_cast<int32_t>(countsPerStep_);
  // Division truncates toward zero and the remainder keeps its sign: with 4 counts per step, -7
  // yields -1 step and leaves -3.
  const int32_t steps = accumulated_ / perStep;
  if (steps == 0) return;
  accumulated_ -= steps * perStep;
  if (!HasNoLocalAction()) {
    const ControlPointValue& current = GetNormalizedValue();
    const float v = current.GetType() == kValueTypeFloat ? current.GetFloat() : -1.0f;
    // At the default scale of 0.75 the full range takes 72 counts, so two steps of 4 counts move
    // the value by 8 / 72, about 0.11.
    float next = v + static_cast<float>(perStep * steps) / (scale_ * kCountsPerRange);
    if (next < 0.0f) next = 0.0f;
    if (next > 1.0f) next = 1.0f;
    const auto* floatNormalizer = dynamic_cast<const FloatControlPointValueNormalizer*>(GetNormalizer().GetItem());
    const ControlPointValue step = floatNormalizer != nullptr ? floatNormalizer->GetStep() : ControlPointValue();
    if (snap_ && floatNormalizer != nullptr && step.GetType() == kValueTypeFloat) {
      const ControlPointValue target = floatNormalizer->Denormalize(ControlPointValue(next));
      const float stepSize = step.GetFloat();
      const float raw = GetRawValue().GetType() == kValueTypeFloat ? GetRawValue().GetFloat() : -1.0f;
      // A zero step snaps nothing: keep the value and the counts.
      const float snapped =
          stepSize != 0.0f ? std::round(target.GetFloat() / stepSize) * stepSize : raw;
      // The move was too small to reach another snap point. Keeping the counts lets slow turning
      // add up across passes until it does.
      if (snapped == raw) {
        accumulated_ = saved;
      } else {
        SetRawValue(ClampToNormalizerRange(ControlPointValue(snapped)), 0);
      }
    } else if (snap_ && floatNormalizer != nullptr && step.GetType() == kValueTypeInt32) {
      const ControlPointValue target = floatNormalizer->Denormalize(ControlPointValue(next));
      const int32_t stepSize = step.GetInt32();
      const int32_t raw = GetRawValue().GetInt32(0);
      const int32_t value = target.GetInt32(0);
      // Division by a zero step (an empty range) leaves value and counts alone.
      const int32_t snapped = stepSize != 0 && !(value == INT32_MIN && stepSize == -1) ? value / stepSize * stepSize : raw;
      if (snapped == raw) {
        accumulated_ = saved;
      } else {
        SetRawValue(ClampToNormalizerRange(ControlPointValue(snapped)), 0);
      }
    } else {
      SetNormalizedValue(ControlPointValue(next), 0);
    }
  }
  NotifyTargets(kButtonEventTurn, steps);
}

}  // namespace msgkit
