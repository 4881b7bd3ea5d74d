// ZLibUtilityFunctions.h — Messages compressed into one "_zlib" field and back, with shared codecs.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

class ZlibBlockCodec;

/// Name of the raw field that carries a compressed Message: one "zlic" block of its
/// flattened bytes.
constexpr char kZlibFieldName[] = "_zlib";

/// The process-wide codec of `level` (clamped to 0..9), made on first use and kept for
/// the life of the process. Null when it cannot be made (logged). The caller must hold
/// `GlobalMutex()`: the codecs are shared by every thread.
[[nodiscard]] ZlibBlockCodec* SharedZlibBlockCodec(int32_t level);

/// A Message with `message`'s what-code whose only field "_zlib" holds `message`
/// flattened and compressed at `level`. Without `force` that Message is returned only
/// when it flattens smaller than `message`, else `message` itself. An empty reference, or
/// a Message that already has "_zlib", comes back unchanged. Empty on failure (also
/// before the process set-up object exists, as the shared codecs need the global lock).
[[nodiscard]] MessageRef CompressMessage(const MessageRef& message, int32_t level, bool force);

/// The Message that `message`'s "_zlib" field holds, with `message`'s what-code; other
/// fields of `message` are not carried over. A Message without a raw "_zlib" value comes
/// back unchanged. Empty for a value that is not a byte buffer, a damaged block, one
/// that expands past `MaxExpandedMessageBytes()` (refused before it is inflated), or
/// bytes that are not a flattened Message.
[[nodiscard]] MessageRef DecompressMessage(const MessageRef& message);

/// Largest flattened size `DecompressMessage` expands (default 64 MiB, the stream body
/// limit). Settable by any thread.
void SetMaxExpandedMessageBytes(uint32_t maxBytes);
[[nodiscard]] uint32_t MaxExpandedMessageBytes();

}  // namespace msgkit
