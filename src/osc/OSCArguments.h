// OSCArguments.h — control-point values, addresses, Messages and address sets as OSC arguments, both ways.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

// Writers take a cursor and the end of the room, add the argument's tag to `typeTags`
// and move the cursor; they return -1 and write nothing (tag included) when the
// argument does not fit. Readers take a cursor and the end of the argument bytes, read
// only what lies before the end, and move the cursor; -1 on any fault.
//
// Value tags: N unset, T/F bool, f float, i int32, s string, P point (x, y floats), M
// Message blob, C configuration (its archive as a Message blob), A address blob, h
// int64 (t, an OSC time tag, reads as an int64). Numbers are big-endian.
// Address blob: uint32 byte count 2k, k int16 components up to the last non-zero one,
// two zero bytes when k is odd. Message blob: uint32 count S, the flattened Message,
// zeros up to a multiple of 4.

/// Writes `text`, its zero and zeros up to a multiple of 4 at the cursor; -1 (nothing
/// written) when that does not fit before `end`.
[[nodiscard]] int32_t AppendPaddedString(uint8_t*& cursor, const uint8_t* end, const char* text);

[[nodiscard]] int32_t AppendValueArgument(uint8_t*& cursor, const uint8_t* end, String& typeTags,
                                          const ControlPointValue& value);
/// Reads one argument of `tag` into `value`. Failures (unknown tag, too few bytes, a
/// string not terminated and padded in the bytes left, a blob holding no Message, a
/// configuration that does not restore) are logged with `methodName`; after a failed
/// string the cursor stands at `end`, so every later argument fails too.
[[nodiscard]] int32_t ParseValueArgument(const char* methodName, char tag, const uint8_t*& cursor,
                                         const uint8_t* end, ControlPointValue& value);

/// The address blob; `tag` is 'A' for a value and 'b' in replies.
[[nodiscard]] int32_t AppendAddressArgument(uint8_t*& cursor, const uint8_t* end, String& typeTags,
                                            const ControlPointAddress& address, char tag);
/// Reads an address blob: the first min(count / 2, 8) components, the rest and the flag
/// 0. -1 (cursor unchanged) when the padded blob does not lie before `end`.
[[nodiscard]] int32_t ParseAddressArgument(const uint8_t*& cursor, const uint8_t* end, ControlPointAddress& address);

/// The Message blob; `tag` is 'M' or 'C'. A null Message is written as an empty one.
[[nodiscard]] int32_t AppendMessageArgument(uint8_t*& cursor, const uint8_t* end, String& typeTags,
                                            const MessageRef& message, char tag);
/// Reads a Message blob into a new pooled Message (nesting limited as for every
/// Message). -1 (cursor unchanged) when the blob does not lie before `end` or does not
/// hold a Message.
[[nodiscard]] int32_t ParseMessageArgument(const uint8_t*& cursor, const uint8_t* end, MessageRef& message);

/// Makes a single-address set of `address` and merges it into `accumulator`; -1 when
/// the set cannot be made or merged.
[[nodiscard]] int32_t AddSingleAddress(const ControlPointAddress& address, ControlPointAddressSetRef& accumulator);

/// Reads the address set that a method's arguments begin with. `dataCursor` stands on
/// the type-tag string (its ','), `tagCursor` on the first tag to read inside it. One
/// 's' argument holds address texts separated by ';' (each an indexed block read
/// one-based, names first); or a run of 'b' blobs gives one address each, or in
/// `blockMode` pairs of corners (a last unpaired blob is one address). On return the
/// data cursor is past what was read and the tag cursor on the first tag not read.
/// Null, logged "Couldn't parse address set ...", when nothing could be read.
[[nodiscard]] ControlPointAddressSetRef ParseAddressSetArguments(const char* methodName, const uint8_t*& dataCursor,
                                                                 const char*& tagCursor, const uint8_t* end,
                                                                 bool blockMode);

}  // namespace msgkit
