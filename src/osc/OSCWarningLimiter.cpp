// OSCWarningLimiter.cpp — per-sender rate limit of the warnings that OSC input can cause.
#include "osc/OSCWarningLimiter.h"

#include "msgkit/util/Log.h"

#include <cstdio>

namespace msgkit {

void OSCWarningLimiter::FormatSource(uint64_t source, char* text, uint32_t textSize) {
  // The cast keeps bits 16 to 47, the IPv4 address or session number, and drops the flag bits
  // above them.
  const uint32_t word = uint32_t(source >> 16);
  const uint32_t port = uint32_t(source & 0xFFFF);
  if (source == kSharedSource) {
    snprintf(text, textSize, "other senders");
  } else if ((source & kAddressOnly) != 0) {
    snprintf(text, textSize, "%u.%u.%u.%u", word >> 24, (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF);
  } else if (port == 0) {
    snprintf(text, textSize, "session %u", word);
  } else {
    snprintf(text, textSize, "%u.%u.%u.%u:%u", word >> 24, (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF,
             port);
  }
}

// Writes how many lines of one sender were held back, up to kReportsPerWindow reports a window.
// Later ones are only summed, and the sum is written by the first call after that window ends,
// since no timer runs here.
void OSCWarningLimiter::Report(uint64_t key, uint32_t count, uint64_t nowMicros) {
  if (IsOver(reports_, nowMicros)) {
    if (unreported_ > 0) {
      (void)WriteLogLine(kLogWarning, "%llu further %s %u more senders were %s\n",
                         static_cast<unsigned long long>(unreported_), what_, unreportedSenders_, outcome_);
    }
    reports_ = Window();
    reports_.startMicros = nowMicros;
    unreported_ = 0;
    unreportedSenders_ = 0;
  }
  // Many senders each over their allowance must not turn the counts into a flood of their own.
  if (reports_.logged >= kReportsPerWindow) {
    unreported_ += count;
    ++unreportedSenders_;
    return;
  }
  ++reports_.logged;
  char text[48];
  FormatSource(key, text, sizeof(text));
  (void)WriteLogLine(kLogWarning, "%u further %s %s were %s\n", count, what_, text, outcome_);
}

OSCWarningLimiter::Window* OSCWarningLimiter::FindOrMakeWindow(uint64_t source, uint64_t nowMicros, uint64_t& key) {
  key = source;
  if (Window* window = windows_.GetValuePointer(source)) return window;
  // One slot is held back for the shared entry, so the table stays within kMaxSenders even when
  // new sources fall back to it.
  if (windows_.GetNumItems() >= kMaxSenders - 1) {
    // Forget senders whose window is over; what they still had to report is said now.
    auto iterator = windows_.MakeIterator();
    for (const uint64_t* old; (old = iterator.NextKey()) != nullptr;) {
      const Window* window = windows_.GetValuePointer(*old);
      if (*old == kSharedSource || !IsOver(*window, nowMicros)) continue;
      if (window->suppressed > 0) Report(*old, window->suppressed, nowMicros);
      (void)windows_.RemoveEntry(*old);
    }
  }
  if (windows_.GetNumItems() >= kMaxSenders - 1) {
    // The caller's key changes too, so that lines held back in the shared window are later
    // reported under it and not under this source.
    key = kSharedSource;
    if (Window* shared = windows_.GetValuePointer(key)) return shared;
  }
  Window fresh;
  fresh.startMicros = nowMicros;
  return windows_.GetOrPut(key, fresh);
}

// True means the caller may write one line, which is already counted. With linesPerWindow_ at 3,
// five calls in one window give three true and two false, and the first call after it reports 2
// held back.
bool OSCWarningLimiter::Admit(uint64_t source, uint64_t nowMicros) {
  uint64_t key = source;
  Window* window = FindOrMakeWindow(source, nowMicros, key);
  if (window == nullptr) return false;  // out of memory (logged): stay quiet
  if (IsOver(*window, nowMicros)) {
    // Report must run before the count is cleared; it leaves windows_ alone, so the window pointer
    // stays valid.
    if (window->suppressed > 0) Report(key, window->suppressed, nowMicros);
    window->startMicros = nowMicros;
    window->logged = 0;
    window->suppressed = 0;
  }
  if (IsOver(total_, nowMicros)) {
    total_.startMicros = nowMicros;
    total_.logged = 0;
  }
  // A total limit of 0 turns the overall cap off. A line refused by that cap still counts as
  // suppressed for its sender, but uses none of the sender's own allowance.
  if (window->logged >= linesPerWindow_ || (totalLinesPerWindow_ > 0 && total_.logged >= totalLinesPerWindow_)) {
    ++window->suppressed;
    return false;
  }
  ++window->logged;
  ++total_.logged;
  return true;
}

}  // namespace msgkit
