// SysexValueHelpers.h — 7-bit numbers, tagged values and addresses in frame sysex payloads.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class ControlPointAddress;
class ControlPointValue;

/// Tags of the typed value items of control-point commands and value reports.
constexpr uint8_t kFrameValueTagText = 1;
constexpr uint8_t kFrameValueTagInt32 = 2;
constexpr uint8_t kFrameValueTagInt64 = 3;
constexpr uint8_t kFrameValueTagMessage = 4;
/// Tag of an engine address in an item list.
constexpr uint8_t kFrameAddressTag = 0;

/// Bytes before a value item's payload: tag and 14-bit size.
constexpr uint32_t kSysexValueHeaderBytes = 3;
/// Characters of a text item that are written; the rest is cut.
constexpr uint32_t kMaxSysexTextChars = 1024;
/// Bytes of an engine address as written: tag, parameter, two 14-bit indices, kind.
constexpr uint32_t kEngineAddressBytes = 7;
/// Bytes of a control-point address in its 16-byte form.
constexpr uint32_t kControlPointAddressSysexBytes = 16;

/// Bytes that `numBytes` data bytes take in 7-bit form (a high-bit byte per seven). In
/// 64 bits, so a count read from the wire cannot wrap.
[[nodiscard]] constexpr uint64_t SevenBitFormBytes(uint64_t numBytes) { return numBytes + (numBytes + 6) / 7; }

/// Restores `numBytes` data bytes into `out` from their 7-bit form at `in`: the bytes with
/// their top bits cleared, then one byte per seven whose bit k is the top bit of the k-th
/// (in holds SevenBitFormBytes(numBytes) bytes).
void DecodeSevenBitForm(const uint8_t* in, uint32_t numBytes, uint8_t* out);

/// The unsigned value of `count` 7-bit groups, least significant first; groups past bit
/// 63 are lost.
[[nodiscard]] uint64_t SevenBitBytesToValue64(const uint8_t* bytes, uint32_t count);

/// Payload bytes of `value`'s item after its three header bytes: an int32 takes the fewest
/// groups that hold it (none for 0); an int64 one group more than its value needs
/// (counting one for 0), at most 11; a text its length, at most 1024; a Message its
/// flattened length in 7-bit form plus 10. Other kinds go as an int32 of no groups.
[[nodiscard]] uint32_t GetSysexValueSize(const ControlPointValue& value);
/// Writes `value`'s item (tag, size, payload; text bytes masked to 7 bits) at `out`,
/// which holds kSysexValueHeaderBytes + GetSysexValueSize(value) bytes; the bytes written.
uint32_t WriteValueToSysex(uint8_t* out, const ControlPointValue& value);

/// Reads the value item whose `tag` byte the caller consumed; `cursor` is at its size
/// bytes. 0 with `value` set, or -1 (logged for a bad tag, a bad size or a Message that
/// does not unflatten). Unless fewer than two bytes remain, the cursor moves past the
/// size bytes and the item's declared payload (to `end` when that would run past it).
[[nodiscard]] int32_t ParseNextValueFromSysex(uint8_t tag, const uint8_t*& cursor, const uint8_t* end,
                                              ControlPointValue& value);

/// An engine value's address as the frame's items carry it.
struct EngineAddress {
  uint8_t kind = 0;        // 0..63 on the wire
  uint8_t parameter = 0;   // 0..127
  uint16_t index1 = 0;     // 14 bits
  uint16_t index2 = 0;     // 14 bits
  bool forced = false;     // bit 6 of the kind byte: the engine marks forced updates
};

/// Writes 0 (the address tag), parameter, index 1 and index 2 (two 7-bit bytes each, low
/// first) and the kind byte (with bit 6 when forced); fields are masked to their width.
/// Returns kEngineAddressBytes.
uint32_t WriteEngineAddress(uint8_t* out, const EngineAddress& address);
/// Reads the six bytes after an address tag: -1 (cursor unmoved) when fewer remain before
/// `end`, else 0 with the cursor past them.
[[nodiscard]] int32_t ReadEngineAddress(const uint8_t*& cursor, const uint8_t* end, EngineAddress& address);

/// Reads the 16-byte form (eight components, each two 7-bit bytes, low first, of the
/// component plus 1024) into `address`, whose flag becomes 0.
void ReadControlPointAddress(ControlPointAddress& address, const uint8_t* bytes);

/// "Boot Script" (0), "Project File" (1), "HTML ZIP File" (2), else "Unknown File".
[[nodiscard]] const char* GetFrameFileTypeName(int32_t type);

/// The cue server's key of voice-detection matrix `n`: "voicematrix_<n>".
[[nodiscard]] String VoiceMatrixKey(uint64_t n);

}  // namespace msgkit
