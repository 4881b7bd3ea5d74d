// PeakHoldDuration.cpp — reads the peak hold a user typed into the duration prompt of the metering windows.
#include "windows/mixing/PeakHoldDuration.h"

namespace msgkit {

bool ParsePeakHoldDuration(int option, const QString& text, uint64_t& outMicros) {
  if (option != 1) return false;
  const QString trimmed = text.trimmed();
  qsizetype i = 0;
  const bool negative = i < trimmed.size() && trimmed[i] == QLatin1Char('-');
  if (i < trimmed.size() && (trimmed[i] == QLatin1Char('-') || trimmed[i] == QLatin1Char('+'))) ++i;
  int64_t millis = 0;
  bool tooLong = false;
  for (; i < trimmed.size() && trimmed[i] >= QLatin1Char('0') && trimmed[i] <= QLatin1Char('9'); ++i) {
    millis = millis * 10 + (trimmed[i].unicode() - '0');
    // Stop before the digits can overflow: anything past the limit is the limit.
    if (millis > int64_t(kMaxPeakHoldMicros / 1000)) {
      tooLong = true;
      break;
    }
  }
  outMicros = tooLong || (negative && millis > 0) ? kMaxPeakHoldMicros : uint64_t(millis) * 1000;
  return true;
}

uint64_t ClampPeakHoldMicros(int64_t micros) {
  if (micros < 0) return 0;
  return uint64_t(micros) > kMaxPeakHoldMicros ? kMaxPeakHoldMicros : uint64_t(micros);
}

}  // namespace msgkit
