// Point.cpp — Point arithmetic, flattened form and text form.
#include "msgkit/util/Point.h"

#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/String.h"

#include <cstdio>

namespace msgkit {

Point Point::operator+(const Point& other) const { return Point(X() + other.X(), Y() + other.Y()); }

Point Point::operator-(const Point& other) const { return Point(X() - other.X(), Y() - other.Y()); }

// Works axis by axis and is no dot product: (2, 3) * (4, 5) gives (8, 15).
Point Point::operator*(const Point& other) const { return Point(X() * other.X(), Y() * other.Y()); }

Point Point::operator/(const Point& other) const { return Point(X() / other.X(), Y() / other.Y()); }

Point Point::operator/(float divisor) const { return Point(X() / divisor, Y() / divisor); }

int32_t Point::AppendDescription(String& description) const {
  // Large enough for any pair: the longest finite float prints as 47 characters with its sign, so
  // the whole line needs at most 104 bytes with the terminator.
  char text[128];
  snprintf(text, sizeof(text), "Point: %f %f\n", double(X()), double(Y()));
  return description.AppendChars(text);
}

// Nothing checks the room here: `buffer` must hold `kFlattenedBytes`.
void Point::Flatten(uint8_t* buffer) const {
  WriteLittleFloat(buffer, items_[0]);
  WriteLittleFloat(buffer + 4, items_[1]);
}

int32_t Point::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  // Tested before either item is written, so a refusal never leaves half a point.
  if (bytes == nullptr || numBytes < kFlattenedBytes) return -1;
  items_[0] = ReadLittleFloat(bytes);
  items_[1] = ReadLittleFloat(bytes + 4);
  return 0;
}

}  // namespace msgkit
