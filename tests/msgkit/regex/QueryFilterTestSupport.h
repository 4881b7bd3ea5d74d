// QueryFilterTestSupport.h — shorthands of the query filter tests: a filter of a kind, a byte buffer of bytes.
#pragma once

#include "ArchiveBytes.h"
#include "msgkit/regex/QueryFilter.h"
#include "msgkit/util/ByteBuffer.h"

#include <cstdint>
#include <utility>

namespace msgkit::qftest {

// A new filter of kind T, built from the constructor arguments.
template <class T, class... Args>
ConstQueryFilterRef Make(Args&&... args) {
  return ConstQueryFilterRef(NewObject<T>(std::forward<Args>(args)...));
}

// A pooled buffer holding `bytes`.
inline ByteBufferRef BufferOf(const Bytes& bytes) {
  return ObtainByteBufferFromPool(uint32_t(bytes.size()), bytes.data());
}

}  // namespace msgkit::qftest
