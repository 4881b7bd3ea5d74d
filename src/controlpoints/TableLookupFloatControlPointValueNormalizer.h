// TableLookupFloatControlPointValueNormalizer.h — a numeric normalizer whose curve is sampled from another one.
#pragma once

#include "controlpoints/FloatControlPointValueNormalizer.h"

#include <cstdint>

namespace msgkit {

/// Replaces a source curve's power and logarithm evaluations by one array read: both
/// directions are sampled at N + 1 evenly spaced fractions when built, and a lookup
/// takes the sample at or below the fraction (truncated, never interpolated). Without
/// a table (out of memory while built, logged) both curves give 0.0. Owns its table,
/// so it cannot be copied.
class TableLookupFloatControlPointValueNormalizer : public FloatControlPointValueNormalizer {
 public:
  /// Takes the source's ends, step, default value and cached floats (not its category,
  /// quantum or decimals). A size of 0 is taken as 1.
  TableLookupFloatControlPointValueNormalizer(const FloatControlPointValueNormalizer& source, uint32_t size);
  TableLookupFloatControlPointValueNormalizer(const TableLookupFloatControlPointValueNormalizer&) = delete;
  TableLookupFloatControlPointValueNormalizer& operator=(const TableLookupFloatControlPointValueNormalizer&) = delete;
  ~TableLookupFloatControlPointValueNormalizer() override;

  [[nodiscard]] float ShapeFraction(float t) const override;
  [[nodiscard]] float UnshapeFraction(float u) const override;

  [[nodiscard]] bool HasTable() const { return table_ != nullptr; }
  [[nodiscard]] uint32_t GetTableSize() const { return size_; }

 private:
  /// The sample index of a fraction: trunc(fraction * N), kept within 0..N (NaN: 0).
  [[nodiscard]] uint32_t SampleIndex(float fraction) const;

  uint32_t size_;
  float* table_ = nullptr;  // shape samples 0..N, then unshape samples 0..N
};

}  // namespace msgkit
