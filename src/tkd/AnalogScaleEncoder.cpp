// AnalogScaleEncoder.cpp — the editor's preamplifier gain encoder: turns only while held, on the step plan the configuration gives the channel.
#include "tkd/AnalogScaleEncoder.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"

#include <cmath>

namespace msgkit {

namespace {

// Turns push and turn events into whole-step gain writes. A configuration value or a newly bound
// address makes UpdateScaleMode choose plan_. ButtonEvent then combines held_, plan_ and the
// events counted so far with the current gain, and writes the next one through SetRawValue. Until
// a configuration has arrived the plan is none and turns are dropped.
const ControlPointAddress kScaleConfigPoint(component::kSystem, component::kConfig);

constexpr int32_t kCoarseDivisor = 10;
constexpr int32_t kFineLowest = -57;
constexpr int32_t kFineTop = 16;
constexpr int32_t kCoarseTop = 26;

// A missing set counts as not holding the index, so a configuration without the mapping leaves the
// channel out.
bool Holds(const IndexRangeSet* set, int16_t index) { return set != nullptr && set->ContainsIndex(index); }

// The gain to the nearest whole step (halves away from zero); -1 for no number.
int32_t CurrentGain(const ControlPointValue& raw) {
  if (raw.GetType() != kValueTypeFloat || !std::isfinite(raw.GetFloat())) return -1;
  // Far outside any preamplifier's range: clamp before rounding so the step math stays in range.
  const float gain = std::fmax(-1000.0f, std::fmin(1000.0f, raw.GetFloat()));
  return static_cast<int32_t>(std::lround(gain));
}

}  // namespace

// Makes itself its only target, so its own push and turn events come to ButtonEvent instead of
// moving the value directly.
AnalogScaleEncoder::AnalogScaleEncoder(TKModuleLogic* owner, uint16_t controlId,
                                       IControlPointValueUpdateGateway* gateway)
    : TKEncoderControl(owner, controlId, gateway, 4, true) {
  SetNoLocalAction(true);
  ClearTargets();
  AddTarget(this);
  // The configuration arrives as a value of this point.
  configSubscribed_ = SubscribeAddress(kScaleConfigPoint) == 0;
}

AnalogScaleEncoder::~AnalogScaleEncoder() {
  if (configSubscribed_ && GetGateway() != nullptr) (void)UnsubscribeAddress(kScaleConfigPoint);
}

void AnalogScaleEncoder::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  // Configuration values stop here: passed on to the base they would be handled like updates of
  // the bound gain. Another value type clears config_, which leaves no plan.
  if (address.GetComponent(0) == component::kSystem && address.GetComponent(1) == component::kConfig) {
    config_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
    UpdateScaleMode();
    return;
  }
  TKEncoderControl::ControlPointValueUpdated(address, value);
}

void AnalogScaleEncoder::SetSubscribedAddress(const ControlPointAddress& address) {
  // The base goes first, because UpdateScaleMode reads the bound address back.
  TKEncoderControl::SetSubscribedAddress(address);
  UpdateScaleMode();
}

void AnalogScaleEncoder::UpdateScaleMode() {
  plan_ = kPlanNone;
  if (!config_) return;
  const ControlPointAddress& address = GetSubscribedAddress();
  const int16_t kind = address.GetComponent(1);
  const int16_t channel = address.GetComponent(3);
  // The fine set is asked first, so a channel listed in both sets gets the fine plan.
  if (Holds(config_->GetSingleMappingPointer(ControlPointAddress(component::kAnalog, component::kAnalog, kind)),
            channel)) {
    plan_ = kPlanFine;
  } else if (Holds(config_->GetSingleMappingPointer(ControlPointAddress(component::kAnalog, kind)), channel)) {
    plan_ = kPlanThreePositions;
  }
}

void AnalogScaleEncoder::ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource*) {
  if (kind == kButtonEventPress) {
    held_ = amount > 0;
    return;
  }
  if (kind != kButtonEventTurn || !held_ || plan_ == kPlanNone) return;
  const uint64_t now = TKControlClockMicros();
  if (now - lastTurnMicros_ > kPauseMicros) accumulator_ = 0;
  lastTurnMicros_ = now;
  accumulator_ += amount;
  const int32_t gain = CurrentGain(GetRawValue());
  // Below 16 the fine plan takes one event per step; from 16 up ten are needed, as on the
  // three-position plan.
  const int32_t divisor = plan_ == kPlanFine && gain < kFineTop ? 1 : kCoarseDivisor;
  const int32_t steps = accumulator_ / divisor;
  if (steps == 0) return;
  // The remainder is kept: 14 events at divisor 10 make one step and leave 4 towards the next.
  accumulator_ %= divisor;
  int32_t next;
  if (plan_ == kPlanThreePositions) {
    // Division drops the part above a position: 19 gives (19 - 6) / 10 = 1, so one step up leads
    // to position 2, which is 26.
    int32_t position = (gain - 6) / kCoarseDivisor + steps;
    if (position < 0) position = 0;
    if (position > 2) position = 2;
    next = position * kCoarseDivisor + 6;
  } else if (gain > kFineTop) {
    next = steps < 0 ? kFineTop : kCoarseTop;
  } else if (gain == kFineTop && steps > 0) {
    next = kCoarseTop;
  } else {
    next = gain + steps;
    // A fast turn stops at the ends of the fine range: 14 plus 5 steps gives 16, not 19.
    if (next < kFineLowest) next = kFineLowest;
    if (next > kFineTop) next = kFineTop;
  }
  SetRawValue(ControlPointValue(static_cast<float>(next)), 0);
}

}  // namespace msgkit
