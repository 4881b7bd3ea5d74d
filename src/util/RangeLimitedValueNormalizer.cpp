// RangeLimitedValueNormalizer.cpp — the scaled, level and integer rules for limited console controls.
#include "util/RangeLimitedValueNormalizer.h"

#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "util/MultiStageControlPointValueNormalizer.h"
#include "util/ValueNormalizerFactory.h"

namespace msgkit {

namespace {

// Chooses the normalizer for a control category and narrows it when limits are set. Limits arrive
// shifted by kRangeLimitOffset, so they are compared in shifted form and pass through Unoffset
// before use. Without narrowing limits, most categories return their base normalizer; otherwise a
// linear one is built over the limited range. Levels instead chain the base with a linear stretch,
// which keeps the level law. A null reference can come back, so callers must check the result.
constexpr int32_t kLevelLimitSpan = 100;     // limits at or beyond offset .. offset + 100 leave levels alone
constexpr int32_t kIntegerMaximum = 32767;  // the category 22 range

// A limit without its offset. In 64 bits: limits come from configuration files, and
// INT32_MIN - offset would overflow an int32.
int64_t Unoffset(int32_t limit) { return static_cast<int64_t>(limit) - kRangeLimitOffset; }

// The low bound is tested first, so it wins should the bounds be crossed; a NaN fails both
// comparisons and passes through.
float ClampToRange(float value, float low, float high) {
  if (low > value) return low;
  if (high < value) return high;
  return value;
}

// The given minimum and maximum are paired with the control positions 0 and 1.
ControlPointValueNormalizerRef MakeLinear(const ControlPointValue& minimum, const ControlPointValue& maximum) {
  Ref<LinearFloatControlPointValueNormalizer> made(
      NewObject<LinearFloatControlPointValueNormalizer>(minimum, maximum, 0.0f, 1.0f));
  if (!made) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return ControlPointValueNormalizerRef();
  }
  return made;
}

// The level's position on the full fader, clamped to 0..1 (-1.0 before clamping when
// the base gives no float).
float LevelPosition(const ControlPointValueNormalizerRef& base, int32_t limit) {
  const ControlPointValue position = base->Normalize(ControlPointValue(static_cast<float>(Unoffset(limit))));
  // A base result that is not a float becomes -1.0, which the clamp turns into position 0.
  const float p = position.GetType() == kValueTypeFloat ? position.GetFloat() : -1.0f;
  return ClampToRange(p, 0.0f, 1.0f);
}

ControlPointValueNormalizerRef MakeLimitedLevelNormalizer(bool limited, int32_t lower, int32_t upper) {
  const ControlPointValueNormalizerRef base = GetFaderLevelNormalizer();
  // A null base is returned as it is, so LevelPosition may call through the reference unchecked.
  if (!limited || !base) return base;
  if (!(lower > kRangeLimitOffset || upper < kRangeLimitOffset + kLevelLimitSpan)) return base;

  // These bounds are fader positions, not levels, because the stretch receives the base's output
  // as its input.
  const float low = LevelPosition(base, lower);
  const float high = LevelPosition(base, upper);
  Ref<MultiStageControlPointValueNormalizer> chain(NewObject<MultiStageControlPointValueNormalizer>());
  if (!chain) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return ControlPointValueNormalizerRef();
  }
  // The base must be the first stage. If it cannot be added, null is returned, since an empty
  // chain would hand levels through unconverted.
  if (chain->AddStage(base) != 0) return ControlPointValueNormalizerRef();  // logged by the queue
  const ControlPointValueNormalizerRef stretch = MakeLinear(ControlPointValue(low), ControlPointValue(high));
  // Without the stretch (logged) the chain still follows the level law, over the whole travel.
  if (stretch) (void)chain->AddStage(stretch);
  return chain;
}

ControlPointValueNormalizerRef MakeLimitedIntegerNormalizer(bool limited, int32_t lower, int32_t upper) {
  const ControlPointValueNormalizerRef base = GetCategory22Normalizer();
  if (!limited) return base;
  // Compared with the offset still on: limits at exactly offset and offset + 32767 narrow nothing
  // and keep the base.
  if (!(lower > kRangeLimitOffset || upper < kRangeLimitOffset + kIntegerMaximum)) return base;
  // Clamps while still in 64 bits, so the cast to int32_t cannot truncate: -5 becomes 0 and 40000
  // becomes 32767.
  const auto clamp = [](int64_t v) {
    return static_cast<int32_t>(v < 0 ? 0 : (v > kIntegerMaximum ? kIntegerMaximum : v));
  };
  return MakeLinear(ControlPointValue(clamp(Unoffset(lower))), ControlPointValue(clamp(Unoffset(upper))));
}

}  // namespace

ControlPointValueNormalizerRef MakeRangeLimitedLinearNormalizer(bool limited, int32_t fullRangeLow,
                                                                int32_t fullRangeHigh, float scale, int32_t lower,
                                                                bool alwaysRebuild,
                                                                const ControlPointValueNormalizerRef& base,
                                                                int32_t upper) {
  // A zero scale keeps the base, as the divisions below need a non-zero divisor.
  if (!limited || !(scale != 0.0f)) return base;
  // Held in 64 bits so that adding it to the full range bounds cannot overflow.
  const int64_t offset = kRangeLimitOffset;
  const bool narrows = lower > fullRangeLow + offset || upper < fullRangeHigh + offset;
  // With alwaysRebuild set, a limited control gets the linear normalizer even when its limits span
  // the full range.
  if (!alwaysRebuild && !narrows) return base;

  const float low = static_cast<float>(fullRangeLow) / scale;
  const float high = static_cast<float>(fullRangeHigh) / scale;
  // The clamp lets limits narrow the range but not widen it. For category 7 the full range 2000 to
  // 2000000 at scale 100 is 20 to 20000; an unshifted upper limit of 500000 gives 5000, and a
  // lower limit of 0 is raised to 20.
  const float a = ClampToRange(static_cast<float>(Unoffset(lower)) / scale, low, high);
  const float b = ClampToRange(static_cast<float>(Unoffset(upper)) / scale, low, high);
  return MakeLinear(ControlPointValue(a), ControlPointValue(b));
}

ControlPointValueNormalizerRef GetRangeLimitedValueNormalizer(int32_t category, bool limited, int32_t lower,
                                                              int32_t upper, bool shortRange) {
  // The range pairs are in the same unscaled units as the unshifted limits, and the scale turns
  // both into the control's values: 7000 to 9900 at 10000 is 0.7 to 0.99.
  switch (category) {
    case 7:
      return MakeRangeLimitedLinearNormalizer(limited, 2000, 2000000, 100.0f, lower, false, GetFrequencyNormalizer(),
                                              upper);
    // The one category that passes alwaysRebuild; its base is used only when limited is false.
    case 8:
      return MakeRangeLimitedLinearNormalizer(limited, 0, 10000, 1.0f, lower, true, GetCategory8Normalizer(), upper);
    case 9:
      return MakeRangeLimitedLinearNormalizer(limited, -360, 360, 1.0f, lower, false, GetCategory9Normalizer(), upper);
    case 12: return MakeLimitedLevelNormalizer(limited, lower, upper);
    case 14:
      return MakeRangeLimitedLinearNormalizer(limited, -1000000, 1000000, 100.0f, lower, false,
                                              GetCategory14Normalizer(), upper);
    // shortRange matters only here and only selects the base; a narrowed range is built without
    // it.
    case 15:
      return MakeRangeLimitedLinearNormalizer(limited, 0, 100, 100.0f, lower, false,
                                              GetCategory15Normalizer(shortRange), upper);
    case 18:
      return MakeRangeLimitedLinearNormalizer(limited, 0, 10000, 100.0f, lower, false, GetCategory18Normalizer(),
                                              upper);
    case 19:
      return MakeRangeLimitedLinearNormalizer(limited, 20, 1000, 100.0f, lower, false, GetCategory19Normalizer(),
                                              upper);
    case 20:
      return MakeRangeLimitedLinearNormalizer(limited, 7000, 9900, 10000.0f, lower, false, GetCategory20Normalizer(),
                                              upper);
    case 21:
      return MakeRangeLimitedLinearNormalizer(limited, 20000, 200000, 10000.0f, lower, false,
                                              GetCategory21Normalizer(), upper);
    case 22: return MakeLimitedIntegerNormalizer(limited, lower, upper);
    case 32:
      return MakeRangeLimitedLinearNormalizer(limited, -100, 100, 100.0f, lower, false, GetPanNormalizer(), upper);
    // Categories not listed have no normalizer and give a null reference, whatever the limits.
    default: return ControlPointValueNormalizerRef();
  }
}

}  // namespace msgkit
