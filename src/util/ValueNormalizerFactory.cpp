// ValueNormalizerFactory.cpp — builds, configures and hands out the per-category position normalizers.
#include "util/ValueNormalizerFactory.h"

#include "controlpoints/ExponentialFloatControlPointValueNormalizer.h"
#include "controlpoints/FloatControlPointValueNormalizer.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/LogarithmicFloatControlPointValueNormalizer.h"
#include "msgkit/system/ProcessMutex.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "util/ComparisonControlPointValueNormalizer.h"
#include "util/DisplayNormalizerInternal.h"
#include "util/IsolateNormalizer.h"
#include "util/MapControlPointValueNormalizer.h"

#include <utility>

namespace msgkit {

namespace {

using Linear = LinearFloatControlPointValueNormalizer;
using Logarithmic = LogarithmicFloatControlPointValueNormalizer;
using Exponential = ExponentialFloatControlPointValueNormalizer;

constexpr float kLevelCurve = 80.0f;
constexpr int32_t kCategory17Maximum = 999990;

// One process-wide normalizer, built and configured by the constructor of a function
// static (so the first request builds it exactly once, even when threads race) and
// destroyed at exit. It holds one count of its own, so a counting Ref made from it by
// mistake can never bring the count to 0 and free a static object.
template <class T>
class SharedNormalizer {
 public:
  template <class Configure, class... Args>
  explicit SharedNormalizer(Configure configure, Args&&... args) : instance_(std::forward<Args>(args)...) {
    instance_.AddReference();
    configure(instance_);
  }
  SharedNormalizer(const SharedNormalizer&) = delete;
  SharedNormalizer& operator=(const SharedNormalizer&) = delete;

  [[nodiscard]] ControlPointValueNormalizerRef Get() { return ControlPointValueNormalizerRef(&instance_, false); }

 private:
  T instance_;
};

// The settings of a float normalizer that the tables give; unset values stay unset.
struct FloatSettings {
  int32_t category;
  ControlPointValue step;
  ControlPointValue defaultValue;
  uint32_t decimals = kNoDecimalRounding;
};

auto Configured(FloatSettings settings) {
  return [settings](FloatControlPointValueNormalizer& normalizer) {
    normalizer.SetCategory(settings.category);
    if (settings.step.GetType() != kValueTypeUnset) normalizer.SetStep(settings.step);
    if (settings.defaultValue.GetType() != kValueTypeUnset) normalizer.SetDefaultValue(settings.defaultValue);
    if (settings.decimals < kNoDecimalRounding) normalizer.SetDecimals(settings.decimals);
  };
}

using display_internal::F;
using display_internal::I;
ControlPointValue Unset() { return ControlPointValue(); }

// Holds the per-argument normalizers of one cache and the lock that guards it.
template <class Key>
struct NormalizerCache {
  ProcessMutex mutex;
  Hashtable<Key, ControlPointValueNormalizerRef> table;
};

// Acquires a cache's mutex for a scope; IsHeld() is false when the wait failed.
class CacheLock {
 public:
  explicit CacheLock(ProcessMutex& mutex) : mutex_(mutex), held_(mutex.Acquire() == 0) {}
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;
  ~CacheLock() {
    if (held_) (void)mutex_.Release();  // a failed release leaves nothing to undo
  }
  [[nodiscard]] bool IsHeld() const { return held_; }

 private:
  ProcessMutex& mutex_;
  bool held_;
};

// A new counted linear delay normalizer 0.0..maximum.
ControlPointValueNormalizerRef MakeDelayNormalizer(float maximum, float step) {
  Ref<Linear> made(NewObject<Linear>(F(0.0f), F(maximum), 0.0f, 1.0f));
  if (!made) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return ControlPointValueNormalizerRef();
  }
  made->SetCategory(24);
  made->SetStep(F(step));
  return made;
}

}  // namespace

ControlPointValueNormalizerRef GetCategory3Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({3, Unset(), Unset()}), ControlPointValue(false),
                                         ControlPointValue(true), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory22Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({22, I(1), I(32767)}), I(0), I(32767), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory24Normalizer(float maximum) {
  if (maximum >= 0.0f) return MakeDelayNormalizer(maximum, 1.0f);
  static SharedNormalizer<Linear> shared(Configured({24, F(1.0f), Unset()}), F(0.0f), F(1360.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory24FineNormalizer(float maximum) {
  if (maximum >= 0.0f) return MakeDelayNormalizer(maximum, 0.1f);
  static SharedNormalizer<Linear> shared(Configured({24, F(0.1f), Unset()}), F(0.0f), F(1360.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory34Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({34, I(1), Unset()}), I(2), I(30000), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory44Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({44, I(1), Unset()}), I(0), I(30000), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory5Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({5, F(0.1f), Unset()}), F(0.1f), F(20.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory5WideNormalizer() {
  static SharedNormalizer<Linear> shared(Configured({5, F(0.1f), Unset()}), F(1.0f), F(20.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory5NarrowNormalizer() {
  static SharedNormalizer<Linear> shared(Configured({5, F(0.1f), Unset()}), F(0.1f), F(1.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetMeterLevelNormalizer() {
  static SharedNormalizer<Logarithmic> shared(Configured({12, F(1.0f), F(0.0f)}), kLevelCurve, F(-90.0f), F(0.0f),
                                              0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetFaderLevelNormalizer() {
  static SharedNormalizer<Logarithmic> shared(Configured({12, F(1.0f), F(0.0f), 3}), kLevelCurve, F(-90.0f),
                                              F(10.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetFineFaderLevelNormalizer() {
  static SharedNormalizer<Logarithmic> shared(Configured({12, F(0.1f), F(0.0f), 3}), kLevelCurve, F(-90.0f),
                                              F(10.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory42Normalizer() {
  static SharedNormalizer<Logarithmic> shared(Configured({42, F(1.0f), F(0.0f), 3}), kLevelCurve, F(-90.0f),
                                              F(50.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetPanNormalizer() {
  static SharedNormalizer<Linear> shared(Configured({4, Unset(), Unset()}), F(-1.0f), F(1.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetEQGainNormalizer() {
  static SharedNormalizer<Linear> shared(Configured({11, F(1.0f), F(0.0f)}), F(-20.0f), F(20.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetFrequencyNormalizer() {
  static SharedNormalizer<Exponential> shared(Configured({7, F(10.0f), F(2000.0f)}), F(20.0f), F(20000.0f), 0.0f,
                                              1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetLinearFrequencyNormalizer() {
  static SharedNormalizer<Linear> shared(Configured({7, F(1.0f), F(2000.0f)}), F(20.0f), F(20000.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory6Normalizer() {
  static SharedNormalizer<Exponential> shared(Configured({6, Unset(), Unset()}), F(0.5f), F(100.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetIsolateNormalizer() {
  static SharedNormalizer<IsolateNormalizer> shared([](IsolateNormalizer& normalizer) { normalizer.SetCategory(31); });
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory18Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({18, Unset(), Unset()}), F(0.0f), F(100.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory8Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({8, Unset(), Unset()}), F(0.0f), F(10000.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory27Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({27, F(0.1f), Unset(), 2}), F(-0.1f), F(1000.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory14Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({14, Unset(), Unset()}), F(-10000.0f), F(10000.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory37Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({37, Unset(), Unset()}), I(-512), I(512), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory9Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({9, Unset(), Unset()}), F(-360.0f), F(360.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory15Normalizer(bool shortRange) {
  if (shortRange) {
    static SharedNormalizer<Linear> shortShared(Configured({15, Unset(), Unset(), 2}), F(0.0f), F(0.99f), 0.0f, 1.0f);
    return shortShared.Get();
  }
  static SharedNormalizer<Linear> shared(Configured({15, Unset(), Unset(), 2}), F(0.0f), F(1.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory19Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({19, Unset(), Unset()}), F(0.2f), F(10.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory1Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({1, Unset(), Unset()}), I(0), I(14), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory20Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({20, Unset(), Unset()}), F(0.7f), F(0.99f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory21Normalizer() {
  static SharedNormalizer<Linear> shared(Configured({21, Unset(), Unset()}), F(2.0f), F(20.0f), 0.0f, 1.0f);
  return shared.Get();
}

ControlPointValueNormalizerRef GetBoolInverterNormalizer() {
  static SharedNormalizer<MapControlPointValueNormalizer> shared(
      [](MapControlPointValueNormalizer& normalizer) {
        normalizer.SetCategory(3);
        // A failed insertion was logged; the map then leaves that flag unconverted.
        (void)normalizer.AddMapping(ControlPointValue(false), ControlPointValue(true));
        (void)normalizer.AddMapping(ControlPointValue(true), ControlPointValue(false));
      },
      true);
  return shared.Get();
}

ControlPointValueNormalizerRef GetCategory17Normalizer(int32_t step) {
  static NormalizerCache<int32_t> cache;
  CacheLock lock(cache.mutex);
  if (!lock.IsHeld()) {
    WriteLogLine(kLogError, "GetCategory17Normalizer: cannot lock the step cache\n");
    return ControlPointValueNormalizerRef();
  }
  if (const ControlPointValueNormalizerRef* cached = cache.table.GetValuePointer(step)) return *cached;

  Ref<Linear> made(NewObject<Linear>(I(0), I(kCategory17Maximum), 0.0f, 1.0f));
  if (!made) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return ControlPointValueNormalizerRef();
  }
  made->SetCategory(17);
  made->SetStep(I(step));
  const ControlPointValueNormalizerRef normalizer(made);
  // Uncached after a logged failure to grow: the caller still gets a working object.
  (void)cache.table.PutValue(step, normalizer);
  return normalizer;
}

ControlPointValueNormalizerRef GetEqualityNormalizer(const ControlPointValue& reference) {
  static NormalizerCache<ControlPointValue> cache;
  CacheLock lock(cache.mutex);
  if (!lock.IsHeld()) {
    WriteLogLine(kLogError, "GetEqualityNormalizer: cannot lock the equality cache\n");
    return ControlPointValueNormalizerRef();
  }
  if (const ControlPointValueNormalizerRef* cached = cache.table.GetValuePointer(reference)) return *cached;

  Ref<ComparisonControlPointValueNormalizer> made(
      NewObject<ComparisonControlPointValueNormalizer>(reference, kCompareEqual));
  if (!made) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return ControlPointValueNormalizerRef();
  }
  const ControlPointValueNormalizerRef normalizer(made);
  // A NaN would never be found again, and every request would add an entry.
  if (reference == reference) (void)cache.table.PutValue(reference, normalizer);
  return normalizer;
}

ControlPointValueNormalizerRef GetValueNormalizerForCategory(int32_t category) {
  switch (category) {
    case 3: return GetCategory3Normalizer();
    case 4: return GetPanNormalizer();
    case 5: return GetCategory5Normalizer();
    case 6: return GetCategory6Normalizer();
    case 7: return GetFrequencyNormalizer();
    case 8: return GetCategory8Normalizer();
    case 9: return GetCategory9Normalizer();
    case 11: return GetEQGainNormalizer();
    case 12: return GetFaderLevelNormalizer();
    case 15: return GetCategory15Normalizer(false);
    case 17: return GetCategory17Normalizer(100);
    case 18: return GetCategory18Normalizer();
    case 19: return GetCategory19Normalizer();
    case 20: return GetCategory20Normalizer();
    case 21: return GetCategory21Normalizer();
    case 22: return GetCategory22Normalizer();
    case 24: return GetCategory24Normalizer(-1.0f);
    case 27: return GetCategory27Normalizer();
    case 31: return GetIsolateNormalizer();
    case 32: return GetPanNormalizer();  // keeps its category code 4
    case 34: return GetCategory34Normalizer();
    case 42: return GetCategory42Normalizer();
    case 44: return GetCategory44Normalizer();
    default: return ControlPointValueNormalizerRef();
  }
}

}  // namespace msgkit
