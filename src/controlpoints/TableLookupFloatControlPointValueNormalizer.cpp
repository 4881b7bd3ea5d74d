// TableLookupFloatControlPointValueNormalizer.cpp — sampling a source curve into a table and reading it back.
#include "controlpoints/TableLookupFloatControlPointValueNormalizer.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstddef>

namespace msgkit {

// Samples both directions of a source curve into one array at construction, so that later calls
// turn a fraction into an index and read one entry. The shape half and the unshape half share that
// index calculation and differ only by an offset of size_ + 1.
TableLookupFloatControlPointValueNormalizer::TableLookupFloatControlPointValueNormalizer(
    const FloatControlPointValueNormalizer& source, uint32_t size)
    : size_(size > 0 ? size : 1) {
  CopyRangeFrom(source);
  // For a size of 4 this is 10 floats: shape samples at 0 to 4, unshape samples at 5 to 9.
  const size_t entries = 2 * (static_cast<size_t>(size_) + 1);
  table_ = NewArray<float>(entries);
  if (table_ == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  for (uint32_t i = 0; i <= size_; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(size_);
    table_[i] = source.ShapeFraction(t);
    table_[static_cast<size_t>(size_) + 1 + i] = source.UnshapeFraction(t);
  }
}

TableLookupFloatControlPointValueNormalizer::~TableLookupFloatControlPointValueNormalizer() { delete[] table_; }

uint32_t TableLookupFloatControlPointValueNormalizer::SampleIndex(float fraction) const {
  const float scaled = fraction * static_cast<float>(size_);
  // The base class hands in clamped fractions; direct callers may not.
  if (!(scaled > 0.0f)) return 0;
  // Must precede the cast, since converting a float beyond uint32_t's range is undefined. With
  // size 4, 0.6 scales to 2.4 and reads sample 2, taken at 0.5.
  if (scaled >= static_cast<float>(size_)) return size_;
  return static_cast<uint32_t>(scaled);
}

float TableLookupFloatControlPointValueNormalizer::ShapeFraction(float t) const {
  if (table_ == nullptr) return 0.0f;
  return table_[SampleIndex(t)];
}

float TableLookupFloatControlPointValueNormalizer::UnshapeFraction(float u) const {
  if (table_ == nullptr) return 0.0f;
  return table_[static_cast<size_t>(size_) + 1 + SampleIndex(u)];
}

}  // namespace msgkit
