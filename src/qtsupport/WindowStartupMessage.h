// WindowStartupMessage.h — the bytes a window child process reads on its standard input.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"

#include <cstdint>

namespace msgkit {

/// Largest start-up message read from standard input: a flattened message of at most
/// kMaxMessageFileBytes, two letters per byte, plus the flag byte.
constexpr uint32_t kMaxWindowStartupBytes = 2u * 64 * 1024 * 1024 + 1;

/// [force-visible byte 1 or 0][n letters 'A' + (b & 0x0F)][n letters 'A' + (b >> 4)] for
/// the n flattened bytes of `message`, so no byte the child reads is a terminal control.
/// Empty on out of memory.
[[nodiscard]] ByteBufferRef EncodeWindowStartupMessage(const Message& message, bool forceVisible);
/// Reads the layout above: the force-visible flag is byte 0 being non-zero; a trailing odd
/// byte is ignored. -1 when the bytes do not unflatten into a message (one byte or none
/// included).
[[nodiscard]] int32_t DecodeWindowStartupMessage(const uint8_t* bytes, uint32_t numBytes, Message& out,
                                                 bool& outForceVisible);

}  // namespace msgkit
