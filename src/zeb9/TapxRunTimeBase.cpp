// TapxRunTimeBase.cpp — the clock of one running virtual playback deck.
#include "zeb9/TapxRunTimeBase.h"

#include "msgkit/util/ByteOrder.h"

#include <limits>

namespace msgkit::tapxd {

int64_t TapxRunTimeBase::GetPositionAt(uint64_t nowMicros) const {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if (nowMicros == kNeverMicros) return kMax;
  // 128-bit intermediate: a clock far from the start must not wrap into a small position.
  const __int128 elapsedMicros = static_cast<__int128>(nowMicros) - startTimeMicros_;
  const __int128 position = startPosition_ + elapsedMicros * kDeckSampleRate / 1000000;
  if (position > kMax) return kMax;
  if (position < kMin) return kMin;
  return static_cast<int64_t>(position);
}

void TapxRunTimeBase::Flatten(uint8_t* buffer) const {
  WriteLittle64(buffer, static_cast<uint64_t>(startTimeMicros_));
  WriteLittle64(buffer + 8, static_cast<uint64_t>(startPosition_));
}

int32_t TapxRunTimeBase::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  if (numBytes < 8) return -1;
  startTimeMicros_ = static_cast<int64_t>(ReadLittle64(bytes));
  if (numBytes < 16) return -1;
  startPosition_ = static_cast<int64_t>(ReadLittle64(bytes + 8));
  return 0;
}

}  // namespace msgkit::tapxd
