// Flattenable.h — the interface of every object that turns into bytes and back.
#pragma once

#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

/// Interface of objects with a flattened byte form: strings, points, rectangles,
/// messages, byte buffers and value arrays. Has no state of its own. Flatten never
/// fails; Unflatten and the copy operations return 0, or -1 when the bytes or the
/// source cannot be taken (logged only when memory runs out).
class Flattenable {
 public:
  virtual ~Flattenable() = default;

  /// True when every object of the class flattens to the same number of bytes.
  [[nodiscard]] virtual bool HasFixedSize() const = 0;
  [[nodiscard]] virtual uint32_t TypeCode() const = 0;
  /// The number of bytes Flatten writes.
  [[nodiscard]] virtual uint32_t FlattenedSize() const = 0;
  /// Writes exactly FlattenedSize() bytes to `buffer`.
  virtual void Flatten(uint8_t* buffer) const = 0;
  /// True when bytes of `typeCode` can be unflattened into this object:
  /// by default "RAWT" and the object's own type code.
  [[nodiscard]] virtual bool TakesTypeCode(uint32_t typeCode) const;
  /// Rebuilds the object from `numBytes` bytes; 0 or -1.
  [[nodiscard]] virtual int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) = 0;
  /// Makes this object a copy of `source` by flattening it and unflattening the bytes
  /// (on the stack up to 256 bytes, else a heap block); 0 or -1.
  [[nodiscard]] virtual int32_t CopyFromFlattenable(const Flattenable& source);

  /// 0 when `destination` is this object; else -1 when it refuses this object's type
  /// code, else its CopyFromFlattenable(*this).
  [[nodiscard]] int32_t CopyTo(Flattenable& destination) const;
  /// 0 when `source` is this object; else -1 when this object refuses the source's
  /// type code, else CopyFromFlattenable(source).
  [[nodiscard]] int32_t CopyFrom(const Flattenable& source);

 protected:
  // Copying belongs to the concrete classes; protected so a Flattenable is never sliced.
  Flattenable() = default;
  Flattenable(const Flattenable&) = default;
  Flattenable& operator=(const Flattenable&) = default;
};

}  // namespace msgkit
