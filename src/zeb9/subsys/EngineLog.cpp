// EngineLog.cpp — the simulated card's log path: debug text to standard output and the link, and the debug storage.
#include "zeb9/subsys/EngineLog.h"

#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zebcpxd/MemoryAccounting.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace msgkit::engine {

namespace {

// Carries log lines along two paths: at once to standard output and the link, and into a fixed
// block of memory for later reading. LogMessage feeds both, StoreDebugText only the memory and
// SendDebugText only the live path. They share one DebugSink, and LogMessage and StoreDebugText do
// nothing until CreateDebugStorage has succeeded. A stored line is the marker 0xFF, a level byte,
// the text and a NUL; level and text are cut to 7 bits, so only a marker can be 0xFF.
constexpr uint8_t kStoredLineMarker = 0xFF;
constexpr uint8_t kDebugTextCommand = 1;
constexpr uint8_t kClassSystem = 0;

// Only the storage is owned and freed here; manager and syssub are borrowed and must stay valid
// until the sink is cleared.
struct DebugSink {
  uint8_t* storage = nullptr;
  uint32_t position = 0;
  MIDISubSystemManager* manager = nullptr;
  SubsystemRecord* syssub = nullptr;
  bool echo = true;
};

DebugSink& Sink() {
  static DebugSink sink;
  return sink;
}

}  // namespace

bool CreateDebugStorage(MIDISubSystemManager* manager, SubsystemRecord* syssub) {
  // The earlier storage goes first, so a failed allocation leaves none at all and logging stays
  // off.
  DestroyDebugStorage();
  auto* storage = static_cast<uint8_t*>(msgkitAlloc(kDebugStorageBytes));
  if (storage == nullptr) return false;
  memset(storage, 0, kDebugStorageBytes);
  DebugSink& sink = Sink();
  sink.storage = storage;
  sink.position = 0;
  sink.manager = manager;
  sink.syssub = syssub;
  return true;
}

void DestroyDebugStorage() {
  DebugSink& sink = Sink();
  msgkitFree(sink.storage);
  // The echo setting outlives the storage, so replacing or destroying it does not turn printing
  // back on.
  const bool echo = sink.echo;
  sink = DebugSink();
  sink.echo = echo;
}

bool DebugStorageExists() { return Sink().storage != nullptr; }

void ClearDebugStorage() {
  DebugSink& sink = Sink();
  if (sink.storage == nullptr) return;
  memset(sink.storage, 0, kDebugStorageBytes);
  sink.position = 0;
}

void SetDebugTextEcho(bool on) { Sink().echo = on; }

void SendDebugText(uint8_t command, uint32_t length, const char* text) {
  DebugSink& sink = Sink();
  if (sink.echo) {
    printf(": %.*s\n", int(length), text);
    fflush(stdout);  // the server program's window reads this pipe line by line
  }
  if (sink.syssub == nullptr || sink.manager == nullptr || sink.syssub->enabled == 0) return;
  if (length > kMaxLinkTextBytes) return;
  // The reply is built in the manager's own buffer, so a log call overwrites whatever was being
  // prepared there.
  MIDISysEx& reply = sink.manager->ReplyBuffer();
  sink.manager->BuildReplySysex(&reply, kClassSystem, command, uint8_t(length),
                                reinterpret_cast<const uint8_t*>(text));
  (void)sink.manager->Output(&reply);  // a failed send closes the link; the tick reconnects
}

void SendDebugString(const char* text) { SendDebugText(kDebugTextCommand, uint32_t(strlen(text)), text); }

// The character has no NUL after it; this works because SendDebugText goes by the length.
void SendDebugChar(char c) { SendDebugText(kDebugTextCommand, 1, &c); }

namespace {

void StoreLine(uint8_t level, const char* text) {
  DebugSink& sink = Sink();
  if (sink.storage == nullptr) return;
  uint32_t length = uint32_t(strnlen(text, kMaxStoredTextBytes));
  // A line that would not fit with its marker, level and NUL wipes the whole storage.
  if (kDebugStorageBytes - sink.position < length + 8) ClearDebugStorage();
  // Taken only after the room check, because a wipe moves position back to 0. For a 128-character
  // line the check wants 136 free bytes, so at position 32633, with 135 left, the storage is
  // wiped.
  uint8_t* at = sink.storage + sink.position;
  *at++ = kStoredLineMarker;
  *at++ = level & 0x7F;
  for (uint32_t i = 0; i < length; ++i) *at++ = uint8_t(text[i]) & 0x7F;
  *at++ = 0;
  sink.position += length + 3;
}

}  // namespace

void StoreDebugText(uint8_t level, const char* format, ...) {
  if (Sink().storage == nullptr) return;  // nothing would keep the line
  constexpr size_t kFormattedBytes = 256;
  static_assert(kMaxStoredTextBytes < kFormattedBytes, "a plain text is kept as its formatting would be");
  if (strchr(format, '%') == nullptr) {
    StoreLine(level, format);  // a plain text is its own formatting
    return;
  }
  char text[kFormattedBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  StoreLine(level, text);
}

void LogMessage(const char* format, ...) {
  if (!DebugStorageExists()) return;
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // Trailing line ends are stripped, but one character is kept, so a lone newline stays as it is.
  size_t length = strlen(text);
  while (length > 1 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
  text[length] = '\0';
  if (length > kMaxLinkTextBytes) {
    SendDebugString("Length exceeded");
  } else {
    SendDebugText(kDebugTextCommand, uint32_t(length), text);
  }
  StoreLine(0, text);
}

void ForEachStoredLine(void (*visit)(void* context, uint8_t level, const char* text), void* context) {
  DebugSink& sink = Sink();
  if (sink.storage == nullptr) return;
  uint32_t at = 0;
  while (at + 2 < sink.position) {
    // A text byte of 0x80 is stored as 0 and ends the line early for this reader; stepping on to
    // the next marker finds the following line again.
    if (sink.storage[at] != kStoredLineMarker) {
      ++at;
      continue;
    }
    // Points into the storage itself, so the visitor may use it only until the storage is wiped or
    // destroyed.
    const char* text = reinterpret_cast<const char*>(sink.storage + at + 2);
    const uint32_t length = uint32_t(strnlen(text, kDebugStorageBytes - at - 2));
    visit(context, sink.storage[at + 1], text);
    at += length + 3;
  }
}

}  // namespace msgkit::engine
