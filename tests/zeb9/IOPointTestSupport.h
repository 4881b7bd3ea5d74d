// IOPointTestSupport.h — point records built by hand for the frame configuration tests.
#pragma once

#include "zeb9/subsys/IOPoints.h"

#include <cstdint>

namespace engine_test {

/// A point of `frame` at `position` on subchain 0: its type, subtype (role), number and delay.
inline msgkit::engine::IOPointRecord ChannelPoint(uint8_t frame, uint8_t position, uint8_t type, uint8_t subtype,
                                                  int16_t number, int16_t delay) {
  msgkit::engine::IOPointRecord r;
  r.caslFrame = frame;
  r.subchain = 0;
  r.position = position;
  r.type = type;
  r.subtype = subtype;
  r.number = number;
  r.dly = delay;
  return r;
}

}  // namespace engine_test
