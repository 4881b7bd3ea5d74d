// WebPageText.h — the texts of the file web server's pages: MIME types, escaping, frame lists, status values, sysex and form parsing.
#pragma once

#include "msgkit/util/String.h"

#include <cstddef>
#include <cstdint>

namespace msgkit {

/// Every frame wanted: bits 0..31.
constexpr uint32_t kAllFramesWanted = 0xFFFFFFFFu;
/// The frame index of the frame engine simulator in link replies.
constexpr uint8_t kSimulatorFrameIndex = 56;
/// The most bytes the send-sysex page collects.
constexpr uint32_t kMaxPageSysexBytes = 2048;

/// The content type of a file target, by the text after its last "." compared exactly
/// (".JPG" is not ".jpg"); "application/octet-stream" for anything unknown.
[[nodiscard]] const char* MimeTypeForTarget(const char* target);

/// Appends `text` with "<", ">", "&" and the double quote written as character
/// references, so text taken from a request never becomes markup. -1 when out of memory.
[[nodiscard]] int32_t AppendHtmlEscaped(String* out, const char* text);

/// The frames a page target asks for: the query after "?" as comma-separated numbers
/// 1..32, frame v setting bit v-1 (other numbers and repeats are skipped), optionally in
/// parentheses as the not-found page writes it; no query, or one that begins with "all",
/// wants every frame.
[[nodiscard]] uint32_t ParseWantedFrames(const char* target);

/// " 2, 5": the frame numbers of `wanted` in rising order, the first after a blank and
/// each further one after ", ".
[[nodiscard]] String FormatFrameList(uint32_t wanted);

/// The line name of status value `index` ("???" above 16), and its short name on the
/// small page (null where the small page shows nothing).
[[nodiscard]] const char* StatusValueName(uint32_t index);
[[nodiscard]] const char* StatusValueShortName(uint32_t index);
/// The text of status value `index` with raw `value` ("%u%%", link states, "%.02fms",
/// temperatures, voltages); link states use the small page's words when `small`.
void FormatStatusValue(uint32_t index, uint32_t value, bool small, char* out, size_t outSize);

/// Reads sysex typed as text: each run of hexadecimal digits is one byte (its low 8
/// bits), anything else separates; F0..F6 empties what was collected; at most
/// `maxBytes`. A final F7 after at least two bytes drops the last two (checksum and
/// F7), which the sender adds again. The number of bytes in `out`.
[[nodiscard]] uint32_t ParseSysexText(const char* text, uint8_t* out, uint32_t maxBytes);

/// The checksum of frame sysex over `bytes`: the two's complement of their sum, 7 bits.
[[nodiscard]] uint8_t FrameSysexChecksum(const uint8_t* bytes, uint32_t count);

/// Finds field `name` in a form body ("a=1&b=2", application/x-www-form-urlencoded) and
/// writes its decoded value ("+" a blank, "%XX" a byte) to `out`, cut to `outSize` - 1.
/// -1 when the field is missing, appears twice, or decodes to a NUL or a bad escape.
[[nodiscard]] int32_t FindFormField(const char* body, const char* name, char* out, size_t outSize);

/// The whole not-found answer for `target` (escaped), status line included.
[[nodiscard]] String NotFoundPage(const char* target);

}  // namespace msgkit
