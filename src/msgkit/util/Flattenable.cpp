// Flattenable.cpp — default type acceptance and copying through the flattened form.
#include "msgkit/util/Flattenable.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {
// Sources up to this size are copied through a stack buffer, without a heap block.
constexpr uint32_t kStackCopyBytes = 256;
}  // namespace

bool Flattenable::TakesTypeCode(uint32_t typeCode) const {
  return typeCode == kRawTypeCode || typeCode == TypeCode();
}

int32_t Flattenable::CopyFromFlattenable(const Flattenable& source) {
  const uint32_t numBytes = source.FlattenedSize();
  if (numBytes <= kStackCopyBytes) {
    uint8_t stackBytes[kStackCopyBytes];
    source.Flatten(stackBytes);
    return Unflatten(stackBytes, numBytes);
  }
  uint8_t* heapBytes = NewArray<uint8_t>(numBytes);
  if (heapBytes == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  source.Flatten(heapBytes);
  const int32_t result = Unflatten(heapBytes, numBytes);
  delete[] heapBytes;
  return result;
}

int32_t Flattenable::CopyTo(Flattenable& destination) const {
  if (&destination == this) return 0;
  if (!destination.TakesTypeCode(TypeCode())) return -1;
  return destination.CopyFromFlattenable(*this);
}

int32_t Flattenable::CopyFrom(const Flattenable& source) {
  if (&source == this) return 0;
  if (!TakesTypeCode(source.TypeCode())) return -1;
  return CopyFromFlattenable(source);
}

}  // namespace msgkit
