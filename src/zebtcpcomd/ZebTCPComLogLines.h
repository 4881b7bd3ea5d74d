// ZebTCPComLogLines.h — turns the frame link daemon's log text into log-line sysex payloads for its clients.
#pragma once

#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdarg>
#include <cstdint>

namespace msgkit {

/// One log call is formatted into this many bytes (2047 characters and the terminator).
constexpr uint32_t kLogCallBufferBytes = 2048;
/// Characters of a marked line carried by one log sysex.
constexpr uint32_t kMaxLogSysexChars = 112;
/// 1F 7E 00 3E <device> 01 n: manufacturer, class 0, reply marker 62, sender, command, count.
constexpr uint32_t kLogSysexHeaderBytes = 7;
/// Put in front of every forwarded line, after the level marker.
constexpr const char* kForwardedLogPrefix = "zebtcpcomd: ";

/// The payload (without F0, checksum and F7) of one forwarded log line.
struct LogSysexPayload {
  uint8_t bytes[kLogSysexHeaderBytes + kMaxLogSysexChars] = {};
  uint32_t length = 0;
};

/// Is a log call of `level` forwarded at all? Critical to information; debug and trace not.
[[nodiscard]] bool IsForwardedLogLevel(int32_t level);

/// Formats one log call into at most 2047 characters and appends them to `pending`.
/// 0, or -1 (logged) when the text cannot grow.
[[nodiscard]] int32_t AppendLogCallText(String& pending, const char* format, va_list args);

/// Removes every line that a line feed ends from `pending` (the rest stays for the next
/// call) and appends one payload per non-empty line to `out`: 1F 7E 00 3E `deviceId` 01 n,
/// then the first n = min(length, 112) characters of the marked line, the marker being
/// "&c", "&e" or "&w" for `level` 1, 2 or 3 (none for 4) followed by "zebtcpcomd: ".
/// Characters outside 7-bit ASCII become '?', so a line can never end its frame early.
/// Unended text of 2047 characters or more goes out as one line, so `pending` stays bounded.
/// With `deviceId` 127 or above lines are consumed but nothing is built. 0, or -1 when
/// `out` cannot grow (logged; the remaining lines are dropped).
[[nodiscard]] int32_t TakeLogSysexPayloads(String& pending, int32_t level, uint8_t deviceId,
                                           Queue<LogSysexPayload>& out);

}  // namespace msgkit
