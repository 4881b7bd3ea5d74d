// EQUserTraceFile.h — reads the measured curves (CSV-like text files) that the EQ graph overlays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace msgkit {

/// One measured point: frequency in Hz, gain in dB.
struct EQTracePoint {
  float x = 0.0f;
  float y = 0.0f;
};

/// Files larger than this are not traces (a few thousand lines at most); refusing them
/// keeps a path the cue server sent from making the window read without end.
constexpr uint64_t kMaxUserTraceFileBytes = 4u << 20;

/// Appends the points of trace text to `out`, in text order. The text is read in lines
/// of at most 255 characters (a longer line goes in 255-character pieces, each a line);
/// "#" starts a comment; tokens are split at runs of " ", "," and ";" (tabs and line
/// ends are not separators); a line with two or more tokens gives (first, second), a
/// token that is not a number reading as 0; other lines give nothing. Never fails.
void ParseUserTraceText(const char* text, size_t numBytes, std::vector<EQTracePoint>& out);

/// Reads the trace file at `path` into `out` (emptied first): 0, or -1 when it is not
/// a regular file that opens for reading or is larger than kMaxUserTraceFileBytes.
/// Devices, pipes and sockets are refused without blocking.
[[nodiscard]] int32_t LoadUserTraceFile(const char* path, std::vector<EQTracePoint>& out);

}  // namespace msgkit
