// RefusedLinkBackoff.cpp — tells a server that closes each link as soon as it is made from one that went away, and spaces the retries.
#include "msgkit/system/RefusedLinkBackoff.h"

namespace msgkit {

bool RefusedLinkBackoff::LinkEnded(uint64_t nowMicros) {
  if (!linkUp_) return false;
  linkUp_ = false;
  const bool refused = !received_ && nowMicros - madeAtMicros_ < quickMicros_;
  refusals_ = refused ? refusals_ + 1 : 0;
  return refused && refusals_ == 1;
}

uint64_t RefusedLinkBackoff::PauseMicros() const {
  if (refusals_ == 0) return 0;
  uint64_t pause = firstPauseMicros_;
  for (uint32_t i = 1; i < refusals_ && pause < maxPauseMicros_; ++i) pause *= 2;
  return pause < maxPauseMicros_ ? pause : maxPauseMicros_;
}

}  // namespace msgkit
