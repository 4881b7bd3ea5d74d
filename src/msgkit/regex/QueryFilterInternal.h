// QueryFilterInternal.h — archive field names and readers shared by the query filter sources.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit::queryfilter_internal {

// Archive field names, kept as Strings so storing and testing build no temporaries.
inline const String& FieldFn() { static const String name("fn"); return name; }
inline const String& FieldIdx() { static const String name("idx"); return name; }
inline const String& FieldMin() { static const String name("min"); return name; }
inline const String& FieldMax() { static const String name("max"); return name; }
inline const String& FieldType() { static const String name("type"); return name; }
inline const String& FieldOp() { static const String name("op"); return name; }
inline const String& FieldVal() { static const String name("val"); return name; }
inline const String& FieldKid() { static const String name("kid"); return name; }

// Reads an optional LONG field as uint32; `fallback` when it is absent.
inline uint32_t ReadOptionalUint32(const Message& archive, const String& name, uint32_t fallback) {
  int32_t value = 0;
  return archive.ReadInt32(name, 0, value) == 0 ? uint32_t(value) : fallback;
}

}  // namespace msgkit::queryfilter_internal
