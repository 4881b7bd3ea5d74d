// EngineLog.h — the simulated card's log path: debug text to standard output and the link, and the debug storage.
#pragma once

#include <cstdint>

namespace msgkit::engine {

class MIDISubSystemManager;
struct SubsystemRecord;

constexpr uint32_t kDebugStorageBytes = 32768;
/// Longest line that travels to the link; longer lines go as "Length exceeded".
constexpr uint32_t kMaxLinkTextBytes = 127;
/// Longest stored line.
constexpr uint32_t kMaxStoredTextBytes = 128;

/// Formats one log line: sent as debug text (command 1) while SYSSUB exists, then stored
/// at level 0. Nothing happens before SYSSUB has created the debug storage.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Prints ": <text>" on standard output and, while SYSSUB is enabled and the text is
/// shorter than 128 bytes, sends it as a class-0 reply with `command`.
void SendDebugText(uint8_t command, uint32_t length, const char* text);
void SendDebugString(const char* text);
void SendDebugChar(char c);
/// Appends a line (at most 128 characters, 7 bits each) at `level`; a full storage is wiped first.
void StoreDebugText(uint8_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Creates the zeroed debug storage and names the manager and SYSSUB record that carry
/// debug text to the link (either may be null). Replaces an earlier storage.
[[nodiscard]] bool CreateDebugStorage(MIDISubSystemManager* manager, SubsystemRecord* syssub);
void DestroyDebugStorage();
[[nodiscard]] bool DebugStorageExists();
void ClearDebugStorage();

/// Whether debug text is also printed on standard output (on by default; fuzz targets and
/// benchmarks turn it off).
void SetDebugTextEcho(bool on);

/// Calls `visit` for each stored line, oldest first, with its level and text.
void ForEachStoredLine(void (*visit)(void* context, uint8_t level, const char* text), void* context);

}  // namespace msgkit::engine
