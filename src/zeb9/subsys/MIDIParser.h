// MIDIParser.h — turns a MIDI byte stream into channel, system and system-exclusive messages.
#pragma once

#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>

namespace msgkit::engine {

/// The record a completed message fills: status (or the system byte, or 0xF0 for a
/// system-exclusive message, whose bytes are then in the parser's sysex), two data
/// bytes and two spare fields the parser never writes.
struct MIDIMessage {
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint8_t spare = 0;
  int32_t spareWord = 0;
  [[nodiscard]] const uint8_t* Bytes() const { return &status; }
};

/// One MIDI input stream: running status, F1/F2/F3, real-time bytes (also inside a
/// system-exclusive message) and system-exclusive messages up to `kMaxSysexBytes`.
/// Owned by its reader; one thread. Malformed input is logged under the parser's name
/// with a dump of the last 64 bytes and parsing resumes; a system-exclusive message that
/// outgrows the limit is dropped (logged) up to its F7.
class MIDIParser {
 public:
  enum State : int32_t {
    kWaitingForStatus = 1,
    kOneDataByte = 2,
    kFirstOfTwo = 3,
    kSecondOfTwo = 4,
    kQuarterFrameData = 5,
    kInSysex = 6,
    kDroppingSysex = 7,  // an oversized message, skipped up to its end
  };

  explicit MIDIParser(const char* name = nullptr);
  MIDIParser(const MIDIParser&) = delete;
  MIDIParser& operator=(const MIDIParser&) = delete;

  void SetName(const char* name);
  void Reset();
  /// True when `n` more sysex bytes fit (growing the buffer); false at the size limit.
  [[nodiscard]] bool EnsureRoom(uint32_t n) { return sysex_.EnsureRoom(n); }
  /// Takes one byte; true when it completed a message, which `out` then describes.
  [[nodiscard]] bool ParseByte(uint8_t byte, MIDIMessage* out);
  /// Takes a whole chunk of the stream, calling `done(message)` for each completed
  /// message exactly as byte-by-byte parsing would. A sysex that lies whole in the chunk
  /// is handed out in place (`Sysex()` shows the chunk's bytes during `done`); other runs
  /// of sysex data are copied in bulk. The recent-byte ring takes the chunk's tail once.
  template <typename Done>
  void ParseBytes(const uint8_t* bytes, uint32_t count, Done&& done) {
    MIDIMessage message;
    chunk_ = bytes;
    for (uint32_t i = 0; i < count;) {
      if (state_ == kInSysex) {
        i += AppendSysexRun(bytes + i, count - i);
        if (i >= count) break;
      }
      const uint8_t byte = bytes[i++];
      if (byte == 0xF0 && state_ != kInSysex) {
        const uint32_t end = WholeSysexEnd(bytes, i - 1, count);
        if (end != 0) {
          i = end;
          chunkUsed_ = i;
          message.status = 0xF0;
          done(message);
          continue;
        }
      }
      chunkUsed_ = i;
      if (HandleByte(byte, &message)) done(message);
    }
    EndChunk(count);
  }
  /// Inside a sysex, appends the leading data bytes (below 0x80) of `bytes` at once and
  /// returns how many; 0 outside a sysex or when they would not fit (the byte path then
  /// takes them, and drops an oversized message).
  [[nodiscard]] uint32_t TakeSysexRun(const uint8_t* bytes, uint32_t count);
  /// Logs the ring of the last 64 bytes, oldest first, in lines of 24.
  void DumpRecentBytes() const;

  [[nodiscard]] const MIDISysEx& Sysex() const { return sysex_; }
  [[nodiscard]] int32_t GetState() const { return state_; }
  [[nodiscard]] const char* Name() const { return name_; }

 private:
  [[nodiscard]] bool HandleByte(uint8_t byte, MIDIMessage* out);
  [[nodiscard]] bool HandleSystemByte(uint8_t byte, MIDIMessage* out);
  // Appends a run of sysex data bytes as TakeSysexRun does, leaving the ring to EndChunk.
  [[nodiscard]] uint32_t AppendSysexRun(const uint8_t* bytes, uint32_t count);
  // With an F0 at bytes[start]: when its data bytes and F7 follow within `count`, shows
  // them as the sysex, completed, and returns the offset past the F7; otherwise 0.
  [[nodiscard]] uint32_t WholeSysexEnd(const uint8_t* bytes, uint32_t start, uint32_t count);
  // The chunk's last 64 bytes into the ring; a sysex still shown in place is copied.
  void EndChunk(uint32_t count);
  void PushRecent(const uint8_t* bytes, uint32_t count);
  void Fill(MIDIMessage* out) const;
  void WarnAndDump(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0) const;

  int32_t state_ = kWaitingForStatus;
  uint8_t status_ = 0;
  uint8_t data1_ = 0;
  uint8_t data2_ = 0;
  MIDISysEx sysex_;
  char name_[64] = {};
  uint8_t recent_[64];
  int32_t recentIndex_ = 0;
  // The chunk ParseBytes is taking and how many of its bytes came after the ring's.
  const uint8_t* chunk_ = nullptr;
  uint32_t chunkUsed_ = 0;
};

}  // namespace msgkit::engine
