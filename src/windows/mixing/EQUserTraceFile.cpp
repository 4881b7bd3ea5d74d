// EQUserTraceFile.cpp — reads the measured curves (CSV-like text files) that the EQ graph overlays.
#include "windows/mixing/EQUserTraceFile.h"

#include "platform/UniqueDescriptor.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace msgkit {

namespace {

// The longest line the file format has: longer lines are read as several.
constexpr size_t kTraceLineChars = 255;

bool IsTraceSeparator(char c) { return c == ' ' || c == ',' || c == ';'; }

// Reads a number as the C library's atof would, but independent of the locale (the GUI
// sets the user's, which may write decimals with a comma): leading white space skipped,
// anything that is not a number reads as 0.
float ReadTraceNumber(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r'))) ++begin;
  if (begin < end && *begin == '+') ++begin;
  float value = 0.0f;
  const std::from_chars_result result = std::from_chars(begin, end, value);
  if (result.ec != std::errc()) {
    // Out of range: from_chars leaves the value alone; atof gives ±HUGE_VAL or 0.
    if (result.ec == std::errc::result_out_of_range) {
      double wide = 0.0;
      (void)std::from_chars(begin, end, wide);
      return float(wide);
    }
    return 0.0f;
  }
  return value;
}

void ParseTraceLine(const char* line, size_t length, std::vector<EQTracePoint>& out) {
  const char* end = line + length;
  const char* nul = static_cast<const char*>(memchr(line, '\0', length));
  if (nul != nullptr) end = nul;
  const char* hash = static_cast<const char*>(memchr(line, '#', size_t(end - line)));
  if (hash != nullptr) end = hash;
  const char* tokens[2][2] = {};
  int32_t numTokens = 0;
  const char* p = line;
  while (p < end && numTokens < 2) {
    while (p < end && IsTraceSeparator(*p)) ++p;
    if (p == end) break;
    const char* start = p;
    while (p < end && !IsTraceSeparator(*p)) ++p;
    tokens[numTokens][0] = start;
    tokens[numTokens][1] = p;
    ++numTokens;
  }
  if (numTokens < 2) return;
  out.push_back({ReadTraceNumber(tokens[0][0], tokens[0][1]), ReadTraceNumber(tokens[1][0], tokens[1][1])});
}

}  // namespace

void ParseUserTraceText(const char* text, size_t numBytes, std::vector<EQTracePoint>& out) {
  size_t pos = 0;
  while (pos < numBytes) {
    size_t length = 0;
    while (pos + length < numBytes && length < kTraceLineChars) {
      if (text[pos + length++] == '\n') break;
    }
    ParseTraceLine(text + pos, length, out);
    pos += length;
  }
}

int32_t LoadUserTraceFile(const char* path, std::vector<EQTracePoint>& out) {
  out.clear();
  // Non-blocking open: a FIFO would otherwise wait for a writer.
  const platform::UniqueDescriptor fd(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) return -1;
  struct stat info;
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      uint64_t(info.st_size) > kMaxUserTraceFileBytes) {
    return -1;
  }
  std::string bytes(size_t(info.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd.Get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // shrank while we read: take what is there
    got += size_t(n);
  }
  ParseUserTraceText(bytes.data(), got, out);
  return 0;
}

}  // namespace msgkit
