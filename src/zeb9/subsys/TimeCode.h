// TimeCode.h — MIDI time code: the 8-byte time code record and the quarter-frame and full-frame assembler.
#pragma once

#include <cstdint>

namespace msgkit::engine {

class MIDISysEx;

/// Frame rate of a time code that has none.
constexpr uint8_t kNoFrameRate = 99;
/// Ticks a time code is held after the stream stops before "stopped" is reported.
constexpr int32_t kTimeCodeHoldTicks = 20;

/// One time code position: hours, minutes, seconds, frames, quarter-frame index, rate
/// (24, 25, 30 or 99 for none), direction and a moving mark. A plain 8-byte value.
struct TimeCode {
  uint8_t hours = 0;
  uint8_t minutes = 0;
  uint8_t seconds = 0;
  uint8_t frames = 0;
  uint8_t quarter = 0;
  uint8_t rate = kNoFrameRate;
  uint8_t forward = 0;
  uint8_t moving = 0;

  void Clear() { *this = TimeCode(); }
  void Copy(const TimeCode& other) { *this = other; }
  /// 48 kHz samples: quarter frames at 30 frames per second (1/120 s) times 400, wrapping at 32 bits.
  [[nodiscard]] uint32_t ToSamples() const;
  /// One frame on, always at 30 frames per second, carrying into seconds, minutes and hours (24 wraps to 0).
  void IncrementFrame();
  /// One quarter frame on; from index 7 the index wraps and the time advances two frames.
  void AdvanceQuarterFrame();
  /// F1 and the quarter-frame byte for the current index (rate code 3 in index 7).
  void MakeQuarterFrame(uint8_t out[2]) const;
  /// Whole seconds of hours, minutes and seconds.
  [[nodiscard]] int32_t TotalSeconds() const { return (int32_t(hours) * 60 + minutes) * 60 + seconds; }
};

/// Builds time codes from quarter-frame messages (F1 xx) and full-frame sysexes
/// (F0 7F 7F 01 01 ...), tracks the running direction, and reports a stopped time code
/// `kTimeCodeHoldTicks` ticks after the last complete one. Owned by the subsystem
/// manager; engine thread only. Malformed sequences reset it, they never fail.
class MTCAssembler {
 public:
  MTCAssembler() { Reset(); }
  void Reset();
  /// Routes a completed message: a quarter frame by its first byte 0xF1, a full-frame
  /// sysex (more than 10 bytes) when the record is 0xF0 or absent. True when `out` holds
  /// a complete time code.
  [[nodiscard]] bool HandleMessage(const uint8_t* message, const MIDISysEx* sysex, TimeCode* out);
  [[nodiscard]] bool HandleQuarterFrame(uint8_t data, TimeCode* out);
  [[nodiscard]] bool HandleFullFrame(const uint8_t* bytes, TimeCode* out);
  /// Once per tick: true (with `out` empty) when the hold of the last time code runs out.
  [[nodiscard]] bool CheckHold(TimeCode* out);

  [[nodiscard]] const TimeCode& Current() const { return current_; }
  [[nodiscard]] bool IsValid() const { return valid_; }
  /// True while CheckHold still counts down to declaring the time code stopped.
  [[nodiscard]] bool HoldPending() const { return valid_ && hold_ > 0; }
  [[nodiscard]] bool IsStarted() const { return started_; }

 private:
  uint8_t nibbles_[8] = {};
  int32_t lastIndex_ = -1;
  bool started_ = false;
  TimeCode current_;
  int32_t hold_ = 0;
  bool valid_ = false;
};

}  // namespace msgkit::engine
