// LogTextEscaping.h — outside text made safe to stand inside one log line.
#pragma once

#include "msgkit/util/String.h"

namespace msgkit {

/// `text` with control characters (and DEL) written as \xNN and backslashes doubled, so a
/// client's text in a log line can neither start a line of its own nor drive a terminal.
/// Bytes from 0x80 up stay as they are (UTF-8 names read as written).
[[nodiscard]] String EscapeLogText(const String& text);
/// As above for a C string; null logs as "(null)".
[[nodiscard]] String EscapeLogText(const char* text);

}  // namespace msgkit
