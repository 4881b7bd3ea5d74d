// PageIndexOffsets.h — a page: the primary and secondary index a paged control shows, and a blank flag.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Three int16 components: primary index, secondary index and blank (non-zero: nothing
/// to show). Arithmetic is component-wise in int16 and wraps, so a scaled or offset page
/// never traps on overflow.
struct PageIndexOffsets {
  static constexpr uint32_t kNumComponents = 3;

  int16_t component[kNumComponents] = {0, 0, 0};

  PageIndexOffsets() = default;
  PageIndexOffsets(int16_t primary, int16_t secondary, int16_t blank) : component{primary, secondary, blank} {}

  /// The page handed to a position past the end of a paged list.
  [[nodiscard]] static PageIndexOffsets Blank() { return PageIndexOffsets(0, 0, 1); }

  [[nodiscard]] int16_t Primary() const { return component[0]; }
  [[nodiscard]] int16_t Secondary() const { return component[1]; }
  [[nodiscard]] int16_t BlankFlag() const { return component[2]; }

  PageIndexOffsets& operator+=(const PageIndexOffsets& other) {
    for (uint32_t i = 0; i < kNumComponents; ++i) component[i] = Wrap(int32_t(component[i]) + other.component[i]);
    return *this;
  }
  PageIndexOffsets& operator*=(int16_t factor) {
    for (int16_t& c : component) c = Wrap(int32_t(c) * factor);
    return *this;
  }
  [[nodiscard]] PageIndexOffsets operator+(const PageIndexOffsets& other) const {
    PageIndexOffsets sum = *this;
    return sum += other;
  }
  [[nodiscard]] PageIndexOffsets operator*(int16_t factor) const {
    PageIndexOffsets product = *this;
    return product *= factor;
  }
  bool operator==(const PageIndexOffsets& other) const {
    return component[0] == other.component[0] && component[1] == other.component[1] &&
           component[2] == other.component[2];
  }
  bool operator!=(const PageIndexOffsets& other) const { return !(*this == other); }

  /// "PIO i0=<v> i1=<v> i2=<v>", for diagnostics.
  [[nodiscard]] String ToString() const;

 private:
  [[nodiscard]] static int16_t Wrap(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }
};

}  // namespace msgkit
