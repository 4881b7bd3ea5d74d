// UserTraceParseFuzz.cpp — EQ user-trace file text of any shape, as a layout's path may lead to any file.
#include "windows/mixing/EQUserTraceFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<msgkit::EQTracePoint> points;
  msgkit::ParseUserTraceText(reinterpret_cast<const char*>(data), size, points);
  // Every point comes from a line holding at least two tokens, so from at least 3 bytes
  // (a line may also be a 255-character piece).
  if (points.size() > size / 3) abort();
  return 0;
}
