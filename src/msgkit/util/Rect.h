// Rect.h — a flattenable rectangle of four float coordinates ("RECT").
#pragma once

#include "msgkit/util/Flattenable.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/Tuple.h"

#include <cstdint>

namespace msgkit {

class String;

/// Four 32-bit floats: left, top, right, bottom (items 0-3); a plain value, never
/// normalised. The default is (0, 0, -1, -1), so right < left and bottom < top.
/// Flattens to 16 bytes in item order, little-endian IEEE singles. Unflatten refuses
/// fewer than 16 bytes (-1, unchanged).
class Rect : public Flattenable, public Tuple<4> {
 public:
  Rect() : Rect(0.0f, 0.0f, -1.0f, -1.0f) {}
  Rect(float left, float top, float right, float bottom) {
    items_[0] = left;
    items_[1] = top;
    items_[2] = right;
    items_[3] = bottom;
  }
  Rect(Point leftTop, Point rightBottom)
      : Rect(leftTop.X(), leftTop.Y(), rightBottom.X(), rightBottom.Y()) {}
  Rect(const Rect&) = default;
  Rect& operator=(const Rect&) = default;

  [[nodiscard]] float Left() const { return items_[0]; }
  [[nodiscard]] float Top() const { return items_[1]; }
  [[nodiscard]] float Right() const { return items_[2]; }
  [[nodiscard]] float Bottom() const { return items_[3]; }
  void Set(float left, float top, float right, float bottom) {
    items_[0] = left;
    items_[1] = top;
    items_[2] = right;
    items_[3] = bottom;
  }

  [[nodiscard]] Point TopLeftCorner() const { return Point(Left(), Top()); }
  [[nodiscard]] Point BottomRightCorner() const { return Point(Right(), Bottom()); }

  /// True for the same object; else all four coordinates equal (NaN never equals).
  [[nodiscard]] bool HasSameCoordinates(const Rect& other) const { return HasSameItems(other); }
  [[nodiscard]] bool operator==(const Rect& other) const { return HasSameItems(other); }

  /// Appends "Rect: leftTop=(<l>,<t>) rightBottom=(<r>,<b>)\n" (each "%f") to
  /// `description`; 0, or -1 out of memory.
  [[nodiscard]] int32_t AppendDescription(String& description) const;

  static constexpr uint32_t kFlattenedBytes = 16;
  [[nodiscard]] bool HasFixedSize() const override { return true; }
  [[nodiscard]] uint32_t TypeCode() const override { return kRectTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override { return kFlattenedBytes; }
  void Flatten(uint8_t* buffer) const override;
  /// Reads the first 16 bytes; -1 and unchanged when fewer are given.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
};

}  // namespace msgkit
