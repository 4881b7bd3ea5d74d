// ValueNormalizerFactory.h — the shared control-position normalizers of each control-point category.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

namespace msgkit {

// Every control of one kind moves by the same law. The getters below hand out
// process-wide normalizers (normalized range 0..1), each made on its first request
// (safe to race from several threads), configured once and kept until the process
// exits. They come back as non-counting references: callers never free them, and the
// objects never change after they are built. Getters that make an object per call or
// per argument say so; those references count.

/// Bool false..true, category 3 (on/off switches).
[[nodiscard]] ControlPointValueNormalizerRef GetCategory3Normalizer();
/// Int32 0..32767, category 22, step int32 1, default 32767.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory22Normalizer();
/// Delay in milliseconds, category 24, step 1.0: for maximum >= 0 a new linear
/// 0.0..maximum on every call (counted); for a negative maximum the shared 0.0..1360.0.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory24Normalizer(float maximum);
/// The same with step 0.1.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory24FineNormalizer(float maximum);
/// Int32 2..30000, category 34, step int32 1.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory34Normalizer();
/// Int32 0..30000, category 44, step int32 1.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory44Normalizer();
/// 0.1..20.0, category 5, step 0.1.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory5Normalizer();
/// 1.0..20.0, category 5, step 0.1.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory5WideNormalizer();
/// 0.1..1.0, category 5, step 0.1.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory5NarrowNormalizer();
/// Level law k = 80 over -90.0..0.0 dB, category 12, step 1.0, default 0.0.
[[nodiscard]] ControlPointValueNormalizerRef GetMeterLevelNormalizer();
/// Level law k = 80 over -90.0..+10.0 dB, category 12, step 1.0, default 0.0, 3 decimals.
[[nodiscard]] ControlPointValueNormalizerRef GetFaderLevelNormalizer();
/// The fader law with step 0.1.
[[nodiscard]] ControlPointValueNormalizerRef GetFineFaderLevelNormalizer();
/// Level law k = 80 over -90.0..+50.0 dB, category 42, step 1.0, default 0.0, 3 decimals.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory42Normalizer();
/// -1.0..+1.0, category 4 (also serves category 32).
[[nodiscard]] ControlPointValueNormalizerRef GetPanNormalizer();
/// -20.0..+20.0 dB, category 11, step 1.0, default 0.0.
[[nodiscard]] ControlPointValueNormalizerRef GetEQGainNormalizer();
/// Exponential 20.0..20000.0 Hz (unclamped), category 7, step 10.0, default 2000.0.
[[nodiscard]] ControlPointValueNormalizerRef GetFrequencyNormalizer();
/// Linear 20.0..20000.0 Hz, category 7, step 1.0, default 2000.0.
[[nodiscard]] ControlPointValueNormalizerRef GetLinearFrequencyNormalizer();
/// Exponential 0.5..100.0, category 6.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory6Normalizer();
/// Int32 isolate state as a flag, category 31.
[[nodiscard]] ControlPointValueNormalizerRef GetIsolateNormalizer();
/// 0.0..100.0, category 18.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory18Normalizer();
/// 0.0..10000.0, category 8.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory8Normalizer();
/// -0.1..1000.0, category 27, step 0.1, 2 decimals.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory27Normalizer();
/// -10000.0..+10000.0, category 14.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory14Normalizer();
/// Int32 -512..512, category 37.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory37Normalizer();
/// -360.0..+360.0, category 9.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory9Normalizer();
/// 0.0..0.99 when `shortRange`, else 0.0..1.0; category 15, 2 decimals.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory15Normalizer(bool shortRange);
/// 0.2..10.0, category 19.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory19Normalizer();
/// Int32 0..14, category 1.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory1Normalizer();
/// 0.7..0.99, category 20.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory20Normalizer();
/// 2.0..20.0, category 21.
[[nodiscard]] ControlPointValueNormalizerRef GetCategory21Normalizer();
/// Exact-match map that swaps false and true both ways, category 3 (buttons that show
/// the opposite of the stored flag).
[[nodiscard]] ControlPointValueNormalizerRef GetBoolInverterNormalizer();

/// Int32 0..999990, category 17, with the given step: one object per step, made on its
/// first request and cached until exit (counted reference; null on out of memory).
[[nodiscard]] ControlPointValueNormalizerRef GetCategory17Normalizer(int32_t step);
/// The equality comparison normalizer for `reference`: one object per value, cached
/// like the step normalizers (a value unequal to itself, a float NaN, is not cached).
[[nodiscard]] ControlPointValueNormalizerRef GetEqualityNormalizer(const ControlPointValue& reference);

/// The control-position normalizer of an address classifier category (3 to 44, where
/// one exists); a null reference for every other code.
[[nodiscard]] ControlPointValueNormalizerRef GetValueNormalizerForCategory(int32_t category);

}  // namespace msgkit
