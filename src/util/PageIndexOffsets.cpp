// PageIndexOffsets.cpp — a page: the primary and secondary index a paged control shows, and a blank flag.
#include "util/PageIndexOffsets.h"

#include <cstdio>

namespace msgkit {

String PageIndexOffsets::ToString() const {
  char text[64];
  snprintf(text, sizeof(text), "PIO i0=%i i1=%i i2=%i", int{component[0]}, int{component[1]}, int{component[2]});
  return String(text);
}

}  // namespace msgkit
