// FaderBank.cpp — timed fader and pan ramps: banks of faders on a taper and banks of constant-power pans.
#include "zeb9/casl/FaderBank.h"

#include "zeb9/casl/SwitchBank.h"
#include "zeb9/casl/Taper.h"

#include <cmath>
#include <new>

namespace msgkit::engine {
namespace {

// Negative means no injected failures; 0 means the failure is due.
int32_t& FailureCountdown() {
  static int32_t countdown = -1;
  return countdown;
}

// Built on first use. Entry 0 is 1, entry 63 is cos(π/4), about 0.707, and entry 126 is cos(π/2),
// practically 0.
const float* PanLawTable() {
  static float table[kPanSteps];
  static bool built = false;
  if (!built) {
    for (int32_t i = 0; i < kPanSteps; ++i) table[i] = float(std::cos(double(i) * M_PI / 252.0));
    built = true;
  }
  return table;
}

float PanIndexOf(float value) { return value / 10.0f + 0.5f; }

// Fade ticks of a recall: at least 9 for faders (a zero fade still takes ⌊1 × 9.375⌋).
int32_t RecallFadeTicks(int32_t fade, bool minimum) {
  const int32_t ticks = WireTimeToTicks(fade);
  return ticks > 0 || !minimum ? ticks : WireTimeToTicks(1);
}

}  // namespace

// Rounds down, so 3 tenths (28.125) are 28 ticks and 10 tenths (93.75) are 93.
int32_t WireTimeToTicks(int32_t tenths) { return int32_t(std::floor(double(tenths) * kTicksPerWireUnit)); }

void SetStoreAllocationFailureAfter(int32_t count) { FailureCountdown() = count; }

bool StoreAllocationAllowed() {
  int32_t& countdown = FailureCountdown();
  if (countdown < 0) return true;
  // The countdown stays at 0 here, so further calls also fail until the hook is set again.
  if (countdown == 0) return false;
  --countdown;
  return true;
}

void RampCore::SetNow(float position) {
  current = target = position;
  wait = fade = 0;
  step = 0.0f;
  owner = -1;
}

void RampCore::Start(float to, int32_t waitTicks, int32_t fadeTicks, int32_t by) {
  // Keeps the division below defined and the ramp active until Advance has moved it.
  if (fadeTicks < 1) fadeTicks = 1;
  wait = waitTicks < 0 ? 0 : waitTicks;
  fade = fadeTicks;
  target = to;
  // Measured from the present position, so restarting a moving ramp bends its course without a
  // jump. From 20 to 100 over 40 ticks the step is 2.
  step = (target - current) / float(fadeTicks);
  owner = by;
}

void RampCore::Freeze() {
  wait = fade = 0;
  step = 0.0f;
  target = current;
  owner = -1;
}

void RampCore::Complete() {
  current = target;
  wait = fade = 0;
  step = 0.0f;
  owner = -1;
}

bool RampCore::Advance(int32_t elapsed) {
  int32_t applied = elapsed;
  if (wait > 0) {
    const int32_t before = wait;
    wait -= elapsed;
    if (wait >= 0) return true;
    // Only the ticks beyond the wait go to the fade: with wait 5, fade 10 and 8 elapsed, 3 ticks
    // are applied and 7 of the fade remain.
    applied = elapsed - before;
    wait = 0;
  } else if (fade == 0) {
    return false;
  }
  const int32_t before = fade;
  fade -= applied;
  if (fade <= 0) {
    fade = 0;
    (void)before;  // the ticks applied shrink to the old fade: the ramp ends on its target
    // Landing on the target itself drops the rounding error that repeated float steps build up.
    current = target;
    owner = -1;
  } else {
    current += step * float(applied);
  }
  return true;
}

// ---- faders ----

std::unique_ptr<FaderBank> FaderBank::Create(int32_t count, bool levels) {
  if (count < 0 || !StoreAllocationAllowed()) return nullptr;
  std::unique_ptr<FaderBank> bank(new (std::nothrow) FaderBank());
  if (!bank) return nullptr;
  // An empty bank still gets one element, so a null pointer here can only mean that the allocation
  // failed.
  bank->ramps_.reset(new (std::nothrow) FaderRamp[count > 0 ? count : 1]);
  if (!bank->ramps_) return nullptr;
  bank->count_ = count;
  bank->levels_ = levels;
  return bank;
}

// The gain is a cached result of position and taper, so it must be refreshed whenever either
// changes. Without a taper the fader is silent.
void FaderBank::UpdateGain(FaderRamp& fader) const {
  const Taper* taper = GetTaper(taper_);
  fader.gain = taper != nullptr ? taper->GainAt(fader.ramp.current) : 0.0f;
}

void FaderBank::SetImmediate(int32_t index, float value) {
  if (index < 0 || index >= count_) return;
  FaderRamp& fader = ramps_[index];
  // The count must be adjusted before SetNow, which clears the wait and fade that IsActive reads.
  // active_ has to match the number of active ramps, because Advance does nothing at 0.
  if (fader.ramp.IsActive()) --active_;
  fader.ramp.SetNow(ConvertTaperPosition(value + 0.5f, kTaperStandard, taper_));
  UpdateGain(fader);
  changed_ = 1;
}

void FaderBank::SetOwnPosition(int32_t index, float position) {
  if (index < 0 || index >= count_) return;
  FaderRamp& fader = ramps_[index];
  if (fader.ramp.IsActive()) --active_;
  fader.ramp.SetNow(position);
  UpdateGain(fader);
  changed_ = 1;
}

// Does not check the index; callers have already checked or clamped it. The gain is left alone
// because the position first moves in Advance.
void FaderBank::RampOne(int32_t index, float position, int32_t waitTicks, int32_t fadeTicks, int32_t owner) {
  FaderRamp& fader = ramps_[index];
  // A ramp that replaces a running one is already counted.
  if (!fader.ramp.IsActive()) ++active_;
  fader.ramp.Start(ConvertTaperPosition(position, kTaperStandard, taper_), waitTicks, fadeTicks, owner);
  changed_ = 1;
}

void FaderBank::SetRamped(int32_t index, float value, int32_t wait, int32_t fade, int32_t owner) {
  if (index < 0 || index >= count_) return;
  if (wait == 0 && fade == 0) return SetImmediate(index, value);
  // A wait without a fade still gets the shortest fade: wait 10 and fade 0 become 93 ticks of wait
  // and 9 of fade.
  RampOne(index, value, WireTimeToTicks(wait), WireTimeToTicks(fade > 1 ? fade : 1), owner);
}

void FaderBank::SetAll(float value) {
  const float position = ConvertTaperPosition(value + 0.5f, kTaperStandard, taper_);
  for (int32_t i = 0; i < count_; ++i) {
    ramps_[i].ramp.SetNow(position);
    UpdateGain(ramps_[i]);
  }
  // SetNow has made every ramp idle, so the count can be cleared in one go.
  active_ = 0;
  changed_ = 1;
}

void FaderBank::RecallRange(const SwitchBank* switches, const RecallItem& item, int32_t first, int32_t last) {
  if (first < 0) first = 0;
  if (last >= count_) last = count_ - 1;
  // The immediate flag overrides any times in the item.
  const bool ramped = !item.immediate && (item.wait != 0 || item.fade != 0);
  for (int32_t i = first; i <= last; ++i) {
    if (item.respectIsolation && switches != nullptr &&
        (switches->IsIsolated(i, 0) || (levels_ && switches->IsIsolated(i, 1)))) {
      // A skipped channel keeps its position and any ramp it is running.
      continue;
    }
    if (ramped) {
      RampOne(i, float(item.value), WireTimeToTicks(item.wait), RecallFadeTicks(item.fade, true), item.owner);
    } else {
      SetImmediate(i, float(item.value));
    }
  }
}

void FaderBank::FreezeOwner(int32_t owner) {
  for (int32_t i = 0; i < count_; ++i) {
    RampCore& ramp = ramps_[i].ramp;
    // Idle faders carry owner -1, so an owner of 0 or more matches only ramps it started and that
    // are still under way.
    if (owner >= 0 && ramp.owner != owner) continue;
    if (ramp.IsActive()) --active_;
    // The position does not move, so the gain stays valid.
    ramp.Freeze();
  }
  changed_ = 1;
}

void FaderBank::CompleteOwner(int32_t owner) {
  for (int32_t i = 0; i < count_; ++i) {
    RampCore& ramp = ramps_[i].ramp;
    if (owner >= 0 && ramp.owner != owner) continue;
    if (ramp.IsActive()) --active_;
    // Jumps to the target even if the ramp is still waiting, so the gain must be worked out again.
    ramp.Complete();
    UpdateGain(ramps_[i]);
  }
  changed_ = 1;
}

void FaderBank::Advance(int32_t elapsedTicks) {
  // With nothing moving, the changed flag is left as it was.
  if (active_ <= 0) return;
  int32_t active = 0;
  for (int32_t i = 0; i < count_; ++i) {
    FaderRamp& fader = ramps_[i];
    if (!fader.ramp.IsActive()) continue;
    (void)fader.ramp.Advance(elapsedTicks);
    UpdateGain(fader);
    // Counted afresh after the step, so ramps that ended in this call drop out of active_.
    if (fader.ramp.IsActive()) ++active;
  }
  active_ = active;
  changed_ = 1;
}

float FaderBank::Value(int32_t index) const {
  if (index < 0 || index >= count_) return 0.0f;
  const float value = ConvertTaperPosition(ramps_[index].ramp.current, taper_, kTaperStandard);
  return value < 0.0f ? 0.0f : value;
}

void FaderBank::SetTaper(int32_t taper) {
  taper_ = taper < 0 ? 0 : (taper > 2 ? 2 : taper);
  // Stored positions and ramp targets are not converted. The same numbers are now read on the new
  // taper, so gains and the results of Value can shift.
  for (int32_t i = 0; i < count_; ++i) UpdateGain(ramps_[i]);
  changed_ = 1;
}

// ---- pans ----

float PanLawAt(int32_t i) { return PanLawTable()[i < 0 ? 0 : (i > kPanSteps - 1 ? kPanSteps - 1 : i)]; }

// The right gain reads the same table from the other end, which makes it the sine to the left's
// cosine, so the squares add up to 1. Centre 63.5 truncates to 63 and reads entry 63 for both
// sides; index 0 gives left 1 and right practically 0.
void PanGains(float index, float* outLeft, float* outRight) {
  int32_t i = index > 0.0f ? int32_t(index) : 0;
  if (i > kPanSteps - 1) i = kPanSteps - 1;
  *outLeft = PanLawAt(i);
  *outRight = PanLawAt(kPanSteps - 1 - i);
}

std::unique_ptr<PanBank> PanBank::Create(int32_t count) {
  if (count < 0 || !StoreAllocationAllowed()) return nullptr;
  std::unique_ptr<PanBank> bank(new (std::nothrow) PanBank());
  if (!bank) return nullptr;
  bank->pans_.reset(new (std::nothrow) PanRamp[count > 0 ? count : 1]);
  if (!bank->pans_) return nullptr;
  bank->count_ = count;
  // A new ramp sits at index 0, which is hard left, so each pan is moved to the centre and given
  // matching gains.
  for (int32_t i = 0; i < count; ++i) {
    bank->pans_[i].ramp.SetNow(kPanCentre);
    PanGains(kPanCentre, &bank->pans_[i].left, &bank->pans_[i].right);
  }
  return bank;
}

void PanBank::SetImmediate(int32_t index, float value) {
  if (index < 0 || index >= count_) return;
  PanRamp& pan = pans_[index];
  if (pan.ramp.IsActive()) --active_;
  pan.ramp.SetNow(PanIndexOf(value));
  PanGains(pan.ramp.current, &pan.left, &pan.right);
}

void PanBank::RampOne(int32_t index, float position, int32_t waitTicks, int32_t fadeTicks, int32_t owner) {
  PanRamp& pan = pans_[index];
  if (!pan.ramp.IsActive()) ++active_;
  pan.ramp.Start(position, waitTicks, fadeTicks, owner);
  if (fadeTicks <= 0) pan.ramp.fade = 0;  // a zero fade jumps to the target when the wait ends
  // With neither wait nor fade left, Advance would pass over this pan, so the target is applied
  // here and the count raised above is taken back.
  if (!pan.ramp.IsActive()) {
    --active_;
    pan.ramp.Complete();
    PanGains(pan.ramp.current, &pan.left, &pan.right);
  }
}

void PanBank::SetRamped(int32_t index, float value, int32_t wait, int32_t fade, int32_t owner) {
  if (index < 0 || index >= count_) return;
  if (wait == 0 && fade == 0) return SetImmediate(index, value);
  // A zero fade is raised to one tenth here, whereas RecallRange passes it on as 0 ticks.
  RampOne(index, PanIndexOf(value), WireTimeToTicks(wait), WireTimeToTicks(fade > 1 ? fade : 1), owner);
}

void PanBank::SetAll(float value) {
  for (int32_t i = 0; i < count_; ++i) {
    pans_[i].ramp.SetNow(PanIndexOf(value));
    PanGains(pans_[i].ramp.current, &pans_[i].left, &pans_[i].right);
  }
  active_ = 0;
}

void PanBank::RecallRange(const SwitchBank* switches, const RecallItem& item, int32_t first, int32_t last) {
  if (first < 0) first = 0;
  if (last >= count_) last = count_ - 1;
  const bool ramped = !item.immediate && (item.wait != 0 || item.fade != 0);
  for (int32_t i = first; i <= last; ++i) {
    if (item.respectIsolation && switches != nullptr && switches->IsIsolated(i, 0)) continue;
    if (ramped) {
      RampOne(i, PanIndexOf(float(item.value)), WireTimeToTicks(item.wait), RecallFadeTicks(item.fade, false),
              item.owner);
    } else {
      SetImmediate(i, float(item.value));
    }
  }
}

void PanBank::FreezeOwner(int32_t owner) {
  for (int32_t i = 0; i < count_; ++i) {
    RampCore& ramp = pans_[i].ramp;
    if (owner >= 0 && ramp.owner != owner) continue;
    if (ramp.IsActive()) --active_;
    // Gains stay valid because the position does not move.
    ramp.Freeze();
  }
}

void PanBank::CompleteOwner(int32_t owner) {
  for (int32_t i = 0; i < count_; ++i) {
    RampCore& ramp = pans_[i].ramp;
    if (owner >= 0 && ramp.owner != owner) continue;
    if (ramp.IsActive()) --active_;
    ramp.Complete();
    // Completing can move the position, so both gains follow it.
    PanGains(ramp.current, &pans_[i].left, &pans_[i].right);
  }
}

void PanBank::Advance(int32_t elapsedTicks) {
  if (active_ <= 0) return;
  int32_t active = 0;
  for (int32_t i = 0; i < count_; ++i) {
    PanRamp& pan = pans_[i];
    if (!pan.ramp.IsActive()) continue;
    (void)pan.ramp.Advance(elapsedTicks);
    // Gains are refreshed from the truncated index, so they change only when the ramp crosses a
    // whole step.
    PanGains(pan.ramp.current, &pan.left, &pan.right);
    if (pan.ramp.IsActive()) ++active;
  }
  active_ = active;
}

float PanBank::Value(int32_t index) const {
  if (index < 0 || index >= count_) return 0.0f;
  // Inverse of PanIndexOf: 63.5 gives 630. During a ramp the result can have a fraction.
  return (pans_[index].ramp.current - 0.5f) * 10.0f;
}

// Tells a bad index apart from a pan at 0, which Value alone cannot; the output is left untouched
// on failure.
bool PanBank::Read(int32_t index, float* outValue) const {
  if (index < 0 || index >= count_) return false;
  *outValue = Value(index);
  return true;
}

}  // namespace msgkit::engine
