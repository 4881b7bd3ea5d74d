// ZebcpxdTestSupport.h — per-test instance keys and clean-up of the instance's shared areas.
#pragma once

#include "msgkit/system/SharedMemoryArea.h"
#include "msgkit/util/String.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zebcpxd_test {

/// Deletes the areas of instance `key` that exist (best effort).
inline void RemoveInstanceAreas(const std::string& key) {
  for (const char* suffix : {"", "_pids2", "_pids2_owners", "_allowedips", "_webpid"}) {
    msgkit::SharedMemoryArea area;
    if (area.Open((key + suffix).c_str(), 0, false) == 0) (void)area.DeleteArea();
  }
}

/// A key no other test process uses ("Rt<tag>-<pid>-<n>"); its areas are deleted when
/// the object goes away.
class ScopedInstanceKey {
 public:
  explicit ScopedInstanceKey(const char* tag) {
    static std::atomic<int> counter{0};
    char text[96];
    snprintf(text, sizeof(text), "Rt%s-%d-%d", tag, static_cast<int>(getpid()), counter.fetch_add(1));
    key_ = text;
  }
  /// Exactly `key`, such as "Simframe-<n>" for an instance number the test has reserved.
  explicit ScopedInstanceKey(std::string key) : key_(std::move(key)) {}
  ~ScopedInstanceKey() { RemoveInstanceAreas(key_); }
  ScopedInstanceKey(const ScopedInstanceKey&) = delete;
  ScopedInstanceKey& operator=(const ScopedInstanceKey&) = delete;

  [[nodiscard]] const std::string& Text() const { return key_; }
  [[nodiscard]] msgkit::String Key() const { return msgkit::String(key_.c_str()); }
  [[nodiscard]] std::string Area(const char* suffix) const { return key_ + suffix; }

 private:
  std::string key_;
};

/// The bytes of an existing area, empty when it does not exist.
inline std::vector<uint8_t> AreaBytes(const std::string& name) {
  msgkit::SharedMemoryArea area;
  if (area.Open(name.c_str(), 0, true) != 0) return {};
  return std::vector<uint8_t>(area.AreaPointer(), area.AreaPointer() + area.AreaSize());
}

/// Little-endian 32-bit word at `offset` of `bytes` (0 past the end).
inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return 0;
  return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
         uint32_t(bytes[offset + 3]) << 24;
}

/// Writes little-endian words into the area `name` (created with `size` bytes when new).
inline bool WriteWords(const std::string& name, uint32_t size, size_t offset, const std::vector<uint32_t>& words) {
  msgkit::SharedMemoryArea area;
  if (area.Open(name.c_str(), size, true) != 0) return false;
  if (offset + 4 * words.size() > area.AreaSize()) return false;
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t w = words[i];
    const uint8_t bytes[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
    memcpy(area.AreaPointer() + offset + 4 * i, bytes, 4);
  }
  return true;
}

}  // namespace zebcpxd_test
