// MessageFormatInternal.h — the constants of a message's flattened form, for the files that write and read it.
#pragma once

#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit::message_internal {

constexpr uint32_t kMessageFormatCode = MakeTypeCode("PM00");
constexpr uint32_t kMessageHeaderBytes = 12;  // format code, what-code, field count
constexpr uint32_t kFieldRecordFixedBytes = 12;  // name length, type code, data size

}  // namespace msgkit::message_internal
