// ZebTCPComLogLines.cpp — turns the frame link daemon's log text into log-line sysex payloads for its clients.
#include "zebtcpcomd/ZebTCPComLogLines.h"

#include "msgkit/util/Log.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint8_t kLogReplyDevice = 0x3E;
constexpr uint8_t kLogCommand = 0x01;
// A device id must fit a seven-bit data byte. TakeLogSysexPayloads builds only for ids below this
// value, so 127 itself already means that no payload is made.
constexpr uint8_t kMaxDeviceId = 127;

const char* LevelMarker(int32_t level) {
  switch (level) {
    case kLogCritical: return "&c";
    case kLogError: return "&e";
    case kLogWarning: return "&w";
    default: return "";
  }
}

// Fills header, marker, prefix and line in that order under one shared character limit. The line
// "ok" at level 3 gives 2 + 12 + 2 = 16 characters, so the count byte is 16 and the length 23. A
// warning line keeps at most 112 - 14 = 98 characters of its own.
void BuildPayload(const char* line, uint32_t lineLength, int32_t level, uint8_t deviceId, LogSysexPayload* out) {
  const uint8_t header[] = {0x1F, 0x7E, 0x00, kLogReplyDevice, deviceId, kLogCommand, 0};
  memcpy(out->bytes, header, sizeof(header));
  uint32_t count = 0;
  auto take = [&](const char* text, uint32_t length) {
    for (uint32_t i = 0; i < length && count < kMaxLogSysexChars; ++i) {
      // Without the cast, a byte such as 0xE9 would be negative where char is signed and would
      // pass the test below.
      const uint8_t c = static_cast<uint8_t>(text[i]);
      out->bytes[kLogSysexHeaderBytes + count++] = c < 0x80 ? c : '?';
    }
  };
  const char* marker = LevelMarker(level);
  take(marker, static_cast<uint32_t>(strlen(marker)));
  take(kForwardedLogPrefix, static_cast<uint32_t>(strlen(kForwardedLogPrefix)));
  take(line, lineLength);
  // Overwrites the zero placeholder that ended the header. The count is at most 112, so it stays a
  // seven-bit byte.
  out->bytes[kLogSysexHeaderBytes - 1] = static_cast<uint8_t>(count);
  out->length = kLogSysexHeaderBytes + count;
}

}  // namespace

bool IsForwardedLogLevel(int32_t level) { return level >= kLogCritical && level <= kLogInfo; }

int32_t AppendLogCallText(String& pending, const char* format, va_list args) {
  char text[kLogCallBufferBytes];
  va_list copy;
  // vsnprintf uses up the list it is given; working on a copy leaves the caller's `args` usable.
  va_copy(copy, args);
  const int written = vsnprintf(text, sizeof(text), format, copy);
  va_end(copy);
  // `written` is the length the full text would have had and may exceed the buffer, so the append
  // relies on the terminator in `text` instead.
  if (written <= 0) return 0;
  return pending.AppendChars(text);
}

int32_t TakeLogSysexPayloads(String& pending, int32_t level, uint8_t deviceId, Queue<LogSysexPayload>& out) {
  uint32_t lineStart = 0;
  int32_t result = 0;
  // With "a\n\nb" the feeds are at 1 and 2: "a" becomes a payload, the empty line is skipped, and
  // `lineStart` ends at 3, which leaves "b" pending.
  for (int32_t feed = pending.IndexOfChar('\n'); feed >= 0; feed = pending.IndexOfChar('\n', lineStart)) {
    const uint32_t lineLength = static_cast<uint32_t>(feed) - lineStart;
    // After a failed append the loop still runs on, so the remaining lines are consumed and do not
    // come back on the next call.
    if (result == 0 && lineLength > 0 && deviceId < kMaxDeviceId) {
      LogSysexPayload payload;
      BuildPayload(pending.Cstr() + lineStart, lineLength, level, deviceId, &payload);
      if (out.AppendItem(payload) != 0) result = -1;  // logged by the queue
    }
    lineStart = static_cast<uint32_t>(feed) + 1;
  }
  if (lineStart > 0) pending = pending.Substring(lineStart);
  // Text that never meets a line feed must not grow without bound: past one call's
  // worth it goes out as a line of its own.
  if (pending.Length() >= kLogCallBufferBytes - 1) {
    if (result == 0 && deviceId < kMaxDeviceId) {
      LogSysexPayload payload;
      BuildPayload(pending.Cstr(), pending.Length(), level, deviceId, &payload);
      if (out.AppendItem(payload) != 0) result = -1;  // logged by the queue
    }
    pending = String();
  }
  return result;
}

}  // namespace msgkit
