// PeakHoldDuration.h — reads the peak hold a user typed into the duration prompt of the metering windows.
#pragma once

#include <QString>

#include <cstdint>

namespace msgkit {

/// The longest peak hold a user may enter or a layout may hold (604.8 s).
constexpr uint64_t kMaxPeakHoldMicros = 604'800'000;

/// The prompt's answer as microseconds: only OK (option 1) acts, else false and
/// `outMicros` untouched. The text's leading signed digits are milliseconds ("250ms" is
/// 250 ms, no digits 0); a negative number, one above the limit or one too long to read
/// gives the limit.
[[nodiscard]] bool ParsePeakHoldDuration(int option, const QString& text, uint64_t& outMicros);

/// A saved duration held to 0 .. kMaxPeakHoldMicros, as a typed one is.
[[nodiscard]] uint64_t ClampPeakHoldMicros(int64_t micros);

}  // namespace msgkit
