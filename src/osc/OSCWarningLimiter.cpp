// OSCWarningLimiter.cpp — per-sender rate limit of the warnings that OSC input can cause.
#include "osc/OSCWarningLimiter.h"

#include "msgkit/util/Log.h"

#include <cstdio>

namespace msgkit {

void OSCWarningLimiter::FormatSource(uint64_t source, char* text, uint32_t textSize) {
  const uint32_t word = uint32_t(source >> 16);
  const uint32_t port = uint32_t(source & 0xFFFF);
  if (source == kSharedSource) {
    snprintf(text, textSize, "other senders");
  } else if (port == 0) {
    snprintf(text, textSize, "session %u", word);
  } else {
    snprintf(text, textSize, "%u.%u.%u.%u:%u", word >> 24, (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF,
             port);
  }
}

OSCWarningLimiter::Window* OSCWarningLimiter::FindOrMakeWindow(uint64_t source, uint64_t nowMicros, uint64_t& key) {
  key = source;
  if (Window* window = windows_.GetValuePointer(source)) return window;
  if (windows_.GetNumItems() >= kMaxSenders) {
    // Forget senders whose window is over and who have nothing left to report.
    auto iterator = windows_.MakeIterator();
    for (const uint64_t* old; (old = iterator.NextKey()) != nullptr;) {
      const Window* window = windows_.GetValuePointer(*old);
      if (*old != kSharedSource && window->suppressed == 0 && nowMicros - window->startMicros >= windowMicros_) {
        (void)windows_.RemoveEntry(*old);
      }
    }
  }
  if (windows_.GetNumItems() >= kMaxSenders - 1) key = kSharedSource;
  Window fresh;
  fresh.startMicros = nowMicros;
  return windows_.GetOrPut(key, fresh);
}

bool OSCWarningLimiter::Admit(uint64_t source, uint64_t nowMicros) {
  uint64_t key = source;
  Window* window = FindOrMakeWindow(source, nowMicros, key);
  if (window == nullptr) return false;  // out of memory (logged): stay quiet
  if (nowMicros < window->startMicros || nowMicros - window->startMicros >= windowMicros_) {
    if (window->suppressed > 0) {
      char text[48];
      FormatSource(key, text, sizeof(text));
      (void)WriteLogLine(kLogWarning, "%u further %s %s were %s\n", window->suppressed, what_, text, outcome_);
    }
    window->startMicros = nowMicros;
    window->logged = 0;
    window->suppressed = 0;
  }
  if (window->logged < linesPerWindow_) {
    ++window->logged;
    return true;
  }
  ++window->suppressed;
  return false;
}

}  // namespace msgkit
