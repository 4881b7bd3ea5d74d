// NestingDepthGuard.h — counts how deep a recursive decoder has gone, for its depth limit.
#pragma once

#include <cstdint>

namespace msgkit {

/// Adds one to a decoder's own depth counter (usually a thread_local) for its lifetime,
/// so the count is right however the decoding call returns. The decoder compares the
/// counter with its limit before making one.
class NestingDepthGuard {
 public:
  explicit NestingDepthGuard(uint32_t& depth) : depth_(depth) { ++depth_; }
  ~NestingDepthGuard() { --depth_; }
  NestingDepthGuard(const NestingDepthGuard&) = delete;
  NestingDepthGuard& operator=(const NestingDepthGuard&) = delete;

 private:
  uint32_t& depth_;
};

}  // namespace msgkit
