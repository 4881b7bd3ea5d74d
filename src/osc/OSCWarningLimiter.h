// OSCWarningLimiter.h — per-sender rate limit of the warnings that OSC input can cause.
#pragma once

#include "msgkit/util/Hashtable.h"

#include <cstdint>

namespace msgkit {

/// Lets each sender cause a few warning lines per window of run time and counts the
/// rest, so a client sending malformed packets as fast as it can costs a handful of
/// log lines, not one per packet; an optional ceiling bounds the lines of all senders
/// together. At most 256 senders are tracked: a sender whose window is over is forgotten
/// (its count reported first) to make room, and only while every tracked window is still
/// running do newcomers share one allowance. The count lines themselves are bounded per
/// window; the rest are summed into one. Owned by the receive context; loop thread only.
class OSCWarningLimiter {
 public:
  static constexpr uint32_t kDefaultLinesPerWindow = 5;
  static constexpr uint64_t kDefaultWindowMicros = 5000000;
  static constexpr uint32_t kMaxSenders = 256;
  static constexpr uint32_t kReportsPerWindow = 5;

  /// Whether a warning from `source` may be logged now. The first line of a new window
  /// after suppressed ones is preceded by a line saying how many were suppressed.
  [[nodiscard]] bool Admit(uint64_t source, uint64_t nowMicros);
  void SetLinesPerWindow(uint32_t lines, uint64_t windowMicros) {
    linesPerWindow_ = lines;
    windowMicros_ = windowMicros;
  }
  /// Lines of all senders together per window; 0 (the default) sets no ceiling. A line
  /// that its sender's allowance admits but the ceiling does not counts as that sender's.
  void SetTotalLinesPerWindow(uint32_t lines) { totalLinesPerWindow_ = lines; }
  /// The count line reads "<n> further <what> <sender> were <outcome>"; both texts must
  /// outlive the limiter (literals). By default "OSC warnings about" and "suppressed".
  void SetReportTexts(const char* what, const char* outcome) {
    what_ = what;
    outcome_ = outcome;
  }

  /// The sender of a key as text: "a.b.c.d:port" for UDP, "a.b.c.d" for an address key,
  /// "session n" for TCP.
  static void FormatSource(uint64_t source, char* text, uint32_t textSize);
  /// The key of a return address.
  [[nodiscard]] static uint64_t SourceKey(uint32_t returnWord, uint16_t returnPort) {
    return (uint64_t(returnWord) << 16) | returnPort;
  }
  /// The key of a UDP sender's address, whatever its port, so one program's many sockets
  /// share one allowance; a TCP session (port 0) keeps its own.
  [[nodiscard]] static uint64_t AddressKey(uint32_t returnWord, uint16_t returnPort) {
    return returnPort == 0 ? SourceKey(returnWord, 0) : (kAddressOnly | (uint64_t(returnWord) << 16));
  }

 private:
  struct Window {
    uint64_t startMicros = 0;
    uint32_t logged = 0;
    uint32_t suppressed = 0;
  };
  static constexpr uint64_t kSharedSource = ~uint64_t(0);
  static constexpr uint64_t kAddressOnly = uint64_t(1) << 48;

  [[nodiscard]] Window* FindOrMakeWindow(uint64_t source, uint64_t nowMicros, uint64_t& key);
  [[nodiscard]] bool IsOver(const Window& window, uint64_t nowMicros) const {
    return nowMicros < window.startMicros || nowMicros - window.startMicros >= windowMicros_;
  }
  void Report(uint64_t key, uint32_t count, uint64_t nowMicros);

  Hashtable<uint64_t, Window> windows_;
  Window total_;        // every sender's admitted lines of the current window
  Window reports_;      // count lines written in the current window
  uint64_t unreported_ = 0;         // counts beyond the report lines' allowance
  uint32_t unreportedSenders_ = 0;
  uint32_t linesPerWindow_ = kDefaultLinesPerWindow;
  uint32_t totalLinesPerWindow_ = 0;
  uint64_t windowMicros_ = kDefaultWindowMicros;
  const char* what_ = "OSC warnings about";
  const char* outcome_ = "suppressed";
};

}  // namespace msgkit
