// Point.h — a flattenable pair of float coordinates ("BPNT").
#pragma once

#include "msgkit/util/Flattenable.h"
#include "msgkit/util/Tuple.h"

#include <cstdint>

namespace msgkit {

class String;

/// Two 32-bit floats, x (item 0) and y (item 1); a plain value. Flattens to 8 bytes,
/// x then y, little-endian IEEE singles. Unflatten refuses fewer than 8 bytes (-1,
/// unchanged). Arithmetic follows IEEE rules: dividing by 0 gives infinity or NaN.
class Point : public Flattenable, public Tuple<2> {
 public:
  Point() = default;
  Point(float x, float y) {
    items_[0] = x;
    items_[1] = y;
  }
  Point(const Point&) = default;
  Point& operator=(const Point&) = default;

  [[nodiscard]] float X() const { return items_[0]; }
  [[nodiscard]] float Y() const { return items_[1]; }
  void SetX(float x) { items_[0] = x; }
  void SetY(float y) { items_[1] = y; }
  void Set(float x, float y) {
    items_[0] = x;
    items_[1] = y;
  }

  /// True for the same object; else both coordinates equal (NaN never equals).
  [[nodiscard]] bool operator==(const Point& other) const { return HasSameItems(other); }
  [[nodiscard]] Point operator+(const Point& other) const;
  [[nodiscard]] Point operator-(const Point& other) const;
  [[nodiscard]] Point operator*(const Point& other) const;
  [[nodiscard]] Point operator/(const Point& other) const;
  [[nodiscard]] Point operator/(float divisor) const;

  /// Appends "Point: <x> <y>\n" (each "%f") to `description`; 0, or -1 out of memory.
  [[nodiscard]] int32_t AppendDescription(String& description) const;

  static constexpr uint32_t kFlattenedBytes = 8;
  [[nodiscard]] bool HasFixedSize() const override { return true; }
  [[nodiscard]] uint32_t TypeCode() const override { return kPointTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override { return kFlattenedBytes; }
  void Flatten(uint8_t* buffer) const override;
  /// Reads the first 8 bytes; -1 and unchanged when fewer are given.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
};

}  // namespace msgkit
