// OSCWarningLimiter.h — per-sender rate limit of the warnings that OSC input can cause.
#pragma once

#include "msgkit/util/Hashtable.h"

#include <cstdint>

namespace msgkit {

/// Lets each sender cause a few warning lines per window of run time and counts the
/// rest, so a client sending malformed packets as fast as it can costs a handful of
/// log lines, not one per packet. At most 256 senders are tracked; beyond that the
/// others share one allowance. Owned by the receive context; loop thread only.
class OSCWarningLimiter {
 public:
  static constexpr uint32_t kDefaultLinesPerWindow = 5;
  static constexpr uint64_t kDefaultWindowMicros = 5000000;
  static constexpr uint32_t kMaxSenders = 256;

  /// Whether a warning from `source` may be logged now. The first line of a new window
  /// after suppressed ones is preceded by a line saying how many were suppressed.
  [[nodiscard]] bool Admit(uint64_t source, uint64_t nowMicros);
  void SetLinesPerWindow(uint32_t lines, uint64_t windowMicros) {
    linesPerWindow_ = lines;
    windowMicros_ = windowMicros;
  }
  /// The count line reads "<n> further <what> <sender> were <outcome>"; both texts must
  /// outlive the limiter (literals). By default "OSC warnings about" and "suppressed".
  void SetReportTexts(const char* what, const char* outcome) {
    what_ = what;
    outcome_ = outcome;
  }

  /// The sender of a return address as text: "a.b.c.d:port" for UDP, "session n" for TCP.
  static void FormatSource(uint64_t source, char* text, uint32_t textSize);
  /// The key of a return address.
  [[nodiscard]] static uint64_t SourceKey(uint32_t returnWord, uint16_t returnPort) {
    return (uint64_t(returnWord) << 16) | returnPort;
  }

 private:
  struct Window {
    uint64_t startMicros = 0;
    uint32_t logged = 0;
    uint32_t suppressed = 0;
  };
  static constexpr uint64_t kSharedSource = ~uint64_t(0);

  [[nodiscard]] Window* FindOrMakeWindow(uint64_t source, uint64_t nowMicros, uint64_t& key);

  Hashtable<uint64_t, Window> windows_;
  uint32_t linesPerWindow_ = kDefaultLinesPerWindow;
  uint64_t windowMicros_ = kDefaultWindowMicros;
  const char* what_ = "OSC warnings about";
  const char* outcome_ = "suppressed";
};

}  // namespace msgkit
