// IPAliasTable.h — the frame's IP alias table and the 12-character address fields of frame sysexes.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Alias name (12 characters, blank-padded) → its entry: 12-character fields, each a
/// twelve-digit IPv4 address or another alias name.
using IPAliasTable = Hashtable<String, String>;

/// Characters of one address or alias field.
constexpr uint32_t kIPAliasFieldChars = 12;
/// Aliases a table takes from the frame; further new names are refused (logged).
constexpr uint32_t kMaxIPAliases = 4096;

/// The unsigned value of `count` 7-bit groups, the first least significant; groups past
/// bit 31 are lost.
[[nodiscard]] uint32_t SevenBitBytesToValue(const uint8_t* bytes, uint32_t count);

/// The address of a twelve-digit text, three digits per octet, most significant first
/// ("192168001010" is 192.168.1.10); each group is read as a decimal number and keeps its
/// low 8 bits. 0 for a text shorter than 12 characters.
[[nodiscard]] uint32_t ParseTwelveDigitIPAddress(const String& text);

/// Fills `table` from the alias-table sysex payload: a non-zero first byte empties the
/// table first; then, while at least 24 bytes remain, records of a 12-byte name, a
/// 12-byte first field and any number of continuation fields (0x7F and 12 bytes). A name
/// replaces its earlier entry. Nothing happens for `length` 0. Out of memory or the alias
/// limit stops the parse (logged).
void ParseIPAliasTableFromSysex(IPAliasTable& table, const uint8_t* bytes, uint32_t length);

/// Resolves a field text (at most 12 characters are read) through `table`, aliases
/// expanded depth-first and each field visited once, and appends the non-zero addresses
/// in the order their fields were first met (255.255.255.255 passes as it is). An
/// unresolvable field is logged ("Couldn't resolve %s IP Alias …", `listName` naming
/// the kind of list) and skipped; a text that only leads back to itself logs the
/// infinite-loop line. -1 only when memory runs out (logged).
[[nodiscard]] int32_t ResolveIPAddressList(const char* text, const IPAliasTable& table, const char* listName,
                                           Queue<uint32_t>& out);

}  // namespace msgkit
