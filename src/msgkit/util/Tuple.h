// Tuple.h — a fixed-length array of float coordinates, the storage of Point and Rect.
#pragma once

#include <cstdint>

namespace msgkit {

/// N float items in index order, copied by value. Indices are not range-tested:
/// callers keep them below N.
template <uint32_t N>
class Tuple {
 public:
  [[nodiscard]] float& operator[](uint32_t index) { return items_[index]; }
  [[nodiscard]] float operator[](uint32_t index) const { return items_[index]; }

 protected:
  /// True for the same object; otherwise float equality item by item, so a NaN item
  /// makes two distinct tuples differ.
  [[nodiscard]] bool HasSameItems(const Tuple& other) const {
    if (this == &other) return true;
    for (uint32_t i = 0; i < N; ++i) {
      if (!(items_[i] == other.items_[i])) return false;
    }
    return true;
  }

  float items_[N] = {};
};

}  // namespace msgkit
