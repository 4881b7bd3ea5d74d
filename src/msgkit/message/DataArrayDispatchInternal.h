// DataArrayDispatchInternal.h — calls on a Message's field array through the array's own final class.
#pragma once

#include "msgkit/message/AbstractDataArray.h"
#include "msgkit/message/ObjectDataArrays.h"
#include "msgkit/message/PrimitiveDataArrays.h"
#include "msgkit/message/ReferenceDataArrays.h"
#include "msgkit/util/TypeCodes.h"

#include <cassert>
#include <cstdint>
#include <type_traits>

namespace msgkit::message_internal {

template <class Array, class Leaf>
using SameConstness = std::conditional_t<std::is_const_v<Array>, const Leaf, Leaf>;

/// Calls `visit(array)` with `array` seen as its final class when `type`, the type code a
/// field keeps beside its array, names one of the common value classes; any other code
/// gets the array as it is. Each of those codes comes from one final class only (other
/// codes make raw arrays, also seen as their class), so the call inside `visit` is direct
/// and may inline: walking a whole message then costs no virtual call per field.
template <class Array, class Visit>
decltype(auto) VisitAsArrayClass(uint32_t type, Array& array, Visit&& visit) {
  assert(array.TypeCode() == type);
  switch (type) {
    case kBoolTypeCode: return visit(static_cast<SameConstness<Array, BoolDataArray>&>(array));
    case kInt32TypeCode: return visit(static_cast<SameConstness<Array, Int32DataArray>&>(array));
    case kInt64TypeCode: return visit(static_cast<SameConstness<Array, Int64DataArray>&>(array));
    case kFloatTypeCode: return visit(static_cast<SameConstness<Array, FloatDataArray>&>(array));
    case kDoubleTypeCode: return visit(static_cast<SameConstness<Array, DoubleDataArray>&>(array));
    case kStringTypeCode: return visit(static_cast<SameConstness<Array, StringDataArray>&>(array));
    case kMessageTypeCode: return visit(static_cast<SameConstness<Array, MessageDataArray>&>(array));
    default:
      if (IsRawArrayType(type)) return visit(static_cast<SameConstness<Array, ByteBufferDataArray>&>(array));
      return visit(array);
  }
}

}  // namespace msgkit::message_internal
