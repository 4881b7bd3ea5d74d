// OSCTimeTag.cpp — the UTC clock in time-tag form.
#include "osc/OSCTimeTag.h"

#include <ctime>

namespace msgkit {

uint64_t OSCTimeTagNow() {
  timespec now{};
  // CLOCK_REALTIME cannot fail with a valid pointer; a zero time is the 1970 tag.
  (void)clock_gettime(CLOCK_REALTIME, &now);
  return OSCTimeTagFromUnixTime(int64_t(now.tv_sec), uint32_t(now.tv_nsec / 1000));
}

}  // namespace msgkit
