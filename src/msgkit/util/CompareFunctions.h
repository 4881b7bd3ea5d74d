// CompareFunctions.h — typed compare callbacks for sorting containers, and small range helpers.
#pragma once

#include <cstdint>
#include <utility>

namespace msgkit {

// Each callback has the shape the containers' sorts take: (first, second, cookie) →
// exactly 1 when the first sorts after the second, -1 when before, 0 otherwise. None
// reads the cookie; all are antisymmetric. (String keys: CompareStrings in String.h.)

/// Orders by T's own greater-than test, then its less-than test. Serves any value type
/// with both operators (the control-point value types among them).
template <class T>
[[nodiscard]] inline int32_t CompareByOperators(const T* a, const T* b, void* /*cookie*/) {
  if (*a > *b) return 1;
  if (*a < *b) return -1;
  return 0;
}

[[nodiscard]] inline int32_t CompareInt8Values(const int8_t* a, const int8_t* b, void* cookie) {
  return CompareByOperators(a, b, cookie);
}
[[nodiscard]] inline int32_t CompareUInt8Values(const uint8_t* a, const uint8_t* b, void* cookie) {
  return CompareByOperators(a, b, cookie);
}
[[nodiscard]] inline int32_t CompareInt16Values(const int16_t* a, const int16_t* b, void* cookie) {
  return CompareByOperators(a, b, cookie);
}
[[nodiscard]] inline int32_t CompareUInt16Values(const uint16_t* a, const uint16_t* b,
                                                 void* cookie) {
  return CompareByOperators(a, b, cookie);
}
[[nodiscard]] inline int32_t CompareInt32Values(const int32_t* a, const int32_t* b, void* cookie) {
  return CompareByOperators(a, b, cookie);
}
[[nodiscard]] inline int32_t CompareUInt32Values(const uint32_t* a, const uint32_t* b,
                                                 void* cookie) {
  return CompareByOperators(a, b, cookie);
}
[[nodiscard]] inline int32_t CompareInt64Values(const int64_t* a, const int64_t* b, void* cookie) {
  return CompareByOperators(a, b, cookie);
}
[[nodiscard]] inline int32_t CompareUint64(const uint64_t* a, const uint64_t* b, void* cookie) {
  return CompareByOperators(a, b, cookie);
}
/// A NaN on either side compares equal to everything.
[[nodiscard]] inline int32_t CompareFloatValues(const float* a, const float* b, void* cookie) {
  return CompareByOperators(a, b, cookie);
}
[[nodiscard]] inline int32_t CompareDoubleValues(const double* a, const double* b, void* cookie) {
  return CompareByOperators(a, b, cookie);
}
/// Pointers by address, unsigned. Deduces T when handed to a container of T*.
template <class T>
[[nodiscard]] inline int32_t ComparePointers(T* const* a, T* const* b, void* /*cookie*/) {
  const uintptr_t left = reinterpret_cast<uintptr_t>(*a);
  const uintptr_t right = reinterpret_cast<uintptr_t>(*b);
  return left > right ? 1 : (left < right ? -1 : 0);
}

/// `low` when low > value, else `high` when high < value, else `value`: the low bound is
/// tested first, so inverted bounds give low below it and high elsewhere; a NaN value
/// comes back unchanged. Refers to one of the arguments.
template <class T>
[[nodiscard]] inline const T& Clamp(const T& value, const T& low, const T& high) {
  if (low > value) return low;
  if (high < value) return high;
  return value;
}

/// low <= value <= high (signed); false for every value when the bounds are inverted.
[[nodiscard]] inline bool IsInt32InRange(int32_t value, int32_t low, int32_t high) {
  return low <= value && value <= high;
}

/// Exchanges two variables through a temporary.
template <class T>
inline void SwapValues(T& a, T& b) {
  T held(std::move(a));
  a = std::move(b);
  b = std::move(held);
}

}  // namespace msgkit
