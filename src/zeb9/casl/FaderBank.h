// FaderBank.h — timed fader and pan ramps: banks of faders on a taper and banks of constant-power pans.
#pragma once

#include <cstdint>
#include <memory>

namespace msgkit::engine {

class SwitchBank;

/// Engine ticks per wire time unit (a tenth of a second at 93.75 ticks per second).
constexpr double kTicksPerWireUnit = 9.375;
constexpr int32_t kPanSteps = 127;
/// Pan index of the centre (the wire value 630).
constexpr float kPanCentre = 63.5f;

/// ⌊t × 9.375⌋ ticks for a wire time in tenths of a second.
[[nodiscard]] int32_t WireTimeToTicks(int32_t tenths);

/// What fader and pan ramps share: the counts left of wait and fade, the step per tick,
/// where the ramp is and where it goes, and the player or cue that started it (-1 idle).
struct RampCore {
  int32_t wait = 0;
  int32_t fade = 0;
  float step = 0.0f;
  float current = 0.0f;
  float target = 0.0f;
  int32_t owner = -1;

  [[nodiscard]] bool IsActive() const { return wait != 0 || fade != 0; }
  /// Jumps to `position`, cancelling any ramp.
  void SetNow(float position);
  /// Waits `waitTicks`, then moves to `target` over `fadeTicks` (at least 1).
  void Start(float target, int32_t waitTicks, int32_t fadeTicks, int32_t owner);
  /// Stops where it is (freeze) or at its target (complete).
  void Freeze();
  void Complete();
  /// Advances by `elapsed` ticks: the wait absorbs them first and its overshoot fades in
  /// the same call. False when the ramp was idle.
  bool Advance(int32_t elapsed);
};

/// One fader: its ramp and the linear gain of its current position on the bank's taper.
struct FaderRamp {
  RampCore ramp;
  float gain = 0.0f;
};

/// What a recall applies to a range of channels.
struct RecallItem {
  int32_t wait = 0;  // tenths of a second
  int32_t fade = 0;
  uint32_t value = 0;  // standard-taper position, or a pan value in tenths of a step
  bool respectIsolation = false;
  bool immediate = false;
  int32_t owner = -1;
};

/// A row of faders on one taper with their active-ramp count and a changed flag that
/// every write sets and the recombination clears. Positions given and read are on the
/// standard taper and converted to the bank's own. Owned by the mixer store; engine
/// thread only. Out-of-range indexes change nothing.
class FaderBank {
 public:
  /// Null when memory is short (or an injected failure).
  [[nodiscard]] static std::unique_ptr<FaderBank> Create(int32_t count, bool levels);

  void SetImmediate(int32_t index, float value);
  /// Jumps to `position` on the bank's own taper as it is (no wire rounding), cancelling any ramp.
  void SetOwnPosition(int32_t index, float position);
  void SetRamped(int32_t index, float value, int32_t wait, int32_t fade, int32_t owner);
  void SetAll(float value);
  /// Applies `item` to [first, last]; isolated channels of `switches` are skipped when the
  /// item respects isolation (kind 0, and kind 1 too in a level bank).
  void RecallRange(const SwitchBank* switches, const RecallItem& item, int32_t first, int32_t last);
  /// Ramps of `owner` (all for a negative owner) stop where they are or at their target.
  void FreezeOwner(int32_t owner);
  void CompleteOwner(int32_t owner);
  void Advance(int32_t elapsedTicks);
  /// The position on the standard taper (0 for a negative result or a bad index).
  [[nodiscard]] float Value(int32_t index) const;
  [[nodiscard]] float Gain(int32_t index) const {
    return index >= 0 && index < count_ ? ramps_[index].gain : 0.0f;
  }
  void SetTaper(int32_t taper);
  [[nodiscard]] int32_t TaperIndex() const { return taper_; }
  [[nodiscard]] int32_t Count() const { return count_; }
  [[nodiscard]] int32_t ActiveCount() const { return active_; }
  [[nodiscard]] bool Changed() const { return changed_ != 0; }
  void ClearChanged() { changed_ = 0; }
  [[nodiscard]] bool IsLevelBank() const { return levels_; }
  [[nodiscard]] const FaderRamp* At(int32_t index) const {
    return index >= 0 && index < count_ ? &ramps_[index] : nullptr;
  }

 private:
  FaderBank() = default;
  void RampOne(int32_t index, float position, int32_t waitTicks, int32_t fadeTicks, int32_t owner);
  void UpdateGain(FaderRamp& fader) const;

  std::unique_ptr<FaderRamp[]> ramps_;
  int32_t count_ = 0;
  int32_t active_ = 0;
  int32_t changed_ = 1;
  int32_t taper_ = 0;
  bool levels_ = false;
};

/// One pan: its ramp over the index 0..126 and the left and right constant-power gains.
struct PanRamp {
  RampCore ramp;
  float left = 0.0f;
  float right = 0.0f;
};

/// A row of pans (the inputs' pans, or one matrix-panner input over its aux pairs).
/// Values are tenths of an index step (630 centre); times tenths of a second like the
/// faders'. Engine thread only; out-of-range indexes change nothing.
class PanBank {
 public:
  [[nodiscard]] static std::unique_ptr<PanBank> Create(int32_t count);

  void SetImmediate(int32_t index, float value);
  /// Immediate when wait and fade are both 0; a fade below 1 counts as 1.
  void SetRamped(int32_t index, float value, int32_t wait, int32_t fade, int32_t owner);
  void SetAll(float value);
  /// Like the faders' recall, isolation kind 0 only, and a zero fade jumps at the wait's end.
  void RecallRange(const SwitchBank* switches, const RecallItem& item, int32_t first, int32_t last);
  void FreezeOwner(int32_t owner);
  void CompleteOwner(int32_t owner);
  void Advance(int32_t elapsedTicks);
  /// (index - 0.5) × 10, or 0 for a bad index.
  [[nodiscard]] float Value(int32_t index) const;
  [[nodiscard]] bool Read(int32_t index, float* outValue) const;
  [[nodiscard]] const PanRamp* At(int32_t index) const {
    return index >= 0 && index < count_ ? &pans_[index] : nullptr;
  }
  [[nodiscard]] int32_t Count() const { return count_; }
  [[nodiscard]] int32_t ActiveCount() const { return active_; }

 private:
  PanBank() = default;
  void RampOne(int32_t index, float position, int32_t waitTicks, int32_t fadeTicks, int32_t owner);

  std::unique_ptr<PanRamp[]> pans_;
  int32_t count_ = 0;
  int32_t active_ = 0;
};

/// Entry i of the constant-power pan law, cos(i·π/252), i clamped to 0..126.
[[nodiscard]] float PanLawAt(int32_t i);
/// Left and right gains of a pan index (truncated and clamped).
void PanGains(float index, float* outLeft, float* outRight);

/// Test hook: the next `count` store allocations succeed and the one after fails (a
/// negative count turns failures off).
void SetStoreAllocationFailureAfter(int32_t count);
/// False when the injected failure is due (counts one allocation).
[[nodiscard]] bool StoreAllocationAllowed();

}  // namespace msgkit::engine
